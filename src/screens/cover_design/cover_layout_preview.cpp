/*
 * Turns cover settings into a plain scene description and paints it, keeping layout apart from
 * drawing. coverLayoutScene gets the frame, guide fractions, stack and picture from sceneFrame,
 * fills boxes from coverPreviewCellMap and has layoutCells measure and place them. paintScene only
 * reads that result, so a scene has to be laid out before it is painted. buildSceneWidget wraps
 * the scene in a SceneView inside a PreviewFrame with a border on top, and ScaledPreview redraws a
 * child widget at other widths. Decoded and reduced pictures share one in-memory cache, so
 * rebuilding a scene with an unchanged picture can skip the decoding.
 */
#include "screens/cover_design/cover_layout_preview.h"

#include "utils/image_blur.h"

#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QBuffer>
#include <QCache>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace coverpreview {

// At most one of `frame` and `veil` is set, since one needs the "pdf" mode and the other its
// absence. For a 210 mm page with 3 mm bleed, "pdf" gives frame = 3/210 ≈ 0.0143, and any other
// mode gives veil = 3/210. With guides off both stay 0, but `safe` is still computed.
GuideFractions guideFractions(bool guides, const QString& guideMode, double coverBleedMm, double pageWidthMm)
{
    GuideFractions f;
    const bool pdf = guideMode == QLatin1String("pdf");
    // The page has to be wider than both bleeds together, or the area inside the frame would have
    // no width and the division for `safe` below would fail.
    if (guides && pdf && coverBleedMm > 0 && pageWidthMm > 2 * coverBleedMm)
        f.frame = coverBleedMm / pageWidthMm;
    if (guides && !pdf && pageWidthMm > 0)
        f.veil = 3.0 / pageWidthMm;
    // The safe zone lies 5 mm inside the page edge. Inside a PDF frame the bleed already uses up
    // part of that, and the rest is relative to the narrower inner width: 210 mm with 3 mm bleed
    // gives (5 − 3) / (210 − 6) ≈ 0.0098. A bleed of 5 mm or more leaves 0, never a negative zone.
    if (pageWidthMm <= 0)
        f.safe = 0.025;
    else if (f.frame > 0)
        f.safe = std::clamp(5.0 - coverBleedMm, 0.0, 5.0) / (pageWidthMm - 2 * coverBleedMm);
    else
        f.safe = 5.0 / pageWidthMm;
    return f;
}

QSize frameSize(double aspect)
{
    // Zero, negative, infinite and NaN aspects become a square, so the division below is always
    // defined.
    if (!std::isfinite(aspect) || aspect <= 0)
        aspect = 1;
    double w = kLayoutWidth;
    double h = w / aspect;
    // An aspect of 1.6 gives 320 × 200 and stays. An aspect of 1 would give 320 × 320, so the
    // height is cut to 230 and the width follows as 230.
    if (h > kMaxFrameHeight) {
        h = kMaxFrameHeight;
        w = kMaxFrameHeight * aspect;
    }
    // Extreme aspects can round one side to 0; at least one pixel is kept so that the later widget
    // and image sizes stay valid.
    return {std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h)))};
}

QPainterPath cutOffClipPath(QSizeF area, double fraction, bool front)
{
    // The strip is measured from the width on all its sides, so it is equally thick everywhere.
    // With a 320 × 200 area and a fraction of 0.0125 it is 4 units.
    const double t = fraction * area.width();
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), area));
    // The inner rectangle is the hole in the even-odd path. For the front it touches the left
    // edge, so the strip covers top, right and bottom; for the back it touches the right edge, and
    // the strip covers top, left and bottom.
    path.addRect(QRectF(QPointF(front ? 0 : t, t), QPointF(front ? area.width() - t : area.width(), area.height() - t)));
    return path;
}

bool isDrawnCell(int cell)
{
    return cell >= 0 && cell <= 24;
}

namespace {

// Black and white bars alternate from black, so an even count gives pairs of 1.5 + 1 units: 9 ×
// 2.5 = 22.5 units in all.
constexpr int kBarcodeBars = 18;
constexpr double kBarcodeBlack = 1.5, kBarcodeWhite = 1, kBarcodeHeight = 22, kBarcodePadding = 3;

QFont barcodeIsbnFont()
{
    QFont f;
    f.setPixelSize(6);
    return f;
}

} // namespace

