/*
 * Builds a schematic picture of a book cover as a list of plain shapes and paints that list with
 * QPainter. The template picks a recipe in coverMockupShapes, which a small builder turns into
 * shapes; list order is stacking order, so backdrops go in first and text bars on top. Positions
 * are fractions of the picture, but corner radii are pixels, and the figure's proportions and the
 * stacking of custom elements are worked out in pixels. The list therefore fits only the size it
 * was built for, and the widget builds it anew at each paint.
 */
#include "widgets/cover_layout_mockup.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>

namespace mockup {

// Cells count row by row from the top left, five to a row. The width left after the margins and
// the item is split into four steps, so column 0 touches the left margin and column 4 the right
// one. With W = 200 and w = 0.5, 76 pixels are free; cell 7 is column 2, row 1, and its x is 12 +
// 76 × 2 / 4 = 50, which centres the 100-pixel item. The cell is not checked here.
QRectF cellRect(int cell, double w, double h, double W, double H)
{
    const int column = cell % 5;
    const int row = cell / 5;
    return {0.06 * W + (0.88 * W - w * W) * column / 4.0, 0.05 * H + (0.9 * H - h * H) * row / 4.0, w * W, h * H};
}

// The head must be a circle in pixels, so its one diameter is divided by W for the width and by H
// for the height. In a 200 × 300 picture, w = 0.22 gives a = 44 and a head of 17.6 pixels, stored
// as 0.088 of the width and about 0.059 of the height.
QList<Shape> figure(double x, double y, double w, double h, double W, double H)
{
    // Sizes of the figure follow its width a (in pixels), its height b.
    const double a = w * W;
    const double b = h * H;
    const double left = x * W;
    const double top = y * H;
    Shape head;
    head.kind = Shape::Kind::ellipse;
    head.rect = QRectF((left + 0.3 * a) / W, top / H, 0.4 * a / W, 0.4 * a / H);
    head.colour = QColor::fromRgba(kFigure);
    Shape body;
    body.kind = Shape::Kind::topRounded;
    // The body starts just below the head and takes the remaining height; a box too low for the
    // head leaves it a height of 0, not a negative one.
    body.rect = QRectF((left + 0.2 * a) / W, (top + 0.42 * a) / H, 0.6 * a / W, std::max(0.0, b - 0.42 * a) / H);
    body.colour = QColor::fromRgba(kFigure);
    body.opacity = 0.85;
    // Half the body's width, so the two top corners meet in a half circle.
    body.radius = 0.3 * a;
    return {head, body};
}

// A key whose cell is negative or above 24 is left out, so such a cell means "not drawn".
QSet<QString> shownKeys(std::initializer_list<std::pair<const char*, int>> cells)
{
    QSet<QString> shown;
    for (const auto& [key, cell] : cells)
        if (cell >= 0 && cell <= 24)
            shown.insert(QString::fromLatin1(key));
    return shown;
}

// Turns the fractions back into pixels of `size`, while radii and border widths are used unscaled.
// Pass the size the shapes were made for, or the corners no longer match the picture.
void paintShapes(QPainter& p, const QList<Shape>& shapes, QSizeF size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), 4, 4);
    // Hills reach past the picture's edges on purpose (x = -0.2, width 1.4); this clip trims them
    // until restore() brings the old one back.
    p.setClipPath(clip);
    const double W = size.width(), H = size.height();
    for (const Shape& s : shapes) {
        const QRectF r(s.rect.x() * W, s.rect.y() * H, s.rect.width() * W, s.rect.height() * H);
        p.setOpacity(s.opacity);
        p.setPen(s.borderWidth > 0 ? QPen(s.border, s.borderWidth) : QPen(Qt::NoPen));
        p.setBrush(s.colour);
        // A radius beyond half the shorter side rounds the ends fully.
        const double radius = std::min(s.radius, std::min(r.width(), r.height()) / 2);
        switch (s.kind) {
        case Shape::Kind::box: p.drawRoundedRect(r, radius, radius); break;
        case Shape::Kind::ellipse: p.drawEllipse(r); break;
        case Shape::Kind::topRounded: {
            // Only the top corners are round, so the radius may use the whole height and not just
            // half of it: a body of 26.4 × 20 pixels keeps its radius of 13.2, where a box would
            // be held to 10.
            const double rr = std::min(s.radius, std::min(r.width() / 2, r.height()));
            QPainterPath path;
            path.moveTo(r.bottomLeft());
            path.lineTo(r.left(), r.top() + rr);
            // Angles start at three o'clock and grow anticlockwise; from 180 a sweep of -90 runs
            // clockwise from the left edge to the top edge.
            path.arcTo(QRectF(r.left(), r.top(), 2 * rr, 2 * rr), 180, -90);
            path.lineTo(r.right() - rr, r.top());
            path.arcTo(QRectF(r.right() - 2 * rr, r.top(), 2 * rr, 2 * rr), 90, -90);
            path.lineTo(r.bottomRight());
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case Shape::Kind::fadeRight: {
            QLinearGradient g(r.topLeft(), r.topRight());
            QColor clear = s.colour;
            clear.setAlpha(0);
            g.setColorAt(0, s.colour);
            // A gradient takes stops from 0 to 1 only, hence the clamp. With 0.6 the left 60 %
            // stays solid and the fade fills the rest.
            g.setColorAt(std::clamp(s.fadeFrom, 0.0, 1.0), s.colour);
            g.setColorAt(1, clear);
            p.setBrush(g);
            p.drawRect(r);
            break;
        }
        }
    }
    p.restore();
}

} // namespace mockup


