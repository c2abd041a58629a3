/*
 * Runs a full-screen book presentation: page moves, auto-play, read-aloud with word highlighting,
 * background sound and the recording of a scene's narration. A move goes to the pager and, once
 * the session is open, m_index follows when the pager reports a view; onViewReported then restarts
 * narration or the auto-play timer for the new page. m_autoPlay, m_reading and m_paused decide
 * together what drives the next turn, with reading taking precedence over the timer. open()
 * creates the pager and clocks, so it has to run before the controls are used; dispose() takes
 * them down again. The soundtrack class reads settings and state back from the session and shares
 * its delayed calls.
 */
#include "screens/cinema/cinema_session.h"
#include "providers/book_editor/book_details_controller.h"

#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "services/cinema/cinema_synth.h"
#include "services/audio/recording_enhancement.h"
#include "services/audio/scene_audio.h"
#include "services/settings/layout_prefs.h"
#include "utils/scene_markup.h"
#include "widgets/file_dialogs.h"
#include "widgets/widget_texts.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// A throw skips the rest of the lambda, so calls that should run independently of one another get
// a guard each. Exceptions not derived from std::exception still pass through.
void guarded(const std::function<void()>& call)
{
    try {
        call();
    } catch (const std::exception&) {
        // Sound, wake lock and system calls never stop the presentation.
    }
}

} // namespace

CinemaAppSettings CinemaAppSettings::from(const SettingsProvider& settings)
{
    CinemaAppSettings app;
    app.batterySaver = settings.batterySaver();
    app.remoteEnabled = settings.useRemoteControl();
    app.findGameEnabled = settings.useFindGame();
    app.useRecordings = settings.useVoiceRecordings();
    app.enhanceRecordings = settings.enhanceRecordings();
    return app;
}

QStringList cinemaShelfOrder(const ProjectListProvider& books)
{
    QStringList ids;
    for (const ProjectSummary& summary : books.projects())
        ids << summary.project.id;
    return ids;
}

// Only wires things up; nothing plays or moves until open(). m_timers and m_audio are bound from
// the member m_ports, not from the moved-from parameter, so m_ports has to be declared before them
// in the class.
CinemaSession::CinemaSession(BookEditorProvider::Ptr book, CinemaOpenOptions options, CinemaAppSettings app,
                             CinemaPorts ports, QObject* parent)
    : QObject(parent),
      m_book(std::move(book)),
      m_options(std::move(options)),
      m_app(app),
      m_ports(std::move(ports)),
      m_timers(m_ports.timers ? *m_ports.timers : TimerSource::system()),
      m_audio(m_ports.audio ? *m_ports.audio : CinemaAudio::shared()),
      m_sound(std::make_unique<CinemaSoundtrack>(*this, m_audio))
{
    if (!m_ports.enhanceRecording)
        m_ports.enhanceRecording = [](const QByteArray& wav) { return enhanceRecordingWav(wav); };
}

CinemaSession::~CinemaSession()
{
    dispose();
}

// ---------------------------------------------------------------- page flow

CinemaBookState CinemaSession::bookState() const
{
    // Assembled anew on every call, so it reflects the book, the originals switch and the settings
    // as they are at that moment.
    CinemaBookState state;
    state.project = m_book->project();
    state.scenes = m_book->bookScenes();
    // The two lambdas below hold this raw pointer, so a state must not be kept beyond the life of
    // the provider.
    BookEditorProvider* book = m_book.get();
    state.fileFor = [book](const std::optional<QString>& name) { return book->fileForName(name); };
    state.exists = [book](const QString& path) { return book->exists(path); };
    state.originals = m_book->sceneImages().originalFiles();
    state.showOriginals = m_showOriginals;
    state.beforeAfterActive = m_beforeAfterActive;
    state.firstPageRight = m_settings.firstPageRight;
    return state;
}

std::vector<CinemaView> CinemaSession::views() const
{
    // The list is rebuilt on each call. Code that needs a count and the entries to match should
    // take one copy and use it for both.
    return cinema_flow::buildViews(bookState());
}

QString CinemaSession::currentText() const
{
    // m_index was set against an earlier list, so it is checked against the fresh one; outside it
    // the text is empty.
    const std::vector<CinemaView> all = views();
    if (m_index < 0 || m_index >= int(all.size()))
        return {};
    return cinema_flow::textOfView(all[size_t(m_index)]);
}

CinemaLeafPtr CinemaSession::currentLeaf() const
{
    return cinema_flow::currentLeaf(views(), m_index);
}

// ---------------------------------------------------------------- helpers

void CinemaSession::later(std::chrono::milliseconds delay, std::function<void()> action)
{
    // Timers that have run out are dropped here, which keeps the list from growing with every
    // delayed call. The list owns the rest, so clearing it in dispose() cancels them.
    std::erase_if(m_delays, [](const std::unique_ptr<Timer>& t) { return !t->isActive(); });
    QPointer<CinemaSession> self(this);
    m_delays.push_back(m_timers.start(delay, false, [self, action = std::move(action)] {
        if (self && !self->m_disposed)
            action();
    }));
}

void CinemaSession::closeRoute()
{
    // Closes without a message; startRecording() sends the same signal with the text of its
    // failure.
    emit closeRequested(QString());
}

void CinemaSession::pushRemote()
{
    emit remoteStateChanged();
}

// ---------------------------------------------------------------- opening

