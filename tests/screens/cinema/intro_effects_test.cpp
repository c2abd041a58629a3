/*
 * Checks the entrance effects from their formulas up to the drawn pixels. One-shot effects are a
 * pure pose (opacity and transform) computed from a progress value, which a graphics effect then
 * applies to a widget. Shimmer and sparkle are painted as functions of a clock value, and the
 * typewriter is a small state machine fed by setInputs and a timer. Its reports are queued, so the
 * tests must process events before they read them, while the shown character count can be read at
 * once. Manual timers make the moments exact.
 */
#include "screens/cinema/intro_effects.h"

#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"

#include "utils/image_blur.h"

#include <QConicalGradient>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// --- one-shot poses ---------------------------------------------------------

struct PoseRow {
    // The expected pose at progress p. The mapped corner stands for the whole transform, because
    // it moves under a shift and under a scale about the centre alike.
    IntroEffect effect;
    double p;
    double opacity;
    QPointF topLeftMapsTo; // where (0, 0) of a 100 × 80 box lands
};

class IntroPoseTable : public ::testing::TestWithParam<PoseRow> {};

TEST_P(IntroPoseTable, OpacityAndTransform)
{
    const PoseRow row = GetParam();
    // The box is deliberately not square, so a mix-up of width and height shows. For zoom at p = 0
    // the corner lands at (7.5, 6), which is 15 % of the way to the centre (50, 40).
    const IntroPose pose = applyIntro(row.effect, row.p, QSizeF(100, 80));
    ASSERT_TRUE(pose.posed);
    EXPECT_NEAR(pose.opacity, row.opacity, 1e-9);
    const QPointF mapped = pose.transform.map(QPointF(0, 0));
    EXPECT_NEAR(mapped.x(), row.topLeftMapsTo.x(), 1e-6);
    EXPECT_NEAR(mapped.y(), row.topLeftMapsTo.y(), 1e-6);
}

// The slides lose their offset in a straight line: slideUp goes 40, 20, 0. Pop at 0 has scale 0,
// so the corner falls onto the centre. Progress outside 0 to 1 gives the pose of the nearer end.
INSTANTIATE_TEST_SUITE_P(
    Poses, IntroPoseTable,
    ::testing::Values(PoseRow{IntroEffect::fade, 0, 0, {0, 0}}, PoseRow{IntroEffect::fade, 0.5, 0.5, {0, 0}},
                      PoseRow{IntroEffect::fade, 1, 1, {0, 0}},
                      PoseRow{IntroEffect::slideUp, 0, 0, {0, 40}}, PoseRow{IntroEffect::slideUp, 0.5, 0.5, {0, 20}},
                      PoseRow{IntroEffect::slideUp, 1, 1, {0, 0}},
                      PoseRow{IntroEffect::slideSide, 0, 0, {60, 0}},
                      PoseRow{IntroEffect::slideSide, 0.5, 0.5, {30, 0}},
                      PoseRow{IntroEffect::slideSide, 1, 1, {0, 0}},
                      // zoom 0.85 + 0.15 p about the centre (50, 40)
                      PoseRow{IntroEffect::zoom, 0, 0, {50 - 50 * 0.85, 40 - 40 * 0.85}},
                      PoseRow{IntroEffect::zoom, 0.5, 0.5, {50 - 50 * 0.925, 40 - 40 * 0.925}},
                      PoseRow{IntroEffect::zoom, 1, 1, {0, 0}},
                      PoseRow{IntroEffect::pop, 0, 0, {50, 40}}, PoseRow{IntroEffect::pop, 1, 1, {0, 0}},
                      // clamped
                      PoseRow{IntroEffect::slideUp, -1, 0, {0, 40}}, PoseRow{IntroEffect::slideUp, 3, 1, {0, 0}}));