// Without an ISBN the box is 28.5 × 28 units: 22.5 × 22 of bars plus 3 of padding on each side. An
// ISBN adds one line of text below and widens the box when it is longer than the bars.
QSizeF barcodeBoxSize(const QString& isbnText)
{
    const double bars = (kBarcodeBars / 2) * (kBarcodeBlack + kBarcodeWhite);
    double w = bars, h = kBarcodeHeight;
    const QString isbn = isbnText.trimmed();
    if (!isbn.isEmpty()) {
        const QFontMetricsF m(barcodeIsbnFont());
        w = std::max(w, m.horizontalAdvance(isbn));
        h += m.height();
    }
    return {w + 2 * kBarcodePadding, h + 2 * kBarcodePadding};
}

void paintBarcode(QPainter& p, QPointF topLeft, const QString& isbnText)
{
    // The size is computed again from the text instead of being passed in, so layout and painting
    // agree as long as both go through barcodeBoxSize with the same text.
    const QSizeF size = barcodeBoxSize(isbnText);
    p.save();
    p.fillRect(QRectF(topLeft, size), Qt::white);
    const double inner = size.width() - 2 * kBarcodePadding;
    const double bars = (kBarcodeBars / 2) * (kBarcodeBlack + kBarcodeWhite);
    // When the ISBN is wider than the bars, the bars are centred over it.
    double x = topLeft.x() + kBarcodePadding + (inner - bars) / 2;
    const double y = topLeft.y() + kBarcodePadding;
    for (int i = 0; i < kBarcodeBars; ++i) {
        const bool black = i % 2 == 0;
        const double w = black ? kBarcodeBlack : kBarcodeWhite;
        if (black)
            p.fillRect(QRectF(x, y, w, kBarcodeHeight), Qt::black);
        x += w;
    }
    const QString isbn = isbnText.trimmed();
    if (!isbn.isEmpty()) {
        p.setFont(barcodeIsbnFont());
        p.setPen(Qt::black);
        p.drawText(QRectF(topLeft.x() + kBarcodePadding, y + kBarcodeHeight, inner,
                          size.height() - 2 * kBarcodePadding - kBarcodeHeight),
                   Qt::AlignCenter, isbn);
    }
    p.restore();
}

namespace {

// Counts every attempt to read, failed ones included; cache hits leave it unchanged.
int g_previewDecodes = 0;

/// Decoded preview pictures by source; a few cover images at 1440 px are
/// some 8 MB each, so the cache is kept small.
QCache<QString, QImage>& previewImageCache()
{
    // Costs are counted in bytes, so the limit is 64 MiB of pixels. The cache has no lock, so the
    // functions that use it belong on one thread.
    static QCache<QString, QImage> cache(64 * 1024 * 1024);
    return cache;
}

// Scaling during decoding saves memory and time: a 2880 × 2000 picture with a limit of 1440 is
// read directly as 1440 × 1000. Pictures whose size is unknown beforehand, or which are turned by
// a quarter, are read whole and reduced afterwards.
QImage decodePreviewImage(QImageReader& reader, int maxWidth)
{
    reader.setAutoTransform(true);
    // This is the stored size, before any rotation. For a quarter turn its width becomes the
    // height, so it can't be compared with maxWidth.
    const QSize size = reader.size();
    // Only a plain, untransformed picture can be scaled while decoding.
    if (size.isValid() && size.width() > maxWidth && !(reader.transformation() & QImageIOHandler::TransformationRotate90))
        reader.setScaledSize(QSize(maxWidth, std::max(1, int(std::lround(double(size.height()) * maxWidth / size.width())))));
    QImage image = reader.read();
    ++g_previewDecodes;
    if (!image.isNull() && image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    return image;
}

// The cache owns the new QImage and deletes it on eviction. Callers return copies, which share the
// pixels and stay valid after that.
void cachePreviewImage(const QString& key, const QImage& image)
{
    const qint64 cost = std::max<qint64>(1, image.sizeInBytes());
    // QCache discards an object at once when its cost exceeds the maximum. Capping the cost lets
    // even a huge picture stay, at the price of pushing out all the others.
    previewImageCache().insert(key, new QImage(image), int(std::min<qint64>(cost, previewImageCache().maxCost())));
}

} // namespace

QImage imageFromFile(const QString& path, int maxWidth)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    // Time and size are part of the key, so a file saved again under the same path is decoded
    // afresh. The old entry is left until the cache evicts it.
    const QString key = QStringLiteral("f|%1|%2|%3|%4")
                            .arg(path)
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size())
                            .arg(maxWidth);
    if (const QImage* hit = previewImageCache().object(key))
        return *hit;
    QImageReader reader(path);
    const QImage image = decodePreviewImage(reader, maxWidth);
    // Failures are not cached, so an unreadable file is tried again at the next call.
    if (!image.isNull())
        cachePreviewImage(key, image);
    return image;
}