void CinemaSession::open()
{
    // A second call does nothing, otherwise the player signals would be connected twice and each
    // finished clip would advance the queue by two.
    if (m_opened)
        return;
    m_opened = true;
    if (m_ports.activeExit) {
        QPointer<CinemaSession> self(this);
        // Registered under this session as the key; dispose() clears it with the same key.
        m_ports.activeExit->set(this, [self] {
            if (self)
                self->exitCinema();
        });
    }

    m_projectId = m_book->project().id;
    (void)m_book->sceneImages().loadSceneOriginals();

    // The book's own settings win, then the app-wide ones, and without either m_settings keeps its
    // initial value. m_usesBookSettings also decides later where changed settings are written.
    const std::optional<CinemaSettings> own = CinemaSettings::decode(m_book->project().cinemaSettings);
    m_usesBookSettings = own.has_value();
    if (own)
        m_settings = *own;
    else if (m_ports.prefs)
        m_settings = CinemaSettings::load(*m_ports.prefs);

    // Has to come after the settings are loaded, because bookState() passes on firstPageRight and
    // the views are built from it.
    const std::vector<CinemaView> all = views();
    m_viewCount = int(all.size());
    // Despite the name of the call, the stored number is the view index itself, as saveLastPage()
    // writes it: leaving at view 7 gives 7 here.
    const double remembered
        = m_ports.prefs ? m_ports.prefs->fraction(cinema_flow::lastPageKey(m_projectId), 0) : 0;
    m_index = cinema_flow::initialIndex(bookState(), m_viewCount, m_options.startAtCover, m_options.initialSceneId,
                                        remembered);

    // Recording and noCountdown override even a forced countdown, and a start anywhere but the
    // first view has none. With forceCountdown set and a remembered view 3, the presentation
    // begins at once.
    m_showCountdown = (m_options.forceCountdown || m_settings.countdown) && !recordMode() && !m_options.noCountdown
        && m_index == 0;
    // Reads m_index and the typewriter setting, so both must be final by now.
    resetTypewriterSequence(all);

    // The host may supply its own pager; without one a clock-driven pager takes over. Both start
    // at m_index, so pager and session agree from the beginning.
    if (m_ports.host)
        m_pager = m_ports.host->makePager(m_index);
    if (!m_pager)
        m_pager = std::make_unique<ClockPager>(m_index, m_timers);
    connect(m_pager.get(), &CinemaPager::viewReported, this, &CinemaSession::onViewReported);

    guarded([&] {
        m_audio.pagePlayer().setLooping(false);
        m_audio.musicPlayer().setLooping(true);
        m_audio.ambiencePlayer().setLooping(true);
        m_audio.sfxPlayer().setLooping(false);
        m_audio.narrationPlayer().setLooping(false);
    });
    // These connections are kept in m_clipSubs because the players can belong to the shared audio
    // object and outlive the session; disposeAudio() cuts them.
    CinemaPlayer& narration = m_audio.narrationPlayer();
    m_clipSubs.push_back(connect(&narration, &CinemaPlayer::completed, this, [this] {
        if (isMounted() && m_reading && !m_paused)
            onNarrationClipDone();
    }));
    // A length of zero is ignored, since onNarrationPosition() divides by this value.
    m_clipSubs.push_back(connect(&narration, &CinemaPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms > 0)
            m_clipDuration = ms;
    }));
    m_clipSubs.push_back(connect(&narration, &CinemaPlayer::positionChanged, this,
                                 [this](qint64 ms) { onNarrationPosition(ms); }));

    // With a countdown the sound waits for onCountdownDone(); while recording, the background
    // stays silent.
    if (!m_showCountdown && !recordMode()) {
        afterFrame([this] {
            m_sound->syncMusic();
            m_sound->syncAmbience();
        });
    }

    // The clocks must exist before applyKenBurns(), which gives up on a missing one, and before
    // startOpening(), which uses its clock unchecked. The auto-play clock gets its real duration
    // in scheduleAuto().
    m_openClock = std::make_unique<AnimationClock>(std::chrono::milliseconds(kOpeningMs), m_timers);
    m_kenClock = std::make_unique<AnimationClock>(std::chrono::milliseconds(kKenBurnsMs), m_timers);
    m_autoProgressClock = std::make_unique<AnimationClock>(0ms, m_timers);

    // App settings are copied once; later changes do not reach a running presentation.
    applyKenBurns();
    // A plain QCoreApplication has no application state, so the cast fails there and the session
    // runs without lifecycle handling.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        m_lifecycleSub = connect(app, &QGuiApplication::applicationStateChanged, this,
                                 &CinemaSession::applicationStateChanged);
    applyWakelock();
    guarded([&] { emit immersiveRequested(true); });

    // Behind a countdown both the opening effect and the requested modes are left to
    // onCountdownDone().
    if (!m_showCountdown) {
        startOpening();
        if (!recordMode())
            afterFrame([this] { startRequestedModes(); });
    }
    if (recordMode())
        afterFrame([this] { startRecording(); });
    afterFrame([this] { precacheNeighbours(m_index); });
    bumpControls();
}

void CinemaSession::startOpening()
{
    // Without an effect the clock is put straight at its end value, so whatever reads it sees a
    // finished opening.
    if (m_settings.openingEffect == OpeningEffect::none)
        m_openClock->setValue(1);
    else
        m_openClock->forward();
}

void CinemaSession::onCountdownDone()
{
    // A repeated signal is ignored, because a second run would restart the opening and the
    // requested modes.
    if (!isMounted() || !m_showCountdown)
        return;
    m_showCountdown = false;
    update();
    startOpening();
    // Music starts after the next frame and the ambience 120 ms behind it, so the two do not start
    // in the same moment.
    afterFrame([this] {
        m_sound->syncMusic();
        later(120ms, [this] { m_sound->syncAmbience(); });
    });
    startRequestedModes();
}

void CinemaSession::startRequestedModes()
{
    // Reading aloud switches auto-play on as well. The page timer thus turns the pages while
    // beginReadingWhenReady() is still looking for narration, and carries on if none is found. The
    // check on m_autoPlay matters because the call is a toggle.
    const bool reading = m_options.readAloud || m_settings.readAloudOnOpen;
    if ((m_options.autoPlay || reading) && !m_autoPlay)
        toggleAutoPlay();
    if (reading)
        beginReadingWhenReady();
}

// ---------------------------------------------------------------- moves

void CinemaSession::moveTo(int target, bool animated, int durationMs)
{
    // There is no pager before open() or after dispose(). The index is left alone here; it changes
    // when the pager reports the view.
    if (!m_pager)
        return;
    if (animated)
        m_pager->animateTo(target, std::chrono::milliseconds(durationMs), cinema_easing::easeInOutCubic());
    else
        m_pager->jumpTo(target);
}

void CinemaSession::go(int delta, int count)
{
    // A negative count means the caller has none at hand, so the views are counted here.
    if (count < 0)
        count = int(views().size());
    // With 5 views and index 4, a step of +1 gives clamp(5, 0, 4) = 4, which equals the index, so
    // nothing moves. An empty book clamps to 0. No own-move mark is set, so a turn through here
    // ends auto-play once it is reported.
    const int target = std::clamp(m_index + delta, 0, std::max(0, count - 1));
    if (target == m_index)
        return;
    moveTo(target, m_settings.pageTurnEffect, kPageMoveMs);
}

void CinemaSession::autoGo(int count)
{
    // The target is worked out before the mark is set: a mark without a move would stay on and
    // make the user's next turn look like an automatic one.
    const int target = std::clamp(m_index + 1, 0, std::max(0, count - 1));
    if (target == m_index)
        return;
    m_ownMove = true;
    m_ownMoveTarget = target;
    go(+1, count);
}

