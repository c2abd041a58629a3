/*
 * Shows the leaves of a book as tiles with a miniature, a label, a click action, an enlarged
 * preview and reordering by drag. LeafTile::setLeaf() turns a leaf into a LeafLook, which
 * LeafMiniatureView paints itself or passes to its page preview; the enlarged preview uses the
 * same view. The pool hands out tiles by key through take() and removes the unused ones in
 * sweep(), so one round of takes must be followed by one sweep. A long press starts a drag
 * carrying the scene id, and the tile it is dropped on asks the book to move that scene.
 */
#include "screens/storybook_designer/leaf_tile.h"

#include "models/book_setup.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/page_dialog.h"
#include "screens/storybook_designer/page_flow.h"
#include "screens/storybook_designer/extra_page_dialogs.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "providers/settings_provider.h"
#include "models/scene_paging.h"
#include "widgets/hover_overlay.h"
#include "widgets/image_cache.h"
#include "widgets/image_viewer.h"
#include "widgets/scene_page_preview.h"
#include "widgets/screen_hooks.h"
#include "widgets/upscale_asset_action.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QDrag>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using designer::Leaf;
using designer::LeafKind;

namespace {

// Drag source and drop target must use the same type; its data is the scene id in UTF-8, and a
// drag without it is refused.
constexpr auto kLeafSceneMime = "application/x-bilvaro-scene-id";
constexpr int kLeafLongPressMs = 500;
constexpr int kLeafCoverDecodeWidth = 720;
constexpr double kLeafCorner = 10;

/// What a tile's miniature (and enlarged preview) shows.
struct LeafLook {
    // The kind decides which fields count: cover uses imageFile and icon, text uses textLabel,
    // body, symbol and icon, page uses page and missingImage, and blank uses none of them. aspect
    // applies to all kinds.
    enum class Kind { cover, text, blank, page } kind = Kind::blank;
    std::optional<QString> imageFile; // cover kind
    QString icon;                     // Material icon ligature
    QString textLabel;                // text kind
    QString body;
    QString symbol;
    ScenePageInput page; // page kind
    bool missingImage = false;
    double aspect = 1;
};

// Returns the colour with its opacity replaced, not blended with another colour; alpha runs from 0
// to 1.
QColor leafMix(const QColor& a, double alpha)
{
    QColor c = a;
    c.setAlphaF(alpha);
    return c;
}

// Searches the installed families once, on the first call, and keeps the answer. A font registered
// after that call is not noticed, and an empty name means that none was found.
const QString& leafIconFamily()
{
    static const QString family = [] {
        for (const QString& f : QFontDatabase::families())
            if (f.startsWith(QLatin1String("Material Icons")))
                return f;
        return QString();
    }();
    return family;
}

/// An icon of the Material font by its ligature name; a soft dot when the font is missing.
void paintLeafIcon(QPainter& p, const QPointF& centre, double size, const QString& name, const QColor& color)
{
    // Save and restore keep font, pen and brush from leaking into the caller's later drawing.
    p.save();
    p.setPen(color);
    if (!leafIconFamily().isEmpty()) {
        QFont font(leafIconFamily());
        // Qt accepts only pixel sizes above zero, so a very small size is raised to 1.
        font.setPixelSize(std::max(1, qRound(size)));
        p.setFont(font);
        // The box is twice as wide as the icon and centred on the point: for size 20 it reaches 20
        // to either side and 10 up and down.
        p.drawText(QRectF(centre.x() - size, centre.y() - size / 2, 2 * size, size), Qt::AlignCenter, name);
    } else {
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre, size / 4, size / 4);
    }
    p.restore();
}