TEST(IntroPose, PopOvershootsBeforeItSettles)
{
    // The horizontal scale is sampled at 101 points because the table only sees pop's two ends. It
    // must pass 1.01 on the way and still finish at exactly full size, or the content would stay
    // slightly enlarged.
    double largest = 0;
    for (int i = 0; i <= 100; ++i)
        largest = std::max(largest, applyIntro(IntroEffect::pop, i / 100.0, QSizeF(100, 100)).transform.m11());
    EXPECT_GT(largest, 1.01);
    EXPECT_NEAR(applyIntro(IntroEffect::pop, 1, QSizeF(100, 100)).transform.m11(), 1.0, 1e-6);
}

TEST(IntroPose, OtherEffectsLeaveTheContentUnchanged)
{
    // Progress 0 is the telling value: a pose effect would be invisible there, while these must
    // come back at full opacity with no transform.
    for (IntroEffect e : {IntroEffect::none, IntroEffect::goldShimmer, IntroEffect::starSparkle,
                          IntroEffect::goldenInitial, IntroEffect::typewriter}) {
        const IntroPose pose = applyIntro(e, 0, QSizeF(100, 100));
        EXPECT_FALSE(pose.posed) << enumName(e).toStdString();
        EXPECT_EQ(pose.opacity, 1);
        EXPECT_TRUE(pose.transform.isIdentity());
    }
}

TEST(IntroPose, TheEffectDrawsTheWidgetThroughThePose)
{
    QWidget host;
    host.resize(200, 200);
    host.setStyleSheet(QStringLiteral("background:white;"));
    auto* block = new QWidget(&host);
    block->setGeometry(50, 50, 100, 100);
    block->setStyleSheet(QStringLiteral("background:#FF0000;"));
    auto* pose = new IntroPoseEffect(IntroEffect::slideUp, 0, block);
    block->setGraphicsEffect(pose);
    host.show();
    EXPECT_EQ(host.grab().toImage().pixelColor(100, 100), QColor(Qt::white)) << "invisible before the start";
    pose->setProgress(0.5);
    QImage half = host.grab().toImage();
    // Half opacity, 20 pixels lower: the top rows are still empty.
    EXPECT_EQ(half.pixelColor(100, 60), QColor(Qt::white));
    // Pure red has no green and white has 255, so half red over white gives about 127. The green
    // channel therefore measures the opacity.
    EXPECT_NEAR(half.pixelColor(100, 100).green(), 127, 3);
    // The block's own box ends at y = 150. Colour at 165 proves that the effect may paint outside
    // the widget's bounds, otherwise the lower edge would be cut off during the slide.
    EXPECT_NEAR(half.pixelColor(100, 165).green(), 127, 3) << "drawn below its own box";
    pose->setProgress(1);
    const QImage done = host.grab().toImage();
    EXPECT_EQ(done.pixelColor(100, 55), QColor(Qt::red));
    EXPECT_EQ(done.pixelColor(100, 155), QColor(Qt::white));
}

// --- shimmer ----------------------------------------------------------------

TEST(ShimmerBorder, BandsMatchBlurringTheWholeFrame)
{
    const QSize size(400, 300);
    // The start and an arbitrary turn of the sweep, so the match does not depend on where the
    // colours happen to lie.
    for (double t : {0.0, 0.37}) {
        QImage banded(size, QImage::Format_ARGB32_Premultiplied);
        banded.fill(Qt::transparent);
        {
            QPainter p(&banded);
            paintShimmerBorder(p, QRectF(QPointF(0, 0), QSizeF(size)), t);
        }
        // The reference: the whole stroke drawn and blurred at once.
        QImage whole(size, QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        {
            QPainter p(&whole);
            p.setRenderHint(QPainter::Antialiasing);
            // QConicalGradient runs counter-clockwise. The negative angle and the mirrored stops
            // (1.0 - at) together turn it into a clockwise sweep that starts at the right and
            // advances with t.
            QConicalGradient sweep(QPointF(200, 150), -360.0 * t);
            for (const auto& [at, c] : std::initializer_list<std::pair<double, QRgb>>{
                     {0.0, 0xFFE8C45A}, {0.15, 0xFFFFFBE6}, {0.3, 0xFFFFE57A},
                     {0.55, 0xFFE8C45A}, {0.8, 0xFFFFFBE6}, {1.0, 0xFFE8C45A}})
                sweep.setColorAt(1.0 - at, QColor::fromRgba(c));
            // A 12 pixel pen on a rectangle inset by 8 covers 2 to 14 pixels from the edge before
            // the blur, which leaves a little room for it to spread outwards.
            p.setPen(QPen(QBrush(sweep), 12));
            p.drawRoundedRect(QRectF(8, 8, 384, 284), 36, 36);
        }
        whole = blurredImage(whole, 2.0);
        // The largest difference in alpha or red over the whole image. Two levels out of 255 are
        // allowed for rounding, while a seam between bands would show as a larger jump.
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = banded.pixel(x, y), b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b))});
            }
        EXPECT_LE(worst, 2) << t;
        EXPECT_EQ(qAlpha(banded.pixel(200, 150)), 0) << "the middle stays clear";
        EXPECT_GT(qAlpha(banded.pixel(200, 8)), 200) << "the stroke along the top";
    }
}

