/*
 * Lists the book's removable images in groups, lets the user select some, and deletes them after a
 * confirmation. reload() fetches the list into m_items, rebuild() creates a header and an empty
 * tile area per group, layoutGrid() positions them, and buildVisibleTiles() fills the areas near
 * the viewport. Groups refer to images by index into m_items, so replacing that list has to be
 * followed by rebuild(). The selection is held by key and survives regrouping; refreshSelection()
 * carries it to the labels, check boxes and tiles. A deletion clears the selection and runs
 * reload() again.
 */
#include "screens/cleanup/image_cleanup_screen.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "data/safe_paths.h"
#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "services/settings/layout_prefs.h"
#include "widgets/fade_in_image.h"
#include "widgets/image_info_badge.h"
#include "widgets/modal_screen.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

using CleanupImage = BookTrayController::CleanupImage;

namespace {

const QString kCleanupGroupKey = QStringLiteral("cleanup.group");
constexpr int kCleanupHeaderHeight = 36;

/// One listed image: the picture, its print resolution, the selection mark and its size.
class CleanupTile : public QWidget {
public:
    // The tile reports a tap through onTap and leaves its own mark unchanged; the screen updates
    // its selection and calls setSelected() in return.
    CleanupTile(const CleanupImage& item, double pageW, double pageH, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("cleanupTile"));
        setCursor(Qt::PointingHandCursor);
        m_image = new FadeInImageFile(this);
        m_image->setFit(ImageFit::cover);
        m_image->setDecodeWidth(360);
        m_image->setImage(item.file, 0);
        m_badge = new ScenePrintDpiBadge(this);
        m_badge->setCompact(true);
        m_badge->setPageSize(pageW, pageH);
        m_badge->setFile(item.file);
        m_mark = new QLabel(this);
        m_mark->setAlignment(Qt::AlignCenter);
        m_size = new QLabel(cleanupFormatSize(item.bytes), this);
        m_size->setAlignment(Qt::AlignCenter);
        QFont f = m_size->font();
        f.setBold(true);
        m_size->setFont(f);
        // Gives the mark its first text and the tile its first border, which are set nowhere else.
        setSelected(false);
    }
    void setSelected(bool on)
    {
        m_selected = on;
        m_mark->setText(on ? QStringLiteral("✔") : QStringLiteral("○"));
        const QString primary = uicolor::primary(this).name();
        m_mark->setStyleSheet(on ? QStringLiteral("background:%1; color:white; border-radius:11px; font-weight:bold;")
                                       .arg(primary)
                                 : QStringLiteral("background:rgba(255,255,255,0.7); color:#555; border-radius:11px;"));
        // The id selector keeps the border on the tile itself; an unqualified rule would also
        // reach the child labels.
        setStyleSheet(on ? QStringLiteral("#cleanupTile { border: 3px solid %1; border-radius: 8px; }").arg(primary)
                         : QStringLiteral("#cleanupTile { border: 1px solid rgba(128,128,128,0.35); "
                                          "border-radius: 8px; }"));
        // A plain QWidget subclass does not paint the background and border of a style sheet
        // without this attribute.
        setAttribute(Qt::WA_StyledBackground, true);
    }
    bool isSelected() const { return m_selected; }

protected:
    // The tile has no layout manager, so Qt reports a child's changed size hint to it as a
    // LayoutRequest, and the parts have to be placed by hand.
    bool event(QEvent* event) override
    {
        // The badge learns its text once the picture's size is known.
        if (event->type() == QEvent::LayoutRequest)
            placeParts();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override { placeParts(); }
    void placeParts()
    {
        const int sizeHeight = m_size->sizeHint().height() + 4;
        // The inset of 3 leaves the selected tile's 3-pixel border uncovered. With a size row of
        // 20, a tile of 160 × 195 gives the picture 154 × 169.
        m_image->setGeometry(3, 3, width() - 6, height() - sizeHeight - 6);
        m_size->setGeometry(0, height() - sizeHeight - 2, width(), sizeHeight);
        m_mark->setGeometry(8, 8, 22, 22);
        const QSize badge = m_badge->sizeHint();
        m_badge->setGeometry(width() - badge.width() - 8, 8, badge.width(), badge.height());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Counts as a tap when the left button is released inside the tile, so dragging out before
        // the release cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    FadeInImageFile* m_image;
    ScenePrintDpiBadge* m_badge;
    QLabel* m_mark;
    QLabel* m_size;
    bool m_selected = false;
};

// The key decides which images share a group. By source, front and back covers fall together under
// "cover" and all scenes under "scenes"; otherwise each scene has its own group, for example
// "scene:a1" for the id a1, and the back cover stands alone. A source that matches no case ends in
// "archive".
QString cleanupGroupKeyOf(const CleanupImage& item, bool bySource)
{
    using S = BookTrayController::CleanupSource;
    if (bySource) {
        switch (item.source) {
        case S::sceneVersion:
            return QStringLiteral("scenes");
        case S::coverVersion:
        case S::backVersion:
            return QStringLiteral("cover");
        case S::bookAsset:
            return QStringLiteral("archive");
        }
    }
    switch (item.source) {
    case S::sceneVersion:
        return QStringLiteral("scene:") + item.sceneId.value_or(QString());
    case S::coverVersion:
        return QStringLiteral("cover");
    case S::backVersion:
        return QStringLiteral("back");
    case S::bookAsset:
        return QStringLiteral("archive");
    }
    return QStringLiteral("archive");
}

// Reads the keys made by cleanupGroupKeyOf, so a new key there needs a branch here or it gets the
// archive title. The item is the first of its group and supplies the scene's title; a blank title
// is replaced by the page number text.
QString cleanupGroupTitleOf(const CleanupImage& item, const QString& key, bool bySource)
{
    const AppLocalizations& t = uiTexts(nullptr);
    if (bySource) {
        if (key == QLatin1String("scenes"))
            return t.cleanupGroupSceneVersions();
        if (key == QLatin1String("cover"))
            return t.cleanupGroupCovers();
        return t.cleanupGroupArchive();
    }
    if (key.startsWith(QLatin1String("scene:"))) {
        const QString title = item.sceneTitle.trimmed();
        return title.isEmpty() ? t.cleanupSceneNumber(item.pageNumber) : title;
    }
    if (key == QLatin1String("cover"))
        return t.cleanupGroupCover();
    if (key == QLatin1String("back"))
        return t.cleanupGroupBack();
    return t.cleanupGroupArchive();
}

} // namespace

// Counts in steps of 1024 and gives small numbers more decimals: 1536 bytes become "1.5 KB",
// 1000000 become "977 KB", 5242880 become "5.00 MB" and 12582912 become "12.0 MB". The German form
// swaps the point for a comma.
QString cleanupFormatSize(qint64 bytes, bool german)
{
    const double mb = static_cast<double>(bytes) / 1048576.0;
    QString text;
    if (mb >= 1)
        text = QString::number(mb, 'f', mb < 10 ? 2 : 1) + QStringLiteral(" MB");
    else {
        const double kb = static_cast<double>(bytes) / 1024.0;
        text = QString::number(kb, 'f', kb < 10 ? 1 : 0) + QStringLiteral(" KB");
    }
    if (german)
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// Fits as many columns of 160 as the width allows, with gaps of 12 and 16 kept free on each side.
// A width of 1000 leaves 968 usable, which gives 5 columns, a grid of 848 and tiles of 160 × 195.
// A width of 150 gives one column with a tile of 118 × 144.
CleanupGridGeometry cleanupGridGeometry(int availableWidth)
{
    CleanupGridGeometry g;
    const int usable = std::max(0, availableWidth - 32);
    // Adding one gap before dividing by 160 + 12 accounts for the last column needing no gap after
    // it: 332 usable pixels hold exactly 2 columns. The lower bound of 1 keeps the divisions by
    // columns valid.
    g.columns = std::clamp((usable + 12) / 172, 1, 99);
    g.gridWidth = std::min(usable, 160 * g.columns + 12 * (g.columns - 1));
    g.tileWidth = std::max(1, (g.gridWidth - 12 * (g.columns - 1)) / g.columns);
    g.tileHeight = static_cast<int>(std::lround(g.tileWidth / 0.82));
    return g;
}

void sortCleanupImages(std::vector<CleanupImage>& items)
{
    // Orders by the numeric value of the source, then page, then file name. Groups are created in
    // order of first appearance, so this order also decides the order of the groups on screen.
    std::stable_sort(items.begin(), items.end(), [](const CleanupImage& a, const CleanupImage& b) {
        if (a.source != b.source)
            return static_cast<int>(a.source) < static_cast<int>(b.source);
        if (a.pageNumber != b.pageNumber)
            return a.pageNumber < b.pageNumber;
        return a.fileName < b.fileName;
    });
}

// Any mode other than "source" groups by scene. Items are stored as indices into the given vector,
// so the result is valid for that vector alone: keys a, b, a give group a with 0 and 2 and group b
// with 1.
std::vector<CleanupGroup> groupCleanupImages(const std::vector<CleanupImage>& items, const QString& mode)
{
    const bool bySource = mode == QLatin1String("source");
    std::vector<CleanupGroup> groups;
    std::map<QString, std::size_t> index;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString key = cleanupGroupKeyOf(items[i], bySource);
        auto found = index.find(key);
        if (found == index.end()) {
            // Remembers the position the new group is about to take, so it has to be read before
            // push_back.
            found = index.emplace(key, groups.size()).first;
            groups.push_back({key, cleanupGroupTitleOf(items[i], key, bySource), {}, 0});
        }
        // The reference holds for this round only, as a later push_back may move the groups in
        // memory.
        CleanupGroup& group = groups[found->second];
        group.items.push_back(static_cast<int>(i));
        group.bytes += items[i].bytes;
    }
    return groups;
}

ImageCleanupScreen::ImageCleanupScreen(Deps deps, QWidget* parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    const AppLocalizations& t = uiTexts(this);
    setObjectName(QStringLiteral("imageCleanupScreen"));
    // A caller may supply its own question; without one, the standard dialog is used, so cleanUp()
    // can call confirm unchecked.
    if (!m_deps.confirm)
        m_deps.confirm = [](QWidget* parent, const QString& message, const QString& title,
                            const ConfirmOptions& options, std::function<void(bool)> answered) {
            askConfirm(parent, nullptr, message, title, options, parent, std::move(answered));
        };
    const Project& p = m_deps.book->project();
    const PageSizeMm page = sizeMm(enumFromName<PdfFormat>(p.pageFormat), p.customWidthMm, p.customHeightMm);
    m_pageWidthMm = page.width;
    m_pageHeightMm = page.height;
    m_mode = m_deps.prefs ? m_deps.prefs->string(kCleanupGroupKey, QStringLiteral("scene")) : QStringLiteral("scene");

    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    auto* bar = new QHBoxLayout;
    auto* close = new QToolButton(inner);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.imgErrClose());
    connect(close, &QToolButton::clicked, this, [this] {
        // Looked up at the click rather than now, as the screen is put into its modal host after
        // construction.
        if (ModalScreen* modal = ModalScreen::of(this))
            modal->finish();
    });
    bar->addWidget(close);
    markModalCloseButton(close);
    auto* title = new QLabel(t.cleanupTitle(), inner);
    QFont tf = title->font();
    tf.setBold(true);
    tf = uifont::scaled(tf, 1.2);
    title->setFont(tf);
    bar->addWidget(title, 1);
    // A button group is exclusive by default, so checking one of the two buttons unchecks the
    // other.
    auto* segments = new QButtonGroup(inner);
    auto* byScene = new QPushButton(t.cleanupByScene(), inner);
    auto* bySource = new QPushButton(t.cleanupBySource(), inner);
    for (QPushButton* b : {byScene, bySource}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        segments->addButton(b);
        bar->addWidget(b);
    }
    m_byScene = byScene;
    m_bySource = bySource;
    (m_mode == QLatin1String("source") ? bySource : byScene)->setChecked(true);
    // clicked comes from a user's click and not from setChecked(), so setGroupMode() can check the
    // buttons without calling itself.
    connect(byScene, &QPushButton::clicked, this, [this] { setGroupMode(QStringLiteral("scene")); });
    connect(bySource, &QPushButton::clicked, this, [this] { setGroupMode(QStringLiteral("source")); });
    layout->addLayout(bar);