/// Draws a cover, text page or blank miniature into `r`.
void paintLeafLook(QPainter& p, const QRectF& r, const LeafLook& look, const QImage& image, const QPalette& pal)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(r, kLeafCorner, kLeafCorner);
    switch (look.kind) {
    case LeafLook::Kind::cover: {
        // The clip cuts the rounded corners and whatever part of the picture reaches beyond the
        // tile.
        p.setClipPath(shape);
        if (!image.isNull()) {
            QSizeF size = image.size();
            // Fills the tile and crops the surplus: a picture of 1000 by 500 in a tile of 100 by
            // 100 becomes 200 by 100, is centred, and loses 50 on each side.
            size.scale(r.size(), Qt::KeepAspectRatioByExpanding);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(),
                               size.height()),
                        image);
        } else {
            // Used when there is no picture, and also while a requested one has not arrived yet.
            const QColor from = pal.color(QPalette::Highlight).lighter(170);
            const QColor to = pal.color(QPalette::Link).lighter(175);
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, from);
            g.setColorAt(1, to);
            p.fillRect(r, g);
            paintLeafIcon(p, r.center(), 34, look.icon, leafMix(pal.color(QPalette::WindowText), 0.45));
        }
        break;
    }
    case LeafLook::Kind::text: {
        p.fillPath(shape, pal.color(QPalette::Base));
        p.setPen(QPen(pal.color(QPalette::Mid), 1));
        p.drawPath(shape);
        const QRectF inner = r.adjusted(12, 12, -12, -12);
        // y is the running top edge: symbol or icon first, then a gap of 8, then the body lines.
        double y = inner.top();
        const QString symbol = look.symbol.trimmed();
        if (!symbol.isEmpty()) {
            QFont f = p.font();
            f.setPixelSize(22);
            p.setFont(f);
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(QRectF(inner.left(), y, inner.width(), 30), Qt::AlignCenter, symbol);
            y += 30;
        } else {
            // The icon stands in for a missing symbol and takes 20 instead of 30, which leaves the
            // body a little more room.
            paintLeafIcon(p, QPointF(inner.center().x(), y + 10), 20, look.icon, pal.color(QPalette::Highlight));
            y += 20;
        }
        y += 8;
        const QString body = look.body.trimmed();
        QFont f = p.font();
        f.setPixelSize(11);
        f.setItalic(true);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const int maxLines = 6;
        // Limited by the space left and by six lines. With 70 left and a line spacing of 14, six
        // lines would need 84, so 70 counts and five lines fit.
        const double room = std::min(inner.bottom() - y, maxLines * fm.lineSpacing());
        p.setPen(body.isEmpty() ? pal.color(QPalette::PlaceholderText) : pal.color(QPalette::WindowText));
        // An empty body shows an invitation to add the page, in the placeholder colour, so that it
        // does not look like the book's own text.
        const QString shown = body.isEmpty() ? uiTexts(nullptr).designerAddSpecialPage(look.textLabel) : body;
        // Cut at the last whole line that fits, with an ellipsis on it.
        QStringList lines;
        QTextLayout layout(shown, f);
        QTextOption opt(Qt::AlignHCenter);
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        bool cut = false;
        while (true) {
            QTextLine line = layout.createLine();
            // An invalid line means that the whole text has been laid out, so nothing was cut.
            if (!line.isValid())
                break;
            line.setLineWidth(inner.width());
            // Asks whether one more line would still fit. The extra 0.5 absorbs rounding: with
            // room for 70, the fifth line of 14 is taken and the sixth is refused.
            if ((lines.size() + 1) * fm.lineSpacing() > room + 0.5) {
                cut = true;
                break;
            }
            lines << shown.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // The ellipsis is added even if the last line is short, because text after it is missing;
        // elidedText then shortens the line if it has become too wide. When not even one line fits
        // there is nothing to mark.
        if (cut && !lines.isEmpty())
            lines.last() = fm.elidedText(lines.last() + QStringLiteral(" …"), Qt::ElideRight, inner.width());
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRectF(inner.left(), y + i * fm.lineSpacing(), inner.width(), fm.lineSpacing()),
                       Qt::AlignHCenter | Qt::AlignTop, lines[i]);
        break;
    }
    case LeafLook::Kind::blank:
        p.fillPath(shape, leafMix(pal.color(QPalette::Midlight), 0.4));
        p.setPen(QPen(pal.color(QPalette::Mid), 1));
        p.drawPath(shape);
        paintLeafIcon(p, r.center(), 26, QStringLiteral("insert_page_break"),
                      leafMix(pal.color(QPalette::PlaceholderText), 0.5));
        break;
    // Pages are drawn by the ScenePagePreview child, so there is nothing to paint here.
    case LeafLook::Kind::page:
        break;
    }
    p.restore();
}

/// The page picture of a tile or of its enlarged preview.
class LeafMiniatureView : public QWidget {
public:
    explicit LeafMiniatureView(QWidget* parent)
        : QWidget(parent)
    {
        // Mouse events pass through to the tile underneath, which handles clicks and long presses
        // for its whole area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_page = new ScenePagePreview(this);
        m_badge = new QLabel(uiTexts(this).designerLeafMissingImage(), this);
        m_badge->setObjectName(QStringLiteral("leafMissingImageBadge"));
        m_badge->setStyleSheet(QStringLiteral("QLabel { background: #C62828; color: white; border-radius: 6px;"
                                              " padding: 1px 6px; font-size: 10px; font-weight: 600; }"));
        m_badge->adjustSize();
    }

