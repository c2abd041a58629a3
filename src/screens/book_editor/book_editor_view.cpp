/*
 * Shows one open book as a page: a title bar over a body that holds the scene list alone, the list
 * beside an embedded scene editor, or that editor alone. Changes in the book, the providers and
 * the window size run into refresh(), which reads the state again and adjusts the existing
 * widgets. The selected scene id is the state shared by list, editor, keys and menus;
 * selectScene() stores it and passes it on. Job progress, phone bar, empty state and scene editor
 * are made when first needed, so their pointers may be null. Other screens open through the
 * navigator, and a route that is not offered takes its entry or action away.
 */
#include "screens/book_editor/book_editor_view.h"
#include "widgets/screen_hooks.h"

#include "l10n/app_localizations.h"
#include "models/feature_module.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"
#include "providers/layout_visibility_provider.h"
#include "providers/pod_provider.h"
#include "providers/settings_provider.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "screens/book_editor/book_info_card.h"
#include "screens/book_jobs/book_job_support.h"
#include "screens/book_editor/book_editor_title_bar.h"
#include "screens/book_editor/book_menu.h"
#include "screens/book_editor/cover_cards_header.h"
#include "screens/book_properties/project_settings_screen.h"
#include "widgets/overflow_menu_icon.h"
#include "widgets/cloud_status.h"
#include "services/settings/layout_prefs.h"
#include "widgets/resizable_views.h"
#include "widgets/shared_icons.h"
#include "widgets/shortcut_scope.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include "screens/book_editor/scene_list_view.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_suggestions.h"
#include "screens/sketch/sketch_screen.h"
#include "services/openai/story_tools_service.h"
#include "services/proofreading/language_tool_service.h"
#include "widgets/ablage_image_picker.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The book title on one line, cut with an ellipsis.
class BookFrameTitle final : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout squeeze a long title; the label's normal minimum would
    // keep the whole bar as wide as its text.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // Measured from m_full, since the label's own text is not used. The 8 extra pixels are slack
    // beside the text.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full) + 8, QLabel::sizeHint().height()}; }
    void setFullText(const QString& text)
    {
        // refresh() sets the title each time it runs, so an equal text must cost nothing. For a
        // new one the base class knows nothing of m_full, hence the explicit calls:
        // updateGeometry() for the changed size hint and update() for the painting.
        if (text == m_full)
            return;
        m_full = text;
        setToolTip(text);
        updateGeometry();
        update();
    }
    const QString& fullText() const { return m_full; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        // The cut is worked out at paint time from the current width, so a resize needs no further
        // bookkeeping. The tooltip keeps the full title readable.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

// One button of the title bar: the glyph is UTF-8 text and the colour is written as 0xAARRGGBB.
struct BookFrameActionLook {
    EditorAction action;
    const char* glyph;
    QRgb colour;
};

// Visual order in the title bar: the reverse of the slot priority.
constexpr BookFrameActionLook kBookFrameActions[] = {
    {EditorAction::writingAssistant, "✍", 0xFF1976D2},
    {EditorAction::tray, "📥", 0xFFF57C00},
    {EditorAction::designer, "📐", 0xFF0D47A1},
    {EditorAction::cinema, "🎬", 0xFF2E7D32},
    {EditorAction::exportHub, "📤", 0xFFD32F2F},
};

QString bookFrameActionTooltip(const AppLocalizations& t, EditorAction action)
{
    switch (action) {
    case EditorAction::exportHub: return t.bookFrameExportTooltip();
    case EditorAction::cinema: return t.bookFrameCinemaTooltip();
    case EditorAction::designer: return t.bookFrameDesignerTooltip();
    case EditorAction::tray: return t.bookFrameTrayTooltip();
    case EditorAction::writingAssistant: return t.bookFrameAssistantTooltip();
    }
    return {};
}

// Names both button classes because the title bar uses QToolButton and the phone bar QPushButton.
// A radius of 18 is half the minimum height of 36, which gives round ends. name() leaves out the
// alpha, so 0xFF1976D2 becomes "#1976d2".
QString bookFrameFilledStyle(QRgb colour)
{
    return QStringLiteral("QToolButton, QPushButton { background: %1; color: white; border: none; border-radius: 18px; "
                          "min-width: 36px; min-height: 36px; font-size: 16px; padding: 0 8px; }")
        .arg(QColor::fromRgba(colour).name());
}

/// Puts `child` into `host` (edge to edge) unless it is there already.
void placeBookFrameChild(QWidget* host, QWidget* child)
{
    auto* layout = qobject_cast<QVBoxLayout*>(host->layout());
    // A child already in this host's layout is left alone, which matters because refreshBody()
    // asks for the same places again and again.
    if (!child || (layout && child->parentWidget() == host && layout->indexOf(child) >= 0))
        return;
    if (!layout) {
        layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // setParent() hides a widget, so show() has to follow. The child is appended at the end:
    // callers place the info card first and the list second to keep the card on top.
    child->setParent(host);
    layout->addWidget(child);
    child->show();
}

/// What the book properties form opens over the editor: the author
/// manager, the publisher programme, the blurb, the story assistant and the
/// source story's PDF, each as far as the program offers it.
class EditorBookProperties final : public BookPropertiesHost {
public:
    EditorBookProperties(BookEditorView* editor, BookEditorProvider& book, Navigator navigator,
                         BookDesignPeers* design, StoryToolsService* tools)
        : m_editor(editor), m_book(&book), m_navigator(std::move(navigator)), m_design(design), m_tools(tools)
    {
    }

    // The form can ask here which of its buttons have something behind them. Three answers depend
    // on a registered route, the other two on whether the service was handed in.
    bool offers(Offer offer) const override
    {
        switch (offer) {
        case Offer::authorManager:
            return m_navigator.offers<AuthorManagerRoute>();
        case Offer::publisherProgramme:
            return m_design != nullptr;
        case Offer::summary:
            return m_tools != nullptr;
        case Offer::storyAssistant:
            return m_navigator.offers<StoryAssistantRoute>();
        case Offer::sourceStoryPdf:
            return m_navigator.offers<SourceStoryPdfRoute>();
        }
        return false;
    }
    void showAuthorManager(QWidget* parent) override
    {
        if (m_navigator.offers<AuthorManagerRoute>())
            m_navigator.open(parent, AuthorManagerRoute{});
    }
    void showPublisherProgramme(QWidget* parent, double pageAspect) override
    {
        if (!m_design)
            return;
        PublisherProgrammeArgs args;
        args.pageAspect = pageAspect;
        m_design->showPublisherProgramme(parent, args);
    }
    QFuture<QString> summarize(BookLanguage language, const QString& story, const QString& title) override
    {
        // Needs the story tools to be there; offers(Offer::summary) is false without them.
        return m_tools->summarizeBlurb(language, story, title);
    }
    QFuture<void> openStoryAssistant() override
    {
        // Opened from the editor: the form closes when it saves first.
        if (!m_editor || !m_book)
            return QtFuture::makeReadyFuture();
        return m_navigator.open(m_editor, StoryAssistantRoute{m_book});
    }
    void printSourceStory(QWidget* parent, const QString& story) override
    {
        if (m_book)
            m_navigator.open(parent, SourceStoryPdfRoute{m_book, story});
    }

private:
    // The form keeps this object through a shared pointer, so it may outlast the view and the
    // book. QPointer turns null when either is destroyed, and the methods that use them test for
    // that.
    QPointer<BookEditorView> m_editor;
    QPointer<BookEditorProvider> m_book;
    const Navigator m_navigator;
    BookDesignPeers* m_design;
    StoryToolsService* m_tools;
};

/// The embedded scene editor's own keys (Ctrl+S, Ctrl+L, Ctrl+Z …), asked
/// before the bindings of its scope; the scope lives inside the editor.
class EmbeddedEditorKeys final : public ShortcutKeyHandler {
public:
    explicit EmbeddedEditorKeys(SceneEditorBody& editor) : m_editor(editor) {}
    bool handleShortcutKey(QKeyEvent& event) override { return m_editor.handleEditorKey(event); }

private:
    SceneEditorBody& m_editor;
};

} // namespace

// The order matters: the remembered scene is read before the list exists, the title bar and body
// are built before the first refresh() touches their widgets, and the signals are connected after
// that. The refresh at the end fills the page while it is still being constructed; focus, intro
// and start actions wait for firstFrame().
BookEditorView::BookEditorView(BookEditorProvider& book, const BookEditorDeps& deps, bool startInCinema,
                               bool withAssistant, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_deps(deps)
    , m_startInCinema(startInCinema)
    , m_withAssistant(withAssistant)
{
    setObjectName(QStringLiteral("bookEditorView"));
    setFocusPolicy(Qt::StrongFocus);
    // The layout follows the window width; its parts never hold the window wide.
    setMinimumWidth(1);
    m_projectId = m_book.project().id;
    // The id comes from an earlier session and its scene may have been deleted since. It is not
    // checked here; shownSceneId() falls back to the first scene when it matches none.
    if (m_deps.prefs) {
        const QString last = m_deps.prefs->string(QStringLiteral("book.") + m_projectId + QStringLiteral(".lastScene"));
        if (!last.isEmpty())
            m_selectedSceneId = last;
    }
    m_cloud = m_deps.cloud;
    connect(&m_book, &BookEditorProvider::changed, this, [this] {
        if (m_cloud)
            m_cloud->markDirty();
    });
    // Typing notifies only through the per-scene signal; it marks as well.
    connect(&m_book, &BookEditorProvider::sceneEdited, this, [this] {
        if (m_cloud)
            m_cloud->markDirty();
    });
    // Every finished picture may change the account's balance; the profile is
    // read anew also for a request that ends after the page went.
    if (CloudProvider* cloud = m_cloud)
        connect(&m_book, &BookEditorProvider::imageGenerated, cloud, &CloudProvider::reloadProfile,
                Qt::UniqueConnection);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    m_overlay = new BusyOverlay(m_content, this);
    outer->addWidget(m_overlay);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(m_content);
    bar->setObjectName(QStringLiteral("bookEditorTitleBar"));
    buildTitleBar(bar);
    column->addWidget(bar);
    // This widget is the parent of m_bodyStack, and buildJobProgress() finds its place in the
    // column through that relation. Putting another widget in between would break the lookup.
    auto* body = new QWidget(m_content);
    buildBody(body);
    column->addWidget(body, 1);
    // The bar of a running picture batch or upscale comes under the body
    // when such a job first runs.
    // The phone bar, last in the column, is made when a narrow window first needs it.

    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    // A child of the content but in no layout, so it floats over the body. placeFab() has to
    // position it after each change of size or of the bars below.
    m_fab = new QPushButton(QStringLiteral("+  ") + t.bookFrameAddScene(), m_content);
    m_fab->setObjectName(QStringLiteral("addSceneFab"));
    m_fab->setProperty("overlay", true);
    m_fab->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 16px; "
                                        "padding: 10px 18px; font-weight: 600; }")
                             .arg(uicolor::primary(this).name()));
    connect(m_fab, &QPushButton::clicked, this, &BookEditorView::addScene);

    bindShortcuts();

    // One handler for each source. refresh() does not need to know what changed, and providers
    // that were not handed in are simply not connected.
    const auto rebuild = [this] { refresh(); };
    // The page's own parts show the book's row, its scenes, lock, jobs, sets
    // and save state; the cards and panes inside follow pictures, covers,
    // references and the tray themselves. A picture count learnt while the
    // scene's history is built must not build the whole page again.
    onBookChanged(&m_book, this,
                  bookchanges::allBut(BookChange::Pictures | BookChange::Covers | BookChange::References |
                                      BookChange::Tray | BookChange::Settings),
                  rebuild);
    if (m_deps.cloud)
        connect(m_deps.cloud, &CloudProvider::changed, this, rebuild);
    if (m_deps.pod)
        connect(m_deps.pod, &PodProvider::changed, this, rebuild);
    if (m_deps.settings)
        connect(m_deps.settings, &SettingsProvider::changed, this, rebuild);
    if (m_deps.visibility)
        connect(m_deps.visibility, &LayoutVisibilityProvider::changed, this, rebuild);
    if (m_deps.feedbackBadge)
        connect(m_deps.feedbackBadge, &FeedbackBadgeProvider::changed, this, rebuild);
    refresh();
    // Runs when control is back in the event loop, after the code that creates this view has
    // finished. With the view as context the call is dropped if the view is deleted first.
    QTimer::singleShot(0, this, &BookEditorView::firstFrame);
}

