/*
 * Runs the bookshelf: it fills the body from the project list, lets the user search, sort, select
 * and open books, and leads the menus and start-up dialogs. Provider signals lead to rebuild(),
 * which picks one of four body kinds; for the shelf the path goes on through rebuildShelf() and
 * rebuildGroups() to the canvas, which builds cards through makeCard() when cardLook() has
 * changed. Covers come later: coverOf() queues a miss, resolveCovers() fills the cache, and the
 * canvas then replaces the cards concerned. buildFrame() has to run before the providers are
 * connected, since their slots use its widgets.
 */
#include "screens/home/home_screen.h"

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "l10n/app_localizations.h"
#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"
#include "providers/pod_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/about/about_dialog.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/home/home_widgets.h"
#include "screens/pod_orders/pod_orders_screen.h"
#include "widgets/cloud_status.h"
#include "services/settings/layout_prefs.h"
#include "theme/material_icons.h"
#include "utils/timer_source.h"
#include "widgets/app_wordmark.h"
#include "widgets/appearance_sheet.h"
#include "widgets/collapsing_fab.h"
#include "widgets/hover_zoom.h"
#include "widgets/modal_screen.h"
#include "widgets/pum_mascot.h"
#include "widgets/screenshot_host.h"
#include "widgets/skeleton_views.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/whats_new.h"
#include "widgets/whats_new_dialog.h"
#include "utils/async.h"
#include "widgets/widget_texts.h"
#include "widgets/file_dialogs.h"
#include "theme/font_sizes.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTime>
#include <QFutureWatcher>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A filled button of its own shape: a sheet that gives the shape also draws
// the box, so it names the filled colours and the focus frame as well.
QString filledFabSheet(const QString& shape)
{
    // The border is two pixels wide even without focus, only transparent, so gaining focus changes
    // a colour and does not shift the text. The shape fills %1, for example a border radius of
    // 22px for the round button.
    return QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                          " border: 2px solid transparent; %1 }"
                          "QPushButton:focus { border-color: palette(window-text); }")
        .arg(shape);
}

// Windows below this width count as narrow: 599 does, 600 does not.
constexpr int kHomeNarrowWidth = 600;
// The widest the shelf column and the loading grid may get. With the column's side margins of 20
// pixels the tiles have at most 1160.
constexpr int kHomeMaxContentWidth = 1200;

/// Takes every widget out of `host`'s layout; they go once the current event is over.
void clearHomeLayout(QWidget* host)
{
    // The host must have a layout already. takeAt() hands over the item, so the item is deleted
    // here, while its widget stays a child of the host and needs its own deletion.
    QLayout* layout = host->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once, because a widget without a layout item would stay painted at its old
            // place until it is deleted.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Draws two strokes that cross at (12, 12), from 5 to 19 both ways. The round caps of the 2.6 pen
// add 1.3 at the ends, so the sign reaches from 3.7 to 20.3 and stays inside the 24 pixels.
QIcon homePlusIcon(const QColor& color)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    return QIcon(pm);
}

} // namespace

// --- ShelfCanvas -----------------------------------------------------------

/// The shelf's groups in one widget: each group's heading (painted) and its
/// grid of tiles, laid out by arithmetic. Only the tiles near the scrolled
/// view get a card; cards that scroll away go, and a card whose book and
/// look are unchanged is kept and only moved, so neither a long shelf nor a
/// new search builds more than what can be seen.
class HomeScreen::ShelfCanvas : public QWidget {
public:
    /// Builds the card of one entry (parented to the canvas by its hover lift).
    using CardFactory = std::function<ProjectCard*(const ProjectSummary& entry, QWidget* parent)>;
    /// What a card shows of its entry and the shelf's state; a changed text makes a new card.
    using CardLook = std::function<QString(const ProjectSummary& entry)>;

    // The canvas has to sit inside the scroll area's widget, since materialize() maps the viewport
    // onto it and builds no card otherwise.
    ShelfCanvas(QScrollArea* scroll, TimerSource* timers, CardFactory factory, CardLook look, QWidget* parent)
        : QWidget(parent)
        , m_scroll(scroll)
        , m_timers(timers)
        , m_factory(std::move(factory))
        , m_look(std::move(look))
    {
        // Fixed in height because relayout() works the height out itself; the width comes from the
        // column around it.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont hf = font();
        hf.setBold(true);
        // relayout() measures the heading height with this font and paintEvent() draws with it, so
        // both must keep using the same one.
        m_headingFont = uifont::grown(hf, 2);
    }

    // The groups are taken over, but their entries are borrowed pointers: the summaries must live
    // as long as the groups are held here.
    void setGroups(std::vector<ShelfGroup> groups, bool headed)
    {
        m_groups = std::move(groups);
        m_headed = headed;
        relayout();
    }
    // Unchanged values return early, so callers may pass the current size on every rebuild without
    // causing another layout pass.
    void setTiles(int size, int spacing)
    {
        if (size == m_size && spacing == m_spacing)
            return;
        m_size = size;
        m_spacing = spacing;
        relayout();
    }
    int columns() const { return HomeShelfModel::columnsFor(width(), m_size, m_spacing); }
    // Groups without entries count as nothing, so a list of empty groups is empty as well.
    bool isEmpty() const
    {
        return std::all_of(m_groups.begin(), m_groups.end(), [](const ShelfGroup& g) { return g.entries.empty(); });
    }
    QStringList headings() const
    {
        QStringList out;
        if (m_headed) {
            for (const ShelfGroup& g : m_groups)
                out << g.heading;
        }
        return out;
    }
    /// Every entry shown, in shelf order (built as a card or not).
    std::vector<const ProjectSummary*> entries() const
    {
        std::vector<const ProjectSummary*> out;
        for (const ShelfGroup& g : m_groups)
            out.insert(out.end(), g.entries.begin(), g.entries.end());
        return out;
    }
    /// The built cards, in shelf order.
    QList<ProjectCard*> cards() const
    {
        QList<ProjectCard*> out;
        for (const ShelfGroup& g : m_groups) {
            for (const ProjectSummary* e : g.entries) {
                // The built cards sit in an unordered hash, so the groups supply the order. A book
                // without a card, or whose card has been deleted elsewhere, is skipped.
                if (const auto it = m_live.constFind(e->project.id); it != m_live.constEnd() && it->card)
                    out << it->card;
            }
        }
        return out;
    }
    /// Scrolls the shelf so that the book's tile is in view (and built).
    ProjectCard* reveal(const QString& bookId)
    {
        // A shelf that just grew must be laid out at its new height first,
        // or the scroll stops at the old end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const Tile& tile : m_tiles) {
            if (tile.entry->project.id == bookId) {
                // ensureVisible() wants coordinates of the scrolled widget, hence the canvas's own
                // offset. The vertical margin is half the tile plus 8: a tile 300 pixels high gets
                // 158 above and below its centre, which brings the whole tile into view if the
                // view is high enough.
                m_scroll->ensureVisible(tile.rect.center().x() + mapTo(m_scroll->widget(), QPoint()).x(),
                                        tile.rect.center().y() + mapTo(m_scroll->widget(), QPoint()).y(), 0,
                                        tile.rect.height() / 2 + 8);
                // A tile that was in view already causes no scrolling and so no signal from the
                // scroll bar; this call builds its card in that case too.
                materialize();
                const auto it = m_live.constFind(bookId);
                // Null while the canvas or the viewport is hidden, since materialize() then builds
                // nothing.
                return it == m_live.constEnd() ? nullptr : it->card.data();
            }
        }
        return nullptr;
    }

    /// Builds the cards near the view, drops the others.
    void materialize()
    {
        // A default rectangle intersects no tile. While the canvas is hidden or outside the
        // viewport, the loop therefore keeps nothing and the built cards are dropped.
        QRect view;
        QWidget* viewport = m_scroll->viewport();
        if (isVisible() && viewport->isVisible() && viewport->isAncestorOf(this)) {
            // The visible part in canvas coordinates; its top is negative while the toolbar above
            // is still in view. A viewport 800 pixels high becomes 1600 after the widening, 400 on
            // either side.
            view = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size());
            // Half a view above and below, so a scroll shows built tiles at once.
            view.adjust(0, -viewport->height() / 2, 0, viewport->height() / 2);
        }
        // Cards that stay are moved from m_live into this map, so what is left in m_live after the
        // loop has scrolled away or left the shelf.
        QHash<QString, Live> keep;
        for (const Tile& tile : m_tiles) {
            if (!view.intersects(tile.rect))
                continue;
            const QString& id = tile.entry->project.id;
            // cardLook() also asks for the cover, so the tiles of a long shelf queue cover
            // look-ups just as they come near the view.
            const QString look = m_look(*tile.entry);
            Live live = m_live.take(id);
            // take() gives an empty Live for a tile without a card, so the null check covers a new
            // tile as well as a card deleted elsewhere.
            if (!live.card || live.look != look) {
                drop(live);
                live.card = m_factory(*tile.entry, this);
                // From here on the wrapper is what gets placed, shown and dropped; the card is not
                // moved on its own.
                live.zoom = new HoverZoom(live.card, 1.03, 14, this, m_timers);
                live.look = look;
                // A child added to a widget that is already visible stays hidden until it is shown
                // explicitly.
                live.zoom->show();
            }
            live.zoom->setGeometry(tile.rect);
            keep.insert(id, live);
        }
        for (Live& gone : m_live)
            drop(gone);
        m_live = std::move(keep);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Only a new width changes the columns. The height is set by relayout() itself, so
        // reacting to it would compute the same layout again.
        if (event->oldSize().width() != width())
            relayout();
    }
    // The canvas's place in its parent helps decide which tiles are near the view. Scrolling moves
    // the widget further up instead and arrives through the scroll bar's signal.
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        scheduleMaterialize();
    }
    // A layout pass made while the canvas was hidden built no cards, so they have to be made once
    // it shows.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        scheduleMaterialize();
    }
    void paintEvent(QPaintEvent* event) override
    {
        // m_heads stays empty when the shelf is not grouped, and then there is nothing to paint:
        // the tiles are child widgets.
        if (m_heads.empty())
            return;
        QPainter p(this);
        p.setFont(m_headingFont);
        p.setPen(palette().color(QPalette::WindowText));
        for (const auto& [rect, text] : m_heads) {
            if (rect.intersects(event->rect()))
                p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
    }

private:
    // The place of one entry, in canvas coordinates. The entry points into the groups' borrowed
    // summaries, so tiles are valid as long as those are.
    struct Tile {
        const ProjectSummary* entry;
        QRect rect;
    };
    // One built card with its wrapper and the look text it was made from. The pointers turn null
    // when the widgets are deleted elsewhere, and materialize() then builds the card anew.
    struct Live {
        QPointer<ProjectCard> card;
        QPointer<QWidget> zoom;
        QString look;
    };

    /// Once the layouts of this round have settled.
    void scheduleMaterialize()
    {
        // Several moves and show events in one round lead to a single pass.
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the pass, so that a request made during it can queue the next one.
            m_scheduled = false;
            materialize();
        });
    }

    // Given an empty Live, as for a tile that had no card yet, this does nothing.
    static void drop(Live& live)
    {
        // A card may be the one whose click led here: it goes after the event.
        if (live.zoom) {
            // Hidden straight away, so the old card does not lie over its replacement or a moved
            // neighbour until it is deleted.
            live.zoom->hide();
            live.zoom->deleteLater();
        }
        live = {};
    }

    // Works out the rectangles from the width and the entry counts alone, sets the height that
    // results, then builds the cards near the view. No widget is needed for a tile out of sight,
    // which keeps a long shelf cheap.
    void relayout()
    {
        // At least 1, because the width can still be zero before the first layout. columnsFor()
        // has to give at least one column, as it is used as a divisor below.
        const int w = std::max(1, width());
        const int cols = columns();
        // The gaps lie between the columns only: 1000 pixels with 4 columns and a spacing of 16
        // give (1000 - 48) / 4 = 238 per tile.
        const double tileW = (w - (cols - 1) * m_spacing) / double(cols);
        // The ratio is width over height, so a ratio of 0.7 would make a tile 238 pixels wide 340
        // high.
        const double tileH = tileW / HomeShelfModel::tileSpec(m_size).ratio;
        const int headingH = QFontMetrics(m_headingFont).height() + 4;
        // The same gap between a heading, its grid and the next heading as the
        // column of the shelf keeps between its items.
        constexpr int groupGap = 10;
        // Tiles point at entries of the groups, so they are made anew with every pass and not
        // patched.
        m_tiles.clear();
        m_heads.clear();
        double y = 0;
        bool first = true;
        for (const ShelfGroup& group : m_groups) {
            if (!first)
                y += groupGap;
            first = false;
            if (m_headed) {
                m_heads.emplace_back(QRect(0, int(std::round(y)), w, headingH), group.heading);
                y += headingH + groupGap;
            }
            const int n = int(group.entries.size());
            for (int i = 0; i < n; ++i) {
                // With 4 columns the entry at index 9 lands in row 2, column 1, both counted from
                // zero.
                const int row = i / cols;
                const int col = i % cols;
                // Positions are rounded from the exact value and sizes are cut down, so errors do
                // not add up along a row. With 1000 pixels, 3 columns and a spacing of 16 a tile
                // is 322.67 wide: the tiles start at 0, 339 and 677, are 322 wide, and the last
                // ends at 999.
                m_tiles.push_back({group.entries[std::size_t(i)],
                                   QRect(int(std::round(col * (tileW + m_spacing))),
                                         int(std::round(y + row * (tileH + m_spacing))), int(std::floor(tileW)),
                                         int(std::floor(tileH)))});
            }
            // Rounded up: 9 entries in 4 columns need (9 + 3) / 4 = 3 rows. An empty group gives 0
            // and adds no height beyond its heading.
            const int rows = (n + cols - 1) / cols;
            if (rows > 0)
                y += rows * tileH + (rows - 1) * m_spacing;
        }
        const int height = int(std::ceil(y));
        if (height != m_height) {
            // Remembered so that the fixed height is set only when it differs, which spares the
            // surrounding layouts a new round.
            m_height = height;
            setFixedHeight(height);
        }
        // The headings are painted and not widgets, so they need a repaint even when the height
        // stays the same.
        update();
        materialize();
    }

    QScrollArea* m_scroll;
    TimerSource* m_timers;
    CardFactory m_factory;
    CardLook m_look;
    QFont m_headingFont;
    std::vector<ShelfGroup> m_groups;
    bool m_headed = false;
    // These two hold until the first setTiles().
    int m_size = 1;
    int m_spacing = 16;
    // Starts at -1, which no computed height equals, so the first pass sets the height even for an
    // empty shelf.
    int m_height = -1;
    std::vector<Tile> m_tiles;
    std::vector<std::pair<QRect, QString>> m_heads;
    // The built cards by book id. This relies on a book having one tile on the shelf.
    QHash<QString, Live> m_live;
    // True while a deferred pass is waiting to run.
    bool m_scheduled = false;
};