void CinemaSession::goToIndex(int index)
{
    // The index goes to the pager unclamped, so the caller must pass one that exists. The mark
    // keeps auto-play running across the jump.
    if (index == m_index)
        return;
    m_ownMove = true;
    m_ownMoveTarget = index;
    moveTo(index, m_settings.pageTurnEffect, kPageMoveMs);
}

void CinemaSession::jumpToStart()
{
    // The return to the start for a book set to repeat; it animates even when the page-turn effect
    // is off. Marked as an own move so that auto-play survives it.
    if (!isMounted() || m_index == 0)
        return;
    m_ownMove = true;
    m_ownMoveTarget = 0;
    moveTo(0, true, kJumpToStartMs);
}

void CinemaSession::goToFirstPage()
{
    if (m_index == 0)
        return;
    m_ownMove = true;
    m_ownMoveTarget = 0;
    moveTo(0, true, kPageMoveMs);
}

void CinemaSession::onViewReported(int i)
{
    // The order counts: the old narration stops while m_index still names the old view, then the
    // index and the state derived from it are renewed, and speech or the timer start last, as they
    // read that index. A turn by hand ends auto-play but not reading, which goes on with the new
    // page.
    if (!isMounted())
        return;
    // 1. The own-move mark covers every view the move passes and ends at its target.
    const bool own = m_ownMove;
    // An own move from view 2 to 5 may report 3, 4 and 5. All three count as own, the last too,
    // because the flag was copied before it is cleared here.
    if (m_ownMove && i == m_ownMoveTarget) {
        m_ownMove = false;
        m_ownMoveTarget = -1;
    }
    // 2.–3.
    stopNarration(m_reading);
    m_sound->playTurnSound();
    m_sound->ensureMusicPlaying();
    // 4.
    const std::vector<CinemaView> all = views();
    m_index = i;
    resetSpokenWord();
    resetTypewriterSequence(all);
    update();
    // 5.
    precacheNeighbours(i);
    saveLastPage();
    // 6.
    if (!own && m_autoPlay)
        stopAutoPlay();
    // 7.
    pushRemote();
    // 8.
    if (!m_showCountdown) {
        // During the countdown the scene's sound is held back; afterwards it plays once per
        // reported view.
        const CinemaLeafPtr leaf = cinema_flow::currentLeaf(all, m_index);
        m_sound->playSceneSound(leaf ? leaf->sound : SceneSound::none);
    }
    // 9.
    if (m_reading)
        speakCurrent();
    else if (m_autoPlay)
        scheduleAuto();
}

// ---------------------------------------------------------------- auto-play

int CinemaSession::autoPlayDelayMs() const
{
    return cinema_flow::autoPlayDelayMs(currentText(), m_settings);
}

void CinemaSession::scheduleAuto()
{
    // Dropping the old timer first means a new page always gets its full delay and two timers
    // never run side by side.
    m_autoTimer.reset();
    if (m_autoProgressClock)
        m_autoProgressClock->setValue(0);
    // While reading, onSpeechDone() turns the pages; a timer as well would cut into the narration.
    if (!m_autoPlay || m_reading || m_paused)
        return;
    const int delay = autoPlayDelayMs();
    m_autoProgressClock->setDuration(std::chrono::milliseconds(delay));
    // The clock only feeds the progress display. The turn itself comes from the timer below, which
    // is given the same delay.
    m_autoProgressClock->forward(0.0);
    QPointer<CinemaSession> self(this);
    m_autoTimer = m_timers.start(std::chrono::milliseconds(delay), false, [self] {
        if (!self || !self->isMounted() || !self->m_autoPlay)
            return;
        // The last view is handled further down by the end behaviour. With 5 views, indexes 0 to 3
        // advance and 4 is the end.
        if (self->m_index < self->m_viewCount - 1) {
            // A text that is still being typed is not cut off: the turn is noted here and carried
            // out by typewriterStatus() when the last typewriter finishes.
            if (self->m_typewritersRunning >= 1)
                self->m_advancePending = true;
            else
                self->autoGo(self->m_viewCount);
            return;
        }
        switch (self->m_settings.endBehavior) {
        case CinemaEndBehavior::restart:
            // With a single view jumpToStart() would return at once and no view would be reported,
            // leaving auto-play on with nothing to restart it.
            if (self->m_viewCount >= 2)
                self->jumpToStart();
            else
                self->stopAutoPlay();
            break;
        case CinemaEndBehavior::nextBook:
            self->openNextBook();
            break;
        case CinemaEndBehavior::stop:
            self->stopAutoPlay();
            break;
        }
    });
}

void CinemaSession::stopAutoPlay()
{
    // The timer and progress are cleared even when auto-play was already off, and the remote is
    // told in either case.
    m_autoTimer.reset();
    if (m_autoProgressClock)
        m_autoProgressClock->setValue(0);
    if (m_autoPlay && isMounted()) {
        m_autoPlay = false;
        update();
    }
    pushRemote();
}

void CinemaSession::toggleAutoPlay()
{
    if (m_autoPlay) {
        stopAutoPlay();
        return;
    }
    // Set before scheduleAuto(), which returns early while the flag is off.
    m_autoPlay = true;
    update();
    scheduleAuto();
    pushRemote();
}

void CinemaSession::openNextBook()
{
    // Without a host the list is empty and the search gives -1, so the condition below ends before
    // it reaches m_ports.host.
    const QStringList order = m_ports.host ? m_ports.host->bookOrder() : QStringList();
    const qsizetype at = order.indexOf(m_projectId);
    // Without a way to open the next book this is the last one: auto-play
    // must not stay on with nothing left to turn to.
    if (at < 0 || at == order.size() - 1 || !m_ports.host->offersNextBook()) {
        stopAutoPlay();
        // Reading ends along with auto-play here, and the ducked music goes back to its full
        // volume.
        if (m_reading && isMounted()) {
            m_sound->setMusicDucked(false);
            m_reading = false;
            update();
        }
        return;
    }
    // For the order A, B, C and this book B, the position is 1 and C is opened.
    m_ports.host->openBookInCinema(order[at + 1]);
}

// ---------------------------------------------------------------- typewriters

