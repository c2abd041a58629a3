/*
 * Drives a cinema session on a manual clock and checks what it shows, stores and sends to fake
 * sound channels. A test builds its book with makeBook() and then calls start(), which opens the
 * session at once, so settings, shelf and recorder tweaks must be in place before that. Delays and
 * animations pass through timers.advance(), and results are read from the session and from fixture
 * members such as wakeHeld, closes and errors. Those members outlive session.reset(), but a
 * reference returned by start() does not. View 0 is the cover and the scenes follow it.
 */
#include "screens/cinema/cinema_session.h"

#include "cinema_session_fixture.h"
#include "services/settings/layout_prefs.h"
#include "providers/book_editor/book_page_settings_controller.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace {

// Each page gets its own picture, so it fills a view of its own: n scenes give n + 1 views with
// the cover. With n = 0 the list is empty and the book has just the cover.
std::vector<SessionScene> sessionCombined(int n)
{
    std::vector<SessionScene> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("Seite %1").arg(i), QStringLiteral("p%1.png").arg(i), {}});
    return out;
}


} // namespace

// The countdown is switched on in the book's settings, yet the remembered page puts the start at
// view 2, so it must not appear.
TEST_F(CinemaSessionTest, OpeningReadsBookSettingsAndMemory)
{
    CinemaSettings own = fastSettings();
    own.countdown = true;
    makeBook(sessionCombined(3), own);
    // The key contains the book's id, so this has to come after makeBook(), and before start(),
    // which reads it. The stored fraction 2.4 has to end up as the whole view 2.
    prefs.setFraction(QStringLiteral("cinema.lastPage.") + book->project().id, 2.4);
    CinemaSession& s = start();
    EXPECT_TRUE(s.usesBookSettings());
    EXPECT_EQ(s.viewCount(), 4);
    EXPECT_EQ(s.index(), 2);
    EXPECT_FALSE(s.showCountdown()) << "the countdown only runs from the cover";
    EXPECT_TRUE(wakeHeld);
    EXPECT_TRUE(immersive);
    EXPECT_TRUE(activeExit->isOpen());
    EXPECT_DOUBLE_EQ(s.openClock().value(), 0.0);
    timers.advance(800);
    EXPECT_DOUBLE_EQ(s.openClock().value(), 1.0) << "fade runs 700 ms";
    EXPECT_TRUE(audio.music.looping);
    EXPECT_TRUE(audio.ambience.looping);
    EXPECT_FALSE(audio.narration.looping);
    // Destroys the session, so `s` must not be used below this line. The checks that follow read
    // the exit and the wake flag, which the fixture owns.
    session.reset();
    EXPECT_FALSE(activeExit->isOpen()) << "disposal empties the exit";
    EXPECT_FALSE(wakeHeld);
}

// Auto-play is requested in the options but stays off until the countdown reports its end.
TEST_F(CinemaSessionTest, CountdownHandsOverOnce)
{
    CinemaSettings own = fastSettings();
    own.openingEffect = OpeningEffect::none;
    makeBook(sessionCombined(2), own);
    CinemaOpenOptions options;
    options.forceCountdown = true;
    options.startAtCover = true;
    options.autoPlay = true;
    CinemaSession& s = start(options);
    ASSERT_TRUE(s.showCountdown());
    EXPECT_FALSE(s.autoPlay()) << "requested modes wait for the countdown";
    s.onCountdownDone();
    // The repeated call must change nothing: the countdown stays hidden and auto-play stays on.
    s.onCountdownDone();
    EXPECT_FALSE(s.showCountdown());
    EXPECT_TRUE(s.autoPlay());
    EXPECT_DOUBLE_EQ(s.openClock().value(), 1.0) << "no opening effect: at its end at once";
}

