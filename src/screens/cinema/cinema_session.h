#pragma once

#include "models/cinema_settings.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "services/cinema/active_cinema_exit.h"
#include "services/cinema/animation_clock.h"
#include "services/cinema/audio_recorder.h"
#include "services/cinema/cinema_audio.h"
#include "services/cinema/cinema_page_flow.h"
#include "services/cinema/cinema_pager.h"
#include "services/cinema/screen_wake_lock.h"
#include "utils/timer_source.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LayoutPrefs;
class ProjectListProvider;
class QKeyEvent;
class SettingsProvider;

/// How a presentation is opened (the callers' switches).
struct CinemaOpenOptions {
    /// Open at this scene's view.
    std::optional<QString> initialSceneId;
    /// Open at view 0 whatever the book remembers.
    bool startAtCover = false;
    /// Show the countdown even when the settings have it off.
    bool forceCountdown = false;
    bool autoPlay = false;
    bool readAloud = false;
    /// Recording mode for this scene.
    std::optional<QString> recordSceneId;
    /// Never show the countdown.
    bool noCountdown = false;
};

/// The app settings a presentation copies once when it opens.
struct CinemaAppSettings {
    bool batterySaver = false;
    bool remoteEnabled = true;
    bool findGameEnabled = true;
    bool useRecordings = true;
    bool enhanceRecordings = false;

    static CinemaAppSettings from(const SettingsProvider& settings);
};

/// The book ids of the shelf in the order the book list keeps them (for
/// the "next book" end behaviour).
QStringList cinemaShelfOrder(const ProjectListProvider& books);

/// What a presentation reaches of the program around it: the app settings,
/// the shelf, the book's edit rights, the picture cache and the devices. The
/// app implements it once; tests hand a fake.
class CinemaHost {
public:
    virtual ~CinemaHost() = default;

    /// The app settings a presentation copies once when it opens.
    virtual CinemaAppSettings appSettings() const = 0;
    /// The book ids of the shelf in its order.
    virtual QStringList bookOrder() const = 0;
    /// Whether "Nächstes Buch" can open another book; false: the book ends
    /// the shelf for the presentation.
    virtual bool offersNextBook() const = 0;
    /// Replaces the presentation by the book editor of that book, opening its presentation.
    virtual void openBookInCinema(const QString& bookId) = 0;
    /// False in sessions without edit rights: the book's own settings are
    /// then changed for this presentation only.
    virtual bool canEditBook() const = 0;
    /// Decodes these images ahead at the width the pages show them (1400 px).
    virtual void precacheImages(const QStringList& paths) = 0;
    virtual std::unique_ptr<ScreenWakeLock> makeWakeLock() = 0;
    virtual std::unique_ptr<AudioRecorder> makeRecorder() = 0;
    /// The pager at the opening view; none: a ClockPager on the session's timers.
    virtual std::unique_ptr<CinemaPager> makePager(int initialView) = 0;
};

/// What the presentation reaches outside itself. Every member has a
/// harmless default, so tests replace only what they look at.
struct CinemaPorts {
    TimerSource* timers = nullptr;
    LayoutPrefs* prefs = nullptr;
    /// The five shared channels; CinemaAudio::shared() when null.
    CinemaAudio* audio = nullptr;
    /// The program around the presentation (kept alive by the caller); none:
    /// no shelf, no next book, editable, nothing decoded ahead, a ClockPager.
    CinemaHost* host = nullptr;
    std::unique_ptr<ScreenWakeLock> wakeLock;
    std::unique_ptr<AudioRecorder> recorder;
    /// Cleans up a voice recording (WAV in, WAV out; unchanged when unreadable);
    /// enhanceRecordingWav when empty.
    std::function<QByteArray(const QByteArray&)> enhanceRecording;
    /// Holds the exit while the presentation is open, so a close of the
    /// main window leaves it; none: nothing outside can leave it.
    std::shared_ptr<ActiveCinemaExit> activeExit;
};

/// One narration clip of the current view.
struct CinemaNarrationClip {
    int base = 0;
    bool isAsset = false;
    int len = 0;
    QString ref;
    QString text;
};

/// The word the narration has reached in the current view's text: [start,
/// end) in the plain text of its text leaves; none before the first word.
struct CinemaSpokenWord {
    int start = -1;
    int end = -1;
    bool active = false;
};

class CinemaSession;

/// The presentation's sound besides the narration: the page-turn and scene
/// sounds, the music with its ducking, the ambience, mute, and the release
/// of all five channels. It follows the settings, the record mode, the pause
/// and the background state of its session.
class CinemaSoundtrack {
public:
    CinemaSoundtrack(CinemaSession& session, CinemaAudio& audio);

