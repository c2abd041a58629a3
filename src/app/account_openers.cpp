#include "app/account_openers.h"

#include "app/app_context.h"
#include "models/ai_records.h"
#include "widgets/navigation/route_registration.h"
#include "providers/cloud_provider.h"
#include "screens/account/account_status_screen.h"
#include "screens/feedback/feedback_screen.h"
#include "services/settings/settings_service.h"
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
    registerRoute<AccountStatusRoute>(context.navigator, context.showAccountStatus);
    // The tester feedback board; the book menu hands the open book as context.
    if (context.feedback)
        registerRoute<FeedbackRoute>(context.navigator, [app](QWidget* where, const FeedbackContext& book) {
            FeedbackScreenDeps deps;
            deps.service = app->feedback.get();
            deps.cloud = app->cloud.get();
            deps.badge = app->feedbackBadge.get();
            deps.prefs = app->prefs.get();
            deps.bookContext = book;
            // Stored keys never leave the machine inside a bug report's log excerpt.
            deps.secrets = [app] {
                QStringList keys;
                if (app->settings) {
                    keys << app->settings->getApiKey().value_or(QString());
                    keys << app->settings->getLanguageToolConfig().apiKey;
                }
                return keys;
            };
            showFeedbackScreen(where, std::move(deps));
        });
    // The AI hints' "Anmelden" opens the account screen.
    AiAccess access = appAiAccess();
    access.showAccountStatus = context.showAccountStatus;
    setAppAiAccess(std::move(access));
}