// The delay is the base time plus a share for each word: 2000 ms on the cover, 2000 + 4 * 500 =
// 4000 ms for four words, 2000 + 500 = 2500 ms for one.
TEST_F(CinemaSessionTest, AutoPlayDelayGrowsWithWords)
{
    makeBook({{QStringLiteral("eins zwei drei vier"), QStringLiteral("a.png"), {}},
              {QStringLiteral("kurz"), QStringLiteral("b.png"), {}}},
             fastSettings());
    CinemaSession& s = startPlayingAtCover();
    ASSERT_TRUE(s.autoPlay());
    const struct {
        int index;
        int delay;
    } steps[] = {{0, 2000}, {1, 4000}, {2, 2500}};
    // Each round stops 1 ms short of the delay and then completes it. The next round's index check
    // proves that the turn happened, and since no time is added for an animation, every delay is
    // counted from the exact moment of the turn.
    for (const auto& step : steps) {
        ASSERT_EQ(s.index(), step.index);
        EXPECT_EQ(s.autoPlayDelayMs(), step.delay) << step.index;
        // The last view has no following one to turn to, so its delay is played out after the
        // loop.
        if (step.index == 2)
            break;
        timers.advance(step.delay - 1);
        EXPECT_EQ(s.index(), step.index) << "not before the delay";
        timers.advance(1);
        EXPECT_TRUE(s.autoPlay()) << "own moves keep auto-play";
    }
    // Last view, end behaviour stop.
    timers.advance(2500);
    EXPECT_FALSE(s.autoPlay());
    EXPECT_EQ(s.index(), 2);
}

// Auto-play survives moves the session makes itself, even though the pager reports every view on
// the way, but a plain go() ends it.
TEST_F(CinemaSessionTest, OwnMovesCoverEveryPassedViewUserMovesStopAutoPlay)
{
    CinemaSettings own = fastSettings();
    // fastSettings() switches the effect off; here the move has to be animated so that it passes
    // through the views in between.
    own.pageTurnEffect = true;
    makeBook(sessionCombined(5), own);
    CinemaSession& s = startPlayingAtCover();
    QList<int> reported;
    QObject::connect(s.pager(), &CinemaPager::viewReported, [&](int v) { reported << v; });
    // Both long moves take 500 ms of clock time each, well under the 2000 ms delay of the cover,
    // so no automatic turn mixes into the reported list.
    s.goToIndex(5);
    EXPECT_TRUE(s.ownMove());
    settleMove();
    EXPECT_EQ(reported, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.index(), 5);
    EXPECT_TRUE(s.autoPlay());
    EXPECT_FALSE(s.ownMove()) << "cleared at the target";
    reported.clear();
    s.jumpToStart();
    settleMove();
    EXPECT_EQ(reported, (QList<int>{4, 3, 2, 1, 0}));
    EXPECT_TRUE(s.autoPlay()) << "jumping back to the cover keeps playing";
    s.go(+1);
    settleMove();
    EXPECT_EQ(s.index(), 1);
    EXPECT_FALSE(s.autoPlay()) << "the next user move ends it";
}

// Each case starts on the last view with auto-play running, lets one delay pass and checks whether
// playing goes on, which view is shown and which book was asked for.
TEST_F(CinemaSessionTest, EndBehaviours)
{
    const struct {
        const char* name;
        int scenes;
        CinemaEndBehavior behavior;
        QStringList shelf;
        bool autoPlayAfter;
        int indexAfter;
        QStringList opened;
    } cases[] = {
        {"restart over many views goes back and plays on", 2, CinemaEndBehavior::restart, {}, true, 0, {}},
        {"restart with only the cover stops", 0, CinemaEndBehavior::restart, {}, false, 0, {}},
        {"next book on the last shelf book stops", 1, CinemaEndBehavior::nextBook, {"other", "SELF"}, false, 1, {}},
        {"next book opens the following book", 1, CinemaEndBehavior::nextBook, {"SELF", "next"}, true, 1, {"next"}},
        {"next book of an unknown book stops", 0, CinemaEndBehavior::nextBook, {"x"}, false, 0, {}},
    };
    for (const auto& c : cases) {
        // The session works on the current book, which makeBook() disposes before creating the
        // next one, so the session has to go first.
        session.reset();
        CinemaSettings own = fastSettings();
        own.endBehavior = c.behavior;
        // Without time per word the delay is 2000 ms on every view, whatever its text, so one
        // advance below fits all cases.
        own.autoPlaySecondsPerWord = 0;
        makeBook(sessionCombined(c.scenes), own);
        shelf.clear();
        // "SELF" stands for the id of the book under test, which is known only once makeBook() has
        // created it.
        for (const QString& id : c.shelf)
            shelf << (id == QLatin1String("SELF") ? book->project().id : id);
        nextBooks.clear();
        CinemaOpenOptions options;
        options.autoPlay = true;
        // Opening at the last scene spares the test from playing through the book. A book without
        // scenes has nothing to name, and its cover is then the last view as well.
        options.initialSceneId = c.scenes ? std::optional<QString>(book->bookScenes().back().id) : std::nullopt;
        CinemaSession& s = start(options);
        ASSERT_EQ(s.index(), s.viewCount() - 1) << c.name;
        timers.advance(2000);
        // The 500 ms here are shorter than a new delay, so after a restart the cover is still
        // showing when the index is checked.
        settleMove();
        EXPECT_EQ(s.autoPlay(), c.autoPlayAfter) << c.name;
        EXPECT_EQ(s.index(), c.indexAfter) << c.name;
        EXPECT_EQ(nextBooks, c.opened) << c.name;
    }
}

