/*
 * Runs the countdown, the opening effect and the recording overlay against fakes and a hand-driven
 * timer source, so time moves only when a test calls `advance()` and limits can be checked to the
 * millisecond. The fixture builds a countdown, keeps a view of the player it asked the fake audio
 * for, and counts its end reports. Sounds are recognised by entries in that player's log. The
 * opening effect is checked first as plain geometry and then through its widget, and several tests
 * also save pictures of the widgets.
 */
#include "screens/cinema/cinema_countdown.h"

#include "cinema_fakes.h"
#include "screens/cinema/opening_effect_view.h"
#include "screens/cinema/recording_overlay.h"
#include "services/cinema/animation_clock.h"
#include "support/manual_timers.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The countdowns are locals of the test bodies, so they are gone before the destructor advances
// the timers. That last advance needs `timers` and `audio` still alive, which holds because
// members are destroyed after the destructor body.
class CinemaCountdownTest : public ::testing::Test {
protected:
    /// Lets the release of the countdowns' own players run out.
    ~CinemaCountdownTest() override { timers.advance(CinemaCountdown::kReleaseMs); }

    // Builds a countdown whose end report increments `done`. `player` is read right after
    // construction because it relies on the constructor having asked `audio` for a player; a later
    // call overwrites it, so it refers to the newest countdown.
    std::unique_ptr<CinemaCountdown> make(CountdownStyle style)
    {
        auto view = std::make_unique<CinemaCountdown>(style, audio, timers);
        QObject::connect(view.get(), &CinemaCountdown::ended, [this] { ++done; });
        player = audio.lastMade;
        return view;
    }
    // The fake logs a clip as its size in bytes followed by its volume, so the tick is told apart
    // from the go sound by length alone. A tick of another length has to be entered here, or the
    // count drops to 0.
    int ticksPlayed() const { return player->count(QStringLiteral("bytes 15920")); }
    int goPlayed() const { return player->count(QStringLiteral("bytes 28268")); }

    // Declared before `audio`, so it is destroyed after it.
    ManualTimerSource timers;
    FakeCinemaAudio audio;
    FakeCinemaPlayer* player = nullptr;
    int done = 0;
};

// Shows the widget, lets pending events run so layout is done, then saves its picture below the
// build directory. A failed save fails the test, and the widget stays shown afterwards.
void saveCinemaShot(QWidget& w, const QString& name)
{
    w.show();
    QCoreApplication::processEvents();
    const QString dir = QStringLiteral(BILVARO_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + u'/' + name));
}

} // namespace