    // rebuild() selects these pages by number, so the order of the addWidget calls matters: 0 is
    // the spinner, 1 the empty state, 2 the list. The spinner shows first because a stack starts
    // on its first page.
    m_stack = new QStackedWidget(inner);
    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(createSpinnerArc(32, 3, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_stack->addWidget(new EmptyState(QStringLiteral("🧹"), t.cleanupEmptyTitle(), t.cleanupEmptyText(),
                                      QStringLiteral("assets/ui/leer-aufgeraeumt.webp")));
    auto* listPage = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_totalLabel = new QLabel(listPage);
    m_totalLabel->setObjectName(QStringLiteral("cleanupTotal"));
    QFont bold = m_totalLabel->font();
    bold.setBold(true);
    m_totalLabel->setFont(bold);
    listLayout->addWidget(m_totalLabel);
    m_scroll = new QScrollArea(listPage);
    // A bar that is always present keeps the viewport's width independent of the content's height,
    // so laying out the grid cannot change the width it was computed from.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    // The scroll area is not told to resize its widget, so layoutGrid() has to set the content's
    // size itself.
    m_scroll->setWidget(m_content);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleTiles(); });
    m_scroll->viewport()->installEventFilter(this);
    listLayout->addWidget(m_scroll, 1);
    auto* status = new QHBoxLayout;
    m_status = new QLabel(listPage);
    m_status->setObjectName(QStringLiteral("cleanupStatus"));
    m_status->setFont(bold);
    status->addWidget(m_status, 1);
    m_all = new QPushButton(listPage);
    m_all->setFlat(true);
    m_all->setAutoDefault(false);
    connect(m_all, &QPushButton::clicked, this, &ImageCleanupScreen::toggleAll);
    status->addWidget(m_all);
    m_clean = new QPushButton(QStringLiteral("🧹 ") + t.cleanupButton(), listPage);
    m_clean->setAutoDefault(false);
    m_clean->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:%2; padding: 6px 14px; "
                                          "border-radius: 6px; } QPushButton:disabled { background: #bbb; }")
                               .arg(uicolor::error(this).name(), uicolor::onError(this).name()));
    connect(m_clean, &QPushButton::clicked, this, &ImageCleanupScreen::cleanUp);
    status->addWidget(m_clean);
    listLayout->addLayout(status);
    m_stack->addWidget(listPage);
    layout->addWidget(m_stack, 1);

    m_overlay = new BusyOverlay(inner, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_overlay);
    // Reruns the selection display, which reads the book's lock again for the delete button; the
    // image list itself is not fetched anew.
    onBookChanged(m_deps.book.get(), this, bookchanges::allBut(BookChange::Status), [this] { refreshSelection(); });
    reload();
}

