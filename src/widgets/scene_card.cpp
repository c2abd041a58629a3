/*
 * Lays out, paints and hit-tests the tile of one scene, and keeps the cropped pictures the tiles
 * show. The geometry is the shared ground: painting, clicks and tool tips each start from the same
 * layout function, so what is drawn and what answers the mouse agree as long as they get the same
 * rectangle, data and style widget. Painting takes pictures from memory only; the widget at the
 * end asks for its own picture when its data changes and repaints once the decode arrives. Clicks
 * and menu choices become actions, which are dropped when the set of offered actions does not hold
 * them.
 */
#include "widgets/scene_card.h"

#include <QGuiApplication>

#include "theme/app_theme.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_answer.h"
#include "widgets/image_cache.h"
#include "widgets/image_info_badge.h"
#include "widgets/widget_texts.h"

#include <QCache>
#include <QGuiApplication>
#include <QHash>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

/// Colours of the tile from the palette it is painted with.
struct CardColours {
    ColorScheme scheme;
    // End colour of the gradient that stands in for a missing thumbnail.
    QColor tertiaryContainer;
};

// Text and accent colours come from the widget itself, but light or dark from its first opaque
// ancestor. Without such an ancestor, or with a null widget, the application palette decides.
CardColours cardColoursOf(const QWidget* w)
{
    const QPalette pal = w ? w->palette() : QPalette();
    // A see-through list ("background: transparent") has a clear window
    // colour, which reads as black: light or dark is told by the first
    // widget up the tree whose window colour is opaque.
    const QWidget* ground = w;
    while (ground && ground->palette().color(QPalette::Window).alpha() < 255)
        ground = ground->parentWidget();
    const QPalette groundPal = ground ? ground->palette() : QGuiApplication::palette();
    const bool dark =
        groundPal.color(QPalette::Window).lightness() < groundPal.color(QPalette::WindowText).lightness();
    const QColor primary = pal.color(QPalette::Highlight);
    // Every tile of a list is painted with the same colours: the two schemes
    // are worked out once per seed and kept (the paint runs on the UI thread).
    static std::optional<std::tuple<QRgb, bool, CardColours>> last;
    // One entry is held, so widgets with different highlight colours painted in turn work the
    // schemes out again at each switch. Both parts of the key are needed, because the same
    // highlight gives other containers in the dark.
    if (last && std::get<0>(*last) == primary.rgba() && std::get<1>(*last) == dark)
        return std::get<2>(*last);
    CardColours c{ColorScheme::fromSeed(primary.rgb(), dark), {}};
    // The palette's exact highlight replaces the primary derived from it, so the tile matches the
    // other widgets that use that colour.
    c.scheme.primary = primary;
    // The theme has no tertiary role: the container of a hue turned by 60°.
    QColor turned = QColor::fromHsv((std::max(primary.hsvHue(), 0) + 60) % 360, primary.hsvSaturation(),
                                    primary.value());
    // The modulo keeps the hue in range: 330 becomes (330 + 60) % 360 = 30. A grey highlight has
    // hue -1, which is raised to 0 first; its saturation of 0 keeps the turned colour grey too.
    c.tertiaryContainer = ColorScheme::fromSeed(turned.rgb(), dark).primaryContainer;
    last.emplace(primary.rgba(), dark, c);
    return c;
}