// --- sparkle ----------------------------------------------------------------

TEST(StarSparkle, StarsShowThroughTheTransparentContent)
{
    ManualTimerSource timers;
    auto* content = new QWidget;
    // Without a translucent background the content could cover the stars, and this test is about
    // seeing them through it.
    content->setAttribute(Qt::WA_TranslucentBackground);
    StarSparkle view(content, timers);
    view.resize(300, 200);
    view.setStyleSheet(QStringLiteral("StarSparkle{background:black;}"));
    view.show();
    timers.advance(1000);
    ASSERT_TRUE(view.clock().isAnimating()) << "started when first shown";
    // The clock value is taken right before the grab with no timer advance between, so the twinkle
    // computed below is the one that was painted.
    const double t = view.clockValue();
    const QImage shot = view.grab().toImage();
    int shown = 0;
    // Faint stars are skipped since their colour may stay below the limit of 200. Positions are
    // fractions, so x = 0.5 is looked up at pixel 150 of 300.
    for (const Spark& s : view.sparks()) {
        if (sparkTwinkle(s, t) < 0.5)
            continue;
        const QColor c = shot.pixelColor(int(s.x * 300), int(s.y * 200));
        shown += c.red() > 200 && c.green() > 200;
    }
    EXPECT_GT(shown, 0);
}

TEST(StarSparkle, SparksAreFixedAndInRange)
{
    // Two separate calls must agree, so the stars keep their places from one build of the view to
    // the next.
    const QList<Spark> a = makeSparks();
    const QList<Spark> b = makeSparks();
    ASSERT_EQ(a.size(), 8);
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].speed, b[i].speed);
        EXPECT_GE(a[i].x, 0);
        EXPECT_LT(a[i].y, 1);
        EXPECT_GE(a[i].size, 5);
        EXPECT_LT(a[i].size, 14);
        EXPECT_GE(a[i].speed, 0.6);
        EXPECT_LT(a[i].speed, 1.5);
    }
}

TEST(StarSparkle, SparkAtOrBelowThresholdIsSkipped)
{
    // phase 0, speed 1: tw = sin(pi t); at t = 0 it is 0, at t = 0.5 it is 1.
    const Spark spark{0.5, 0.5, 0.0, 10, 1.0};
    // About 0.00955. The sine is symmetric around t = 0.5, so the same brightness returns at 1 -
    // threshold. The checks sit just on either side of the rising crossing and just past the
    // falling one, and the return value is the number of stars painted.
    const double threshold = std::asin(0.03) / M_PI; // tw == 0.03 exactly
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    EXPECT_EQ(paintSparkles(painter, QSizeF(100, 100), {spark}, 0.0), 0);
    EXPECT_EQ(paintSparkles(painter, QSizeF(100, 100), {spark}, threshold - 1e-4), 0);
    EXPECT_EQ(paintSparkles(painter, QSizeF(100, 100), {spark}, threshold + 1e-3), 1);
    EXPECT_EQ(paintSparkles(painter, QSizeF(100, 100), {spark}, 0.5), 1);
    EXPECT_EQ(paintSparkles(painter, QSizeF(100, 100), {spark}, 1.0 - threshold + 1e-4), 0);
}

