#include "widgets/ai_availability.h"

#include "l10n/app_localizations.h"
#include "widgets/snack_bar.h"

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

const AppLocalizations& aiAccessTexts(const QWidget* context)
{
    try {
        return AppLocalizations::of(context);
    } catch (const std::logic_error&) {
        static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(QStringLiteral("de"));
        return *german;
    }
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
    const AppLocalizations& l = aiAccessTexts(context);
    if (!askAccess(access.signedIn)) {
        QPointer<QWidget> guarded = context;
        auto open = access.showAccountStatus;
        showSnack(context, l.aiNeedsAccount(), SnackKind::info, std::chrono::seconds(4), l.aiSignInAction(),
                  [guarded, open] {
                      if (open)
                          open(guarded.data());
                  });
        return false;
    }
    showSnack(context, l.aiNeedsApiKey());
    return false;
}