BookEditorView::~BookEditorView()
{
    // Cut before anything else is torn down: QObject would drop these connections only in its own
    // destructor, and a book change arriving in between would call refresh() on a half-destroyed
    // view. The link from imageGenerated to the cloud provider has another receiver and stays.
    disconnect(&m_book, nullptr, this, nullptr);
    if (m_cloud)
        m_cloud->syncSoon();
}

// Creates each part once, from left to right. Texts and visibility that depend on the book or the
// window are left to refresh(), so a part added here usually needs a line there as well.
void BookEditorView::buildTitleBar(QWidget* bar)
{
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 6, 8, 6);
    row->setSpacing(4);
    m_backButton = new QToolButton(bar);
    m_backButton->setText(QStringLiteral("←"));
    m_backButton->setToolTip(t.bookEditorScreenBack());
    m_backButton->setAutoRaise(true);
    connect(m_backButton, &QToolButton::clicked, this, &BookEditorView::closeRequested);
    row->addWidget(m_backButton);
    m_lock = new EmojiToolButton(bar);
    m_lock->setObjectName(QStringLiteral("lockToggle"));
    m_lock->setAutoRaise(true);
    connect(m_lock, &QToolButton::clicked, this, &BookEditorView::toggleLock);
    row->addWidget(m_lock);
    auto* title = new BookFrameTitle(bar);
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    tf = uifont::grown(tf, 2);
    title->setFont(tf);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_title = title;
    row->addWidget(m_title, 1);
    m_statusMenu = new BookStatusMenu(m_book, bar);
    // The chip only reports the wish. The current status stays on it until changeStatus() has
    // written a new one, which for publishing means after the dialog.
    connect(m_statusMenu, &BookStatusMenu::statusChosen, this, &BookEditorView::changeStatus);
    row->addWidget(m_statusMenu);
    m_textStatusMenu = new TextStatusMenu(m_book, bar);
    row->addWidget(m_textStatusMenu);
    m_imageSetMenu = new ImageSetMenu(m_book, bar);
    connect(m_imageSetMenu, &ImageSetMenu::manageRequested, this, [this] {
        if (m_deps.navigator.offers<ImageSetsRoute>())
            m_deps.navigator.open(this, ImageSetsRoute{&m_book});
    });
    row->addWidget(m_imageSetMenu);
    m_settingsButton = new EmojiToolButton(bar);
    m_settingsButton->setObjectName(QStringLiteral("bookSettingsButton"));
    m_settingsButton->setText(QStringLiteral("✏️"));
    m_settingsButton->setToolTip(t.bookFrameBookSettings());
    m_settingsButton->setAutoRaise(true);
    connect(m_settingsButton, &QToolButton::clicked, this, &BookEditorView::openBookProperties);
    row->addWidget(m_settingsButton);
    if (m_deps.cloud) {
        m_cloudStatus = new CloudStatus(*m_deps.cloud, bar);
        row->addWidget(m_cloudStatus);
    }
    m_saveStatus = new QLabel(bar);
    m_saveStatus->setObjectName(QStringLiteral("saveStatus"));
    m_saveStatus->setContentsMargins(8, 0, 8, 0);
    row->addWidget(m_saveStatus);
    // All action buttons are made, whatever the width; refresh() shows those that have a slot. The
    // action number kept as a property is what refresh() and actionButton() use to match a button
    // to its action.
    for (const BookFrameActionLook& look : kBookFrameActions) {
        auto* button = new EmojiToolButton(bar);
        button->setText(QString::fromUtf8(look.glyph));
        button->setToolTip(bookFrameActionTooltip(t, look.action));
        button->setStyleSheet(bookFrameFilledStyle(look.colour));
        button->setProperty("editorAction", static_cast<int>(look.action));
        const EditorAction action = look.action;
        connect(button, &QToolButton::clicked, this, [this, action] { runAction(action); });
        row->addWidget(button);
        m_actionButtons.append(button);
    }
    m_more = new QToolButton(bar);
    m_more->setObjectName(QStringLiteral("bookMenuButton"));
    m_more->setToolTip(t.homeMore());
    m_more->setAutoRaise(true);
    m_more->setFixedSize(36, 36);
    // The button is fixed at 36 pixels and the margins take 3 on each side, leaving 30 by 30 for
    // the icon. The icon is a child widget and not a QIcon because it also draws the badge that
    // refresh() sets.
    auto* iconHost = new QHBoxLayout(m_more);
    iconHost->setContentsMargins(3, 3, 3, 3);
    m_moreIcon = new OverflowMenuIcon(m_more);
    iconHost->addWidget(m_moreIcon);
    // Built at the click, so entries and badges match the current state, and deleted on closing so
    // that old menus do not pile up.
    connect(m_more, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildBookMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    row->addWidget(m_more);
}

