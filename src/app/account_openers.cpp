#include "app/account_openers.h"

#include "app/app_context.h"
#include "models/ai_records.h"
#include "widgets/navigation/route_registration.h"
#include "providers/cloud_provider.h"
#include "screens/account/account_status_screen.h"
#include "screens/feedback/feedback_screen.h"
#include "screens/sent_mails/sent_mails_screen.h"
#include "screens/server_monitoring/server_monitoring_screen.h"
#include "services/settings/settings_service.h"
#include "widgets/ai_availability.h"
#include "widgets/appearance_sheet.h"

namespace {

/// The system's sources with the stored keys, so they never leave the
/// machine inside a bug report's log excerpt.
class AppFeedbackSources : public FeedbackSystemSources {
public:
    explicit AppFeedbackSources(AppContext& app) : m_app(app) {}

    QStringList secrets() const override
    {
        QStringList keys;
        if (m_app.settings) {
            keys << m_app.settings->getApiKey().value_or(QString());
            keys << m_app.settings->getLanguageToolConfig().apiKey;
        }
        return keys;
    }

private:
    AppContext& m_app;
};

/// The admin console's app bar: the server screens over the admin service,
/// the appearance sheet over the theme.
class AppAdminConsoleHost final : public AdminConsoleHost {
public:
    explicit AppAdminConsoleHost(AppContext& app) : m_app(app) {}

    bool offers(Screen screen) const override
    {
        return screen == Screen::appearance ? bool(m_app.theme) : bool(m_app.admin);
    }
    void open(Screen screen, QWidget* context) override
    {
        if (!offers(screen))
            return;
        switch (screen) {
        case Screen::monitoring:
            showServerMonitoring(context, *m_app.admin, m_app.prefs.get());
            break;
        case Screen::sentMails:
            showSentMails(context, *m_app.admin, m_app.prefs.get());
            break;
        case Screen::appearance:
            showAppearanceSheet(context, *m_app.theme);
            break;
        }
    }

private:
    AppContext& m_app;
};

} // namespace

AdminConsoleEnv adminConsoleEnvOf(AppContext& context)
{
    AdminConsoleEnv console;
    console.admin = context.admin.get();
    console.prefs = context.prefs.get();
    console.cloud = context.cloud.get();
    console.fxRates = context.fxRates.get();
    console.pod = context.podProvider();
    console.host = std::make_shared<AppAdminConsoleHost>(context);
    return console;
}

void installAccountOpeners(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<AccountStatusRoute>(context.navigator, [app](QWidget* where) {
        if (!app->cloud)
            return;
        AccountScreenEnv env;
        env.cloud = app->cloud.get();
        env.prefs = app->prefs.get();
        // Read when the screen opens: the settings route may be registered after this one.
        env.showSettings = app->navigator.opener(SettingsRoute{});
        showAccountStatus(where, std::move(env));
    });
    // The tester feedback board; the book menu hands the open book as context.
    if (context.feedback)
        registerRoute<FeedbackRoute>(context.navigator, [app](QWidget* where, const FeedbackContext& book) {
            FeedbackScreenDeps deps;
            deps.service = app->feedback.get();
            deps.cloud = app->cloud.get();
            deps.badge = app->feedbackBadge.get();
            deps.prefs = app->prefs.get();
            deps.bookContext = book;
            deps.sources = std::make_shared<AppFeedbackSources>(*app);
            showFeedbackScreen(where, std::move(deps));
        });
}
