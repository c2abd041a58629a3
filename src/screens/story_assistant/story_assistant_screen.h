#pragma once

#include "models/book_setup.h"
#include "models/book_status.h"
#include "screens/story_assistant/story_assistant_rules.h"
#include "widgets/confirm_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AssistantTextStream;
class BookEditorProvider;
class FormattableMemoField;
class LayoutPrefs;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTextDocument;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class StoryAssistantAi;
class StoryAssistantScreen;
class Timer;
class TimerSource;

/// A page the screen hosts for another part of the assistant (the plot tab,
/// the chat dock), made once when the screen is built.
struct StoryAssistantPage {
    QWidget* page = nullptr;
    /// The plot tab's text field on the screen's plot document; the screen
    /// makes it read-only while the book may not be edited or a step streams
    /// into it. None for the chat dock.
    QPlainTextEdit* plotEditor = nullptr;
    /// The chat dock's own full-screen mode (narrow windows, with its own
    /// back button); empty: the screen shows a back button above the page.
    std::function<void(bool fullScreen)> setFullScreen;
};

/// What the writing assistant reads and opens of the program; the app
/// implements it once.
class StoryAssistantHost {
public:
    virtual ~StoryAssistantHost() = default;

    /// Whether AI may run now.
    virtual bool aiAvailable() const = 0;
    /// The session may edit books; read-only sessions see the book locked.
    virtual bool canEdit() const = 0;
    /// Whether "Als PDF drucken" is offered.
    virtual bool offersStoryPdf() const = 0;
    /// "Als PDF drucken" with the story as it stands.
    virtual void openStoryPdf(QWidget* context, BookEditorProvider& book, const QString& story) = 0;
};

/// The assistant's yes/no questions, answered at once; tests hand their own,
/// the program asks with the shared confirmation when none is given.
class StoryAssistantQuestions {
public:
    virtual ~StoryAssistantQuestions() = default;

    virtual bool confirm(QWidget* parent, const QString& message, const QString& title,
                         const ConfirmOptions& options) = 0;
};

/// What the writing assistant works with. Only `book` is required.
struct StoryAssistantDeps {
    BookEditorProvider* book = nullptr;
    /// None: every AI action is off.
    StoryAssistantAi* ai = nullptr;
    /// None: AI may run when `ai` is set, the session may edit, and the PDF
    /// action is hidden.
    StoryAssistantHost* host = nullptr;
    LayoutPrefs* prefs = nullptr;
    /// Null: the system timers.
    TimerSource* timers = nullptr;
    /// None: the shared confirmation, asked without waiting.
    StoryAssistantQuestions* questions = nullptr;
    /// The plot tab (empty: a plain plot field).
    std::function<StoryAssistantPage(StoryAssistantScreen& screen)> makePlotTab;
    /// The chat dock (empty: the chat action is hidden).
    std::function<StoryAssistantPage(StoryAssistantScreen& screen)> makeChatDock;
};

/// The story tab's search: its bar, where the typed text stands in the
/// story and which of those places is selected in the story field.
class StoryAssistantSearch {
public:
    /// The screen is redrawn whenever the search changes.
    explicit StoryAssistantSearch(StoryAssistantScreen& screen);

    /// Makes the bar on `parent` (hidden until the search opens).
    QWidget* build(QWidget* parent);
    /// Shows the story tab with the bar and puts the focus in its field.
    void start();
    void close();
    void setText(const QString& text);
    /// Selects the next (+1) or previous (-1) match, wrapping at the ends.
    void gotoMatch(int delta);
    bool isOpen() const { return m_open; }
    const QList<int>& matches() const { return m_matches; }
    int matchIndex() const { return m_matchIndex; }
    /// "2/3", or "0" without a match.
    QString counter() const;
    QLineEdit* field() const { return m_field; }
    /// Shows the state on the bar.
    void refresh();

private:
    void recomputeMatches();
    void selectMatch();

    /// Redraws the screen after the search changed.
    void changed();