// Prepares three pages in one stack: the single page with the list alone, the split page with list
// and editor, and the full page for the editor when the list is switched off. List, info card and
// editor pane exist once and move between the hosts; refreshBody() decides where they belong.
void BookEditorView::buildBody(QWidget* host)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bodyStack = new QStackedWidget(host);
    layout->addWidget(m_bodyStack);

    m_singlePage = new QWidget(m_bodyStack);
    auto* single = new QHBoxLayout(m_singlePage);
    single->setContentsMargins(0, 0, 0, 0);
    m_singleHost = new QWidget(m_singlePage);
    // Beyond 1000 pixels the column stops growing and the stretches on both sides share the rest,
    // which keeps it centred.
    m_singleHost->setMaximumWidth(1000);
    single->addStretch(0);
    single->addWidget(m_singleHost, 1);
    single->addStretch(0);
    m_bodyStack->addWidget(m_singlePage);

    m_leftHost = new QWidget;
    m_rightHost = new QWidget;
    m_splitView = new ResizableSplit(QStringLiteral("split.bookEditor"), m_leftHost, m_rightHost, m_deps.prefs,
                                     kEditorSplitInitial, kEditorSplitMin, kEditorSplitMax, m_bodyStack);
    m_splitPage = m_splitView;
    m_bodyStack->addWidget(m_splitPage);
    m_fullPage = new QWidget(m_bodyStack);
    m_bodyStack->addWidget(m_fullPage);

    // The empty state (with its picture) is made only for a book without scenes.
    m_editorPane = new QStackedWidget(m_fullPage);

    SceneListEnv listEnv;
    listEnv.prefs = m_deps.prefs;
    listEnv.cloud = m_deps.cloud;
    listEnv.blockGuides = m_deps.blockGuides;
    listEnv.settings = m_deps.settings;
    listEnv.usage = m_deps.aiUsage;
    listEnv.pickTrayImage = [this](QWidget* context) { return pickAblageImageOrHint(context, m_book); };
    // The designer, the annotation list and the search bar's picture jobs
    // (the book menu's) open through the editor's routes.
    listEnv.navigator = m_deps.navigator;
    listEnv.routeContext = this;
    // The list and its card are built in the host the first refresh puts
    // them in: moved later, they would be polished under the style sheet again.
    const bool listShown = !m_deps.visibility || m_deps.visibility->showSceneList();
    QWidget* listHost = bodyShowsSplit() && listShown ? m_leftHost : m_singleHost;
    auto* list = new SceneListView(m_book, listEnv, listHost);
    connect(list, &SceneListView::sceneActivated, this, [this](const QString& id) { activateScene(id); });
    // The list makes a scene current on its own too (a new scene): the editor follows.
    connect(list->listView()->model(), &QAbstractItemModel::dataChanged, this, [this, list] {
        // The comparison ends the circle: selectScene() stores the id before it tells the list, so
        // a data change caused by that call finds equal ids and stops here. An empty id means the
        // list has no current scene, and the old selection is kept.
        const QString current = list->currentSceneId();
        if (!current.isEmpty() && m_selectedSceneId != current)
            selectScene(current);
    });
    m_list = list;
    // The book info card rides with the list, above it.
    BookInfoCardEnv infoEnv;
    infoEnv.prefs = m_deps.prefs;
    infoEnv.usage = m_deps.aiUsage;
    m_infoCard = new BookInfoCard(m_book, infoEnv, listHost);
    // The card goes in before the list, because placeBookFrameChild() appends.
    placeBookFrameChild(listHost, m_infoCard);
    placeBookFrameChild(listHost, m_list);
    // The cover and back-cover cards in the list's header.
    attachCoverCards(list, m_book, m_deps);
}

// Called by refresh() when a batch or an upscale is first seen. Afterwards the bar is only shown
// and hidden, never rebuilt.
void BookEditorView::buildJobProgress()
{
    // The cast relies on the constructor having given m_content a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(m_content->layout());
    m_bottomProgress = new QWidget(m_content);
    auto* progress = new QHBoxLayout(m_bottomProgress);
    progress->setContentsMargins(12, 6, 12, 6);
    m_bottomLabel = new QLabel(m_bottomProgress);
    m_bottomBar = new QProgressBar(m_bottomProgress);
    m_bottomBar->setTextVisible(false);
    m_bottomBar->setFixedHeight(8);
    progress->addWidget(m_bottomLabel);
    progress->addWidget(m_bottomBar, 1);
    // Stops the running batch, else the running upscale.
    auto* stopJob = new QToolButton(m_bottomProgress);
    stopJob->setObjectName(QStringLiteral("bookJobStop"));
    stopJob->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    stopJob->setText(QStringLiteral("⏹  ") + uiTexts(this).sharedCancel());
    // Which job to stop is decided at the click, not when the bar is built, since the same bar
    // serves both kinds. The batch comes first here as it does in refresh(), so the button stops
    // the job whose progress is shown.
    connect(stopJob, &QToolButton::clicked, this, [this] {
        if (m_book.imageJobs().batchTotal() > 0)
            m_book.imageJobs().cancelBatch();
        else
            m_book.print().cancelUpscale();
    });
    progress->addWidget(stopJob);
    // Inserted right behind the body instead of appended, because the phone bar may exist already.
    // With title bar 0, body 1 and phone bar 2, the progress goes to 2 and the phone bar moves to
    // 3, staying last.
    column->insertWidget(column->indexOf(m_bodyStack->parentWidget()) + 1, m_bottomProgress);
}

// Made at the first refresh in a phone-sized window. It holds the buttons for both kinds of
// session; refresh() then picks by key which of them are visible.
void BookEditorView::buildPhoneBar()
{
    const AppLocalizations& t = uiTexts(this);
    m_phoneBar = new QWidget(m_content);
    static_cast<QVBoxLayout*>(m_content->layout())->addWidget(m_phoneBar);
    m_phoneBar->setObjectName(QStringLiteral("phoneBar"));
    m_phoneBar->setFixedHeight(62);
    auto* row = new QHBoxLayout(m_phoneBar);
    row->setContentsMargins(8, 6, 8, 6);
    // The key is the internal name refresh() tests, so it must match the strings compared there; a
    // key that is not tested there stays visible, as "more" does. A stretch before each button and
    // one after the last spread the visible ones over the width.
    const auto add = [&](const QString& key, const QString& glyph, const QString& tooltip, std::optional<QRgb> fill,
                         std::function<void()> run) {
        auto* button = new QPushButton(glyph, m_phoneBar);
        button->setToolTip(tooltip);
        if (fill)
            button->setStyleSheet(bookFrameFilledStyle(*fill));
        connect(button, &QPushButton::clicked, this, std::move(run));
        row->addStretch(1);
        row->addWidget(button);
        m_phoneButtons.append({button, key});
    };
    add(QStringLiteral("designer"), QStringLiteral("📐"), t.bookFrameDesignerTooltip(), 0xFF0D47A1,
        [this] { runAction(EditorAction::designer); });
    // Starts at the selected scene, unlike the cinema button of the title bar, which passes no
    // start scene.
    add(QStringLiteral("cinema"), QStringLiteral("🎬"), t.bookFramePhoneCinema(), 0xFF2E7D32,
        [this] { launchCinema(m_selectedSceneId); });
    add(QStringLiteral("export"), QStringLiteral("📤"), t.bookFramePhoneExport(), 0xFFD32F2F,
        [this] { runAction(EditorAction::exportHub); });
    add(QStringLiteral("annotations"), QStringLiteral("🗒"), t.bookFrameAnnotationList(), std::nullopt, [this] {
        if (m_deps.navigator.offers<AnnotationListRoute>())
            m_deps.navigator.open(this, AnnotationListRoute{&m_book});
    });
    add(QStringLiteral("more"), QStringLiteral("⋯"), t.homeMore(), std::nullopt, [this] { showPhoneSheet(); });
    row->addStretch(1);
}

