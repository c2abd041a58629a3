#pragma once

#include "screens/book_editor/book_editor_screen.h"

#include "models/demo_stories.h"
#include "providers/home_shelf_model.h"
#include "screens/home/home_dialogs.h"
#include "screens/home/home_widgets.h"
#include "widgets/confirm_dialog.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AiUsageProvider;
class BookEditorScreen;
class CloudProvider;
class ContinueCard;
class FabExtendController;
class FeedbackBadgeProvider;
class HomeToolbar;
class ImageGenerator;
class LayoutPrefs;
class OpenBookRegistry;
class OverflowMenuIcon;
class PodProvider;
struct PodOrderRecord;
class ProjectCard;
class ProjectListProvider;
class ProjectRepository;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class RepositoryExecutor;
class SettingsProvider;
class StoryAnalysisService;
class StoryToolsService;
class ThemeProvider;
class Timer;
class TimerSource;

/// The app's screens the shelf opens beyond the book pages. A screen the
/// host does not offer has no entry on the shelf.
class HomeHost {
public:
    enum class Screen { settings, reorder, account, feedback, roleSwitch };

    virtual ~HomeHost() = default;
    virtual bool offers(Screen screen) const = 0;
    /// "Einstellungen" in the menu.
    virtual void showSettings(QWidget* context) = 0;
    /// The app bar's account button.
    virtual void showAccountStatus(QWidget* context) = 0;
    /// "Tester-Feedback": the board without a book context.
    virtual void showFeedback(QWidget* context) = 0;
    /// "Rolle wechseln": the session-role chooser, for an administrator's profile.
    virtual void switchRole(QWidget* context) = 0;
    /// A stored print order's book ordered again: the print order screen for
    /// the loaded book with the order's quantity, as a repeat of the order
    /// with id `reprintOf`; returns when it closed. The orders list offers
    /// the reorder.
    virtual void reorderPrintedBook(QWidget* context, BookEditorProvider& book, qint64 quantity,
                                    const QString& reprintOf) = 0;
};

/// What the shelf reads and works with; any holder may be null (that part
/// then does nothing: no list, no AI, no editor).
struct HomeDeps {
    ProjectListProvider* projects = nullptr;
    LayoutPrefs* prefs = nullptr;
    SettingsProvider* settings = nullptr;
    CloudProvider* cloud = nullptr;
    PodProvider* pod = nullptr;
    FeedbackBadgeProvider* feedbackBadge = nullptr;
    AiUsageProvider* aiUsage = nullptr;
    StoryToolsService* storyTools = nullptr;
    StoryAnalysisService* storyAnalysis = nullptr;
    ThemeProvider* theme = nullptr;
    ProjectRepository* repository = nullptr;
    RepositoryExecutor* executor = nullptr;
    ImageGenerator* images = nullptr;
    OpenBookRegistry* openBooks = nullptr;
    TimerSource* timers = nullptr;
    bool cloudConfigured = false;
    /// What a book page gets beyond the holders above (openers, pane switches).
    BookEditorDeps bookEditor;
    /// The further screens; null: none offered.
    std::shared_ptr<HomeHost> host;
};

/// The dialogs and pickers the shelf asks through; each answers with a
/// future that ends once the question closed (at once for a scripted one).
/// Tests hand scripted ones. The shelf drops an answer that arrives after it
/// has gone, and one that never came (its dialog went) does nothing.
class HomeDialogs {
public:
    virtual ~HomeDialogs() = default;
    virtual QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                                  const ConfirmOptions& options) = 0;
    /// The archive file to import; none when nothing was picked.
    virtual QFuture<std::optional<QString>> pickArchive(QWidget* parent) = 0;
    /// "wizard", "assistant" or "blank"; none when closed without a choice.
    virtual QFuture<std::optional<QString>> newBookSheet(QWidget* parent) = 0;
    virtual QFuture<std::optional<QString>> blankTitle(QWidget* parent) = 0;
    /// The demo's index, -1 for the AI story; none when cancelled.
    virtual QFuture<std::optional<int>> demoChooser(QWidget* parent, const QList<DemoChoice>& demos) = 0;
    virtual QFuture<WelcomeAction> welcome(QWidget* parent, bool showActions) = 0;
    /// The release notes, with the version seen before ("" when none was stored).
    virtual void whatsNew(QWidget* parent, const QString& since) = 0;
    /// "Buch umbenennen": the trimmed title, none when cancelled.
    virtual QFuture<std::optional<QString>> renameTitle(QWidget* parent, const QString& current) = 0;

    /// The real dialogs.
    static std::unique_ptr<HomeDialogs> standard();
};