qint64 ImageCleanupScreen::selectedBytes() const
{
    qint64 sum = 0;
    if (m_items)
        for (const CleanupImage& item : *m_items)
            if (m_selection.contains(item.key()))
                sum += item.bytes;
    return sum;
}

std::vector<CleanupGroup> ImageCleanupScreen::groups() const
{
    // Computed anew on every call from the current list and mode; before the first load the result
    // is empty.
    return m_items ? groupCleanupImages(*m_items, m_mode) : std::vector<CleanupGroup>{};
}

void ImageCleanupScreen::toggle(const QString& key)
{
    // remove() tells whether the key was present, so one lookup decides between taking it out and
    // putting it in.
    if (!m_selection.remove(key))
        m_selection.insert(key);
    refreshSelection();
}

void ImageCleanupScreen::toggleGroup(const QString& groupKey)
{
    for (const CleanupGroup& group : groups()) {
        if (group.key != groupKey)
            continue;
        // A fully selected group is cleared, any other is completed: with 2 of 5 selected, a click
        // selects all 5 and the next one clears them.
        const bool all = std::all_of(group.items.begin(), group.items.end(),
                                     [this](int i) { return m_selection.contains((*m_items)[i].key()); });
        for (int i : group.items) {
            if (all)
                m_selection.remove((*m_items)[i].key());
            else
                m_selection.insert((*m_items)[i].key());
        }
    }
    // Also corrects the check box, whose state the click has already advanced on its own.
    refreshSelection();
}