void BookEditorView::bindShortcuts()
{
    m_shortcuts = new ShortcutScope(this);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // A reference to the member, not to a local copy, so the checks below may hold it after this
    // function has returned.
    const Navigator& o = m_deps.navigator;
    // `live` is a condition handed to the scope with the key. Keys whose screen may not be
    // registered pass a check on their route, which is why their actions open it without testing
    // again; the others leave it empty.
    const auto bind = [this](int key, Qt::KeyboardModifiers modifiers, auto run, std::function<bool()> live = {}) {
        connect(m_shortcuts->bind(key, modifiers, std::move(live)), &ShortcutBinding::activated, this, run);
    };
    bind(Qt::Key_S, ctrl, [this] { saveNow(); });
    bind(Qt::Key_N, ctrl, [this] { addScene(); });
    bind(Qt::Key_R, ctrl, [this] { m_deps.navigator.open(this, SearchReplaceRoute{&m_book}); },
         [&o] { return bool(o.offers<SearchReplaceRoute>()); });
    bind(Qt::Key_L, ctrl, [this] { m_deps.navigator.open(this, AnnotationListRoute{&m_book}); },
         [&o] { return bool(o.offers<AnnotationListRoute>()); });
    bind(Qt::Key_E, ctrl, [this] { m_deps.navigator.open(this, PdfPreviewRoute{&m_book}); },
         [&o] { return bool(o.offers<PdfPreviewRoute>()); });
    bind(Qt::Key_F1, Qt::NoModifier, [this] { showShortcuts(); });
    // Selecting the old search text lets the next typed character replace it.
    bind(Qt::Key_F, ctrl, [this] {
        QLineEdit* search = static_cast<SceneListView*>(m_list)->searchField();
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
    bind(Qt::Key_F2, Qt::NoModifier, [this] {
        // Nothing on a locked book or without that scene.
        if (editingAllowed() && m_selectedSceneId && m_book.sceneById(*m_selectedSceneId))
            static_cast<SceneListView*>(m_list)->renameScene(*m_selectedSceneId);
    });
    bind(Qt::Key_F9, Qt::NoModifier, [this] { launchCinema(m_selectedSceneId); },
         [&o] { return bool(o.offers<CinemaRoute>()); });
}

// Measured on the window and not on this widget, whose width can still be unset or smaller while
// the page is being built.
EditorWidthClass BookEditorView::widthClass() const
{
    return editorWidthClass(window()->width());
}

bool BookEditorView::isLektorat() const
{
    return m_deps.cloud && m_deps.cloud->isLektoratSession();
}

// Without a cloud provider there are no roles, so editing is allowed.
bool BookEditorView::canEdit() const
{
    return !m_deps.cloud || m_deps.cloud->canEdit();
}

// Joins the role and the book's lock. Use it for changes to scenes; the lock button itself must
// ask canEdit() alone, or a locked book could never be unlocked from here.
bool BookEditorView::editingAllowed() const
{
    return canEdit() && !m_book.saving().isLocked();
}

EditorActionAvailability BookEditorView::availability() const
{
    const Navigator& o = m_deps.navigator;
    // Without a settings provider a module counts as switched on, so a missing provider does not
    // take features away.
    const auto moduleOn = [this](FeatureModule module) {
        return !m_deps.settings || m_deps.settings->isModuleEnabled(module);
    };
    // An action needs its route, and cinema and writing assistant need their module as well. With
    // the cinema route offered but its module off, a.cinema is false and the title bar gives its
    // slot no cinema button.
    EditorActionAvailability a;
    a.lektorat = isLektorat();
    a.exportHub = bool(o.offers<ExportHubRoute>());
    a.cinema = bool(o.offers<CinemaRoute>()) && moduleOn(FeatureModule::cinema);
    a.designer = bool(o.offers<DesignerRoute>());
    a.tray = bool(o.offers<SubjectManagerRoute>());
    a.writingAssistant = bool(o.offers<StoryAssistantRoute>()) && moduleOn(FeatureModule::writeAssistant);
    return a;
}

// Answers which scene the editor should show, without changing the selection. If "s7" is
// remembered but the book has only "s1" and "s2", the result is "s1"; a book without scenes gives
// none, which leads to the empty state.
std::optional<QString> BookEditorView::shownSceneId() const
{
    const std::vector<Scene> scenes = m_book.scenes();
    if (m_selectedSceneId) {
        for (const Scene& s : scenes)
            if (s.id == *m_selectedSceneId)
                return s.id;
    }
    if (!scenes.empty())
        return scenes.front().id;
    return std::nullopt;
}

void BookEditorView::selectScene(const QString& sceneId)
{
    // Stored before the list is told, because the list's data change calls back into this class
    // and compares with this value. The preference lets the next opening of the book start at the
    // same scene.
    m_selectedSceneId = sceneId;
    if (m_deps.prefs)
        m_deps.prefs->setString(QStringLiteral("book.") + m_projectId + QStringLiteral(".lastScene"), sceneId);
    static_cast<SceneListView*>(m_list)->setCurrentScene(sceneId);
    // Brings the embedded editor to the new scene. Only the body is refreshed, as the title bar
    // does not depend on the selection.
    refreshBody();
}

void BookEditorView::activateScene(const QString& sceneId)
{
    // Comes first because it also runs refreshBody(), which works out m_split anew; the test below
    // then uses the current layout and not the one of the last refresh.
    selectScene(sceneId);
    // Without the split the scene opens as a page of its own.
    if (!m_split)
        openSceneScreen(sceneId);
}

// Returns the button even while it is hidden, and null for an action that has none.
QToolButton* BookEditorView::actionButton(EditorAction action) const
{
    for (QToolButton* b : m_actionButtons)
        if (b->property("editorAction").toInt() == static_cast<int>(action))
            return b;
    return nullptr;
}

// Brings the whole page in line with the present state. It runs often, on resizes, book changes
// and provider changes, so it must give the same result when called twice and avoid costly work
// when nothing differs; that is why style sheets go through setStyleSheetIfChanged(). Bars come
// before the body, and the floating button last, since its place depends on which bars are
// visible.
void BookEditorView::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const EditorWidthClass wc = widthClass();
    const bool locked = m_book.saving().isLocked();
    const bool lektorat = isLektorat();

    m_lock->setVisible(canEdit());
    m_lock->setText(locked ? QStringLiteral("🔒") : QStringLiteral("🔓"));
    m_lock->setToolTip(locked ? t.bookFrameUnlockTooltip() : t.bookFrameLockTooltip());
    setStyleSheetIfChanged(m_lock, locked ? QStringLiteral("color: %1;").arg(uicolor::error(this).name()) : QString());
    // A title made only of blanks counts as missing and shows the text for an untitled book.
    const QString title = m_book.project().title.trimmed();
    static_cast<BookFrameTitle*>(m_title)->setFullText(title.isEmpty() ? t.homeUntitled() : title);
    m_statusMenu->setVisible(wc.statusMenus);
    m_textStatusMenu->setVisible(wc.statusMenus);
    m_statusMenu->refresh();
    m_textStatusMenu->refresh();
    // With a single set there is nothing to switch, so the chip is hidden and not updated either.
    // setCompact() redraws it, so no separate refresh call is needed.
    const bool sets = m_book.sets().imageSets().size() >= 2;
    m_imageSetMenu->setVisible(sets);
    if (sets)
        m_imageSetMenu->setCompact(wc.phone);

    const SaveStatusLine save =
        saveStatusLine(t, m_book.saving().isSaving(), m_book.saving().hasUnsavedChanges(), m_book.saving().lastSavedAt());
    // Left out in a phone-sized window and when there is nothing to report. The text is still set,
    // so it is right as soon as the window grows.
    m_saveStatus->setVisible(!wc.phone && save.kind != SaveStatusLine::Kind::none);
    m_saveStatus->setText(save.text);
    const QString colour = save.kind == SaveStatusLine::Kind::unsaved ? uicolor::error(this).name()
                                                                        : uicolor::muted(this).name();
    setStyleSheetIfChanged(m_saveStatus, QStringLiteral("color: %1; font-size: 12px; %2")
                                    .arg(colour, save.kind == SaveStatusLine::Kind::unsaved
                                                     ? QStringLiteral("font-weight: 600;")
                                                     : QString()));

    // The allocation takes the number of slots for this width and the actions on offer. The result
    // is kept in m_shown because the book menu is told later which actions already have a button.
    m_shown = allocateEditorToolbar(wc.toolbarSlots, availability());
    for (QToolButton* b : m_actionButtons)
        b->setVisible(m_shown.contains(static_cast<EditorAction>(b->property("editorAction").toInt())));
    m_more->setVisible(!wc.phone);
    // New feedback replies and unseen print-order changes.
    m_moreIcon->setBadge(overflowMenuBadge(m_deps.feedbackBadge, m_deps.cloud, m_deps.pod));

    // A total above 0 means that such a job is running. If both run, the batch is displayed: with
    // 3 of 12 pictures done the bar has the range 0 to 12 and the value 3. When it ends, the next
    // refresh turns the same bar over to the upscale.
    const bool batch = m_book.imageJobs().batchTotal() > 0;
    const bool upscale = m_book.print().upscaleTotal() > 0;
    if ((batch || upscale) && !m_bottomProgress)
        buildJobProgress();
    if (m_bottomProgress)
        m_bottomProgress->setVisible(batch || upscale);
    if (batch) {
        m_bottomBar->setRange(0, m_book.imageJobs().batchTotal());
        m_bottomBar->setValue(m_book.imageJobs().batchDone());
        m_bottomLabel->setText(t.bookEditorBatchProgress(m_book.imageJobs().batchDone(), m_book.imageJobs().batchTotal(),
                                                         jobProgressSuffix(m_book.imageJobs().batchDone(), m_book.imageJobs().batchTotal())));
    } else if (upscale) {
        m_bottomBar->setRange(0, m_book.print().upscaleTotal());
        m_bottomBar->setValue(m_book.print().upscaleDone());
        m_bottomLabel->setText(t.bookEditorUpscaleProgress(m_book.print().upscaleDone(), m_book.print().upscaleTotal(),
                                                           jobProgressSuffix(m_book.print().upscaleDone(), m_book.print().upscaleTotal())));
    }
    // The phone bar gives way while a job shows its progress, so the two never take up the bottom
    // together.
    const bool phoneBar = wc.phone && !batch && !upscale;
    if (phoneBar && !m_phoneBar)
        buildPhoneBar();
    if (m_phoneBar)
        m_phoneBar->setVisible(phoneBar);
    const bool cinemaOn = availability().cinema;
    // An editorial session sees the annotation list and "more"; other sessions see designer,
    // cinema and export as far as they are offered, and "more". The loop does nothing until the
    // phone bar has been built.
    for (const auto& [button, key] : m_phoneButtons) {
        bool shown = true;
        if (key == QLatin1String("designer"))
            shown = !lektorat && bool(m_deps.navigator.offers<DesignerRoute>());
        else if (key == QLatin1String("cinema"))
            shown = !lektorat && cinemaOn;
        else if (key == QLatin1String("export"))
            shown = !lektorat && bool(m_deps.navigator.offers<ExportHubRoute>());
        else if (key == QLatin1String("annotations"))
            shown = lektorat && bool(m_deps.navigator.offers<AnnotationListRoute>());
        button->setVisible(shown);
    }
    m_fab->setVisible(editorShowsAddSceneButton(batch, upscale, locked, lektorat, canEdit()));
    // The overlay is driven by the message alone: an empty one stands for no saving in progress.
    m_overlay->setMessage(m_book.saving().isSaving() ? t.bookFrameSavingOverlay() : QString());
    refreshBody();
    placeFab();
}

bool BookEditorView::bodyShowsSplit() const
{
    // The stack's own width counts when it has one, otherwise the width of this view.
    double bodyWidth = m_bodyStack->width() > 0 ? m_bodyStack->width() : width();
    // Before the page is first laid out its body has no width of its own yet;
    // the page fills its parent, so the parent's width chooses the split at
    // once and the list and info card are built where they stay: under the
    // application's style sheet a move polishes the whole moved tree again.
    if (!m_bodyStack->testAttribute(Qt::WA_Resized) && parentWidget() && parentWidget()->width() > 0)
        bodyWidth = parentWidget()->contentsRect().width();
    // A square window counts as portrait, since the width must be greater than the height.
    const bool landscape = window()->width() > window()->height();
    return editorShowsSplit(bodyWidth, landscape);
}

// Chooses one of the three pages and moves the shared widgets into it. On the single page the
// editor pane is neither built nor updated, so a narrow window does not pay for the scene editor;
// one built earlier is kept and catches up when the split returns.
void BookEditorView::refreshBody()
{
    m_split = bodyShowsSplit();
    // Tells the list whether an editor stands beside it, before it is placed.
    static_cast<SceneListView*>(m_list)->setEmbedded(m_split);
    if (!m_split) {
        placeBookFrameChild(m_singleHost, m_infoCard);
        placeBookFrameChild(m_singleHost, m_list);
        m_bodyStack->setCurrentWidget(m_singlePage);
        return;
    }
    const bool listShown = !m_deps.visibility || m_deps.visibility->showSceneList();
    // The pane goes to its place before the scene's editor is built in it:
    // under the application's style sheet a move polishes the whole moved
    // tree again, and the editor is the largest part of the page.
    placeBookFrameChild(listShown ? m_rightHost : m_fullPage, m_editorPane);
    // The list and its card go to their place before the editor is built,
    // too: building it polishes the page's tree.
    if (listShown) {
        placeBookFrameChild(m_leftHost, m_infoCard);
        placeBookFrameChild(m_leftHost, m_list);
    }
    refreshEditorPane();
    // The page is switched last, when the pane already holds the right scene, so the old content
    // does not show for a moment.
    m_bodyStack->setCurrentWidget(listShown ? m_splitPage : m_fullPage);
}

// Has four outcomes: no scene shows the empty state, the first scene builds the editor, another
// scene refills it, and the same scene leaves it untouched. The last case matters because this
// runs with every refresh, also while the author is typing.
void BookEditorView::refreshEditorPane()
{
    const std::optional<QString> shown = shownSceneId();
    if (!shown) {
        if (!m_empty) {
            const AppLocalizations& t = uiTexts(this);
            m_empty = new EmptyState(QStringLiteral("📖"), t.bookFrameEmptyTitle(), t.bookFrameEmptyText(),
                                     QStringLiteral("assets/ui/leer-szenen.webp"), m_editorPane);
            m_editorPane->addWidget(m_empty);
        }
        m_editorPane->setCurrentWidget(m_empty);
        return;
    }
    // The list marks the scene the editor shows, also the first one, which
    // is shown before the author has picked any.
    static_cast<SceneListView*>(m_list)->setCurrentScene(*shown);
    if (!m_editor) {
        auto* editor = new SceneEditorBody(m_book, *shown, sceneEditorEnv(), {}, m_editorPane);
        // Shown at the pane's size, so it arranges its panes once, at that width.
        editor->setGeometry(m_editorPane->contentsRect());
        // The editor reports a wish to change scene instead of carrying it out. For "s3" it emits
        // sceneSelected, selectScene() stores the id and refreshes the body, and this method then
        // finds "s2" in m_editorSceneId and calls showScene("s3"). List, preference and editor
        // stay together that way.
        editor->setSceneMoves(SceneEditorBody::SceneMoves::reported);
        connect(editor, &SceneEditorBody::sceneSelected, this, [this](const QString& id) { selectScene(id); });
        // The embedded editor's keys (Ctrl+S, Ctrl+L, Ctrl+Z …) win over the page's
        // while the focus is inside it.
        auto* keys = new ShortcutScope(editor);
        keys->addHandler(std::make_unique<EmbeddedEditorKeys>(*editor));
        m_editor = editor;
        m_editorPane->addWidget(m_editor);
    } else if (m_editorSceneId != shown) {
        // One editor for every scene: a change of scene refills it.
        static_cast<SceneEditorBody*>(m_editor)->showScene(*shown);
    }
    // Records what the editor holds, which may differ from m_selectedSceneId when shownSceneId()
    // fell back to the first scene.
    m_editorSceneId = shown;
    m_editorPane->setCurrentWidget(m_editor);
}

// Bundles what a scene editor may use, for the embedded one and for those opened as pages. A
// service that was not handed in leaves its function empty, so a new hook should be set only
// inside a test like the ones below.
SceneEditorEnv BookEditorView::sceneEditorEnv()
{
    SceneEditorEnv env;
    env.prefs = m_deps.prefs;
    env.visibility = m_deps.visibility;
    env.cloud = m_deps.cloud;
    env.blockGuides = m_deps.blockGuides;
    env.settings = m_deps.settings;
    env.host = std::make_shared<SceneEditorRoutes>(m_deps.navigator);
    env.usage = m_deps.aiUsage;
    // The same host object serves the editor and its picture actions, shared by count, so it lives
    // as long as one of them holds it.
    env.imageHooks.host = env.host;
    // A version converted in the lightbox leaves the cloud copy too.
    env.imageHooks.lightbox.cloud = m_deps.cloud;
    if (CloudProvider* cloud = m_deps.cloud)
        env.imageHooks.lightbox.removeCloudImages = [guard = QPointer<CloudProvider>(cloud)](
                                                        const QString& bookId, const QStringList& fileNames) {
            // The function can be called long after it was made. If the cloud provider is gone by
            // then, there is nothing to remove, and a finished future lets the caller continue.
            return guard ? guard->removeCloudImages(bookId, fileNames) : QtFuture::makeReadyFuture();
        };
    // The functions below keep the plain pointer, so the tools must outlive each editor that
    // receives this environment. The same holds for the speech and grammar services further down.
    if (StoryToolsService* tools = m_deps.storyTools) {
        // The suggestions, the mascot's revision and the rewrite after an annotation.
        env.textAi = sceneTextAiFrom(*tools);
        env.imageHooks.describer = tools;
        env.imageHooks.analyzeStyle = [tools](const QByteArray& image) { return tools->analyzeStyle(image); };
        // The figure check, from the picture's menu and after each new picture.
        env.checkAnatomy = [tools](const QByteArray& image, const QString& characters) {
            return tools->checkAnatomy(image, characters);
        };
    }
    // The scene narration.
    if (TtsService* tts = m_deps.tts)
        env.narration.speak = sceneNarrationSpeakFrom(*tts);
    if (LanguageToolService* grammar = m_deps.languageTool)
        env.checkGrammar = [grammar](const QString& language, const QString& text) {
            return grammar->check(language, text);
        };
    return env;
}

// Used when there is no split to show the scene in. Without a page stack nothing happens, and the
// test comes before the screen is created so that none is left without an owner. The signals are
// wired before the push.
void BookEditorView::openSceneScreen(const QString& sceneId)
{
    PageStack* pages = m_deps.navigator.pages();
    if (!pages)
        return;
    auto* screen = new SceneEditorScreen(m_book, sceneId, sceneEditorEnv());
    wireSceneScreen(screen);
    pages->pushPage(screen);
}

// The screen is the context of both connections, so they end with it, while the view is checked
// through `self` because the page may outlast it.
void BookEditorView::wireSceneScreen(SceneEditorScreen* screen)
{
    QPointer<BookEditorView> self(this);
    connect(screen, &SceneEditorScreen::closeRequested, screen, [self, screen] {
        if (PageStack* pages = self ? self->m_deps.navigator.pages() : nullptr)
            pages->closePage(screen);
    });
    connect(screen, &SceneEditorScreen::replaceRequested, screen, [self, screen](SceneEditorScreen* next) {
        if (!self) {
            // The replacement was handed over with the signal and has no place in the stack yet;
            // without the view to put it there, it must be deleted here. The same applies below
            // when there is no page stack.
            delete next;
            return;
        }
        // The new screen gets the same wiring, so moving from scene to scene works any number of
        // times. The selection follows, and keys such as F9 then start from the scene last shown.
        self->wireSceneScreen(next);
        self->m_selectedSceneId = next->sceneId();
        if (PageStack* pages = self->m_deps.navigator.pages())
            pages->replacePage(screen, next);
        else
            delete next;
    });
}

// Puts the button 16 pixels from the right and bottom edges, above whichever bar is visible. With
// a content of 400 by 700, a button of 140 by 40 and the phone bar of 62, bottom is 684 - 62 =
// 622, so it moves to x = 244 and y = 582.
void BookEditorView::placeFab()
{
    if (!m_fab || !m_content)
        return;
    m_fab->adjustSize();
    int bottom = m_content->height() - 16;
    if (m_phoneBar && m_phoneBar->isVisible())
        bottom -= m_phoneBar->height();
    // Uses the size hint because a bar that has just been built may not have been laid out yet,
    // and its height would be meaningless.
    if (m_bottomProgress && m_bottomProgress->isVisible())
        bottom -= m_bottomProgress->sizeHint().height();
    m_fab->move(m_content->width() - m_fab->width() - 16, bottom - m_fab->height());
    m_fab->raise();
}

void BookEditorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Width class, toolbar slots, split and the place of the floating button all depend on the
    // size, so the whole page is refreshed.
    refresh();
}

void BookEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Needed besides the refresh in the constructor: isVisible() is false for the bars until the
    // page itself is shown, so placeFab() could not allow for them before.
    refresh();
}

// Starts at most one thing: cinema goes before the assistant, and the intro comes only when
// neither was asked for. In those two cases its flag stays unset, so it appears at a later,
// ordinary opening. The guard makes a second call harmless.
void BookEditorView::firstFrame()
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    // The page takes the focus, so its keys work at once.
    if (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    if (m_startInCinema) {
        launchCinema(std::nullopt);
        return;
    }
    if (m_withAssistant) {
        if (m_deps.navigator.offers<StoryAssistantRoute>())
            m_deps.navigator.open(this, StoryAssistantRoute{&m_book});
        return;
    }
    if (m_deps.prefs && !m_deps.prefs->flag(QStringLiteral("seen.bookIntro"), false)) {
        // Set before showing: however the dialog is left, it comes once.
        m_deps.prefs->setFlag(QStringLiteral("seen.bookIntro"), true);
        showIntro();
    }
}

void BookEditorView::showIntro()
{
    const AppLocalizations& t = uiTexts(this);
    const bool phone = widthClass().phone;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("bookIntro"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(t.bookFrameIntroTitle());
    const int screenWidth = window()->width();
    // Keeps 40 pixels free on each side, up to a width of 480: a window of 400 gives 320, one of
    // 1200 gives 480. A window of 80 or less would give no usable width, so it falls back to 480.
    dialog->setFixedWidth(screenWidth - 80 > 0 ? std::min(480, screenWidth - 80) : 480);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(t.bookFrameIntroTitle(), dialog));
    QList<std::pair<QString, QString>> rows = {{QStringLiteral("☰"), t.bookFrameIntroList()},
                                               {QStringLiteral("🖼"), t.bookFrameIntroPanes()}};
    // A phone-sized window gets the short text on saving and no row about keys.
    if (phone) {
        rows.append({QStringLiteral("💾"), t.bookFrameIntroSaveShort()});
    } else {
        rows.append({QStringLiteral("💾"), t.bookFrameIntroSave()});
        rows.append({QStringLiteral("⌨"), t.bookFrameIntroKeys()});
    }
    for (const auto& [glyph, text] : rows) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 6, 0, 6);
        auto* icon = new QLabel(glyph, dialog);
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(uicolor::primary(this).name()));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* label = new QLabel(text, dialog);
        label->setObjectName(QStringLiteral("introRow"));
        label->setWordWrap(true);
        line->addWidget(label, 1);
        layout->addLayout(line);
    }
    auto* go = new QPushButton(t.bookFrameIntroGo(), dialog);
    go->setDefault(true);
    connect(go, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(go, 0, Qt::AlignRight);
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing.
    dialog->open();
}

