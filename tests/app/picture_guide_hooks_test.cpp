/*
 * Checks that a RootView provides the block guides and that a composer panel given them can change
 * its weather through one. A click on the help button opens the guide, a queued callback picks an
 * entry in it, and the pick comes back through choicesChanged.
 */
#include "app/app_context.h"
#include "app/root_view.h"
#include "widgets/preview_guide_dialog.h"
#include "widgets/prompt_composer.h"
#include "support/test_gate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(PictureGuideHooks, TheAppRegistersTheGuidesSoTheComposerShowsItsHelpButtons)
{
    AppContext context;
    RootView root(context);
    root.resize(1200, 900);
    root.show();
    ASSERT_TRUE(context.blockGuides);

    QList<PromptChoices> changes;
    PromptChoices start;
    start.weather = Weather::sunny;
    auto* panel = new PromptComposerPanel(start, {PromptBlock::weather, PromptBlock::style}, context.prefs.get(),
                                          context.blockGuides.get(), {}, &root);
    QObject::connect(panel, &PromptComposerPanel::choicesChanged, [&](const PromptChoices& next) { changes << next; });
    panel->show();
    QToolButton* help = panel->helpButton(PromptBlock::weather);
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isHidden());

    // The help button opens the weather guide; its tap sets the block.
    bool opened = false;
    // Queued before the click but run only when spinEventsUntil turns the event loop, by which
    // time the guide exists. A failed ASSERT leaves just this lambda, so opened stays false and
    // the checks after the wait fail too.
    QTimer::singleShot(0, &root, [&] {
        auto* guide = root.findChild<PreviewGuideScreen*>();
        ASSERT_NE(guide, nullptr);
        opened = true;
        guide->choose(enumIndex(Weather::foggy));
    });
    // The guide opens over the window and the click returns at once.
    help->click();
    EXPECT_TRUE(spinEventsUntil([&] { return opened && !changes.isEmpty(); }));
    EXPECT_TRUE(opened);
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last().weather, Weather::foggy);
    // The panel goes before root and context, since it was given pointers to the prefs and guides
    // that the context owns.
    delete panel;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