// Two neighbouring text-only scenes share view 1, so the scene with the picture is view 2. The
// right page must not start typing while the left one is still at work.
TEST_F(CinemaSessionTest, TypewriterHoldsTheTurnAndTheRightPage)
{
    CinemaSettings own = fastSettings();
    own.typewriter = true;
    makeBook({{QStringLiteral("links"), {}, {}, QStringLiteral("combined"), QStringLiteral("textOnly")},
              {QStringLiteral("rechts"), {}, {}, QStringLiteral("combined"), QStringLiteral("textOnly")},
              {QStringLiteral("drei"), QStringLiteral("c.png"), {}}},
             own);
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().front().id;
    options.autoPlay = true;
    CinemaSession& s = start(options);
    ASSERT_EQ(s.index(), 1);
    EXPECT_TRUE(s.holdRightTypewriter()) << "two text pages: the right one waits";
    EXPECT_EQ(s.autoPlayDelayMs(), 2000) << "no per-word time with the typewriter";
    s.onTypewriterStatus(true, true);
    // The auto-play delay runs out while a page is typing. The turn is not dropped but remembered
    // as pending.
    timers.advance(2000);
    EXPECT_TRUE(s.advancePending());
    EXPECT_EQ(s.index(), 1) << "a typing page holds the turn";
    // The end of typing starts a fresh wait of 2000 ms. The hold on the right page lasts through
    // 1999 ms and ends with the next one; no further typing is reported, so nothing holds the turn
    // after that.
    s.onTypewriterStatus(false, true);
    EXPECT_TRUE(s.holdRightTypewriter());
    timers.advance(1999);
    EXPECT_TRUE(s.holdRightTypewriter());
    EXPECT_EQ(s.index(), 1);
    timers.advance(1);
    EXPECT_FALSE(s.holdRightTypewriter()) << "the right page types 2 s after the left";
    settleMove();
    EXPECT_EQ(s.index(), 2) << "plain auto-play turns 2 s after the last typewriter";
}

// Pausing and going to the background both stop the turning, but they are separate states: coming
// back to the front must not undo a pause.
TEST_F(CinemaSessionTest, PauseBackgroundResumeMatrix)
{
    CinemaSettings own = fastSettings();
    own.musicOn = true;
    makeBook(sessionCombined(3), own);
    CinemaSession& s = startPlayingAtCover();
    ASSERT_TRUE(s.sound().playingMusic().has_value());

    // Paused: nothing turns, music pauses, wake lock goes.
    timers.advance(1500);
    s.togglePause();
    EXPECT_FALSE(wakeHeld);
    EXPECT_EQ(audio.music.log.last(), QStringLiteral("pause"));
    timers.advance(10000);
    EXPECT_EQ(s.index(), 0);
    // Background and back while paused: still paused, nothing resumes.
    s.applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_TRUE(s.backgrounded());
    // Emptying the log makes sure that the check below sees only what the return to the front
    // caused.
    audio.music.log.clear();
    s.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(s.paused());
    EXPECT_FALSE(s.backgrounded()) << "in front again; the user's resume restarts everything";
    EXPECT_TRUE(audio.music.log.isEmpty());
    // Running again: the full delay starts again.
    s.togglePause();
    EXPECT_TRUE(wakeHeld);
    EXPECT_EQ(audio.music.log.last(), QStringLiteral("resume"));
    // 1500 ms of the cover's 2000 ms had passed before the pause. A timer that merely continued
    // would turn after 500 ms; the page must stay for 1999 ms.
    timers.advance(1999);
    EXPECT_EQ(s.index(), 0);
    timers.advance(1);
    settleMove();
    EXPECT_EQ(s.index(), 1);
    // Inactive is ignored; suspended while playing stops the timer and resumes with a new delay.
    s.applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(s.backgrounded());
    s.applicationStateChanged(Qt::ApplicationSuspended);
    EXPECT_TRUE(s.backgrounded());
    EXPECT_FALSE(wakeHeld);
    timers.advance(60000);
    EXPECT_EQ(s.index(), 1);
    s.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(s.backgrounded());
    EXPECT_TRUE(wakeHeld);
    // The delay depends on the text of the current view, so it is asked from the session instead
    // of being written as a number.
    timers.advance(s.autoPlayDelayMs());
    settleMove();
    EXPECT_EQ(s.index(), 2);
}

