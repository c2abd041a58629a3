/*
 * Checks the hidden-object game laid over a picture: a pure hit test in fractions of the picture,
 * then the overlay that uses it. Taps go in through tapAt or real mouse clicks, and the outcome is
 * read back from the miss marker, the hint state, the prompt and a counter on targetFound. A
 * manual timer source drives the hint delay, the pulse and the star, so time moves only when a
 * test advances it. The first hit ends the game, which is why several tests tap the spot and then
 * check that later taps or timers change nothing.
 */
#include "screens/cinema/find_game_overlay.h"

#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"
#include "support/look_check.h"
#include "support/widget_shots.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// One tap on a picture of the given size, with the target at its centre. The tap is in pixels, the
// radius a fraction of each side.
struct HitRow {
    QSizeF size;
    QPointF tap;
    double radius;
    bool hit;
    const char* what;
};
class FindHitTable : public ::testing::TestWithParam<HitRow> {};
TEST_P(FindHitTable, MeasuredInFractions)
{
    const HitRow row = GetParam();
    EXPECT_EQ(findGameHit(row.size, row.tap, 0.5, 0.5, row.radius), row.hit) << row.what;
}
// The rows pin the edge as belonging to the target: x = 600 is 0.1 from the centre and hits, 601
// misses. The default radius is bracketed the same way, between 0.119 and 0.121. A picture without
// a size must give a miss, since no fraction can be formed from it.
INSTANTIATE_TEST_SUITE_P(
    Taps, FindHitTable,
    ::testing::Values(HitRow{{1000, 1000}, {500, 500}, 0.1, true, "centre"},
                      HitRow{{1000, 1000}, {600, 500}, 0.1, true, "exactly on the radius"},
                      HitRow{{1000, 1000}, {601, 500}, 0.1, false, "just outside"},
                      // 1000 × 500: 0.1 is 100 pixels across but only 50 down (an ellipse)
                      HitRow{{1000, 500}, {600, 250}, 0.1, true, "wide: on the radius sideways"},
                      HitRow{{1000, 500}, {500, 300}, 0.1, true, "wide: 50 px down is on the radius"},
                      HitRow{{1000, 500}, {500, 310}, 0.1, false, "wide: 60 px down misses"},
                      HitRow{{1000, 1000}, {500, 619}, FindGameOverlay::kDefaultRadius, true, "default radius"},
                      HitRow{{1000, 1000}, {500, 621}, FindGameOverlay::kDefaultRadius, false, "past the default"},
                      HitRow{{0, 0}, {0, 0}, 0.1, false, "no size"}));

class FindGameTest : public ::testing::Test {
protected:
    // Puts the target at (0.25, 0.5) of an 800 × 400 overlay, which is pixel (200, 200). Radius
    // 0.1 reaches 80 pixels sideways but 40 down, and the tests pick their taps by these numbers.
    FindGameTest()
    {
        host.resize(800, 400);
        overlay = new FindGameOverlay(QStringLiteral("den Fuchs"), 0.25, 0.5, 0.1, timers, &host);
        QObject::connect(overlay, &FindGameOverlay::targetFound, [this] { ++found; });
        overlay->resize(host.size());
        host.show();
    }

    ManualTimerSource timers;
    QWidget host;
    FindGameOverlay* overlay = nullptr;
    int found = 0;
};

TEST_F(FindGameTest, MissesMoveTheMarkerAndAHitCountsOnce)
{
    EXPECT_EQ(overlay->promptText(), QStringLiteral("🔍 Finde: den Fuchs"));
    overlay->tapAt(QPointF(700, 100));
    ASSERT_TRUE(overlay->missAt());
    EXPECT_EQ(*overlay->missAt(), QPointF(700, 100));
    // A second miss replaces the first marker instead of adding one.
    overlay->tapAt(QPointF(600, 300));
    EXPECT_EQ(*overlay->missAt(), QPointF(600, 300));
    EXPECT_EQ(found, 0);

    overlay->tapAt(QPointF(200, 200)); // the spot is at (200, 200)
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(overlay->found());
    EXPECT_FALSE(overlay->missAt());
    EXPECT_EQ(overlay->promptText(), QStringLiteral("Gefunden! 🎉"));
    overlay->tapAt(QPointF(200, 200));
    overlay->tapAt(QPointF(700, 100));
    EXPECT_EQ(found, 1) << "found once";
    EXPECT_FALSE(overlay->missAt()) << "taps after the find are ignored";
}