    // Takes over a new look, and loads a picture only if the file changed or none is held yet. A
    // repeated look for the same file keeps the decoded picture, so the tile does not fall back to
    // the gradient in between.
    void setLook(const LeafLook& look)
    {
        // Has to be compared before m_look is overwritten.
        const bool imageChanged = look.imageFile != m_look.imageFile;
        m_look = look;
        m_page->setVisible(look.kind == LeafLook::Kind::page);
        if (look.kind == LeafLook::Kind::page)
            m_page->setInput(look.page);
        m_badge->setVisible(look.kind == LeafLook::Kind::page && look.missingImage);
        if (imageChanged || m_image.isNull())
            loadCover();
        placeChildren();
        update();
    }
    const LeafLook& look() const { return m_look; }
    ScenePagePreview* pagePreview() const { return m_page; }
    /// The page rectangle inside the view.
    QRectF pageRect() const { return scenepage::fitPage(QRectF(rect()), m_look.aspect); }

protected:
    void resizeEvent(QResizeEvent*) override { placeChildren(); }
    void paintEvent(QPaintEvent*) override
    {
        if (m_look.kind == LeafLook::Kind::page)
            return;
        QPainter p(this);
        paintLeafLook(p, pageRect(), m_look, m_image, palette());
    }

private:
    void loadCover()
    {
        // The old picture goes at once, and the raised serial makes answers still on their way
        // worthless. Looks without a cover file stop after this, which also clears what a former
        // cover left behind.
        m_image = QImage();
        ++m_serial;
        if (m_look.kind != LeafLook::Kind::cover || !m_look.imageFile)
            return;
        const quint64 serial = m_serial;
        ImageCache::instance().request(*m_look.imageFile, kLeafCoverDecodeWidth, this,
                                       [this, serial](const QImage& image, QSize) {
                                           // If file A was asked for under serial 1 and the look
                                           // then moved to file B under serial 2, the late answer
                                           // for A finds 1 against 2 and is dropped.
                                           if (serial != m_serial)
                                               return;
                                           m_image = image;
                                           update();
                                       });
    }
    void placeChildren()
    {
        // Rounds outward to whole pixels, so that the preview covers the fitted rectangle
        // completely.
        const QRect page = pageRect().toAlignedRect();
        m_page->setGeometry(page);
        m_badge->move(page.topLeft() + QPoint(4, 4));
        // The badge shares its place with the page preview and has to lie above it to be seen.
        m_badge->raise();
    }

    LeafLook m_look;
    ScenePagePreview* m_page;
    QLabel* m_badge;
    QImage m_image;
    quint64 m_serial = 0;
};

/// The imprint data of the settings, or the defaults while the app has none.
ImprintInfo leafImprintInfo(const SpecialPagesEnv& env)
{
    if (SettingsProvider* settings = env.settings)
        return settings->imprint();
    return ImprintInfo{};
}

// Trims the parts and drops the empty ones, so no separator stands alone: "A", a blank and "B"
// joined by a comma give "A,B".
QString leafTrimmedJoin(const QStringList& parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(separator);
}

} // namespace

// Doubles the tile and then limits it to nine tenths of the window in both directions, keeping its
// proportions. A tile of 120 by 130 in a window of 1000 by 200 starts as 240 by 260; the height is
// cut to 180 and the width follows to about 166.
QSizeF leafHoverPreviewSize(QSizeF tile, QSizeF window)
{
    // A tile without height is treated as square, which avoids dividing by zero.
    const double a = tile.height() > 0 ? tile.width() / tile.height() : 1.0;
    double w = 2 * tile.width();
    double h = 2 * tile.height();
    if (w > 0.9 * window.width()) {
        w = 0.9 * window.width();
        h = w / a;
    }
    // Checked after the width because a size already narrowed can still be too tall. This step
    // only shrinks further, so the width limit still holds.
    if (h > 0.9 * window.height()) {
        h = 0.9 * window.height();
        w = a * h;
    }
    return QSizeF(w, h);
}

QString leafTileKey(const Leaf& leaf)
{
    // Scene pages by their scene alone, so that a tile keeps its widget when
    // the pages move (a tile being dragged survives the reorder it causes).
    if (leaf.kind == LeafKind::page && leaf.scene)
        return QStringLiteral("page:") + leaf.scene->id;
    // Other leaves are told apart by kind and page number, with a dash for those without a number.
    // Two leaves can therefore share a key, which LeafTilePool::take() resolves.
    const QString number = leaf.pageNumber ? QString::number(*leaf.pageNumber) : QStringLiteral("-");
    return QStringLiteral("%1:%2").arg(static_cast<int>(leaf.kind)).arg(number);
}

LeafTilePool::LeafTilePool(DesignerContext& context, QWidget* parent)
    : m_context(context)
    , m_parent(parent)
{
}

// Returns the tile for a leaf, reusing the one that had the same key in the last round. The order
// of calls matters for repeated keys: the first gets the plain key, the second the key with one
// plus sign, and so on.
LeafTile* LeafTilePool::take(const Leaf& leaf)
{
    QString key = leafTileKey(leaf);
    // The second page of a scene and two unnumbered leaves of one kind (the
    // inserted blank and the one before the dedication) get tiles of their own.
    while (m_taken.contains(key))
        key += QLatin1Char('+');
    m_taken.insert(key);
    // A reference into the map, so the assignment below stores the new tile. It is null for a new
    // key and also when the tile was destroyed elsewhere, and both cases lead to a fresh tile.
    QPointer<LeafTile>& tile = m_tiles[key];
    if (tile) {
        tile->setLeaf(leaf);
        return tile;
    }
    tile = new LeafTile(m_context, leaf, m_parent);
    // A child added to a parent that is already visible stays hidden until it is shown.
    tile->show();
    return tile;
}