// Both pages of a spread share one range of text positions. The left text "Ein Hase" covers 0 to
// 8, one position separates the pages, and the right text "lief weg" covers 9 to 17.
TEST_F(CinemaSessionTest, TwoPageNarratedSpreadHighlightsAndTurns)
{
    CinemaSettings own = fastSettings();
    own.musicOn = true;
    makeBook({{QStringLiteral("Ein Hase"), {}, QStringLiteral("a.wav"), QStringLiteral("combined"),
               QStringLiteral("textOnly")},
              {QStringLiteral("lief weg"), {}, QStringLiteral("b.wav"), QStringLiteral("combined"),
               QStringLiteral("textOnly")},
              {QStringLiteral("Ende"), QStringLiteral("e.png"), {}}},
             own);
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().front().id;
    options.readAloud = true;
    CinemaSession& s = start(options);
    ASSERT_TRUE(s.reading());
    ASSERT_EQ(s.index(), 1);
    ASSERT_EQ(s.narrationQueue().size(), 2u);
    EXPECT_EQ(s.narrationQueue()[0].base, 0);
    EXPECT_EQ(s.narrationQueue()[1].base, 9) << "left plain length + 1";
    EXPECT_EQ(s.narrationQueue()[1].len, 8);
    EXPECT_TRUE(audio.narration.log.last().startsWith(QStringLiteral("file ")));
    EXPECT_TRUE(audio.narration.log.last().endsWith(QStringLiteral("a.wav")));
    EXPECT_DOUBLE_EQ(audio.music.volume, 0.4 * 0.25) << "ducked while narrating";

    // Highlight table of the left clip (text "Ein Hase", 1000 ms).
    emit audio.narration.durationChanged(1000);
    // The second word begins halfway, at 500 ms of 1000. The 300 ms that follow must not move the
    // mark back to the first word, and 5000 ms, beyond the end, keeps the last word.
    const struct {
        qint64 at;
        int start;
        int end;
    } table[] = {{0, 0, 3}, {400, 0, 3}, {500, 4, 8}, {300, 4, 8} /* never back */, {5000, 4, 8}};
    for (const auto& row : table) {
        emit audio.narration.positionChanged(row.at);
        EXPECT_EQ(std::make_pair(s.spokenWord().start, s.spokenWord().end), std::make_pair(row.start, row.end)) << row.at;
    }
    // Finishing the left clip changes the mark more than once within a single call, so each state
    // change is recorded; reading the session afterwards would show just the final value.
    std::vector<std::pair<int, int>> marks;
    const auto watch = QObject::connect(&s, &CinemaSession::stateChanged,
                                        [&] { marks.emplace_back(s.spokenWord().start, s.spokenWord().end); });
    audio.narration.finish();
    // The slot refers to the local list, while the session lives on in the fixture after this test
    // body, so the connection must not outlast the list.
    QObject::disconnect(watch);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front(), std::make_pair(8, 8)) << "the whole left text counts as read";
    EXPECT_EQ(marks.back(), std::make_pair(-1, -1)) << "the right clip starts without a highlight";
    EXPECT_TRUE(audio.narration.log.last().endsWith(QStringLiteral("b.wav")));
    emit audio.narration.durationChanged(800);
    emit audio.narration.positionChanged(0);
    // The first word of the right clip is 0 to 4 in its own text; with the base of 9 added it
    // becomes 9 to 13.
    EXPECT_EQ(std::make_pair(s.spokenWord().start, s.spokenWord().end), std::make_pair(9, 13));
    audio.narration.finish(800);
    EXPECT_EQ(s.spokenWord().end, 17);
    timers.advance(999);
    EXPECT_EQ(s.index(), 1);
    timers.advance(1);
    settleMove();
    EXPECT_EQ(s.index(), 2) << "the page turns 1 s after the narration";
    // Last view has no narration: its text counts as read, then reading ends (stop).
    EXPECT_EQ(s.spokenWord().end, 4);
    EXPECT_FALSE(s.reading());
    EXPECT_DOUBLE_EQ(audio.music.volume, 0.4) << "unducked at the end";
}