    StoryAssistantScreen& m_screen;
    bool m_open = false;
    QList<int> m_matches;
    int m_matchIndex = -1;
    QWidget* m_bar = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_prev = nullptr;
    QToolButton* m_next = nullptr;
};

/// "Schreibassistent": plot, story and notes of the open book with the
/// text-status strip, streamed AI steps, story tools, version history,
/// the save bar and the mascot chat dock. Story and plot are saved 2 s after
/// the last change and when the screen goes; notes and the chat live only
/// while it is open.
class StoryAssistantScreen : public QWidget {
    Q_OBJECT
    // The search is a part of the screen and redraws it.
    friend class StoryAssistantSearch;
public:
    static constexpr const char* kModalId = "storyAssistant";
    static constexpr int kAutosaveMs = 2000;
    /// Below this body width only the chat is shown.
    static constexpr int kWideMin = 720;
    /// Below this window width the chips show their short labels.
    static constexpr int kShortChipsBelow = 600;
    enum Tab { plotTab = 0, storyTab = 1, notesTab = 2 };

    explicit StoryAssistantScreen(StoryAssistantDeps deps, QWidget* parent = nullptr);
    ~StoryAssistantScreen() override;

    // The working texts (documents the tabs edit).
    QTextDocument* storyDocument() const { return m_story; }
    QTextDocument* plotDocument() const { return m_plot; }
    QTextDocument* notesDocument() const { return m_notes; }
    QTextDocument* keywordsDocument() const { return m_keywords; }
    QString storyText() const;
    QString plotText() const;
    QString notesText() const;
    QString keywordsText() const;
    QPlainTextEdit* storyEditor() const;
    QPlainTextEdit* notesEditor() const { return m_notesEdit; }
    QPlainTextEdit* keywordsEditor() const { return m_keywordsEdit; }

    BookEditorProvider& book() const { return *m_deps.book; }
    const StoryAssistantDeps& deps() const { return m_deps; }
    BookLanguage language() const;
    /// Story and plot may be changed: the book is not locked and the session may edit.
    bool canEditBook() const;
    bool aiAvailable() const;

    // One AI request at a time for the whole screen (chat included).
    bool isBusy() const { return m_busy; }
    /// Sets busy and answers true, or answers false when a request runs.
    bool beginAiRequest();
    void endAiRequest();

    // Saving.
    bool isDirty() const;
    bool isSaving() const { return m_saving; }
    bool isAutosavePending() const;
    void save(bool announce = false);
    /// Writes pending story and plot changes now (closing).
    void flush();
    /// "Gespeichert", "Nicht gespeichert", "Speichert …" or the lock text.
    QString saveStatusText() const;

    // Tabs and chat.
    int currentTab() const;
    void setCurrentTab(int tab);
    bool isChatShown() const { return m_showChat; }
    void toggleChat();
    void newNote();
    /// The chat dock's width for a body width (0.32 × width in 280…400).
    static int chatDockWidth(int bodyWidth);
    /// Only the chat fills the body (narrow window with the chat shown).
    bool isChatOnly() const;

    // Status workflow and writing.
    TextStatus stage() const;
    std::optional<storyassist::StatusStep> currentStep() const;
    void runStatusStep();
    void setStage(TextStatus stage);
    void write(bool continueStory, bool regenerate = false);
    bool canRegenerate() const { return m_lastContinue.has_value(); }
    bool lastWasContinue() const { return m_lastContinue.value_or(false); }
    storyassist::WordProgress wordProgress() const;
    /// The stream running now, none otherwise.
    AssistantTextStream* runningStream() const { return m_stream.get(); }

    // Story tools.
    bool hasStorySelection() const;
    enum class SelectionTool { rephrase, shorten, simpler, rhyme, simplerWord };
    void transformSelection(SelectionTool tool);
    /// The search in the story (Ctrl+F).
    StoryAssistantSearch& search() const { return *m_search; }
    void showVersions();
    void showGuide();

