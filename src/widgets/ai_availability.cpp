#include "widgets/ai_availability.h"

#include "l10n/app_localizations.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QPointer>

namespace {

AiAccess& appAiAccessSlot()
{
    static AiAccess access;
    return access;
}

bool askAccess(const std::function<bool()>& check)
{
    return check && check();
}

} // namespace

void setAppAiAccess(AiAccess access)
{
    appAiAccessSlot() = std::move(access);
}

const AiAccess& appAiAccess()
{
    return appAiAccessSlot();
}

bool aiButtonsEnabled(const AiAccess& access)
{
    if (askAccess(access.aiAvailable))
        return true;
    return !askAccess(access.signedIn);
}

bool ensureAiAllowed(QWidget* context, const AiAccess& access)
{
    if (askAccess(access.aiAvailable))
        return true;
    const AppLocalizations& l = uiTexts(context);
    QPointer<QWidget> guarded = context;
    const auto opening = [guarded](std::function<void(QWidget*)> open) {
        return [guarded, open = std::move(open)] {
            if (open)
                open(guarded.data());
        };
    };
    if (!askAccess(access.signedIn) && askAccess(access.cloudConfigured)) {
        showSnack(context, l.aiNeedsKeyOrAccount(), SnackKind::info, std::chrono::seconds(6), l.aiSignInAction(),
                  opening(access.showAccountStatus));
        return false;
    }
    // No cloud to sign in to, or a signed-in account that may not use AI:
    // only an own key helps.
    const QString message = askAccess(access.signedIn) ? l.aiNeedsApiKey() : l.aiNeedsKeyNoCloud();
    if (access.showKeySettings)
        showSnack(context, message, SnackKind::info, std::chrono::seconds(6), l.aiOpenKeySettings(),
                  opening(access.showKeySettings));
    else
        showSnack(context, message, SnackKind::info, std::chrono::seconds(6));
    return false;
}

void setAiControlEnabled(QWidget* control, bool aiAvailable, bool otherwise)
{
    if (!control)
        return;
    static const char* kOwnTip = "aiControlOwnToolTip";
    if (!control->property(kOwnTip).isValid())
        control->setProperty(kOwnTip, control->toolTip());
    control->setEnabled(aiAvailable && otherwise);
    control->setToolTip(aiAvailable ? control->property(kOwnTip).toString() : uiTexts(control).aiMissingKeyTooltip());
}
