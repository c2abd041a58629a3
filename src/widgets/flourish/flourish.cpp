/*
 * Computes and paints an ornament line: a glyph or an egg outline between two fading hairlines.
 * The page settings become a FlourishLook, flourishGeometry divides a row according to that look,
 * and paintFlourish draws the result into whichever painter it is given. The widget only holds a
 * look and passes its own rectangle on; its size hint comes from the same geometry as the
 * painting, so both agree on the space needed.
 */
#include "widgets/flourish/flourish.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>

FlourishLook flourishLook(FlourishStyle style, bool colorfulEggs, std::optional<int> pageNumber,
                          std::optional<double> fontSize)
{
    FlourishLook look;
    look.style = style;
    look.size = fontSize.value_or(26.0);
    // For the other styles, or with colourful eggs off, eggColor stays unset and paintFlourish
    // fills an egg with black.
    if (style == FlourishStyle::egg && colorfulEggs)
        look.eggColor = QColor::fromRgba(eggColorArgbForPage(pageNumber.value_or(0)));
    return look;
}

// The parts are laid from the left: hairline, margin, ornament, margin, hairline. A row 400 wide
// at size 34 gives thickness 2, margin 18.36 and a middle of 70.72, which leaves 164.64 for each
// hairline.
FlourishGeometry flourishGeometry(const QRectF& row, const FlourishLook& look)
{
    FlourishGeometry g;
    g.thickness = look.size / 17.0;
    g.margin = 0.54 * look.size;
    const double ornamentWidth = look.style == FlourishStyle::egg ? 0.94 * look.size : look.size;
    const double middle = ornamentWidth + 2 * g.margin;
    // Clamped so that a narrow row yields hairlines of width 0 instead of negative ones; the
    // ornament is not shrunk.
    const double side = std::max(0.0, (row.width() - middle) / 2);
    const double cy = row.center().y();
    g.ornament = QRectF(row.left() + side + g.margin, cy - look.size / 2, ornamentWidth, look.size);
    g.leftHairline = QRectF(row.left(), cy - g.thickness / 2, side, g.thickness);
    g.rightHairline = QRectF(g.ornament.right() + g.margin, cy - g.thickness / 2, side, g.thickness);
    return g;
}

QString flourishGlyph(FlourishStyle style)
{
    switch (style) {
    case FlourishStyle::classic:
        return QStringLiteral("❦");
    case FlourishStyle::star:
        return QStringLiteral("✦");
    case FlourishStyle::leaf:
        return QStringLiteral("❧");
    case FlourishStyle::diamond:
        return QStringLiteral("◆");
    case FlourishStyle::wave:
        return QStringLiteral("≈");
    // The egg has no character: paintFlourish draws flourishEggPath for it and does not ask for a
    // glyph.
    case FlourishStyle::egg:
        break;
    }
    return {};
}

// Four curves run clockwise from the top centre through the right side, bottom and left side.
// Handles are horizontal at top and bottom and vertical at the sides, so the joins are smooth. In
// a box of 94 × 100, c is 47, a about 18.7 and b 57, so the egg touches both sides at y = 57.
QPainterPath flourishEggPath(const QRectF& box)
{
    const double w = box.width();
    const double h = box.height();
    const double c = w / 2;
    const double a = 0.397656 * c;
    const double b = 0.57 * h;
    const double k = 0.5523;
    QPainterPath path;
    const QPointF o = box.topLeft();
    auto p = [&o](double x, double y) { return o + QPointF(x, y); };
    path.moveTo(p(c, 0));
    path.cubicTo(p(c + a, 0), p(w, b - k * b), p(w, b));
    path.cubicTo(p(w, b + k * (h - b)), p(c + k * c, h), p(c, h));
    path.cubicTo(p(c - k * c, h), p(0, b + k * (h - b)), p(0, b));
    path.cubicTo(p(0, b - k * b), p(c - a, 0), p(c, 0));
    path.closeSubpath();
    return path;
}

namespace {

void paintFlourishHairline(QPainter& painter, const QRectF& bar, bool left)
{
    if (bar.width() <= 0 || bar.height() <= 0)
        return;
    // fromRgba keeps the alpha byte of the ink; building a QColor directly from a QRgb would make
    // it opaque.
    const QColor ink = QColor::fromRgba(kFlourishInk);
    QColor clear = ink;
    clear.setAlpha(0);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, left ? clear : ink);
    gradient.setColorAt(1, left ? ink : clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(bar, 1, 1);
}

} // namespace

void paintFlourish(QPainter& painter, const QRectF& row, const FlourishLook& look)
{
    const FlourishGeometry g = flourishGeometry(row, look);
    // The font, pen, brush and render hint set below are undone by restore, so the caller's
    // painter keeps its state.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintFlourishHairline(painter, g.leftHairline, true);
    paintFlourishHairline(painter, g.rightHairline, false);
    if (look.style == FlourishStyle::egg) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.eggColor.value_or(QColor(Qt::black)));
        painter.drawPath(flourishEggPath(g.ornament));
    } else {
        QColor ink = QColor::fromRgba(kFlourishInk);
        // Replaces the alpha of the ink, so the glyph is denser than the hairlines.
        ink.setAlphaF(0.9);
        QFont font = painter.font();
        // Qt accepts only pixel sizes above 0, so a size such as 0.3, which rounds to 0, becomes
        // 1.
        font.setPixelSize(std::max(1, qRound(look.size)));
        painter.setFont(font);
        painter.setPen(ink);
        // The glyph may be wider than its box; centring keeps it on the row's middle.
        const QRectF glyphBox = g.ornament.adjusted(-look.size, 0, look.size, 0);
        painter.drawText(glyphBox, Qt::AlignCenter, flourishGlyph(look.style));
    }
    painter.restore();
}

Flourish::Flourish(const FlourishLook& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize Flourish::sizeHint() const
{
    // A row of width 0 leaves no hairlines, so only the ornament and its margins count: a glyph at
    // size 26 needs 54.08 × 26, rounded up to 55 × 26.
    const FlourishGeometry g = flourishGeometry(QRectF(0, 0, 0, m_look.size), m_look);
    return QSize(qCeil(g.ornament.width() + 2 * g.margin), qCeil(m_look.size));
}

void Flourish::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFlourish(painter, QRectF(rect()), m_look);
}

// A given parent owns the new widget; without one the caller must delete it.
Flourish* buildFlourish(FlourishStyle style, bool colorfulEggs, std::optional<int> pageNumber,
                        std::optional<double> fontSize, QWidget* parent)
{
    return new Flourish(flourishLook(style, colorfulEggs, pageNumber, fontSize), parent);
}

#include "moc_flourish.cpp"
