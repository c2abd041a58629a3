/*
 * Shows a book's scenes as painted tiles with search, filter, selection and bulk actions.
 * SceneTileList turns mouse and drag events into a row and a card part, asks the view through
 * tileActions what is on offer, and hands the choice to runTileAction, dropTile or dropImage.
 * Edits go to the book's controllers; their notices come back through rebuild, which refreshes the
 * model, the bars and the annotation hint. A single deletion waits in m_pendingDelete until its
 * message goes, and work that depends on scene positions runs through afterPendingDelete.
 */
#include "screens/book_editor/scene_list_view.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "screens/book_editor/annotation_hint.h"
#include "screens/scene_editor/scene_illustration.h"

#include "models/enum_names.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/cloud_provider.h"
#include "screens/book_editor/scene_list_model.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "services/settings/layout_prefs.h"
#include "widgets/ai_availability.h"
#include "widgets/dialog_answer.h"
#include "widgets/shared_icons.h"
#include "widgets/image_cache.h"
#include "widgets/image_file_actions.h"
#include "widgets/snack_bar.h"
#include "theme/app_theme.h"
#include "widgets/widget_texts.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

// The future yields the trimmed title when saved and nullopt when cancelled or closed. An empty
// title is therefore an answer of its own and not the same as no answer.
QFuture<std::optional<QString>> showRenameSceneDialog(QWidget* parent, const QString& current)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* owned = new QDialog(parent);
    // The function returns before the user has answered, so the dialog lives on the heap and frees
    // itself when it closes.
    owned->setAttribute(Qt::WA_DeleteOnClose);
    QDialog& dialog = *owned;
    dialog.setWindowTitle(t.sceneListRenameTitle());
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(dialogHeading(t.sceneListRenameTitle(), &dialog));
    auto* label = new QLabel(t.sceneListRenameLabel(), &dialog);
    layout->addWidget(label);
    auto* field = new QLineEdit(current, &dialog);
    field->setObjectName(QStringLiteral("sceneTitleField"));
    field->setPlaceholderText(t.sceneListRenameHint());
    field->setMinimumWidth(360);
    label->setBuddy(field);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* cancel = buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    QPushButton* save = buttons->addButton(t.sceneListRenameSave(), QDialogButtonBox::AcceptRole);
    // Enter in the field must not submit: no button is the default.
    cancel->setAutoDefault(false);
    save->setAutoDefault(false);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    field->selectAll();
    // The field is a child of the dialog handed to the callback, so its text can still be read
    // there.
    return dialogFinished<std::optional<QString>>(owned, [field](QDialog& d) {
        return d.result() == QDialog::Accepted ? std::optional(field->text().trimmed()) : std::nullopt;
    });
}

// ---------------------------------------------------------------------------
// The tile list: lazy rows painted by the card painter

namespace {

// The selection bar: its margin above and below, its buttons' least side and
// the room its row keeps for a scroll bar. It is made when the selection
// first starts; the bars keep its height from the start, so the tiles do
// not move when it comes.
constexpr int kSelectionBarMargin = 6;
// With the margins and the scroll room this gives the bars' least height in build(): 2 * 6 + 34 +
// 6 = 52 pixels.
constexpr int kBulkButtonSide = 34;
constexpr int kBulkRowScrollRoom = 6;

// The space under a card belongs to its row: sizeHint adds it to the height and cardRect takes it
// off again, so both must use this constant.
constexpr int kSceneTileGap = 10;

// Windows narrower than 600 pixels get 12 pixels on each side, wider ones 20. Without a widget it
// falls back to 20.
int sceneListSidePadding(const QWidget* w)
{
    const QWidget* window = w ? w->window() : nullptr;
    return window && window->width() < 600 ? 12 : 20;
}

// Asks the image reader for the format, so a file counts as a picture only if Qt can name its
// format. Remote URLs are turned away before that.
bool isImageFileUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    return !QImageReader::imageFormat(url.toLocalFile()).isEmpty();
}

// Returns the first local picture among the URLs. Further pictures in the same drop are ignored.
std::optional<QString> droppedImageFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return std::nullopt;
    for (const QUrl& url : mime->urls())
        if (isImageFileUrl(url))
            return url.toLocalFile();
    return std::nullopt;
}

} // namespace

/// The list of tiles: one lazily painted row per scene; clicks, the long
/// press, the menu, tile drags and picture drops go to the scene list.
class SceneTileList : public QListView {
public:
    SceneTileList(SceneListView& owner, SceneListModel& model, QWidget* parent);

    SceneListModel& tiles() { return m_model; }
    // The card inside its row: a row 800 wide with a side of 20 gives a card 760 wide, ending 10
    // above the row's bottom. Painting, hit testing, the drag picture and the gap line share this
    // rectangle, so a click meets what is drawn.
    QRect cardRect(const QRect& itemRect) const
    {
        const int side = sceneListSidePadding(this);
        return itemRect.adjusted(side, 0, -side, -kSceneTileGap);
    }
    int dropRow() const { return m_dropRow; }
    int hoverRow() const { return m_hoverRow; }
    /// The gap before row `gap` (0..rows) a tile dragged to `pos` lands in.
    int gapAt(const QPoint& pos) const;
    int gapIndicator() const { return m_gap; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What lies under a point. A row of -1 means no card was hit, and the geometry is then of no
    // use.
    struct Hit {
        int row = -1;
        SceneCardPart part = SceneCardPart::none;
        SceneCardGeometry geometry;
    };
    Hit hitAt(const QPoint& pos) const;
    void setDropRow(int row);
    void setGap(int gap);

    SceneListView& m_owner;
    SceneListModel& m_model;
    // Started by a press on a card and stopped by a release, a move beyond the drag distance or a
    // drag.
    QTimer m_longPress;
    // Set when the long press has acted, so the release that follows is not taken for a click as
    // well.
    bool m_longPressFired = false;
    // The hit of the last press. The long press and the drag start from it, and a click counts
    // only on the same row.
    Hit m_pressed;
    QPoint m_pressPos;
    // The row a picture file would be dropped on, or -1. Kept apart from m_gap, which serves
    // dragged tiles.
    int m_dropRow = -1;
    int m_hoverRow = -1;
    // The gap a dragged tile would land in, from 0 to the row count, or -1 when no line is drawn.
    int m_gap = -1;
};

/// Paints one tile with the card painter; asks for missing thumbnails and
/// repaints just that tile when one arrives.
class SceneTileDelegate : public QStyledItemDelegate {
public:
    SceneTileDelegate(SceneTileList& list) : QStyledItemDelegate(&list), m_list(list) {}

    // The same size for each row, which the list relies on by using uniform item sizes. The gap
    // below the card is part of the height.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {300, scenecard::kCardHeight + kSceneTileGap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A copy, because the drop mark belongs to the view and must not end up in the model's
        // row, where it would make equal cards compare as different.
        SceneCardData card = m_list.tiles().card(index.row());
        card.dropTarget = m_list.dropRow() == index.row();
        QImage thumb;
        std::optional<QSize> pixels;
        if (card.imageFile) {
            // The revision is part of the lookup, so a new image epoch asks for the picture again.
            // Until it arrives the tile is painted with an empty thumbnail.
            if (auto image = scenethumbs::cached(*card.imageFile, card.imageRevision)) {
                thumb = *image;
                pixels = scenethumbs::originalSize(*card.imageFile);
            } else {
                requestRepaint(card.sceneId, *card.imageFile, card.imageRevision, scenecard::kThumbDecodeWidth);
            }
        }
        const int avatarWidth = staggeredavatars::metrics(staggeredavatars::Form::sceneCard).decodeWidth;
        // Subjects beyond the number the card shows are not requested, and pictures already cached
        // at this width are skipped.
        for (int i = 0; i < std::min<int>(int(card.subjects.size()), staggeredavatars::kMaxShown); ++i)
            if (const auto& file = card.subjects.at(i).imageFile; file && !scenethumbs::cachedAt(*file, 0, avatarWidth))
                requestRepaint(card.sceneId, *file, 0, avatarWidth);
        scenecard::paint(*painter, m_list.cardRect(option.rect), card, thumb, pixels, &m_list,
                         m_list.hoverRow() == index.row());
    }

private:
    // Requests a picture and repaints the scene's tile on arrival. The scene id is kept instead of
    // the row, because a filter, move or deletion may change the rows while the picture loads.
    void requestRepaint(const QString& sceneId, const QString& path, int revision, int width) const
    {
        // The list may be gone when the picture arrives; the guarded pointer then turns the
        // callback into a no-op.
        QPointer<SceneTileList> list(&m_list);
        scenethumbs::requestAt(path, revision, width, &m_list, [list, sceneId](const QImage&, QSize) {
            if (!list)
                return;
            const int row = list->tiles().rowOf(sceneId);
            // A scene that has left the list meanwhile has no row, and nothing needs painting.
            if (row >= 0)
                list->update(list->tiles().index(row));
        });
    }