// --- The real dialogs ------------------------------------------------------

namespace {

// Forwards the screen's questions to the real dialogs. HomeScreen uses it when its constructor
// gets no other HomeDialogs.
class StandardHomeDialogs final : public HomeDialogs {
public:
    // askConfirm() reports through a callback; answerLater() supplies one that completes the
    // returned future.
    QFuture<bool> confirm(QWidget* parent, const QString& message, const QString& title,
                          const ConfirmOptions& options) override
    {
        return answerLater<bool>(
            [&](auto done) { askConfirm(parent, nullptr, message, title, options, parent, std::move(done)); });
    }
    QFuture<std::optional<QString>> pickArchive(QWidget* parent) override
    {
        const QString path = askOpenFileName(parent, uiTexts(parent).homeImportDialogTitle(),
                                             QStringLiteral("ZIP (*.zip)"));
        // The path is known when the file dialog returns, so the future is finished already. An
        // empty path means that nothing was chosen and becomes no answer.
        return QtFuture::makeReadyFuture(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    }
    QFuture<std::optional<QString>> newBookSheet(QWidget* parent) override
    {
        return showNewBookSheet(parent);
    }
    QFuture<std::optional<QString>> blankTitle(QWidget* parent) override
    {
        return showBlankBookDialog(parent);
    }
    QFuture<std::optional<int>> demoChooser(QWidget* parent, const QList<DemoChoice>& demos) override
    {
        return showDemoChooser(parent, demos);
    }
    QFuture<WelcomeAction> welcome(QWidget* parent, bool showActions) override
    {
        return showWelcomeDialog(parent, showActions);
    }
    void whatsNew(QWidget* parent, const QString& since) override { showWhatsNewDialog(parent, since); }
    QFuture<std::optional<QString>> renameTitle(QWidget* parent, const QString& current) override
    {
        return askRenameTitle(parent, current);
    }
};

} // namespace

std::unique_ptr<HomeDialogs> HomeDialogs::standard()
{
    return std::make_unique<StandardHomeDialogs>();
}

// --- HomeScreen: start and frame ---------------------------------------------

HomeScreen::HomeScreen(const HomeDeps& deps, std::unique_ptr<HomeDialogs> dialogs, QWidget* parent)
    : QWidget(parent)
    , m_deps(deps)
    , m_dialogs(dialogs ? std::move(dialogs) : HomeDialogs::standard())
    , m_timers(deps.timers ? *deps.timers : TimerSource::system())
{
    setObjectName(QStringLiteral("homeScreen"));
    setScreenTitle(this, uiTexts(this).homeScreenName());
    // Read before buildFrame(), because the toolbar is created with these choices. Without
    // preferences the members keep their defaults and the setters store nothing.
    if (LayoutPrefs* prefs = m_deps.prefs) {
        m_tileSize = HomeShelfModel::tileSizeFromStored(prefs->fraction(QStringLiteral("home.tileSize"), 1));
        m_model.statusFilter = prefs->string(QStringLiteral("home.statusFilter"), QStringLiteral("all"));
        m_model.group = prefs->string(QStringLiteral("home.group"), QStringLiteral("none"));
        m_model.sort = prefs->string(QStringLiteral("home.sort"), QStringLiteral("recent"));
        m_autoOpenLast = prefs->flag(QStringLiteral("home.autoOpenLast"), false);
    }
    // Has to come before the connections and the first rebuild(), which use the bars, the canvas
    // and the floating buttons.
    buildFrame();
    if (m_deps.projects)
        connect(m_deps.projects, &ProjectListProvider::changed, this, &HomeScreen::rebuild);
    if (m_deps.cloud) {
        connect(m_deps.cloud, &CloudProvider::changed, this, [this] {
            refreshFrame();
            rebuild();
        });
    }
    // rebuildShelf() reads the settings for the greeting and the tip card, so a change there
    // rebuilds the body.
    if (m_deps.settings)
        connect(m_deps.settings, &SettingsProvider::changed, this, &HomeScreen::rebuild);
    if (m_deps.pod)
        connect(m_deps.pod, &PodProvider::changed, this, [this] {
            refreshFrame();
            // The cards offer ordering only while a print service is set up.
            m_canvas->materialize();
        });
    if (m_deps.feedbackBadge)
        connect(m_deps.feedbackBadge, &FeedbackBadgeProvider::changed, this, &HomeScreen::refreshFrame);
    // Shows the present state of the list; the signals connected above bring the later changes.
    rebuild();
}

// Child widgets are deleted by the base class after this body has run, and openPage() connected
// their destroyed signal to refreshList() of this object.
HomeScreen::~HomeScreen()
{
    // Book pages still parented here go after this object is half gone:
    // their end must not reach it.
    for (BookEditorScreen* page : findChildren<BookEditorScreen*>())
        disconnect(page, nullptr, this, nullptr);
}

// Builds the parts that last as long as the screen: both top bars, the shelf page and the floating
// buttons. The pages for loading, error and an empty shelf are added by rebuild(). The closing
// refreshFrame() needs these widgets to exist.
void HomeScreen::buildFrame()
{
    const AppLocalizations& t = uiTexts(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bars = new QStackedWidget(this);
    // refreshFrame() fixes the height to the bar in use, since a stacked widget would otherwise
    // ask for the height of its tallest page.
    m_bars->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_normalBar = new QWidget(m_bars);
    auto* bar = new QHBoxLayout(m_normalBar);
    bar->setContentsMargins(16, 8, 12, 8);
    bar->addWidget(new HoverLogo(m_normalBar));
    auto* brand = new QVBoxLayout;
    brand->setSpacing(0);
    m_maker = new QLabel(t.homeMaker(), m_normalBar);
    QFont mf = m_maker->font();
    mf = uifont::grown(mf, -2, 6.0);
    m_maker->setFont(mf);
    brand->addWidget(m_maker);
    brand->addWidget(new AppWordmark(24, std::nullopt, std::nullopt, false, m_normalBar));
    bar->addLayout(brand);
    bar->addStretch(1);
    // Signed out (or without a cloud) the button takes no space.
    if (m_deps.cloud)
        bar->addWidget(new CloudStatus(*m_deps.cloud, m_normalBar));
    // The click handler uses the host without a check, which holds because the button is created
    // only when there is a host.
    if (m_deps.host && m_deps.host->offers(HomeHost::Screen::account)) {
        auto* account = new QToolButton(m_normalBar);
        account->setObjectName(QStringLiteral("homeAccountButton"));
        account->setToolTip(t.accountScreenTitle());
        account->setAccessibleName(t.accountScreenTitle());
        account->setAutoRaise(true);
        account->setIcon(materialicons::icon(QStringLiteral("account_circle"), uicolor::text(this), 24));
        account->setIconSize(QSize(24, 24));
        account->setFixedSize(36, 36);
        connect(account, &QToolButton::clicked, this, [this] { m_deps.host->showAccountStatus(this); });
        bar->addWidget(account);
    }
    m_menuButton = new QToolButton(m_normalBar);
    m_menuButton->setObjectName(QStringLiteral("homeMenuButton"));
    m_menuButton->setToolTip(t.homeMore());
    m_menuButton->setFixedSize(36, 36);
    m_menuButton->setAutoRaise(true);
    // The icon is a widget inside the button, since it also carries the badge that refreshFrame()
    // sets. The margins leave it 30 of the 36 pixels.
    auto* iconHost = new QHBoxLayout(m_menuButton);
    iconHost->setContentsMargins(3, 3, 3, 3);
    m_menuIcon = new OverflowMenuIcon(m_menuButton);
    iconHost->addWidget(m_menuIcon);
    // The width is asked at the click, so the menu's order fits the window as it is then.
    connect(m_menuButton, &QToolButton::clicked, this, [this] { showMenu(m_menuButton, isNarrow()); });
    bar->addWidget(m_menuButton);
    m_bars->addWidget(m_normalBar);

    // Takes the place of the normal bar while books are being selected; refreshFrame() switches
    // between the two.
    m_selectionBar = new QWidget(m_bars);
    auto* sel = new QHBoxLayout(m_selectionBar);
    sel->setContentsMargins(12, 8, 12, 8);
    auto* close = new QToolButton(m_selectionBar);
    close->setObjectName(QStringLiteral("exitSelection"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.homeExitSelection());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &HomeScreen::exitSelection);
    sel->addWidget(close);
    m_selectionTitle = new QLabel(m_selectionBar);
    QFont sf = m_selectionTitle->font();
    sf.setBold(true);
    sf = uifont::grown(sf, 2);
    m_selectionTitle->setFont(sf);
    sel->addWidget(m_selectionTitle, 1);
    auto* del = new QToolButton(m_selectionBar);
    del->setObjectName(QStringLiteral("deleteSelected"));
    del->setText(QStringLiteral("✖"));
    del->setToolTip(t.homeDeleteSelected());
    del->setAutoRaise(true);
    connect(del, &QToolButton::clicked, this, &HomeScreen::deleteSelected);
    sel->addWidget(del);
    m_bars->addWidget(m_selectionBar);
    layout->addWidget(m_bars);

    m_body = new QStackedWidget(this);
    layout->addWidget(m_body, 1);

    // The shelf page lives for the whole screen, so the search field keeps
    // its focus and text while the list below it changes.
    m_shelfScroll = new QScrollArea(m_body);
    m_shelfScroll->setObjectName(QStringLiteral("shelfScroll"));
    m_shelfScroll->setWidgetResizable(true);
    m_shelfScroll->setFrameShape(QFrame::NoFrame);
    // Shown even for a short shelf, so the width of the view does not depend on the height of its
    // content. A bar that came and went would change the tile width, and with it the height that
    // decided on the bar.
    m_shelfScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_shelfScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_shelfColumn = new QWidget;
    auto* column = new QVBoxLayout(m_shelfColumn);
    // The space at the bottom lets the last row scroll clear of the floating buttons: the wide
    // demo button alone takes 48 pixels and stands 24 above the edge.
    column->setContentsMargins(20, 8, 20, 96);
    column->setSpacing(12);
    // rebuildShelf() empties and refills this part. The toolbar stays outside it, or each rebuild
    // would take the search field along.
    m_shelfTop = new QWidget(m_shelfColumn);
    auto* top = new QVBoxLayout(m_shelfTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(12);
    column->addWidget(m_shelfTop);
    m_toolbar = new HomeToolbar(m_model.statusFilter, m_model.group, m_model.sort, m_tileSize, m_shelfColumn);
    // Typing filters once the typing pauses, not on every letter.
    connect(m_toolbar, &HomeToolbar::searchChanged, this, [this](const QString& text) {
        // The timer reads this member when it fires, so the search uses the latest text and not
        // the one that started the timer.
        m_pendingQuery = text;
        m_searchDebounce = m_timers.start(std::chrono::milliseconds(searchDebounceMs), false,
                                          [this] { setQuery(m_pendingQuery); });
    });
    connect(m_toolbar, &HomeToolbar::statusChosen, this, &HomeScreen::setStatusFilter);
    connect(m_toolbar, &HomeToolbar::groupChosen, this, &HomeScreen::setGroup);
    connect(m_toolbar, &HomeToolbar::sortChosen, this, &HomeScreen::setSort);
    connect(m_toolbar, &HomeToolbar::tileSizeChosen, this, &HomeScreen::setTileSize);
    column->addWidget(m_toolbar);
    // Holds the "no matches" label and the canvas, of which rebuildGroups() shows one at a time.
    m_groupsHost = new QWidget(m_shelfColumn);
    auto* groups = new QVBoxLayout(m_groupsHost);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(10);
    m_noMatches = new QLabel(t.homeNoMatches(), m_groupsHost);
    m_noMatches->setAlignment(Qt::AlignCenter);
    m_noMatches->setContentsMargins(0, 32, 0, 32);
    m_noMatches->hide();
    groups->addWidget(m_noMatches);
    m_canvas = new ShelfCanvas(
        m_shelfScroll, &m_timers, [this](const ProjectSummary& entry, QWidget* parent) { return makeCard(entry, parent); },
        [this](const ProjectSummary& entry) { return cardLook(entry); }, m_groupsHost);
    groups->addWidget(m_canvas);
    column->addWidget(m_groupsHost);
    column->addStretch(1);
    // Centred, at most 1200 px wide, and otherwise as wide as the window.
    auto* centred = new QWidget;
    // The column has the only stretch factor and takes the full width up to its maximum. In a view
    // 1500 pixels wide the remaining 300 go to the empty stretches, 150 on each side.
    auto* centring = new QHBoxLayout(centred);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(0);
    m_shelfColumn->setParent(centred);
    m_shelfColumn->setMaximumWidth(kHomeMaxContentWidth);
    centring->addWidget(m_shelfColumn, 1);
    centring->addStretch(0);
    m_shelfScroll->setWidget(centred);
    m_body->addWidget(m_shelfScroll);
    // Called straight from the signal, so a card is there as soon as its tile comes near; cards
    // with an unchanged look are only moved.
    connect(m_shelfScroll->verticalScrollBar(), &QScrollBar::valueChanged, m_canvas, [this] { m_canvas->materialize(); });

    // Floating buttons over the body, bottom right.
    m_fabController = new FabExtendController(m_timers, this);
    m_fabController->wrap(m_shelfScroll);
    // In no layout, because it floats above the body: placeFloatingButtons() sets its place by
    // hand.
    m_fabRow = new QWidget(this);
    // The floating buttons cover the shelf under them, as any veil does.
    m_fabRow->setProperty("veil", true);
    auto* fabs = new QHBoxLayout(m_fabRow);
    fabs->setContentsMargins(0, 0, 0, 0);
    fabs->setSpacing(12);
    // Gets its text, size and shape from refreshFrame(), as these depend on the window's width.
    m_demoFab = new QPushButton(m_fabRow);
    m_demoFab->setObjectName(QStringLiteral("demoFab"));
    connect(m_demoFab, &QPushButton::clicked, this, &HomeScreen::createDemoProject);
    fabs->addWidget(m_demoFab);
    m_newFab = new CollapsingFab(m_fabController, homePlusIcon(palette().color(QPalette::ButtonText)), t.homeNewBook(), [this] { newBook(); },
                                 m_fabRow);
    m_newFab->setObjectName(QStringLiteral("newBookFab"));
    fabs->addWidget(m_newFab);
    m_fabRow->raise();
    refreshFrame();
}

// The shorter side decides, so height counts here as well: a window of 1280 by 580 has a compact
// header although it is not narrow.
bool HomeScreen::headerCompact() const
{
    const QSize win = window()->size();
    return std::min(win.width(), win.height()) < 600;
}

bool HomeScreen::isNarrow() const
{
    return window()->width() < kHomeNarrowWidth;
}

// A narrow window uses the smallest tiles without touching the stored choice, which applies again
// once the window is wider.
int HomeScreen::effectiveTileSize() const
{
    return isNarrow() ? 0 : m_tileSize;
}

bool HomeScreen::shown() const
{
    return isVisible();
}

// The reference needs something lasting behind it, hence the static empty list when there is no
// provider. Handlers that run later copy the entry they need, since the provider may have replaced
// its list by then.
const std::vector<ProjectSummary>& HomeScreen::books() const
{
    static const std::vector<ProjectSummary> none;
    return m_deps.projects ? m_deps.projects->projects() : none;
}

// Brings the bars, the badge and the floating buttons in line with selection, width and rights. It
// leaves the body alone, so it is cheap enough to run on every resize.
void HomeScreen::refreshFrame()
{
    const AppLocalizations& t = uiTexts(this);
    const bool narrow = isNarrow();
    m_bars->setCurrentWidget(m_selectionMode ? m_selectionBar : m_normalBar);
    m_bars->setFixedHeight(m_bars->currentWidget()->sizeHint().height());
    m_selectionTitle->setText(t.homeSelectedCount(m_selectedIds.size()));
    m_maker->setVisible(!narrow);
    // One badge on the menu button stands for the feedback, cloud and print order states together.
    m_menuIcon->setBadge(overflowMenuBadge(m_deps.feedbackBadge, m_deps.cloud, m_deps.pod));

    if (narrow) {
        m_demoFab->setText(QStringLiteral("▤"));
        m_demoFab->setFixedSize(44, 44);
        // A radius of 22 is half the side of 44, which makes the button a circle.
        m_demoFab->setStyleSheet(filledFabSheet(QStringLiteral("border-radius: 22px;")));
    } else {
        m_demoFab->setText(QStringLiteral("+ ") + t.homeDemoButton());
        // setFixedSize() in the narrow case pins minimum and maximum. Both must be released first,
        // or the button would keep its width of 44 and cut off the text.
        m_demoFab->setMinimumSize(0, 0);
        m_demoFab->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        m_demoFab->setFixedHeight(48);
        m_demoFab->setStyleSheet(filledFabSheet(QStringLiteral("border-radius: 16px; padding: 0 18px;")));
    }
    m_demoFab->setToolTip(t.homeDemoButton());
    // Without a cloud there are no roles, and the books may be edited.
    const bool canEdit = !m_deps.cloud || m_deps.cloud->canEdit();
    // Hidden as well while the empty page shows its own buttons, so the same offers do not appear
    // twice.
    m_fabRow->setVisible(canEdit && !m_emptyActionsVisible && !m_selectionMode);
    // Text, size or width may have changed above, and the row is anchored by its right and bottom
    // edges.
    placeFloatingButtons();
}

bool HomeScreen::floatingButtonsShown() const
{
    // Asks for the row's own state and not for isVisible(), so the answer is right even while the
    // screen itself is not shown.
    return !m_fabRow->isHidden();
}

void HomeScreen::placeFloatingButtons()
{
    // The layout must take in changed button sizes before the hint is read. In a screen of 1000 by
    // 700 a row of 260 by 48 goes to x 716 and y 628, which leaves 24 pixels to the right and
    // below.
    m_fabRow->adjustSize();
    const QSize s = m_fabRow->sizeHint();
    m_fabRow->setGeometry(width() - s.width() - 24, height() - s.height() - 24, s.width(), s.height());
    m_fabRow->raise();
}

void HomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateLayoutMode();
}

void HomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // isNarrow() asks the window, and the screen may have been sized before it sat in its final
    // one, so the check is repeated when it shows.
    updateLayoutMode();
}

// Compares the window with what was last built. Crossing the narrow limit rebuilds the shelf; a
// height that only changes the header's form replaces the header; otherwise just the frame is
// brought up to date.
void HomeScreen::updateLayoutMode()
{
    const bool narrow = isNarrow();
    // The toolbar is asked too, since at the first call m_narrowShown may already match while the
    // toolbar has not been set.
    if (narrow != m_narrowShown || m_toolbar->isNarrow() != narrow) {
        m_narrowShown = narrow;
        m_toolbar->setNarrow(narrow);
        // The canvas gets its new tile size even when another page is showing, so it is right when
        // the shelf returns.
        m_canvas->setTiles(effectiveTileSize(), narrow ? 12 : 16);
        if (m_bodyKind == QLatin1String("shelf"))
            rebuildShelf();
    } else if (m_header && m_header->isCompact() != headerCompact() && m_bodyKind == QLatin1String("shelf")) {
        // The header was built for another window height (often before the
        // first resize): only the header is made anew.
        HomeHeader* old = m_header;
        HomeHeader* fresh = makeHeader();
        // replaceWidget() returns the old layout item, which then belongs to the caller. The old
        // header itself stays a child of its parent and is removed separately.
        delete m_shelfTop->layout()->replaceWidget(old, fresh);
        old->hide();
        old->deleteLater();
    }
    refreshFrame();
    // A taller window shows more tiles; they are built once the layout settled.
    QTimer::singleShot(0, m_canvas, [this] { m_canvas->materialize(); });
    // Deferred like the cards, because the position of the action row is final only after the
    // layout has run.
    QTimer::singleShot(0, this, &HomeScreen::syncEmptyActionsVisibility);
}

// Keeps track of whether the empty page's own buttons can be seen. Once they scroll out of the
// window the floating buttons come back, so there is still a way to start a book.
void HomeScreen::syncEmptyActionsVisibility()
{
    bool visible = false;
    if (m_bodyKind == QLatin1String("empty") && m_emptyActions && m_emptyActions->isVisible()) {
        const QWidget* win = window();
        const int top = m_emptyActions->mapTo(win, QPoint(0, 0)).y();
        // A partly visible row counts: in a window 700 pixels high a row starting at 680 is
        // visible, one starting at 700 is not.
        visible = top + m_emptyActions->height() > 0 && top < win->height();
    }
    // The frame is refreshed on a change only, as this method runs with every scroll step of the
    // empty page.
    if (visible != m_emptyActionsVisible) {
        m_emptyActionsVisible = visible;
        refreshFrame();
    }
}

// --- HomeScreen: body ---------------------------------------------------------

QString HomeScreen::bodyKind() const
{
    return m_bodyKind;
}

void HomeScreen::rebuild()
{
    const bool loading = m_deps.projects && m_deps.projects->loading();
    // Without a project list there is no loading, no error and no book, so the body becomes the
    // empty page.
    const std::optional<QString> error = m_deps.projects ? m_deps.projects->error() : std::nullopt;
    const std::vector<ProjectSummary>& list = books();
    // The search texts are folded once per list, not on every keystroke.
    m_model.index(list);

    QString kind;
    // Loading wins over everything else. An error takes the page only when there is no book to
    // show, so a failed refresh leaves the known books usable.
    if (loading)
        kind = QStringLiteral("loading");
    else if (error && list.empty())
        kind = QStringLiteral("error");
    else if (list.empty())
        kind = QStringLiteral("empty");
    else
        kind = QStringLiteral("shelf");

    // Every page but the shelf is made anew.
    for (int i = m_body->count() - 1; i >= 0; --i) {
        // Counting down keeps the remaining indices valid while pages are removed. removeWidget()
        // does not delete the page, and deletion has to wait because the click on its retry button
        // may have led here.
        QWidget* page = m_body->widget(i);
        if (page != m_shelfScroll) {
            m_body->removeWidget(page);
            page->hide();
            page->deleteLater();
        }
    }
    // It pointed into a page that is now waiting for its deletion; buildEmptyState() sets it again
    // if needed.
    m_emptyActions = nullptr;
    m_bodyKind = kind;
    if (kind == QLatin1String("loading")) {
        auto* grid = new SkeletonBookGrid(8, nullptr, &m_timers);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(new ContentWidth(grid, kHomeMaxContentWidth));
        m_body->addWidget(scroll);
        m_body->setCurrentWidget(scroll);
    } else if (kind == QLatin1String("error")) {
        // The kind is "error" only when the error has a value, so it can be read here.
        QWidget* page = buildLoadError(*error);
        m_body->addWidget(page);
        m_body->setCurrentWidget(page);
    } else if (kind == QLatin1String("empty")) {
        QWidget* page = buildEmptyState();
        m_body->addWidget(page);
        m_body->setCurrentWidget(page);
    } else {
        maybeAutoOpen(list);
        rebuildShelf();
        m_body->setCurrentWidget(m_shelfScroll);
    }
    refreshFrame();
    QTimer::singleShot(0, this, &HomeScreen::syncEmptyActionsVisibility);
}

// Renews what stands above the toolbar, then the groups. Used when the search starts or ends, the
// status filter or selection changes, or the window crosses the narrow limit; lesser changes go to
// rebuildGroups() alone.
void HomeScreen::rebuildShelf()
{
    const AppLocalizations& t = uiTexts(this);
    const std::vector<ProjectSummary>& list = books();
    clearHomeLayout(m_shelfTop);
    // The widgets behind these pointers were just cleared away, so they are reset even when no new
    // ones follow.
    m_continueCard = nullptr;
    m_autoOpenRow = nullptr;
    auto* top = static_cast<QVBoxLayout*>(m_shelfTop->layout());
    // The continue card belongs to the undisturbed shelf: a search or a running selection hides
    // it. The tip card also needs the status filter to be "all".
    const bool continueShown = m_model.query.trimmed().isEmpty() && !m_selectionMode && !list.empty();
    const bool tipShown = continueShown && m_model.statusFilter == QLatin1String("all");
    // Without settings the greeting shows but the tips do not, since the tip card is given the
    // settings to work with.
    const bool showGreeting = !m_deps.settings || m_deps.settings->showGreeting();
    const bool showTips = m_deps.settings && m_deps.settings->pumTips();
    // Stays null when the greeting is off, which keeps updateLayoutMode() from replacing a header
    // that is no longer there.
    m_header = nullptr;
    if (showGreeting)
        top->addWidget(makeHeader());
    if (tipShown && !isNarrow() && showTips)
        top->addWidget(new PumTipCard(int(list.size()), m_deps.settings, m_shelfTop));
    if (continueShown) {
        // Takes the first book of the provider's list, whatever sort order is chosen for the shelf
        // below.
        auto* card = new ContinueCard(list.front(), coverOf(list.front()), isNarrow(), m_shelfTop);
        m_continueCard = card;
        // Copied for the click, which may come after the list has been replaced.
        const ProjectSummary first = list.front();
        connect(card, &ContinueCard::openRequested, this, [this, first] { openEditor(first); });
        top->addWidget(card);
        auto* row = new QWidget(m_shelfTop);
        row->setObjectName(QStringLiteral("autoOpenRow"));
        m_autoOpenRow = row;
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(4, 0, 4, 0);
        rl->addWidget(new QLabel(QStringLiteral("↻"), row));
        auto* text = new QLabel(t.homeAutoOpen(), row);
        text->setWordWrap(true);
        rl->addWidget(text, 1);
        auto* sw = new QCheckBox(row);
        sw->setObjectName(QStringLiteral("autoOpenSwitch"));
        // Set before the signal is connected, so showing the stored state does not count as a
        // change by the user.
        sw->setChecked(m_autoOpenLast);
        sw->setAccessibleName(t.homeAutoOpen());
        connect(sw, &QCheckBox::toggled, this, &HomeScreen::setAutoOpenLast);
        rl->addWidget(sw);
        top->addWidget(row);
    }
    rebuildGroups();
}

// Creates the header and makes it the current one; the caller still has to put it into the layout.
// The hour is read here, so the greeting belongs to the time of the last build.
HomeHeader* HomeScreen::makeHeader()
{
    auto* header = new HomeHeader(books(), QTime::currentTime().hour(), headerCompact(), m_shelfTop);
    m_header = header;
    connect(header, &HomeHeader::closeRequested, this, [this] {
        // The header is not removed here: it goes with the next rebuild, which reads this setting.
        if (m_deps.settings)
            m_deps.settings->setShowGreeting(false);
    });
    return header;
}

ContinueCard* HomeScreen::continueCard() const
{
    return m_continueCard;
}

QWidget* HomeScreen::autoOpenRow() const
{
    return m_autoOpenRow;
}

// Filters, groups and sorts through the model and hands the result to the canvas. The toolbar and
// the widgets above it are not touched, so typing goes on undisturbed.
void HomeScreen::rebuildGroups()
{
    std::vector<ShelfGroup> groups = m_model.shelf(books());
    // The entries are tested and not the number of groups, since a group may be there without any
    // book.
    const bool any = std::any_of(groups.begin(), groups.end(), [](const ShelfGroup& g) { return !g.entries.empty(); });
    m_noMatches->setVisible(!any);
    m_canvas->setVisible(any);
    m_canvas->setTiles(effectiveTileSize(), isNarrow() ? 12 : 16);
    // Without a match the canvas gets an empty list, so the cards of the earlier result are
    // dropped and not merely hidden.
    m_canvas->setGroups(any ? std::move(groups) : std::vector<ShelfGroup>{}, m_model.group != QLatin1String("none"));
}

// Sums up as text what makeCard() puts on a card. A value that changes the card must appear here
// too, or the canvas would keep the old card after a change.
QString HomeScreen::cardLook(const ProjectSummary& entry)
{
    const Project& b = entry.project;
    // Empty until the look-up has ended. The path then changes the text, and that is how a card
    // gets its cover.
    const std::optional<QString> cover = coverOf(entry);
    const bool canEdit = !m_deps.cloud || m_deps.cloud->canEdit();
    QString look;
    // The closing flags are written as 0 or 1 in a row: an editable, unselected card in a wide
    // window with print ordering available ends in 10001.
    QTextStream(&look) << b.title << '|' << b.updatedAt.microsecondsSinceEpoch() << '|' << entry.sceneCount << '|'
                       << entry.illustratedSceneCount << '|' << b.status << '|' << b.textStatus << '|' << b.locked
                       << '|' << cover.value_or(QString()) << '|' << canEdit << m_selectionMode
                       << m_selectedIds.contains(b.id) << isNarrow() << printOrderingAvailable();
    return look;
}

ProjectCard* HomeScreen::makeCard(const ProjectSummary& entry, QWidget* parent)
{
    // The handlers below run long after this call, when the entry's list may have been replaced,
    // so they work on a copy.
    const ProjectSummary copy = entry;
    ProjectCardOptions options;
    // These options and cardLook() must be extended together.
    options.canEdit = !m_deps.cloud || m_deps.cloud->canEdit();
    options.selectionMode = m_selectionMode;
    options.selected = m_selectedIds.contains(copy.project.id);
    options.narrow = isNarrow();
    options.printAvailable = printOrderingAvailable();
    options.coverPath = coverOf(copy);
    auto* card = new ProjectCard(copy, options, m_timers, parent);
    connect(card, &ProjectCard::renameRequested, this, [this, copy] { renameBook(copy); });
    connect(card, &ProjectCard::deleteRequested, this, [this, copy] { deleteBook(copy); });
    connect(card, &ProjectCard::orderRequested, this, [this, copy] { orderBook(copy); });
    connect(card, &ProjectCard::openRequested, this, [this, copy] { openEditor(copy); });
    connect(card, &ProjectCard::presentRequested, this, [this, copy] { openCinema(copy); });
    connect(card, &ProjectCard::toggleRequested, this, [this, id = copy.project.id] { toggleSelect(id); });
    return card;
}

QStringList HomeScreen::titles() const
{
    QStringList out;
    // The canvas keeps its last groups while another page is shown, so the body kind decides
    // whether they count.
    if (m_bodyKind != QLatin1String("shelf"))
        return out;
    const AppLocalizations& t = uiTexts(this);
    for (const ProjectSummary* s : m_canvas->entries())
        out << (s->project.title.trimmed().isEmpty() ? t.homeUntitled() : s->project.title.trimmed());
    return out;
}

QStringList HomeScreen::groupHeadings() const
{
    return m_canvas->headings();
}

QList<ProjectCard*> HomeScreen::cards() const
{
    return m_canvas->cards();
}

ProjectCard* HomeScreen::revealCard(const QString& bookId)
{
    return m_canvas->reveal(bookId);
}

int HomeScreen::gridColumns() const
{
    // The canvas would name a column count for its width even without books; that case answers 0.
    return m_canvas->isEmpty() ? 0 : m_canvas->columns();
}

// Builds the page for a shelf without books; the caller adds it to the body. It also sets
// m_emptyActions, whose visibility decides whether the floating buttons are shown.
QWidget* HomeScreen::buildEmptyState()
{
    const AppLocalizations& t = uiTexts(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->addWidget(new EmptyState(QStringLiteral("▤"), t.homeEmptyTitle(), t.homeEmptyMessage(),
                                     QStringLiteral("assets/ui/leer-buecher.webp"), page),
                      1);
    auto* tip = new QFrame(page);
    tip->setObjectName(QStringLiteral("emptyTip"));
    // The selector names the frame, so the background and the round corners do not pass to the
    // mascot and the label inside.
    tip->setStyleSheet(QStringLiteral("#emptyTip { border-radius: 12px; background: %1; }")
                           .arg(uicolor::withAlpha(uicolor::primary(this), 0.10).name(QColor::HexArgb)));
    auto* tl = new QHBoxLayout(tip);
    tl->addWidget(new PumMascot(40, tip));
    auto* tipText = new QLabel(t.homeEmptyTip(), tip);
    tipText->setWordWrap(true);
    QFont tf = tipText->font();
    tf = uifont::grown(tf, -1, 6.0);
    tipText->setFont(tf);
    tl->addWidget(tipText, 1);
    // A wrapped label in a centred box gets no height for its width by
    // itself; the box takes a fixed width and the text the height it needs there.
    tip->setFixedWidth(560);
    // The width of 560 less the mascot's 40 and another 40 leaves 480, the width for which the
    // text's height is worked out.
    tipText->setMinimumHeight(tipText->heightForWidth(560 - 40 - 40));
    layout->addWidget(tip, 0, Qt::AlignHCenter);

    m_emptyActions = new QWidget(page);
    m_emptyActions->setObjectName(QStringLiteral("emptyActions"));
    auto* actions = new QHBoxLayout(m_emptyActions);
    actions->addStretch(1);
    auto* demo = new QPushButton(t.homeCreateDemo(), m_emptyActions);
    demo->setDefault(true);
    connect(demo, &QPushButton::clicked, this, &HomeScreen::createDemoProject);
    actions->addWidget(demo);
    auto* wizard = new QPushButton(t.homeNewBook(), m_emptyActions);
    connect(wizard, &QPushButton::clicked, this, &HomeScreen::openWizard);
    actions->addWidget(wizard);
    auto* import = new QPushButton(t.homeImportZip(), m_emptyActions);
    connect(import, &QPushButton::clicked, this, &HomeScreen::importBook);
    actions->addWidget(import);
    actions->addStretch(1);
    layout->addWidget(m_emptyActions);
    scroll->setWidget(page);
    // Scrolling can carry the action row out of the window or back into it.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &HomeScreen::syncEmptyActionsVisibility);
    return scroll;
}

QWidget* HomeScreen::buildLoadError(const QString& error)
{
    const AppLocalizations& t = uiTexts(this);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* icon = new QLabel(QStringLiteral("⚠"), page);
    QFont f = icon->font();
    f.setPixelSize(40);
    icon->setFont(f);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* text = new QLabel(t.homeLoadError(), page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* detail = new QLabel(error, page);
    detail->setObjectName(QStringLiteral("loadErrorText"));
    // The message may contain angle brackets, which a label would otherwise take for markup.
    detail->setTextFormat(Qt::PlainText);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    layout->addWidget(detail);
    auto* retry = new QPushButton(QStringLiteral("↻ ") + t.homeRetry(), page);
    // The page is not changed by the click itself; the provider's next signal leads to rebuild(),
    // which replaces it.
    connect(retry, &QPushButton::clicked, this, &HomeScreen::refreshList);
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// Also called when a book page is destroyed. It only asks the provider for the list; the display
// follows with its changed signal.
void HomeScreen::refreshList()
{
    if (m_deps.projects)
        m_deps.projects->refresh();
}

// --- HomeScreen: choices ------------------------------------------------------

void HomeScreen::setQuery(const QString& text)
{
    // Read before the query is overwritten. Going from an empty search to "dr" renews the whole
    // shelf, from "dr" to "dra" only the groups; a few blanks still count as no search.
    const bool hadQuery = !m_model.query.trimmed().isEmpty();
    m_model.query = text;
    // The continue card and tip depend on whether there is a search.
    if (hadQuery != !text.trimmed().isEmpty())
        rebuildShelf();
    else
        rebuildGroups();
}

void HomeScreen::setStatusFilter(const QString& value)
{
    m_model.statusFilter = value.isEmpty() ? QStringLiteral("all") : value;
    if (m_deps.prefs)
        m_deps.prefs->setString(QStringLiteral("home.statusFilter"), m_model.statusFilter);
    // The toolbar is told as well, so it shows the right choice even when the call did not come
    // from it.
    m_toolbar->showChoices(m_model.statusFilter, m_model.group, m_model.sort, m_tileSize);
    // The tip card depends on this filter, so the part above the toolbar has to be renewed too.
    rebuildShelf();
}

void HomeScreen::setGroup(const QString& key)
{
    m_model.group = key.isEmpty() ? QStringLiteral("none") : key;
    if (m_deps.prefs)
        m_deps.prefs->setString(QStringLiteral("home.group"), m_model.group);
    m_toolbar->showChoices(m_model.statusFilter, m_model.group, m_model.sort, m_tileSize);
    // Nothing above the toolbar depends on the grouping, so the groups are enough.
    rebuildGroups();
}

void HomeScreen::setSort(const QString& key)
{
    m_model.sort = key;
    if (m_deps.prefs)
        m_deps.prefs->setString(QStringLiteral("home.sort"), key);
    m_toolbar->showChoices(m_model.statusFilter, m_model.group, m_model.sort, m_tileSize);
    rebuildGroups();
}

void HomeScreen::setTileSize(int size)
{
    // Keeps the size within 0 to 2, so a 5 becomes 2 before it is stored or used.
    m_tileSize = std::clamp(size, 0, 2);
    if (m_deps.prefs)
        m_deps.prefs->setFraction(QStringLiteral("home.tileSize"), m_tileSize);
    m_toolbar->showChoices(m_model.statusFilter, m_model.group, m_model.sort, m_tileSize);
    // Only the canvas is laid out anew. In a narrow window the effective size stays 0: the choice
    // is kept, but nothing moves until the window gets wider.
    m_canvas->setTiles(effectiveTileSize(), isNarrow() ? 12 : 16);
}

void HomeScreen::setAutoOpenLast(bool on)
{
    if (on == m_autoOpenLast)
        return;
    m_autoOpenLast = on;
    if (m_deps.prefs)
        m_deps.prefs->setFlag(QStringLiteral("home.autoOpenLast"), on);
    // Switching this on over a visible shelf opens the first book at once, unless this screen has
    // opened one by itself before.
    if (m_bodyKind == QLatin1String("shelf"))
        maybeAutoOpen(books());
}

void HomeScreen::maybeAutoOpen(const std::vector<ProjectSummary>& list)
{
    // At most once per screen: later rebuilds, or switching the option off and on again, open
    // nothing.
    if (!m_autoOpenLast || m_autoOpened || list.empty())
        return;
    // Set before the deferred step runs, so another rebuild in the meantime does not queue a
    // second opening.
    m_autoOpened = true;
    const ProjectSummary first = list.front();
    // Waits until the running rebuild has ended, and opens the book only if the screen is visible
    // by then.
    QTimer::singleShot(0, this, [this, first] {
        if (shown())
            openEditor(first);
    });
}

// --- HomeScreen: selection ------------------------------------------------------

void HomeScreen::toggleSelect(const QString& id)
{
    // The first marked book starts the selection and removing the last one ends it: marking A
    // gives [A], marking A again gives an empty list and the normal bar.
    m_selectionMode = true;
    if (m_selectedIds.contains(id))
        m_selectedIds.removeAll(id);
    else
        m_selectedIds.append(id);
    if (m_selectedIds.isEmpty())
        m_selectionMode = false;
    refreshFrame();
    // The whole shelf is renewed, because the continue card is hidden during a selection.
    rebuildShelf();
}

void HomeScreen::exitSelection()
{
    m_selectionMode = false;
    m_selectedIds.clear();
    refreshFrame();
    // After a deletion the last book may be gone and another page on show, which has no shelf to
    // rebuild.
    if (m_bodyKind == QLatin1String("shelf"))
        rebuildShelf();
}

void HomeScreen::deleteSelected()
{
    if (!ensureCanEdit())
        return;
    // Copied, so the run deletes the books that were selected when the question was asked,
    // whatever is marked later.
    const QStringList ids = m_selectedIds;
    if (ids.isEmpty() || !m_deps.projects)
        return;
    const AppLocalizations& t = uiTexts(this);
    ConfirmOptions options;
    options.destructive = true;
    QPointer<HomeScreen> self(this);
    onAnswered(m_dialogs->confirm(this, t.homeDeleteSelectedMessage(), t.homeDeleteSelectedTitle(ids.size()), options), this,
                    [self, ids](bool confirmed) {
                        if (!self || !confirmed)
                            return;
                        // One deletion after the other; the first failure ends the run. The
                        // step holds itself weakly, each pending deletion holds it strongly.
                        auto step = std::make_shared<std::function<void(int)>>();
                        std::weak_ptr<std::function<void(int)>> weakStep = step;
                        *step = [self, ids, weakStep](int index) {
                            if (!self)
                                return;
                            // Past the last id: with three books the steps 0, 1 and 2 delete and
                            // step 3 ends the selection.
                            if (index >= ids.size()) {
                                self->exitSelection();
                                emit self->operationFinished();
                                return;
                            }
                            // The continuation gets this strong copy, which keeps the chain alive
                            // after the handler that started it has returned.
                            auto next = weakStep.lock();
                            // With the application as context the continuation runs in the main
                            // thread and does not depend on the screen's life, hence the check of
                            // self inside.
                            self->m_deps.projects->deleteProject(ids.at(index))
                                .then(QCoreApplication::instance(), [self, next, index, id = ids.at(index)](QFuture<void> done) {
                                    if (!self)
                                        return;
                                    try {
                                        // The deletion has ended already, so this does not wait;
                                        // it rethrows the exception of a failed one.
                                        done.waitForFinished();
                                    } catch (...) {
                                        qWarning().noquote() << QStringLiteral("Löschen von %1 fehlgeschlagen: %2")
                                                                    .arg(id, errorSnackText(std::current_exception()));
                                        // The selection stays in place after a failure, and the
                                        // end of the run is still reported.
                                        emit self->operationFinished();
                                        return;
                                    }
                                    if (next)
                                        (*next)(index + 1);
                                });
                        };
                        (*step)(0);
                    });
}

// Asks the cloud at the moment of the action, since a card or a selection may date from before the
// rights changed. It shows the message itself, so callers just return on false.
bool HomeScreen::ensureCanEdit()
{
    if (!m_deps.cloud || !m_deps.cloud->isReadOnlySession())
        return true;
    showSnack(this, uiTexts(this).homeReadOnly(), SnackKind::error);
    return false;
}

// --- HomeScreen: menus ----------------------------------------------------------

QStringList HomeScreen::menuValues(bool compact) const
{
    // Entries of screens that are not wired (the account) are not offered;
    // settings, authors, feedback, print orders and the role switch come with their openers.
    const bool authors = bool(m_deps.bookEditor.navigator.offers<AuthorManagerRoute>());
    // An empty string stands for a separator. When none of the optional entries applies, the list
    // is import, appearance, a separator, guide and about.
    QStringList out;
    // In a wide window the authors come first; in a compact menu they follow further down, after
    // the role switch.
    if (authors && !compact)
        out << QStringLiteral("authors");
    out << QStringLiteral("import");
    if (m_deps.settings && m_deps.settings->useRemoteControl() &&
        m_deps.bookEditor.navigator.offers<RemoteControlRoute>())
        out << QStringLiteral("remote");
    out << QStringLiteral("appearance");
    // An administrator may switch roles even while the session runs in another one.
    const auto offered = [this](HomeHost::Screen screen) { return m_deps.host && m_deps.host->offers(screen); };
    if (offered(HomeHost::Screen::roleSwitch) && m_deps.cloud && m_deps.cloud->isAdminProfile())
        out << QString() << QStringLiteral("role");
    if (authors && compact)
        out << QStringLiteral("authors");
    if (offered(HomeHost::Screen::settings))
        out << QStringLiteral("settings");
    if (offered(HomeHost::Screen::feedback) && m_deps.cloud && m_deps.cloud->isTester())
        out << QStringLiteral("feedback");
    out << QString() << QStringLiteral("guide");
    // Put in front after the others, so the print orders stand above the authors too.
    if (m_deps.pod && m_deps.pod->isEnabled())
        out.prepend(QStringLiteral("orders"));
    if (hasWhatsNew())
        out << QStringLiteral("whatsnew");
    out << QStringLiteral("about");
    return out;
}

void HomeScreen::showMenu(QWidget* anchor, bool compact)
{
    const AppLocalizations& t = uiTexts(this);
    auto* menu = new ValueMenu(this);
    for (const QString& value : menuValues(compact)) {
        if (value.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QString text;
        QString glyph;
        if (value == QLatin1String("orders")) {
            text = t.bookFrameMenuOrders();
            glyph = QStringLiteral("🚚");
            // No provider or a count of zero leaves the entry without an addition.
            if (const int unseen = m_deps.pod ? m_deps.pod->unseenOrderChanges() : 0; unseen > 0)
                text += QStringLiteral("   ") + t.homeMenuFeedbackNew(unseen);
        } else if (value == QLatin1String("authors")) {
            text = t.settingsScrAuthorsTitle();
            glyph = QStringLiteral("👥");
        } else if (value == QLatin1String("import")) {
            text = t.homeMenuImport();
            glyph = QStringLiteral("⇩");
        } else if (value == QLatin1String("remote")) {
            text = t.homeMenuRemote();
            glyph = QStringLiteral("📱");
        } else if (value == QLatin1String("appearance")) {
            text = t.homeMenuAppearance();
            glyph = QStringLiteral("◐");
        } else if (value == QLatin1String("role")) {
            text = t.homeMenuSwitchRole();
            glyph = QStringLiteral("⇄");
        } else if (value == QLatin1String("settings")) {
            text = t.settingsScrMenuEntry();
            glyph = QStringLiteral("⚙");
        } else if (value == QLatin1String("feedback")) {
            text = t.bookFrameMenuFeedback();
            glyph = QStringLiteral("💬");
            if (const int unseen = m_deps.feedbackBadge ? m_deps.feedbackBadge->count() : 0; unseen > 0)
                text += QStringLiteral("   ") + t.homeMenuFeedbackNew(unseen);
        } else if (value == QLatin1String("guide")) {
            text = t.homeMenuGuide();
            glyph = QStringLiteral("➜");
        } else if (value == QLatin1String("whatsnew")) {
            text = t.homeMenuWhatsNew();
            glyph = QStringLiteral("✦");
        } else if (value == QLatin1String("about")) {
            text = t.homeMenuAbout();
            glyph = QStringLiteral("ℹ");
        }
        // The value is stored with the action and comes back as the choice, so the visible text
        // may change with language and count.
        QAction* action = menu->addValueAction(value, QIcon(), glyph + QStringLiteral("  ") + text);
        if (value == QLatin1String("role")) {
            // The role switch stands out from the everyday entries.
            QFont strong = action->font();
            strong.setBold(true);
            action->setFont(strong);
        }
    }
    menu->chooseThen(anchor->mapToGlobal(QPoint(0, anchor->height())), this,
                     [this, menu](std::optional<QString> chosen) {
                         // Deleted later, because the menu is still reporting its choice here. A
                         // menu closed without a choice gives no value.
                         menu->deleteLater();
                         if (chosen)
                             runMenuValue(*chosen);
                     });
}

// Takes the values listed by menuValues(); an unknown one does nothing. The theme and the host's
// screens are checked again here, so a direct call with a value that is not offered has no effect
// for them.
void HomeScreen::runMenuValue(const QString& value)
{
    if (value == QLatin1String("orders"))
        openOrders();
    else if (value == QLatin1String("authors")) {
        if (m_deps.bookEditor.navigator.offers<AuthorManagerRoute>())
            m_deps.bookEditor.navigator.open(this, AuthorManagerRoute{});
    }
    else if (value == QLatin1String("import"))
        importBook();
    else if (value == QLatin1String("remote"))
        m_deps.bookEditor.navigator.open(this, RemoteControlRoute{});
    else if (value == QLatin1String("appearance")) {
        if (m_deps.theme)
            showAppearanceSheet(this, *m_deps.theme);
    }
    else if (value == QLatin1String("role")) {
        if (m_deps.host && m_deps.host->offers(HomeHost::Screen::roleSwitch))
            m_deps.host->switchRole(this);
    }
    else if (value == QLatin1String("settings")) {
        if (m_deps.host && m_deps.host->offers(HomeHost::Screen::settings))
            m_deps.host->showSettings(this);
    }
    else if (value == QLatin1String("feedback")) {
        if (m_deps.host && m_deps.host->offers(HomeHost::Screen::feedback))
            m_deps.host->showFeedback(this);
    }
    else if (value == QLatin1String("guide"))
        m_dialogs->welcome(this, false);
    else if (value == QLatin1String("whatsnew"))
        showWhatsNewDialog(this);
    else if (value == QLatin1String("about"))
        showAboutDialog(this);
}

// --- HomeScreen: start-up -------------------------------------------------------

void HomeScreen::runStartupDialogs()
{
    // Runs once per screen. Without preferences there is no place to note that the guide was seen,
    // so no start-up dialog appears.
    if (m_startupRan || !m_deps.prefs)
        return;
    m_startupRan = true;
    QPointer<HomeScreen> self(this);
    // One after the other: the news wait for the guide's answer and are told whether the guide was
    // shown.
    onAnswered(maybeWelcome(), this, [self](bool shown) {
        if (self)
            self->maybeWhatsNew(shown);
    });
}

QFuture<bool> HomeScreen::maybeWelcome()
{
    if (m_deps.prefs->flag(QStringLiteral("seen.welcome"), false))
        return QtFuture::makeReadyFuture(false);
    // Marked before the guide shows, so that it never comes twice, even when
    // the program ends while it is open.
    m_deps.prefs->setFlag(QStringLiteral("seen.welcome"), true);
    QPointer<HomeScreen> self(this);
    // The future ends only after the guide was closed and its choice started, so the news cannot
    // open over the guide.
    return answerLater<bool>([&](auto shown) {
        onAnswered(m_dialogs->welcome(this, true), this, [self, shown](WelcomeAction action) {
            if (!self)
                return;
            switch (action) {
            case WelcomeAction::blankBook:
                self->createBlankBook();
                break;
            case WelcomeAction::wizard:
                self->openWizard();
                break;
            case WelcomeAction::demoBook:
                self->createDemoProject();
                break;
            case WelcomeAction::none:
                break;
            }
            // True even when the guide was closed without a choice: it tells that the guide was
            // shown, not what was answered.
            shown(true);
        });
    });
}

// Needs the preferences, which runStartupDialogs() has checked before it starts this chain.
void HomeScreen::maybeWhatsNew(bool guideShown)
{
    if (const auto since = takeWhatsNewOffer(*m_deps.prefs, guideShown))
        m_dialogs->whatsNew(this, *since);
}

// --- HomeScreen: one book's menu -------------------------------------------------

QString HomeScreen::coverKey(const ProjectSummary& entry)
{
    // For book b1 with the cover a.png, changed at 5, the key is b1|a.png|5. The time makes a
    // saved change look the cover up again, even if the file name stayed the same.
    return entry.project.id + QLatin1Char('|') + entry.project.coverImageFile.value_or(QString()) + QLatin1Char('|')
        + QString::number(entry.project.updatedAt.microsecondsSinceEpoch());
}

// Answers at once from the cache. On a miss it queues a look-up and gives no cover for now, so
// building cards does not wait for the repository.
std::optional<QString> HomeScreen::coverOf(const ProjectSummary& entry)
{
    if (!m_deps.repository || !entry.project.coverImageFile || entry.project.coverImageFile->isEmpty())
        return std::nullopt;
    const QString key = coverKey(entry);
    // A stored "no cover" is an answer as well, so a failed look-up is not repeated until the key
    // changes.
    if (const auto it = m_coverPaths.constFind(key); it != m_coverPaths.constEnd())
        return *it;
    // Asked again while its answer is on the way (the shelf builds cards as
    // it scrolls and lays out): one look-up is enough.
    if (m_coversInFlight.contains(key))
        return std::nullopt;
    // Keyed, so a second request before the run replaces the first and does not add another.
    m_coversQueued.insert(key, {entry.project.id, *entry.project.coverImageFile});
    // One run serves all misses of a pass: 20 new cards lead to a single call with 20 keys. While
    // a run is going nothing is scheduled, and the misses wait in the queue.
    if (!m_coversResolving)
        QTimer::singleShot(0, this, &HomeScreen::resolveCovers);
    m_coversResolving = true;
    return std::nullopt;
}

void HomeScreen::resolveCovers()
{
    ProjectRepository* repo = m_deps.repository;
    // Empties the queue in one step; what is asked for during the run collects for the next one.
    const auto queued = std::exchange(m_coversQueued, {});
    if (!repo || queued.isEmpty()) {
        // The flag must be cleared here as well, or coverOf() would not schedule another run.
        m_coversResolving = false;
        return;
    }
    for (auto it = queued.cbegin(); it != queued.cend(); ++it)
        m_coversInFlight.insert(it.key());
    // May run on the executor, so it holds the repository and its own copy of the queue and
    // touches no widget or member.
    auto work = [repo, queued] {
        QHash<QString, std::optional<QString>> found;
        for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
            try {
                found.insert(it.key(), repo->resolveImage(it->first, it->second));
            } catch (...) {
                // A failure counts as "no cover" for this book alone, so the other results of the
                // batch are kept.
                found.insert(it.key(), std::nullopt);
            }
        }
        return found;
    };
    const auto take = [this](QHash<QString, std::optional<QString>> found) {
        // Cleared before the cards are renewed, because that can call coverOf() again, which then
        // schedules the next run itself.
        m_coversResolving = false;
        bool any = false;
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            m_coversInFlight.remove(it.key());
            // Results without a cover are stored too; they tell coverOf() not to ask again.
            m_coverPaths.insert(it.key(), *it);
            any = any || it->has_value();
        }
        if (any && m_bodyKind == QLatin1String("shelf")) {
            // The cards that got a cover are made anew; the continue card too
            // when its book has one now.
            const std::vector<ProjectSummary>& list = books();
            // The continue card is not part of the canvas, so materialize() alone would leave it
            // without its new cover.
            if (m_continueCard && !list.empty() && found.contains(coverKey(list.front())))
                rebuildShelf();
            else
                m_canvas->materialize();
        }
        // Misses that came up during the run found the flag set and scheduled nothing, so they are
        // started here. If the renewal above has already scheduled a run, the flag is set again
        // and this is skipped.
        if (!m_coversQueued.isEmpty() && !m_coversResolving) {
            m_coversResolving = true;
            QTimer::singleShot(0, this, &HomeScreen::resolveCovers);
        }
    };
    // Without an executor the look-up runs right here, and its result goes the same way.
    if (!m_deps.executor) {
        take(work());
        return;
    }
    // A watcher owned by the screen: an answer that comes after the screen
    // has gone is dropped with it.
    auto* watcher = new QFutureWatcher<QHash<QString, std::optional<QString>>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, take] {
        watcher->deleteLater();
        // A future cancelled before it gave a result finishes with none, and result() must not be
        // called then.
        if (watcher->future().resultCount() > 0)
            take(watcher->result());
        else {
            // The worker went first; the next change asks again.
            m_coversResolving = false;
            // Otherwise these keys would count as under way for good, and their covers would not
            // be asked for again.
            m_coversInFlight.clear();
        }
    });
    // Set after the signal is connected, so even a very quick result is not missed.
    watcher->setFuture(m_deps.executor->run(std::move(work)));
}

bool HomeScreen::printOrderingAvailable() const
{
    const Navigator& o = m_deps.bookEditor.navigator;
    // Both routes are needed because orderBook() opens the consent first and the order screen
    // after it.
    return m_deps.pod && m_deps.pod->isEnabled() && o.offers<OrderPrintedBookRoute>() && o.offers<ExportConsentRoute>();
}

void HomeScreen::renameBook(const ProjectSummary& entry)
{
    if (!ensureCanEdit() || !m_deps.projects)
        return;
    QPointer<HomeScreen> self(this);
    // Copied, since the entry may be gone by the time the title is answered.
    const Project book = entry.project;
    onAnswered(m_dialogs->renameTitle(this, book.title), this, [self, book](std::optional<QString> answer) {
        if (!self || !answer)
            return;
        const QString title = answer->trimmed();
        // A title of blanks alone leaves the book as it is, and no end is reported.
        if (title.isEmpty())
            return;
        self->m_deps.projects->renameProject(book.id, title).then(QCoreApplication::instance(), [self](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                if (self)
                    showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
            }
            // Reported after success and failure alike, but not when the dialog was cancelled.
            if (self)
                emit self->operationFinished();
        });
    });
}