// Muting has to reach clips that start later as well as those already playing, and unmuting has to
// restore their volumes.
TEST_F(CinemaSessionTest, MuteDuckingAndEffectClips)
{
    CinemaSettings own = fastSettings();
    own.musicOn = true;
    own.pageTurnSound = true;
    makeBook({{QStringLiteral("Text"), QStringLiteral("a.png"), QStringLiteral("a.wav")},
              {QStringLiteral("Zwei"), QStringLiteral("b.png"), {}}},
             own);
    Scene scene = book->bookScenes().front();
    await(book->pageSettings().setSceneNarrationSfx(scene.id, key(NarrationSfx::doorOpen), true));
    CinemaOpenOptions options;
    options.initialSceneId = scene.id;
    CinemaSession& s = start(options);
    // Muted before reading begins, so the effect clip, first of the two in the queue, must already
    // start at volume 0, the last figure in the log entry.
    s.toggleMute();
    s.toggleReading();
    ASSERT_EQ(s.narrationQueue().size(), 2u);
    EXPECT_EQ(audio.narration.log.last(), QStringLiteral("asset sfx/%1.mp3 0").arg(key(NarrationSfx::doorOpen)))
        << "muted effect at 0";
    EXPECT_DOUBLE_EQ(audio.music.volume, 0);
    audio.narration.finish();
    EXPECT_DOUBLE_EQ(audio.narration.volume, 0) << "the muted narration plays silently";
    s.toggleMute();
    EXPECT_DOUBLE_EQ(audio.narration.volume, 1);
    EXPECT_DOUBLE_EQ(audio.music.volume, 0.4) << "unmuted: full, not ducked";
    // Muted page turns make no sound.
    s.toggleMute();
    // Cleared so that the count covers this one muted turn. The sound is tied to pageTurnSound
    // alone: fastSettings() leaves the visual effect off, and the unmuted turn below is still
    // heard.
    audio.page.log.clear();
    s.go(+1);
    settleMove();
    EXPECT_EQ(audio.page.count(QStringLiteral("asset")), 0);
    s.toggleMute();
    s.go(-1);
    settleMove();
    EXPECT_EQ(audio.page.log.last(), QStringLiteral("asset sounds/page_turn.wav 0.5"));
}

// Toggling music in a book with its own settings must not leak the rest of them into the general
// preferences.
TEST_F(CinemaSessionTest, MusicToggleWritesOnlyTheFlagForBookSettings)
{
    CinemaSettings own = fastSettings();
    own.textMargin = 120;
    makeBook(sessionCombined(1), own);
    CinemaSession& s = start();
    s.toggleMusic();
    EXPECT_TRUE(s.settings().musicOn);
    EXPECT_TRUE(prefs.flag(QStringLiteral("cinema.musicOn"), false));
    // The fallback of -1 can come back only if no margin was stored, so the book's 120 was not
    // written.
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("cinema.textMargin"), -1), -1) << "the book's margin stays its own";
    EXPECT_EQ(audio.music.count(QStringLiteral("asset")), 1);

    // Without own settings the whole defaults are written, as before.
    session.reset();
    // This book has no settings of its own and takes the preferences, where the first half of the
    // test left music switched on. The toggle therefore turns it off, and the fallback of true
    // below shows that a false was really stored.
    makeBook(sessionCombined(1));
    prefs.setFraction(QStringLiteral("cinema.textMargin"), 90);
    CinemaSession& t = start();
    EXPECT_FALSE(t.usesBookSettings());
    t.toggleMusic();
    EXPECT_FALSE(prefs.flag(QStringLiteral("cinema.musicOn"), true));
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("cinema.textMargin"), -1), 90);
}