/// The home screen: the shelf of books with search, filter, sort, groups and
/// three tile sizes, multi-selection with deletion, the ways to create or
/// import a book, and its frame (app bar, menus, floating buttons). Every
/// editing action first checks that the session may edit.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(const HomeDeps& deps, std::unique_ptr<HomeDialogs> dialogs = HomeDialogs::standard(),
               QWidget* parent = nullptr);
    ~HomeScreen() override;

    /// The first-run welcome, then the release notes (once after the first frame).
    void runStartupDialogs();
    /// Renames a book after asking for the title; a blank answer changes nothing.
    void renameBook(const ProjectSummary& entry);
    /// Deletes a book after the confirmation.
    void deleteBook(const ProjectSummary& entry);
    /// Orders a printed copy: consent, a fresh load of the book, the print order
    /// screen; the loaded book is always closed again.
    void orderBook(const ProjectSummary& entry);
    /// Whether the card offers ordering (print service set up and its screen present).
    bool printOrderingAvailable() const;
    /// "Druckbestellungen": the print orders list, with a reorder when the
    /// print order screen is there.
    void openOrders();
    /// Loads the order's book and opens its print order screen as a repeat
    /// of the order; the loaded book is always closed again.
    void reorder(const PodOrderRecord& record);

    // Shelf state (tests and the frame read these).
    const HomeShelfModel& shelfModel() const { return m_model; }
    int storedTileSize() const { return m_tileSize; }
    /// The tile size in use: 0 below 600 px.
    int effectiveTileSize() const;
    bool isNarrow() const;
    /// The greeting header's compact layout: the window's shorter side is below 600.
    bool headerCompact() const;
    /// The greeting header while shown.
    HomeHeader* header() const { return m_header; }
    bool autoOpenLast() const { return m_autoOpenLast; }
    bool selectionMode() const { return m_selectionMode; }
    QStringList selectedIds() const { return m_selectedIds; }
    /// The titles of the cards shown, in shelf order.
    QStringList titles() const;
    /// The group headings shown (empty without grouping).
    QStringList groupHeadings() const;
    QList<ProjectCard*> cards() const;
    /// Which body shows: "loading", "error", "empty" or "shelf".
    QString bodyKind() const;
    HomeToolbar* toolbar() const { return m_toolbar; }
    ContinueCard* continueCard() const;
    QWidget* autoOpenRow() const;
    QWidget* emptyActions() const { return m_emptyActions; }
    bool floatingButtonsShown() const;
    QLabel* selectionTitle() const { return m_selectionTitle; }
    /// The entries of the wide or compact menu, by value ("" for a divider).
    QStringList menuValues(bool compact) const;
    /// Runs what a menu value starts.
    void runMenuValue(const QString& value);
    /// Columns of the shelf's grids (0 without a grid).
    int gridColumns() const;
    /// Scrolls the shelf to the book's card and answers it (null when the book is not shown).
    ProjectCard* revealCard(const QString& bookId);
    /// How long the search field waits after the last letter before it filters.
    static constexpr int searchDebounceMs = 150;

    // Operations the frame and the menus start.
    void setQuery(const QString& text);
    void setStatusFilter(const QString& value);
    void setGroup(const QString& key);
    void setSort(const QString& key);
    void setTileSize(int size);
    void setAutoOpenLast(bool on);
    void toggleSelect(const QString& id);
    void exitSelection();
    void deleteSelected();
    void newBook();
    void openWizard();
    void createBlankBook(bool withAssistant = false);
    void createDemoProject();
    void createDemoAt(int index);
    void offerAiRasko();
    void generateAiRasko();
    void importBook();
    void openEditor(const ProjectSummary& entry);
    void openCinema(const ProjectSummary& entry);
    /// Opens the book page of a book that is not on the shelf yet (a book the wizard just made).
    void openBookById(const QString& bookId) { openPage(bookId, false, false); }

    /// True unless the session is read-only; otherwise shows the refusal.
    bool ensureCanEdit();

