#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>

class LayoutPrefs;
class QWidget;
class TimerSource;
class WindowStateService;

/// The user's answer to "Beenden?".
struct QuitAnswer {
    bool quit = false;
    /// "Nicht mehr anzeigen" was ticked.
    bool dontAskAgain = false;
};

/// Asks "Möchtest du Bilvaro wirklich beenden?" with the box "Nicht mehr
/// anzeigen" and the buttons "Abbrechen" and "Beenden".
QuitAnswer askQuitConfirmation(QWidget* parent);

/// What quitting asks of the running program. Each step has the answer of a
/// program without that part: no presentation, nothing to flush or sync,
/// and the German question.
class ShutdownHost {
public:
    virtual ~ShutdownHost() = default;
    /// A presentation is open, which a close request only leaves.
    virtual bool presentationOpen() const { return false; }
    virtual void leavePresentation() {}
    /// Closes the open books (their last flush); ends when they are written.
    virtual QFuture<void> closeBooks();
    /// The last cloud sync; ends when it has ended.
    virtual QFuture<void> lastSync();
    /// Asks whether to quit (askQuitConfirmation).
    virtual QuitAnswer confirmQuit(QWidget* parent) { return askQuitConfirmation(parent); }
};

/// Handles the main window's close request: leaves an open presentation
/// instead of quitting, asks "Beenden?" while "quit.confirm" is on, and ends
/// the program once, with the preferences and the window state written, the
/// open books' last edits flushed (waiting at most 5 s for them) and then
/// the last cloud sync run (waiting at most 12 s for it).
class ShutdownController : public QObject {
    Q_OBJECT
public:
    static inline const QString confirmKey = QStringLiteral("quit.confirm");
    /// How long quitting waits for the open books' flush.
    static constexpr int bookFlushLimitMs = 5000;
    /// How long quitting waits for the last sync.
    static constexpr int lastSyncLimitMs = 12000;

    /// `windows` (may be null) writes the geometry when a signal ends the
    /// program. `host` (none: a program without its parts, see ShutdownHost)
    /// outlives the controller; the waits' limits run on `timers`.
    ShutdownController(QWidget* window, LayoutPrefs* prefs, WindowStateService* windows, ShutdownHost* host = nullptr,
                       TimerSource* timers = nullptr, QObject* parent = nullptr);

    /// Answers whether the window may close now; when it may, the program
    /// is already on its way out.
    bool handleCloseRequest();
    /// Ends the program without asking (termination signal).
    void quitNow();
    bool finished() const { return m_finished; }
    /// The window is hidden and the last book flush or sync is still awaited.
    bool finishing() const { return m_finishing; }

signals:
    /// Emitted once, right before the event loop is told to quit.
    void shuttingDown();

private:
    void finish();
    void awaitBookFlush();
    void awaitLastSync();
    /// Runs the event loop until `work` ends or `limitMs` passed; true when it ended.
    static bool awaitBounded(const QFuture<void>& work, int limitMs, TimerSource& timers);

    QPointer<QWidget> m_window;
    LayoutPrefs* m_prefs;
    WindowStateService* m_windows;
    ShutdownHost& m_host;
    TimerSource& m_timers;
    bool m_finished = false;
    bool m_finishing = false;
};
