/*
 * Checks when a floating button shows its label. FabExtendController follows the scroll bars of
 * the lists it wraps: moving down collapses the label, while a pause, a turn, a released handle or
 * the top brings it back. CollapsingFab turns that state into a label width, and
 * CollapsingFabScope makes a controller and passes it to a builder. Time moves only through the
 * manual timers, so pauses are exact to the millisecond.
 */
#include "widgets/collapsing_fab.h"

#include "support/manual_timers.h"

#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Member order matters: the controller takes the timers in its initializer, so they must be
// declared first. The list comes after both and is therefore destroyed before them.
struct FabFixture {
    ManualTimerSource timers;
    FabExtendController controller{timers};
    QListWidget list;
    QScrollBar* bar = nullptr;

    FabFixture()
    {
        // Pixel steps, so the scroll bar counts pixels as the thresholds do.
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Two hundred rows in a list 200 pixels high give the scroll bar a range well beyond the
        // positions the tests use.
        for (int i = 0; i < 200; ++i)
            list.addItem(QStringLiteral("Buch %1").arg(i));
        list.resize(300, 200);
        list.show();
        controller.wrap(&list);
        bar = list.verticalScrollBar();
    }
};

} // namespace

TEST(FabExtendController, CollapsesScrollingDownAndExtendsOnPauseReleaseTurnOrTop)
{
    FabFixture f;
    ASSERT_GT(f.bar->maximum(), 100);
    QSignalSpy spy(&f.controller, &FabExtendController::changed);
    EXPECT_TRUE(f.controller.isExtended());

    // The step from 0 to 2 is a downward move too, but it stays inside the top zone; 3 is the
    // first position that collapses.
    f.bar->setValue(2);  // within 2 pixels of the top
    EXPECT_TRUE(f.controller.isExtended());
    f.bar->setValue(3);
    EXPECT_FALSE(f.controller.isExtended());
    f.bar->setValue(40);
    EXPECT_FALSE(f.controller.isExtended());
    EXPECT_EQ(spy.count(), 1);  // the same value again notifies nobody

    // A wheel or key movement ends with a short pause.
    f.timers.advance(FabExtendController::scrollPauseMs - 1);
    EXPECT_FALSE(f.controller.isExtended());
    f.timers.advance(1);
    EXPECT_TRUE(f.controller.isExtended());

    // Turning back extends at once.
    f.bar->setValue(80);
    EXPECT_FALSE(f.controller.isExtended());
    // Going from 80 to 70 is an upward move far from the top; it extends without any time passing.
    f.bar->setValue(70);
    EXPECT_TRUE(f.controller.isExtended());

    // A dragged handle stays collapsed until it is released.
    f.bar->setSliderDown(true);
    // With tracking on, as is the default, this moves the value as well, so the controller sees a
    // downward move from 70 to 120 with the handle held.
    f.bar->setSliderPosition(120);
    EXPECT_FALSE(f.controller.isExtended());
    f.timers.advance(1000);
    EXPECT_FALSE(f.controller.isExtended());
    f.bar->setSliderDown(false);
    EXPECT_TRUE(f.controller.isExtended());

    // Back at the top always extends, also while collapsed.
    f.bar->setValue(150);
    EXPECT_FALSE(f.controller.isExtended());
    f.bar->setValue(1);
    EXPECT_TRUE(f.controller.isExtended());
    // Extending by another route must also drop the pause timer, or it would still fire later.
    EXPECT_EQ(f.timers.pending(), 0);
}

TEST(FabExtendController, EachWrappedListKeepsItsOwnDirection)
{
    FabFixture f;
    QListWidget second;
    second.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < 200; ++i)
        second.addItem(QStringLiteral("Figur %1").arg(i));
    second.resize(300, 200);
    second.show();
    f.controller.wrap(&second);
    f.bar->setValue(100);
    // Lets the first list's movement run out, so the collapse checked below can only come from the
    // second list.
    f.timers.advance(FabExtendController::scrollPauseMs);
    ASSERT_TRUE(f.controller.isExtended());
    // A single remembered position would see 100 turn into 50 and take it for a turn upwards. Kept
    // per list, the move is from 0 to 50 and collapses.
    second.verticalScrollBar()->setValue(50);  // down in its own list, though above the other's position
    EXPECT_FALSE(f.controller.isExtended());
}

TEST(FabExtendController, NestedScrollableChangesNothing)
{
    FabFixture f;
    auto* strip = new QListWidget;
    strip->setFlow(QListView::LeftToRight);
    for (int i = 0; i < 50; ++i)
        strip->addItem(QStringLiteral("Bild %1").arg(i));
    strip->setFixedHeight(60);
    f.list.setItemWidget(f.list.item(3), strip);
    // Leaves the top and waits out the pause, so the controller is extended with no timer running.
    // Any reaction to the nested strip would then show as a collapse or a pending timer.
    f.bar->setValue(60);
    f.timers.advance(FabExtendController::scrollPauseMs);
    ASSERT_TRUE(f.controller.isExtended());
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    strip->verticalScrollBar()->setValue(strip->verticalScrollBar()->maximum());
    EXPECT_TRUE(f.controller.isExtended());
    EXPECT_EQ(f.timers.pending(), 0);
}

// Reads the width the label is heading for rather than the current one, so the checks needn't wait
// for it to get there. Collapsing takes away the label only: the button can still be pressed.
TEST(CollapsingFab, LabelFollowsTheControllerAndTheButtonStaysEnabled)
{
    ManualTimerSource timers;
    FabExtendController controller(timers);
    int pressed = 0;
    CollapsingFab fab(&controller, QIcon(), "Neues Buch", [&] { ++pressed; });
    fab.show();
    EXPECT_EQ(fab.toolTip(), "Neues Buch");
    const int full = fab.labelTargetWidth();
    EXPECT_GT(full, 0);
    EXPECT_EQ(fab.labelWidth(), full);
    controller.setExtended(false);
    EXPECT_EQ(fab.labelTargetWidth(), 0);
    EXPECT_TRUE(fab.isEnabled());
    fab.click();
    EXPECT_EQ(pressed, 1);
    controller.setExtended(true);
    EXPECT_EQ(fab.labelTargetWidth(), full);

    // With an empty action there is nothing to run, so the button starts disabled.
    CollapsingFab noAction(&controller, QIcon(), "Neuer Autor", {});
    EXPECT_FALSE(noAction.isEnabled());
}

TEST(CollapsingFabScope, HandsOneExtendedControllerToTheBuilder)
{
    ManualTimerSource timers;
    FabExtendController* seen = nullptr;
    CollapsingFabScope scope(
        [&](FabExtendController* c) {
            seen = c;
            return new QWidget;
        },
        timers);
    // The builder has already run when the constructor returns, and it got the same controller the
    // scope hands out.
    EXPECT_EQ(seen, scope.controller());
    EXPECT_TRUE(seen->isExtended());
}
