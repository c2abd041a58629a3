#include "app/presentation_gate_env.h"

#include "app/app_context.h"
#include "app/cinema_openers.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/admin_console/admin_console_screen.h"
#include "screens/sent_mails/sent_mails_screen.h"
#include "screens/server_monitoring/server_monitoring_screen.h"
#include "widgets/appearance_sheet.h"
#include "services/openai/image_generation_service.h"

PresentationGateEnv presentationGateEnvOf(AppContext& context)
{
    PresentationGateEnv env;
    env.cloud = context.cloud.get();
    env.settings = context.settingsProvider.get();
    env.prefs = context.prefs.get();
    env.projects = context.projectList.get();
    env.repository = context.projectRepository();
    env.executor = context.executor.get();
    env.images = context.imageGeneration.get();
    AppContext* app = &context;
    env.openCinema = [app](QWidget* where, BookEditorProvider& book, const CinemaScreenOptions& options,
                           std::function<void()> closed) {
        openAppCinema(*app, where, book, options, std::move(closed));
    };
    env.openAdminConsole = [app](QWidget* where, std::function<void()> closed) {
        AdminConsoleEnv console;
        console.admin = app->admin.get();
        console.prefs = app->prefs.get();
        console.cloud = app->cloud.get();
        console.fxRates = app->fxRates.get();
        console.pod = app->podProvider();
        if (AdminService* admin = app->admin.get()) {
            LayoutPrefs* prefs = app->prefs.get();
            console.openMonitoring = [admin, prefs](QWidget* context) { showServerMonitoring(context, *admin, prefs); };
            console.openSentMails = [admin, prefs](QWidget* context) { showSentMails(context, *admin, prefs); };
        }
        if (app->theme)
            console.openAppearance = [app](QWidget* context) { showAppearanceSheet(context, *app->theme); };
        showAdminConsole(where, console, std::move(closed));
    };
    return env;
}