// Ends a round: tiles that no take() asked for since the last sweep are removed, together with
// entries whose tile is already gone.
void LeafTilePool::sweep()
{
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!m_taken.contains(it.key()) || !it.value()) {
            if (it.value())
                it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    // Without this the next round would take each known key for a repeat, add plus signs and build
    // new tiles instead of reusing the old ones.
    m_taken.clear();
}

int LeafTilePool::size() const { return static_cast<int>(m_tiles.size()); }

// Looks up both scenes by id in the present order, since positions may have shifted while the drag
// was under way. Returns true only if a move was requested; an unknown id or a drop onto the same
// scene changes nothing.
bool reorderByScene(BookEditorProvider& book, const QString& draggedId, const QString& targetId)
{
    const std::vector<Scene> scenes = book.scenes();
    int from = -1;
    int to = -1;
    for (int i = 0; i < static_cast<int>(scenes.size()); ++i) {
        if (scenes[i].id == draggedId)
            from = i;
        if (scenes[i].id == targetId)
            to = i;
    }
    if (from < 0 || to < 0 || from == to)
        return false;
    book.sceneList().reorderScenes(from, to);
    return true;
}

// The constructor fills the first two members by position, so context and leaf must stay in front
// and in this order. The context is held by reference and has to outlive the tile.
struct LeafTile::Impl {
    DesignerContext& context;
    Leaf leaf;
    LeafMiniatureView* mini = nullptr;
    QLabel* label = nullptr;
    QString labelText;
    std::function<void()> click;
    bool hasHover = false;
    // A size to start from for the enlarged preview until the first resize supplies the real one.
    QSize lastMiniSize{120, 130};
    QPointer<HoverOverlayEntry> hover;
    bool reorderable = false;
    bool dropHighlight = false;
    bool pressed = false;
    bool dragging = false;
    QPoint pressPos;
    std::unique_ptr<QTimer> longPress;
    // The publisher page's entries arrive later and are kept here for the next setLeaf(); the flag
    // below records that they have been requested.
    QList<PublisherEntry> catalogue;
    bool catalogueAsked = false;
};

namespace {

// Gathers what a page needs from the scene, the project and the context. The tile asks for the
// compact form, the enlarged preview for the full one; without a scene only kind and aspect are
// set, which gives an empty page.
LeafLook pageLookOf(DesignerContext& context, const Leaf& leaf, bool compact)
{
    BookEditorProvider& book = context.book();
    LeafLook look;
    look.kind = LeafLook::Kind::page;
    const Project& p = book.project();
    look.aspect = paging::pageAspectOf(p);
    if (!leaf.scene)
        return look;
    const Scene& scene = *leaf.scene;
    ScenePageInput& in = look.page;
    in.imageFile = book.sceneImage(scene);
    in.imageRevision = book.imageEpoch();
    in.text = scene.sceneText;
    in.layout = leaf.layout;
    in.pageNumber = leaf.pageNumber;
    in.textAlign = enumFromName<SceneTextAlign>(scene.textAlign);
    in.aspect = look.aspect;
    in.dropCap = p.dropCap;
    in.showPageNumbers = p.showPageNumbers;
    in.settings = context.cinemaSettings();
    in.fontFamily = family(enumFromName<BookFont>(p.fontFamily));
    in.compact = compact;
    // Only a layout with a picture can miss one. The test looks at the name stored in the scene,
    // not at the file found for it.
    look.missingImage = leaf.layout != SceneLayout::textOnly && !scene.imageFile;
    return look;
}

} // namespace

LeafTile::LeafTile(DesignerContext& context, const Leaf& leaf, QWidget* parent)
    : QWidget(parent)
    , d(std::make_unique<Impl>(Impl{context, leaf}))
{
    setObjectName(QStringLiteral("leafTile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(4);
    d->mini = new LeafMiniatureView(this);
    d->mini->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    d->label = new QLabel(this);
    d->label->setObjectName(QStringLiteral("leafTileLabel"));
    d->label->setAlignment(Qt::AlignCenter);
    QFont small = d->label->font();
    small = uifont::scaled(small, 0.85);
    d->label->setFont(small);
    d->label->setForegroundRole(QPalette::PlaceholderText);
    // Ignoring the text's width lets the label shrink with the tile; otherwise a long title would
    // force the tile wider.
    d->label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(d->mini, 1);
    column->addWidget(d->label);
    d->longPress = std::make_unique<QTimer>();
    d->longPress->setSingleShot(true);
    d->longPress->setInterval(kLeafLongPressMs);
    // Runs when the button has been held for the full interval. Release or a larger movement
    // clears pressed, and setLeaf() may have taken away reorderable in the meantime, so both are
    // tested again.
    connect(d->longPress.get(), &QTimer::timeout, this, [this] {
        if (!d->pressed || !d->reorderable)
            return;
        // Cleared before the drag so that letting go afterwards is not taken for a click.
        d->pressed = false;
        d->dragging = true;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kLeafSceneMime), sceneId().toUtf8());
        drag->setMimeData(mime);
        // The card under the pointer: handle icon and the label on one line.
        QPixmap card(150, 34);
        card.fill(Qt::transparent);
        {
            // The painter sits in a block of its own so that it has finished with the pixmap
            // before the drag receives it.
            QPainter p(&card);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(palette().color(QPalette::Base));
            p.setPen(QPen(palette().color(QPalette::Mid)));
            p.drawRoundedRect(QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            paintLeafIcon(p, QPointF(17, 17), 18, QStringLiteral("drag_indicator"), palette().color(QPalette::WindowText));
            p.setPen(palette().color(QPalette::WindowText));
            const QFontMetrics fm(font());
            p.drawText(QRect(32, 0, 110, 34), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(d->labelText, Qt::ElideRight, 110));
        }
        drag->setPixmap(card);
        drag->setHotSpot(d->pressPos - d->mini->geometry().topLeft());
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.35);
        setGraphicsEffect(fade);
        // exec() runs an event loop of its own until the drop, and the tile can be destroyed
        // during that time. Members may be touched afterwards only if this pointer is still set.
        QPointer<LeafTile> self(this);
        drag->exec(Qt::MoveAction);
        if (self) {
            setGraphicsEffect(nullptr);
            d->dragging = false;
        }
    });
    // Comes last because it uses the miniature and the label created above.
    setLeaf(leaf);
}