// Other states are written directly; publishing goes through a dialog first and writes nothing
// until it is confirmed. The signal flowFinished() marks the end of the flow, also after a cancel.
void BookEditorView::changeStatus(BookStatus status)
{
    if (status == m_book.details().bookStatus())
        return;
    QPointer<BookEditorView> self(this);
    // Shared by both paths and called after the writes have ended, so the message does not appear
    // too early. The view may be gone by then, hence the guarded pointer.
    auto done = [self, status] {
        if (!self)
            return;
        showSnack(self, uiTexts(self).bookEditorStatusSnack(label(status)), SnackKind::success);
        emit self->flowFinished();
    };
    if (status != BookStatus::published) {
        m_book.details().setBookStatus(status).then(this, done);
        return;
    }
    // Offers only what is still open: the date if the book has none, the lock if it is not locked.
    // A locked book without a date therefore gets the date box alone.
    auto* dialog = new PublishDialog(!m_book.project().publishedAt.has_value(), !m_book.saving().isLocked(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_publishDialog = dialog;
    // finished() comes for both outcomes, and the stored choice tells them apart. The dialog can
    // still be read here, because deletion on close is deferred to the event loop.
    connect(dialog, &QDialog::finished, this, [this, dialog, done] {
        const std::optional<PublishChoice> choice = dialog->choice();
        if (!choice) {
            emit flowFinished();
            return;
        }
        applyPublishChoice(m_book, *choice).then(this, done);
    });
    dialog->open();
}

// Asks canEdit() and not editingAllowed(), since the latter is false on a locked book and would
// block unlocking.
void BookEditorView::toggleLock()
{
    if (!canEdit())
        return;
    // Fixed before the write starts, so the message names the state that was asked for and does
    // not depend on later changes.
    const bool lock = !m_book.saving().isLocked();
    QPointer<BookEditorView> self(this);
    m_book.saving().setLocked(lock).then(this, [self, lock] {
        if (!self)
            return;
        const AppLocalizations& t = uiTexts(self);
        showSnack(self, lock ? t.bookFrameLockedSnack() : t.bookFrameUnlockedSnack(),
                  lock ? SnackKind::info : SnackKind::success);
        emit self->flowFinished();
    });
}

void BookEditorView::addScene()
{
    // The floating button is hidden when adding is not allowed, but Ctrl+N still arrives here, so
    // the test is needed.
    if (!editingAllowed())
        return;
    static_cast<SceneListView*>(m_list)->addScene();
}

void BookEditorView::saveNow()
{
    // A save that runs already is not started again.
    if (m_book.saving().isSaving())
        return;
    m_book.saving().saveNow();
    // Shows the saving state at once instead of waiting for the book's next change signal.
    refresh();
}

void BookEditorView::launchCinema(const std::optional<QString>& startSceneId)
{
    if (m_deps.navigator.offers<CinemaRoute>())
        m_deps.navigator.open(this, CinemaRoute{&m_book, startSceneId});
}

// Serves the title bar and the phone bar. Routes are tested again here, so a call for an action
// without a screen does nothing.
void BookEditorView::runAction(EditorAction action)
{
    const Navigator& o = m_deps.navigator;
    switch (action) {
    case EditorAction::exportHub:
        if (o.offers<ExportHubRoute>())
            o.open(this, ExportHubRoute{&m_book});
        break;
    case EditorAction::cinema:
        launchCinema(std::nullopt);
        break;
    case EditorAction::designer:
        if (o.offers<DesignerRoute>())
            o.open(this, DesignerRoute{&m_book});
        break;
    case EditorAction::tray:
        // No section is named here; the phone sheet opens the same route with a number from 0 to
        // 3.
        if (o.offers<SubjectManagerRoute>())
            o.open(this, SubjectManagerRoute{&m_book, std::nullopt});
        break;
    case EditorAction::writingAssistant:
        if (o.offers<StoryAssistantRoute>())
            o.open(this, StoryAssistantRoute{&m_book});
        break;
    }
}

void BookEditorView::openBookProperties()
{
    ProjectSettingsDeps deps;
    deps.book = &m_book;
    deps.cloud = m_deps.cloud;
    deps.settings = m_deps.settings;
    deps.prefs = m_deps.prefs;
    deps.projectList = m_deps.projectList;
    deps.authors = m_deps.authors;
    deps.isbnPool = m_deps.isbnPool;
    // The host is shared with the form and watches the view and book through guarded pointers,
    // because the form is opened on the window and not on this view.
    deps.host = std::make_shared<EditorBookProperties>(this, m_book, m_deps.navigator, m_deps.bookDesign,
                                                       m_deps.storyTools);
    showProjectSettingsScreen(window(), deps);
}

// Asks isHidden() and not isVisible(): that reflects what refresh() decided for the button itself,
// even while the page is not on screen. Before the bar is built the list is empty.
QStringList BookEditorView::phoneBarEntries() const
{
    QStringList out;
    for (const auto& [button, key] : m_phoneButtons)
        if (!button->isHidden())
            out << button->toolTip();
    return out;
}

// Lists the sheet's labels in display order; an empty string stands for a dividing line. An
// editorial session gets the annotation list at most. The narration entry needs its route and also
// the voice setting, which counts as on without a settings provider.
QStringList BookEditorView::phoneSheetEntries() const
{
    const AppLocalizations& t = uiTexts(this);
    const Navigator& o = m_deps.navigator;
    QStringList out;
    if (isLektorat()) {
        if (o.offers<AnnotationListRoute>())
            out << t.bookFrameAnnotationList();
        return out;
    }
    if (o.offers<SubjectManagerRoute>())
        out << t.wizardGroupCharacters() << t.wizardGroupPlaces() << t.wizardGroupObjects() << t.bookFrameTrayTooltip()
            << QString();
    if (o.offers<RestyleAllRoute>())
        out << t.bookFrameSheetRestyle();
    if (o.offers<NarrateBookRoute>() && (!m_deps.settings || m_deps.settings->useVoiceRecordings()))
        out << t.bookFrameSheetNarrate();
    if (o.offers<TranslateBookRoute>())
        out << t.bookFrameSheetTranslate();
    if (o.offers<AltTextsRoute>())
        out << t.bookFrameSheetAltTexts();
    if (o.offers<ExportArchiveRoute>())
        out << t.bookFrameSheetZip();
    return out;
}

// Builds the sheet from phoneSheetEntries() and finds each action by comparing the translated
// label. A new entry therefore needs a line there and a branch here, and two entries must not
// share a text.
void BookEditorView::showPhoneSheet()
{
    const AppLocalizations& t = uiTexts(this);
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("phoneSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    auto* handle = new QLabel(QStringLiteral("▬"), sheet);
    handle->setAlignment(Qt::AlignCenter);
    layout->addWidget(handle);
    const Navigator& o = m_deps.navigator;
    QPointer<BookEditorView> self(this);
    const auto entry = [&](const QString& text, std::function<void()> run) {
        // An empty label becomes the dividing line and gets no action.
        if (text.isEmpty()) {
            auto* line = new QFrame(sheet);
            line->setFrameShape(QFrame::HLine);
            layout->addWidget(line);
            return;
        }
        auto* button = new QPushButton(text, sheet);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        connect(button, &QPushButton::clicked, sheet, [sheet, run, self] {
            // The sheet closes first, then the action runs.
            sheet->close();
            if (self)
                run();
        });
        layout->addWidget(button);
    };
    for (const QString& text : phoneSheetEntries()) {
        std::function<void()> run;
        // The second value of the route selects the section: 0 for characters, 1 for places, 2 for
        // objects and 3 for the tray.
        if (text == t.wizardGroupCharacters())
            run = [this] { m_deps.navigator.open(this, SubjectManagerRoute{&m_book, 0}); };
        else if (text == t.wizardGroupPlaces())
            run = [this] { m_deps.navigator.open(this, SubjectManagerRoute{&m_book, 1}); };
        else if (text == t.wizardGroupObjects())
            run = [this] { m_deps.navigator.open(this, SubjectManagerRoute{&m_book, 2}); };
        else if (text == t.bookFrameTrayTooltip())
            run = [this] { m_deps.navigator.open(this, SubjectManagerRoute{&m_book, 3}); };
        else if (text == t.bookFrameSheetRestyle())
            run = [this] { m_deps.navigator.open(this, RestyleAllRoute{&m_book}); };
        else if (text == t.bookFrameSheetNarrate())
            run = [this] { m_deps.navigator.open(this, NarrateBookRoute{&m_book}); };
        else if (text == t.bookFrameSheetTranslate())
            run = [this] { m_deps.navigator.open(this, TranslateBookRoute{&m_book}); };
        else if (text == t.bookFrameSheetAltTexts())
            run = [this] { m_deps.navigator.open(this, AltTextsRoute{&m_book}); };
        else if (text == t.bookFrameSheetZip())
            run = [this] { m_deps.navigator.open(this, ExportArchiveRoute{&m_book}); };
        else if (text == t.bookFrameAnnotationList())
            run = [this] { m_deps.navigator.open(this, AnnotationListRoute{&m_book}); };
        entry(text, run);
    }
    Q_UNUSED(o);
    sheet->open();
}

// Takes a snapshot for building the menu. Missing providers do not all count alike: without
// settings the modules and switches are on, while without cloud or print provider the tester role
// and print ordering are off and the badges are 0.
BookMenuState BookEditorView::bookMenuState() const
{
    const Navigator& o = m_deps.navigator;
    const auto moduleOn = [this](FeatureModule module) {
        return !m_deps.settings || m_deps.settings->isModuleEnabled(module);
    };
    BookMenuState s;
    s.lektorat = isLektorat();
    s.tester = m_deps.cloud && m_deps.cloud->isTester();
    // Filled by the last refresh(), so the menu can take account of the actions that already have
    // a button in the title bar.
    s.shownButtons = m_shown;
    s.cinemaModule = moduleOn(FeatureModule::cinema);
    s.writeAssistantModule = moduleOn(FeatureModule::writeAssistant);
    s.marketingModule = moduleOn(FeatureModule::marketing);
    s.consistencyModule = moduleOn(FeatureModule::consistency);
    s.proofreadingSetting = !m_deps.settings || m_deps.settings->useLektorat();
    s.voiceSetting = !m_deps.settings || m_deps.settings->useVoiceRecordings();
    s.printOrdering = m_deps.pod && m_deps.pod->isEnabled();
    // Counted for testers only; for other users the badge stays at 0 even when the provider is
    // there.
    s.feedbackBadge = m_deps.feedbackBadge && s.tester ? m_deps.feedbackBadge->count() : 0;
    s.ordersBadge = m_deps.pod ? m_deps.pod->unseenOrderChanges() : 0;
    s.navigator = &o;
    return s;
}

QMenu* BookEditorView::buildBookMenu()
{
    const AppLocalizations& t = uiTexts(this);
    BookMenuState state = bookMenuState();
    QPointer<BookEditorView> self(this);
    // The menu is built anew on every opening; a choice runs on the editor.
    return buildBookMenuPopup(this, bookMenuEntries(t, state), advancedMenuEntries(t, state), [self](const QString& key) {
        if (self)
            self->handleBookMenu(key);
    });
}

void BookEditorView::showPumAsk()
{
    const bool consistency = !m_deps.settings || m_deps.settings->isModuleEnabled(FeatureModule::consistency);
    const bool narration = !m_deps.settings || m_deps.settings->useVoiceRecordings();
    QPointer<BookEditorView> self(this);
    // A choice in this dialog yields a key of the book menu and takes the same way through
    // handleBookMenu(), so both entrances lead to the same action.
    showPumAskDialog(this, pumAskEntries(uiTexts(this), consistency, narration, &m_deps.navigator),
                     [self](const QString& key) {
                         if (self)
                             self->handleBookMenu(key);
                     });
}

// Meeting point of the book menu and the ask dialog. The environment is put together at the moment
// of the choice, so the action works with the scene selected then and not with the one selected
// when the menu was opened.
void BookEditorView::handleBookMenu(const QString& key)
{
    BookMenuEnv env;
    env.context = this;
    env.book = &m_book;
    env.navigator = &m_deps.navigator;
    env.selectedSceneId = m_selectedSceneId;
    env.host = this;
    runBookMenuKey(env, key);
}

// Shows a fixed table of text. The keys themselves are bound in bindShortcuts() and in the scene
// editor, so changing one there means changing its row here.
void BookEditorView::showShortcuts()
{
    const AppLocalizations& t = uiTexts(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("shortcutHelp"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int screenWidth = window()->width();
    // Same rule as for the intro, with 460 as the upper limit: a window of 500 gives 420.
    dialog->setFixedWidth(screenWidth - 80 > 0 ? std::min(460, screenWidth - 80) : 460);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(dialogHeading(QStringLiteral("⌨  ") + t.hotkeyFieldTitle(), dialog));
    auto* grid = new QGridLayout;
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Strg + S"), t.bookFrameKeySave()},
        {QStringLiteral("Strg + N"), t.bookFrameKeyNewScene()},
        {QStringLiteral("Strg + F"), t.bookFrameKeySearchScenes()},
        {QStringLiteral("Strg + R"), t.bookFrameKeyReplace()},
        {QStringLiteral("Strg + E"), t.bookFrameKeyPdf()},
        {QStringLiteral("Strg + Z / Y"), t.bookFrameKeyUndo()},
        {QStringLiteral("Strg + V"), t.bookFrameKeyPaste()},
        {QStringLiteral("F9"), t.bookFrameKeyCinema()},
        {QStringLiteral("F1"), t.bookFrameKeyHelp()},
        {t.bookFrameKeyImageClick(), t.bookFrameKeyLightbox()},
        {t.bookFrameKeyLightboxArrows(), t.bookFrameKeyFlip()},
        {t.bookFrameKeyLongPress(), t.bookFrameKeyMultiSelect()},
        {t.bookFrameKeyLongDrag(), t.bookFrameKeyReorder()},
    };
    int r = 0;
    for (const auto& [key, text] : rows) {
        auto* k = new QLabel(key, dialog);
        QFont kf = k->font();
        kf.setBold(true);
        kf.setStyleHint(QFont::Monospace);
        k->setFont(kf);
        // One width for the key column lines up the explanations, which wrap in the space that is
        // left.
        k->setFixedWidth(150);
        grid->addWidget(k, r, 0);
        auto* d = new QLabel(text, dialog);
        d->setWordWrap(true);
        grid->addWidget(d, r, 1);
        ++r;
    }
    layout->addLayout(grid);
    auto* close = new QPushButton(t.homeClose(), dialog);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}

#include "moc_book_editor_view.cpp"
