/*
 * Shows the picture of a whole wrap cover with fold, trim and safety lines over it, and rasters
 * the first page of a PDF. The preview keeps its own copy of the dimensions and lends their
 * address to the canvas, whose guide painter reads them at each repaint. The canvas works out one
 * rectangle from widget size, aspect ratio, zoom and pan, and both picture and guides are drawn
 * into it, which keeps them aligned. The guides are stored as fractions of the sheet, so they fit
 * any picture size. Lines and legend take their colours from the same functions.
 */
#include "screens/pod_order/pod_wrap_cover_preview.h"

#include "l10n/app_localizations.h"
#include "screens/pdf_preview/page_raster.h"
#include "screens/pdf_preview/print_margin_guide.h"
#include "theme/material_icons.h"
#include "widgets/flow_layout.h"
#include "widgets/widget_texts.h"
#include "widgets/modal_screen.h"
#include "theme/font_sizes.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfDocument>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// 72 points per inch divided by 25.4 mm per inch.
constexpr double kPodPointsPerMm = 2.834645669291339;
constexpr double kPodMaxZoom = 5;

/// The picture with the guides over exactly its area, fitted into the widget
/// at its aspect ratio; the wheel zooms (1 … 5 ×) and a drag pans both.
class PodWrapCanvas : public QWidget {
public:
    // An aspect of zero or less becomes 1, because pictureRect divides by it. The dimensions are
    // borrowed, not copied, and must outlive the canvas.
    PodWrapCanvas(const QByteArray& png, double aspect, const WrapCoverDimensions* dims, QWidget* parent)
        : QWidget(parent), m_aspect(aspect > 0 ? aspect : 1), m_guides(dims)
    {
        // If the bytes are no readable PNG the pixmap stays null: no picture is drawn, but the
        // guides still are.
        m_picture.loadFromData(png, "PNG");
        setMinimumSize(200, 120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setCursor(Qt::OpenHandCursor);
    }

    double zoom() const { return m_zoom; }
    void setZoom(double zoom)
    {
        m_zoom = std::clamp(zoom, 1.0, kPodMaxZoom);
        // At the smallest zoom the pan is cleared, so zooming all the way out also recentres a
        // picture that was dragged away.
        if (m_zoom == 1.0)
            m_pan = {};
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF area = pictureRect();
        p.drawPixmap(area, m_picture, QRectF(m_picture.rect()));
        // Moves the origin to the picture's corner, since the guide painter counts from (0, 0).
        // The painter is shifted but not scaled, so the lines keep their width at any zoom.
        p.translate(area.topLeft());
        m_guides.paint(p, area.size());
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // A usual wheel notch reports 120, so it counts as one step of 15 %: two notches up from 1
        // give 1.15 × 1.15 = 1.3225. Finer devices send smaller deltas and get a fraction of a
        // step.
        const double steps = event->angleDelta().y() / 120.0;
        setZoom(m_zoom * std::pow(1.15, steps));
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_drag = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_drag)
            return;
        // Adds the way since the last event and then moves the anchor. With a fixed anchor the
        // same distance would be added again on every move.
        m_pan += event->position() - *m_drag;
        m_drag = event->position();
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_drag.reset();
        setCursor(Qt::OpenHandCursor);
    }

private:
    // Fits by width first and falls back to the height. A 600 × 200 widget with aspect 1.5 starts
    // at 600 × 400, which is too tall, and becomes 300 × 200; zoom 2 then makes it 600 × 400
    // around the widget's centre plus the pan.
    QRectF pictureRect() const
    {
        double w = width();
        double h = w / m_aspect;
        if (h > height()) {
            h = height();
            w = h * m_aspect;
        }
        w *= m_zoom;
        h *= m_zoom;
        const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_pan;
        return QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h);
    }

    QPixmap m_picture;
    double m_aspect;
    PodGuidePainter m_guides;
    double m_zoom = 1;
    // Offset of the picture's centre from the widget's centre, in widget pixels; zooming does not
    // scale it.
    QPointF m_pan;
    // Last pointer position while a button is held, empty otherwise; moves without it are ignored.
    std::optional<QPointF> m_drag;
};

