#pragma once

#include "models/book_setup.h"
#include "models/drafts.h"
#include "screens/wizard/new_book_wizard_questions.h"
#include "screens/wizard/wizard_subjects_page.h"
#include "services/openai/story_tools_types.h"
#include "services/wizard/wizard_book_writer.h"
#include "services/wizard/wizard_rules.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AiUsageProvider;
class AuthorListProvider;
class BusyOverlay;
class LayoutPrefs;
class ProjectListProvider;
class ProjectRepository;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RepositoryExecutor;
class WizardAi;
class WizardStoryImport;

/// The settings' switches the wizard follows; the app implements it once.
class NewBookWizardSwitches {
public:
    virtual ~NewBookWizardSwitches() = default;

    /// Asked on every rebuild.
    virtual bool aiAvailable() const = 0;
    /// The mascot's hint card shows while this is true.
    virtual bool pumTips() const = 0;
};

/// What the wizard works with. Null services switch their parts off: no AI
/// without `ai`; without `projectList` a book is created directly in the
/// repository.
struct NewBookWizardDeps {
    ProjectRepository* repository = nullptr;
    RepositoryExecutor* executor = nullptr;
    ProjectListProvider* projectList = nullptr;
    LayoutPrefs* prefs = nullptr;
    AiUsageProvider* aiUsage = nullptr;
    std::shared_ptr<WizardAi> ai;
    AuthorListProvider* authors = nullptr;
    /// None: AI is off and the mascot's hint card shows.
    std::shared_ptr<NewBookWizardSwitches> switches;
};

/// Shows the new book wizard over `window` as the modal screen
/// "newBookWizard" (820 × 860): for a new book without `projectId`, else for
/// that book (edit mode). `onBookReady` gets the id of the book that was made
/// or changed when the wizard ends with it (the caller then opens its
/// editor); it is not called when the wizard is closed. Returns when the
/// wizard has closed. Without `deps.authors` the wizard follows the author
/// records itself while it is open.
void showNewBookWizard(QWidget* window, NewBookWizardDeps deps, const std::optional<QString>& projectId,
                       const std::function<void(const QString& bookId)>& onBookReady);

/// The new book wizard: format, story, details, characters (new books only)
/// and scenes, then the book is created or the existing one changed. Every
/// asynchronous answer is bound to this widget: once it is gone, late answers
/// are dropped (repository writes already queued still complete).
class NewBookWizardScreen : public QWidget, private WizardSubjectsSource {
    Q_OBJECT
public:
    /// Without `questions` the program's dialogs ask.
    NewBookWizardScreen(NewBookWizardDeps deps, std::optional<QString> projectId,
                        NewBookWizardQuestions* questions = nullptr, QWidget* parent = nullptr);
    ~NewBookWizardScreen() override;

    // Frame.
    bool isEdit() const { return m_projectId.has_value(); }
    const QList<WizardStep>& steps() const { return m_steps; }
    int stepIndex() const { return m_stepIndex; }
    WizardStep currentStep() const { return m_steps.at(m_stepIndex); }
    QString titleText() const;
    QString busyMessage() const;
    bool primaryEnabled() const;
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* backButton() const { return m_back; }
    bool hintShown() const;
    QString hintText() const;
    /// The primary button's action.
    void next();
    void back();
    /// The close button: ends the wizard without saving; typed story text
    /// that is not saved is discarded only after "Geschichte verwerfen?".
    void closeWizard();

    // Format and details.
    BookFormat bookFormat() const { return m_bookFormat; }
    void applyFormatPresets(BookFormat format);
    const QStringList& settingHistory() const { return m_settingHistory; }
    void toggleSettingSuggestions();
    bool settingSuggestionsExpanded() const { return m_settingChipsExpanded; }
    void suggestTitle();
    void suggestSummary();
    ColorMode colorMode() const { return m_colorMode; }
    void setColorMode(ColorMode mode);