QImage imageFromBytes(const QByteArray& bytes, int maxWidth)
{
    if (bytes.isEmpty())
        return {};
    // The same draft comes again on every rebuild as the same shared bytes;
    // their address and size, with a sample of the content, name them.
    const QByteArray head = bytes.left(256);
    const QByteArray tail = bytes.right(256);
    const QString key = QStringLiteral("b|%1|%2|%3|%4|%5")
                            .arg(quintptr(bytes.constData()))
                            .arg(bytes.size())
                            .arg(qHash(head))
                            .arg(qHash(tail))
                            .arg(maxWidth);
    if (const QImage* hit = previewImageCache().object(key))
        return *hit;
    // QBuffer needs a non-const array. The copy shares its data with the caller's bytes, so
    // nothing large is duplicated for reading.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = decodePreviewImage(reader, maxWidth);
    if (!image.isNull())
        cachePreviewImage(key, image);
    return image;
}

int decodeCount()
{
    return g_previewDecodes;
}

// Filling takes the larger factor and fitting the smaller. A 1440 × 1440 picture for a 320 × 200
// box has the factors 640/1440 and 400/1440, so it becomes 640 × 640 when filling and 400 × 400
// when fitting.
QImage previewSizedImage(const QImage& image, QSizeF box, bool contain)
{
    if (image.isNull() || box.isEmpty())
        return image;
    // Twice the box, for sharp pictures in the zoom and on dense screens.
    const double sx = 2 * box.width() / image.width();
    const double sy = 2 * box.height() / image.height();
    const double s = contain ? std::min(sx, sy) : std::max(sx, sy);
    if (s >= 1)
        return image;
    const QSize size(std::max(1, int(std::lround(image.width() * s))), std::max(1, int(std::lround(image.height() * s))));
    // cacheKey identifies the shared pixels, so the same cached decode finds its reduced version
    // again. A picture decoded anew has another key and is scaled once more.
    const QString key = QStringLiteral("s|%1|%2x%3").arg(image.cacheKey()).arg(size.width()).arg(size.height());
    if (const QImage* hit = previewImageCache().object(key))
        return *hit;
    const QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    cachePreviewImage(key, scaled);
    return scaled;
}