void ImageCleanupScreen::toggleAll()
{
    if (!m_items)
        return;
    // Compares counts instead of keys, which relies on the selection holding keys of listed images
    // and on those keys being distinct.
    if (m_selection.size() == static_cast<qsizetype>(m_items->size())) {
        m_selection.clear();
    } else {
        m_selection.clear();
        for (const CleanupImage& item : *m_items)
            m_selection.insert(item.key());
    }
    refreshSelection();
}

void ImageCleanupScreen::setGroupMode(const QString& mode)
{
    // Unknown names become "scene", so what is stored and compared later is one of two values. The
    // selection is left alone, since its keys do not depend on the grouping.
    m_mode = mode == QLatin1String("source") ? QStringLiteral("source") : QStringLiteral("scene");
    if (m_deps.prefs)
        m_deps.prefs->setString(kCleanupGroupKey, m_mode);
    (m_mode == QLatin1String("source") ? m_bySource : m_byScene)->setChecked(true);
    rebuild();
}

// Fetches the total size first and the image list second, with both continuations running in the
// application object's thread. The book is held by its shared pointer and the screen by a
// QPointer, so closing the screen midway is handled. The returned future finishes after rebuild(),
// which deleteChosen() relies on.
QFuture<void> ImageCleanupScreen::reload()
{
    QPointer<ImageCleanupScreen> self(this);
    BookEditorProvider::Ptr book = m_deps.book;
    return book->tray().totalImageBytes()
        .then(qApp,
              [self, book](QFuture<qint64> total) {
                  if (self) {
                      // result() throws what the task threw. A failed total counts as 0 and does
                      // not stop the listing that follows.
                      try {
                          self->m_total = total.result();
                      } catch (...) {
                          self->m_total = 0;
                      }
                  }
                  return book->tray().collectCleanupImages();
              })
        .unwrap()
        .then(qApp, [self](QFuture<std::vector<CleanupImage>> listed) {
            if (!self)
                return;
            try {
                std::vector<CleanupImage> items = listed.result();
                sortCleanupImages(items);
                self->m_items = std::move(items);
            } catch (...) {
                // An empty list instead of none: rebuild() treats a missing list as still loading
                // and would leave the spinner on screen.
                self->m_items = std::vector<CleanupImage>{};
                showErrorSnackBar(self, std::current_exception());
            }
            // The old group views hold indices into the replaced list, so they must be renewed
            // before anything reads them.
            self->rebuild();
        });
}

