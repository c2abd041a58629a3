/*
 * Fills the presentation gate's env from the context and adds a host that opens the cinema and the
 * admin console. RootView uses it for the gate around the shelf and again for each role switch.
 */
#include "app/presentation_gate_env.h"

#include "app/account_openers.h"
#include "app/app_context.h"
#include "app/cinema_openers.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/admin_console/admin_console_screen.h"
#include "screens/sent_mails/sent_mails_screen.h"
#include "screens/server_monitoring/server_monitoring_screen.h"
#include "widgets/appearance_sheet.h"
#include "services/openai/image_generation_service.h"

namespace {

/// The cinema with the app's env and the admin console over the app's services.
class AppPresentationGateHost final : public PresentationGateHost {
public:
    explicit AppPresentationGateHost(AppContext& app) : m_app(app) {}

    void openCinema(QWidget* where, BookEditorProvider& book, const CinemaScreenOptions& options,
                    std::function<void()> closed) override
    {
        openAppCinema(m_app, where, book, options, std::move(closed));
    }
    bool offersAdminConsole() const override { return true; }
    void openAdminConsole(QWidget* where, std::function<void()> closed) override
    {
        // The console's env is built at each opening from what the context then holds.
        showAdminConsole(where, adminConsoleEnvOf(m_app), std::move(closed));
    }

private:
    // Copies of the env share this host, so the context must outlive them all.
    AppContext& m_app;
};

} // namespace

PresentationGateEnv presentationGateEnvOf(AppContext& context)
{
    // The pointers are a snapshot: a service the context gets later is missing here, so RootView
    // has to create the cloud provider first.
    PresentationGateEnv env;
    env.cloud = context.cloud.get();
    env.settings = context.settingsProvider.get();
    env.prefs = context.prefs.get();
    env.projects = context.projectList.get();
    env.repository = context.projectRepository();
    env.executor = context.executor.get();
    env.images = context.imageGeneration.get();
    env.host = std::make_shared<AppPresentationGateHost>(context);
    return env;
}