namespace {

// Measuring and painting both build their font here. If they differed, lines broken for one font
// would no longer fit when drawn with the other.
QFont coverPreviewFont(const QString& family, double size, int weight)
{
    QFont f = family.isEmpty() ? QFont() : QFont(family);
    // Sizes are logical pixels of the 320-wide layout.
    f = uifont::sized(f, std::max(1.0, size));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

double previewLineHeight(const CellItem& item, const QFontMetricsF& metrics)
{
    return item.lineHeight > 0 ? item.lineHeight * item.size : metrics.height();
}

/// Breaks a text into at most `maxLines` lines of `width`, the last with an
/// ellipsis when text is left over; answers the widest line's width.
double breakPreviewText(CellItem& item, double width)
{
    // Stores the broken lines in the item itself, where paintItemText later reads them. Painting a
    // text item that never went through here draws nothing.
    const QFont font = coverPreviewFont(item.family, item.size, item.weight);
    const QFontMetricsF metrics(font);
    QTextLayout layout(item.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    item.lines.clear();
    double widest = 0;
    const int maxLines = std::max(1, item.maxLines);
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString text = item.text.mid(line.textStart(), line.textLength());
        const bool last = n == maxLines - 1;
        // On the last permitted line, the elision starts from all the remaining text and not just
        // from what the layout fitted, so the ellipsis shows up only when something is really left
        // over.
        if (last && line.textStart() + line.textLength() < item.text.size())
            text = metrics.elidedText(item.text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        text = text.trimmed();
        item.lines << text;
        // An advance can exceed the line width slightly, so it is capped to keep the column within
        // the room it was given.
        widest = std::max(widest, std::min(width, metrics.horizontalAdvance(text)));
    }
    layout.endLayout();
    return widest;
}

// For text this also fills `item.lines`, which is why the item isn't const. The other kinds are
// only measured.
QSizeF cellItemSize(CellItem& item, double maxWidth)
{
    switch (item.kind) {
    case CellItem::Kind::text: {
        const double w = breakPreviewText(item, maxWidth);
        const QFontMetricsF metrics(coverPreviewFont(item.family, item.size, item.weight));
        return {w, previewLineHeight(item, metrics) * item.lines.size()};
    }
    case CellItem::Kind::qr:
        return {34, 34};
    case CellItem::Kind::logo: {
        if (item.logo.isNull() || item.logo.height() <= 0)
            return {0, 0};
        // Logos are 24 units high unless that makes them too wide. With 280 units of room, a 200 ×
        // 50 logo becomes 96 × 24, while a 1000 × 50 one is limited to 280 × 14.
        const double w = 24.0 * item.logo.width() / item.logo.height();
        if (w <= maxWidth)
            return {w, 24};
        return {maxWidth, maxWidth * item.logo.height() / item.logo.width()};
    }
    case CellItem::Kind::barcode:
        return barcodeBoxSize(item.text);
    }
    return {0, 0};
}

} // namespace

// Works in two passes per box, because a box can be placed only once the size of all its views is
// known. The cell numbers are not checked here, so callers have to drop those outside the grid
// first.
void layoutCells(QList<CellBox>& cells, const QRectF& stack, const QString& align, double gap)
{
    constexpr double margin = 10, padX = 10, padY = 8;
    const double maxInner = std::max(0.0, stack.width() - 2 * margin - 2 * padX);
    for (CellBox& box : cells) {
        QList<QSizeF> sizes;
        double columnW = 0, columnH = 0;
        for (int i = 0; i < box.items.size(); ++i) {
            CellItem& item = box.items[i];
            const QSizeF s = cellItemSize(item, maxInner);
            sizes << s;
            columnW = std::max(columnW, s.width());
            columnH += s.height() + (i > 0 ? gap : 0);
        }
        const double boxW = std::min(columnW + 2 * padX, std::max(0.0, stack.width() - 2 * margin));
        const double boxH = columnH + 2 * padY;
        const int column = box.cell % 5;
        const int row = box.cell / 5;
        // The grid has five columns and rows, and the free space is shared in quarters. In a 320 ×
        // 200 stack at the origin, a 100 × 40 box in cell 7 (column 2, row 1) lands at left 10 +
        // 200 · 2/4 = 110 and top 10 + 140 · 1/4 = 45. If a box is taller than the room, the free
        // space is negative: row 0 still keeps its top edge at the margin and row 4 its bottom
        // edge.
        const double left = stack.left() + margin + (stack.width() - 2 * margin - boxW) * column / 4.0;
        const double top = stack.top() + margin + (stack.height() - 2 * margin - boxH) * row / 4.0;
        box.rect = QRectF(left, top, boxW, boxH);
        double y = top + padY;
        const double innerW = boxW - 2 * padX;
        for (int i = 0; i < box.items.size(); ++i) {
            const QSizeF s = sizes[i];
            // `align` places narrower views within the widest one's column; it doesn't move the
            // box, whose place comes from the cell alone.
            double x = left + padX + (innerW - s.width()) / 2;
            if (align == QLatin1String("left"))
                x = left + padX;
            else if (align == QLatin1String("right"))
                x = left + padX + innerW - s.width();
            box.items[i].rect = QRectF(x, y, s.width(), s.height());
            y += s.height() + gap;
        }
    }
}

namespace {

// When filling, the result reaches beyond the box: a 400 × 400 picture in a 320 × 200 box becomes
// 320 × 320, starting 60 units above it. The caller has to clip.
QRectF previewImageRect(QSizeF image, const QRectF& box, bool contain)
{
    if (image.isEmpty())
        return box;
    const double sx = box.width() / image.width();
    const double sy = box.height() / image.height();
    const double s = contain ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = image * s;
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()};
}

Qt::Alignment previewTextAlign(const QString& align)
{
    if (align == QLatin1String("left"))
        return Qt::AlignLeft;
    if (align == QLatin1String("right"))
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

void paintItemText(QPainter& p, const CellItem& item, const QColor& colour, const QString& align)
{
    const QFont font = coverPreviewFont(item.family, item.size, item.weight);
    const QFontMetricsF metrics(font);
    // This has to be the same line height as in cellItemSize, or the lines would run out of the
    // measured rectangle.
    const double lh = previewLineHeight(item, metrics);
    p.setFont(font);
    p.setPen(colour);
    double y = item.rect.top();
    for (const QString& line : item.lines) {
        p.drawText(QRectF(item.rect.left(), y, item.rect.width(), lh), previewTextAlign(align) | Qt::AlignVCenter, line);
        y += lh;
    }
}

/// Layers 1 and 2 (picture and cell boxes) into a device of `scale` pixels per unit.
void paintSceneBase(QPainter& p, const PreviewScene& scene, const QString& align)
{
    // The clip cuts off what a filling picture has outside the stack. It is undone before the
    // boxes are drawn, so it applies to the picture alone.
    p.save();
    p.setClipRect(scene.stack);
    if (!scene.image.isNull())
        p.drawImage(previewImageRect(scene.image.size(), scene.stack, scene.contain), scene.image);
    p.restore();
    for (const CellBox& box : scene.cells) {
        if (box.scrim > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, int(std::lround(std::clamp(box.scrim, 0.0, 1.0) * 255))));
            p.drawRoundedRect(box.rect, 10, 10);
        }
    }
    // Shadows first, blurred together, then the texts and pictures over them.
    bool anyShadow = false;
    for (const CellBox& box : scene.cells)
        for (const CellItem& item : box.items)
            anyShadow = anyShadow || (item.kind == CellItem::Kind::text && item.shadow);
    if (anyShadow) {
        // The shadow layer is made at the painter's current scale, so shadows keep their sharpness
        // in enlarged views. It never falls below one pixel per unit.
        const double scale = std::max(1.0, p.deviceTransform().m11());
        QImage layer((scene.frame * scale).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.setRenderHint(QPainter::TextAntialiasing);
            lp.scale(scale, scale);
            // Shifts the shadows one unit right and down from their texts.
            lp.translate(1, 1);
            for (const CellBox& box : scene.cells)
                for (const CellItem& item : box.items)
                    if (item.kind == CellItem::Kind::text && item.shadow)
                        paintItemText(lp, item, item.shadowColour, align);
        }
        // A blur radius of 3 is a Gaussian of sigma about 2.2.
        const QImage blurred = blurredImage(layer, 2.23 * scale);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(scene.frame)), blurred);
    }
    for (const CellBox& box : scene.cells) {
        for (const CellItem& item : box.items) {
            switch (item.kind) {
            case CellItem::Kind::text: paintItemText(p, item, item.colour, align); break;
            case CellItem::Kind::qr: {
                p.fillRect(item.rect, Qt::white);
                // The white edge of 2 units leaves a 30 × 30 code, so one module is 3 units and
                // each finder corner takes 9.
                const QRectF code = item.rect.adjusted(2, 2, -2, -2);
                p.fillRect(code, Qt::black);
                // Three finder squares and a sprinkle of modules: a placeholder, not a code.
                const double m = code.width() / 10;
                for (const QPointF corner : {code.topLeft(), QPointF(code.right() - 3 * m, code.top()),
                                             QPointF(code.left(), code.bottom() - 3 * m)}) {
                    p.fillRect(QRectF(corner + QPointF(m / 2, m / 2), QSizeF(2 * m, 2 * m)), Qt::white);
                    p.fillRect(QRectF(corner + QPointF(m, m), QSizeF(m, m)), Qt::black);
                }
                // Columns and rows both run from module 4 to 8, clear of the three finder corners,
                // which reach only 3 modules in from their edges.
                for (int i = 0; i < 9; ++i)
                    p.fillRect(QRectF(code.left() + (4 + (i * 3) % 5) * m, code.top() + (4 + (i * 2) % 5) * m, m, m),
                               Qt::white);
                break;
            }
            case CellItem::Kind::logo:
                if (!item.logo.isNull() && !item.rect.isEmpty())
                    p.drawImage(item.rect, item.logo);
                break;
            case CellItem::Kind::barcode: paintBarcode(p, item.rect.topLeft(), item.text); break;
            }
        }
    }
}

} // namespace