TEST(StarSparkle, DrawsPaleYellowAtTheSparkCentre)
{
    const Spark spark{0.25, 0.75, 0.0, 10, 1.0};
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        paintSparkles(painter, QSizeF(200, 100), {spark}, 0.5);
    }
    // x = 0.25 of 200 and y = 0.75 of 100 give pixel (50, 75). The mirrored pixel (150, 25) must
    // stay black, which rules out swapped or flipped axes.
    EXPECT_EQ(image.pixel(50, 75), 0xFFFFF3B0u);
    EXPECT_EQ(image.pixel(150, 25), 0xFF000000u);
}

// --- typewriter -------------------------------------------------------------

struct DurationRow {
    int characters;
    int ms;
};
class TypewriterDurationTable : public ::testing::TestWithParam<DurationRow> {};
TEST_P(TypewriterDurationTable, FortyMillisecondsPerCharacterWithinBounds)
{
    EXPECT_EQ(typewriterDuration(GetParam().characters).count(), GetParam().ms);
}
// The rows sit around both limits: 17 characters would need 680 ms and are raised to 700, 18 need
// 720 and are left alone. 300 characters reach 12000 ms exactly, and 1000 stay there.
INSTANTIATE_TEST_SUITE_P(Durations, TypewriterDurationTable,
                         ::testing::Values(DurationRow{0, 700}, DurationRow{10, 700}, DurationRow{17, 700},
                                           DurationRow{18, 720}, DurationRow{100, 4000}, DurationRow{300, 12000},
                                           DurationRow{1000, 12000}));

class TypewriterTest : public ::testing::Test {
protected:
    /// The last reports of typewriters destroyed in the test arrive here, not in the next test.
    ~TypewriterTest() override { QCoreApplication::processEvents(); }

    // Builds a typewriter whose two callbacks write into the fixture: character counts into shown,
    // typing reports into reports. The reports reach the vector only after frame().
    std::unique_ptr<Typewriter> make(int count, TypewriterInputs inputs)
    {
        auto tw = std::make_unique<Typewriter>(
            count, [this](int n) { shown.push_back(n); }, inputs, [this](bool v) { reports.push_back(v); },
            timers);
        return tw;
    }
    /// Lets the queued reports arrive.
    void frame() { QCoreApplication::processEvents(); }

    ManualTimerSource timers;
    std::vector<int> shown;
    std::vector<bool> reports;
};

TEST_F(TypewriterTest, TypesOverItsDurationAndReportsDone)
{
    // One text at the lower time limit, one between the limits and one at the upper, so the typing
    // speed is shown to follow the total duration and not a fixed 40 ms.
    for (const auto& [count, ms] : {std::pair{10, 700}, std::pair{100, 4000}, std::pair{1000, 12000}}) {
        shown.clear();
        reports.clear();
        auto tw = make(count, {.active = true});
        frame();
        EXPECT_EQ(reports, (std::vector<bool>{true})) << count;
        EXPECT_EQ(tw->shownCharacters(), 0);
        timers.advance(ms / 2);
        // The tolerance grows with the text: 1 character for 10, 2 for 100 and 20 for 1000.
        EXPECT_NEAR(tw->shownCharacters(), count / 2, std::max(1, count / 50)) << count;
        // One millisecond before the end, where the final false must not have come yet.
        timers.advance(ms / 2 - 1);
        frame();
        EXPECT_EQ(reports, (std::vector<bool>{true})) << count;
        timers.advance(1);
        frame();
        EXPECT_EQ(tw->shownCharacters(), count);
        EXPECT_EQ(reports, (std::vector<bool>{true, false})) << count;
        tw.reset();
        frame();
        EXPECT_EQ(reports, (std::vector<bool>{true, false})) << "no report after a finished run";
    }
}