namespace {

/// Collects the shapes of one cover picture in drawing order.
class CoverMockupBuilder {
public:
    CoverMockupBuilder(const QSet<QString>& shown, QSizeF size) : m_shown(shown), W(size.width()), H(size.height()) {}

    bool has(const QString& key) const { return m_shown.contains(key); }

    void box(quint32 argb, double x, double y, double w, double h, double radius = 2, double opacity = 1)
    {
        mockup::Shape s;
        s.rect = QRectF(x, y, w, h);
        s.colour = QColor::fromRgba(argb);
        s.radius = radius;
        s.opacity = opacity;
        shapes << s;
    }
    // Mind the argument order: the opacity comes second here but last in box().
    void bar(quint32 argb, double opacity, double x, double y, double w, double h) { box(argb, x, y, w, h, 2, opacity); }
    void sky() { box(mockup::kSky, 0, 0, 1, 1, 0); }
    // The picture's width as radius is more than paintShapes allows, so it is cut to half the
    // shorter side. At 200 × 300 pixels a hill of 1.4 × 0.6 is 280 × 180 and gets a radius of 90,
    // which makes both ends half circles.
    void hill(quint32 argb, double x, double y, double w, double h) { box(argb, x, y, w, h, W); }
    void figure(double x, double y, double w, double h) { shapes << mockup::figure(x, y, w, h, W, H); }
    void circle(quint32 argb, double x, double y, double w, double h)
    {
        mockup::Shape s;
        s.kind = mockup::Shape::Kind::ellipse;
        s.rect = QRectF(x, y, w, h);
        s.colour = QColor::fromRgba(argb);
        shapes << s;
    }
    // The subtitle is centred below the title at 60 % of its width: the defaults give x = 0.15 +
    // 0.14 = 0.29 and a width of 0.42. It keeps this place when the title is not shown.
    void titleBlock(double y, double x = 0.15, double ww = 0.7)
    {
        if (has(QStringLiteral("title")))
            box(mockup::kTitleBar, x, y, ww, 0.085, 3);
        if (has(QStringLiteral("subtitle")))
            bar(mockup::kTextBar, 0.6, x + 0.2 * ww, y + 0.11, 0.6 * ww, 0.03);
    }
    // Author and publisher follow `y`; the ISBN stays in the bottom right corner whatever `y` is.
    void credits(double y, quint32 argb)
    {
        if (has(QStringLiteral("author")))
            bar(argb, 0.85, 0.3, y, 0.4, 0.03);
        if (has(QStringLiteral("publisher")))
            bar(argb, 0.6, 0.37, y + 0.045, 0.26, 0.022);
        if (has(QStringLiteral("isbn")))
            bar(argb, 0.5, 0.74, 0.92, 0.18, 0.02);
    }
    void customElements(const CoverCells& cells)
    {
        // Pixels already taken in each cell; a cell not met before reads as 0. Elements sharing a
        // cell are stacked downwards in the order of the calls below.
        std::map<int, double> used;
        auto item = [&](int cell, double w, double h, quint32 argb, double opacity) {
            QRectF r = mockup::cellRect(cell, w, h, W, H);
            const double offset = used[cell];
            r.translate(0, offset);
            // At H = 300 a title is 25.5 pixels high and the gap 4.5, so the next element in that
            // cell moves 30 pixels down from where cellRect puts it.
            used[cell] = offset + r.height() + 0.015 * H;
            box(argb, r.x() / W, r.y() / H, r.width() / W, r.height() / H, 2, opacity);
        };
        // The cell is tested again because `shown` comes from the caller and need not agree with
        // `cells`.
        auto drawn = [this](const QString& key, int cell) { return has(key) && cell >= 0 && cell <= 24; };
        if (drawn(QStringLiteral("title"), cells.titleCell))
            item(cells.titleCell, 0.62, 0.085, mockup::kTitleBar, 1);
        if (drawn(QStringLiteral("subtitle"), cells.subtitleCell))
            item(cells.subtitleCell, 0.42, 0.03, mockup::kTextBar, 0.6);
        if (drawn(QStringLiteral("author"), cells.authorCell))
            item(cells.authorCell, 0.36, 0.03, mockup::kTextBar, 0.8);
        if (drawn(QStringLiteral("publisher"), cells.publisherCell))
            item(cells.publisherCell, 0.26, 0.022, mockup::kTextBar, 0.55);
        if (drawn(QStringLiteral("isbn"), cells.isbnCell))
            item(cells.isbnCell, 0.2, 0.02, mockup::kTextBar, 0.5);
    }

