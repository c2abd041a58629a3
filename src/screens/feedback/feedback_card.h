#pragma once

#include "models/feedback_records.h"
#include "screens/feedback/feedback_rules.h"

#include <QDialog>
#include <QFrame>
#include <QFuture>
#include <QImage>
#include <QList>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;

/// A screenshot download as the card sees it.
struct FeedbackShot {
    enum class State { pending, failed, done } state = State::pending;
    QImage image;
};

/// The comment rows under a card with the input row to answer.
class FeedbackCommentThread : public QWidget {
    Q_OBJECT
public:
    FeedbackCommentThread(const QList<FeedbackComment>& comments, bool manager, QWidget* parent = nullptr);

    QPlainTextEdit* input() const { return m_input; }
    QToolButton* sendButton() const { return m_send; }
    /// Hands the trimmed text to the board and empties the field; nothing when blank.
    void send();

signals:
    /// A new comment's trimmed, non-empty text.
    void commentAdded(const QString& text);
    /// The delete button of a comment (own comments, or any for a manager).
    void commentDeleted(const FeedbackComment& comment);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_input;
    QToolButton* m_send;
};

/// One entry of the feedback board: vote column, texts, context, thread and
/// menu. The menu offers only the given actions and is absent without delete
/// and status; every user action is a signal the board connects.
class FeedbackCard : public QFrame {
    Q_OBJECT
public:
    FeedbackCard(const FeedbackEntry& entry, bool manager, const std::optional<QList<FeedbackComment>>& comments,
                 const std::optional<FeedbackShot>& shot, feedback::FeedbackCardActions actions, QWidget* parent = nullptr);

    const FeedbackEntry& entry() const { return m_entry; }
    /// The menu's values in order ("-" for the divider); empty without a menu.
    QStringList menuValues() const;
    /// Runs the action of a menu value.
    void choose(const QString& value);
    QToolButton* voteButton() const { return m_vote; }
    QToolButton* menuButton() const { return m_menu; }
    QToolButton* commentsButton() const { return m_comments; }
    FeedbackCommentThread* thread() const { return m_thread; }
    /// The log excerpt's text view, null when not shown.
    QLabel* logExcerpt() const { return m_log; }
    /// Opacity the card is drawn at (0.6 for a duplicate).
    double opacity() const;

signals:
    void voteClicked();
    void commentsToggled();
    void commentAdded(const QString& text);
    void commentDeleted(const FeedbackComment& comment);
    void deleteChosen();
    void statusChosen(FeedbackStatus status);
    void noteChosen();
    void markDuplicateChosen();
    void clearDuplicateChosen();

private:
    void openMenu();

    FeedbackEntry m_entry;
    bool m_manager;
    feedback::FeedbackCardActions m_actions;
    QToolButton* m_vote = nullptr;
    QToolButton* m_menu = nullptr;
    QToolButton* m_comments = nullptr;
    FeedbackCommentThread* m_thread = nullptr;
    QLabel* m_log = nullptr;
};

/// The dialog in which a manager picks the original of a duplicate.
class FeedbackPickOriginalDialog : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackPickOriginalDialog(QList<FeedbackEntry> candidates, QWidget* parent = nullptr);

    QLineEdit* search() const { return m_search; }
    QListWidget* list() const { return m_list; }
    /// The entries the list shows for the current search.
    const QList<FeedbackEntry>& shown() const { return m_shown; }
    std::optional<FeedbackEntry> picked() const { return m_picked; }
    void pick(int row);

private:
    void refilter();

    QList<FeedbackEntry> m_candidates;
    QList<FeedbackEntry> m_shown;
    QLineEdit* m_search;
    QListWidget* m_list;
    std::optional<FeedbackEntry> m_picked;
};

/// Shows the whole screenshot fitted in a dialog that can be zoomed and panned.
void showFeedbackScreenshot(QWidget* parent, const QImage& image);