TEST_F(TypewriterTest, InactiveShowsTheWholeTextAndReportsNothing)
{
    // Default inputs are not active, so the text stands complete from the start and no typing is
    // announced.
    auto tw = make(20, {});
    frame();
    EXPECT_EQ(tw->shownCharacters(), 20);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TypewriterTest, CreatedHeldShowsNothingReportsTypingAndWaitsForThePause)
{
    auto tw = make(50, {.active = true, .held = true});
    frame();
    EXPECT_EQ(tw->shownCharacters(), 0);
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    // 50 characters take 2000 ms, so 5000 ms would have finished the text if the clock had run
    // while held.
    timers.advance(5000);
    EXPECT_EQ(tw->shownCharacters(), 0);
    // released while paused: still waits
    tw->setInputs({.active = true, .paused = true, .held = false});
    timers.advance(1000);
    EXPECT_EQ(tw->shownCharacters(), 0);
    tw->setInputs({.active = true, .paused = false, .held = false});
    timers.advance(1000);
    // Counting starts at the real release: 1000 of 2000 ms give 25 of 50, and none of the waiting
    // time is credited.
    EXPECT_EQ(tw->shownCharacters(), 25);
    timers.advance(1000);
    frame();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(TypewriterTest, InputChangeTable)
{
    // Each step: the new inputs, then what is shown and what has been reported so far.
    struct Step {
        // Inputs are applied first, then time passes, then both results are compared. An advance
        // of 0 shows what the input change does by itself.
        TypewriterInputs inputs;
        qint64 advanceMs;
        int shown;
        std::vector<bool> reports;
    };
    const int n = 40; // 1600 ms
    // The rows build on each other and cannot be reordered. At 40 ms per character, 800 ms show
    // 20, the pause adds nothing and 400 ms more make 30. The report list is the whole history, so
    // a repeated or missing report fails at the row that caused it.
    const std::vector<Step> steps = {
        {{.active = true}, 800, 20, {true}},                               // became active: start
        {{.active = true, .paused = true}, 400, 20, {true}},               // pause began: stop
        {{.active = true, .paused = false}, 400, 30, {true}},              // pause ended: run on
        {{.active = true, .revealCount = 5}, 400, 5, {true}},              // reveal count given: stop, sync
        {{.active = true, .revealCount = 40}, 0, 40, {true, false}},       // reveal reaches the end
        {{.active = true, .revealCount = 12}, 0, 12, {true, false, true}}, // below again
        {{.active = true}, 400, 40, {true, false, true, false}},           // reveal gone: whole text
        {{.active = false}, 0, 40, {true, false, true, false}},            // became inactive
        {{.active = true, .held = true}, 400, 40, {true, false, true, false, true}}, // active, held
        {{.active = true, .held = false}, 400, 10, {true, false, true, false, true}}, // released: from 0
        {{.active = false}, 0, 40, {true, false, true, false, true, false}},         // inactive: false
        {{.active = true, .revealCount = 3}, 0, 3, {true, false, true, false, true, false, true}},
    };
    // Starts inactive, so that the first row is a real change to active and not the initial state.
    auto tw = make(n, {});
    int i = 0;
    for (const Step& s : steps) {
        tw->setInputs(s.inputs);
        timers.advance(s.advanceMs);
        frame();
        EXPECT_EQ(tw->shownCharacters(), s.shown) << "row " << i;
        EXPECT_EQ(reports, s.reports) << "row " << i;
        ++i;
    }
}

TEST_F(TypewriterTest, DisposalWhileTypingReportsFalseOnce)
{
    // No frame runs between creation and disposal, so the first true is still queued when the
    // typewriter goes. Advancing the manual timers does not deliver it.
    auto tw = make(100, {.active = true});
    timers.advance(500);
    tw.reset();
    EXPECT_EQ(reports, (std::vector<bool>{})) << "reports come after the frame";
    frame();
    frame();
    EXPECT_EQ(reports, (std::vector<bool>{false})) << "the queued true is dropped with the view";
}

TEST_F(TypewriterTest, DisposalAfterAFrameReportsTrueThenOneFalse)
{
    auto tw = make(100, {.active = true});
    // This frame delivers the true, so the listener has been told that typing runs and must now
    // get the false. The second frame after disposal would catch a duplicate.
    frame();
    tw.reset();
    frame();
    frame();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

} // namespace
