#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>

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

/// Handles the main window's close request: leaves an open presentation
/// instead of quitting, asks "Beenden?" while "quit.confirm" is on, and ends
/// the program once, with the preferences and the window state written and
/// the open books' last edits flushed (waiting at most 5 s for them).
class ShutdownController : public QObject {
    Q_OBJECT
public:
    static inline const QString confirmKey = QStringLiteral("quit.confirm");
    /// How long quitting waits for the open books' flush.
    static constexpr int bookFlushLimitMs = 5000;

    using Ask = std::function<QuitAnswer(QWidget* parent)>;

    /// `windows` (may be null) writes the geometry when a signal ends the program.
    ShutdownController(QWidget* window, LayoutPrefs* prefs, WindowStateService* windows,
                       Ask ask = askQuitConfirmation, QObject* parent = nullptr);

    /// A presentation that a close request only leaves (none until one exists).
    void setPresentationHooks(std::function<bool()> isOpen, std::function<void()> leave);
    /// Closes the open books on the way out; the program goes on when the
    /// returned future ends or after bookFlushLimitMs on `timers`.
    void setBookFlush(std::function<QFuture<void>()> closeBooks, TimerSource& timers);
    /// Runs the last cloud sync once the window is hidden and the books are
    /// flushed; the program goes on when it ends or after `limitMs` on `timers`.
    void setLastSync(std::function<QFuture<void>()> lastSync, TimerSource& timers, int limitMs);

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
    Ask m_ask;
    std::function<bool()> m_presentationOpen;
    std::function<void()> m_leavePresentation;
    std::function<QFuture<void>()> m_closeBooks;
    TimerSource* m_timers = nullptr;
    std::function<QFuture<void>()> m_lastSync;
    TimerSource* m_syncTimers = nullptr;
    int m_lastSyncLimitMs = 0;
    bool m_finished = false;
    bool m_finishing = false;
};