void ImageCleanupScreen::cleanUp()
{
    if (!m_items || m_busy || m_deps.book->saving().isLocked())
        return;
    // Copies the images instead of keeping indices, so the confirmed set stays the same even if
    // the list is reloaded while the question is open.
    std::vector<CleanupImage> chosen;
    qint64 bytes = 0;
    for (const CleanupImage& item : *m_items)
        if (m_selection.contains(item.key())) {
            chosen.push_back(item);
            bytes += item.bytes;
        }
    if (chosen.empty())
        return;
    const AppLocalizations& t = uiTexts(this);
    const QString size = cleanupFormatSize(bytes);
    ConfirmOptions options;
    options.confirmLabel = t.cleanupButton();
    options.destructive = true;
    QPointer<ImageCleanupScreen> self(this);
    m_deps.confirm(this, t.cleanupConfirmMessage(size), t.cleanupConfirmTitle(static_cast<qint64>(chosen.size())),
                   options, [self, chosen, size](bool yes) {
                       // The book may have been locked while the question was open.
                       if (yes && self && !self->m_busy && !self->m_deps.book->saving().isLocked())
                           self->deleteChosen(chosen, size);
                   });
}

// Deletes the images, passes the deleted names on for removal from the cloud, then reloads and
// reports. The id, the callback and the book are copied out first because the screen may be gone
// when the deletion ends.
void ImageCleanupScreen::deleteChosen(const std::vector<CleanupImage>& chosen, const QString& size)
{
    setBusy(true);
    QPointer<ImageCleanupScreen> self(this);
    BookEditorProvider::Ptr book = m_deps.book;
    const auto removeCloud = m_deps.removeCloudImages;
    const QString bookId = book->project().id;
    // Shared with the deletion run and read in the continuation in place of the run's result, so
    // names noted there remain available when the run ends with an exception.
    auto deleted = std::make_shared<QStringList>();
    book->tray().deleteCleanupImages(chosen, deleted).then(qApp, [self, removeCloud, bookId, deleted, size](QFuture<QStringList> run) {
        std::exception_ptr error;
        try {
            // The run is already finished here, so this does not block; it is called because it
            // rethrows a stored exception.
            run.waitForFinished();
        } catch (...) {
            error = std::current_exception();
        }
        // Deleted here means gone from the cloud too, whether or not the screen is still shown;
        // only plain file names may become storage paths.
        QStringList names;
        for (const QString& name : *deleted)
            if (safepaths::isPlainSegment(name))
                names << name;
        if (removeCloud && !names.isEmpty())
            removeCloud(bookId, names);
        if (!self)
            return;
        // Cleared before the reload, after a failure too, so that keys of deleted files are not
        // counted against the new list.
        self->m_selection.clear();
        // Waits for the new list, so the screen stays busy until the deleted images have left the
        // view. The count comes from the names actually noted, while the size is the text computed
        // before the question.
        self->reload().then(qApp, [self, error, count = deleted->size(), size] {
            if (!self)
                return;
            self->setBusy(false);
            if (error)
                showSnack(self, errorSnackText(error), SnackKind::error);
            else
                showSnack(self, uiTexts(self).cleanupDoneSnack(count, size), SnackKind::success);
        });
    });
}

