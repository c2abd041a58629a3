#pragma once

#include <QDialog>
#include <QList>

class MascotAnimation;
class PodOrderLog;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

/// Shows the log of one print order run: the mascot when something failed,
/// a summary, one row per entry with its time, step, message and
/// recommendation; "Protokoll kopieren" puts the plain text on the clipboard
/// for support and keeps the dialog open.
class PodOrderLogDialog : public QDialog {
    Q_OBJECT
public:
    /// The widest the content gets, and its share of the window's height.
    static constexpr int contentWidth = 640;
    static constexpr double maxHeightShare = 0.65;

    explicit PodOrderLogDialog(const PodOrderLog& log, QWidget* parent = nullptr);

    /// The text that "Protokoll kopieren" copies.
    QString copyText() const { return m_copyText; }
    /// Puts copyText() on the clipboard and says so.
    void copyLog();

    /// Null when the log has no errors.
    MascotAnimation* mascot() const { return m_mascot; }
    QLabel* summaryLabel() const { return m_summary; }
    /// Null when the log has entries.
    QLabel* emptyLabel() const { return m_empty; }
    /// One row per entry, in order.
    const QList<QWidget*>& entryRows() const { return m_rows; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeButton() const { return m_close; }

private:
    QString m_copyText;
    MascotAnimation* m_mascot = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_empty = nullptr;
    QList<QWidget*> m_rows;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
};

/// Shows the dialog modally over `context`; returns when it is closed.
void showPodOrderLogDialog(QWidget* context, const PodOrderLog& log);
