/*
 * Holds the geometry shared by screen and output, renders the final picture, loads sources and
 * computes how a drag changes the selection. Selections, edits and margins are shares rather than
 * pixels, so one set of values serves both a small preview and a full-size file. Rendering applies
 * margins, clip, selection offset and rotation in that order, then paints the white edits in the
 * coordinates of the turned picture. Loading and rendering report failure by throwing, and their
 * async forms run the same functions through runWorkerTask.
 */
#include "screens/image_edit/image_edit_render.h"

#include "utils/worker_task.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace imageedit {

namespace {

// Distance in layer pixels within which hitTest takes a corner.
constexpr double kEditCornerReach = 32;
// Least side of a selection as a share of the layer's side: 24 px on a side of 400.
constexpr double kEditMinSideShare = 0.06;

} // namespace

// Also right for negative turns: -1 % 2 is -1 in C++, which still counts as odd.
QSize rotatedSize(QSize image, int quarterTurns)
{
    return (quarterTurns % 2 != 0) ? image.transposed() : image;
}

// The largest centred rectangle of the given aspect. In 400 × 300, aspect 2 gives 400 × 200 at (0,
// 50) and aspect 1 gives 300 × 300 at (50, 0).
QRectF fittedRect(QSizeF area, double aspect)
{
    // Written as a negation so that NaN is caught as well as zero and negative values; the result
    // is an empty rectangle at the centre.
    if (area.isEmpty() || !(aspect > 0))
        return QRectF(QPointF(area.width() / 2, area.height() / 2), QSizeF(0, 0));
    QSizeF size;
    if (aspect > area.width() / area.height())
        size = QSizeF(area.width(), area.width() / aspect);
    else
        size = QSizeF(aspect * area.height(), area.height());
    return QRectF(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

// Margins are shares of the picture's own sides, so the frame is a times as wide and b times as
// high as the picture. A 200 × 100 picture with left and right margins of 0.25 in a 600 × 600 area
// gets a 600 × 200 frame, with the picture 400 × 200, 100 px in from the left.
CanvasLayout canvasLayout(QSizeF area, QSize rotated, const Margins& m)
{
    const double a = 1 + m.left + m.right;
    const double b = 1 + m.top + m.bottom;
    const double q = rotated.height() > 0 ? (rotated.width() * a) / (rotated.height() * b) : 1.0;
    const QRectF f = fittedRect(area, q);
    const QRectF image(f.left() + (m.left / a) * f.width(), f.top() + (m.top / b) * f.height(), f.width() / a,
                       f.height() / b);
    return {f, image};
}

// Rotating about the origin would move the picture out of the positive quadrant; the translation
// before it brings the turned picture's top left back to (0, 0). With one turn, point (x, y) lands
// on (h - y, x).
void applyRotation(QPainter& painter, QSize imageSize, int quarterTurns)
{
    const double w = imageSize.width();
    const double h = imageSize.height();
    // Brings any turn count into 0..3, as % keeps the sign: -1 becomes 3.
    switch (((quarterTurns % 4) + 4) % 4) {
    case 1:
        painter.translate(h, 0);
        painter.rotate(90);
        break;
    case 2:
        painter.translate(w, h);
        painter.rotate(180);
        break;
    case 3:
        painter.translate(0, w);
        painter.rotate(270);
        break;
    default:
        break;
    }
}

// Paints the edits in list order, with width and height being those of the turned picture in the
// painter's current units. Pen, brush and hints are restored for the caller.
void paintWhiteOps(QPainter& painter, const std::vector<PaintOp>& ops, double width, double height)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PaintOp& op : ops) {
        if (const auto* rect = std::get_if<RectOp>(&op)) {
            const QRectF r(rect->rect.left() * width, rect->rect.top() * height, rect->rect.width() * width,
                           rect->rect.height() * height);
            painter.fillRect(r, Qt::white);
            continue;
        }
        const auto& stroke = std::get<StrokeOp>(op);
        if (stroke.points.empty())
            continue;
        // The brush is round on screen and in the file: its radius follows the width only.
        const double r = stroke.radius * width;
        const auto scaled = [&](QPointF p) { return QPointF(p.x() * width, p.y() * height); };
        // A path holding just its start has no segment to stroke, so a single point is drawn as a
        // dot.
        if (stroke.points.size() == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(scaled(stroke.points.front()), r, r);
            continue;
        }
        QPainterPath path(scaled(stroke.points.front()));
        for (std::size_t i = 1; i < stroke.points.size(); ++i)
            path.lineTo(scaled(stroke.points[i]));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.restore();
}

// The selection's size in source pixels, unrounded and at least 1 per side, so that a tiny
// selection still yields an image.
QSizeF selectionPixels(const RenderInput& in)
{
    const QSize rot = rotatedSize(in.image.size(), in.quarterTurns);
    return QSizeF(std::max(1.0, in.selection.width() * rot.width()), std::max(1.0, in.selection.height() * rot.height()));
}

QSizeF outputPixels(const RenderInput& in)
{
    const QSizeF c = selectionPixels(in);
    return QSizeF(c.width() * (1 + in.margins.left + in.margins.right),
                  c.height() * (1 + in.margins.top + in.margins.bottom));
}

QImage renderImage(const RenderInput& in)
{
    const QSize rot = rotatedSize(in.image.size(), in.quarterTurns);
    const QSizeF c = selectionPixels(in);
    const QSizeF out = outputPixels(in);
    // Rounded to whole pixels here and nowhere earlier. A 1000 × 800 source with one turn is 800
    // wide; half of it selected is 400, and a left margin of 0.1 makes 440.
    const QSize pixels(std::max(1, int(std::lround(out.width()))), std::max(1, int(std::lround(out.height()))));
    // RGB32 has no alpha channel: transparent source pixels land on the white fill.
    QImage result(pixels, QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image, and painting on that would produce
    // nothing.
    if (result.isNull())
        throw std::runtime_error("image editor: the output image could not be allocated");
    QPainter painter(&result);
    painter.fillRect(QRectF(0, 0, out.width(), out.height()), Qt::white);
    painter.translate(in.margins.left * c.width(), in.margins.top * c.height());
    // Set between the two translations: it must start after the margins but must not move with the
    // selection offset.
    painter.setClipRect(QRectF(0, 0, c.width(), c.height()));
    painter.translate(-in.selection.left() * rot.width(), -in.selection.top() * rot.height());
    // The rotation is confined to the picture. The edits are stored relative to the turned
    // picture, so they must be painted after restore has removed it.
    painter.save();
    applyRotation(painter, in.image.size(), in.quarterTurns);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), in.image);
    painter.restore();
    paintWhiteOps(painter, in.ops, rot.width(), rot.height());
    // The painter has to let go of the image before it is returned.
    painter.end();
    return result;
}