void ImageCleanupScreen::setBusy(bool busy)
{
    // Has to be set before refreshSelection(), which reads it to enable or disable the delete
    // button.
    m_busy = busy;
    m_overlay->setMessage(busy ? uiTexts(this).cleanupBusy() : QString());
    refreshSelection();
}

// Throws away all group widgets and creates them again from m_items. It must not be called from a
// header's check box or from a tile, since it deletes both; their handlers go through
// refreshSelection() instead.
void ImageCleanupScreen::rebuild()
{
    for (GroupView& view : m_groupViews) {
        delete view.header;
        delete view.tiles;
    }
    m_groupViews.clear();
    const AppLocalizations& t = uiTexts(this);
    m_totalLabel->setText(QStringLiteral("🗄 ") + t.cleanupTotalInBook(cleanupFormatSize(m_total)));
    // No list yet means loading, an empty list means nothing to clean up. Both return before any
    // group is created.
    if (!m_items) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (m_items->empty()) {
        m_stack->setCurrentIndex(1);
        refreshSelection();
        return;
    }
    m_stack->setCurrentIndex(2);
    for (const CleanupGroup& group : groups()) {
        GroupView view;
        view.group = group;
        auto* header = new QWidget(m_content);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 4, 0, 4);
        auto* box = new QCheckBox(header);
        box->setObjectName(QStringLiteral("groupBox"));
        // The third state shows a partly selected group; refreshSelection() sets it from the
        // actual count.
        box->setTristate(true);
        const QString key = group.key;
        connect(box, &QCheckBox::clicked, this, [this, key] { toggleGroup(key); });
        row->addWidget(box);
        auto* title = new QLabel(header);
        title->setObjectName(QStringLiteral("groupTitle"));
        title->setText(group.title + QStringLiteral("  ·  ") + QString::number(group.items.size()));
        // An explicit minimum replaces the one derived from the text, so a long title can be
        // squeezed and the size label beside it keeps its room.
        title->setMinimumWidth(40);
        row->addWidget(title, 1);
        auto* size = new QLabel(cleanupFormatSize(group.bytes), header);
        QFont sf = size->font();
        sf = uifont::scaled(sf, 0.85);
        size->setFont(sf);
        row->addWidget(size);
        // Widgets added to a parent that is already visible stay hidden until shown explicitly.
        header->show();
        view.header = header;
        // Starts without tiles; buildVisibleTiles() fills it when it comes near the visible part.
        // Its height is set from the item count beforehand, so the scroll range is right from the
        // start.
        view.tiles = new QWidget(m_content);
        view.tiles->show();
        m_groupViews.push_back(view);
    }
    layoutGrid();
    refreshSelection();
}