    // Story.
    QPlainTextEdit* storyEdit() const { return m_story; }
    /// Reading a picked or dropped file into the story field.
    WizardStoryImport& storyImport() const { return *m_storyImport; }
    void developStory();

    QLineEdit* titleEdit() const { return m_title; }
    QPlainTextEdit* summaryEdit() const { return m_summary; }
    QLineEdit* settingEdit() const { return m_setting; }
    QLineEdit* maxPagesEdit() const { return m_maxPages; }
    QLineEdit* minWordsEdit() const { return m_minWords; }
    QLineEdit* maxWordsEdit() const { return m_maxWords; }
    QLineEdit* minScenesEdit() const { return m_minScenes; }
    QLineEdit* maxScenesEdit() const { return m_maxScenes; }

    // Characters, places, objects.
    WizardSubjectsPage& subjects() const { return *m_subjects; }

    // Scenes.
    void splitStory();
    bool isSplitting() const { return m_splitting; }
    bool splitUsedAi() const { return m_splitUsedAi; }
    bool draftsFromAi() const { return m_draftsFromAi; }
    int segmentCount() const { return static_cast<int>(m_segments.size()); }
    QPlainTextEdit* segmentEdit(int index) const;
    void splitSegmentAtCursor(int index);
    void mergeSegmentUp(int index);
    void createScenesFromSegments();
    bool isGeneratingIdeas() const { return m_generatingIdeas; }
    int draftCount() const { return static_cast<int>(m_drafts.size()); }
    QPlainTextEdit* draftText(int index) const;
    QLineEdit* draftIdea(int index) const;
    void insertDraftAt(int position);
    void mergeWithPrevious(int index);
    void removeDraft(int index);
    QList<SceneDraft> collectDrafts() const;
    /// Which of the three scene views shows: 0 prompt, 1 split preview, 2 cards.
    int scenesView() const;

    bool isCreating() const { return m_creating; }
    const std::optional<WizardExistingBook>& existing() const { return m_existing; }

signals:
    /// The book was made or changed; the wizard is done.
    void bookReady(const QString& bookId);
    /// The close button was pressed outside a modal screen.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The story field holds text that closing would lose.
    bool hasUnsavedStory() const;
    int wordCount() const;
    ImageAspect imageAspect() const { return m_imageAspect; }
    void rememberSetting();
    void chooseStyle();
    BookFont font() const { return m_font; }
    BookLanguage language() const override { return m_language; }
    QString story() const override;
    QLineEdit* authorEdit() const { return m_author; }
    QPlainTextEdit* styleEdit() const { return m_style; }
    void reSplit();
    /// Writes the book over the existing one once replacing its scenes was confirmed.
    void replaceBook(const QList<SceneDraft>& drafts, ProjectRepository* repository, RepositoryExecutor* executor,
                     const QString& bookId);
    /// Closes the wizard once nothing typed is in the way.
    void leaveWizard();
    /// Develops the story from the idea once it was given.
    void developFrom(const std::optional<QString>& idea);
    struct DraftItem {
        QFrame* card = nullptr;
        QLabel* number = nullptr;
        QToolButton* merge = nullptr;
        QPlainTextEdit* text = nullptr;
        QLineEdit* idea = nullptr;
    };
    struct SegmentItem {
        QFrame* block = nullptr;
        QLabel* number = nullptr;
        QToolButton* merge = nullptr;
        QPlainTextEdit* text = nullptr;
        /// What stood between this part and the one above in the text it
        /// was cut from; merging puts it back.
        QString joint = QStringLiteral("\n\n");
    };

    void buildFrame();
    QWidget* buildFormatStep();
    QWidget* buildStoryStep();
    QWidget* buildDetailsStep();
    QWidget* buildScenesStep();
    void refresh();
    void rebuildFormatCards();
    void rebuildScenes();
    void refreshSettingHistoryMenu();
    void refreshAuthorMenu();
    bool aiAvailable() const override;
    void loadExisting();
    void splitStoryInner(std::shared_ptr<void> batch);
    std::shared_ptr<void> openCostBatch();
    void createBook();
    void applyToProject();
    void afterWrites(const QString& bookId, QFuture<void> writes, bool linkAfter);
    void failWrite(std::exception_ptr error);
    void finishWith(const QString& bookId);