void CinemaSession::typewriterStatus(bool running)
{
    if (isMounted()) {
        // Counts the running typewriters, as a spread can have two: starting both gives 2, and the
        // page is done when the count is back at 0. The lower bound absorbs a stop that had no
        // start.
        m_typewritersRunning = std::clamp(m_typewritersRunning + (running ? 1 : -1), 0, 999);
        update();
    }
    if (m_typewritersRunning != 0 || !m_advancePending)
        return;
    m_advancePending = false;
    // The list may have no further view by the time the text is finished; the noted turn is then
    // dropped.
    if (m_index >= m_viewCount - 1)
        return;
    // The pause for the reader is for pages turned by the timer. While reading, the delay has
    // already passed in onSpeechDone(), so the turn follows at once.
    if (!m_autoPlay || m_reading) {
        autoGo(m_viewCount);
        return;
    }
    // The conditions are tested again after the hold, because auto-play may have been stopped or
    // reading started in the meantime.
    later(std::chrono::milliseconds(kTypewriterHoldMs), [this] {
        if (isMounted() && m_autoPlay && !m_reading && m_typewritersRunning == 0)
            autoGo(m_viewCount);
    });
}

void CinemaSession::onTypewriterStatus(bool running, bool leftOfSpread)
{
    // The count is updated for both sides; what follows concerns only the left one finishing,
    // which releases the waiting right side after a short hold.
    typewriterStatus(running);
    if (!leftOfSpread || running || !m_holdRightTypewriter)
        return;
    QPointer<CinemaSession> self(this);
    m_typewriterTimer = m_timers.start(std::chrono::milliseconds(kTypewriterHoldMs), false, [self] {
        if (self && self->isMounted()) {
            self->m_holdRightTypewriter = false;
            self->update();
        }
    });
}

void CinemaSession::resetTypewriterSequence(const std::vector<CinemaView>& all)
{
    // Call this after m_index or the view list has changed: a release still pending from the
    // previous spread must not free the right side of the new one.
    m_typewriterTimer.reset();
    bool bothText = false;
    if (m_index >= 0 && m_index < int(all.size())) {
        if (const auto* spread = std::get_if<CinemaSpreadView>(&all[size_t(m_index)]))
            bothText = spread->left && spread->right && cinema_flow::isTextLeaf(*spread->left)
                && cinema_flow::isTextLeaf(*spread->right);
    }
    // The right text waits only if both sides hold text. Beside a picture nothing would ever
    // release it, and while reading the whole spread is shown without waiting.
    m_holdRightTypewriter = m_settings.typewriter && !m_reading && bothText;
}

// ---------------------------------------------------------------- pause, lifecycle, keys

void CinemaSession::togglePause()
{
    // Flipped before anything else, because speakCurrent() and scheduleAuto() both return while
    // the flag is set.
    m_paused = !m_paused;
    update();
    if (m_paused) {
        m_autoTimer.reset();
        m_autoProgressClock->stop();
        if (m_reading)
            guarded([&] { m_audio.narrationPlayer().stop(); });
        m_sound->pauseBackground();
    } else {
        // Resuming does not pick up where it stopped: narration starts again with the page's first
        // clip, and auto-play gets the full delay. With reading on, scheduleAuto() merely clears
        // the timer.
        if (m_reading)
            speakCurrent();
        if (m_autoPlay)
            scheduleAuto();
        m_sound->resumeBackground();
    }
    applyWakelock();
    applyKenBurns();
    pushRemote();
}

void CinemaSession::applicationStateChanged(Qt::ApplicationState state)
{
    // Inactive means the window is visible but not in front; the presentation keeps running in
    // that state.
    if (!isMounted() || state == Qt::ApplicationInactive)
        return;
    if (state != Qt::ApplicationActive) {
        // The modes m_reading and m_autoPlay stay set while everything is halted, so the return to
        // the front knows what to start again.
        m_backgrounded = true;
        m_autoTimer.reset();
        guarded([&] { m_audio.narrationPlayer().stop(); });
        m_sound->pauseBackground();
        m_kenClock->stop();
        if (m_ports.wakeLock && m_wakeHeld) {
            guarded([&] { m_ports.wakeLock->release(); });
            m_wakeHeld = false;
        }
        return;
    }
    if (m_paused) {
        // Back in front while the user has paused: nothing resumes now (the
        // user's resume restarts everything), but the presentation is no
        // longer in the background, or the music check would stay off.
        m_backgrounded = false;
        return;
    }
    // Coming back from the inactive state alone lands here: nothing was halted, so a restart would
    // only make the narration begin again.
    if (!m_backgrounded)
        return;
    m_backgrounded = false;
    m_sound->resumeBackground();
    applyKenBurns();
    applyWakelock();
    if (m_reading)
        speakCurrent();
    else if (m_autoPlay)
        scheduleAuto();
}

bool CinemaSession::onKey(const QKeyEvent& event)
{
    // Repeats from a held key are ignored, otherwise holding the space bar would flip pause on and
    // off. False tells the caller that the key was not used.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const int count = int(views().size());
    switch (event.key()) {
    case Qt::Key_Space:
        togglePause();
        return true;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The keys go through go(), so they count as turns by hand and end auto-play.
        go(+1, count);
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        go(-1, count);
        return true;
    case Qt::Key_Escape:
        exitCinema();
        return true;
    default:
        return false;
    }
}

void CinemaSession::bumpControls()
{
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        update();
    }
    QPointer<CinemaSession> self(this);
    // Assigning the new timer discards the previous one, so the hiding delay counts from the
    // latest activity.
    m_controlsTimer = m_timers.start(std::chrono::milliseconds(kControlsHideMs), false, [self] {
        if (self && self->isMounted() && self->m_controlsVisible) {
            self->m_controlsVisible = false;
            self->update();
        }
    });
}

void CinemaSession::applyKenBurns()
{
    if (!m_kenClock)
        return;
    // Called after each change of pause or settings, so it has to handle both directions. The
    // check on isAnimating() below keeps a running zoom from jumping back to its start.
    if (m_paused || m_app.batterySaver || !m_settings.kenBurns) {
        m_kenClock->stop();
        return;
    }
    if (!m_kenClock->isAnimating())
        m_kenClock->repeat(true);
}

AnimationClock* CinemaSession::activeKen() const
{
    // Pause is deliberately absent from the condition: the views keep their clock while it stands
    // still, whereas null means there is no effect at all.
    return m_settings.kenBurns && !m_app.batterySaver ? m_kenClock.get() : nullptr;
}

void CinemaSession::applyWakelock()
{
    if (!m_ports.wakeLock)
        return;
    const bool hold = !m_paused;
    guarded([&] {
        if (hold)
            m_ports.wakeLock->acquire();
        else
            m_ports.wakeLock->release();
    });
    m_wakeHeld = hold;
}