void ImageCleanupScreen::layoutGrid()
{
    if (!m_content)
        return;
    const int available = m_scroll->viewport()->width();
    const CleanupGridGeometry g = cleanupGridGeometry(available);
    // Keeps 16 at the side and centres what the columns leave over: at a width of 1000 with a grid
    // of 848, the left edge is 16 + 60 = 76.
    const int left = 16 + std::max(0, (available - 32 - g.gridWidth) / 2);
    int y = 0;
    for (GroupView& view : m_groupViews) {
        view.header->setGeometry(left, y, g.gridWidth, kCleanupHeaderHeight);
        y += kCleanupHeaderHeight;
        const int count = static_cast<int>(view.group.items.size());
        // Rounds up: 11 images in 5 columns need 3 rows, which at a tile height of 195 take 3 ×
        // 195 + 2 × 12 = 609 pixels.
        const int rows = (count + g.columns - 1) / g.columns;
        const int height = rows * g.tileHeight + std::max(0, rows - 1) * 12;
        view.tiles->setGeometry(left, y, g.gridWidth, height);
        // The direct children come in order of creation, which is the order of the group's items,
        // so the index gives the cell. A group not built yet has none.
        const QList<QWidget*> tiles = view.tiles->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (int i = 0; i < tiles.size(); ++i)
            tiles[i]->setGeometry((i % g.columns) * (g.tileWidth + 12), (i / g.columns) * (g.tileHeight + 12),
                                  g.tileWidth, g.tileHeight);
        y += height + 16;
    }
    m_content->resize(std::max(available, g.gridWidth + left), y);
    // Moving the groups can bring one into view without any scrolling, so the check has to run
    // here as well.
    buildVisibleTiles();
}