TEST_F(FindGameTest, HintAfterTwelveSeconds)
{
    // One millisecond short of the delay, then exactly on it, so both a shorter and a longer delay
    // would fail.
    timers.advance(11999);
    EXPECT_FALSE(overlay->hintShown());
    timers.advance(1);
    EXPECT_TRUE(overlay->hintShown());
    ASSERT_NE(overlay->pulse(), nullptr);
    EXPECT_TRUE(overlay->pulse()->isAnimating());
    // The ring is a circle of radius × W even on a wide overlay.
    EXPECT_EQ(overlay->hintRingRect(), QRectF(200 - 80, 200 - 80, 160, 160));
}

TEST_F(FindGameTest, HintButtonShowsTheRingAtOnce)
{
    ASSERT_NE(overlay->hintButton(), nullptr);
    EXPECT_EQ(overlay->hintButton()->toolTip(), QStringLiteral("Tipp zeigen"));
    overlay->hintButton()->click();
    EXPECT_TRUE(overlay->hintShown());
    timers.advance(12000);
    EXPECT_TRUE(overlay->hintShown()) << "the timer firing later changes nothing";
}

TEST_F(FindGameTest, FindingBeforeTheHintCancelsTheTimer)
{
    timers.advance(5000);
    // Off centre but inside: 10 / 80 across and 10 / 40 down give 0.016 + 0.063, well below 1.
    overlay->tapAt(QPointF(210, 190));
    EXPECT_FALSE(overlay->hintTimerRunning());
    timers.advance(20000);
    EXPECT_FALSE(overlay->hintShown());
    EXPECT_EQ(overlay->pulse(), nullptr);
    EXPECT_TRUE(overlay->hintButton()->isHidden());
}

TEST_F(FindGameTest, TheStarPopsAndFadesOut)
{
    overlay->tapAt(QPointF(200, 200));
    EXPECT_TRUE(overlay->starClock().isAnimating());
    auto [s0, o0] = FindGameOverlay::starPose(0);
    EXPECT_NEAR(s0, 0, 1e-9);
    EXPECT_NEAR(o0, 1, 1e-9);
    auto [sEnd, oEnd] = FindGameOverlay::starPose(1);
    EXPECT_NEAR(sEnd, 1, 1e-6);
    EXPECT_NEAR(oEnd, 0, 1e-6);
    timers.advance(900);
    EXPECT_FALSE(overlay->starClock().isAnimating());
}

TEST_F(FindGameTest, TapsReachTheViewsBeneathAndAreSeen)
{
    auto* below = new QPushButton(QStringLiteral("darunter"), &host);
    below->setGeometry(600, 250, 120, 60);
    below->show();
    // A new child is stacked above its older siblings, so the overlay has to be raised to lie over
    // the button. The hint button is raised after it to stay reachable.
    overlay->raise();
    overlay->hintButton()->raise();
    int clicked = 0;
    QObject::connect(below, &QPushButton::clicked, [&clicked] { ++clicked; });
    QTest::mouseClick(below, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked, 1) << "the overlay does not swallow the tap";
    ASSERT_TRUE(overlay->missAt());
    // The press at (20, 20) inside the button is reported in overlay coordinates: 600 + 20 and 250
    // + 20.
    EXPECT_EQ(*overlay->missAt(), QPointF(620, 270));
    // A press on the hint button is no tap on the picture.
    QTest::mouseClick(overlay->hintButton(), Qt::LeftButton);
    EXPECT_TRUE(overlay->hintShown());
    // The marker still stands at the earlier miss, which shows that the hint press was not counted
    // as a tap.
    EXPECT_EQ(*overlay->missAt(), QPointF(620, 270));
}

TEST_F(FindGameTest, Screenshots)
{
    uicheck::ThemeScope look;
    host.setStyleSheet(QStringLiteral("background:#5A7F5A;"));
    overlay->tapAt(QPointF(650, 120));
    overlay->showHint();
    timers.advance(275); // the pulse at its widest
    saveWidgetShot(host, "find_game_hint_and_miss");
    uicheck::expectUiClean(host, "find_game_hint_and_miss");
    overlay->tapAt(QPointF(200, 200));
    timers.advance(150); // the star near its full size
    saveWidgetShot(host, "find_game_found");
    uicheck::expectUiClean(host, "find_game_found");
}

} // namespace