void HomeScreen::deleteBook(const ProjectSummary& entry)
{
    if (!ensureCanEdit() || !m_deps.projects)
        return;
    const AppLocalizations& t = uiTexts(this);
    // The question needs a name even for a book whose title is empty or only blanks.
    const QString title = entry.project.title.trimmed().isEmpty() ? t.homeUntitled() : entry.project.title.trimmed();
    ConfirmOptions options;
    options.destructive = true;
    QPointer<HomeScreen> self(this);
    // The entry belongs to the card's handler and may go with the card while the question is open.
    const QString id = entry.project.id;
    onAnswered(m_dialogs->confirm(this, t.homeDeleteBookMessage(title), t.homeDeleteBookTitle(), options), this, [self, id](bool yes) {
        if (!self || !yes)
            return;
        // The card is not removed here: the shelf follows when the provider reports its changed
        // list.
        self->m_deps.projects->deleteProject(id).then(QCoreApplication::instance(), [self](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                if (self)
                    showSnack(self, errorSnackText(std::current_exception()), SnackKind::error);
            }
            if (self)
                emit self->operationFinished();
        });
    });
}

void HomeScreen::orderBook(const ProjectSummary& entry)
{
    const AppLocalizations& t = uiTexts(this);
    // A copy, since the later steps use it in continuations that may run after the screen has
    // gone.
    const Navigator navigator = m_deps.bookEditor.navigator;
    // Checked at the click, because the service may have been switched off since the card was
    // built.
    if (!printOrderingAvailable()) {
        showSnack(this, t.homeOrderNotSetUp(), SnackKind::info);
        return;
    }
    if (!m_deps.repository || !m_deps.executor)
        return;
    QPointer<HomeScreen> self(this);
    const QString id = entry.project.id;
    // Three steps follow one another: consent, loading the book, the order screen. A refusal or
    // the end of the screen stops the chain before the book is loaded.
    navigator.open(this, ExportConsentRoute{}).then(QCoreApplication::instance(), [self, id, navigator](bool given) {
        if (!self || !given)
            return;
        BookEditorProvider::load(*self->m_deps.repository, *self->m_deps.executor, self->m_deps.images,
                                 self->m_deps.bookEditor.prompts, id, {}, self->m_deps.timers)
            .then(QCoreApplication::instance(), [self, navigator](QFuture<BookEditorProvider::Ptr> done) {
                BookEditorProvider::Ptr book;
                try {
                    // Rethrows the exception of a failed load, which the handler below turns into
                    // a message.
                    book = done.result();
                } catch (...) {
                    if (self) {
                        showSnack(self, uiTexts(self).homeOrderLoadFailed(errorSnackText(std::current_exception())),
                                  SnackKind::info);
                        emit self->operationFinished();
                    }
                    return;
                }
                if (!self) {
                    // The shelf went while the book loaded: close it again.
                    book->dispose();
                    return;
                }
                // The book is let go once the order screen closed and its writes ended.
                navigator.open(self, OrderPrintedBookRoute{book.get(), {}, {}, [book, self] {
                                   // The route carries a plain pointer to the book; this callback
                                   // holds its own Ptr, so the book lives until the order screen
                                   // reports its end.
                                   book->dispose();
                                   if (self)
                                       emit self->operationFinished();
                               }});
            });
    });
}

