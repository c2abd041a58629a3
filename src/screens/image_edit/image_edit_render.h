#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <variant>
#include <vector>

class QPainter;

/// The pure geometry, white edits and the final render of the image editor.
/// Every position is normalised to the rotated image: x from 0 (left edge) to
/// 1 (right edge), y from 0 (top) to 1 (bottom).
namespace imageedit {

/// One white rectangle (normalised).
struct RectOp {
    QRectF rect;
    bool operator==(const RectOp&) const = default;
};

/// One brush stroke: one point is a disc, more points a line 2 × radius wide
/// with round caps and joins, none paints nothing. The radius is a fraction
/// of the rotated image's width, in both directions.
struct StrokeOp {
    std::vector<QPointF> points;
    double radius = 0.05;
    bool operator==(const StrokeOp&) const = default;
};

/// One white edit of the undo list.
using PaintOp = std::variant<RectOp, StrokeOp>;

/// The four white margins, each a fraction of the selection's width (left,
/// right) or height (top, bottom), 0 to 0.5.
struct Margins {
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    bool any() const { return left > 0 || right > 0 || top > 0 || bottom > 0; }
    bool operator==(const Margins&) const = default;
};

/// What a drag on the selection moves.
enum class Grab { none, move, tl, tr, bl, br };

/// The editor's three tools.
enum class Tool { crop, erase, whiteRect };

/// The half-size, centred selection an editor starts with.
inline QRectF initialSelection() { return QRectF(QPointF(0.25, 0.25), QPointF(0.75, 0.75)); }
inline QRectF wholeSelection() { return QRectF(0, 0, 1, 1); }

/// Width and height of the image after `quarterTurns` clockwise quarter turns.
QSize rotatedSize(QSize image, int quarterTurns);

/// The largest rectangle of aspect `aspect` (width / height) centred in `area`.
QRectF fittedRect(QSizeF area, double aspect);

/// Where the canvas shows the margin box (`frame`) and the picture (`image`).
struct CanvasLayout {
    QRectF frame;
    QRectF image;
};
CanvasLayout canvasLayout(QSizeF area, QSize rotated, const Margins& margins);

/// Turns the painter's coordinates so that an image of `imageSize` drawn at
/// the origin appears rotated by `quarterTurns` clockwise quarter turns.
void applyRotation(QPainter& painter, QSize imageSize, int quarterTurns);

/// Paints the white edits in list order, scaled to `width` × `height`.
void paintWhiteOps(QPainter& painter, const std::vector<PaintOp>& ops, double width, double height);

/// Everything the saved image is made of.
struct RenderInput {
    QImage image;
    int quarterTurns = 0;
    QRectF selection = initialSelection();
    Margins margins;
    std::vector<PaintOp> ops;
};

/// The unrounded pixel size of the selection at the source's scale (each side at least 1).
QSizeF selectionPixels(const RenderInput& in);
/// The unrounded output size: the selection with its margins.
QSizeF outputPixels(const RenderInput& in);

/// The edited picture at the source's own pixel scale: the selection (no
/// resampling), the white edits, white margins, white under transparent
/// pixels; opaque. The size is rounded only here.
QImage renderImage(const RenderInput& in);
/// `renderImage` encoded as PNG.
QByteArray renderPng(const RenderInput& in);
/// The same on a worker thread.
QFuture<QByteArray> renderPngAsync(RenderInput in);

/// Reads and decodes a whole file at full size on a worker thread (large
/// print sources included); fails with a German message when it cannot.
QFuture<QImage> loadImageAsync(const QString& file);
/// The same, synchronously (what the worker runs).
QImage loadImageFile(const QString& file);
/// The decoder's memory limit in megabytes that lets 8000 × 8000 print sources open.
inline constexpr int kEditorAllocationLimitMb = 1024;

/// The corner or body of `selection` (pixels) that a press at `p` grabs: the
/// first corner within 32 pixels in the order tl, tr, bl, br, else `move`
/// inside and `none` outside.
Grab hitTest(const QRectF& selection, QPointF p);
/// The pixel selection after a drag by (dx, dy) of `grab` in a layer of
/// `layer` size; corners stop 6 % of the layer short of the opposite side.
QRectF dragSelection(const QRectF& selection, Grab grab, QPointF delta, QSizeF layer);
/// `p` as a fraction of `layer`, each side clamped to 0 … 1.
QPointF normalisedPoint(QPointF p, QSizeF layer);
/// A white rectangle counts only when both sides exceed this fraction.
inline constexpr double kMinRectSide = 0.005;

} // namespace imageedit
