#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QLabel;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

/// The frame of the AI text tool dialogs: a title line, a content area of
/// fixed width and an action row that always ends with "Schließen". The
/// content is the busy view while a request runs (it wins over an error
/// left from before), else the error view with "Erneut versuchen", else the
/// tool's scrolling body. The dialog covers its window with a dimmed
/// backdrop; a click on the backdrop closes it like "Schließen".
class ToolScaffold : public QDialog {
    Q_OBJECT
public:
    enum class View { body, busy, error };

    ToolScaffold(const QString& title, QWidget* parent);

    /// Shown before the title: the mascot when `mascotSize` > 0, else `icon`
    /// (a symbol in the primary colour), else nothing.
    void setLeading(const QString& icon, double mascotSize = 0);
    void setContentWidth(int width);
    /// Replaces the body (the frame takes it).
    void setBody(QWidget* body);
    /// Replaces the tool's own actions; the frame adds "Schließen" after them.
    void setActions(const QList<QWidget*>& actions);
    void setState(bool busy, const QString& busyMessage, const std::optional<QString>& error);

    View view() const { return m_view; }
    QString errorText() const;
    QString busyText() const;
    QWidget* body() const { return m_body; }
    QWidget* card() const { return m_card; }
    QList<QWidget*> actions() const { return m_actions; }

    /// True while the dialog is open: a request's outcome is used only then.
    bool isOpen() const { return isVisible() && !m_closing; }

    void reject() override;
    void done(int result) override;

signals:
    /// The error view's retry button was pressed.
    void retryRequested();

protected:
    /// Asked before any close (button, backdrop, Escape); the frame closes at
    /// once, a tool with unsaved work asks first and calls `closeNow` on yes.
    virtual void askBeforeClosing() { closeNow(); }
    /// Closes like "Schließen" without asking.
    void closeNow();
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToWindow();
    void orderTabs();

    QWidget* m_card = nullptr;
    QHBoxLayout* m_titleRow = nullptr;
    QWidget* m_leading = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QLabel* m_busyLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QHBoxLayout* m_actionRow = nullptr;
    QList<QWidget*> m_actions;
    QWidget* m_close = nullptr;
    View m_view = View::body;
    int m_width = 520;
    bool m_closing = false;
};

/// Opens `dialog` modally over its window and returns at once; it deletes itself once closed.
void openToolDialog(ToolScaffold* dialog);