// Draws from back to front: background, picture with boxes and texts, veil, guides. The guides
// come last so that the veil neither blurs nor whitens them.
void paintScene(QPainter& p, const PreviewScene& scene)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF frame(QPointF(0, 0), QSizeF(scene.frame));
    p.fillRect(frame, scene.background);
    const QString align = scene.align;
    if (scene.fractions.veil > 0) {
        // The veil blurs what lies under it: draw the base into an image first.
        const double scale = std::max(1.0, p.deviceTransform().m11());
        QImage base((scene.frame * scale).expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        base.fill(scene.background);
        {
            QPainter bp(&base);
            bp.setRenderHint(QPainter::Antialiasing);
            bp.setRenderHint(QPainter::SmoothPixmapTransform);
            bp.setRenderHint(QPainter::TextAntialiasing);
            bp.scale(scale, scale);
            paintSceneBase(bp, scene, align);
        }
        p.drawImage(frame, base);
        const QImage blurred = blurredImage(base, 1.5 * scale);
        p.save();
        // The clip path is in stack coordinates and the images in frame coordinates. The origin
        // moves to the stack only while the clip is set; moving it back leaves the clip in place.
        p.translate(scene.stack.topLeft());
        p.setClipPath(cutOffClipPath(scene.stack.size(), scene.fractions.veil, scene.front));
        p.translate(-scene.stack.topLeft());
        p.drawImage(frame, blurred);
        // Half-transparent white over the blurred strip gives the milky look; the clip keeps it
        // off the rest.
        p.fillRect(frame, QColor(255, 255, 255, 128));
        p.restore();
    } else {
        paintSceneBase(p, scene, align);
    }
    if (scene.guides) {
        p.save();
        p.translate(scene.stack.topLeft());
        designframe::paintPrintGuides(p, scene.printGuides, scene.stack.size());
        p.restore();
    }
    p.restore();
}