void CinemaSession::precacheNeighbours(int index)
{
    if (!m_ports.host)
        return;
    const std::vector<CinemaView> all = views();
    QStringList paths;
    // Two views on either side; at index 0 just 1 and 2 remain. Views that are not spreads are
    // passed over.
    for (int i : {index - 2, index - 1, index + 1, index + 2}) {
        if (i < 0 || i >= int(all.size()))
            continue;
        const auto* spread = std::get_if<CinemaSpreadView>(&all[size_t(i)]);
        if (!spread)
            continue;
        for (const CinemaLeafPtr& leaf : {spread->left, spread->right})
            if (leaf && leaf->image)
                paths << *leaf->image;
    }
    if (!paths.isEmpty())
        m_ports.host->precacheImages(paths);
}

void CinemaSession::saveLastPage()
{
    // Writes the index as it is, not as a share of the book. Without a project id there is no key
    // to store it under.
    if (m_ports.prefs && !m_projectId.isEmpty())
        m_ports.prefs->setFraction(cinema_flow::lastPageKey(m_projectId), m_index);
}

void CinemaSession::exitCinema()
{
    // Leaving may be asked for more than once, by key, remote or button; the flag lets the first
    // through and also tells dispose() that immersive mode has already been left.
    if (m_exiting || m_disposed)
        return;
    m_exiting = true;
    // Cleared before the audio goes, so that delayed narration callbacks find reading off and turn
    // no page.
    m_reading = false;
    m_autoTimer.reset();
    m_typewriterTimer.reset();
    // Leaving while the microphone runs: the file is never attached, so it goes.
    discardRecording();
    guarded([&] { emit immersiveRequested(false); });
    disposeAudio();
    if (isMounted())
        closeRoute();
}

void CinemaSession::dispose()
{
    if (m_disposed)
        return;
    // A session that was never opened has no valid page, wake lock or sound to give back; saving
    // its index would overwrite the remembered page.
    const bool wasOpen = m_opened;
    if (m_ports.activeExit)
        m_ports.activeExit->clear(this);
    if (m_lifecycleSub)
        disconnect(m_lifecycleSub);
    if (wasOpen)
        saveLastPage();
    m_controlsTimer.reset();
    m_autoTimer.reset();
    m_typewriterTimer.reset();
    // Destroying the timers cancels the delayed calls, which would otherwise reach for the pager
    // and clocks released below.
    m_delays.clear();
    if (wasOpen) {
        if (m_ports.wakeLock)
            guarded([&] { m_ports.wakeLock->release(); });
        if (!m_exiting)
            guarded([&] { emit immersiveRequested(false); });
    }
    // Runs before the recorder is released for good, since an unfinished recording still has a
    // file to remove.
    discardRecording();
    m_disposed = true;
    m_pager.reset();
    m_openClock.reset();
    m_kenClock.reset();
    m_autoProgressClock.reset();
    if (m_ports.recorder)
        guarded([&] { m_ports.recorder->release(); });
    if (wasOpen)
        disposeAudio();
}

// ---------------------------------------------------------------- narration

bool CinemaSession::bookHasNarration() const
{
    // With recordings switched off in the app, a book counts as having none, whatever files it
    // holds.
    if (!m_app.useRecordings)
        return false;
    const Project& p = m_book->project();
    if ((p.coverAudioFile && !p.coverAudioFile->isEmpty()) || (p.dedicationAudioFile && !p.dedicationAudioFile->isEmpty()))
        return true;
    for (const Scene& scene : m_book->bookScenes())
        if (scene.audioFile && !scene.audioFile->isEmpty())
            return true;
    return false;
}

void CinemaSession::toggleReading()
{
    if (m_reading) {
        // Cleared before stopNarration(), so that a completion signal caused by the stop does not
        // start the next clip.
        m_reading = false;
        resetSpokenWord();
        update();
        stopNarration();
        if (m_autoPlay)
            scheduleAuto();
    } else {
        // Narration now sets the pace, so the page timer goes. m_autoPlay itself stays on, which
        // lets the branch above return to timed turns.
        m_autoTimer.reset();
        if (m_autoProgressClock)
            m_autoProgressClock->setValue(0);
        m_typewriterTimer.reset();
        m_reading = true;
        m_holdRightTypewriter = false;
        update();
        speakCurrent();
    }
    pushRemote();
}

void CinemaSession::beginReadingWhenReady(int attempt)
{
    // Reading may have been started by hand between two attempts; toggling again would switch it
    // off.
    if (!isMounted() || m_reading)
        return;
    if (bookHasNarration()) {
        toggleReading();
        return;
    }
    // Looks again at fixed intervals until the retries are used up, then gives up silently.
    if (attempt < kReadingRetries)
        later(std::chrono::milliseconds(kReadingRetryMs), [this, attempt] { beginReadingWhenReady(attempt + 1); });
}

void CinemaSession::speakCurrent()
{
    if (!m_reading || m_paused)
        return;
    m_narrationQueue.clear();
    // A new view starts without the last view's clip: its stale length would
    // keep a narration-less page from counting as read, and a late position
    // event of the stopped clip would highlight in the wrong text.
    m_clipBase = 0;
    m_clipLength = 0;
    m_clipText.clear();
    const std::vector<CinemaView> all = views();
    // With no view to read, the page counts as spoken at once.
    if (m_index < 0 || m_index >= int(all.size())) {
        onSpeechDone();
        return;
    }
    const CinemaView& view = all[size_t(m_index)];
    std::vector<CinemaNarrationClip> clips;
    if (const auto* cover = std::get_if<CinemaCoverView>(&view)) {
        if (m_app.useRecordings) {
            // Cover clips have text length 0, so they play without highlighting; the dedication
            // follows the cover in the same queue.
            if (const std::optional<QString> file = m_book->sceneImages().coverAudio())
                clips.push_back({0, false, 0, *file, {}});
            if (cover->withDedication)
                if (const std::optional<QString> file = m_book->sceneImages().dedicationAudio())
                    clips.push_back({0, false, 0, *file, {}});
            if (!clips.empty()) {
                startNarrationQueue(std::move(clips));
                return;
            }
        }
    }
    if (m_app.useRecordings) {
        const auto effectClip = [](NarrationSfx sfx) {
            // Effects are assets with length 0, so they play between the texts without moving the
            // highlight.
            return CinemaNarrationClip{0, true, 0, QStringLiteral("sfx/") + key(sfx) + QStringLiteral(".mp3"), {}};
        };
        // The offset of each text within the page. If the left text has 20 characters, the right
        // one starts at 21, one place being kept between them. A text without narration still
        // counts, or later highlights would shift.
        int sum = 0;
        for (const CinemaLeafPtr& leaf : cinema_flow::spreadLeaves(view)) {
            const bool textLeaf = cinema_flow::isTextLeaf(*leaf);
            const QString plain = textLeaf ? markupToPlain(leaf->text) : QString();
            if (leaf->narration) {
                if (leaf->sfxBefore != NarrationSfx::none)
                    clips.push_back(effectClip(leaf->sfxBefore));
                clips.push_back({sum, false, int(plain.size()), *leaf->narration, plain});
                if (leaf->sfxAfter != NarrationSfx::none)
                    clips.push_back(effectClip(leaf->sfxAfter));
            }
            if (textLeaf)
                sum += int(plain.size()) + 1;
        }
        if (!clips.empty()) {
            startNarrationQueue(std::move(clips));
            return;
        }
    }
    // Nothing to play: the page stays for the auto-play time instead, so 6.5 seconds become 6500
    // ms.
    onSpeechDone(int(std::lround(m_settings.autoPlaySeconds * 1000)));
}

