#include "app/picture_guide_hooks.h"

#include "widgets/preview_guide_dialog.h"
#include "widgets/screen_hooks.h"

#include <QPointer>

void installPictureGuides(QObject* owner, LayoutPrefs* prefs)
{
    QPointer<QObject> guard(owner);
    ScreenHooks::instance().showBlockGuide = [guard, prefs](QWidget* parent, PromptBlock block,
                                                            const std::optional<QString>& current) {
        // Once the owner is gone its prefs may be too; the guide then keeps no size.
        return showBlockGuideFor(parent, block, current, guard ? prefs : nullptr);
    };
}