// A silent music channel is handled in two steps after a page move: a resume at 450 ms, then, if
// that did not help, a new start of the track 250 ms later.
TEST_F(CinemaSessionTest, MusicThatStoppedIsResumedThenRestarted)
{
    CinemaSettings own = fastSettings();
    own.musicOn = true;
    makeBook(sessionCombined(2), own);
    CinemaSession& s = start();
    ASSERT_EQ(audio.music.count(QStringLiteral("asset")), 1);
    // Imitates a channel that fell silent by itself and does not react to a resume, which forces
    // the second step.
    audio.music.playing = false;
    audio.music.resumeWorks = false;
    s.go(+1);
    timers.advance(449);
    EXPECT_EQ(audio.music.count(QStringLiteral("resume")), 0);
    timers.advance(1);
    EXPECT_EQ(audio.music.count(QStringLiteral("resume")), 1);
    timers.advance(250);
    EXPECT_EQ(audio.music.count(QStringLiteral("asset")), 2) << "still silent: the track starts afresh";
}

TEST_F(CinemaSessionTest, KeysAndControls)
{
    makeBook(sessionCombined(3), fastSettings());
    CinemaOpenOptions options;
    options.startAtCover = true;
    CinemaSession& s = start(options);
    // Passes the event straight to the session, so the return value tells whether the key was used
    // or is left to others.
    const auto key = [&](int k, bool repeat = false, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent event(type, k, Qt::NoModifier, QString(), repeat);
        return s.onKey(event);
    };
    EXPECT_TRUE(key(Qt::Key_Return));
    settleMove();
    EXPECT_EQ(s.index(), 1);
    EXPECT_FALSE(key(Qt::Key_Right, true)) << "repeats are passed on";
    EXPECT_FALSE(key(Qt::Key_Right, false, QEvent::KeyRelease));
    settleMove();
    EXPECT_EQ(s.index(), 1) << "holding a key turns one page";
    EXPECT_TRUE(key(Qt::Key_PageUp));
    settleMove();
    EXPECT_EQ(s.index(), 0);
    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_TRUE(s.paused());
    EXPECT_FALSE(key(Qt::Key_A));
    EXPECT_TRUE(s.controlsVisible());
    // The session is still paused here, so hiding the controls does not depend on playback
    // running.
    timers.advance(10000);
    EXPECT_FALSE(s.controlsVisible());
    s.bumpControls();
    EXPECT_TRUE(s.controlsVisible());
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(immersive);
    EXPECT_TRUE(s.sound().disposed());
    s.exitCinema();
    EXPECT_EQ(closes, 1) << "left only once";
}

// The picture movement takes 14 s one way and then runs backwards: at 14 s the value is 1, and 7 s
// later it is halfway back at 0.5.
TEST_F(CinemaSessionTest, KenBurnsOffInBatterySaver)
{
    CinemaSettings own = fastSettings();
    own.kenBurns = true;
    makeBook(sessionCombined(1), own);
    CinemaSession& s = start();
    ASSERT_NE(s.activeKen(), nullptr);
    EXPECT_TRUE(s.activeKen()->isAnimating());
    timers.advance(14000);
    EXPECT_NEAR(s.activeKen()->value(), 1.0, 0.01);
    timers.advance(7000);
    EXPECT_NEAR(s.activeKen()->value(), 0.5, 0.01) << "and back";
    // start() builds the new session before its assignment destroys the old one. Resetting first
    // keeps the two from sharing the exit and the wake flag.
    session.reset();
    CinemaAppSettings saver;
    saver.batterySaver = true;
    EXPECT_EQ(start({}, saver).activeKen(), nullptr);
}

// ------------------------------------------------------------------ recording

class CinemaRecordingTest : public CinemaSessionTest {
protected:
    // Opens the session directly in recording mode on its only scene. The scene already names
    // "old.wav", so a test can tell a replaced narration from one that was kept.
    CinemaSession& record(CinemaAppSettings app = {})
    {
        makeBook({{QStringLiteral("Text"), QStringLiteral("a.png"), QStringLiteral("old.wav")}});
        sceneIdentifier = book->bookScenes().front().id;
        CinemaOpenOptions options;
        options.initialSceneId = sceneIdentifier;
        options.recordSceneId = sceneIdentifier;
        return start(options, app);
    }
    // Set anew by each record() call, because every call creates another book with other scene
    // ids.
    QString sceneIdentifier;
};