// The enlarged preview is a child of the overlay layer and not of the tile, so it would otherwise
// remain. The pointer is null if the layer went first.
LeafTile::~LeafTile()
{
    if (d->hover)
        d->hover->deleteLater();
}

const Leaf& LeafTile::leaf() const { return d->leaf; }
QString LeafTile::label() const { return d->labelText; }
// Empty for leaves that are not scene pages, which the drag code relies on to recognise them.
QString LeafTile::sceneId() const { return d->leaf.kind == LeafKind::page && d->leaf.scene ? d->leaf.scene->id : QString(); }
bool LeafTile::isReorderable() const { return d->reorderable; }

// Derives look, label, click action and reordering anew from the leaf and the present state of the
// book. It runs from the constructor, for a reused tile, and again when the publisher's entries
// arrive, so nothing from the former leaf may remain.
void LeafTile::setLeaf(const Leaf& leaf)
{
    d->leaf = leaf;
    BookEditorProvider& book = d->context.book();
    const AppLocalizations& l = uiTexts(this);
    const Project& p = book.project();
    const double aspect = paging::pageAspectOf(p);
    LeafLook look;
    look.aspect = aspect;
    // Not every case sets an action; without this reset a cover that lost its picture would keep
    // its old one.
    d->click = nullptr;
    d->hasHover = true;
    QPointer<LeafTile> self(this);
    auto coverLook = [&look](std::optional<QString> file, const QString& icon) {
        look.kind = LeafLook::Kind::cover;
        look.imageFile = std::move(file);
        look.icon = icon;
    };
    auto textLook = [&look](const QString& label, const QString& body, const QString& icon, const QString& symbol) {
        look.kind = LeafLook::Kind::text;
        look.textLabel = label;
        look.body = body;
        look.icon = icon;
        look.symbol = symbol;
    };

    switch (leaf.kind) {
    case LeafKind::cover:
    case LeafKind::backCover: {
        const bool front = leaf.kind == LeafKind::cover;
        const std::optional<QString> file = front ? book.covers().coverImage() : book.covers().backCoverImage();
        coverLook(file, front ? QStringLiteral("menu_book") : QStringLiteral("flip_to_back"));
        d->labelText = front ? l.designerLeafCover() : l.designerLeafBackCover();
        // Without a picture there is nothing to view, so the tile gets no action and keeps the
        // normal cursor.
        if (file)
            d->click = [self, front] {
                if (self)
                    self->openCoverViewer(front);
            };
        break;
    }
    case LeafKind::dedication: {
        // The picture needs both the project's switch and an existing file. If either is missing,
        // the page falls back to its text and symbol.
        const std::optional<QString> image = p.dedicationUseImage ? book.covers().specialPageImage(SpecialPageKind::dedication)
                                                                  : std::nullopt;
        if (image)
            coverLook(image, QStringLiteral("favorite_border"));
        else
            textLook(l.designerLeafDedication(), p.dedicationText, QStringLiteral("favorite_border"), p.dedicationSymbol);
        d->labelText = l.designerLeafDedication();
        d->click = specialPageClick(LeafKind::dedication);
        break;
    }
    case LeafKind::blank:
        look.kind = LeafLook::Kind::blank;
        d->labelText = leaf.pageNumber ? l.designerBlankPage(*leaf.pageNumber) : l.designerLeafBlankFront();
        d->hasHover = false;
        break;
    case LeafKind::page: {
        look = pageLookOf(d->context, leaf, true);
        const QString title = leaf.scene ? leaf.scene->title.trimmed() : QString();
        // A page without a number is labelled with 0.
        const int number = leaf.pageNumber.value_or(0);
        d->labelText = title.isEmpty() ? l.cinemaPageSingle(number) : l.designerPageNumberTitled(number, title);
        // The dialog is opened by scene id and not by page number, so it finds the right scene
        // even after pages have moved.
        const QString id = leaf.scene ? leaf.scene->id : QString();
        DesignerContext* context = &d->context;
        d->click = [self, context, id] {
            if (self)
                openPageDialog(self, *context, id);
        };
        break;
    }
    case LeafKind::imprint:
        textLook(l.designerLeafImprint(), imprintPreviewText(p, leafImprintInfo(d->context.specialPages())),
                 QStringLiteral("info_outline"), {});
        d->labelText = l.designerLeafImprint();
        d->click = specialPageClick(LeafKind::imprint);
        break;
    case LeafKind::authorPage: {
        const std::optional<QString> image = p.authorUseImage ? book.covers().specialPageImage(SpecialPageKind::author)
                                                              : std::nullopt;
        if (image) {
            coverLook(image, QStringLiteral("person_outline"));
        } else {
            // The texts are worked out only when no picture is used; the linked author is passed
            // in beside the project, and empty parts are left out when joining.
            const AuthorPageTexts texts = authorPageTexts(p, linkedAuthor(p, d->context.specialPages()));
            textLook(l.designerLeafAuthorPage(),
                     leafTrimmedJoin({texts.name, texts.details, texts.bio}, QStringLiteral("\n\n")),
                     QStringLiteral("person_outline"), {});
        }
        d->labelText = l.designerLeafAuthorPage();
        d->click = specialPageClick(LeafKind::authorPage);
        break;
    }
    case LeafKind::publisherPage: {
        // Empty until the entries have arrived, so the first build shows the placeholder text of
        // an empty body.
        QStringList lines;
        for (const PublisherEntry& e : d->catalogue)
            lines << leafTrimmedJoin({e.author, e.title, e.formatLabel}, QStringLiteral(" · "));
        QString heading = leafImprintInfo(d->context.specialPages()).publisherHeading.trimmed();
        if (heading.isEmpty())
            heading = ImprintInfo::defaultPublisherHeading();
        textLook(heading, lines.join('\n'), QStringLiteral("local_library"), {});
        d->labelText = l.designerLeafPublisherPage();
        d->click = specialPageClick(LeafKind::publisherPage);
        // Set before the request, because the answer calls setLeaf() again; without the flag that
        // call would ask once more and the two would go round without end.
        if (!d->catalogueAsked) {
            d->catalogueAsked = true;
            // A finished future runs its continuation at once: hop through the
            // event loop so this build completes before the catalogue is shown.
            book.details().publisherCatalogue().then(qApp, [self](const QList<PublisherEntry>& entries) {
                QMetaObject::invokeMethod(
                    qApp,
                    [self, entries] {
                        // The tile may be gone by the time the queued call runs, even if it still
                        // existed when the request was made.
                        if (!self)
                            return;
                        self->d->catalogue = entries;
                        // Builds the same leaf again, this time with the stored entries.
                        self->setLeaf(self->d->leaf);
                    },
                    Qt::QueuedConnection);
            });
        }
        break;
    }
    }
    d->mini->setLook(look);
    d->label->setText(d->labelText);
    d->label->setToolTip(d->labelText);
    // Only scene pages can be dragged or dropped upon, and only while the book is not locked. The
    // value is fixed until the next setLeaf().
    d->reorderable = leaf.kind == LeafKind::page && leaf.scene && !book.saving().isLocked();
    setAcceptDrops(d->reorderable);
    setCursor(d->click ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (d->hover)
        showHoverPreview();
    update();
}

// Returns the edit action for a special page. The closures hold a guarded pointer to the tile and
// do nothing once it is gone.
std::function<void()> LeafTile::specialPageClick(designer::LeafKind kind)
{
    QPointer<LeafTile> self(this);
    DesignerContext* context = &d->context;
    switch (kind) {
    case LeafKind::dedication:
        return [self, context] {
            if (self)
                editDedication(self, context->book(), context->specialPages());
        };
    case LeafKind::imprint:
        return [self, context] {
            if (self)
                editImprint(self, context->book(), context->specialPages());
        };
    case LeafKind::authorPage:
        return [self, context] {
            if (self)
                editAuthorPage(self, context->book(), context->specialPages());
        };
    case LeafKind::publisherPage: {
        // Without these views the programme cannot be shown. The empty function makes
        // hasClickAction() false and leaves the arrow cursor.
        BookDesignPeers* design = context->specialPages().bookDesign;
        if (!design)
            return nullptr;
        return [self, context, design] {
            if (!self)
                return;
            PublisherProgrammeArgs args;
            args.pageAspect = paging::pageAspectOf(context->book().project());
            design->showPublisherProgramme(self, args);
        };
    }
    default:
        return nullptr;
    }
}

bool LeafTile::hasClickAction() const { return static_cast<bool>(d->click); }

// Opens the viewer for the front or back cover and wires its actions. The file is looked up again
// instead of being taken from the tile's last build, and a cover removed since then opens nothing.
void LeafTile::openCoverViewer(bool front)
{
    BookEditorProvider& book = d->context.book();
    const std::optional<QString> file = front ? book.covers().coverImage() : book.covers().backCoverImage();
    if (!file)
        return;
    const AppLocalizations& l = uiTexts(this);
    const Project& p = book.project();
    // Names the cover for the upscale and reformat actions, which are shared by both sides.
    const QString slot = front ? QStringLiteral("cover") : QStringLiteral("back");
    ImageViewerOptions o;
    o.peers = d->context.env().viewerPeers;
    o.title = front ? l.designerLeafCover() : l.designerLeafBackCover();
    // Prompt and style are passed for the front cover only; the back leaves those options at their
    // defaults.
    if (front) {
        o.prompt = p.coverPrompt;
        o.style = p.coverStyle;
    }
    QPointer<LeafTile> self(this);
    BookEditorProvider* b = &book;
    // The actions run after this function has returned, when tile or book may no longer exist, so
    // each one tests its guarded pointers first.
    QPointer<BookEditorProvider> guard(b);
    o.onEdit = [self, guard, front, peers = o.peers] {
        if (!self || !guard)
            return;
        // Read again at the time of the edit, since an earlier action in the viewer may have
        // replaced the picture.
        const std::optional<QString> current = front ? guard->covers().coverImage() : guard->covers().backCoverImage();
        if (!current)
            return;
        showImageCropEditor(self, peers, *current, [guard, front](const QByteArray& bytes) {
            // Saving needs only the book, so the result is kept even if the tile has gone while
            // the crop editor was open. Without a book a finished future is returned, because the
            // caller expects one.
            if (!guard)
                return QtFuture::makeReadyFuture();
            return front ? guard->covers().setCoverFromBytes(bytes) : guard->covers().setBackCoverFromBytes(bytes);
        });
    };
    LayoutPrefs* prefs = d->context.prefs();
    o.onUpscale = [self, guard, slot, prefs] {
        if (self && guard)
            confirmAndUpscaleAsset(self, *guard, slot, prefs);
    };
    // Set only if the book is unlocked at the moment the viewer opens; otherwise the option stays
    // empty.
    if (!book.saving().isLocked())
        o.onReformat = [self, guard, slot](int w, int h) {
            if (!self || !guard)
                return QtFuture::makeReadyFuture();
            return reformatAssetAspect(self, *guard, slot, w, h);
        };
    o.busyListenable = b;
    o.isBusy = [guard, front] {
        return guard && (front ? guard->covers().isGeneratingCover() : guard->covers().isGeneratingBackCover());
    };
    // Resolves the name now stored in the project, so the viewer can follow a picture that was
    // replaced while it is open.
    o.currentFile = [guard, front]() -> std::optional<QString> {
        if (!guard)
            return std::nullopt;
        return guard->fileForName(front ? guard->project().coverImageFile : guard->project().backCoverImageFile);
    };
    o.project = p;
    o.prefs = prefs;
    showImageViewer(this, *file, std::move(o));
}

// Creates the overlay on first use, then fills, sizes and centres it on each call. Leaves without
// a preview and windows without an overlay layer are left alone.
void LeafTile::showHoverPreview()
{
    if (!d->hasHover)
        return;
    HoverOverlayLayer* layer = HoverOverlayLayer::of(this);
    if (!layer)
        return;
    if (!d->hover) {
        d->hover = new HoverOverlayEntry(layer);
        d->hover->setObjectName(QStringLiteral("leafHoverPreview"));
        d->hover->setShadow(90, 24);
        auto* view = new LeafMiniatureView(d->hover);
        view->setObjectName(QStringLiteral("leafHoverPage"));
    }
    // The tile keeps no pointer to the view inside the overlay; it is found by the name given on
    // creation.
    auto* view = d->hover->findChild<LeafMiniatureView*>(QStringLiteral("leafHoverPage"));
    LeafLook look = d->mini->look();
    // The tile's look is compact, so a page is gathered again in its full form. Other kinds can be
    // used as they are.
    if (look.kind == LeafLook::Kind::page)
        look = pageLookOf(d->context, d->leaf, false);
    view->setLook(look);
    const QSizeF size = leafHoverPreviewSize(QSizeF(d->lastMiniSize), QSizeF(layer->size()));
    const QSize shown = size.toSize();
    const QRect box(QPoint((layer->width() - shown.width()) / 2, (layer->height() - shown.height()) / 2), shown);
    d->hover->setGeometry(box);
    view->setGeometry(QRect(QPoint(0, 0), shown));
    // Special pages are previewed as the presentation draws them, when it is there.
    delete d->hover->findChild<QWidget*>(QStringLiteral("leafHoverCinemaPage"));
    DesignerCinemaPeers* cinema = d->context.specialPages().cinema;
    BookEditorProvider& book = d->context.book();
    // Only dedication, imprint and author page have a presentation version. Other kinds, or a
    // missing presentation, give null and leave the plain view visible.
    QWidget* page = !cinema                                  ? nullptr
                    : d->leaf.kind == LeafKind::dedication ? cinema->dedicationPage(book, d->hover)
                    : d->leaf.kind == LeafKind::imprint    ? cinema->imprintPage(book, d->hover)
                    : d->leaf.kind == LeafKind::authorPage ? cinema->authorPage(book, d->hover)
                                                           : nullptr;
    view->setVisible(!page);
    if (page) {
        page->setObjectName(QStringLiteral("leafHoverCinemaPage"));
        const double aspect = paging::pageAspectOf(d->context.book().project());
        // Starts from a size with the right proportions and scales it up to fit: an aspect of 1.5
        // in a box of 300 by 300 gives 300 by 200, placed 50 from the top.
        QSizeF fitted(aspect, 1);
        fitted.scale(QSizeF(shown), Qt::KeepAspectRatio);
        const QSize pageSize = fitted.toSize();
        page->setGeometry(QRect(QPoint((shown.width() - pageSize.width()) / 2, (shown.height() - pageSize.height()) / 2),
                                pageSize));
        page->show();
    }
    // The layer has to come to the front of the window first; raising the entry only orders it
    // within the layer.
    layer->bringToFront();
    d->hover->show();
    d->hover->raise();
}

// Hides the overlay but keeps it, so the next hover reuses it.
void LeafTile::hideHoverPreview()
{
    if (d->hover)
        d->hover->hide();
}

bool LeafTile::isHoverPreviewShown() const { return d->hover && d->hover->isVisible(); }

QWidget* LeafTile::hoverPreview() const { return d->hover; }

void LeafTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize s = d->mini->pageRect().size().toSize();
    // A collapsed tile reports no size. The last usable one is kept, as the enlarged preview would
    // otherwise shrink to nothing.
    if (s.width() > 0 && s.height() > 0)
        d->lastMiniSize = s;
}

void LeafTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    showHoverPreview();
}

void LeafTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hideHoverPreview();
}

// Only the left button starts a click or a drag. The long press timer runs for reorderable tiles
// alone, so other tiles can be held for any time and still be clicked.
void LeafTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    d->pressed = true;
    d->pressPos = event->position().toPoint();
    if (d->reorderable)
        d->longPress->start();
    event->accept();
}

void LeafTile::mouseMoveEvent(QMouseEvent* event)
{
    // Moving far before the long press ends is a scroll or a slip, not a drag.
    if (d->pressed && (event->position().toPoint() - d->pressPos).manhattanLength() > 12) {
        // The limit adds both directions: 7 across and 6 down make 13 and end the press, 6 and 6
        // make 12 and do not. Clearing pressed also means that the release will not count as a
        // click.
        d->longPress->stop();
        d->pressed = false;
    }
    QWidget::mouseMoveEvent(event);
}

void LeafTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before it is cleared. It is false if the pointer moved too far or a drag began, and
    // then the release does nothing more.
    const bool wasPressed = d->pressed;
    d->pressed = false;
    d->longPress->stop();
    if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint()) && d->click) {
        hideHoverPreview();
        // A copy, because the action may change the book and lead to setLeaf(), which replaces
        // d->click while the function is still running.
        const auto click = d->click;
        click();
    }
    event->accept();
}