    void playTurnSound();
    void playSceneSound(SceneSound sound);
    /// Starts, changes or stops the music as the settings say.
    void syncMusic();
    /// After a page turn: the music plays again when the system stopped it.
    void ensureMusicPlaying();
    /// Lowers the music under a narration clip (when ducking is on).
    void setMusicDucked(bool ducked);
    /// Starts, changes or stops the ambience as the settings say.
    void syncAmbience();
    /// Mutes (or unmutes) music, ambience and narration.
    void setMuted(bool muted);
    void pauseBackground();
    void resumeBackground();
    /// A music preview of the settings sheet started (true) or ended (false).
    void musicPreview(bool playing);
    /// Stops every channel for good.
    void dispose();

    bool muted() const { return m_muted; }
    bool disposed() const { return m_disposed; }
    std::optional<CinemaMusic> playingMusic() const { return m_playingMusic; }
    std::optional<CinemaAmbience> playingAmbience() const { return m_playingAmbience; }

private:
    CinemaSession& m_session;
    CinemaAudio& m_audio;
    bool m_muted = false;
    bool m_disposed = false;
    std::optional<CinemaMusic> m_playingMusic;
    std::optional<CinemaAmbience> m_playingAmbience;
};

/// The engine of the full-screen presentation of the open book, without any
/// widget: opening, moves, auto-play, pause and lifecycle, narration with
/// word highlight, recording mode and leaving. The music, ambience and
/// sounds are its soundtrack, handed out by sound(). The screen draws its
/// state and forwards input; the pager reports every view it passes.
class CinemaSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageMoveMs = 350;
    static constexpr int kJumpToStartMs = 450;
    static constexpr int kControlsHideMs = 10000;
    static constexpr int kReadingRetryMs = 200;
    static constexpr int kReadingRetries = 25;
    static constexpr int kTypewriterHoldMs = 2000;
    static constexpr int kKenBurnsMs = 14000;
    static constexpr int kOpeningMs = 700;
    static constexpr int kPrecacheWidth = 1400;

    CinemaSession(BookEditorProvider::Ptr book, CinemaOpenOptions options, CinemaAppSettings app, CinemaPorts ports,
                  QObject* parent = nullptr);
    ~CinemaSession() override;

    /// The opening steps; call once the screen is shown.
    void open();
    bool isMounted() const { return m_opened && !m_disposed; }

    // Page flow over the current book state.
    CinemaBookState bookState() const;
    std::vector<CinemaView> views() const;
    bool recordMode() const { return m_options.recordSceneId.has_value(); }

    // Opening.
    void onCountdownDone();

    // Moves.
    /// `delta` views on, within `count` views (the views there are now when negative).
    void go(int delta, int count = -1);
    void goToIndex(int index);
    void jumpToStart();
    /// The first-page button: an own move to view 0.
    void goToFirstPage();

    // Auto-play.
    int autoPlayDelayMs() const;
    void stopAutoPlay();
    void toggleAutoPlay();

    // Typewriter coordination.
    /// A typewriter started or stopped; `leftOfSpread`: the left page's, which
    /// holds the right page's typewriter back until it has ended.
    void onTypewriterStatus(bool running, bool leftOfSpread = false);

    // Pause, lifecycle, keys, controls, motion.
    void togglePause();
    void applicationStateChanged(Qt::ApplicationState state);
    /// True when the key was handled.
    bool onKey(const QKeyEvent& event);
    void bumpControls();
    /// The Ken Burns clock for the pages, or null when the motion is off.
    AnimationClock* activeKen() const;
    void exitCinema();

    // Narration and sound.
    bool bookHasNarration() const;
    void toggleReading();
    void toggleMusic();
    void toggleMute();

    // Moves, originals and settings reached by the screen's controls and sheets.
    /// A user move to `target` (ends auto-play), animated over `durationMs` when page turns are animated.
    void userMoveTo(int target, int durationMs);
    /// The end panel's restart: auto-play and reading aloud off, then a user move to view 0.
    void restartFromEnd();
    void toggleOriginals();
    bool showOriginals() const { return m_showOriginals; }
    /// The session may change the book: edit rights and an unlocked book.
    bool canEditBook() const { return !m_book->saving().isLocked() && (!m_ports.host || m_ports.host->canEditBook()); }
    /// New settings from the settings sheet: stored as the book's own or as the app-wide defaults, then applied.
    void applySettings(const CinemaSettings& settings);
    /// The settings sheet's per-book box.
    void setUsesBookSettings(bool on);

    // Recording mode.
    void finishRecording(bool save);

    // State read by the screen.
    int index() const { return m_index; }
    int viewCount() const { return m_viewCount; }
    const CinemaSettings& settings() const { return m_settings; }
    bool usesBookSettings() const { return m_usesBookSettings; }
    bool autoPlay() const { return m_autoPlay; }
    bool reading() const { return m_reading; }
    bool paused() const { return m_paused; }
    bool backgrounded() const { return m_backgrounded; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool showCountdown() const { return m_showCountdown; }
    bool recording() const { return m_recording; }
    bool ownMove() const { return m_ownMove; }
    bool advancePending() const { return m_advancePending; }
    bool holdRightTypewriter() const { return m_holdRightTypewriter; }
    const CinemaSpokenWord& spokenWord() const { return m_spoken; }
    const std::vector<CinemaNarrationClip>& narrationQueue() const { return m_narrationQueue; }
    int narrationStep() const { return m_narrationStep; }
    AnimationClock& openClock() { return *m_openClock; }
    AnimationClock& autoProgressClock() { return *m_autoProgressClock; }
    CinemaPager* pager() const { return m_pager.get(); }
    /// The music, ambience and sounds of the presentation.
    CinemaSoundtrack& sound() const { return *m_sound; }
    const CinemaAppSettings& appSettings() const { return m_app; }

signals:
    /// Any state the screen draws changed.
    void stateChanged();
    /// The presentation's screen should close (when it can be closed), first
    /// showing `failure` as an error when it is not empty.
    void closeRequested(const QString& failure);
    /// Immersive full screen on (true) or the normal window again (false).
    void immersiveRequested(bool on);
    /// The phone remote should be sent the state now.
    void remoteStateChanged();

private:
    friend class CinemaSoundtrack;

    /// Releases everything; stores the last view (from the destructor).
    void dispose();
    void typewriterStatus(bool running);

    // The opening, moves, narration and recording steps the public calls run.
    void startOpening();
    void startRequestedModes();
    void autoGo(int count);
    /// The pager passed view `i` (every rounded position of a move).
    void onViewReported(int i);
    void scheduleAuto();
    void openNextBook();
    void resetTypewriterSequence(const std::vector<CinemaView>& views);
    void applyKenBurns();
    void applyWakelock();
    void precacheNeighbours(int index);
    void saveLastPage();
    void beginReadingWhenReady(int attempt = 0);
    void speakCurrent();
    void startNarrationQueue(std::vector<CinemaNarrationClip> clips);
    void playNarrationStep();
    void onNarrationClipDone();
    void onSpeechDone(std::optional<int> delayMs = std::nullopt);
    void stopNarration(bool keepDucking = false);
    void onNarrationPosition(qint64 positionMs);
    void resetSpokenWord();
    void disposeAudio();
    void startRecording();
    QString currentText() const;
    CinemaLeafPtr currentLeaf() const;

    /// Runs `action` after `delay` unless the session is gone by then.
    void later(std::chrono::milliseconds delay, std::function<void()> action);
    void afterFrame(std::function<void()> action) { later(std::chrono::milliseconds(0), std::move(action)); }
    void moveTo(int target, bool animated, int durationMs);
    void discardRecording();
    void closeRoute();
    void update() { emit stateChanged(); }
    void pushRemote();

    BookEditorProvider::Ptr m_book;
    CinemaOpenOptions m_options;
    CinemaAppSettings m_app;
    CinemaPorts m_ports;
    TimerSource& m_timers;
    CinemaAudio& m_audio;
    std::unique_ptr<CinemaSoundtrack> m_sound;

    std::unique_ptr<CinemaPager> m_pager;
    std::unique_ptr<AnimationClock> m_openClock;
    std::unique_ptr<AnimationClock> m_kenClock;
    std::unique_ptr<AnimationClock> m_autoProgressClock;
    std::unique_ptr<Timer> m_autoTimer;
    std::unique_ptr<Timer> m_controlsTimer;
    std::unique_ptr<Timer> m_typewriterTimer;
    std::vector<std::unique_ptr<Timer>> m_delays;
    std::vector<QMetaObject::Connection> m_clipSubs;
    QMetaObject::Connection m_lifecycleSub;

    CinemaSettings m_settings;
    bool m_usesBookSettings = false;
    QString m_projectId;
    int m_index = 0;
    int m_viewCount = 1;
    bool m_opened = false;
    bool m_disposed = false;
    bool m_showCountdown = false;
    bool m_showOriginals = false;
    bool m_beforeAfterActive = false;
    bool m_autoPlay = false;
    bool m_reading = false;
    bool m_paused = false;
    bool m_controlsVisible = true;
    bool m_backgrounded = false;
    int m_typewritersRunning = 0;
    bool m_advancePending = false;
    bool m_ownMove = false;
    int m_ownMoveTarget = -1;
    bool m_holdRightTypewriter = false;
    bool m_exiting = false;
    bool m_recording = false;
    std::optional<QString> m_recordingPath;
    bool m_wakeHeld = false;

    std::vector<CinemaNarrationClip> m_narrationQueue;
    int m_narrationStep = 0;
    std::optional<qint64> m_clipDuration;
    int m_clipBase = 0;
    int m_clipLength = 0;
    QString m_clipText;
    CinemaSpokenWord m_spoken;
};
