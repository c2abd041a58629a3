#include "app/account_openers.h"

#include "app/app_context.h"
#include "providers/cloud_provider.h"
#include "screens/account/account_status_screen.h"
#include "widgets/ai_availability.h"

void installAccountOpeners(AppContext& context)
{
    AppContext* app = &context;
    context.showAccountStatus = [app](QWidget* where) {
        if (!app->cloud)
            return;
        AccountScreenEnv env;
        env.cloud = app->cloud.get();
        env.prefs = app->prefs.get();
        // Read when the screen opens: the settings opener may be set after this one.
        if (app->showSettings)
            env.showSettings = [app](QWidget* over) {
                if (app->showSettings)
                    app->showSettings(over);
            };
        showAccountStatus(where, std::move(env));
    };
    context.bookEditorOpeners.accountStatus = context.showAccountStatus;
    // The AI hints' "Anmelden" opens the account screen.
    AiAccess access = appAiAccess();
    access.showAccountStatus = context.showAccountStatus;
    setAppAiAccess(std::move(access));
}
