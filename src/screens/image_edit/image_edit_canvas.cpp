/*
 * Shows a picture being cropped, whitened out and extended with margins, and turns mouse drags on
 * it into edits. The canvas paints the picture and the white edits, while two child widgets laid
 * exactly over the picture take the mouse: one moves the crop selection, the other collects
 * strokes and rectangles. Both work in pixels but report shares of the layer's size, so results
 * hold for any widget size. The canvas merely passes these on as signals; a finished edit appears
 * in its own painting once setOps hands it in. Every change of image, turn, margins or size goes
 * through relayout, which keeps the child layers on the picture.
 */
#include "screens/image_edit/image_edit_canvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>
#include <numbers>

using namespace imageedit;

namespace {

const QColor kEditDark(0x21, 0x21, 0x21);
constexpr int kEditDisplayBase = 2048;

/// The layer minus the selection, filled black at `opacity`.
void dimOutside(QPainter& p, const QRectF& layer, const QRectF& selection, double opacity)
{
    // Subtracting one path from the other leaves the selection itself untouched by the fill. An
    // opacity of 0.54 becomes an alpha of 138 (137.7 rounded).
    QPainterPath outside;
    outside.addRect(layer);
    QPainterPath inner;
    inner.addRect(selection);
    p.fillPath(outside.subtracted(inner), QColor(0, 0, 0, int(std::lround(opacity * 255))));
}

QRectF scaledRect(const QRectF& r, QSizeF size)
{
    return QRectF(r.left() * size.width(), r.top() * size.height(), r.width() * size.width(),
                  r.height() * size.height());
}

bool pastDragDistance(QPointF from, QPointF to)
{
    return (to - from).manhattanLength() >= QApplication::startDragDistance();
}

} // namespace

// ---- CropOverlay -------------------------------------------------------

CropOverlay::CropOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cropOverlay"));
}

// During a drag the overlay keeps showing m_working, and end() later writes that over whatever was
// set here meanwhile.
void CropOverlay::setSelection(const QRectF& selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    update();
}

// The selection in widget pixels. The working copy of a running drag takes precedence over the
// stored selection.
QRectF CropOverlay::pxRect() const
{
    return scaledRect(m_working.value_or(m_selection), size());
}

void CropOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF s = pxRect();
    dimOutside(p, rect(), s, 0.54);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(s);
    p.setPen(QPen(QColor(255, 255, 255, int(0.3 * 255)), 1));
    for (double f : {1.0 / 3, 2.0 / 3}) {
        p.drawLine(QPointF(s.left() + f * s.width(), s.top()), QPointF(s.left() + f * s.width(), s.bottom()));
        p.drawLine(QPointF(s.left(), s.top() + f * s.height()), QPointF(s.right(), s.top() + f * s.height()));
    }
    p.setPen(QPen(kEditDark, 1.5));
    p.setBrush(Qt::white);
    for (QPointF c : {s.topLeft(), s.topRight(), s.bottomLeft(), s.bottomRight()})
        p.drawEllipse(c, 8, 8);
}

// A press merely records where it happened; mouseMoveEvent decides whether it becomes a drag.
void CropOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_down = event->position();
    m_dragging = false;
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_down)
        return;
    const QPointF p = event->position();
    if (!m_dragging) {
        if (!pastDragDistance(*m_down, p))
            return;
        // The drag begins where it is recognised.
        m_dragging = true;
        // The grab is chosen at the point where the threshold was crossed, and m_last starts there
        // too. The distance covered before that is never applied, so the selection does not jump
        // when the drag starts.
        m_grab = hitTest(pxRect(), p);
        m_working = m_selection;
        m_last = p;
        return;
    }
    const QPointF delta = p - m_last;
    m_last = p;
    // The grab is not tested again during a drag: one that began outside the selection and its
    // corners stays without effect until release, even if the pointer enters the selection.
    if (m_grab == Grab::none)
        return;
    const QSizeF layer = size();
    // dragSelection works in pixels, so the result is divided back into shares. On a layer 400
    // wide, a left edge at 0.25 is 100 px; a move of 20 px gives 120 px, stored as 0.3.
    const QRectF moved = dragSelection(pxRect(), m_grab, delta, layer);
    m_working = QRectF(moved.left() / layer.width(), moved.top() / layer.height(), moved.width() / layer.width(),
                       moved.height() / layer.height());
    update();
    emit selectionChanged(*m_working);
}

void CropOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        end();
}

// Commits the working selection and returns to the idle state. After a plain click there is no
// working copy, so the stored selection stays as it was.
void CropOverlay::end()
{
    if (m_working)
        m_selection = *m_working;
    m_grab = Grab::none;
    m_working.reset();
    m_down.reset();
    m_dragging = false;
    update();
}

// ---- PaintInput --------------------------------------------------------

PaintInput::PaintInput(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("paintInput"));
    // Without tracking, Qt sends moves only while a button is held, and the brush ring could not
    // follow a free pointer.
    setMouseTracking(true);
    setTool(Tool::erase);
}

// The eraser hides the system cursor because paintEvent draws a ring of the brush's size in its
// place. The other tools get the normal cursor back, and the hover point is dropped so no ring
// stays behind.
void PaintInput::setTool(Tool tool)
{
    m_tool = tool;
    if (tool == Tool::erase) {
        setCursor(Qt::BlankCursor);
    } else {
        unsetCursor();
        m_hover.reset();
    }
    update();
}

// The radius is a share of the layer's width: 0.05 on a layer 400 px wide draws 20 px.
void PaintInput::setBrushRadius(double radius)
{
    m_radius = radius;
    update();
}

void PaintInput::setSelection(const QRectF& selection)
{
    m_selection = selection;
    update();
}

// Called with the point where the drag threshold was crossed, not the press position, so the
// stroke or rectangle starts there.
void PaintInput::beginStroke(QPointF p)
{
    m_started = true;
    m_hover = p;
    // normalisedPoint clamps to 0..1, so a drag that leaves the widget continues along its edge.
    const QPointF n = normalisedPoint(p, size());
    if (m_tool == Tool::erase)
        m_points = {n};
    else
        m_rectStart = m_rectEnd = n;
}

void PaintInput::moveStroke(QPointF p)
{
    m_hover = p;
    const QPointF n = normalisedPoint(p, size());
    if (m_tool == Tool::erase)
        m_points.push_back(n);
    else
        m_rectEnd = n;
}

// Emits the finished edit, if there is one, and then clears all drag state. A click that never
// passed the threshold has m_started false and emits nothing.
void PaintInput::endStroke()
{
    if (m_started) {
        if (m_tool == Tool::erase) {
            if (!m_points.empty())
                emit stroked(StrokeOp{m_points, m_radius});
        } else if (m_rectStart && m_rectEnd) {
            // The start may lie right of or below the end. Normalizing swaps such edges: from
            // (0.6, 0.5) to (0.2, 0.1) becomes left 0.2, top 0.1, with both sides 0.4. The size
            // test below needs these positive sides.
            const QRectF r = QRectF(*m_rectStart, *m_rectEnd).normalized();
            if (r.width() > kMinRectSide && r.height() > kMinRectSide)
                emit rectDrawn(r);
        }
    }
    m_points.clear();
    m_rectStart.reset();
    m_rectEnd.reset();
    m_down.reset();
    m_started = false;
    QWidget::update();
}

void PaintInput::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_down = event->position();
}

void PaintInput::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    // The hover point follows the pointer with or without a button, since the ring is shown in
    // both cases.
    if (m_tool == Tool::erase)
        m_hover = p;
    if (m_down) {
        if (!m_started) {
            if (pastDragDistance(*m_down, p))
                beginStroke(p);
        } else {
            moveStroke(p);
        }
    }
    QWidget::update();
}

void PaintInput::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endStroke();
}

// Drops the hover point so that no brush ring remains once the pointer is outside.
void PaintInput::leaveEvent(QEvent* event)
{
    m_hover.reset();
    QWidget::update();
    QWidget::leaveEvent(event);
}