// Scales the alpha the colour already has instead of setting it: a colour at 0.5 faded by 0.5 ends
// at 0.25.
QColor faded(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// Sizes are in pixels because the layout is in fixed pixels. Measuring and drawing must ask for
// the same size, weight and widget, or texts no longer fit the rectangles made for them.
QFont sizedFont(const QWidget* w, int pixelSize, int weight)
{
    QFont f = w ? w->font() : QFont();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

constexpr int kPad = 10;
constexpr int kBadgeHeight = 20;
constexpr QRgb kDoneGreen = 0xFF2E7D32;
constexpr QRgb kHiddenOrange = 0xFFE65100;
constexpr QRgb kAnnotationPurple = 0xFF6A4BA1;

// The same look goes to badgeWidth for the layout and to paintBadge for the drawing, so a badge is
// measured with the very texts it shows.
struct BadgeLook {
    QString icon;
    QString label;
    QColor fg;
    QColor bg;
};

// The sum mirrors the offsets in paintBadge: 8 before the icon, 4 between icon and label, 8 after
// the label. An icon 12 wide and a label 50 wide give 8 + 12 + 4 + 50 + 8 = 82. Change both
// methods together.
int badgeWidth(const QWidget* w, const BadgeLook& b)
{
    const QFontMetrics label(sizedFont(w, 11, QFont::Bold));
    const QFontMetrics icon(sizedFont(w, 13, QFont::Normal));
    return 8 + icon.horizontalAdvance(b.icon) + 4 + label.horizontalAdvance(b.label) + 8;
}

void paintBadge(QPainter& p, const QRect& r, const BadgeLook& b, const QWidget* w)
{
    p.setPen(Qt::NoPen);
    p.setBrush(b.bg);
    p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p.setPen(b.fg);
    const QFont iconFont = sizedFont(w, 13, QFont::Normal);
    p.setFont(iconFont);
    const int iconW = QFontMetrics(iconFont).horizontalAdvance(b.icon);
    p.drawText(QRect(r.left() + 8, r.top(), iconW, r.height()), Qt::AlignCenter, b.icon);
    p.setFont(sizedFont(w, 11, QFont::Bold));
    // The rectangle reaches past the pill on the right, which does not show because the text is
    // left-aligned; the label's room really comes from badgeWidth.
    p.drawText(QRect(r.left() + 8 + iconW + 4, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               b.label);
}

BadgeLook statusLook(const SceneCardData& d, const CardColours& c, const QWidget* w)
{
    const AppLocalizations& t = uiTexts(w);
    // Goes by whether a file is set, not by whether its picture has been decoded, so the badge
    // does not change while a thumbnail loads.
    if (d.imageFile)
        return {QStringLiteral("✔"), t.sceneCardIllustrated(), c.scheme.primary,
                faded(c.scheme.primaryContainer, 0.5)};
    return {QStringLiteral("⊘"), t.sceneCardNoImage(), c.scheme.onSurfaceVariant, c.scheme.surfaceContainerHighest};
}

BadgeLook reviewedLook(const SceneCardData& d, const CardColours& c, const QWidget* w)
{
    const AppLocalizations& t = uiTexts(w);
    if (d.reviewed)
        return {QStringLiteral("✔"), t.sceneCardReviewed(), QColor(kDoneGreen), faded(QColor(kDoneGreen), 0.14)};
    return {QStringLiteral("○"), t.sceneCardOpen(), c.scheme.onSurfaceVariant, c.scheme.surfaceContainerHighest};
}

BadgeLook hiddenLook(const QWidget* w)
{
    return {QStringLiteral("⊗"), uiTexts(w).sceneCardHidden(), QColor(kHiddenOrange),
            faded(QColor(kHiddenOrange), 0.14)};
}

/// Cover-cropped squares of the shared cache's decodes, keyed by thumbnail
/// key and width; a picture that cannot be read is held as a null image, so
/// the tile shows its placeholder instead of asking again on every paint.
QCache<QString, QImage>& croppedSceneThumbs()
{
    // The entries are inserted at the default cost of 1, so the limit means 600 pictures whatever
    // their size; beyond it the least recently used ones go.
    static QCache<QString, QImage> cache(600);
    return cache;
}

QString sizedThumbKey(const QString& path, int revision, int width)
{
    // The width is part of the key, so one file can be held at several sizes: path "a.png",
    // revision 3 and width 100 give "thumb-a.png-3@100". A lookup finds only what was stored at
    // exactly the same width.
    return scenecard::thumbKey(path, revision) + QLatin1Char('@') + QString::number(width);
}

/// The centred square of `image`, at most `width` on a side.
QImage coverSquare(const QImage& image, int width)
{
    if (image.isNull())
        return image;
    // A picture of 400 by 300 with width 100 gives side 300, cut from x = 50 and y = 0, then
    // scaled to 100 by 100. A picture whose short side is already below the width is cropped but
    // never enlarged.
    const int side = std::min(image.width(), image.height());
    QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (side > width)
        square = square.scaled(width, width, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return square;
}

QRectF circleRect(const QPoint& origin, int index, const staggeredavatars::Metrics& m)
{
    return QRectF(origin.x() + index * m.step, origin.y(), m.diameter, m.diameter);
}

} // namespace

// ---------------------------------------------------------------------------
// Thumbnails

namespace scenethumbs {

/// The revision each path was last asked for: a newer one means the file may
/// have been rewritten under its name, so the shared decode is dropped.
void noteThumbRevision(const QString& path, int revision)
{
    // The first request for a path only records its revision. Any difference later evicts, a lower
    // number as well as a higher one. This has to run before the shared cache is asked, which
    // knows paths but not revisions and would hand out the old decode.
    static QHash<QString, int> seen;
    const auto it = seen.constFind(path);
    if (it != seen.cend() && *it != revision)
        ImageCache::instance().evict(path);
    seen.insert(path, revision);
}

// Answers from memory and starts no load, which makes it fit for painting. An empty optional means
// nothing is known yet and a request is worthwhile; a null image inside the optional means the
// picture could not be read.
std::optional<QImage> cachedAt(const QString& path, int revision, int width)
{
    const QString key = sizedThumbKey(path, revision, width);
    if (const QImage* image = croppedSceneThumbs().object(key))
        return *image;
    noteThumbRevision(path, revision);
    const std::optional<QImage> decoded = ImageCache::instance().cached(path, width);
    if (!decoded)
        return std::nullopt;
    const QImage square = coverSquare(*decoded, width);
    croppedSceneThumbs().insert(key, new QImage(square));
    return square;
}

// The key is fixed when the request is made, so a late answer is filed under the revision it was
// asked for, even if a newer one has been requested since.
void requestAt(const QString& path, int revision, int width, QObject* receiver,
               std::function<void(const QImage&, QSize)> done)
{
    const QString key = sizedThumbKey(path, revision, width);
    noteThumbRevision(path, revision);
    ImageCache::instance().request(path, width, receiver,
                                   [key, width, done = std::move(done)](const QImage& image, QSize size) {
                                       const QImage square = coverSquare(image, width);
                                       // Stored before `done` runs, so a repaint set off by it
                                       // already finds the square. The cache takes ownership of
                                       // the new image.
                                       croppedSceneThumbs().insert(key, new QImage(square));
                                       done(square, size);
                                   });
}

std::optional<QImage> cached(const QString& path, int revision)
{
    return cachedAt(path, revision, scenecard::kThumbDecodeWidth);
}

std::optional<QSize> originalSize(const QString& path)
{
    return ImageCache::instance().originalSize(path);
}

void request(const QString& path, int revision, QObject* receiver, std::function<void(const QImage&, QSize)> done)
{
    requestAt(path, revision, scenecard::kThumbDecodeWidth, receiver, std::move(done));
}

void evict(const QString& path)
{
    // The prefix ends before the revision, so the squares of all revisions and widths of the path
    // go. It repeats the format of scenecard::thumbKey and must change with it.
    const QString prefix = QStringLiteral("thumb-") + path + QLatin1Char('-');
    // The keys are a list of their own, so removing entries in the loop does not disturb the walk.
    const QList<QString> keys = croppedSceneThumbs().keys();
    for (const QString& key : keys)
        if (key.startsWith(prefix))
            croppedSceneThumbs().remove(key);
    ImageCache::instance().evict(path);
}

} // namespace scenethumbs

// ---------------------------------------------------------------------------
// The avatar row

namespace staggeredavatars {

Metrics metrics(Form form)
{
    return form == Form::editor ? Metrics{30, 19, 72} : Metrics{26, 17, 56};
}

// Only the first circle counts in full, each further one adds a step: with a diameter of 26 and a
// step of 17, three circles take 26 + 2 * 17 = 60. Items beyond kMaxShown share one extra circle,
// however many they are.
int width(int count, Form form)
{
    if (count <= 0)
        return 0;
    const Metrics m = metrics(form);
    const int circles = std::min(count, kMaxShown) + (count > kMaxShown ? 1 : 0);
    return m.diameter + (circles - 1) * m.step;
}

QString moreLabel(int count)
{
    return count > kMaxShown ? QStringLiteral("+%1").arg(count - kMaxShown) : QString();
}

// `images` runs parallel to `items`. It may be shorter or hold null images; those items show their
// icon instead. The state of the painter is restored at the end.
void paint(QPainter& p, const QPoint& origin, const QList<SubjectAvatar>& items, const QList<QImage>& images,
           Form form, const QWidget* style)
{
    if (items.isEmpty())
        return;
    const Metrics m = metrics(form);
    const CardColours c = cardColoursOf(style);
    const int shown = std::min<int>(int(items.size()), kMaxShown);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    auto drawOne = [&](int i) {
        const QRectF r = circleRect(origin, i, m);
        const QImage image = i < images.size() ? images.at(i) : QImage();
        QPainterPath circle;
        circle.addEllipse(r);
        if (!image.isNull()) {
            // The clip is set inside its own save and restore so that it cuts only this picture
            // and not the ring or the next circle.
            p.save();
            p.setClipPath(circle);
            p.drawImage(r, image);
            p.restore();
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(form == Form::editor ? c.scheme.primaryContainer : c.scheme.surfaceContainerHighest);
            p.drawEllipse(r);
            p.setPen(form == Form::editor ? c.scheme.onPrimaryContainer : c.scheme.onSurfaceVariant);
            p.setFont(sizedFont(style, form == Form::editor ? 15 : 14, QFont::Normal));
            p.drawText(r, Qt::AlignCenter, items.at(i).icon);
        }
        // The ring in the surface colour sets the circles apart.
        p.setPen(QPen(c.scheme.surface, 2));
        p.setBrush(Qt::NoBrush);
        // The inset of 1 keeps the ring, drawn with a 2-pixel pen centred on its path, inside the
        // circle's rectangle.
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    };
    // The editor lays each circle over its left neighbour; the card puts the first item on top.
    if (form == Form::editor)
        for (int i = 0; i < shown; ++i)
            drawOne(i);
    else
        for (int i = shown - 1; i >= 0; --i)
            drawOne(i);
    if (items.size() > kMaxShown) {
        // Comes after both loops, so in either form this circle lies over its left neighbour. Its
        // index is `shown`, the place that `width` reserves for it.
        const QRectF r = circleRect(origin, shown, m);
        p.setPen(QPen(c.scheme.surface, 2));
        p.setBrush(form == Form::editor ? c.scheme.primaryContainer : c.scheme.surfaceContainerHighest);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.setPen(form == Form::editor ? c.scheme.onPrimaryContainer : c.scheme.onSurfaceVariant);
        p.setFont(sizedFont(style, form == Form::editor ? 11 : 10, form == Form::editor ? QFont::Bold : QFont::ExtraBold));
        p.drawText(r, Qt::AlignCenter, moreLabel(int(items.size())));
    }
    p.restore();
}

} // namespace staggeredavatars

// ---------------------------------------------------------------------------
// The tile

SceneCardPart SceneCardGeometry::partAt(const QPoint& p) const
{
    // The first match wins, so the small parts are asked before the body, which takes whatever is
    // left, such as the thumbnail, the status badge and the avatars. Parts the layout left out are
    // null rectangles, which contain no point.
    if (!card.contains(p))
        return SceneCardPart::none;
    if (menuButton.contains(p))
        return SceneCardPart::menuButton;
    if (dragHandle.contains(p))
        return SceneCardPart::dragHandle;
    if (reviewedBadge.contains(p))
        return SceneCardPart::reviewedBadge;
    if (hiddenBadge.contains(p))
        return SceneCardPart::hiddenBadge;
    if (title.contains(p))
        return SceneCardPart::title;
    return SceneCardPart::body;
}

namespace scenecard {

QString displayTitle(const SceneCardData& data)
{
    // Trimming only decides whether the title counts as empty; a title with text comes back with
    // its outer spaces. Positions count from 0 and the shown number from 1, so an untitled scene
    // at position 4 is named with 5.
    const QString title = data.title.trimmed();
    return title.isEmpty() ? uiTexts(nullptr).sceneEditorSceneNumber(data.position + 1) : data.title;
}

QString displayText(const SceneCardData& data)
{
    QString text = data.pageText;
    // The pair has to go first: "a\r\nb" then becomes "a b", while replacing the two characters
    // one by one would leave two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    return text.isEmpty() ? uiTexts(nullptr).sceneCardNoText() : text;
}

QString thumbKey(const QString& path, int revision)
{
    return QStringLiteral("thumb-") + path + QLatin1Char('-') + QString::number(revision);
}

int printDpi(const QSize& pixels, const QSizeF& pageMm)
{
    // 0 stands for "cannot be told" and also keeps a page without width or height from reaching
    // the calculation.
    if (!pixels.isValid() || pageMm.width() <= 0 || pageMm.height() <= 0)
        return 0;
    return imagebadge::printDpi(pixels, pageMm.width(), pageMm.height());
}

// Goes from the left edge to the right column, then fits the texts between them and fills the
// badge row from left to right. Optional parts that do not apply stay null, and the painting tests
// for that. QRect::right() and bottom() name the last pixel inside, which explains the odd 1 in
// the sums here.
SceneCardGeometry layout(const QRect& rect, const SceneCardData& data, const QWidget* style)
{
    SceneCardGeometry g;
    g.card = rect;
    int x = rect.left() + kPad;
    if (data.selectionMode) {
        g.selectionMark = QRect(x, rect.center().y() - 11, 22, 22);
        x += 22 + 8;
    }
    g.thumbnail = QRect(x, rect.top() + (rect.height() - kThumbSize) / 2, kThumbSize, kThumbSize);
    x += kThumbSize + 12;
    int right = rect.right() - kPad;
    if (data.reorderable || data.menuShown) {
        // For a tile 420 wide at x = 0, `right` is 409 and the column starts at 409 - 28 + 1 =
        // 382, so its last pixel is 409 again. The texts then end at 374, 8 pixels before the
        // column.
        const QRect column(right - 28 + 1, rect.top() + 8, 28, rect.height() - 16);
        // The handle has its place whenever the column exists, also on a tile that only has a
        // menu; the painting shows it paler there.
        g.dragHandle = QRect(column.left(), column.top(), 28, 28);
        if (data.menuShown)
            g.menuButton = QRect(column.left(), column.top() + 32, 28, 28);
        right = column.left() - 8;
    }
    // The floor of 40 keeps the width positive on a very narrow tile, where the texts then run
    // under the right column.
    const int mainWidth = std::max(40, right - x);
    const int top = rect.top() + kPad;
    const QFontMetrics titleMetrics(sizedFont(style, 15, QFont::DemiBold));
    const QString title = displayTitle(data);
    // The rectangle is only as wide as the title needs, so the marks follow right behind it and a
    // double click beside a short title does not count as one on the title.
    int titleWidth = std::min(titleMetrics.horizontalAdvance(title) + 2, mainWidth);
    // Room held back for the marks, 22 for the style mark and 46 for the pill. With both and a
    // main width of 240, the title gets at most 240 - 68 = 172 and is elided beyond that; it keeps
    // at least 20.
    int extras = (data.styleReference ? 22 : 0) + (data.openAnnotations > 0 ? 46 : 0);
    titleWidth = std::min(titleWidth, std::max(20, mainWidth - extras));
    g.title = QRect(x, top, titleWidth, 22);
    int after = g.title.right() + 6;
    if (data.styleReference) {
        g.styleMark = QRect(after, top + 2, 18, 18);
        after += 22;
    }
    if (data.openAnnotations > 0) {
        const QFontMetrics pill(sizedFont(style, 11, QFont::Bold));
        // The fixed parts add up to 34: a number 7 pixels wide makes a pill of 41. The painting
        // puts the pencil at 6 and the number at 22 from the left edge, so these figures belong
        // together.
        g.annotationPill = QRect(after, top + 2, 10 + 12 + 4 + pill.horizontalAdvance(QString::number(data.openAnnotations)) + 8, 18);
    }
    g.text = QRect(x, top + 24, mainWidth, 34);
    // With a tile from 0 to 99, the badges start at 99 - 10 - 20 + 1 = 70 and fill rows 70 to 89,
    // which leaves the padding of 10 below them.
    const int badgeTop = rect.bottom() - kPad - kBadgeHeight + 1;
    const CardColours c = cardColoursOf(style);
    int bx = x;
    g.statusBadge = QRect(bx, badgeTop, badgeWidth(style, statusLook(data, c, style)), kBadgeHeight);
    // As right() is the badge's last pixel, 7 leaves a gap of 6. Each later badge starts from the
    // one before it, so a longer translated label pushes the rest along.
    bx = g.statusBadge.right() + 7;
    g.reviewedBadge = QRect(bx, badgeTop, badgeWidth(style, reviewedLook(data, c, style)), kBadgeHeight);
    bx = g.reviewedBadge.right() + 7;
    if (data.hidden) {
        g.hiddenBadge = QRect(bx, badgeTop, badgeWidth(style, hiddenLook(style)), kBadgeHeight);
        bx = g.hiddenBadge.right() + 7;
    }
    if (!data.subjects.isEmpty()) {
        using namespace staggeredavatars;
        const Metrics m = metrics(Form::sceneCard);
        // Centres the circles on the badge row: at a diameter of 26 they start 3 pixels above the
        // badges (20 - 26 + 3 = -3) and end 3 below.
        g.avatars = QRect(bx, badgeTop + kBadgeHeight - m.diameter + 3, width(int(data.subjects.size()), Form::sceneCard),
                          m.diameter);
        const int shown = std::min<int>(int(data.subjects.size()), kMaxShown);
        // Entry i belongs to subject i, which the tool tip relies on. The "+n" circle gets no
        // entry and so names nobody.
        for (int i = 0; i < shown; ++i)
            g.avatarCircles.append(circleRect(g.avatars.topLeft(), i, m).toRect());
    }
    return g;
}

void paint(QPainter& p, const QRect& rect, const SceneCardData& data, const QImage& thumb,
           std::optional<QSize> imagePixels, const QWidget* style, bool hovered)
{
    const SceneCardGeometry g = layout(rect, data, style);
    const CardColours c = cardColoursOf(style);
    const AppLocalizations& t = uiTexts(style);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    // Background and the frame of the current tile.
    QColor bg = data.current ? faded(c.scheme.primaryContainer, 0.55) : c.scheme.surfaceContainerLow;
    // The hover shade is left out while tiles can be reordered and on the current tile, which has
    // its own background.
    if (hovered && !data.reorderable && !data.current)
        bg = bg.darker(103);
    p.setPen(data.current ? QPen(c.scheme.primary, 2) : Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 12, 12);

    if (data.selectionMode) {
        const QRectF mark = QRectF(g.selectionMark).adjusted(1, 1, -1, -1);
        if (data.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.scheme.primary);
            p.drawEllipse(mark);
            p.setPen(QPen(c.scheme.onPrimary, 2));
            p.drawLine(QPointF(mark.left() + 5, mark.center().y()), QPointF(mark.center().x() - 1, mark.bottom() - 5));
            p.drawLine(QPointF(mark.center().x() - 1, mark.bottom() - 5), QPointF(mark.right() - 4, mark.top() + 5));
        } else {
            p.setPen(QPen(c.scheme.outline, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark);
        }
    }

    // Thumbnail, faded for a hidden scene.
    p.save();
    // The opacity lasts until the matching restore, so the number and resolution badges of a
    // hidden scene fade along with its picture.
    if (data.hidden)
        p.setOpacity(0.45);
    QPainterPath thumbPath;
    thumbPath.addRoundedRect(QRectF(g.thumbnail), 14, 14);
    p.setClipPath(thumbPath);
    // The placeholder covers three cases: no picture set, one still loading, and one that could
    // not be read.
    if (data.imageFile && !thumb.isNull()) {
        p.drawImage(QRectF(g.thumbnail), thumb);
    } else {
        QLinearGradient gradient(g.thumbnail.topLeft(), g.thumbnail.bottomRight());
        gradient.setColorAt(0, faded(c.scheme.primaryContainer, 0.7));
        gradient.setColorAt(1, faded(c.tertiaryContainer, 0.7));
        p.fillRect(g.thumbnail, gradient);
        p.setPen(c.scheme.onPrimaryContainer);
        p.setFont(sizedFont(style, 26, QFont::Normal));
        p.drawText(g.thumbnail, Qt::AlignCenter, QStringLiteral("🖼"));
    }
    // The badges stick out of the rounded thumbnail and would be cut off by its clip.
    p.setClipping(false);
    // The number badge overlaps the top-left corner.
    const QRectF number(g.thumbnail.left() - 5, g.thumbnail.top() - 5, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(c.scheme.primary);
    p.drawEllipse(number);
    p.setPen(c.scheme.onPrimary);
    p.setFont(sizedFont(style, 11, QFont::ExtraBold));
    p.drawText(number, Qt::AlignCenter, QString::number(data.position + 1));
    // The print-resolution badge overlaps the bottom-right corner.
    if (data.imageFile && imagePixels) {
        const int dpi = printDpi(*imagePixels, data.pageSizeMm);
        const QString label = t.sceneCardDpi(dpi);
        const QFont f = sizedFont(style, 9, QFont::Bold);
        const int w = QFontMetrics(f).horizontalAdvance(label) + 10;
        // Right and bottom edges both lie 5 pixels outside the thumbnail, the counterpart of the
        // number badge at the opposite corner.
        const QRectF badge(g.thumbnail.right() - w + 6, g.thumbnail.bottom() - 10, w, 16);
        // 300 is the lowest value shown in green; 299 already gets the error colours, and so does
        // the 0 of a page size that is not usable.
        p.setBrush(dpi >= 300 ? QColor(kDoneGreen) : c.scheme.error);
        p.drawRoundedRect(badge, 8, 8);
        p.setPen(dpi >= 300 ? QColor(Qt::white) : c.scheme.onError);
        p.setFont(f);
        p.drawText(badge, Qt::AlignCenter, label);
    }
    p.restore();

    // Title line.
    const QFont titleFont = sizedFont(style, 15, QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(c.scheme.onSurface);
    p.drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(titleFont).elidedText(displayTitle(data), Qt::ElideRight, g.title.width()));
    if (!g.styleMark.isNull()) {
        p.setPen(c.scheme.primary);
        p.setFont(sizedFont(style, 14, QFont::Normal));
        p.drawText(g.styleMark, Qt::AlignCenter, QStringLiteral("🎨"));
    }
    if (!g.annotationPill.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kAnnotationPurple));
        p.drawRoundedRect(QRectF(g.annotationPill), 9, 9);
        p.setPen(Qt::white);
        p.setFont(sizedFont(style, 11, QFont::Normal));
        p.drawText(QRect(g.annotationPill.left() + 6, g.annotationPill.top(), 14, g.annotationPill.height()),
                   Qt::AlignCenter, QStringLiteral("✎"));
        p.setFont(sizedFont(style, 11, QFont::Bold));
        p.drawText(g.annotationPill.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(data.openAnnotations));
    }

    // Two lines of page text.
    const QFont textFont = sizedFont(style, 12, QFont::Normal);
    p.setFont(textFont);
    p.setPen(c.scheme.onSurfaceVariant);
    {
        const QFontMetrics fm(textFont);
        const QString text = displayText(data);
        // First line as far as it goes at a word boundary, the rest elided.
        QString first = text;
        QString rest;
        // displayText has left no line breaks, so the two lines are split only here. A text that
        // fits stays whole and `rest` stays empty.
        if (fm.horizontalAdvance(text) > g.text.width()) {
            int cut = int(text.size());
            while (cut > 0 && fm.horizontalAdvance(text.left(cut)) > g.text.width())
                --cut;
            // The search includes the character at `cut`, so a line that ends right before a space
            // keeps its last word. With room for 10 characters, "The red fox runs" is cut at 10,
            // moved back to the space at 7, and gives "The red" and "fox runs". A first word
            // longer than the line has no space to go back to and is split where the room ends.
            const int space = int(text.lastIndexOf(QLatin1Char(' '), cut));
            if (space > 0)
                cut = space;
            first = text.left(cut);
            rest = text.mid(cut).trimmed();
        }
        const int lineH = g.text.height() / 2;
        p.drawText(QRect(g.text.left(), g.text.top(), g.text.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!rest.isEmpty())
            p.drawText(QRect(g.text.left(), g.text.top() + lineH, g.text.width(), lineH),
                       Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(rest, Qt::ElideRight, g.text.width()));
    }

    // Badges and avatars.
    paintBadge(p, g.statusBadge, statusLook(data, c, style), style);
    paintBadge(p, g.reviewedBadge, reviewedLook(data, c, style), style);
    if (data.hidden)
        paintBadge(p, g.hiddenBadge, hiddenLook(style), style);
    if (!data.subjects.isEmpty()) {
        QList<QImage> images;
        // Only looks the avatars up, under revision 0 and the decode width of this form; one that
        // was not loaded with exactly these shows its icon. A null image is added for it so that
        // the list stays in step with the subjects.
        for (const SubjectAvatar& a : data.subjects)
            images.append(a.imageFile ? scenethumbs::cachedAt(*a.imageFile, 0, staggeredavatars::metrics(
                                                                                   staggeredavatars::Form::sceneCard)
                                                                                   .decodeWidth)
                                            .value_or(QImage())
                                      : QImage());
        staggeredavatars::paint(p, g.avatars.topLeft(), data.subjects, images, staggeredavatars::Form::sceneCard,
                                style);
    }

    // Grip and menu button.
    if (!g.dragHandle.isNull()) {
        p.setPen(data.reorderable ? c.scheme.onSurfaceVariant : faded(c.scheme.onSurfaceVariant, 0.35));
        p.setFont(sizedFont(style, 18, QFont::Bold));
        p.drawText(g.dragHandle, Qt::AlignCenter, QStringLiteral("⠿"));
    }
    if (!g.menuButton.isNull()) {
        p.setPen(c.scheme.onSurfaceVariant);
        p.setFont(sizedFont(style, 18, QFont::Bold));
        p.drawText(g.menuButton, Qt::AlignCenter, QStringLiteral("⋮"));
    }

    // The drop overlay while a picture is dragged over the tile.
    if (data.dropTarget) {
        // Drawn last so that it covers the whole tile; the fill is translucent and lets the scene
        // show through.
        p.setPen(QPen(c.scheme.primary, 2, Qt::DashLine));
        p.setBrush(faded(c.scheme.primary, 0.18));
        p.drawRoundedRect(QRectF(rect).adjusted(2, 2, -2, -2), 20, 20);
        p.setPen(c.scheme.primary);
        p.setFont(sizedFont(style, 14, QFont::Bold));
        p.drawText(rect, Qt::AlignCenter, QStringLiteral("⬇  ") + t.sceneCardDropHint());
    }
    p.restore();
}

// Takes the geometry from the caller, which must have laid it out from the same data. An empty
// result means that there is no tip at this point.
QString toolTipAt(const SceneCardGeometry& g, const SceneCardData& data, const QPoint& pos, const QWidget* style)
{
    const AppLocalizations& t = uiTexts(style);
    if (g.menuButton.contains(pos))
        return t.sceneCardOptions();
    if (g.reviewedBadge.contains(pos))
        return data.reviewed ? t.sceneCardMarkUndone() : t.sceneCardMarkDone();
    if (data.hidden && g.hiddenBadge.contains(pos))
        return t.sceneCardHiddenTooltip();
    if (!g.styleMark.isNull() && g.styleMark.contains(pos))
        return t.sceneCardStyleRef();
    if (!g.annotationPill.isNull() && g.annotationPill.contains(pos))
        return t.annotationBadgeTooltip(data.openAnnotations);
    // Neighbouring squares overlap. The walk goes from the first one up because the card paints
    // the first avatar on top, so the name belongs to the circle seen there.
    for (int i = 0; i < g.avatarCircles.size(); ++i)
        if (g.avatarCircles.at(i).contains(pos))
            return data.subjects.at(i).name;
    if (g.title.contains(pos))
        return t.sceneCardRenameHint();
    return {};
}

// Returns whether there is anything to show. Entries that work on the picture come first and are
// open even for a locked book; those that change the scene follow only when the book is unlocked.
bool fillMenu(ValueMenu& menu, const SceneCardData& data, const SceneCardActions& a)
{
    const AppLocalizations& t = uiTexts(&menu);
    int imageEntries = 0;
    if (a.offers(SceneCardAction::generate)) {
        menu.addValueAction(QStringLiteral("generate"), QIcon(), QStringLiteral("✨ ") + t.sceneCardGenerate());
        ++imageEntries;
    }
    if (a.offers(SceneCardAction::paste)) {
        menu.addValueAction(QStringLiteral("paste"), QIcon(), t.sceneCardPaste());
        ++imageEntries;
    }
    if (data.imageFile) {
        menu.addValueAction(QStringLiteral("copy"), QIcon(), t.sharedCopyToClipboard());
        ++imageEntries;
    }
    if (a.offers(SceneCardAction::ablage)) {
        menu.addValueAction(QStringLiteral("ablage"), QIcon(), t.sceneCardAblage());
        ++imageEntries;
    }
    if (!data.bookUnlocked)
        return imageEntries > 0;
    // Only separates two groups that both exist, so the menu never starts with a line.
    if (imageEntries > 0)
        menu.addSeparator();
    if (a.offers(SceneCardAction::designer))
        menu.addValueAction(QStringLiteral("designer"), QIcon(), t.sceneCardDesigner());
    menu.addValueAction(QStringLiteral("rename"), QIcon(), t.sceneCardRename());
    menu.addValueAction(QStringLiteral("duplicate"), QIcon(), t.sceneCardDuplicate());
    menu.addValueAction(QStringLiteral("before"), QIcon(), t.sceneCardInsertBefore());
    menu.addValueAction(QStringLiteral("after"), QIcon(), t.sceneCardInsertAfter());
    if (a.offers(SceneCardAction::toggleHidden))
        menu.addValueAction(QStringLiteral("hidden"), QIcon(), data.hidden ? t.sceneCardShow() : t.sceneCardHide());
    menu.addSeparator();
    deletePopupMenuItem(&menu, true, t.sceneCardDelete());
    return true;
}

std::optional<SceneCardAction> menuAction(const QString& value, const SceneCardActions& a)
{
    // The names are the values fillMenu gives its entries; one that is missing here would make its
    // entry do nothing when chosen. The offer is tested again on the way out, since some entries
    // are added without asking for it.
    static const QList<std::pair<QLatin1String, SceneCardAction>> kValues = {
        {QLatin1String("generate"), SceneCardAction::generate},
        {QLatin1String("paste"), SceneCardAction::paste},
        {QLatin1String("copy"), SceneCardAction::copy},
        {QLatin1String("ablage"), SceneCardAction::ablage},
        {QLatin1String("designer"), SceneCardAction::designer},
        {QLatin1String("rename"), SceneCardAction::rename},
        {QLatin1String("duplicate"), SceneCardAction::duplicate},
        {QLatin1String("before"), SceneCardAction::insertBefore},
        {QLatin1String("after"), SceneCardAction::insertAfter},
        {QLatin1String("hidden"), SceneCardAction::toggleHidden},
        {QLatin1String("delete"), SceneCardAction::remove},
    };
    for (const auto& [name, action] : kValues)
        if (value == name)
            return a.offers(action) ? std::optional(action) : std::nullopt;
    return std::nullopt;
}

// Returns null instead of an empty menu, so callers must test the result. A menu that is returned
// belongs to `parent`, as its child.
ValueMenu* makeMenu(QWidget* parent, const SceneCardData& data, const SceneCardActions& actions)
{
    auto* menu = new ValueMenu(parent);
    if (!fillMenu(*menu, data, actions)) {
        delete menu;
        return nullptr;
    }
    return menu;
}

// Badges switch their state, the body and title count as a tap. The menu button and the handle
// give no action here; the widget opens the menu itself before it asks.
std::optional<SceneCardAction> click(SceneCardPart part, const SceneCardActions& a)
{
    std::optional<SceneCardAction> action;
    switch (part) {
    case SceneCardPart::reviewedBadge:
        action = SceneCardAction::toggleReviewed;
        break;
    case SceneCardPart::hiddenBadge:
        action = SceneCardAction::toggleHidden;
        break;
    case SceneCardPart::body:
    case SceneCardPart::title:
        action = SceneCardAction::tap;
        break;
    default:
        break;
    }
    if (action && !a.offers(*action))
        return std::nullopt;
    return action;
}

} // namespace scenecard

// ---------------------------------------------------------------------------
// The widget form

SceneCard::SceneCard(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // Makes Qt send the hover events on which event() repaints the tile.
    setAttribute(Qt::WA_Hover);
}

void SceneCard::setData(const SceneCardData& data)
{
    // Setting equal data again costs neither a load nor a repaint, so a whole list can be
    // refreshed without care.
    if (data == m_data)
        return;
    m_data = data;
    loadThumb();
    update();
}

void SceneCard::loadThumb()
{
    if (!m_data.imageFile) {
        m_thumb = QImage();
        m_pixels.reset();
        m_thumbFor.clear();
        return;
    }
    const QString key = scenecard::thumbKey(*m_data.imageFile, m_data.imageRevision);
    // m_thumbFor names the picture that is shown or on its way. A change of title or badges keeps
    // the key and thus the thumbnail; a picture that failed to load is not asked for again until
    // its path or revision changes.
    if (key == m_thumbFor)
        return;
    // Has to be set before the request, because the answer is accepted only if this key still
    // stands.
    m_thumbFor = key;
    if (auto image = scenethumbs::cached(*m_data.imageFile, m_data.imageRevision)) {
        m_thumb = *image;
        m_pixels = scenethumbs::originalSize(*m_data.imageFile);
        return;
    }
    // Clears the former scene's picture, so the placeholder shows until the new one arrives.
    m_thumb = QImage();
    QPointer<SceneCard> self(this);
    scenethumbs::request(*m_data.imageFile, m_data.imageRevision, this, [self, key](const QImage& image, QSize size) {
        // The tile may be gone, or show something else by now: if revision 1 is requested and the
        // data moves on to revision 2, the late answer for 1 is dropped here. It still stays in
        // the cache under its own key.
        if (!self || self->m_thumbFor != key)
            return;
        self->m_thumb = image;
        self->m_pixels = size.isValid() ? std::optional<QSize>(size) : std::nullopt;
        self->update();
    });
}

SceneCardGeometry SceneCard::geometryNow() const
{
    // Worked out anew on every call, so no stored geometry can fall behind the data or the size of
    // the widget.
    return scenecard::layout(rect(), m_data, this);
}

QSize SceneCard::sizeHint() const
{
    return {420, scenecard::kCardHeight};
}

void SceneCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    scenecard::paint(p, rect(), m_data, m_thumb, m_pixels, this, underMouse());
}

void SceneCard::popUpMenu(const QPoint& globalPos)
{
    ValueMenu* menu = scenecard::makeMenu(this, m_data, m_actions);
    if (!menu)
        return;
    // The choice is judged by the actions the menu was built with, even if m_actions changes while
    // it is open.
    const SceneCardActions offered = m_actions;
    popUpMenuThen(menu, globalPos, this, [this, offered](const QString& value) {
        if (const std::optional<SceneCardAction> action = scenecard::menuAction(value, offered))
            emit triggered(*action);
    });
}

void SceneCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const SceneCardGeometry g = geometryNow();
    const SceneCardPart part = g.partAt(event->position().toPoint());
    // Handled before click(), which has no action for this part. The menu opens at the button's
    // lower left corner.
    if (part == SceneCardPart::menuButton) {
        popUpMenu(mapToGlobal(g.menuButton.bottomLeft()));
        return;
    }
    if (const std::optional<SceneCardAction> action = scenecard::click(part, m_actions))
        emit triggered(*action);
}

void SceneCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt also delivers a release before and after the double click, so mouseReleaseEvent reports
    // taps on the title around this rename where taps are offered.
    if (geometryNow().partAt(event->position().toPoint()) == SceneCardPart::title &&
        m_actions.offers(SceneCardAction::rename))
        emit triggered(SceneCardAction::rename);
}

void SceneCard::contextMenuEvent(QContextMenuEvent* event)
{
    // Opens the same menu as the button, from any point of the tile and at the pointer.
    if (m_data.menuShown)
        popUpMenu(event->globalPos());
}

bool SceneCard::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The tile is one widget, so its tip is chosen by position at each request. Over a spot
        // without one, a tip still showing from another part is hidden.
        const QString tip = scenecard::toolTipAt(geometryNow(), m_data, help->pos(), this);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    // The hover shade depends on underMouse(), which is read only while painting. The event then
    // goes on to QWidget, which still has to handle it.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(event);
}

#include "moc_scene_card.cpp"
