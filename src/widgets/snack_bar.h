#pragma once

#include "theme/app_theme.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class Timer;
class TimerSource;

/// The three kinds of a floating message: colours and icon.
enum class SnackKind { info, success, error };

/// The colours (top left to bottom right) of one kind.
struct SnackStyle {
    QColor from;
    QColor to;
};

/// Info follows the theme (primary, then secondary, as the scheme has no
/// tertiary colour); success and error keep their fixed colours.
SnackStyle snackStyleFor(SnackKind kind, const ColorScheme& scheme);

/// One floating message, not yet shown.
struct SnackDescription {
    QString message;
    std::chrono::milliseconds duration{4000};
    SnackKind kind = SnackKind::info;
    /// Empty: no button.
    QString actionLabel;
    /// May be empty: the button then only closes the message.
    std::function<void()> onAction;
    ColorScheme scheme;
};

/// The box of one message: a gradient that hugs its text (at most 560 px),
/// the kind's icon, the text (plain, wrapped, never cut) and an optional button.
class SnackBarView : public QWidget {
    Q_OBJECT
public:
    SnackBarView(const SnackDescription& description, QWidget* parent);

    const QString& message() const { return m_description.message; }
    SnackKind kind() const { return m_description.kind; }
    /// The button, when the message has one.
    class QPushButton* actionButton() const { return m_button; }
    bool isLeaving() const { return m_leaving; }

    /// Fades out, then deletes itself.
    void leave();

signals:
    void actionPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SnackDescription m_description;
    class QPushButton* m_button = nullptr;
    bool m_leaving = false;
};

/// Shows at most one message at the foot of its area. One host belongs to
/// every top-level window and every modal dialog, and one to every modal
/// screen inside a window; `of` finds the nearest.
class SnackHost : public QObject {
    Q_OBJECT
public:
    /// The nearest host up the parent chain of `context` (a modal screen's
    /// before its window's); the window's host is made on first use.
    static SnackHost* of(QWidget* context);
    ~SnackHost() override;
    /// Gives `owner` a host of its own whose messages show at the foot of
    /// `area` (a widget inside `owner`): everything inside `owner` then finds it.
    static SnackHost* install(QWidget* owner, QWidget* area);
    /// The main window's host (for messages that have no calling screen).
    static SnackHost* root();
    static void setRoot(SnackHost* host);
    /// Where auto-close timers come from (tests use a manual clock).
    static void setTimerSource(TimerSource* timers);

    /// Replaces any shown message (it leaves with its exit animation) and
    /// shows `description` until its duration has passed.
    void show(const SnackDescription& description);
    /// Lets the shown message leave.
    void hideCurrent();
    SnackBarView* current() const { return m_current; }
    /// The widget whose foot the messages show at.
    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnackHost(QWidget* owner, QWidget* area);
    void place();

    QPointer<QWidget> m_window;
    QPointer<SnackBarView> m_current;
    std::unique_ptr<Timer> m_closeTimer;
};

/// The message view for `context`'s theme, without showing it.
SnackDescription huggingSnackBar(QWidget* context, const QString& message, std::chrono::milliseconds duration,
                                 const QString& actionLabel = {}, SnackKind kind = SnackKind::info,
                                 std::function<void()> onAction = {});

/// Shows one message in the nearest host above `context`, replacing the shown one.
void showSnack(QWidget* context, const QString& message, SnackKind kind = SnackKind::info,
               std::chrono::milliseconds duration = std::chrono::milliseconds(4000), const QString& actionLabel = {},
               std::function<void()> onAction = {});

/// The text a caught error shows: a UserError's German message; for any
/// other exception a general German message, its own text going to the log.
QString errorSnackText(std::exception_ptr error);
QString errorSnackText(const QString& errorText);

/// An error message (8 s) with the button "Wiederholen" when `onRetry` is given.
void showErrorSnackBar(QWidget* context, std::exception_ptr error, std::function<void()> onRetry = {});
void showErrorSnackBar(QWidget* context, const QString& errorText, std::function<void()> onRetry = {});