// Accepts only a drag that carries the id of another scene, and only on a tile that can be
// reordered; the highlight marks that acceptance.
void LeafTile::dragEnterEvent(QDragEnterEvent* event)
{
    const QString dragged = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kLeafSceneMime)));
    if (!d->reorderable || dragged.isEmpty() || dragged == sceneId()) {
        event->ignore();
        return;
    }
    d->dropHighlight = true;
    update();
    event->acceptProposedAction();
}

void LeafTile::dragLeaveEvent(QDragLeaveEvent* event)
{
    d->dropHighlight = false;
    update();
    QWidget::dragLeaveEvent(event);
}

// The highlight goes first, so it also disappears when the drop is refused. The conditions are
// tested again because the tile may have been given a new state since the drag entered it.
void LeafTile::dropEvent(QDropEvent* event)
{
    d->dropHighlight = false;
    update();
    const QString dragged = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kLeafSceneMime)));
    const QString target = sceneId();
    if (!d->reorderable || dragged.isEmpty() || dragged == target) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The signal is sent only if a move was requested, so listeners are not told about a drop that
    // had no effect.
    if (reorderByScene(d->context.book(), dragged, target))
        emit reordered(dragged, target);
}

// Paints nothing but the drop frame; miniature and label are child widgets that draw themselves.
void LeafTile::paintEvent(QPaintEvent*)
{
    if (!d->dropHighlight)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    // Half of the pen of width 2 lies outside the drawn line, so the frame is moved in by 1 to
    // stay within the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

bool LeafTile::hasDropHighlight() const { return d->dropHighlight; }

#include "moc_leaf_tile.cpp"
