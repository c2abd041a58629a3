#include "app/picture_guide_hooks.h"

#include "app/app_context.h"
#include "widgets/preview_guide_dialog.h"
#include "widgets/prompt_composer.h"

#include <QPointer>

namespace {

/// The program's picture guide of each building block.
class AppPromptBlockGuides final : public PromptBlockGuides {
public:
    AppPromptBlockGuides(QObject* owner, LayoutPrefs* prefs) : m_owner(owner), m_prefs(prefs) {}

    void openBlockGuide(QWidget* parent, PromptBlock block, const std::optional<QString>& current,
                        std::function<void(std::optional<QString>)> picked) override
    {
        // Once the owner is gone its prefs may be too; the guide then keeps no size.
        openBlockGuideFor(parent, block, current, m_owner ? m_prefs : nullptr, std::move(picked));
    }

private:
    QPointer<QObject> m_owner;
    LayoutPrefs* m_prefs;
};

} // namespace

void installPictureGuides(AppContext& context, QObject* owner)
{
    context.blockGuides = std::make_unique<AppPromptBlockGuides>(owner, context.prefs.get());
}