void CinemaSession::startNarrationQueue(std::vector<CinemaNarrationClip> clips)
{
    m_narrationQueue = std::move(clips);
    m_narrationStep = 0;
    if (m_narrationQueue.empty())
        onSpeechDone();
    else
        playNarrationStep();
}

void CinemaSession::playNarrationStep()
{
    // A late callback can arrive after the queue was cleared, so the step is checked against its
    // present size.
    if (!isMounted() || m_sound->disposed() || m_narrationStep < 0 || m_narrationStep >= int(m_narrationQueue.size()))
        return;
    // A copy, because the queue can be cleared while the clip's path is still in use.
    const CinemaNarrationClip clip = m_narrationQueue[size_t(m_narrationStep)];
    if (clip.len > 0) {
        resetSpokenWord();
        update();
    }
    // Until the player reports the length of the new clip, positions are ignored; measured against
    // the old length they would highlight the wrong word.
    m_clipDuration.reset();
    m_clipText = clip.text;
    m_clipBase = clip.base;
    m_clipLength = clip.len;
    m_sound->setMusicDucked(true);
    CinemaPlayer& player = m_audio.narrationPlayer();
    try {
        player.stop();
        // Muted clips play at volume 0 rather than being skipped, which keeps the page timing the
        // same and lets the sound return mid-clip.
        player.setVolume(m_sound->muted() ? 0 : 1);
        if (clip.isAsset)
            player.playAsset(clip.ref, m_sound->muted() ? 0 : m_settings.soundVolume);
        else
            player.playFile(clip.ref);
    } catch (const std::exception&) {
        // A clip that cannot play counts as played; the queue goes on.
        onNarrationClipDone();
    }
}

void CinemaSession::onNarrationClipDone()
{
    if (!isMounted() || !m_reading || m_paused)
        return;
    if (m_clipLength > 0) {
        // Start and end meet behind the clip's last character, marking its text as spoken. A clip
        // at offset 21 with 30 characters gives 51.
        m_spoken.start = m_spoken.end = m_clipBase + m_clipLength;
        m_spoken.active = true;
        update();
    }
    ++m_narrationStep;
    if (m_narrationStep < int(m_narrationQueue.size()))
        playNarrationStep();
    else
        onSpeechDone();
}

void CinemaSession::onSpeechDone(std::optional<int> delayMs)
{
    if (!isMounted() || !m_reading || m_paused)
        return;
    // Pages with narration get one second of quiet before the turn; speakCurrent() passes its own
    // time for pages without.
    const auto delay = std::chrono::milliseconds(delayMs.value_or(1000));
    // No clip has moved the highlight on this page, so its whole text is marked as read.
    if (m_clipLength < 1 && !m_spoken.active) {
        const QString text = currentText();
        if (!text.isEmpty()) {
            m_spoken.start = m_spoken.end = int(text.size());
            m_spoken.active = true;
            update();
        }
    }
    if (m_index < m_viewCount - 1) {
        later(delay, [this] {
            // Reading can be switched off during the delay, and the turn must then not happen.
            if (!m_reading)
                return;
            if (m_typewritersRunning >= 1)
                m_advancePending = true;
            else
                autoGo(m_viewCount);
        });
        return;
    }
    // A case that returns keeps reading on for the next round or book. Those that break, stop and
    // a restart with a single view, end it below.
    switch (m_settings.endBehavior) {
    case CinemaEndBehavior::restart:
        if (m_viewCount >= 2) {
            later(delay, [this] {
                if (m_reading)
                    jumpToStart();
            });
            return;
        }
        break;
    case CinemaEndBehavior::nextBook:
        later(delay, [this] {
            if (m_reading)
                openNextBook();
        });
        return;
    case CinemaEndBehavior::stop:
        break;
    }
    m_sound->setMusicDucked(false);
    m_reading = false;
    update();
}

void CinemaSession::stopNarration(bool keepDucking)
{
    // The queue is emptied before the player stops, so no further clip can follow. Page turns keep
    // the music ducked while reading, or it would swell briefly between two pages.
    m_narrationQueue.clear();
    m_narrationStep = 0;
    guarded([&] { m_audio.narrationPlayer().stop(); });
    if (!keepDucking)
        m_sound->setMusicDucked(false);
}

void CinemaSession::onNarrationPosition(qint64 positionMs)
{
    // Drops positions of effects and cover clips, which have no text, and those that arrive before
    // the clip's length is known.
    if (!isMounted() || !m_reading || m_paused || m_clipLength <= 0 || !m_clipDuration || *m_clipDuration < 1)
        return;
    const double fraction = std::clamp(double(positionMs) / double(*m_clipDuration), 0.0, 1.0);
    // Speech is taken to run evenly over the text: 1500 of 6000 ms is a quarter, so with 40
    // characters the position is 10, and the word around it is lit.
    const int p = int(std::lround(fraction * m_clipLength));
    const auto [start, end] = cinema_flow::wordRangeAt(m_clipText, p);
    // The highlight only moves forward. If it ends at 25 and a position yields a word ending at
    // 18, it stays where it is.
    if (!m_spoken.active || m_spoken.end < m_clipBase + end) {
        m_spoken.start = m_clipBase + start;
        m_spoken.end = m_clipBase + end;
        m_spoken.active = true;
        update();
    }
}

void CinemaSession::resetSpokenWord()
{
    // The range is cleared along with the flag, so that onSpeechDone() can tell an untouched page
    // from a spoken one.
    m_spoken.start = m_spoken.end = -1;
    m_spoken.active = false;
}

