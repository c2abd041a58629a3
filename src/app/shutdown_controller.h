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

    /// Answers whether the window may close now; when it may, the program
    /// is already on its way out.
    bool handleCloseRequest();
    /// Ends the program without asking (termination signal).
    void quitNow();
    bool finished() const { return m_finished; }

signals:
    /// Emitted once, right before the event loop is told to quit.
    void shuttingDown();

private:
    void finish();
    void awaitBookFlush();

    QPointer<QWidget> m_window;
    LayoutPrefs* m_prefs;
    WindowStateService* m_windows;
    Ask m_ask;
    std::function<bool()> m_presentationOpen;
    std::function<void()> m_leavePresentation;
    std::function<QFuture<void>()> m_closeBooks;
    TimerSource* m_timers = nullptr;
    bool m_finished = false;
};