void HomeScreen::openOrders()
{
    if (!m_deps.pod)
        return;
    PodOrdersDeps deps;
    deps.pod = m_deps.pod;
    deps.prefs = m_deps.prefs;
    deps.timers = m_deps.timers;
    // The orders screen gets the callback only when the host can reorder; otherwise it stays
    // unset.
    if (m_deps.host && m_deps.host->offers(HomeHost::Screen::reorder)) {
        QPointer<HomeScreen> self(this);
        deps.onReorder = [self](const PodOrderRecord& record) {
            if (self)
                self->reorder(record);
        };
    }
    showPodOrdersScreen(this, std::move(deps));
}

void HomeScreen::reorder(const PodOrderRecord& record)
{
    // A shared copy keeps the host alive while the book loads, even if the screen goes first.
    const std::shared_ptr<HomeHost> host = m_deps.host;
    if (!host || !host->offers(HomeHost::Screen::reorder) || !m_deps.repository || !m_deps.executor)
        return;
    QPointer<HomeScreen> self(this);
    // The record is only a reference, so what is needed after loading is taken out of it now.
    const qint64 quantity = record.quantity;
    const QString orderId = record.id;
    BookEditorProvider::load(*m_deps.repository, *m_deps.executor, m_deps.images, m_deps.bookEditor.prompts,
                             record.projectId, {}, m_deps.timers)
        .then(QCoreApplication::instance(), [self, host, quantity, orderId](QFuture<BookEditorProvider::Ptr> done) {
            BookEditorProvider::Ptr book;
            try {
                book = done.result();
            } catch (...) {
                if (self)
                    showSnack(self, uiTexts(self).homeOrderLoadFailed(errorSnackText(std::current_exception())),
                              SnackKind::error);
                return;
            }
            // A book loaded for a screen that has gone has no other user, so it is closed here.
            if (!self) {
                book->dispose();
                return;
            }
            // The print order screen is modal: it returns when it closes.
            host->reorderPrintedBook(self, *book, quantity, orderId);
            // After the modal screen only the book is touched, as this screen may have gone in the
            // meantime.
            book->dispose();
        });
}