// ---------------------------------------------------------------- sounds

CinemaSoundtrack::CinemaSoundtrack(CinemaSession& session, CinemaAudio& audio)
    : m_session(session),
      m_audio(audio)
{
}

void CinemaSoundtrack::playTurnSound()
{
    const CinemaSettings& settings = m_session.settings();
    if (m_session.recordMode() || !settings.pageTurnSound || m_muted)
        return;
    guarded([&] { m_audio.pagePlayer().playAsset(QStringLiteral("sounds/page_turn.wav"), settings.soundVolume); });
}

void CinemaSoundtrack::playSceneSound(SceneSound sound)
{
    if (m_session.recordMode() || sound == SceneSound::none)
        return;
    guarded([&] {
        // Stopping comes before the mute check, so the previous scene's effect ends even when the
        // new one is not played.
        m_audio.sfxPlayer().stop();
        if (m_muted)
            return;
        m_audio.sfxPlayer().playBytes(soundEffectWav(sound), 0.9);
    });
}

void CinemaSoundtrack::syncMusic()
{
    if (m_session.recordMode())
        return;
    const CinemaSettings& settings = m_session.settings();
    guarded([&] {
        CinemaPlayer& music = m_audio.musicPlayer();
        if (!settings.musicOn) {
            m_playingMusic.reset();
            music.stop();
            return;
        }
        const double volume = m_muted ? 0 : settings.musicVolume;
        music.setVolume(volume);
        // The track is started only when it differs from the one noted; otherwise just the volume
        // changes and the music does not begin again from the start.
        if (m_playingMusic != settings.music) {
            m_playingMusic = settings.music;
            music.playAsset(asset(settings.music), volume);
        }
    });
}

void CinemaSoundtrack::ensureMusicPlaying()
{
    if (m_session.recordMode() || !m_session.settings().musicOn)
        return;
    // Checks after 450 ms whether the music still runs and tries to resume it. If it is still
    // silent 250 ms later, the noted track is forgotten, so syncMusic() starts it from the
    // beginning.
    m_session.later(450ms, [this] {
        if (m_session.paused() || m_session.backgrounded() || !m_session.settings().musicOn)
            return;
        guarded([&] {
            CinemaPlayer& music = m_audio.musicPlayer();
            if (music.isPlaying())
                return;
            music.resume();
            m_session.later(250ms, [this] {
                guarded([&] {
                    if (m_audio.musicPlayer().isPlaying())
                        return;
                    m_playingMusic.reset();
                    syncMusic();
                });
            });
        });
    });
}

void CinemaSoundtrack::setMusicDucked(bool ducked)
{
    const CinemaSettings& settings = m_session.settings();
    if (!settings.musicOn)
        return;
    // Ducking leaves a quarter of the volume: 0.4 becomes 0.1. With the ducking setting off the
    // factor stays 1.
    const double factor = ducked && settings.musicDucking ? 0.25 : 1.0;
    guarded([&] { m_audio.musicPlayer().setVolume(m_muted ? 0 : settings.musicVolume * factor); });
}

void CinemaSoundtrack::syncAmbience()
{
    if (m_session.recordMode())
        return;
    const CinemaSettings& settings = m_session.settings();
    guarded([&] {
        CinemaPlayer& ambience = m_audio.ambiencePlayer();
        if (settings.ambience == CinemaAmbience::none) {
            m_playingAmbience.reset();
            ambience.stop();
            return;
        }
        const double volume = m_muted ? 0 : settings.ambienceVolume;
        ambience.setVolume(volume);
        // The ambience is synthesised only when the kind changes; moving the volume reuses the
        // running sound.
        if (m_playingAmbience != settings.ambience) {
            m_playingAmbience = settings.ambience;
            ambience.playBytes(cinema_synth::ambienceWav(settings.ambience), volume);
        }
    });
}

void CinemaSoundtrack::setMuted(bool muted)
{
    m_muted = muted;
    const CinemaSettings& settings = m_session.settings();
    // Separate guards, so one failing player does not leave the others at the wrong volume.
    guarded([&] { m_audio.musicPlayer().setVolume(m_muted ? 0 : settings.musicVolume); });
    guarded([&] { m_audio.ambiencePlayer().setVolume(m_muted ? 0 : settings.ambienceVolume); });
    guarded([&] { m_audio.narrationPlayer().setVolume(m_muted ? 0 : 1); });
}

void CinemaSoundtrack::pauseBackground()
{
    guarded([&] { m_audio.musicPlayer().pause(); });
    guarded([&] { m_audio.ambiencePlayer().pause(); });
}

void CinemaSoundtrack::resumeBackground()
{
    // Resumes only what was started, so a background that is switched off stays silent after a
    // pause.
    if (m_playingMusic)
        guarded([&] { m_audio.musicPlayer().resume(); });
    if (m_playingAmbience)
        guarded([&] { m_audio.ambiencePlayer().resume(); });
}

void CinemaSoundtrack::musicPreview(bool playing)
{
    // A track being previewed replaces the presentation's music for that time; afterwards it
    // returns unless the music is off or the presentation is paused.
    if (playing) {
        guarded([&] { m_audio.musicPlayer().pause(); });
        return;
    }
    if (m_session.settings().musicOn && m_playingMusic && !m_session.paused())
        guarded([&] { m_audio.musicPlayer().resume(); });
}

void CinemaSoundtrack::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // The players are stopped but not destroyed: the audio object is only referenced here and may
    // be shared.
    guarded([&] { m_audio.pagePlayer().stop(); });
    guarded([&] { m_audio.musicPlayer().stop(); });
    guarded([&] { m_audio.ambiencePlayer().stop(); });
    guarded([&] { m_audio.sfxPlayer().stop(); });
    guarded([&] { m_audio.narrationPlayer().stop(); });
}

// ---------------------------------------------------------------- controls and sheets

void CinemaSession::toggleMusic()
{
    CinemaSettingsChanges changes;
    changes.musicOn = !m_settings.musicOn;
    const CinemaSettings next = m_settings.copyWith(changes);
    if (m_ports.prefs) {
        // Only the music flag is app-wide; a book's own margins, tempo and
        // transition must not become every other book's defaults.
        if (m_usesBookSettings)
            m_ports.prefs->setFlag(QStringLiteral("cinema.musicOn"), next.musicOn);
        else
            next.save(*m_ports.prefs);
    }
    // Assigned before syncMusic(), which reads the settings back from the session.
    m_settings = next;
    update();
    m_sound->syncMusic();
}