// Ticks fall at 0, 1000 and 2000 ms while the number goes down to 1. The advances 1000 + 1000 +
// 999 stop at 2999 ms with nothing reported, and one more millisecond reaches the end and the go
// sound.
TEST_F(CinemaCountdownTest, NumbersTickThreeTimesAndFinishAtThreeSeconds)
{
    auto view = make(CountdownStyle::numbers);
    EXPECT_FALSE(player->looping);
    EXPECT_EQ(ticksPlayed(), 1) << "tick at 0 s";
    timers.advance(1000);
    EXPECT_EQ(view->count(), 2);
    timers.advance(1000);
    EXPECT_EQ(view->count(), 1);
    EXPECT_EQ(ticksPlayed(), 3);
    timers.advance(999);
    EXPECT_EQ(done, 0);
    timers.advance(1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(goPlayed(), 1);
    timers.advance(5000);
    // Finishing by hand after the end must not report a second time.
    view->finish();
    EXPECT_EQ(done, 1) << "done exactly once";
}

// The other two styles end at 2200 ms instead of 3000. `done` is set back in each pass, and the
// closing 600 ms let the old player's release run before the next countdown is made.
TEST_F(CinemaCountdownTest, ClockStylesFinishAt2200AndTapWins)
{
    for (CountdownStyle style : {CountdownStyle::book, CountdownStyle::curtain}) {
        done = 0;
        auto view = make(style);
        timers.advance(2199);
        EXPECT_EQ(done, 0);
        timers.advance(1);
        EXPECT_EQ(done, 1) << int(style);
        view.reset();
        timers.advance(600);
    }
    // A tap and the timer on one tick: one done.
    done = 0;
    auto view = make(CountdownStyle::numbers);
    // Leaves 1 ms on the count, so a click, the timer and another click compete for the same
    // ending. Whichever comes first, the later ones may add neither a report nor a go sound.
    timers.advance(2999);
    QTest::mouseClick(view.get(), Qt::LeftButton);
    timers.advance(1);
    QTest::mouseClick(view.get(), Qt::LeftButton);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(goPlayed(), 1);
}

// Destroying the countdown silences its player immediately but disposes of it 600 ms later.
// `player` can therefore still be read after `reset()`, up to the moment the release runs.
TEST_F(CinemaCountdownTest, OwnPlayerIsReleased600msAfterDisposal)
{
    auto view = make(CountdownStyle::curtain);
    view.reset();
    EXPECT_EQ(player->log.last(), QStringLiteral("stop")) << "stopped at once";
    EXPECT_EQ(audio.disposedPlayers, 0);
    timers.advance(599);
    EXPECT_EQ(audio.disposedPlayers, 0);
    timers.advance(1);
    EXPECT_EQ(audio.disposedPlayers, 1);
    EXPECT_EQ(done, 0) << "a removed countdown never reports";
}

// Each moment lies before the end of its style, for example 1500 of 2200 ms for the book, so the
// picture shows a running countdown.
TEST_F(CinemaCountdownTest, Screenshots)
{
    QWidget holder;
    holder.resize(900, 560);
    const struct {
        CountdownStyle style;
        int at;
        const char* file;
    } shots[] = {{CountdownStyle::numbers, 300, "cinema_countdown_numbers.png"},
                 {CountdownStyle::book, 1500, "cinema_countdown_book.png"},
                 {CountdownStyle::curtain, 900, "cinema_countdown_curtain.png"}};
    for (const auto& shot : shots) {
        auto view = make(shot.style);
        view->resize(900, 560);
        timers.advance(shot.at);
        saveCinemaShot(*view, QString::fromUtf8(shot.file));
        view.reset();
        timers.advance(600);
    }
}

TEST(CinemaOpeningEffect, FramesByEffect)
{
    const QSizeF size(1000, 600);
    const struct {
        OpeningEffect effect;
        double clock;
        double opacity;
        QPointF centreGoesTo;
        QPointF topLeftGoesTo;
    } cases[] = {
        {OpeningEffect::none, 0.0, 1.0, {500, 300}, {0, 0}},
        {OpeningEffect::fade, 0.0, 0.0, {500, 300}, {0, 0}},
        {OpeningEffect::zoom, 0.0, 0.0, {500, 300}, {60, 36}},
        {OpeningEffect::slideUp, 0.0, 0.0, {500, 408}, {0, 108}},
        {OpeningEffect::zoom, 1.0, 1.0, {500, 300}, {0, 0}},
        {OpeningEffect::flip, 1.0, 1.0, {500, 300}, {0, 0}},
    };
    for (const auto& c : cases) {
        const OpeningEffectFrame frame = openingEffectFrame(c.effect, c.clock, size);
        EXPECT_NEAR(frame.opacity, c.opacity, 1e-9) << int(c.effect);
        const QPointF centre = frame.transform.map(QPointF(500, 300));
        const QPointF corner = frame.transform.map(QPointF(0, 0));
        EXPECT_NEAR(centre.x(), c.centreGoesTo.x(), 1e-6) << int(c.effect);
        EXPECT_NEAR(centre.y(), c.centreGoesTo.y(), 1e-6) << int(c.effect);
        EXPECT_NEAR(corner.x(), c.topLeftGoesTo.x(), 1e-6) << int(c.effect);
        EXPECT_NEAR(corner.y(), c.topLeftGoesTo.y(), 1e-6) << int(c.effect);
    }
    // The flip hinges at the top centre: the top edge stays, the lower part is
    // tilted towards the viewer (drawn larger) and stays centred.
    const OpeningEffectFrame flip = openingEffectFrame(OpeningEffect::flip, 0.0, size);
    EXPECT_NEAR(flip.transform.map(QPointF(500, 0)).y(), 0, 1e-6);
    EXPECT_NEAR(flip.transform.map(QPointF(500, 300)).x(), 500, 1e-6);
    // The left edge at half height moves beyond x = 0 while the centre stays at 500, so that row
    // is stretched around the middle.
    const QPointF left = flip.transform.map(QPointF(0, 300));
    EXPECT_LT(left.x(), 0) << "nearer, so wider";
}

TEST(CinemaOpeningEffect, ViewShowsContentAtOnceWithNone)
{
    ManualTimerSource timers;
    // Declared before the views that use it, so it outlives them.
    AnimationClock clock(std::chrono::milliseconds(700), timers);
    auto* content = new QLabel(QStringLiteral("Inhalt"));
    OpeningEffectView none(clock, OpeningEffect::none, content);
    none.resize(400, 300);
    none.show();
    EXPECT_FALSE(none.transitioning());
    EXPECT_TRUE(content->isVisible());

    auto* other = new QLabel(QStringLiteral("Inhalt"));
    OpeningEffectView fade(clock, OpeningEffect::fade, other);
    fade.resize(400, 300);
    fade.show();
    // Starts the run from 0. At 100 ms the real content is hidden, and after 600 more the full 700
    // ms are over and it is visible again.
    clock.forward(0.0);
    timers.advance(100);
    EXPECT_TRUE(fade.transitioning());
    EXPECT_FALSE(other->isVisible()) << "drawn through the effect";
    fade.grab(); // paints the snapshot path
    timers.advance(600);
    EXPECT_FALSE(fade.transitioning());
    EXPECT_TRUE(other->isVisible());
}

TEST(CinemaRecordingOverlay, StopOnlyWhileRecording)
{
    // The counters are captured by reference and declared before `stage`, which owns the overlay,
    // so they outlive the connections.
    int stops = 0;
    int cancels = 0;
    QWidget stage;
    stage.setObjectName(QStringLiteral("stage"));
    // The name selector keeps the background on the stage; a bare rule would also apply to its
    // child widgets.
    stage.setStyleSheet(QStringLiteral("#stage { background: #2b2b2b; }"));
    stage.resize(900, 560);
    auto* overlay = new RecordingOverlay(&stage);
    QObject::connect(overlay, &RecordingOverlay::stopRequested, [&] { ++stops; });
    QObject::connect(overlay, &RecordingOverlay::cancelRequested, [&] { ++cancels; });
    // No layout manages the overlay, so it is sized to the stage by hand.
    overlay->resize(stage.size());
    EXPECT_EQ(overlay->statusText(), QStringLiteral("Aufnahme wird vorbereitet …"));
    QTest::mouseClick(overlay->stopButton(), Qt::LeftButton, {}, overlay->stopButton()->rect().center());
    EXPECT_EQ(stops, 0) << "the stop button does nothing before the microphone runs";
    saveCinemaShot(stage, QStringLiteral("cinema_recording_preparing.png"));
    overlay->setRecording(true);
    EXPECT_EQ(overlay->statusText(), QStringLiteral("Aufnahme läuft … lies die Seite vor"));
    QTest::mouseClick(overlay->stopButton(), Qt::LeftButton, {}, overlay->stopButton()->rect().center());
    EXPECT_EQ(stops, 1);
    overlay->cancelButton()->click();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(overlay->cancelButton()->text(), QStringLiteral("Abbrechen"));
    saveCinemaShot(stage, QStringLiteral("cinema_recording.png"));
}