    // Views for tests and screenshots.
    QWidget* selectionTools() const { return m_selectionTools; }
    QWidget* statusStrip() const { return m_strip; }
    QWidget* chatHost() const { return m_chatHost; }
    QWidget* mainColumn() const { return m_mainColumn; }
    QPushButton* stepButton() const { return m_stepButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QList<QWidget*> chips() const { return m_chipViews; }

signals:
    /// Anything the views show changed (book, texts, busy, search).
    void stateChanged();
    /// The close button was pressed, after the texts were saved.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// The writing request itself, once nothing is left to ask.
    void startWriting(bool continueStory);
    void buildTitleBar(QVBoxLayout* root);
    QWidget* buildStrip();
    QWidget* buildStoryTab();
    QWidget* buildNotesTab();
    QWidget* buildSaveBar();
    void installShortcuts();
    void refresh();
    void refreshStrip();
    void refreshStoryTools();
    void refreshLayout();
    void onTextChanged();
    void scheduleAutosave();
    void setText(QPlainTextEdit* editor, QTextDocument* doc, const QString& text, std::optional<int> caret,
                 std::optional<std::pair<int, int>> selection = {});
    QPlainTextEdit* editorFor(storyassist::StepTarget target) const;
    void stream(const PromptPair& prompt, QPlainTextEdit* target, QTextDocument* doc, const QString& prefix,
                std::function<void(const QString& received)> onDone);
    void applyReadOnly();
    /// Asks and runs `onYes` once the question was confirmed (never once the screen is gone).
    void confirm(const QString& message, const QString& title, const ConfirmOptions& options,
                 std::function<void()> onYes);

    StoryAssistantDeps m_deps;
    TimerSource& m_timers;
    QTextDocument* m_story;
    QTextDocument* m_plot;
    QTextDocument* m_notes;
    QTextDocument* m_keywords;
    std::optional<QString> m_savedStory, m_savedPlot;
    bool m_busy = false;
    bool m_saving = false;
    bool m_showChat = true;
    std::optional<QString> m_lastBefore;
    std::optional<bool> m_lastContinue;
    std::unique_ptr<Timer> m_autosave;
    std::unique_ptr<AssistantTextStream> m_stream;
    std::unique_ptr<StoryAssistantSearch> m_search;
    /// The field the running stream writes into (read-only meanwhile).
    QPointer<QPlainTextEdit> m_streamTarget;
    bool m_refreshing = false;

    QWidget* m_body = nullptr;
    QWidget* m_mainColumn = nullptr;
    QWidget* m_chatHost = nullptr;
    QWidget* m_chatBack = nullptr;
    QWidget* m_chatLine = nullptr;
    QWidget* m_chatPage = nullptr;
    std::function<void(bool)> m_chatFullScreen;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_chipRow = nullptr;
    QList<QWidget*> m_chipViews;
    QPushButton* m_stepButton = nullptr;
    FormattableMemoField* m_storyField = nullptr;
    QPlainTextEdit* m_plotEdit = nullptr;
    QPlainTextEdit* m_notesEdit = nullptr;
    QPlainTextEdit* m_keywordsEdit = nullptr;
    QWidget* m_encouragement = nullptr;
    QPushButton* m_writeButton = nullptr;
    QPushButton* m_continueButton = nullptr;
    QPushButton* m_againButton = nullptr;
    QWidget* m_selectionTools = nullptr;
    QList<QPushButton*> m_selectionChips;
    QLabel* m_wordLabel = nullptr;
    QLabel* m_formatLabel = nullptr;
    QProgressBar* m_wordBar = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusText = nullptr;
    QPushButton* m_saveButton = nullptr;
    QToolButton* m_chatAction = nullptr;
    QToolButton* m_pdfAction = nullptr;
};

/// Opens the assistant on `book` as the modal "storyAssistant" of `context`'s
/// window (90 % of its size, not closed by a click beside it); returns when it closes.
void showStoryAssistant(QWidget* context, StoryAssistantDeps deps);