void CinemaSession::toggleMute()
{
    m_sound->setMuted(!m_sound->muted());
    update();
    pushRemote();
}

void CinemaSession::disposeAudio()
{
    if (m_sound->disposed())
        return;
    // Disconnected before the players stop, so that their closing signals no longer reach the
    // narration queue.
    for (const QMetaObject::Connection& sub : m_clipSubs)
        disconnect(sub);
    m_clipSubs.clear();
    m_sound->dispose();
}

void CinemaSession::userMoveTo(int target, int durationMs)
{
    const int count = int(views().size());
    // Clamped but not marked as an own move, so a seek by the user ends auto-play.
    target = std::clamp(target, 0, std::max(0, count - 1));
    if (target == m_index)
        return;
    moveTo(target, m_settings.pageTurnEffect, durationMs);
}

void CinemaSession::restartFromEnd()
{
    // Auto-play goes first: switching reading off while it is on would schedule a new page timer.
    stopAutoPlay();
    if (m_reading)
        toggleReading();
    if (m_index != 0)
        moveTo(0, true, kPageMoveMs);
}

void CinemaSession::toggleOriginals()
{
    m_showOriginals = !m_showOriginals;
    // The comparison is active only while originals are shown and the setting allows it;
    // applySettings() uses the same rule.
    m_beforeAfterActive = m_showOriginals && m_settings.beforeAfter;
    update();
}

void CinemaSession::applySettings(const CinemaSettings& settings)
{
    if (m_usesBookSettings) {
        // Without edit rights the book keeps its settings; the change holds for this presentation.
        if (canEditBook())
            (void)m_book->details().setBookCinemaSettings(settings);
    } else if (m_ports.prefs) {
        settings.save(*m_ports.prefs);
    }
    // The new settings must be in place before the calls below, as the soundtrack and the zoom
    // read them from here.
    m_settings = settings;
    m_beforeAfterActive = m_showOriginals && m_settings.beforeAfter;
    update();
    m_sound->syncMusic();
    m_sound->syncAmbience();
    applyKenBurns();
}

void CinemaSession::setUsesBookSettings(bool on)
{
    // Without edit rights the switch stays as it is, since both directions write to the book.
    if (on == m_usesBookSettings || !canEditBook())
        return;
    m_usesBookSettings = on;
    if (on) {
        (void)m_book->details().setBookCinemaSettings(m_settings);
    } else {
        (void)m_book->details().setBookCinemaSettings(std::nullopt);
        // Switching off removes the book's settings and returns to the app-wide ones, or to the
        // defaults when there is no store.
        m_settings = m_ports.prefs ? CinemaSettings::load(*m_ports.prefs) : CinemaSettings();
    }
    update();
    m_sound->syncMusic();
    m_sound->syncAmbience();
}

// ---------------------------------------------------------------- recording

void CinemaSession::startRecording()
{
    if (!isMounted() || m_recording || !m_options.recordSceneId)
        return;
    const AppLocalizations& texts = uiTexts(this);
    const auto fail = [this](const QString& message) {
        emit closeRequested(message);
    };
    // A locked book would keep its old narration anyway; the microphone never starts.
    if (m_book->saving().isLocked()) {
        fail(texts.cinemaBookLocked());
        return;
    }
    try {
        // Permission is asked for before a path is chosen; a missing recorder gives the same
        // message as a refused microphone.
        if (!m_ports.recorder || !m_ports.recorder->hasPermission()) {
            fail(texts.cinemaNoMicrophone());
            return;
        }
        const QString path = m_book->sceneImages().audioRecordingPath(*m_options.recordSceneId);
        if (path.isEmpty())
            throw std::runtime_error("no recording path");
        m_ports.recorder->start(path);
        // Path and flag are set only after start() has returned, so if it throws, the session does
        // not count as recording.
        m_recordingPath = path;
        if (isMounted()) {
            m_recording = true;
            update();
        }
    } catch (const std::exception&) {
        if (isMounted())
            fail(texts.cinemaRecordStartFailed());
    }
}

void CinemaSession::discardRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    // The recorder lets go of the file before it is deleted.
    if (m_ports.recorder)
        guarded([&] { m_ports.recorder->release(); });
    if (m_recordingPath && QFileInfo::exists(*m_recordingPath))
        QFile::remove(*m_recordingPath);
    m_recordingPath.reset();
}

void CinemaSession::finishRecording(bool save)
{
    // Nothing is being recorded, for instance after a failed start, so the route simply closes.
    if (!m_recording || !m_ports.recorder) {
        closeRoute();
        return;
    }
    // Both are cleared before the recorder stops; otherwise leaving while the file is being stored
    // would make discardRecording() delete it.
    m_recording = false;
    m_recordingPath.reset();
    update();
    QPointer<CinemaSession> self(this);
    const auto done = [self, save](std::optional<QString> path) {
        // The recorder may answer after the session has gone, hence the check before any member is
        // used.
        if (!self || !self->isMounted())
            return;
        if (path && !save) {
            if (QFileInfo::exists(*path))
                QFile::remove(*path);
        }
        // A missing path means there is no usable recording; like a discarded one, it closes
        // without touching the book.
        if (!path || !save) {
            self->closeRoute();
            return;
        }
        if (self->m_app.enhanceRecordings && self->m_ports.enhanceRecording) {
            try {
                QFile file(*path);
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray recorded = file.readAll();
                    file.close();
                    const QByteArray enhanced = self->m_ports.enhanceRecording(recorded);
                    // The same length means the enhancer could not read it and gave it back.
                    if (enhanced.size() != recorded.size())
                        (void)writeFileSafely(*path, enhanced);
                }
            } catch (const std::exception&) {
                // The recording stays as it was made.
            }
        }
        // The book stores the bare file name, without its folder.
        const QString name = QFileInfo(*path).fileName();
        QFuture<void> stored = self->m_book->sceneImages().setSceneAudioFile(*self->m_options.recordSceneId, name);
        // Success and failure both close the route, so an error while saving does not leave the
        // user stuck on the recording screen.
        stored.then(qApp, [self] {
                  if (self && self->isMounted())
                      self->closeRoute();
              })
            .onFailed(qApp, [self] {
                if (self && self->isMounted())
                    self->closeRoute();
            });
    };
    try {
        m_ports.recorder->stop(done);
    } catch (const std::exception&) {
        // If stopping throws, the empty result takes the same path as a missing recording and
        // closes.
        done(std::nullopt);
    }
}

#include "moc_cinema_session.cpp"