// --- HomeScreen: opening books ----------------------------------------------------

void HomeScreen::openEditor(const ProjectSummary& entry)
{
    // The continue card, the shelf cards and the automatic opening come through here, so a session
    // in this role gets the cinema view from them all.
    if (m_deps.cloud && m_deps.cloud->sessionRole() == UserRole::kinomodus) {
        openCinema(entry);
        return;
    }
    openPage(entry.project.id, false, false);
}

void HomeScreen::openCinema(const ProjectSummary& entry)
{
    openPage(entry.project.id, true, false);
}

void HomeScreen::openPage(const QString& bookId, bool cinema, bool assistant)
{
    // Starts from the editor's own set, which brings the navigator and prompts, and then puts the
    // home screen's objects in, so both work on the same repository, open books and providers.
    BookEditorDeps deps = m_deps.bookEditor;
    deps.repository = m_deps.repository;
    deps.executor = m_deps.executor;
    deps.images = m_deps.images;
    deps.openBooks = m_deps.openBooks;
    deps.timers = m_deps.timers;
    deps.prefs = m_deps.prefs;
    deps.cloud = m_deps.cloud;
    deps.settings = m_deps.settings;
    deps.pod = m_deps.pod;
    deps.feedbackBadge = m_deps.feedbackBadge;
    deps.aiUsage = m_deps.aiUsage;
    deps.projectList = m_deps.projects;
    deps.storyTools = m_deps.storyTools;
    deps.cloudConfigured = m_deps.cloudConfigured;
    // The screen is the page's parent, so a page still open is deleted with it; the destructor
    // cuts its signals first.
    auto* page = new BookEditorScreen(deps, bookId, cinema, assistant, this);
    // The shelf shows what the book page changed once it closes.
    connect(page, &QObject::destroyed, this, &HomeScreen::refreshList);
    // This method does not show the page itself; it hands it to whoever listens to the signal.
    emit pageOpened(page);
}

#include "moc_home_screen.cpp"
