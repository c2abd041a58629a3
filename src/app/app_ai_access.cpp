/*
 * Answers the AI buttons' questions from the app context and opens the account and key settings
 * screens for them. Nothing is cached: each call reads the context again, so services and routes
 * that are added later count at once.
 */
#include "app/app_ai_access.h"

#include "app/app_context.h"
#include "app/settings_openers.h"
#include "providers/settings_provider.h"
#include "services/cloud/managed_ai_service.h"

namespace {

class AppAiAccess final : public AiAccess {
public:
    explicit AppAiAccess(AppContext& context)
        : m_context(context)
    {
    }

    bool aiAvailable() const override
    {
        // Without a settings holder the answer is false, not an error.
        return m_context.settingsProvider && m_context.settingsProvider->aiAvailable();
    }
    bool signedIn() const override { return m_context.managedAi && m_context.managedAi->isAvailable(); }
    bool cloudConfigured() const override { return m_context.cloudConfig.isComplete(); }
    // Until the account screen is registered, "Anmelden" only closes the hint.
    void showAccountStatus(QWidget* where) const override
    {
        // Asks for the route first, so an unregistered screen makes this a no-op.
        if (where && m_context.navigator.offers<AccountStatusRoute>())
            m_context.navigator.open(where, AccountStatusRoute{});
    }
    bool offersKeySettings() const override { return m_context.navigator.offers<SettingsRoute>(); }
    void showKeySettings(QWidget* where) const override
    {
        if (where)
            showApiKeySettings(m_context, where);
    }

private:
    // Borrowed, so the context must outlive this object.
    AppContext& m_context;
};

} // namespace

std::unique_ptr<AiAccess> makeAppAiAccess(AppContext& context)
{
    return std::make_unique<AppAiAccess>(context);
}