void podStrokeDashed(QPainter& p, QPointF from, QPointF to)
{
    for (const QLineF& dash : podwrap::dashes(from, to))
        p.drawLine(dash);
}

} // namespace

namespace podwrap {

QColor foldColor() { return QColor(0xFF, 0x52, 0x52); }   // red accent
QColor trimColor() { return QColor(0x03, 0xA9, 0xF4); }   // light blue
QColor safetyColor() { return QColor(0x00, 0xE6, 0x76); } // green accent, shade 400

// A side 23 long with the default 6 on and 4 off gives dashes at 0–6, 10–16 and 20–23, the last
// one cut short.
QList<QLineF> dashes(QPointF from, QPointF to, double on, double off)
{
    QList<QLineF> out;
    const QLineF side(from, to);
    const double length = side.length();
    // A side without length would divide by zero below. Written as a negated comparison, the test
    // also catches NaN.
    if (!(length > 0) || !(on > 0))
        return out;
    for (double start = 0; start < length; start += on + off) {
        const double end = std::min(start + on, length);
        out.append(QLineF(side.pointAt(start / length), side.pointAt(end / length)));
    }
    return out;
}

std::optional<QImage> rasterFirstPage(const QByteArray& pdf, double dpi)
{
    // The document reads through the buffer and the buffer from these bytes. Declared in this
    // order, they are destroyed after the document that uses them.
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    if (doc.status() != QPdfDocument::Status::Ready)
        throw UserError(uiTexts(nullptr).podOrderPdfUnreadable());
    // A readable PDF without pages is no error: it gives an empty result, while an unreadable one
    // throws above.
    if (doc.pageCount() < 1)
        return std::nullopt;
    return renderPdfPage(doc, 0, dpi);
}

QString sizeLine(const WrapCoverDimensions& dims, const AppLocalizations& texts)
{
    // The spine is turned from points into mm with one decimal, so 28.35 pt reads 10.0. The total
    // size is rounded to whole mm, 435.6 becoming 436.
    return texts.podWrapDims(QString::number(dims.spinePt / kPodPointsPerMm, 'f', 1),
                             int(std::lround(dims.totalWidthMm())), int(std::lround(dims.totalHeightMm())));
}

} // namespace podwrap

void PodGuidePainter::paint(QPainter& p, QSizeF size) const
{
    if (!m_dims)
        return;
    const WrapCoverDimensions& d = *m_dims;
    const double w = size.width();
    const double h = size.height();
    p.save();
    // Without a brush the trim rectangle is only an outline and does not cover the picture.
    p.setBrush(Qt::NoBrush);

    // The folds at both edges of the spine.
    p.setPen(QPen(podwrap::foldColor(), 1.2));
    for (const double x : {d.foldA() * w, d.foldB() * w})
        p.drawLine(QPointF(x, 0), QPointF(x, h));

    // The trim edge, the bleed inside the sheet's border.
    p.setPen(QPen(podwrap::trimColor(), 1.2));
    const double bx = d.bleedFracX() * w;
    const double by = d.bleedFracY() * h;
    // The bleed comes off on both sides: at a width of 1000 and a fraction of 0.01 the edge starts
    // at 10 and is 980 wide.
    p.drawRect(QRectF(bx, by, w - 2 * bx, h - 2 * by));

    // The safety zones of back and front cover; the spine has none. Each side
    // is dashed from its own first corner so the corners look alike.
    p.setPen(QPen(podwrap::safetyColor(), 1.0));
    const double top = d.safetyFracY() * h;
    const double bottom = h - top;
    const double margin = d.safetyMarginFracX() * w;
    // Each face runs from the outer safety line to its fold, less the margin. With width 1000,
    // safety 0.02, folds 0.48 and 0.52 and margin 0.01 the faces span 20–470 and 530–980.
    const std::pair<double, double> faces[] = {{d.safetyFracX() * w, d.foldA() * w - margin},
                                               {d.foldB() * w + margin, w - d.safetyFracX() * w}};
    for (const auto& [left, right] : faces) {
        podStrokeDashed(p, {left, top}, {right, top});
        podStrokeDashed(p, {left, bottom}, {right, bottom});
        podStrokeDashed(p, {left, top}, {left, bottom});
        podStrokeDashed(p, {right, top}, {right, bottom});
    }
    p.restore();
}