    SceneTileList& m_list;
};

// Sets the list up for painted tiles: scrolling by pixel, no selection of Qt's own and no built-in
// drop indicator, since selection and gap line are handled here and in the owner.
SceneTileList::SceneTileList(SceneListView& owner, SceneListModel& model, QWidget* parent)
    : QListView(parent), m_owner(owner), m_model(model)
{
    setObjectName(QStringLiteral("sceneTiles"));
    // The tiles lie on the page's own surface: no fill behind them.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    viewport()->setAutoFillBackground(false);
    setModel(&model);
    setItemDelegate(new SceneTileDelegate(*this));
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The owner keeps the selected scenes as ids, so the selection can hold scenes that are not
    // shown and lasts through model resets.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and the hover mark would not
    // follow the pointer.
    setMouseTracking(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    viewport()->setAutoFillBackground(false);
    setViewportMargins(0, 8, 0, 0);
    m_longPress.setSingleShot(true);
    m_longPress.setInterval(500);
    // The row is looked up when the timer fires; if it no longer exists, the id is empty and
    // nothing happens. The flag is set before the action runs, so the coming release is already
    // marked as used.
    connect(&m_longPress, &QTimer::timeout, this, [this] {
        const QString id = m_model.sceneIdAt(m_pressed.row);
        if (id.isEmpty())
            return;
        if (m_owner.tileActions(id).offers(SceneCardAction::longPress)) {
            m_longPressFired = true;
            m_owner.runTileAction(id, SceneCardAction::longPress);
        }
    });
}

// Lays the card out just as it is painted and asks which part holds the point. The geometry is
// returned too, for placing the menu and finding the tooltip.
SceneTileList::Hit SceneTileList::hitAt(const QPoint& pos) const
{
    Hit hit;
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    hit.geometry = scenecard::layout(cardRect(visualRect(index)), m_model.card(index.row()), this);
    hit.part = hit.geometry.partAt(pos);
    // The point is inside the row but beside or below its card, so it counts as no hit.
    if (hit.part == SceneCardPart::none)
        hit.row = -1;
    return hit;
}

// The upper half of a row means the gap before it, the lower half the gap after: over row 2 that
// is gap 2 or gap 3. Outside the rows it is gap 0 above the list and the last gap elsewhere.
int SceneTileList::gapAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return pos.y() < 0 ? 0 : m_model.rowCount();
    const QRect r = visualRect(index);
    return pos.y() < r.center().y() ? index.row() : index.row() + 1;
}

void SceneTileList::mousePressEvent(QMouseEvent* event)
{
    m_longPressFired = false;
    // Recorded before the base class sees the event, because a later startDrag takes its row from
    // here.
    m_pressed = hitAt(event->position().toPoint());
    m_pressPos = event->position().toPoint();
    // The grip and the menu button have their own meaning; holding them selects nothing.
    if (event->button() == Qt::LeftButton && m_pressed.row >= 0 && m_pressed.part != SceneCardPart::menuButton &&
        m_pressed.part != SceneCardPart::dragHandle)
        m_longPress.start();
    // The base class arms the drag; it never selects (no selection mode).
    QListView::mousePressEvent(event);
}

// Moves the hover mark, cancels a long press that has become a drag, and leaves the drag itself to
// the base class.
void SceneTileList::mouseMoveEvent(QMouseEvent* event)
{
    const Hit hover = hitAt(event->position().toPoint());
    // Just the row left and the row entered are repainted, and nothing while the pointer stays on
    // one card.
    if (hover.row != m_hoverRow) {
        const int old = m_hoverRow;
        m_hoverRow = hover.row;
        if (old >= 0)
            update(m_model.index(old));
        if (m_hoverRow >= 0)
            update(m_model.index(m_hoverRow));
    }
    // Moving the pointer away turns a long press into a drag (or nothing).
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        m_longPress.stop();
    QListView::mouseMoveEvent(event);
    // The base class can enter its dragging state during the call above, so the state is read
    // after it.
    if (state() == QAbstractItemView::DraggingState)
        m_longPress.stop();
}

// Turns a release into a click, unless the long press has already acted. The part under the
// release decides the action; the press must have been on the same row.
void SceneTileList::mouseReleaseEvent(QMouseEvent* event)
{
    m_longPress.stop();
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || m_longPressFired)
        return;
    const Hit hit = hitAt(event->position().toPoint());
    // Pressing one tile and letting go on another, or between the cards, does nothing.
    if (hit.row < 0 || hit.row != m_pressed.row)
        return;
    const QString id = m_model.sceneIdAt(hit.row);
    const SceneCardActions actions = m_owner.tileActions(id);
    if (hit.part == SceneCardPart::menuButton) {
        ValueMenu* menu = scenecard::makeMenu(this, m_model.card(hit.row), actions);
        if (!menu)
            return;
        // The menu answers later, when the view may be gone. The id and the offered actions are
        // copied for the same reason; runTileAction checks the offer once more.
        QPointer<SceneListView> owner(&m_owner);
        popUpMenuThen(menu, viewport()->mapToGlobal(hit.geometry.menuButton.bottomLeft()), this,
                      [owner, id, actions](const QString& value) {
                          const std::optional<SceneCardAction> action = scenecard::menuAction(value, actions);
                          if (owner && action)
                              owner->runTileAction(id, *action);
                      });
        return;
    }
    // The card decides what a click on this part means under the offered actions. It may mean
    // nothing.
    if (const std::optional<SceneCardAction> action = scenecard::click(hit.part, actions))
        m_owner.runTileAction(id, *action);
}

// A double click on the title renames the scene if that is on offer. Elsewhere the base class
// handles it.
void SceneTileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.row >= 0 && hit.part == SceneCardPart::title) {
        const QString id = m_model.sceneIdAt(hit.row);
        if (m_owner.tileActions(id).offers(SceneCardAction::rename)) {
            m_owner.runTileAction(id, SceneCardAction::rename);
            return;
        }
    }
    QListView::mouseDoubleClickEvent(event);
}

// Leaving the list brings no further move event, so the hover mark is cleared here.
void SceneTileList::leaveEvent(QEvent* event)
{
    if (m_hoverRow >= 0) {
        const int old = m_hoverRow;
        m_hoverRow = -1;
        update(m_model.index(old));
    }
    QListView::leaveEvent(event);
}

// Tooltips depend on the part of the card under the pointer, so they are answered here. Returning
// true keeps the base class from showing or hiding one of its own.
bool SceneTileList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Hit hit = hitAt(help->pos());
        const QString tip =
            hit.row >= 0 ? scenecard::toolTipAt(hit.geometry, m_model.card(hit.row), help->pos(), this) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QListView::viewportEvent(event);
}

