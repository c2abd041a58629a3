#pragma once

#include "models/book_setup.h"
#include "screens/cinema/book_page.h"
#include "screens/cinema/cinema_session.h"
#include "services/remote/remote_control_service.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AudioRecorder;
class CinemaAudio;
class CinemaContentsPanel;
class CinemaFontSheet;
class CinemaPagerView;
class ViewFrame;
class LayoutPrefs;
class QAbstractButton;
class QLabel;
class ScreenWakeLock;
struct SpecialPagesEnv;
class TimerSource;

/// How a caller opens the presentation of the open book.
struct CinemaScreenOptions {
    /// Open at this scene's view (in record mode: the scene to record).
    std::optional<QString> startSceneId;
    bool startAtCover = false;
    bool forceCountdown = false;
    bool noCountdown = false;
    /// Records the narration of `startSceneId` instead of presenting.
    bool recordMode = false;
    /// Start with auto-play, respectively reading aloud, on.
    bool autoPlay = false;
    bool readAloud = false;
};

/// The phone remote as a presentation hosts it: the app implements it once
/// over its realtime connection; tests hand a fake.
class CinemaRemoteLink {
public:
    virtual ~CinemaRemoteLink() = default;
    /// The phone remote can be paired now (a backend is set up).
    virtual bool available() const = 0;
    /// Hosts a channel for a new pairing code that hands each command to
    /// `onCommand`; none when no channel could be opened.
    virtual std::unique_ptr<RemoteControlService> host(RemoteControlService::CommandHandler onCommand) = 0;
    /// Shows the pairing sheet of `code`.
    virtual void showPairing(QWidget* parent, const QString& code) = 0;
};

/// Where the presentation shows its error messages and how it turns its
/// window immersive, as a test watches them.
class CinemaWindowSeams {
public:
    virtual ~CinemaWindowSeams() = default;
    virtual void showError(QWidget* where, const QString& message) = 0;
    virtual void setImmersive(QWidget* window, bool on) = 0;
};

/// What the presentation reaches outside itself; the app makes it once at
/// start and opens every presentation with it, tests build their own. Empty
/// members fall back to harmless defaults.
struct CinemaScreenEnv {
    TimerSource* timers = nullptr;
    LayoutPrefs* prefs = nullptr;
    CinemaAudio* audio = nullptr;
    /// The app settings, shelf, edit rights, picture cache and devices; none:
    /// the app settings' defaults, no shelf, editable, no wake lock, no microphone.
    std::shared_ptr<CinemaHost> host;
    /// The phone remote; none: it cannot be paired.
    std::shared_ptr<CinemaRemoteLink> remote;

    /// What the settings sheet is shown with: the settings in force and the
    /// presentation's reactions to each change.
    struct SettingsHandlers {
        CinemaSettings settings;
        bool perBook = false;
        /// False in sessions without edit rights: the per-book box is disabled.
        bool perBookEditable = true;
        std::function<void(const CinemaSettings&)> onChanged;
        std::function<void(bool on)> onPerBookChanged;
        std::function<void(bool previewPlaying)> onMusicPreview;
    };
    /// Shows the cinema settings sheet and calls `closed` once it has closed. Empty: no sheet.
    std::function<void(QWidget* parent, const SettingsHandlers& handlers, std::function<void()> closed)> showSettings;

    /// None: error messages as a snack on the screen, and the window's own
    /// full-screen toggle for the immersive mode.
    std::shared_ptr<CinemaWindowSeams> window;
    /// The imprint and author page settings, the managed authors; none: none of them.
    std::shared_ptr<const SpecialPagesEnv> specialPages;
    const SpecialPagesEnv& specialPagesOrNone() const;
    /// The exit of the open presentation, shared by all the presentations of
    /// this env: one opens only while it is empty. None: no such check.
    std::shared_ptr<ActiveCinemaExit> activeExit;
};


/// The full-screen presentation of the open book over a CinemaSession: the
/// pager with its transitions and zoom, vignette, night tint, particles,
/// find game, auto-play ring, side arrows and the controls layer, the
/// countdown and the opening effect, the recording overlay, the contents
/// panel, the font sheet, the settings sheet and the phone remote's host.
class CinemaScreen : public QWidget {
    Q_OBJECT
public:
    CinemaScreen(BookEditorProvider::Ptr book, CinemaOpenOptions options, CinemaScreenEnv env,
                 QWidget* parent = nullptr);
    ~CinemaScreen() override;

