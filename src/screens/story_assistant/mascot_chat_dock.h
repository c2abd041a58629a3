#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class BookEditorProvider;
class CloudProvider;
class OpenAiChatStream;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTextDocument;
class QToolButton;
class QVBoxLayout;
class SettingsProvider;
class StoryToolsService;
class TimerSource;

/// One message of the chat: the author's question or the mascot's answer
/// (whose text grows while it streams).
struct MascotChatMessage {
    bool isAnswer = false;
    QString text;
};

/// A host's one-AI-request-at-a-time flag, which the chat shares.
class AiRequestLock {
public:
    virtual ~AiRequestLock() = default;
    virtual bool isBusy() const = 0;
    virtual void setBusy(bool busy) = 0;
};

/// What the chat uses of the writing assistant that hosts it.
struct MascotChatLinks {
    /// The screen's texts, sent along as context; they must outlive the dock.
    QTextDocument* story = nullptr;
    QTextDocument* plot = nullptr;
    QTextDocument* notes = nullptr;
    /// The story field (its caret for "An Cursor"; focused after an insertion).
    /// May be given later with setStoryEditor().
    QPlainTextEdit* storyEditor = nullptr;
    /// The screen's one-AI-request-at-a-time flag. Without one the dock keeps its own.
    std::shared_ptr<AiRequestLock> busy;
};

/// The chat with the Pummelwicht: one streamed request per question (with
/// plot, notes and story as context while the context switch is on), the
/// history of this screen's session, quick questions while it is empty, and
/// under each answer "Einfügen", "An Cursor" and "Kopieren". Sending needs AI
/// to be available, from the send button, the chips and Enter alike;
/// inserting into the story is off while the book may not be written.
class MascotChatDock : public QWidget {
    Q_OBJECT
public:
    /// `cloud` may be null (no session rules).
    MascotChatDock(BookEditorProvider& provider, StoryToolsService& tools, SettingsProvider& settings,
                   CloudProvider* cloud, TimerSource& timers, MascotChatLinks links, QWidget* parent = nullptr);
    /// Cancels a running answer.
    ~MascotChatDock() override;

    void setStoryEditor(QPlainTextEdit* editor);
    /// Full screen (narrow windows): a back button "Zurück" instead of the mascot.
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const { return m_fullScreen; }

    /// Sends the question field's trimmed text; nothing for a blank text,
    /// while busy or while AI is unavailable.
    void ask();
    /// Puts `question` into the field and sends it (unless busy).
    void askQuick(const QString& question);
    /// Inserts the trimmed text into the story: at the caret or over the
    /// selection (`atCursor`, once the author has placed the caret in the
    /// story), else after the story's end with one empty line between.
    void insertIntoStory(const QString& text, bool atCursor);
    /// Copies the text unchanged and confirms with "Kopiert.".
    void copyAnswer(const QString& text);

    bool includeContext() const { return m_includeContext; }
    void setIncludeContext(bool on);
    const QList<MascotChatMessage>& messages() const { return m_messages; }
    bool isBusy() const;

    /// Re-reads busy state, AI availability and the lock (the screen calls it
    /// when its own busy flag changes).
    void refresh();

    // For tests and the screen.
    QLineEdit* questionField() const { return m_question; }
    QToolButton* sendButton() const { return m_send; }
    QToolButton* contextButton() const { return m_context; }
    QToolButton* backButton() const { return m_back; }
    /// The quick-question chips (empty once the history is not empty).
    QList<QToolButton*> quickChips() const;
    /// The three actions under answer `messageIndex` ("Einfügen", "An Cursor",
    /// "Kopieren"); null while they are not shown.
    QToolButton* bubbleAction(int messageIndex, int action) const;
    /// The label showing message `index` (an empty answer shows "…").
    QLabel* bubbleLabel(int index) const;

signals:
    /// The back button of the full-screen mode: the screen hides the chat.
    void backRequested();
    /// A message was added or an answer grew.
    void messagesChanged();
    /// An insertion into the story is under way: the screen shows the tab "Geschichte".
    void storyTabRequested();

private:
    void setBusy(bool busy);
    bool canSend() const;
    bool writable() const;
    void rebuildMessages();
    void updateAnswer();
    void finishStream();

    BookEditorProvider& m_provider;
    StoryToolsService& m_tools;
    SettingsProvider& m_settings;
    CloudProvider* m_cloud;
    TimerSource& m_timers;
    MascotChatLinks m_links;
    bool m_ownBusy = false;
    bool m_fullScreen = false;
    bool m_includeContext = true;
    /// The author has placed the caret in the story field (or an insertion did).
    bool m_caretPlaced = false;
    QObject* m_caretWatch = nullptr;
    QList<MascotChatMessage> m_messages;
    std::unique_ptr<OpenAiChatStream> m_stream;

    QToolButton* m_back = nullptr;
    QWidget* m_mascot = nullptr;
    QToolButton* m_context = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_empty = nullptr;
    QList<QToolButton*> m_chips;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listBox = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<QLabel*> m_bubbleLabels;
    QList<QList<QToolButton*>> m_bubbleActions;
    QLineEdit* m_question = nullptr;
    QToolButton* m_send = nullptr;
};