    QList<mockup::Shape> shapes;

private:
    // Held by reference: the set must outlive the builder.
    const QSet<QString>& m_shown;
    double W, H;
};

} // namespace

QSet<QString> coverMockupShown(const CoverCells& cells)
{
    return mockup::shownKeys({{"title", cells.titleCell},
                              {"subtitle", cells.subtitleCell},
                              {"author", cells.authorCell},
                              {"publisher", cells.publisherCell},
                              {"isbn", cells.isbnCell}});
}

// Only the custom template reads `cells`. The others have fixed places for their text and use
// `shown` just to decide whether a bar appears.
QList<mockup::Shape> coverMockupShapes(CoverTemplate coverTemplate, const CoverCells& cells, const QSet<QString>& shown,
                               QSizeF size)
{
    CoverMockupBuilder b(shown, size);
    constexpr quint32 white = 0xFFFFFFFF;
    switch (coverTemplate) {
    case CoverTemplate::classic:
        b.sky();
        b.hill(mockup::kMeadow, -0.2, 0.62, 1.4, 0.6);
        b.hill(mockup::kDarkHill, 0.4, 0.72, 0.8, 0.5);
        b.figure(0.4, 0.46, 0.22, 0.34);
        b.titleBlock(0.08);
        b.credits(0.86, white);
        break;
    case CoverTemplate::hero:
        b.sky();
        b.hill(mockup::kMeadow, -0.2, 0.75, 1.4, 0.5);
        b.figure(0.2, 0.3, 0.6, 0.7);
        b.titleBlock(0.06);
        b.credits(0.88, white);
        break;
    case CoverTemplate::bottomTitle:
        b.sky();
        b.hill(mockup::kDarkHill, -0.2, 0.5, 1.4, 0.4);
        b.box(mockup::kMeadow, 0, 0.66, 1.0, 0.34, 0);
        b.figure(0.4, 0.3, 0.22, 0.34);
        b.titleBlock(0.71);
        // Author and publisher go to the top here, on the sky and in the dark text colour, because
        // the title takes the lower part; credits() would keep all three together at the bottom.
        if (b.has(QStringLiteral("author")))
            b.bar(mockup::kTextBar, 0.8, 0.3, 0.06, 0.4, 0.03);
        if (b.has(QStringLiteral("publisher")))
            b.bar(mockup::kTextBar, 0.55, 0.37, 0.105, 0.26, 0.022);
        if (b.has(QStringLiteral("isbn")))
            b.bar(mockup::kTextBar, 0.5, 0.74, 0.94, 0.18, 0.02);
        break;
    case CoverTemplate::banner:
        b.sky();
        b.hill(mockup::kMeadow, -0.2, 0.66, 1.4, 0.5);
        b.figure(0.4, 0.5, 0.22, 0.34);
        b.box(mockup::kRibbon, 0.04, 0.24, 0.92, 0.17, 8);
        // The title lies on the ribbon, which spans 0.24 to 0.41 of the height, so it is white and
        // titleBlock() is not used.
        if (b.has(QStringLiteral("title")))
            b.box(white, 0.14, 0.285, 0.72, 0.085, 3);
        if (b.has(QStringLiteral("subtitle")))
            b.bar(mockup::kTextBar, 0.6, 0.29, 0.44, 0.42, 0.03);
        b.credits(0.88, white);
        break;
    case CoverTemplate::framed: {
        b.box(mockup::kMeadow, 0, 0, 1, 1, 0);
        b.box(mockup::kPaper, 0.08, 0.06, 0.84, 0.88, 10);
        b.box(mockup::kSky, 0.14, 0.48, 0.72, 0.36, 40);
        b.figure(0.4, 0.5, 0.2, 0.32);
        // Four corners and four edge middles; drawn after the paper so that the circles overlap
        // its rim.
        const QPointF corners[] = {{0.02, 0.02}, {0.42, 0.0}, {0.82, 0.02}, {0.0, 0.45},
                                   {0.86, 0.45}, {0.02, 0.88}, {0.42, 0.9}, {0.82, 0.88}};
        for (const QPointF& c : corners)
            b.circle(mockup::kFigure, c.x(), c.y(), 0.12, 0.09);
        b.titleBlock(0.14, 0.2, 0.6);
        // The frame leaves no room for publisher and ISBN.
        if (b.has(QStringLiteral("author")))
            b.bar(mockup::kTextBar, 0.8, 0.3, 0.86, 0.4, 0.03);
        break;
    }
    case CoverTemplate::custom:
        b.sky();
        b.hill(mockup::kMeadow, -0.2, 0.7, 1.4, 0.5);
        b.figure(0.39, 0.5, 0.22, 0.32);
        b.customElements(cells);
        break;
    }
    return b.shapes;
}

CoverLayoutMockup::CoverLayoutMockup(CoverTemplate coverTemplate, CoverCells cells, QSet<QString> shown,
                                     QWidget* parent)
    : QWidget(parent), m_template(coverTemplate), m_cells(std::move(cells)), m_shown(std::move(shown))
{
    setObjectName(QStringLiteral("coverLayoutMockup"));
}

QList<mockup::Shape> CoverLayoutMockup::shapes() const
{
    return coverMockupShapes(m_template, m_cells, m_shown, QSizeF(size()));
}

// The shapes are built and painted with the same size(), which keeps their pixel radii right after
// a resize.
void CoverLayoutMockup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    mockup::paintShapes(p, shapes(), QSizeF(size()));
}

#include "moc_cover_layout_mockup.cpp"