void PaintInput::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF layer = size();
    const QRectF s = scaledRect(m_selection, layer);
    dimOutside(p, rect(), s, 0.45);
    p.setPen(QPen(QColor(255, 255, 255, int(0.38 * 255)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(s);
    // The running stroke goes through the same function as the stored edits, so its look does not
    // change when it is finished.
    if (m_started && !m_points.empty())
        paintWhiteOps(p, {StrokeOp{m_points, m_radius}}, layer.width(), layer.height());
    if (m_started && m_rectStart && m_rectEnd) {
        p.setPen(QPen(kEditDark, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(scaledRect(QRectF(*m_rectStart, *m_rectEnd).normalized(), layer));
    }
    if (m_hover && m_tool == Tool::erase) {
        // Taken from the width alone, as in paintWhiteOps, so the ring matches the stroke it
        // announces.
        const double r = m_radius * layer.width();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(0.25 * 255)));
        p.drawEllipse(*m_hover, r, r);
        const QRectF ring(m_hover->x() - r, m_hover->y() - r, 2 * r, 2 * r);
        p.setBrush(Qt::NoBrush);
        // Qt angles are in 1/16 degree, counter-clockwise: negate to run clockwise like the screen's y axis.
        for (const auto& [colour, width] : {std::pair{kEditDark, 3.0}, std::pair{QColor(Qt::white), 1.5}}) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
            for (int i = 0; i < 32; ++i) {
                const double start = i / 32.0 * 360.0;
                // Each of the 32 dashes fills 55 % of its step: 6.1875 of 11.25 degrees, or 99 of
                // 180 Qt units.
                const double sweep = 0.55 * 360.0 / 32.0;
                p.drawArc(ring, int(std::lround(-start * 16)), int(std::lround(-sweep * 16)));
            }
        }
    }
}

// ---- ImageEditCanvas ---------------------------------------------------

ImageEditCanvas::ImageEditCanvas(QWidget* parent)
    : QWidget(parent), m_crop(new CropOverlay(this)), m_paint(new PaintInput(this))
{
    setObjectName(QStringLiteral("imageEditCanvas"));
    connect(m_crop, &CropOverlay::selectionChanged, this, &ImageEditCanvas::selectionChanged);
    // The lambdas wrap each layer's own result as a PaintOp, so listeners receive strokes and
    // rectangles through one signal.
    connect(m_paint, &PaintInput::stroked, this, [this](const StrokeOp& op) { emit opAdded(op); });
    connect(m_paint, &PaintInput::rectDrawn, this, [this](const QRectF& r) { emit opAdded(RectOp{r}); });
    setTool(Tool::crop);
}

// Keeps the source for its size and a reduced copy for drawing. A source of 8000 × 6000 is reduced
// to 2048 × 1536; one within 2048 on both sides is used as it is.
void ImageEditCanvas::setImage(const QImage& image)
{
    m_image = image;
    // Layout changes rescale from a copy of screen size, never from a print-size source.
    m_displayBase = image.width() > kEditDisplayBase || image.height() > kEditDisplayBase
                        ? image.scaled(QSize(kEditDisplayBase, kEditDisplayBase), Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation)
                        : image;
    // The cache is keyed by size and turns, neither of which need change with a new picture, so it
    // must be emptied here.
    m_shown = QImage();
    m_shownTurns = -1;
    relayout();
}

// An odd number of turns swaps the picture's sides, so the layout has to be computed again.
void ImageEditCanvas::setQuarterTurns(int turns)
{
    m_turns = turns;
    relayout();
}

void ImageEditCanvas::setSelection(const QRectF& selection)
{
    m_selection = selection;
    m_crop->setSelection(selection);
    m_paint->setSelection(selection);
}

void ImageEditCanvas::setMargins(const Margins& margins)
{
    m_margins = margins;
    relayout();
}

void ImageEditCanvas::setTool(Tool tool)
{
    m_tool = tool;
    m_crop->setVisible(tool == Tool::crop);
    m_paint->setVisible(tool != Tool::crop);
    if (tool != Tool::crop)
        m_paint->setTool(tool);
}

void ImageEditCanvas::setBrushRadius(double radius)
{
    m_paint->setBrushRadius(radius);
}

void ImageEditCanvas::setOps(const std::vector<PaintOp>& ops)
{
    m_ops = ops;
    update();
}

// Empty without an image, which also shrinks both child layers to nothing in relayout.
QRectF ImageEditCanvas::imageRect() const
{
    if (m_image.isNull())
        return {};
    return canvasLayout(size(), rotatedSize(m_image.size(), m_turns), m_margins).image;
}

void ImageEditCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ImageEditCanvas::relayout()
{
    // Widgets need whole pixels. Rounding outwards covers the picture fully: a left edge at 10.3
    // with a width of 99.5 becomes 10 to 110.
    const QRect layer = imageRect().toAlignedRect();
    m_crop->setGeometry(layer);
    m_paint->setGeometry(layer);
    update();
}

// Returns the turned picture for a layout size, rebuilding it when the size or the turn differs
// from the cached one. The reference points to the cache, so the next call may change what it
// refers to.
const QImage& ImageEditCanvas::shownImage(QSize size)
{
    if (m_shown.isNull() || m_shownFor != size || m_shownTurns != m_turns) {
        QTransform turn;
        turn.rotate(90.0 * m_turns);
        const QSize target = size * devicePixelRatioF();
        // The size asked for is that of the turned picture, so odd turns scale to swapped sides
        // first. For 300 × 200 at a pixel ratio of 2 and one turn, the copy is scaled to 400 × 600
        // and turned into 600 × 400.
        const QSize unturned = (m_turns % 2 != 0) ? target.transposed() : target;
        // Scale before turning: the turn then touches only the screen-sized copy.
        m_shown = m_displayBase.scaled(unturned, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).transformed(turn);
        m_shownFor = size;
        m_shownTurns = m_turns;
    }
    return m_shown;
}

void ImageEditCanvas::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    const CanvasLayout layout = canvasLayout(size(), rotatedSize(m_image.size(), m_turns), m_margins);
    if (m_margins.any()) {
        p.fillRect(layout.frame, Qt::white);
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawRect(layout.frame);
    }
    const QRectF i = layout.image;
    // Below one pixel there is nothing useful to show, and a side could round to zero for the
    // scaling.
    if (i.width() >= 1 && i.height() >= 1) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(i, shownImage(i.size().toSize()));
    }
    p.save();
    // Edits are stored relative to the turned picture, so its top left becomes the origin. The
    // clip keeps thick strokes and round caps from spilling over the margins.
    p.translate(i.topLeft());
    p.setClipRect(QRectF(QPointF(0, 0), i.size()));
    paintWhiteOps(p, m_ops, i.width(), i.height());
    p.restore();
}

