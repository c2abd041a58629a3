/*
 * Steps a manual time source millisecond by millisecond to check the before/after wipe, the rising
 * end mark and the story that joins the mark to a typewriter. The wipe is judged by single pixels
 * of a grabbed frame, the mark by its progress value. Where the typewriter reports its state, the
 * tests run the event loop before they look, because those reports do not arrive within the timer
 * call.
 */
#include "screens/cinema/before_after_image.h"
#include "screens/cinema/end_mark.h"

#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/image_cache.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// --- before / after ---------------------------------------------------------

TEST(BeforeAfterWipe, HoldsTwoSecondsThenWipesOverOnePointSix)
{
    // The argument is the share of a 3600 ms run: 2000 ms of holding, then 1600 ms of wiping. At
    // 2800 ms the wipe has had 800 of its 1600 ms, hence 0.5.
    EXPECT_EQ(beforeAfterWipe(0), 0);
    EXPECT_EQ(beforeAfterWipe(1999.0 / 3600), 0);
    EXPECT_NEAR(beforeAfterWipe(2000.0 / 3600), 0, 1e-9);
    EXPECT_NEAR(beforeAfterWipe(2800.0 / 3600), 0.5, 1e-3) << "ease-in-out is symmetric";
    EXPECT_NEAR(beforeAfterWipe(1), 1, 1e-9);
}