signals:
    /// A book page was made; the owner shows it over the shelf (without
    /// one, pages are only made).
    void pageOpened(BookEditorScreen* page);
    /// The new book wizard is asked for, for a new book (none); the shelf is
    /// refreshed once the connected opener returns.
    void wizardRequested(const std::optional<QString>& bookId);
    /// An operation of the shelf ended (tests wait for it).
    void operationFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ShelfCanvas;

    void buildFrame();
    void rebuild();
    void rebuildShelf();
    void rebuildGroups();
    HomeHeader* makeHeader();
    ProjectCard* makeCard(const ProjectSummary& entry, QWidget* parent);
    /// What a card shows of its book and of the shelf's state, as one text.
    QString cardLook(const ProjectSummary& entry);
    void refreshFrame();
    void updateLayoutMode();
    void maybeAutoOpen(const std::vector<ProjectSummary>& books);
    /// The first-run guide and its choice; answers whether it was shown.
    QFuture<bool> maybeWelcome();
    void maybeWhatsNew(bool guideShown);
    /// The cover's file, from the cache; a book not resolved yet shows no
    /// cover and is queued for resolveCovers().
    std::optional<QString> coverOf(const ProjectSummary& entry);
    /// Resolves the queued covers once, on the repository's worker (the file
    /// checks stay off the UI thread), then rebuilds the shelf with them.
    void resolveCovers();
    static QString coverKey(const ProjectSummary& entry);
    void syncEmptyActionsVisibility();
    void placeFloatingButtons();
    QWidget* buildEmptyState();
    QWidget* buildLoadError(const QString& error);
    void openPage(const QString& bookId, bool cinema, bool assistant);
    void refreshList();
    void createBookFrom(const std::vector<CharacterDraft>& characters, const std::vector<SceneDraft>& scenes,
                        const QList<DemoSubject>& elements, const QList<DemoSubject>& places, const QString& setting,
                        const QString& story, const QString& stylePrompt, const QString& summary,
                        const QString& title);
    void showMenu(QWidget* anchor, bool compact);
    const std::vector<ProjectSummary>& books() const;
    bool shown() const;

    HomeDeps m_deps;
    std::unique_ptr<HomeDialogs> m_dialogs;
    TimerSource& m_timers;
    HomeShelfModel m_model;
    int m_tileSize = 1;
    bool m_autoOpenLast = false;
    bool m_autoOpened = false;
    bool m_selectionMode = false;
    QStringList m_selectedIds;
    bool m_emptyActionsVisible = false;
    bool m_narrowShown = false;
    QPointer<HomeHeader> m_header;
    bool m_startupRan = false;
    /// Cover files by book, row version and file name (none: no readable file).
    QHash<QString, std::optional<QString>> m_coverPaths;
    QHash<QString, std::pair<QString, QString>> m_coversQueued;
    QSet<QString> m_coversInFlight;
    bool m_coversResolving = false;

    QStackedWidget* m_bars = nullptr;
    QWidget* m_normalBar = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionTitle = nullptr;
    QLabel* m_maker = nullptr;
    QToolButton* m_menuButton = nullptr;
    OverflowMenuIcon* m_menuIcon = nullptr;
    QStackedWidget* m_body = nullptr;
    QString m_bodyKind;
    QScrollArea* m_shelfScroll = nullptr;
    QWidget* m_shelfColumn = nullptr;
    QWidget* m_shelfTop = nullptr;
    QPointer<ContinueCard> m_continueCard;
    QPointer<QWidget> m_autoOpenRow;
    HomeToolbar* m_toolbar = nullptr;
    QWidget* m_groupsHost = nullptr;
    QLabel* m_noMatches = nullptr;
    ShelfCanvas* m_canvas = nullptr;
    QString m_pendingQuery;
    std::unique_ptr<Timer> m_searchDebounce;
    QWidget* m_emptyActions = nullptr;
    FabExtendController* m_fabController = nullptr;
    QWidget* m_fabRow = nullptr;
    QPushButton* m_demoFab = nullptr;
    QWidget* m_newFab = nullptr;
};