// ---- BorderPreview -----------------------------------------------------

BorderPreview::BorderPreview(const QImage& image, int quarterTurns, const QRectF& selection, QWidget* parent)
    : QWidget(parent), m_turns(quarterTurns), m_selection(selection)
{
    setObjectName(QStringLiteral("borderPreview"));
    // The preview never needs print resolution: a copy of at most 1024 pixels keeps slider moves smooth.
    m_image = image.width() > 1024 || image.height() > 1024
                  ? image.scaled(QSize(1024, 1024), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  : image;
    // Painting works in the pixels of the full image, so its size is kept apart from the reduced
    // copy.
    m_fullSize = image.size();
}

void BorderPreview::setMargins(const Margins& margins)
{
    m_margins = margins;
    update();
}

void BorderPreview::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize rot = rotatedSize(m_fullSize, m_turns);
    // At least one pixel per side, which keeps the divisions for the scale below away from zero.
    const QSizeF c = QSizeF(std::max(1.0, m_selection.width() * rot.width()),
                            std::max(1.0, m_selection.height() * rot.height()));
    const double tw = c.width() * (1 + m_margins.left + m_margins.right);
    const double th = c.height() * (1 + m_margins.top + m_margins.bottom);
    // The smaller ratio makes the whole box fit. A selection of 1000 × 500 with left and right
    // margins of 0.1 is 1200 × 500; in a 300 × 300 widget the scale is 0.25 and the box sits 87.5
    // px from the top.
    const double s = std::min(width() / tw, height() / th);
    p.translate((width() - tw * s) / 2, (height() - th * s) / 2);
    p.scale(s, s);
    p.fillRect(QRectF(0, 0, tw, th), Qt::white);
    // Dividing by the scale cancels it, so the outline stays one pixel wide.
    p.setPen(QPen(QColor(0, 0, 0, int(0.26 * 255)), 1 / s));
    p.drawRect(QRectF(0, 0, tw, th));
    p.save();
    p.translate(m_margins.left * c.width(), m_margins.top * c.height());
    p.setClipRect(QRectF(0, 0, c.width(), c.height()));
    // Set after the clip, which stays where it was: the picture slides beneath it until the
    // selection's corner meets the clip's corner.
    p.translate(-m_selection.left() * rot.width(), -m_selection.top() * rot.height());
    applyRotation(p, m_fullSize, m_turns);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The reduced copy is stretched to the full size, so the rotation and selection offsets hold
    // unchanged.
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(m_fullSize)), m_image);
    p.restore();
}

#include "moc_image_edit_canvas.cpp"