// Creates the tiles of a whole group at once when its area touches the visible range. Built groups
// are kept when scrolled away and are replaced by the next rebuild().
void ImageCleanupScreen::buildVisibleTiles()
{
    if (!m_items || m_groupViews.empty())
        return;
    const int top = m_scroll->verticalScrollBar()->value();
    // Assumes at least 400 pixels, so the first groups are built even while the viewport has
    // little or no height.
    const int bottom = top + std::max(m_scroll->viewport()->height(), 400);
    const CleanupGridGeometry g = cleanupGridGeometry(m_scroll->viewport()->width());
    for (GroupView& view : m_groupViews) {
        if (view.built)
            continue;
        const QRect area = view.tiles->geometry();
        if (area.bottom() < top || area.top() > bottom)
            continue;
        view.built = true;
        for (std::size_t n = 0; n < view.group.items.size(); ++n) {
            const CleanupImage& item = (*m_items)[view.group.items[n]];
            const QString key = item.key();
            auto* tile = new CleanupTile(item, m_pageWidthMm, m_pageHeightMm, [this, key] { toggle(key); },
                                         view.tiles);
            // refreshSelection() finds the tile's image through this property.
            tile->setProperty("cleanupKey", key);
            const int i = static_cast<int>(n);
            // The same cell formula as in layoutGrid(); the two must agree, or tiles would jump at
            // the next resize.
            tile->setGeometry((i % g.columns) * (g.tileWidth + 12), (i / g.columns) * (g.tileHeight + 12),
                              g.tileWidth, g.tileHeight);
            // The image may have been selected through its group or through "all" before its tile
            // existed.
            tile->setSelected(m_selection.contains(key));
            tile->show();
        }
    }
}

int ImageCleanupScreen::builtTileCount() const
{
    int count = 0;
    for (const GroupView& view : m_groupViews)
        count += static_cast<int>(view.tiles->findChildren<QWidget*>(QStringLiteral("cleanupTile")).size());
    return count;
}

// Brings every visible part in line with m_selection, so each change of the selection, the busy
// state or the lock ends here. It reads m_items through the groups' indices and therefore needs
// group views that belong to the current list.
void ImageCleanupScreen::refreshSelection()
{
    const AppLocalizations& t = uiTexts(this);
    const int total = m_items ? static_cast<int>(m_items->size()) : 0;
    m_status->setText(t.cleanupStatus(m_selection.size(), total, cleanupFormatSize(selectedBytes())));
    // An empty list does not count as fully selected, so the button then offers to select all.
    const bool all = total > 0 && m_selection.size() == total;
    m_all->setText(all ? t.cleanupSelectNone() : t.cleanupSelectAll());
    // The same conditions are checked again in cleanUp() and after the question, since the lock
    // can change between two refreshes.
    m_clean->setEnabled(!m_selection.isEmpty() && !m_busy && !m_deps.book->saving().isLocked());
    for (GroupView& view : m_groupViews) {
        int selected = 0;
        for (int i : view.group.items)
            selected += m_selection.contains((*m_items)[i].key()) ? 1 : 0;
        // With 5 images, 0 selected is unchecked, 2 is partial and 5 is checked. setCheckState()
        // does not emit clicked, so toggleGroup() is not triggered from here.
        if (auto* box = view.header->findChild<QCheckBox*>(QStringLiteral("groupBox")))
            box->setCheckState(selected == 0 ? Qt::Unchecked
                                             : selected == static_cast<int>(view.group.items.size()) ? Qt::Checked
                                                                                                     : Qt::PartiallyChecked);
        // CleanupTile has no Q_OBJECT macro, so qobject_cast is not available and dynamic_cast
        // picks out the tiles.
        for (QObject* child : view.tiles->children())
            if (auto* tile = dynamic_cast<CleanupTile*>(child))
                tile->setSelected(m_selection.contains(tile->property("cleanupKey").toString()));
    }
}

void ImageCleanupScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutGrid();
}

bool ImageCleanupScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The grid follows the list's own width, which settles after the screen's.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    // The resize is observed and not consumed, so the viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

void showImageCleanup(QWidget* window, ImageCleanupScreen::Deps deps)
{
    // Read before the move below, after which deps should no longer be relied on.
    LayoutPrefs* prefs = deps.prefs;
    auto* screen = new ImageCleanupScreen(std::move(deps));
    openModalScreen(window, screen, QString::fromLatin1(ImageCleanupScreen::kModalId), prefs, nullptr, {}, 1000, 820);
}

#include "moc_image_cleanup_screen.cpp"