class BeforeAfterTest : public ::testing::Test {
protected:
    // Each picture has one flat colour, so a single pixel tells which of the two is showing at
    // that place.
    BeforeAfterTest()
    {
        QImage red(200, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(dir.filePath(QStringLiteral("before.png")));
        QImage blue(200, 100, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        blue.save(dir.filePath(QStringLiteral("after.png")));
    }
    // Runs before the members are destroyed, so the cache has finished with the picture files
    // before the temporary folder goes.
    ~BeforeAfterTest() override { ImageCache::instance().waitForIdle(); }

    // Waits for the cache to finish loading, then lets the event loop deliver the results to the
    // view, and only then grabs. In another order the frame could still lack its pictures.
    QImage frame(BeforeAfterImage& view)
    {
        ImageCache::instance().waitForIdle();
        QCoreApplication::processEvents();
        return view.grab().toImage();
    }

    TestTempDir dir;
    ManualTimerSource timers;
};

TEST_F(BeforeAfterTest, FirstPictureThenTheWipeWithItsDivider)
{
    uicheck::ThemeScope look;
    BeforeAfterImage view(dir.filePath(QStringLiteral("before.png")), dir.filePath(QStringLiteral("after.png")),
                          ImageFit::cover, timers);
    view.resize(400, 200);
    view.show();
    // One millisecond before the hold ends, so the first picture must still fill both sides.
    timers.advance(1999);
    QImage shot = frame(view);
    EXPECT_FALSE(view.dividerShown());
    EXPECT_EQ(shot.pixelColor(10, 100), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(390, 100), QColor(Qt::red));

    timers.advance(801); // 2800 ms: half way
    shot = frame(view);
    EXPECT_TRUE(view.dividerShown());
    // Half of the 400 pixel width is 200; the tolerance of 3 allows for the one-millisecond steps
    // and rounding.
    const int edge = qRound(view.revealWidth());
    EXPECT_NEAR(edge, 200, 3);
    // The second picture is uncovered from the left: x = 10 is already blue while x = 390 is still
    // red.
    EXPECT_EQ(shot.pixelColor(10, 100), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(390, 100), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(edge, 100), QColor::fromRgba(0xFF66FF66)) << "the divider on the edge";
    saveWidgetShot(view, "before_after_mid");
    uicheck::expectUiClean(view, "before_after_mid");

    // 1999 + 801 + 800 = 3600 ms, the end of the run, where the divider disappears along with the
    // first picture.
    timers.advance(800);
    shot = frame(view);
    EXPECT_FALSE(view.dividerShown());
    EXPECT_EQ(shot.pixelColor(10, 100), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(390, 100), QColor(Qt::blue));
}

TEST_F(BeforeAfterTest, AnUnreadablePictureShowsThePlaceholder)
{
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    BeforeAfterImage view(broken.fileName(), dir.filePath(QStringLiteral("after.png")), ImageFit::contain, timers);
    view.resize(300, 200);
    view.show();
    // No time has been advanced, so the view is still holding its first picture, and that is the
    // broken one.
    const QImage shot = frame(view);
    const QColor corner = shot.pixelColor(1, 1);
    EXPECT_NEAR(corner.red(), 0xF3, 3);
    EXPECT_NEAR(corner.green(), 0xE4, 3);
    EXPECT_NEAR(corner.blue(), 0xD6, 3);
}

// --- end mark ---------------------------------------------------------------

EffectTextStyle markStyle()
{
    EffectTextStyle style;
    style.font.setPixelSize(28);
    style.font.setBold(true);
    return style;
}

TEST(EndMark, RisesSevenHundredMillisecondsAfterItBecomesVisible)
{
    ManualTimerSource timers;
    EndMark mark(true, markStyle(), timers);
    EXPECT_EQ(EndMark::text(), QStringLiteral("– ENDE –"));
    timers.advance(699);
    EXPECT_EQ(mark.progress(), 0);
    // The 1 completes the 700 ms delay, and 550 is half of the 1100 ms rise.
    timers.advance(1 + 550);
    EXPECT_NEAR(mark.progress(), 0.5, 0.02);
    // An ease-out cubic gives 1 - 0.5³ = 0.875 at half time, well past the linear 0.5.
    EXPECT_GT(mark.eased(), 0.5) << "ease-out cubic";
    timers.advance(550);
    EXPECT_EQ(mark.progress(), 1);
}

TEST(EndMark, LeavingBeforeTheDelayCancelsAndReturningStartsAgain)
{
    ManualTimerSource timers;
    EndMark mark(true, markStyle(), timers);
    // 500 of the 700 ms are used up here. If they were kept, the mark would start 200 ms after its
    // return instead of the full 700.
    timers.advance(500);
    mark.setMarkVisible(false);
    EXPECT_FALSE(mark.startPending());
    timers.advance(2000);
    EXPECT_EQ(mark.progress(), 0);
    mark.setMarkVisible(true);
    timers.advance(699);
    EXPECT_EQ(mark.progress(), 0) << "the 700 ms count again";
    // 699 + 1101 = 1800 ms, the delay of 700 and the rise of 1100 together.
    timers.advance(1101);
    EXPECT_EQ(mark.progress(), 1);
    mark.setMarkVisible(false);
    EXPECT_EQ(mark.progress(), 0) << "hidden marks reset";
}

TEST(EndStory, WithoutTypewriterTheMarkFollowsTheActivePage)
{
    ManualTimerSource timers;
    std::vector<bool> pageReports;
    // Starts as an inactive page without a typewriter, so setActive alone decides when the mark
    // may begin.
    EndStory story([](EndStory::TypingCallback, QWidget* parent) { return new QLabel(QStringLiteral("Text"), parent); },
                   markStyle(), false, false, [&pageReports](bool v) { pageReports.push_back(v); }, timers);
    timers.advance(5000);
    EXPECT_EQ(story.mark()->progress(), 0) << "never on an inactive page";
    story.setActive(true);
    timers.advance(700 + 1100);
    EXPECT_EQ(story.mark()->progress(), 1);
    story.setActive(false);
    EXPECT_EQ(story.mark()->progress(), 0);
}

TEST(EndStory, WithTypewriterTheMarkWaitsForTheTyping)
{
    ManualTimerSource timers;
    std::vector<bool> pageReports;
    Typewriter* typewriter = nullptr;
    auto owned = std::make_unique<EndStory>(
        [&](EndStory::TypingCallback onTyping, QWidget* parent) {
            // The story's widget tree owns the typewriter, so this raw pointer may be used only
            // until the story is reset below.
            typewriter = new Typewriter(25, {}, {.active = true}, onTyping, timers, parent); // 1000 ms
            return typewriter;
        },
        markStyle(), true, true, [&pageReports](bool v) { pageReports.push_back(v); }, timers);
    EndStory& story = *owned;
    QCoreApplication::processEvents();
    EXPECT_EQ(pageReports, (std::vector<bool>{true})) << "the page hears the typewriter";
    timers.advance(999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(story.done());
    timers.advance(1);
    // The end of typing has to reach the story through the event loop before the mark's 700 ms can
    // begin to count.
    QCoreApplication::processEvents();
    EXPECT_TRUE(story.done());
    EXPECT_EQ(pageReports, (std::vector<bool>{true, false}));
    timers.advance(699);
    EXPECT_EQ(story.mark()->progress(), 0);
    timers.advance(1101);
    EXPECT_EQ(story.mark()->progress(), 1);

    // Leaving and coming back: the mark waits for the new run of typing.
    story.setActive(false);
    // Going inactive and active again makes the typewriter start over, which also takes back the
    // story's done state.
    typewriter->setInputs({.active = false});
    story.setActive(true);
    typewriter->setInputs({.active = true});
    EXPECT_FALSE(story.done());
    // 1800 ms would be enough for delay and rise together, so a progress of 0 proves that the
    // delay has not even begun.
    timers.advance(700 + 1100);
    EXPECT_EQ(story.mark()->progress(), 0) << "still typing";
    QCoreApplication::processEvents();
    timers.advance(1000);
    QCoreApplication::processEvents();
    timers.advance(1800);
    EXPECT_EQ(story.mark()->progress(), 1);

    // Gone while typing: the page still hears the end of it.
    typewriter->setInputs({.active = false});
    typewriter->setInputs({.active = true});
    owned.reset();
    // Cleared after the story is destroyed, so the list holds only what the event loop delivers
    // afterwards.
    pageReports.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(pageReports, (std::vector<bool>{false}));
}

TEST(EndStory, Screenshot)
{
    uicheck::ThemeScope look;
    ManualTimerSource timers;
    EffectTextStyle style = markStyle();
    style.color = QColor(0x3D, 0x2B, 0x1F, 179);
    QWidget page;
    page.setStyleSheet(QStringLiteral("background:#FFFDF7;"));
    page.resize(480, 260);
    // The page is the parent and deletes the story.
    auto* story = new EndStory(
        [](EndStory::TypingCallback, QWidget* parent) {
            auto* text = new QLabel(QStringLiteral("Und wenn sie nicht gestorben sind, dann leben sie noch heute."),
                                    parent);
            text->setWordWrap(true);
            text->setAlignment(Qt::AlignCenter);
            return text;
        },
        style, true, false, {}, timers, &page);
    story->resize(page.size());
    page.show();
    // 600 of the 1100 ms rise, so the shot catches the mark a little past half way.
    timers.advance(700 + 600);
    saveWidgetShot(page, "end_mark_rising");
    uicheck::expectUiClean(page, "end_mark_rising");
}

} // namespace
