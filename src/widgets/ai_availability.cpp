/*
 * Decides whether an AI action may start and, if not, tells the user what is missing. The lookup
 * climbs the object tree to the nearest scope and falls back to an access that refuses everything;
 * the button check and the action check both build on its answer. The button check is the looser
 * of the two, so a press by somebody signed out still reaches the explaining snack.
 */
#include "widgets/ai_availability.h"

#include "l10n/app_localizations.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QPointer>

namespace {

class NoAiAccess final : public AiAccess {
public:
    bool aiAvailable() const override { return false; }
    bool signedIn() const override { return false; }
    bool cloudConfigured() const override { return false; }
    void showAccountStatus(QWidget*) const override {}
    bool offersKeySettings() const override { return false; }
    void showKeySettings(QWidget*) const override {}
};

} // namespace

// The member order matters: m_owned is declared before m_access, so it is already filled when the
// reference binds to its content. `access` must not be null.
AiAccessScope::AiAccessScope(std::unique_ptr<const AiAccess> access, QObject* owner)
    : QObject(owner)
    , m_owned(std::move(access))
    , m_access(*m_owned)
{
}

AiAccessScope::AiAccessScope(const AiAccess& access, QObject* owner)
    : QObject(owner)
    , m_access(access)
{
}

AiAccessScope::~AiAccessScope() = default;

const AiAccess& aiAccessOf(const QObject* context)
{
    // Each level is tested twice, since the object may be a scope or own one as a direct child.
    // Deeper children are left out, so a scope below a sibling is not picked up. A null context
    // skips the loop.
    for (const QObject* o = context; o; o = o->parent()) {
        if (const auto* scope = qobject_cast<const AiAccessScope*>(o))
            return scope->access();
        if (const auto* scope = o->findChild<AiAccessScope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope->access();
    }
    static const NoAiAccess none;
    return none;
}

bool aiButtonsEnabled(const AiAccess& access)
{
    if (access.aiAvailable())
        return true;
    return !access.signedIn();
}

bool aiButtonsEnabled(const QObject* context)
{
    return aiButtonsEnabled(aiAccessOf(context));
}

bool ensureAiAllowed(QWidget* context, const AiAccess* given)
{
    const AiAccess& access = given ? *given : aiAccessOf(context);
    if (access.aiAvailable())
        return true;
    const AppLocalizations& l = uiTexts(context);
    // The snack's action can run after the widget is gone, hence the guarded pointer. The access
    // is captured by reference and must still exist then.
    QPointer<QWidget> guarded = context;
    if (!access.signedIn() && access.cloudConfigured()) {
        showSnack(context, l.aiNeedsKeyOrAccount(), SnackKind::info, std::chrono::seconds(6), l.aiSignInAction(),
                  [guarded, &access] { access.showAccountStatus(guarded.data()); });
        return false;
    }
    // No cloud to sign in to, or a signed-in account that may not use AI:
    // only an own key helps.
    const QString message = access.signedIn() ? l.aiNeedsApiKey() : l.aiNeedsKeyNoCloud();
    if (access.offersKeySettings())
        showSnack(context, message, SnackKind::info, std::chrono::seconds(6), l.aiOpenKeySettings(),
                  [guarded, &access] { access.showKeySettings(guarded.data()); });
    else
        showSnack(context, message, SnackKind::info, std::chrono::seconds(6));
    return false;
}

void setAiControlEnabled(QWidget* control, bool aiAvailable, bool otherwise)
{
    if (!control)
        return;
    static const char* kOwnTip = "aiControlOwnToolTip";
    // Saved on the first call, before the tooltip is replaced. An empty tooltip also counts as
    // saved, so later calls do not store the missing-key text as the control's own.
    if (!control->property(kOwnTip).isValid())
        control->setProperty(kOwnTip, control->toolTip());
    control->setEnabled(aiAvailable && otherwise);
    control->setToolTip(aiAvailable ? control->property(kOwnTip).toString() : uiTexts(control).aiMissingKeyTooltip());
}

#include "moc_ai_availability.cpp"