    DraftItem makeDraft(const QString& text, const QString& idea);
    SegmentItem makeSegment(const QString& text);
    int indexOfDraft(const QFrame* card) const;
    int indexOfSegment(const QFrame* block) const;
    void replaceDrafts(const QList<SceneDraft>& drafts, bool fromAi, bool fellBack = false);
    /// The step line naming how the story was split.
    QString splitLine(int scenes, bool fromAi, bool fellBack) const;
    void clearSegments();
    void clearDrafts();

    NewBookWizardDeps m_deps;
    std::optional<QString> m_projectId;
    NewBookWizardQuestions* m_questions = nullptr;

    QList<WizardStep> m_steps;
    int m_stepIndex = 0;
    std::optional<WizardExistingBook> m_existing;
    bool m_loadingExisting = false;
    ColorMode m_colorMode = ColorMode::color;
    BookFont m_font = BookFont::specialElite;
    BookLanguage m_language = BookLanguage::de;
    BookFormat m_bookFormat = BookFormat::bilderbuch;
    ImageAspect m_imageAspect = ImageAspect::landscape;
    QList<DraftItem> m_drafts;
    QList<SegmentItem> m_segments;
    bool m_splitUsedAi = false;
    bool m_draftsFromAi = false;
    /// The AI was asked but its answer was of no use: the split is local.
    bool m_splitFellBack = false;
    bool m_draftsFellBack = false;
    bool m_splitting = false;
    bool m_generatingIdeas = false;
    std::optional<QString> m_busyText;
    bool m_creating = false;
    bool m_suggestingTitle = false;
    bool m_suggestingSummary = false;
    bool m_settingChipsExpanded = false;
    QStringList m_settingHistory;

    // Frame widgets.
    QLabel* m_titleLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    BusyOverlay* m_overlay = nullptr;
    QFrame* m_hint = nullptr;
    QLabel* m_hintText = nullptr;
    QStackedWidget* m_pages = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_primary = nullptr;

    // Step widgets.
    QVBoxLayout* m_formatCards = nullptr;
    QPlainTextEdit* m_story = nullptr;
    QFrame* m_storyFrame = nullptr;
    QPushButton* m_developButton = nullptr;
    QLabel* m_wordCount = nullptr;
    QLineEdit* m_title = nullptr;
    QToolButton* m_titleSuggest = nullptr;
    QLineEdit* m_author = nullptr;
    QToolButton* m_authorMenu = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QToolButton* m_summarySuggest = nullptr;
    QPushButton* m_colorButton = nullptr;
    QPushButton* m_blackWhiteButton = nullptr;
    QPlainTextEdit* m_style = nullptr;
    QLineEdit* m_setting = nullptr;
    QToolButton* m_settingHistoryMenu = nullptr;
    QPushButton* m_suggestionsToggle = nullptr;
    QWidget* m_suggestionChips = nullptr;
    QComboBox* m_fontBox = nullptr;
    QComboBox* m_languageBox = nullptr;
    QLineEdit* m_maxPages = nullptr;
    QLineEdit* m_minWords = nullptr;
    QLineEdit* m_maxWords = nullptr;
    QWidget* m_titleRing = nullptr;
    QWidget* m_summaryRing = nullptr;
    WizardSubjectsPage* m_subjects = nullptr;
    WizardStoryImport* m_storyImport = nullptr;
    QVBoxLayout* m_scenesLayout = nullptr;
    QLineEdit* m_minScenes = nullptr;
    QLineEdit* m_maxScenes = nullptr;
    QWidget* m_rangeFields = nullptr;
    QWidget* m_scenesContent = nullptr;
    int m_shownScenesView = -1;
};