QByteArray renderPng(const RenderInput& in)
{
    QImage image = renderImage(in);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("image editor: PNG encoding failed");
    return bytes;
}

// The closure owns the input, so the work does not depend on the caller's object staying alive.
QFuture<QByteArray> renderPngAsync(RenderInput in)
{
    return runWorkerTask<QByteArray>([in = std::move(in)] { return renderPng(in); });
}

QImage loadImageFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QString("image editor: cannot read " + file + ": " + f.errorString()).toStdString());
    const QByteArray bytes = f.readAll();
    f.close();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before read: it applies the orientation stored in the file, so the picture
    // arrives upright and its size already reflects that.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(QString("image editor: cannot decode " + file + ": " + reader.errorString()).toStdString());
    return image;
}

QFuture<QImage> loadImageAsync(const QString& file)
{
    // A print source of 8000 × 8000 pixels needs more than the decoder's default
    // 256 MB; the limit is process-wide, so it is only ever raised here.
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < kEditorAllocationLimitMb)
        QImageReader::setAllocationLimit(kEditorAllocationLimitMb);
    return runWorkerTask<QImage>([file] { return loadImageFile(file); });
}

// Corners are tested before the inside, so a point near a corner resizes even when it lies within
// the selection, and corners can also be caught from outside. Where reaches overlap, the first in
// the list wins.
Grab hitTest(const QRectF& s, QPointF p)
{
    const std::pair<QPointF, Grab> corners[] = {
        {s.topLeft(), Grab::tl}, {s.topRight(), Grab::tr}, {s.bottomLeft(), Grab::bl}, {s.bottomRight(), Grab::br}};
    for (const auto& [corner, grab] : corners) {
        if (QLineF(p, corner).length() <= kEditCornerReach)
            return grab;
    }
    return s.contains(p) ? Grab::move : Grab::none;
}

// Applies a pixel offset to the selection, keeping it within the layer and above its least size.
QRectF dragSelection(const QRectF& s, Grab grab, QPointF d, QSizeF layer)
{
    const double W = layer.width();
    const double H = layer.height();
    const double mw = kEditMinSideShare * W;
    const double mh = kEditMinSideShare * H;
    // std::clamp needs lo <= hi; a selection already at its least size keeps it.
    const auto clampTo = [](double v, double lo, double hi) { return std::max(lo, std::min(v, std::max(lo, hi))); };
    double left = s.left(), top = s.top(), right = s.right(), bottom = s.bottom();
    switch (grab) {
    case Grab::none:
        return s;
    // The position is clamped, not the edges, so the size is kept. On a layer 400 wide, a
    // selection 80 wide at 300 moved by 50 stops at 320.
    case Grab::move: {
        const double w = s.width(), h = s.height();
        left = clampTo(left + d.x(), 0, W - w);
        top = clampTo(top + d.y(), 0, H - h);
        return QRectF(left, top, w, h);
    }
    // For each corner the opposite one stays fixed and limits the movement. With the right edge at
    // 200 and a least width of 24, the left edge stops at 176.
    case Grab::tl:
        left = clampTo(left + d.x(), 0, right - mw);
        top = clampTo(top + d.y(), 0, bottom - mh);
        break;
    case Grab::tr:
        top = clampTo(top + d.y(), 0, bottom - mh);
        right = clampTo(right + d.x(), left + mw, W);
        break;
    case Grab::bl:
        left = clampTo(left + d.x(), 0, right - mw);
        bottom = clampTo(bottom + d.y(), top + mh, H);
        break;
    case Grab::br:
        right = clampTo(right + d.x(), left + mw, W);
        bottom = clampTo(bottom + d.y(), top + mh, H);
        break;
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Turns a pixel position into shares of the layer, held within 0..1. A layer without extent gives
// 0 instead of dividing by zero.
QPointF normalisedPoint(QPointF p, QSizeF layer)
{
    const double x = layer.width() > 0 ? p.x() / layer.width() : 0;
    const double y = layer.height() > 0 ? p.y() / layer.height() : 0;
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

} // namespace imageedit
