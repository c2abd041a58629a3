#pragma once

#include "providers/book_editor/book_editor_provider.h"
#include "widgets/navigation/navigator.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

class AiUsageProvider;
class BookDesignPeers;
class ImageViewerPeers;
class PromptBlockGuides;
class AuthorListProvider;
class IsbnPoolProvider;
class BookEditorView;
class BookLoadProgressView;
class CloudProvider;
class FeedbackBadgeProvider;
class ImageGenerator;
class LayoutPrefs;
class LayoutVisibilityProvider;
class OpenBookRegistry;
class PodProvider;
class ProjectListProvider;
class ProjectRepository;
class PromptBuilder;
class QLabel;
class QPushButton;
class QStackedWidget;
class RepositoryExecutor;
class SettingsProvider;
class StoryToolsService;
class LanguageToolService;
class Timer;
class TimerSource;
class TtsService;

/// What the book page needs to open a book and to work on it. Null
/// holders switch their parts off (no cloud: nothing is marked for sync).
struct BookEditorDeps {
    ProjectRepository* repository = nullptr;
    /// The views the image viewers of the cover cards open; none: left out.
    ImageViewerPeers* viewerPeers = nullptr;
    /// The picture guides of the prompt dialogs' building blocks; none: no help buttons.
    PromptBlockGuides* blockGuides = nullptr;
    /// The publisher programme of the book properties; none: its button is left out.
    BookDesignPeers* bookDesign = nullptr;
    RepositoryExecutor* executor = nullptr;
    ImageGenerator* images = nullptr;
    OpenBookRegistry* openBooks = nullptr;
    TimerSource* timers = nullptr;
    const PromptBuilder* prompts = nullptr;
    LayoutPrefs* prefs = nullptr;
    CloudProvider* cloud = nullptr;
    SettingsProvider* settings = nullptr;
    PodProvider* pod = nullptr;
    LayoutVisibilityProvider* visibility = nullptr;
    FeedbackBadgeProvider* feedbackBadge = nullptr;
    AiUsageProvider* aiUsage = nullptr;
    ProjectListProvider* projectList = nullptr;
    /// The text and picture AI tools (suggestions, descriptions, style analysis); null: those entries are left out.
    StoryToolsService* storyTools = nullptr;
    bool cloudConfigured = false;
    /// The screens of other features the editor opens; a route nobody
    /// registered takes its button and menu entry away.
    Navigator navigator;
    /// The speech service of the scene narration; null: narrations cannot be made.
    TtsService* tts = nullptr;
    /// The grammar check of the page text; null: no grammar chip.
    LanguageToolService* languageTool = nullptr;
    /// The managed authors and the ISBN pool of the book properties form; null: those pickers are left out.
    AuthorListProvider* authors = nullptr;
    IsbnPoolProvider* isbnPool = nullptr;
};

/// The page of one book, pushed over the shelf. It opens the book once with
/// its staged progress ("Fehler: …" when that fails, without a retry), owns
/// the open book's holder and hands it by reference to the editor view; when
/// the page goes, the view goes first and the holder is then disposed, which
/// writes every pending save. `closeRequested` asks the host to take it away.
class BookEditorScreen : public QWidget {
    Q_OBJECT
public:
    BookEditorScreen(const BookEditorDeps& deps, const QString& bookId, bool startCinema, bool startAssistant,
                     QWidget* parent = nullptr);
    ~BookEditorScreen() override;

    const QString& bookId() const { return m_bookId; }
    bool startsCinema() const { return m_startCinema; }
    bool startsAssistant() const { return m_startAssistant; }
    /// Null until the book is open (and after a failed load).
    const BookEditorProvider::Ptr& book() const { return m_book; }
    bool isLoading() const { return m_loading; }
    /// The editor view once the book is open.
    BookEditorView* view() const { return m_view; }
    /// The staged progress; made only when the load is still running after
    /// `kProgressDelay`, so a book that opens at once shows no flash of it.
    /// Null before then, and for a load that ended sooner.
    BookLoadProgressView* progressView() const { return m_progressView; }
    static constexpr std::chrono::milliseconds kProgressDelay{200};
    /// "Fehler: …" after a failed load, else empty.
    QString errorText() const;
    QPushButton* backButton() const { return m_back; }

signals:
    void closeRequested();
    /// The load has ended, opened or failed.
    void loadFinished();

private:
    void onLoaded(const QString& failure);
    void showProgress();

    BookEditorDeps m_deps;
    QString m_bookId;
    bool m_startCinema;
    bool m_startAssistant;
    bool m_loading = true;
    BookEditorProvider::Ptr m_book;
    QStackedWidget* m_pages;
    QWidget* m_waitPage;
    QPushButton* m_back;
    BookLoadProgressView* m_progressView = nullptr;
    /// The latest report, for a progress view made after it came.
    std::optional<BookLoadProgress> m_lastProgress;
    std::unique_ptr<Timer> m_progressTimer;
    QLabel* m_error;
    BookEditorView* m_view = nullptr;
};