PodWrapCoverPreview::PodWrapCoverPreview(const QByteArray& png, double aspect, const WrapCoverDimensions& dims,
                                         LayoutPrefs* prefs, QWidget* parent)
    : QWidget(parent), m_dims(dims), m_aspect(aspect)
{
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);

    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 8, 8);
    barRow->addWidget(dialogHeading(t.podPrevWrapTitle(), bar), 1);
    auto* close = new QToolButton(bar);
    close->setIcon(materialicons::icon(QStringLiteral("close"), uicolor::text(this), 20));
    close->setToolTip(t.podPrevClose());
    close->setAutoRaise(true);
    // The button only emits the signal; closing the view is left to whoever is connected.
    connect(close, &QToolButton::clicked, this, &PodWrapCoverPreview::closeRequested);
    markModalCloseButton(close);
    barRow->addWidget(close);
    column->addWidget(bar);

    m_sizeText = podwrap::sizeLine(m_dims, t);
    auto* size = new QLabel(m_sizeText, this);
    QFont small = size->font();
    small = uifont::scaled(small, 0.9);
    size->setFont(small);
    QPalette muted = size->palette();
    muted.setColor(QPalette::WindowText, uicolor::muted(this));
    size->setPalette(muted);
    size->setContentsMargins(16, 0, 16, 0);
    column->addWidget(size);

    // The canvas paints over the dimensions held here, so they live as long as it.
    m_canvas = new PodWrapCanvas(png, aspect, &m_dims, this);
    column->addWidget(m_canvas, 1);

    auto* legendBox = new QWidget(this);
    auto* flow = new FlowLayout(legendBox, 14);
    legendBox->setContentsMargins(16, 0, 16, 0);
    flow->addWidget(legend(podwrap::foldColor(), t.podPrevFold()));
    flow->addWidget(legend(podwrap::trimColor(), t.podPrevTrim()));
    flow->addWidget(legend(podwrap::safetyColor(), t.podPrevSafety()));
    flow->addWidget(new PrintMarginHelpButton(legendBox, prefs));
    column->addWidget(legendBox);
}

QString PodWrapCoverPreview::sizeText() const { return m_sizeText; }
QStringList PodWrapCoverPreview::legendLabels() const { return m_legendLabels; }
// The cast holds because the constructor assigns nothing but a PodWrapCanvas, a class known only
// in this source, which is why the header keeps a plain QWidget.
double PodWrapCoverPreview::zoom() const { return static_cast<PodWrapCanvas*>(m_canvas)->zoom(); }
void PodWrapCoverPreview::setZoom(double zoom) { static_cast<PodWrapCanvas*>(m_canvas)->setZoom(zoom); }

// Also records the label, so legendLabels() follows the order of the calls: fold, trim, safety.
QWidget* PodWrapCoverPreview::legend(const QColor& color, const QString& label)
{
    m_legendLabels << label;
    auto* entry = new QWidget(this);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* swatch = new QFrame(entry);
    swatch->setFixedSize(16, 3);
    swatch->setStyleSheet(QStringLiteral("background: %1;").arg(color.name()));
    row->addWidget(swatch, 0, Qt::AlignVCenter);
    row->addWidget(new QLabel(label, entry));
    return entry;
}

#include "moc_pod_wrap_cover_preview.cpp"