TEST_F(CinemaRecordingTest, SaveAttachesTheEnhancedRecording)
{
    // Adds exactly 100 bytes, so the file size alone shows that the function ran once and its
    // result was stored. It has to be set before record(), since start() hands it to the session.
    enhance = [](const QByteArray& in) -> QByteArray { return in + QByteArray(100, '\0'); };
    CinemaAppSettings app;
    app.enhanceRecordings = true;
    CinemaSession& s = record(app);
    ASSERT_TRUE(s.recording());
    EXPECT_FALSE(s.sound().playingMusic().has_value()) << "no music while recording";
    const QString path = recorder->started;
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(sceneIdentifier + QStringLiteral("__narration_")));
    s.finishRecording(true);
    drain();
    EXPECT_EQ(QFileInfo(path).size(), recorder->bytes.size() + 100) << "enhanced in place";
    EXPECT_EQ(book->sceneById(sceneIdentifier)->audioFile, QFileInfo(path).fileName());
    EXPECT_EQ(closes, 1);
}

// No enhance function is set here, so the session falls back on its own processing, which the app
// setting can switch off. Switched off, the file keeps exactly the size of the recorded bytes.
TEST_F(CinemaRecordingTest, DefaultCleanUpLengthensTheRecordingAndSkipsWhenOff)
{
    for (bool cleanUp : {true, false}) {
        session.reset();
        closes = 0;
        CinemaAppSettings app;
        app.enhanceRecordings = cleanUp;
        CinemaSession& s = record(app);
        const QString path = recorder->started;
        s.finishRecording(true);
        drain();
        const qint64 recorded = recorder->bytes.size();
        if (cleanUp)
            EXPECT_GT(QFileInfo(path).size(), recorded) << "the reverb tail lengthens the narration";
        else
            EXPECT_EQ(QFileInfo(path).size(), recorded);
        EXPECT_EQ(book->sceneById(sceneIdentifier)->audioFile, QFileInfo(path).fileName());
        EXPECT_EQ(closes, 1);
    }
}

// The refusal arrives as the failure text of the close request, and no recording file is ever
// started.
TEST_F(CinemaRecordingTest, LockedBookNeverStartsTheMicrophone)
{
    makeBook({{QStringLiteral("Text"), QStringLiteral("a.png"), QStringLiteral("old.wav")}});
    // Locking comes after makeBook(), which still has to write the scenes and the project.
    lock();
    CinemaOpenOptions options;
    options.recordSceneId = book->bookScenes().front().id;
    options.initialSceneId = options.recordSceneId;
    CinemaSession& s = start(options);
    EXPECT_FALSE(s.recording());
    EXPECT_TRUE(recorder->started.isEmpty());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Das Buch ist schreibgeschützt.")});
    EXPECT_EQ(closes, 1);
}

// Leaving by Escape during a recording has to act like a cancel: the new file goes, the scene
// keeps its old narration and the session closes once.
TEST_F(CinemaRecordingTest, CancelAndEscapeDeleteTheFile)
{
    for (bool escape : {false, true}) {
        session.reset();
        closes = 0;
        CinemaSession& s = record();
        const QString path = recorder->started;
        ASSERT_TRUE(QFileInfo::exists(path));
        if (escape) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            s.onKey(event);
        } else {
            s.finishRecording(false);
        }
        EXPECT_FALSE(QFileInfo::exists(path)) << escape;
        EXPECT_EQ(book->sceneById(sceneIdentifier)->audioFile, QStringLiteral("old.wav")) << escape;
        EXPECT_EQ(closes, 1) << escape;
    }
}

// Variant 0 denies the microphone; variant 1 allows it but fails on starting. Each must give its
// own message and close the session.
TEST_F(CinemaRecordingTest, NoPermissionOrFailedStart)
{
    for (int variant = 0; variant < 2; ++variant) {
        session.reset();
        errors.clear();
        closes = 0;
        tuneRecorder = [variant](FakeAudioRecorder& r) {
            r.permitted = variant != 0;
            r.failStart = variant == 1;
        };
        CinemaSession& s = record();
        EXPECT_EQ(errors, QStringList{variant == 0
                                          ? QStringLiteral("Kein Mikrofon-Zugriff. Bitte in den Einstellungen erlauben.")
                                          : QStringLiteral("Aufnahme konnte nicht gestartet werden.")});
        EXPECT_FALSE(s.recording());
        EXPECT_EQ(closes, 1);
        // With no recording running, even a request to save neither stops the recorder nor reports
        // an error. It just asks to close again, which raises the count from 1 to 2.
        s.finishRecording(true);
        EXPECT_EQ(closes, 2) << "stop without a recording only closes";
        EXPECT_EQ(recorder->stops, 0);
    }
}