// The base class drags the selected rows, and here nothing is ever selected, so the drag is built
// by hand from the pressed row.
void SceneTileList::startDrag(Qt::DropActions)
{
    if (!m_owner.tilesReorderable() || m_pressed.row < 0)
        return;
    // The drag runs its own event loop below, in which the long-press timer could still fire and
    // select the tile.
    m_longPress.stop();
    const QModelIndex index = m_model.index(m_pressed.row);
    auto* drag = new QDrag(this);
    drag->setMimeData(m_model.mimeData({index}));
    // The drag picture is the tile as it looks now, held at its centre.
    QPixmap shot = viewport()->grab(cardRect(visualRect(index)));
    drag->setPixmap(shot);
    drag->setHotSpot(QPoint(shot.width() / 2, shot.height() / 2));
    // Returns when the drag has ended, wherever it was dropped or if it was cancelled. The gap
    // line is cleared afterwards for the endings that sent no event here.
    drag->exec(Qt::MoveAction);
    setGap(-1);
}

// Two kinds of drag are let in: a tile, if the order may be changed, and a picture file, if the
// book may be edited. The tile format is checked first and decides which rule applies.
void SceneTileList::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* mime = event->mimeData();
    if (mime->hasFormat(SceneListModel::sceneMimeType()) ? m_owner.tilesReorderable()
                                                          : droppedImageFile(mime) && m_owner.canEditBook()) {
        event->setDropAction(mime->hasFormat(SceneListModel::sceneMimeType()) ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// Tiles land between rows and show the gap line; pictures land on a card and mark it. A picture
// over the space between cards is refused until it is over a card again.
void SceneTileList::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* mime = event->mimeData();
    const QPoint pos = event->position().toPoint();
    if (mime->hasFormat(SceneListModel::sceneMimeType())) {
        if (!m_owner.tilesReorderable()) {
            event->ignore();
            return;
        }
        // The gap from gapAt is the one dropEvent computes at the same point, so the line shows
        // where the tile will land.
        setGap(gapAt(pos));
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    const int row = droppedImageFile(mime) && m_owner.canEditBook() ? hitAt(pos).row : -1;
    setDropRow(row);
    if (row < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// Both marks are cleared, since a leave event does not tell which kind of drag it was.
void SceneTileList::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropRow(-1);
    setGap(-1);
    QListView::dragLeaveEvent(event);
}

void SceneTileList::dropEvent(QDropEvent* event)
{
    const QMimeData* mime = event->mimeData();
    const QPoint pos = event->position().toPoint();
    // Marks go first, so they are gone on each way out, also when the drop is refused.
    setDropRow(-1);
    setGap(-1);
    if (mime->hasFormat(SceneListModel::sceneMimeType())) {
        if (!m_owner.tilesReorderable()) {
            event->ignore();
            return;
        }
        const QString id = QString::fromUtf8(mime->data(SceneListModel::sceneMimeType()));
        // The list moves the row itself (through the book state); the view
        // must not remove the dragged row as for a move between models.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The gap is passed on as it is; dropTile turns it into a target row.
        m_owner.dropTile(id, gapAt(pos));
        return;
    }
    // The conditions are checked again at the drop: a picture file, a card under the pointer and
    // an editable book.
    const std::optional<QString> file = droppedImageFile(mime);
    const int row = hitAt(pos).row;
    if (!file || row < 0 || !m_owner.canEditBook()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_owner.dropImage(m_model.sceneIdAt(row), *file);
}

// Repaints the old and the new target row alone. -1 clears the mark.
void SceneTileList::setDropRow(int row)
{
    if (row == m_dropRow)
        return;
    const int old = m_dropRow;
    m_dropRow = row;
    if (old >= 0)
        update(m_model.index(old));
    if (row >= 0)
        update(m_model.index(row));
}

// The line lies in the space between two rows, so the whole viewport is repainted and not one row.
void SceneTileList::setGap(int gap)
{
    if (gap == m_gap)
        return;
    m_gap = gap;
    viewport()->update();
}

// Draws the gap line over the painted tiles, so it must come after the base class. An empty list
// has no row to place it by.
void SceneTileList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (m_gap < 0 || m_model.rowCount() == 0)
        return;
    // The line where a dragged tile will land.
    QPainter p(viewport());
    // The last gap has no row of its own, so the line goes by the bottom of the last row: with 3
    // rows, gap 3 uses row 2.
    const bool after = m_gap >= m_model.rowCount();
    const QRect r = visualRect(m_model.index(after ? m_model.rowCount() - 1 : m_gap));
    // Half of the 10-pixel gap puts the line midway between two cards. Above the first row that
    // would be -5 when the list is at the top, so drawing starts at 1 at the least.
    const int y = after ? r.bottom() - kSceneTileGap / 2 : r.top() - kSceneTileGap / 2;
    const QRect card = cardRect(r);
    p.setPen(QPen(uicolor::primary(this), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(card.left(), std::max(1, y), card.right(), std::max(1, y));
}

// ---------------------------------------------------------------------------
// The scene list

SceneListView::SceneListView(BookEditorProvider& book, QWidget* parent) : SceneListView(book, SceneListEnv{}, parent)
{
}

// The order matters: stored settings are read first, the model gets its decorator before it has
// rows, build() needs the model, and applyFilter at the end fills the list for the first time.
SceneListView::SceneListView(BookEditorProvider& book, SceneListEnv env, QWidget* parent)
    : QWidget(parent), m_book(book), m_env(std::move(env))
{
    setObjectName(QStringLiteral("sceneList"));
    if (m_env.prefs) {
        m_onlyMissing = m_env.prefs->flag(QStringLiteral("bookEditor.onlyMissing"), false);
        // Read before the first fill, so the tile of the scene last used can be marked as current
        // from the start.
        const QString last = m_env.prefs->string(lastSceneKey());
        if (!last.isEmpty())
            m_currentId = last;
    }
    // The view owns the model. It is made before build(), where the tile list takes it by
    // reference.
    m_model = new SceneListModel(m_book, this);
    m_model->setDecorator([this](SceneCardData& card) { decorate(card); });
    build();
    // The tiles show neither the image sets nor the print state: the sets'
    // counts and the print scan, which both arrive just after the book opens,
    // only change the bar, where the print scan decides whether the upscale
    // button is offered.
    onBookChanged(&m_book, this,
                  bookchanges::allBut(BookChange::Status | BookChange::Tray | BookChange::Settings |
                                      BookChange::ImageSets | BookChange::Print),
                  &SceneListView::rebuild);
    // A print notice changes the bars alone, so the rows are not rebuilt for it.
    onBookChanged(&m_book, this, BookChange::Print, &SceneListView::refreshBars);
    // The model itself receives the edits: it is this list's first child and
    // goes first when the list goes, while the list's own connections last
    // until its QObject part ends. An edit made in between (a flow still
    // running, a field giving up its text) must not reach a model that is gone.
    connect(&m_book, &BookEditorProvider::sceneEdited, m_model, &SceneListModel::refreshScene);
    ImageCache::instance().followBook(m_book);
    // A changed file keeps its path, so its thumbnails have to be dropped when the book reports
    // the image as evicted.
    connect(&m_book, &BookEditorProvider::imageEvicted, this, [](const QString& path) { scenethumbs::evict(path); });
    if (m_env.cloud)
        connect(m_env.cloud, &CloudProvider::changed, this, &SceneListView::rebuild);
    // Needs the search field from build() and the filter flag from the settings. It is the first
    // refresh of the model.
    applyFilter();
}

// The snack watch is cut first, so the message going away cannot start a deletion on a list that
// is being taken apart. Then the waiting deletion is passed to the book, and last the notices are
// cut.
SceneListView::~SceneListView()
{
    // A deletion that waited for its undo is carried out when the list goes.
    disconnect(m_snackWatch);
    // No continuation is attached: there will be no list left to update.
    if (!m_pendingDelete.isEmpty())
        m_book.sceneList().deleteScene(m_pendingDelete);
    // From here on the parts go: the book's notices no longer reach them.
    disconnect(&m_book, nullptr, this, nullptr);
    if (m_env.cloud)
        disconnect(m_env.cloud, nullptr, this, nullptr);
}

// Exchanges the surroundings of a built list. The old cloud provider is disconnected before env is
// replaced, since the pointer to it is lost afterwards.
void SceneListView::setEnv(SceneListEnv env)
{
    if (m_env.cloud)
        disconnect(m_env.cloud, nullptr, this, nullptr);
    m_env = std::move(env);
    if (m_env.cloud)
        connect(m_env.cloud, &CloudProvider::changed, this, &SceneListView::rebuild);
    if (m_env.prefs) {
        m_onlyMissing = m_env.prefs->flag(QStringLiteral("bookEditor.onlyMissing"), false);
        // A scene already chosen keeps its place; the stored one is used only when there is none.
        if (m_currentId.isEmpty())
            m_currentId = m_env.prefs->string(lastSceneKey());
    }
    applyFilter();
}

// The key holds the project id, so each book remembers its own last scene.
QString SceneListView::lastSceneKey() const
{
    return QStringLiteral("book.") + m_book.project().id + QStringLiteral(".lastScene");
}

QListView* SceneListView::listView() const
{
    return m_list;
}

// Builds the parts the list needs from the start; the constructor calls it once. The selection bar
// is left to refreshBars, so m_selectionBar stays null until then.
void SceneListView::build()
{
    const AppLocalizations& t = uiTexts(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bars = new QStackedWidget(this);
    // The bars may not grow beyond their size hint, so spare height goes to the tiles.
    m_bars->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_bars->setMinimumHeight(2 * kSelectionBarMargin + kBulkButtonSide + kBulkRowScrollRoom);

    // Search bar.
    m_searchBar = new QWidget(m_bars);
    m_searchBar->setObjectName(QStringLiteral("sceneSearchBar"));
    auto* search = new QHBoxLayout(m_searchBar);
    search->setContentsMargins(20, 12, 20, 0);
    search->setSpacing(8);
    m_search = new QLineEdit(m_searchBar);
    m_search->setObjectName(QStringLiteral("sceneSearch"));
    m_search->setPlaceholderText(t.sceneListSearchHint());
    m_search->addAction(sharedThemeIcon(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(36);
    // Also fires for text set in code, which is how setSearchText reaches the filter.
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    search->addWidget(m_search, 1);
    m_onlyMissingButton = new EmojiToolButton(m_searchBar);
    m_onlyMissingButton->setObjectName(QStringLiteral("onlyMissing"));
    m_onlyMissingButton->setText(QStringLiteral("🖼"));
    m_onlyMissingButton->setToolTip(t.sceneListOnlyMissing());
    m_onlyMissingButton->setAccessibleName(t.sceneListOnlyMissing());
    m_onlyMissingButton->setCheckable(true);
    m_onlyMissingButton->setMinimumSize(36, 36);
    // clicked is not emitted by setChecked, so refreshBars can set the button's state without
    // coming back here and storing it again.
    connect(m_onlyMissingButton, &QToolButton::clicked, this, [this](bool on) { setOnlyMissing(on); });
    // Centred, the square buttons do not cap the row at their own height: the
    // search field keeps the height its padding asks for.
    search->addWidget(m_onlyMissingButton, 0, Qt::AlignVCenter);
    // Makes one button for a job that opens a route. The route type is deduced from the argument,
    // so the same lambda serves the three routes below.
    const auto jobButton = [this, search]<class R>(const QString& name, const QString& glyph, const QString& tip,
                                                   R route) {
        auto* b = new EmojiToolButton(m_searchBar);
        b->setObjectName(name);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setMinimumSize(36, 36);
        // Read when pressed: the env may be replaced after the bar is built.
        connect(b, &QToolButton::clicked, this, [this, route] {
            // Checked again on the press, as the navigator in use may not be the one the button
            // was shown for.
            if (m_env.navigator.offers<R>())
                m_env.navigator.open(routeContext(), route);
        });
        search->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    m_upscaleButton = jobButton(QStringLiteral("sceneListUpscale"), QStringLiteral("⤢"), t.sceneListUpscaleAll(),
                                UpscaleAllImagesRoute{&m_book});
    m_printQualityButton = jobButton(QStringLiteral("sceneListPrintQuality"), QStringLiteral("🖨"),
                                     t.sceneListPrintQuality(), RenderPrintQualityRoute{&m_book});
    m_sceneListPdfButton = jobButton(QStringLiteral("sceneListPdf"), QStringLiteral("📄"), t.sceneListPdf(),
                                     SceneListPdfRoute{&m_book});
    m_bars->addWidget(m_searchBar);

    // The selection bar is made when the selection first starts.
    layout->addWidget(m_bars);

    // The count of the book's open annotations, over the unfiltered tiles.
    // The hint shows only while the list is offered (refreshAnnotationHint).
    m_annotationHint = new AnnotationHint(this);
    connect(m_annotationHint, &AnnotationHint::showRequested, this, [this] {
        if (m_env.navigator.offers<AnnotationListRoute>())
            m_env.navigator.open(routeContext(), AnnotationListRoute{&m_book});
    });
    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(20, 10, 20, 0);
    hintRow->addWidget(m_annotationHint);
    layout->addLayout(hintRow);

    // Body: the tiles, or the text that nothing matches.
    m_body = new QStackedWidget(this);
    // Created with the model already in place, but still without rows until the first applyFilter.
    m_list = new SceneTileList(*this, *m_model, m_body);
    m_body->addWidget(m_list);
    m_empty = new QLabel(t.sceneListNoMatch(), m_body);
    m_empty->setObjectName(QStringLiteral("sceneListNoMatch"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);
}

// Adds what the scene itself does not know: current, selected, order and edit state. The model
// calls it for each card it builds, so a change of these states shows only after a refresh of the
// rows.
void SceneListView::decorate(SceneCardData& card) const
{
    const bool review = isReviewSession();
    // The current scene is marked only while the list is embedded; on its own it shows no such
    // mark.
    card.current = m_embedded && card.sceneId == m_currentId;
    card.selectionMode = m_selectionMode;
    card.selected = m_selectedIds.contains(card.sceneId);
    card.reorderable = tilesReorderable();
    card.menuShown = !review;
    card.bookUnlocked = canEditBook();
}

// Routes open from the widget named in env, or from the list itself if none was given or it has
// been deleted.
QWidget* SceneListView::routeContext()
{
    return m_env.routeContext ? m_env.routeContext.data() : this;
}

bool SceneListView::isReviewSession() const
{
    return m_env.cloud && m_env.cloud->isLektoratSession();
}

// Without a cloud provider the book's own lock alone decides.
bool SceneListView::canEditBook() const
{
    // A read-only session works like a locked book; the stored lock stays.
    return !m_book.saving().isLocked() && !(m_env.cloud && !m_env.cloud->canEdit());
}

// A filtered list hides scenes between its rows, so a gap there would not name one place in the
// book. Selection mode, a review session and a book that cannot be edited rule out moving too.
bool SceneListView::tilesReorderable() const
{
    return !m_model->isFiltered() && canEditBook() && !m_selectionMode && !isReviewSession();
}

bool SceneListView::isFiltered() const
{
    return m_model->isFiltered();
}

// Brings everything shown up to date with the book and the list's own state. refreshBars comes
// after the model, because it goes by the row count to choose between the tiles and the no-match
// text.
void SceneListView::rebuild()
{
    m_book.print().ensureLowResPrintFresh();
    // A drag needs both the item flags of the model and the view's own switch, which refreshBars
    // sets; both follow tilesReorderable.
    m_model->setDragEnabled(tilesReorderable());
    m_model->refresh();
    refreshBars();
    refreshAnnotationHint();
}

void SceneListView::refreshAnnotationHint()
{
    if (!m_annotationHint)
        return;
    // Counts across the whole book and not just the shown rows. Where the annotation list is not
    // on offer, the hint is given 0 instead.
    int open = 0;
    for (const BookTextsController::AnnotationEntry& e : m_book.texts().allAnnotations())
        open += e.annotation.status == AnnotationStatus::open ? 1 : 0;
    const bool offered = m_env.navigator.offers<AnnotationListRoute>() && !isReviewSession() && !m_model->isFiltered();
    m_annotationHint->setOpenCount(offered ? open : 0);
}

// Called by refreshBars when selection mode first needs the bar. Later selections reuse it, and
// refreshBars sets its count, labels and enabled state.
void SceneListView::buildSelectionBar()
{
    const AppLocalizations& t = uiTexts(this);
    m_selectionBar = new QWidget(m_bars);
    m_selectionBar->setObjectName(QStringLiteral("sceneSelectionBar"));
    m_selectionBar->setAutoFillBackground(true);
    auto* sel = new QHBoxLayout(m_selectionBar);
    sel->setContentsMargins(12, kSelectionBarMargin, 12, kSelectionBarMargin);
    sel->setSpacing(6);
    auto* close = new QToolButton(m_selectionBar);
    close->setObjectName(QStringLiteral("exitSceneSelection"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(t.sceneListExitSelection());
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &SceneListView::exitSceneSelection);
    sel->addWidget(close);
    m_selectionCount = new QLabel(m_selectionBar);
    m_selectionCount->setObjectName(QStringLiteral("sceneSelectionCount"));
    QFont countFont = m_selectionCount->font();
    countFont.setPixelSize(16);
    countFont.setWeight(QFont::DemiBold);
    m_selectionCount->setFont(countFont);
    sel->addWidget(m_selectionCount);
    // Has no parent yet: the scroll area takes ownership in setWidget further down.
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addStretch(1);
    // Makes one bulk button and adds it to the row, so the order of the calls below is the order
    // on screen.
    auto button = [&](const char* name, const QString& glyph, const QString& tip, auto slot) {
        auto* b = new EmojiToolButton(actions);
        b->setObjectName(QLatin1String(name));
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setMinimumSize(kBulkButtonSide, kBulkButtonSide);
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        return b;
    };
    m_selectAll = button("selectAllScenes", QStringLiteral("☑"), t.sceneListSelectAll(), [this] { toggleSelectAll(); });
    m_markDone = button("markScenesDone", QStringLiteral("✔"), t.sceneCardMarkDone(), [this] { bulkSetReviewed(true); });
    m_markOpen = button("markScenesOpen", QStringLiteral("○"), t.sceneListMarkOpen(), [this] { bulkSetReviewed(false); });
    m_hide = button("hideScenes", QStringLiteral("⊗"), t.sceneListHide(), [this] { bulkSetHidden(true); });
    m_show = button("showScenes", QStringLiteral("👁"), t.sceneCardShow(), [this] { bulkSetHidden(false); });
    m_generate = button("generateSceneImages", QStringLiteral("✨"), t.sceneListGenerate(), [this] { bulkGenerate(); });
    m_delete = button("deleteScenes", QStringLiteral("✖"), t.sharedDelete(), [this] { bulkDelete(); });
    // The error colour goes into this button's own palette, so its neighbours keep theirs.
    QPalette redText = m_delete->palette();
    redText.setColor(QPalette::ButtonText, uicolor::error(this));
    m_delete->setPalette(redText);
    m_bulkScroll = new QScrollArea(m_selectionBar);
    // The sheet comes before the buttons are measured below: set on a
    // polished tree, it would polish every button again.
    m_bulkScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_bulkScroll->setWidget(actions);
    m_bulkScroll->setWidgetResizable(true);
    m_bulkScroll->setFrameShape(QFrame::NoFrame);
    m_bulkScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_bulkScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured from the finished row of buttons, so this has to come after the last one was added.
    m_bulkScroll->setFixedHeight(actions->sizeHint().height() + kBulkRowScrollRoom);
    m_bulkScroll->viewport()->setAutoFillBackground(false);
    actions->setAutoFillBackground(false);
    sel->addWidget(m_bulkScroll, 1);
    m_bars->addWidget(m_selectionBar);
}

// Sets the visible bar, the buttons and the body from the current state. It does not touch the
// rows, so it is cheaper than rebuild. Until the selection bar exists, it stops before the part
// that fills it.
void SceneListView::refreshBars()
{
    m_list->setDragEnabled(tilesReorderable());
    // Must come before the switch below, which would otherwise hand the stack a null widget.
    if (m_selectionMode && !m_selectionBar)
        buildSelectionBar();
    m_bars->setCurrentWidget(m_selectionMode ? m_selectionBar : m_searchBar);
    // Keeps the button in step when the filter was set in code or read from the settings.
    m_onlyMissingButton->setChecked(m_onlyMissing);
    // The picture jobs wait while the book is locked or a batch (restyles
    // count as one) or an upscale run is going.
    const bool jobsFree = !m_book.saving().isLocked() && m_book.imageJobs().batchTotal() == 0 && m_book.print().upscaleTotal() == 0;
    const Navigator& routes = m_env.navigator;
    // Visibility says whether a job is on offer, enabling whether it may start now. Upscaling is
    // also hidden while no image is too low in resolution.
    m_upscaleButton->setVisible(routes.offers<UpscaleAllImagesRoute>() && m_book.print().hasLowResImages());
    m_printQualityButton->setVisible(routes.offers<RenderPrintQualityRoute>());
    m_sceneListPdfButton->setVisible(routes.offers<SceneListPdfRoute>());
    m_upscaleButton->setEnabled(jobsFree);
    m_printQualityButton->setEnabled(jobsFree);
    // The no-match text is for a filter that leaves nothing. A book without scenes shows the empty
    // tile list.
    m_body->setCurrentWidget(m_model->rowCount() == 0 && m_model->isFiltered() ? static_cast<QWidget*>(m_empty)
                                                                               : m_list);
    if (!m_selectionBar)
        return;
    QPalette barPalette = m_selectionBar->palette();
    const QColor primary = uicolor::primary(this);
    // The theme counts as dark when its window colour is darker than its text, so no separate flag
    // is needed. The bar's fill is derived from the primary colour for that brightness.
    const bool dark = palette().color(QPalette::Window).lightness() < palette().color(QPalette::WindowText).lightness();
    barPalette.setColor(QPalette::Window, ColorScheme::fromSeed(primary.rgb(), dark).primaryContainer);
    m_selectionBar->setPalette(barPalette);
    const AppLocalizations& t = uiTexts(this);
    m_selectionCount->setText(QString::number(m_selectedIds.size()));
    // The selection can include scenes the filter hides, so it is measured against the whole book
    // and not against the rows.
    const int sceneCount = int(m_book.scenes().size());
    // A book without scenes never counts as fully selected; 0 of 0 would otherwise offer to
    // deselect.
    const bool all = sceneCount > 0 && int(m_selectedIds.size()) == sceneCount;
    m_selectAll->setText(all ? QStringLiteral("☐") : QStringLiteral("☑"));
    m_selectAll->setToolTip(all ? t.sceneListDeselectAll() : t.sceneListSelectAll());
    m_selectAll->setAccessibleName(m_selectAll->toolTip());
    const bool editable = canEditBook();
    const bool any = !m_selectedIds.isEmpty();
    for (QToolButton* b : {m_markDone, m_markOpen, m_hide, m_show, m_generate, m_delete})
        b->setEnabled(any);
    // The two mark buttons are left out of this loop, so they stay visible when the book cannot be
    // edited.
    for (QToolButton* b : {m_hide, m_show, m_generate, m_delete})
        b->setVisible(editable);
    // Waits one turn of the event loop, because the scroll range is known only after the row has
    // been laid out.
    if (m_selectionMode)
        QTimer::singleShot(0, this, [bar = QPointer<QScrollArea>(m_bulkScroll)] {
            // The row starts scrolled to its end.
            if (bar)
                bar->horizontalScrollBar()->setValue(bar->horizontalScrollBar()->maximum());
        });
}

// isHidden tells whether a button was hidden itself. isVisible would also be false while the bar
// or its window is not shown.
QList<QToolButton*> SceneListView::bulkButtons() const
{
    QList<QToolButton*> out;
    if (!m_selectionBar)
        return out;
    for (QToolButton* b : {m_markDone, m_markOpen, m_hide, m_show, m_generate, m_delete})
        if (!b->isHidden())
            out.append(b);
    return out;
}

// Stores the filter and then rebuilds, since the model does not refresh on setFilter.
void SceneListView::applyFilter()
{
    m_model->setFilter(m_search->text(), m_onlyMissing);
    rebuild();
}

// The filter runs through the field's textChanged signal. Setting the same text again emits
// nothing and costs no rebuild.
void SceneListView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

QString SceneListView::searchText() const
{
    return m_search->text();
}

// Stores the choice in the settings, if there are any, so the next list starts with it, and
// applies it at once.
void SceneListView::setOnlyMissing(bool on)
{
    m_onlyMissing = on;
    if (m_env.prefs)
        m_env.prefs->setFlag(QStringLiteral("bookEditor.onlyMissing"), on);
    applyFilter();
}

void SceneListView::setEmbedded(bool embedded)
{
    if (embedded == m_embedded)
        return;
    // Embedding decides whether the current tile is marked, so the rows have to be decorated
    // again.
    m_embedded = embedded;
    rebuild();
}

// Moves the current mark to another scene, stores it as the book's last scene and scrolls to it.
// It emits no signal; callers that need sceneActivated emit it themselves.
void SceneListView::setCurrentScene(const QString& sceneId)
{
    if (sceneId == m_currentId)
        return;
    const QString old = m_currentId;
    m_currentId = sceneId;
    // Clearing the current scene leaves the stored one alone.
    if (m_env.prefs && !sceneId.isEmpty())
        m_env.prefs->setString(lastSceneKey(), sceneId);
    // Both rows are rebuilt after m_currentId has changed, because decorate compares with it: the
    // old tile loses the mark and the new one gains it. An empty id is skipped by the model.
    m_model->refreshScene(old);
    m_model->refreshScene(sceneId);
    // A scene hidden by the filter becomes current without any scrolling.
    const int row = m_model->rowOf(sceneId);
    if (row >= 0)
        m_list->scrollTo(m_model->index(row));
}

void SceneListView::selectScene(const QString& sceneId)
{
    setCurrentScene(sceneId);
}

// Runs onYes only on a yes. With questions in env the answer is there at once; otherwise the
// dialog answers later, so onYes must check again whatever may have changed since the question.
void SceneListView::ask(const QString& message, const QString& title, const ConfirmOptions& options,
                        std::function<void()> onYes)
{
    if (m_env.questions) {
        if (m_env.questions->confirm(this, message, title, options))
            onYes();
        return;
    }
    // The list is passed on along with the callback, which callers fill with a captured this.
    askConfirm(this, m_env.prefs, message, title, options, this, [onYes = std::move(onYes)](bool yes) {
        if (yes)
            onYes();
    });
}

// ---------------------------------------------------------------------------
// Tile actions

SceneCardActions SceneListView::tileActions(const QString& sceneId) const
{
    SceneCardActions a;
    // A scene that no longer exists gets an empty offer, and runTileAction then refuses every
    // action on it.
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (!scene)
        return a;
    const bool editable = canEditBook();
    const bool review = isReviewSession();
    a.offer(SceneCardAction::tap);
    // Starting a selection by a long press needs an editable book and no review session.
    if (editable && !review)
        a.offer(SceneCardAction::longPress);
    if (editable) {
        for (SceneCardAction action : {SceneCardAction::rename, SceneCardAction::generate, SceneCardAction::paste,
                                       SceneCardAction::duplicate, SceneCardAction::remove,
                                       SceneCardAction::insertBefore, SceneCardAction::insertAfter})
            a.offer(action);
        // Offered only when env brings a picker, because runTileAction passes that function on.
        if (m_env.pickTrayImage)
            a.offer(SceneCardAction::ablage);
    }
    // While scenes are being selected a tap means select or deselect, so the designer and the two
    // toggles are taken off the tile.
    if (!m_selectionMode) {
        if (m_env.navigator.offers<DesignerRoute>())
            a.offer(SceneCardAction::designer);
        if (editable) {
            a.offer(SceneCardAction::toggleReviewed);
            a.offer(SceneCardAction::toggleHidden);
        }
    }
    // Copying changes nothing in the book, so it is offered for a locked book too. It needs a
    // stored image.
    if (scene->imageFile)
        a.offer(SceneCardAction::copy);
    return a;
}

// The one way in for clicks, menu choices and long presses. The offer is worked out afresh, since
// a menu may have stayed open while the book was locked or the scene deleted.
void SceneListView::runTileAction(const QString& sceneId, SceneCardAction action)
{
    if (!tileActions(sceneId).offers(action))
        return;
    switch (action) {
    case SceneCardAction::tap:
        tapScene(sceneId);
        return;
    case SceneCardAction::longPress:
        toggleSceneSelection(sceneId);
        return;
    case SceneCardAction::rename:
        renameScene(sceneId);
        return;
    case SceneCardAction::toggleReviewed:
        toggleReviewed(sceneId);
        return;
    case SceneCardAction::toggleHidden:
        toggleHidden(sceneId);
        return;
    case SceneCardAction::generate:
        illustrator()->runFromList(sceneId);
        return;
    case SceneCardAction::paste:
        pasteInto(sceneId);
        return;
    case SceneCardAction::copy:
        copyImageOf(sceneId);
        return;
    case SceneCardAction::ablage:
        illustrator()->pickFromTray(sceneId, m_env.pickTrayImage);
        return;
    case SceneCardAction::designer:
        m_env.navigator.open(routeContext(), DesignerRoute{&m_book, sceneId});
        return;
    case SceneCardAction::duplicate:
        duplicateScene(sceneId);
        return;
    case SceneCardAction::remove:
        deleteSceneWithUndo(sceneId);
        return;
    case SceneCardAction::insertBefore:
    case SceneCardAction::insertAfter:
        // The row is translated into the book position, which differs under a filter. For a tile
        // at position 4, inserting before uses 4 and inserting after uses 5.
        if (const int row = m_model->rowOf(sceneId); row >= 0)
            insertSceneAt(m_model->bookIndexAt(row) + (action == SceneCardAction::insertAfter ? 1 : 0));
        return;
    }
}

// In selection mode a tap changes the selection and nothing else. Otherwise the scene is
// activated, and in an embedded list it also becomes current, before the signal goes out.
void SceneListView::tapScene(const QString& sceneId)
{
    if (m_selectionMode) {
        toggleSceneSelection(sceneId);
        return;
    }
    if (m_embedded)
        selectScene(sceneId);
    emit sceneActivated(sceneId);
}

// Runs action at once if no deletion waits, and otherwise after that deletion has been carried
// out. Row positions already count the waiting scene as gone, so a position is right for the book
// only after this step.
void SceneListView::afterPendingDelete(std::function<void()> action)
{
    if (m_pendingDelete.isEmpty()) {
        action();
        return;
    }
    // Cleared before the deletion starts: the watcher on the message compares ids and would
    // otherwise delete the scene a second time.
    const QString id = std::exchange(m_pendingDelete, QString());
    m_pendingScene.reset();
    QPointer<SceneListView> self(this);
    m_book.sceneList().deleteScene(id).then(this, [self, action = std::move(action)] {
        if (!self)
            return;
        // The scene has left the book, so it need not be withheld any more. This comes before
        // action, which then meets rows that match the book.
        self->m_model->setWithheld({});
        action();
    });
}

// index is a position that counts a waiting deletion as gone. The new scene becomes current only
// in an embedded list.
void SceneListView::insertSceneAt(int index)
{
    if (!canEditBook())
        return;
    QPointer<SceneListView> self(this);
    afterPendingDelete([self, index] {
        if (!self)
            return;
        self->m_book.sceneList().insertEmptySceneAt(index).then(self, [self](const QString& id) {
            if (self && self->m_embedded)
                self->selectScene(id);
        });
    });
}

void SceneListView::addScene()
{
    if (!canEditBook())
        return;
    QPointer<SceneListView> self(this);
    afterPendingDelete([self] {
        if (!self)
            return;
        // Read after the waiting deletion is done. Taken earlier, the count would still include
        // that scene and be one too high.
        const int end = int(self->m_book.scenes().size());
        self->m_book.sceneList().insertEmptySceneAt(end).then(self, [self](const QString& id) {
            // An empty id means there is no new scene to show.
            if (!self || id.isEmpty())
                return;
            self->selectScene(id);
            // The end of the list, once the new row is laid out.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->m_list->scrollToBottom();
            });
        });
    });
}

void SceneListView::renameScene(const QString& sceneId)
{
    if (!canEditBook())
        return;
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (!scene)
        return;
    QPointer<SceneListView> self(this);
    // Shared by both ways of asking: a direct answer and one that arrives later from the dialog.
    // No title means cancelled.
    const auto answered = [self, sceneId](std::optional<QString> title) {
        // The book may have been locked or the scene removed meanwhile.
        if (!self || !title || !self->canEditBook() || !self->m_book.sceneById(sceneId))
            return;
        // An empty title is a valid answer: the tile then shows "Szene <n>".
        self->m_book.texts().updateSceneTitle(sceneId, *title);
    };
    if (m_env.questions)
        answered(m_env.questions->askSceneTitle(this, scene->title));
    else
        showRenameSceneDialog(this, scene->title).then(answered);
}

// The copy becomes current in an embedded list. If the id that comes back is the original's own,
// the current scene stays as it is.
void SceneListView::duplicateScene(const QString& sceneId)
{
    if (!canEditBook())
        return;
    QPointer<SceneListView> self(this);
    afterPendingDelete([self, sceneId] {
        if (!self)
            return;
        self->m_book.sceneList().duplicateScene(sceneId).then(self, [self, sceneId](const QString& copy) {
            if (self && self->m_embedded && copy != sceneId)
                self->selectScene(copy);
        });
    });
}

// Asks first, then hides the scene and waits for the message to go before deleting it. Scenes that
// are not shown are refused, because the question names the scene's position.
void SceneListView::deleteSceneWithUndo(const QString& sceneId)
{
    if (!canEditBook())
        return;
    const int listed = m_model->rowOf(sceneId);
    if (listed < 0 || !m_book.sceneById(sceneId))
        return;
    const AppLocalizations& l = uiTexts(this);
    // Positions count from 0 and people from 1, so the scene at position 4 is named as 5.
    ask(l.bookEditorDeleteSceneMessage(m_model->bookIndexAt(listed) + 1), l.sceneListDeleteTitle(), {}, [this, sceneId] {
        // The book may have changed while the question was open.
        const int row = m_model->rowOf(sceneId);
        const std::optional<Scene> scene = m_book.sceneById(sceneId);
        if (!canEditBook() || row < 0 || !scene)
            return;
        const int number = m_model->bookIndexAt(row) + 1;
        const AppLocalizations& t = uiTexts(this);
        QPointer<SceneListView> self(this);
        // The scene leaves the list at once but is deleted only when the message
        // goes without "Rückgängig": the book state's restore makes a new scene
        // without links, annotations, narration and image history, so undoing
        // this way brings the scene back whole.
        commitPendingDelete();
        // The shown neighbour (the next tile, else the one before) takes the
        // place of a deleted current scene.
        QString neighbour;
        if (m_currentId == sceneId) {
            const int shownRow = m_model->rowOf(sceneId);
            // Found before the scene is withheld, while its row still exists. Of 5 rows, deleting
            // row 1 gives row 2 and deleting row 4 gives row 3; for a single row the lookup gets
            // -1 and returns an empty id.
            neighbour = m_model->sceneIdAt(shownRow + 1 < m_model->rowCount() ? shownRow + 1 : shownRow - 1);
        }
        // Set before the message is shown, as the watcher and the undo both go by this id.
        m_pendingDelete = sceneId;
        m_pendingScene = scene;
        // Refreshes the model, so the tile is gone and the later positions have moved up before a
        // neighbour is selected.
        m_model->setWithheld({sceneId});
        if (m_currentId == sceneId) {
            // Cleared even when there is no neighbour, so the deleted scene does not stay current.
            m_currentId.clear();
            if (m_embedded && !neighbour.isEmpty()) {
                selectScene(neighbour);
                emit sceneActivated(neighbour);
            }
        }
        refreshBars();
        showSnack(this, t.bookEditorSceneDeleted(number), SnackKind::info, std::chrono::milliseconds(4000),
                  t.sceneListUndo(), [self] {
                      if (self)
                          self->undoPendingDelete();
                  });
        if (SnackHost* host = SnackHost::of(this); host && host->current()) {
            // Only the newest message is watched. An older one belongs to a deletion that
            // commitPendingDelete has already carried out above.
            disconnect(m_snackWatch);
            // The message being destroyed ends the time for undoing. After an undo, or once a
            // newer deletion waits, the ids differ and nothing is deleted.
            m_snackWatch = connect(host->current(), &QObject::destroyed, this, [self, sceneId] {
                if (self && self->m_pendingDelete == sceneId)
                    self->commitPendingDelete();
            });
        } else {
            // Without a message there is nothing to undo with, so the deletion is carried out
            // right away.
            commitPendingDelete();
        }
    });
}

// Nothing has been deleted yet, so clearing the id and the withheld set brings the scene back in
// its old place. After the deletion has started the id is empty and this does nothing.
void SceneListView::undoPendingDelete()
{
    if (m_pendingDelete.isEmpty())
        return;
    m_pendingDelete.clear();
    m_pendingScene.reset();
    m_model->setWithheld({});
    refreshBars();
}

void SceneListView::commitPendingDelete()
{
    if (m_pendingDelete.isEmpty())
        return;
    // Taking the id out first makes a second call do nothing, so the scene is deleted once.
    const QString id = std::exchange(m_pendingDelete, QString());
    m_pendingScene.reset();
    // The row stays withheld until the book state has reloaded without it.
    QPointer<SceneListView> self(this);
    m_book.sceneList().deleteScene(id).then(this, [self] {
        // Another deletion may have begun while this one ran. Its scene has to stay withheld, or
        // its tile would come back while its message is still showing.
        if (self)
            self->m_model->setWithheld(self->m_pendingDelete.isEmpty() ? QSet<QString>()
                                                                       : QSet<QString>{self->m_pendingDelete});
    });
}

// Reads the stored value and sets the opposite. A scene that is gone is skipped.
void SceneListView::toggleReviewed(const QString& sceneId)
{
    if (!canEditBook())
        return;
    if (const auto scene = m_book.sceneById(sceneId))
        m_book.sceneList().setSceneReviewed(sceneId, !scene->reviewed);
}

// Works like toggleReviewed, for the hidden state.
void SceneListView::toggleHidden(const QString& sceneId)
{
    if (!canEditBook())
        return;
    if (const auto scene = m_book.sceneById(sceneId))
        m_book.sceneList().setSceneHidden(sceneId, !scene->hidden);
}

// Taking the tile out moves later gaps up by one: row 1 dropped in gap 4 ends at row 3, while row
// 3 dropped in gap 1 ends at row 1.
void SceneListView::dropTile(const QString& sceneId, int gapRow)
{
    if (!tilesReorderable())
        return;
    const int fromRow = m_model->rowOf(sceneId);
    if (fromRow < 0)
        return;
    // Unfiltered rows are the book's scenes in order (less a waiting deletion).
    int to = gapRow > fromRow ? gapRow - 1 : gapRow;
    to = std::clamp(to, 0, std::max(0, m_model->rowCount() - 1));
    // Both gaps next to a tile lead to its own row: row 1 dropped in gap 1 or 2 stays where it is.
    if (to == fromRow)
        return;
    // Taken now from the rows, which already leave out a waiting deletion, so it still fits after
    // that deletion. The source position is looked up later in the full scene list.
    const int target = m_model->bookIndexAt(to);
    QPointer<SceneListView> self(this);
    afterPendingDelete([self, sceneId, target] {
        if (!self)
            return;
        // Positions are read again: a waiting deletion may have moved them.
        int fromNow = -1;
        const std::vector<Scene> scenes = self->m_book.scenes();
        for (int i = 0; i < int(scenes.size()); ++i)
            if (scenes[std::size_t(i)].id == sceneId)
                fromNow = i;
        // The scene may have been deleted while the waiting deletion ran; it then has no position
        // and nothing is moved.
        if (fromNow >= 0)
            self->m_book.sceneList().reorderScenes(fromNow, target);
    });
}

// Checks the edit state itself, because a drop does not come through runTileAction.
void SceneListView::dropImage(const QString& sceneId, const QString& file)
{
    if (!canEditBook())
        return;
    m_book.sceneImages().setSceneImageFromFile(sceneId, file);
}

void SceneListView::pasteInto(const QString& sceneId)
{
    const AppLocalizations& t = uiTexts(this);
    QPointer<SceneListView> self(this);
    // Receives the picture's bytes once there are any. It has to return a future even when the
    // list is gone, so a finished one is handed back then.
    auto onImage = [self, sceneId](const QByteArray& bytes) -> QFuture<void> {
        if (!self)
            return QtFuture::makeReadyFuture();
        return self->m_book.sceneImages().setSceneImageFromBytes(sceneId, bytes, QStringLiteral("paste"));
    };
    pasteImageInto(this, std::move(onImage), t.sceneListImageLabel());
}

void SceneListView::copyImageOf(const QString& sceneId)
{
    if (const auto scene = m_book.sceneById(sceneId))
        copyImageFileToClipboard(this, m_book.sceneImage(*scene));
}

// ---------------------------------------------------------------------------
// Selection and bulk actions

void SceneListView::toggleSceneSelection(const QString& sceneId)
{
    // The first scene turns selection mode on, and removing the last one turns it off again, which
    // also brings the search bar back.
    m_selectionMode = true;
    if (m_selectedIds.contains(sceneId))
        m_selectedIds.removeAll(sceneId);
    else
        m_selectedIds.append(sceneId);
    if (m_selectedIds.isEmpty())
        m_selectionMode = false;
    // Selection mode changes what can be dragged and how each card looks, so rows and bars are
    // both rebuilt.
    rebuild();
}

// Drops the selection together with the mode, so the next selection starts empty.
void SceneListView::exitSceneSelection()
{
    m_selectionMode = false;
    m_selectedIds.clear();
    rebuild();
}

void SceneListView::toggleSelectAll()
{
    const std::vector<Scene> scenes = m_book.scenes();
    // With everything selected the button works the other way and leaves selection mode. Equal
    // counts are taken to mean all scenes.
    if (!scenes.empty() && int(m_selectedIds.size()) == int(scenes.size())) {
        exitSceneSelection();
        return;
    }
    // Every scene of the book, also those a search or the filter hides.
    for (const Scene& scene : scenes)
        if (!m_selectedIds.contains(scene.id))
            m_selectedIds.append(scene.id);
    m_selectionMode = true;
    rebuild();
}

void SceneListView::bulkSetReviewed(bool value)
{
    // A copy, because the selection can change while the book works and is cleared at the end.
    const QStringList ids = m_selectedIds;
    if (ids.isEmpty())
        return;
    QPointer<SceneListView> self(this);
    // The count is captured now for the message, since the selection is cleared before it is
    // shown.
    m_book.sceneList().setScenesReviewed(ids, value).then(this, [self, value, count = ids.size()] {
        if (!self)
            return;
        self->exitSceneSelection();
        const AppLocalizations& t = uiTexts(self);
        showSnack(self, value ? t.bookEditorScenesMarkedDone(count) : t.bookEditorScenesMarkedOpen(count));
    });
}

// Runs like bulkSetReviewed but also requires an editable book. The selection stays until the
// change is done.
void SceneListView::bulkSetHidden(bool value)
{
    const QStringList ids = m_selectedIds;
    if (ids.isEmpty() || !canEditBook())
        return;
    QPointer<SceneListView> self(this);
    m_book.sceneList().setScenesHidden(ids, value).then(this, [self, value, count = ids.size()] {
        if (!self)
            return;
        self->exitSceneSelection();
        const AppLocalizations& t = uiTexts(self);
        showSnack(self, value ? t.bookEditorScenesHidden(count) : t.bookEditorScenesShown(count));
    });
}

// Several scenes are deleted for good after the question, without the wait for an undo that a
// single deletion has.
void SceneListView::bulkDelete()
{
    const QStringList ids = m_selectedIds;
    if (ids.isEmpty() || !canEditBook())
        return;
    const AppLocalizations& t = uiTexts(this);
    ask(t.bookEditorDeleteScenesMessage(ids.size()), t.sceneListDeleteManyTitle(), {}, [this, ids] {
        // Checked again because the book may have been locked while the question was open.
        if (!canEditBook())
            return;
        QPointer<SceneListView> self(this);
        // A single deletion still waiting for its undo is carried out first, so the two do not
        // overlap.
        afterPendingDelete([self, ids] {
            if (!self)
                return;
            self->m_book.sceneList().deleteScenes(ids).then(self, [self, count = ids.size()] {
                if (!self)
                    return;
                self->exitSceneSelection();
                showSnack(self, uiTexts(self).bookEditorScenesDeleted(count));
            });
        });
    });
}

// Checks that AI is available before asking, so nobody confirms a batch that cannot start. The
// selection ends when the batch begins, and the result is reported in a message.
void SceneListView::bulkGenerate()
{
    const QStringList ids = m_selectedIds;
    if (ids.isEmpty() || !canEditBook())
        return;
    const AppLocalizations& t = uiTexts(this);
    // Access given in env comes first; otherwise it is looked up from the widget.
    const bool available = (m_env.access ? *m_env.access : aiAccessOf(this)).aiAvailable();
    if (!available) {
        showSnack(this, t.aiNeedsApiKey());
        return;
    }
    ConfirmOptions options;
    // Generating removes no scene, so the question is not styled as a destructive one.
    options.destructive = false;
    options.confirmLabel = t.sceneListContinue();
    ask(t.bookEditorGenerateImagesMessage(ids.size()), t.sceneListGenerateTitle(), options, [this, ids] {
        if (!canEditBook())
            return;
        // The list stays usable while the batch runs.
        exitSceneSelection();
        const QSet<QString> set(ids.begin(), ids.end());
        QPointer<SceneListView> self(this);
        // Taking the future instead of the number lets the continuation run after a failure too;
        // with a plain int it would be skipped and no message would appear.
        m_book.imageJobs().generateImagesForScenes(set).then(this, [self](QFuture<int> done) {
            if (!self)
                return;
            int made = 0;
            std::exception_ptr failure;
            try {
                // Throws again whatever the batch failed with, so the call has to stay inside the
                // try.
                made = done.result();
            } catch (...) {
                failure = std::current_exception();
            }
            // Fetched even if the future itself failed, so an old error is not left for the next
            // batch. The future's own failure takes precedence.
            const std::exception_ptr batchError = self->m_book.imageJobs().takeLastBatchError();
            const std::exception_ptr error = failure ? failure : batchError;
            // Images that were made are reported even if others failed: 3 made and an error still
            // shows 3. The error is shown only when none was made; 0 without an error reports 0.
            if (made != 0 || !error)
                showSnack(self, uiTexts(self).bookEditorImagesGenerated(made));
            else
                showErrorSnackBar(self, error);
        });
    });
}

// Made on first use and kept as a child of the list. Each call hands over the current env, so
// callers should come through here and not use m_illustrator directly.
SceneIllustrator* SceneListView::illustrator()
{
    if (!m_illustrator)
        m_illustrator = new SceneIllustrator(m_book, this);
    // The surroundings may change (setEnv); the flow reads them afresh.
    SceneIllustratorEnv env;
    env.settings = m_env.settings;
    env.cloud = m_env.cloud;
    env.prefs = m_env.prefs;
    env.usage = m_env.usage;
    env.promptDialog = m_env.promptDialog;
    env.blockGuides = m_env.blockGuides;
    env.access = m_env.access;
    m_illustrator->setEnv(std::move(env));
    return m_illustrator;
}

#include "moc_scene_list_view.cpp"