SceneView::SceneView(PreviewScene scene, QWidget* parent) : QWidget(parent), m_scene(std::move(scene))
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The parameter has been moved from by now, so the size has to come from m_scene.
    setFixedSize(m_scene.frame);
}

void SceneView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The frame clips its content to its rounded corners.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(rounded);
    paintScene(p, m_scene);
}

PreviewFrame::PreviewFrame(QSize frame, QWidget* child, bool showLabel, QWidget* parent)
    : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("coverPreviewFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (showLabel) {
        auto* heading = new QLabel(uiTexts(this).coverPreviewHeading(), this);
        heading->setObjectName(QStringLiteral("coverPreviewHeading"));
        QFont f = heading->font();
        f = uifont::scaled(f, 1.05);
        f.setWeight(QFont::Medium);
        heading->setFont(f);
        column->addWidget(heading, 0, Qt::AlignLeft);
        column->addSpacing(6);
    }
    // The column is as wide as its widest part; the frame stands centred in it.
    m_slot = new QWidget(this);
    // The width is taken before the slot joins the column, so it reflects only the heading. With a
    // 161-wide frame and a 200-wide heading, the slot is 200 wide and the frame starts at 19.
    const int width = std::max(frame.width(), column->sizeHint().width());
    m_slot->setFixedSize(width, frame.height());
    column->addWidget(m_slot, 0, Qt::AlignLeft);
    column->addSpacing(14);
    // The slot becomes the child's parent and thereby deletes it. buildSceneWidget relies on this
    // parent when it places the border beside the child.
    child->setParent(m_slot);
    child->setGeometry((width - frame.width()) / 2, 0, frame.width(), frame.height());
    // The size is fixed only after all parts have been added, because the size hint counts just
    // what the column already holds.
    setFixedSize(column->sizeHint().expandedTo(QSize(width, 0)));
}

QRect PreviewFrame::frameRect() const
{
    return m_child->geometry().translated(m_slot->pos());
}

void PreviewFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(frameRect());
    // A soft shadow: black at 0.12, (0, 3), blur 8, as a few widening rings.
    for (int i = 4; i >= 1; --i) {
        // Each ring has alpha 8 (0.12 · 255 / 4 = 7.65). Under all four they add up to about 0.12,
        // and further out fewer overlap, which makes the edge fade. The lowest ring ends 3 + 4 = 7
        // units below the frame, within the gap there.
        QColor c(0, 0, 0, int(std::lround(0.12 * 255 / 4)));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(r.translated(0, 3).adjusted(-i, -i, i, i), 12 + i, 12 + i);
    }
}

namespace {

/// Paints the frame's border over its content once the content has drawn.
class PreviewFrameBorder : public QWidget {
public:
    explicit PreviewFrameBorder(QWidget* parent) : QWidget(parent)
    {
        // The border lies over the whole view, so without this it would take the view's mouse
        // events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor outline = palette().color(QPalette::Mid);
        outline.setAlpha(160);
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the centre of the 1 px line in the middle of the outermost
        // pixels, so it stays sharp and isn't cut at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

// Takes the child over as its parent. The child is brought to its own size once, and its height
// then serves as the base for all scaled heights.
ScaledPreview::ScaledPreview(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("coverScaledPreview"));
    child->setParent(this);
    child->adjustSize();
    child->move(0, 0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double ScaledPreview::scale() const
{
    // The child is built at the layout width and cannot lay itself out
    // narrower: in a narrower column it is drawn smaller, so the preview
    // stays whole instead of being cut at the column's edge.
    const int w = width();
    // Returns exactly 1 only here, since any other whole width divided by 320 differs from 1. That
    // makes the `scale() == 1` comparisons below reliable.
    if (w <= 0 || w == kLayoutWidth)
        return 1;
    return double(w) / kLayoutWidth;
}

int ScaledPreview::heightForWidth(int width) const
{
    const int h = m_child->height();
    if (width <= 0 || width == kLayoutWidth)
        return h;
    // Rounded up so that the last row isn't cut: a 266-high child at width 480 needs 399.
    return int(std::ceil(h * double(width) / kLayoutWidth));
}

QSize ScaledPreview::sizeHint() const
{
    return {kLayoutWidth, m_child->height()};
}

void ScaledPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // At the layout width the child shows itself; at any other, it is drawn scaled.
    m_child->setVisible(scale() == 1);
}

void ScaledPreview::paintEvent(QPaintEvent*)
{
    if (scale() == 1)
        return;
    QPainter p(this);
    p.scale(scale(), scale());
    // render also draws a hidden child. With DrawChildren alone the child's window background is
    // left out, so this widget's own background shows around the frame.
    m_child->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

} // namespace coverpreview


QList<std::pair<int, QList<coverpreview::CellLine>>> coverPreviewCellMap(const CoverLayoutPreviewInput& in)
{
    using namespace coverpreview;
    QList<std::pair<int, QList<CellLine>>> map;
    if (in.textInImage || !in.overlays)
        return map;
    // Adds a line to its cell's entry or opens a new one; blank texts and cells outside the grid
    // are dropped. Title and author in cell 22 with a subtitle in cell 2 give 22: title, author,
    // then 2: subtitle. The calls below therefore set the order of lines within a shared cell.
    auto place = [&map](int cell, const QString& text, double size, int weight, bool title = false) {
        const QString trimmed = text.trimmed();
        if (!isDrawnCell(cell) || trimmed.isEmpty())
            return;
        for (auto& [c, lines] : map)
            if (c == cell) {
                lines << CellLine{trimmed, size, weight, title};
                return;
            }
        map.append({cell, {CellLine{trimmed, size, weight, title}}});
    };
    place(in.titleCell, in.title, 16, 800, true);
    place(in.subtitleCell, in.subtitle, 11, 500);
    place(in.authorCell, in.author, 11, 700);
    place(in.publisherCell, in.publisher, 10, 500);
    const QString isbn = in.isbnText.trimmed();
    // The prefix is added only to a real number; otherwise "ISBN" alone would count as text and be
    // drawn.
    place(in.isbnCell, isbn.isEmpty() ? QString() : QStringLiteral("ISBN ") + isbn, 9, 500);
    return map;
}

coverpreview::PreviewScene coverLayoutScene(const CoverLayoutPreviewInput& in)
{
    using namespace coverpreview;
    PreviewScene scene = sceneFrame(in.aspect, in.showLabel, in.backgroundColor, in.guides, in.guideMode,
                                     in.coverBleedMm, in.pageWidthMm, in.sampleBytes, in.coverFile, true);
    scene.align = in.titleAlign;
    for (const auto& [cell, lines] : coverPreviewCellMap(in)) {
        CellBox box;
        box.cell = cell;
        box.scrim = in.scrim > 0 ? in.scrim : 0;
        // The ink is chosen per cell, so lines sharing a box always have the same colour.
        const bool dark = coverink::coverTextIsDark(in.textColor, in.luminances, cell);
        for (const CellLine& line : lines) {
            CellItem item;
            item.text = line.text;
            item.size = line.size;
            item.weight = line.weight;
            item.family = line.title ? in.titleFontFamily : QString();
            item.maxLines = 2;
            item.colour = dark ? QColor::fromRgba(0xFF2B1D14) : QColor(Qt::white);
            item.shadow = in.textShadow;
            // The shadow contrasts with the ink: a light one behind dark text, a dark one behind
            // white text.
            item.shadowColour = dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 140);
            box.items << item;
        }
        scene.cells << box;
    }
    // Runs once all boxes are filled, as it measures their items and writes the rectangles and
    // lines that painting needs.
    layoutCells(scene.cells, scene.stack, in.titleAlign, 0);
    return scene;
}

coverpreview::PreviewScene coverpreview::sceneFrame(double aspect, bool showLabel, const QColor& background,
                                                   bool guides, const QString& guideMode, double coverBleedMm,
                                                   double pageWidthMm, const std::optional<QByteArray>& sampleBytes,
                                                   const std::optional<QString>& file, bool front)
{
    PreviewScene scene;
    scene.frame = frameSize(aspect);
    scene.showLabel = showLabel;
    scene.background = background.isValid() ? background : QColor(Qt::white);
    scene.fractions = guideFractions(guides, guideMode, coverBleedMm, pageWidthMm);
    scene.contain = scene.fractions.frame > 0;
    // The inset comes from the width and is used on all four sides: a fraction of 0.0125 on a
    // 320-wide frame gives 4 units everywhere. Without a PDF frame it is 0 and the stack fills the
    // frame.
    const double inset = scene.fractions.frame * scene.frame.width();
    scene.stack = QRectF(QPointF(0, 0), QSizeF(scene.frame)).adjusted(inset, inset, -inset, -inset);
    QImage picture;
    // Draft bytes that can't be decoded don't fall back to the file; the picture stays null.
    if (sampleBytes)
        picture = imageFromBytes(*sampleBytes);
    else if (file)
        picture = imageFromFile(*file);
    scene.image = previewSizedImage(picture, scene.stack.size(), scene.contain);
    scene.front = front;
    scene.guides = guides;
    scene.printGuides.pdfEdge = scene.fractions.frame > 0;
    scene.printGuides.cutFraction = scene.fractions.veil;
    scene.printGuides.outerEdgeRight = front;
    scene.printGuides.safeFraction = scene.fractions.safe;
    return scene;
}

QWidget* coverpreview::buildSceneWidget(PreviewScene scene, QWidget* parent)
{
    // Size and label are read before the scene is moved into the view.
    const QSize frame = scene.frame;
    const bool label = scene.showLabel;
    auto* view = new SceneView(std::move(scene));
    view->setObjectName(QStringLiteral("coverPreviewScene"));
    auto* frameWidget = new PreviewFrame(frame, view, label, parent);
    // The border is a sibling of the view in the same parent, so the view's geometry fits it
    // directly, and raise() puts it on top.
    auto* border = new PreviewFrameBorder(view->parentWidget());
    border->setGeometry(view->geometry());
    border->raise();
    return frameWidget;
}

QWidget* buildCoverLayoutPreview(const CoverLayoutPreviewInput& in, QWidget* parent)
{
    using namespace coverpreview;
    return buildSceneWidget(coverLayoutScene(in), parent);
}

#include "moc_cover_layout_preview.cpp"