    /// Starts the session (the screen must be laid out at its size).
    void start();

    CinemaSession& session() const { return *m_session; }
    const CinemaScreenEnv& env() const { return m_env; }
    /// Zoom of the current view (screen pixels).
    bool zoomed() const { return m_zoomed; }
    const QTransform& zoomMatrix() const { return m_zoomMatrix; }
    std::optional<BookFont> fontOverride() const { return m_fontOverride; }
    bool showFilmstrip() const { return m_showFilmstrip; }
    CinemaPagerView* pagerView() const;
    CinemaContentsPanel* contentsPanel() const;
    CinemaFontSheet* fontSheet() const;
    bool isClosed() const { return m_closed; }
    /// The control of that object name (see the controls layer), or null.
    QWidget* control(const QString& name) const;

    // Operations of the controls (also reached by tests and the remote).
    void doubleTapZoom(std::optional<QPointF> at);
    void toggleZoom();
    /// Pinch or wheel: the zoom scale times `factor`, kept within 1 … 4, about `at`.
    void scaleZoom(double factor, QPointF at);
    void panZoom(QPointF delta);
    void toggleFilmstrip();
    void openTableOfContents();
    void pickFont();
    void applyFont(BookFont font);
    void openSettings();
    void toggleOriginals();
    void openRemote();
    /// A command of the phone remote (ignored once the presentation is gone).
    void onRemoteCommand(RemoteAction action);
    void pushRemoteState();
    /// The state the phone remote is sent now.
    RemoteState remoteState() const;
    RemoteControlService* remote() const { return m_remote.get(); }
    /// The seek of the progress bar at `fraction` (0 … 1) of its width.
    void seekTo(double fraction);
    /// The filmstrip chose view `index`.
    void selectFromFilmstrip(int index);
    /// The end panel's restart.
    void restartFromEnd();
    /// A swipe of the pager: -1 back, +1 on (ignored while zoomed).
    void swipe(int direction);

signals:
    /// The presentation's route closed.
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts;
    TimerSource& timers() const;
    void buildLayers();
    void buildControls();
    void refresh();
    void refreshFrames();
    void refreshControls();
    void refreshOverlays();
    void place();
    void applyZoom();
    void closeRoute();
    /// The window's own full-screen toggle unless the env sets it.
    void setImmersive(bool on);
    /// The env's error report, or an error snack on the screen.
    void showError(const QString& message);
    void disposeRemote();
    bool remoteHosted() const;
    ViewFrame* buildFrame(int index, QWidget* parent);
    void applyPageInputs(ViewFrame* frame);
    QString pageInputsKey(const ViewFrame* frame) const;
    /// The inputs of the book pages of view `index`: [left or single, right]; none for a blank.
    std::vector<std::optional<BookPageInput>> pageInputs(int index) const;
    int lastTextPage() const;
    QString fontFamilyShown() const;

    BookEditorProvider::Ptr m_book;
    CinemaScreenEnv m_env;
    std::unique_ptr<CinemaSession> m_session;
    std::unique_ptr<Parts> m_parts;
    QPointer<CinemaPagerView> m_pager;
    QPointer<CinemaContentsPanel> m_contents;
    QPointer<CinemaFontSheet> m_fontSheet;
    std::unique_ptr<RemoteControlService> m_remote;
    std::optional<BookFont> m_fontOverride;
    std::vector<CinemaView> m_views;
    int m_shownIndex = -1;
    bool m_zoomed = false;
    QTransform m_zoomMatrix;
    bool m_showFilmstrip = false;
    bool m_closed = false;
    bool m_started = false;
    bool m_built = false;
    bool m_settingsOpen = false;
};

/// Opens the presentation of `book` over the window of `context` and returns
/// at once; `closed` runs once it has closed (at once when it did not open).
/// At most one presentation is open at a time; a second request while one
/// runs does nothing.
void openCinemaScreen(QWidget* context, BookEditorProvider& book, const CinemaScreenOptions& options,
                      const CinemaScreenEnv& env, std::function<void()> closed = {});
