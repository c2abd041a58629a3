/*
 * Draws a schematic back cover for a text layout: a backdrop, bars in place of the texts, and a
 * barcode. backCoverMockupShapes() lets a builder collect the shapes in drawing order, so a later
 * shape covers an earlier one and the barcode comes last. The builder works in pixels, because bar
 * thicknesses have pixel limits, and stores the rectangles as fractions of the size. Shapes
 * therefore belong to the size they were made for, and the widget makes them anew for each paint.
 */
#include "widgets/back_cover_layout_mockup.h"

#include "l10n/app_localizations.h"

#include <QPainter>
#include <algorithm>
#include <map>

QString backCoverLayoutName(const AppLocalizations& t, BackCoverTextLayout layout)
{
    switch (layout) {
    case BackCoverTextLayout::classic: return t.backLayoutClassic();
    case BackCoverTextLayout::column: return t.backLayoutColumn();
    case BackCoverTextLayout::sign: return t.backLayoutSign();
    case BackCoverTextLayout::frame: return t.backLayoutFrame();
    case BackCoverTextLayout::custom: return t.backLayoutCustom();
    }
    // Reached only with a value outside the cases above. Without a default label the compiler can
    // warn when a new layout has no name here.
    return {};
}

QString backCoverLayoutDescription(const AppLocalizations& t, BackCoverTextLayout layout)
{
    switch (layout) {
    case BackCoverTextLayout::classic: return t.backLayoutClassicInfo();
    case BackCoverTextLayout::column: return t.backLayoutColumnInfo();
    case BackCoverTextLayout::sign: return t.backLayoutSignInfo();
    case BackCoverTextLayout::frame: return t.backLayoutFrameInfo();
    case BackCoverTextLayout::custom: return t.backLayoutCustomInfo();
    }
    return {};
}

QSet<QString> backCoverMockupShown(const BackCoverCells& cells)
{
    // These key texts are the ones the builder looks up with has(); a different spelling would
    // silently drop the element from the picture.
    return mockup::shownKeys({{"title", cells.titleCell},
                              {"blurb", cells.blurbCell},
                              {"author", cells.authorCell},
                              {"publisher", cells.publisherCell},
                              {"isbn", cells.isbnCell}});
}

QRectF backMockupBarcodeRect(int barcodeCell, double W, double H)
{
    // A cell outside 0 to 24 means no barcode. The null rectangle carries that on: nothing moves
    // out of its way and barcode() draws nothing.
    if (barcodeCell < 0 || barcodeCell > 24)
        return {};
    return mockup::cellRect(barcodeCell, 0.3, 0.12, W, H);
}

QRectF backMockupAvoid(const QRectF& rect, const QRectF& barcodeRect, double H)
{
    if (barcodeRect.isNull())
        return rect;
    // Both comparisons are strict, so rectangles that merely touch do not count as overlapping.
    const bool overlapX = rect.left() < barcodeRect.right() && barcodeRect.left() < rect.right();
    const bool overlapY = rect.top() < barcodeRect.bottom() && barcodeRect.top() < rect.bottom();
    if (!overlapX || !overlapY)
        return rect;
    // Moves straight up, keeping size and x, until the bottom is 1.5 percent of the height above
    // the barcode. With height 200, barcode top 160 and a bar from 150 to 170, the shift is 157 -
    // 170 = -13, giving 137 to 157.
    return rect.translated(0, (barcodeRect.top() - 0.015 * H) - rect.bottom());
}


namespace {

enum class BackMockupAlign { start, centre, end };

/// Collects the shapes of one back-cover picture in drawing order; all
/// rectangles in pixels until they are stored as fractions.
class BackMockupBuilder {
public:
    // The barcode rectangle is computed from W and H, so those must stay declared before
    // m_barcode: members are initialised in the order of declaration.
    BackMockupBuilder(const QSet<QString>& shown, int barcodeCell, QSizeF size)
        : m_shown(shown), W(size.width()), H(size.height()), m_barcode(backMockupBarcodeRect(barcodeCell, W, H))
    {
    }

    bool has(const char* key) const { return m_shown.contains(QString::fromLatin1(key)); }
    bool credits() const { return has("author") || has("publisher") || has("isbn"); }
    QRectF px(double x, double y, double w, double h) const { return {x * W, y * H, w * W, h * H}; }

    // Takes pixels and divides them by the picture size; callers holding fractions go through px()
    // first.
    void add(const QRectF& r, quint32 argb, double radius = 2, double opacity = 1, mockup::Shape::Kind kind = mockup::Shape::Kind::box)
    {
        mockup::Shape s;
        s.kind = kind;
        s.rect = QRectF(r.x() / W, r.y() / H, r.width() / W, r.height() / H);
        s.colour = QColor::fromRgba(argb);
        s.radius = radius;
        s.opacity = opacity;
        shapes << s;
    }
    void sky() { add(px(0, 0, 1, 1), mockup::kSky, 0); }
    void hill(quint32 argb, double x, double y, double w, double h) { add(px(x, y, w, h), argb, W); }
    // Bypasses add() because mockup::figure() takes fractions together with the size and returns a
    // finished shape.
    void figure(double x, double y, double w, double h) { shapes << mockup::figure(x, y, w, h, W, H); }
    void titleBar(const QRectF& r) { add(r, mockup::kTitleBar, 3); }

    /// The blurb: `count` bars spread evenly over the column, aligned across.
    void lines(int count, BackMockupAlign align, const QRectF& column, quint32 argb = mockup::kTextBar)
    {
        // Uneven widths make the bars look like ragged text; from the seventh bar on they repeat.
        static constexpr double widths[] = {1.0, 0.92, 0.97, 0.85, 0.94, 0.6};
        // Held between 2 and 5 pixels, so the bars stay visible in a tiny picture and do not turn
        // into blocks in a large one.
        const double barH = std::clamp(0.016 * H, 2.0, 5.0);
        // There is one gap more than bars, as space is also left above and below. For height 200
        // and a column 60 high, six bars of 3.2 leave 40.8, so each gap is about 5.8.
        const double gap = (column.height() - count * barH) / (count + 1);
        for (int i = 0; i < count; ++i) {
            const double w = widths[i % 6] * column.width();
            double x = column.left() + (column.width() - w) / 2;
            if (align == BackMockupAlign::start)
                x = column.left();
            else if (align == BackMockupAlign::end)
                x = column.right() - w;
            add(QRectF(x, column.top() + gap + i * (barH + gap), w, barH), argb, 2, 0.55);
        }
    }

    /// The credits group in `rect` (after avoiding the barcode), bars spread evenly and centred.
    void creditsIn(double x, double y, double w, double h, quint32 argb)
    {
        // The whole group moves at once, so the spacing of its bars is the same whether or not it
        // had to avoid the barcode.
        const QRectF r = backMockupAvoid(px(x, y, w, h), m_barcode, H);
        struct CreditBar {
            double width, height, opacity;
        };
        // Only shown credits get a bar, and the rest spread out over the same rectangle.
        QList<CreditBar> bars;
        if (has("author"))
            bars << CreditBar{0.7, std::clamp(0.02 * H, 2.0, 5.0), 0.8};
        if (has("publisher"))
            bars << CreditBar{0.45, std::clamp(0.014 * H, 2.0, 4.0), 0.6};
        if (has("isbn"))
            bars << CreditBar{0.35, std::clamp(0.011 * H, 1.5, 3.0), 0.5};
        double total = 0;
        for (const CreditBar& b : bars)
            total += b.height;
        // In the classic layout at height 200 the rectangle is 12 high and the three bars take 4 +
        // 2.8 + 2.2 = 9, so the four gaps are 0.75 each.
        const double gap = (r.height() - total) / (bars.size() + 1);
        double top = r.top() + gap;
        for (const CreditBar& b : bars) {
            const double bw = b.width * r.width();
            add(QRectF(r.left() + (r.width() - bw) / 2, top, bw, b.height), argb, 0, b.opacity);
            top += b.height + gap;
        }
    }

    void customElements(const BackCoverCells& cells)
    {
        // An element must be shown and also have a cell from 0 to 24.
        auto drawn = [this](const char* key, int cell) { return has(key) && cell >= 0 && cell <= 24; };
        if (drawn("title", cells.titleCell))
            titleBar(mockup::cellRect(cells.titleCell, 0.5, 0.06, W, H));
        if (drawn("blurb", cells.blurbCell)) {
            // Texts other than "left" and "right" mean centred.
            const BackMockupAlign a = cells.align == QLatin1String("left")    ? BackMockupAlign::start
                                      : cells.align == QLatin1String("right") ? BackMockupAlign::end
                                                                              : BackMockupAlign::centre;
            lines(6, a, mockup::cellRect(cells.blurbCell, 0.6, 0.26, W, H));
        }
        // Counts the small bars already put into each cell. Those that share a cell are stacked
        // upwards by 4 percent of the height: at height 200 the second is raised by 8 pixels and
        // the third by 16.
        std::map<int, int> placed;
        auto small = [&](int cell, double w, double h, double opacity) {
            const int n = placed[cell]++;
            const QRectF r = mockup::cellRect(cell, w, h, W, H).translated(0, -0.04 * H * n);
            add(backMockupAvoid(r, m_barcode, H), mockup::kTextBar, 2, opacity);
        };
        // The order of these calls sets the stacking: in a shared cell the ISBN is lowest and the
        // author on top.
        if (drawn("isbn", cells.isbnCell))
            small(cells.isbnCell, 0.18, 0.015, 0.45);
        if (drawn("publisher", cells.publisherCell))
            small(cells.publisherCell, 0.22, 0.02, 0.55);
        if (drawn("author", cells.authorCell))
            small(cells.authorCell, 0.3, 0.025, 0.75);
    }

    void barcode()
    {
        if (m_barcode.isNull())
            return;
        // The white ground comes first and stays visible as a margin around the bars.
        add(m_barcode, 0xFFFFFFFF, 0);
        static constexpr int pattern[] = {1, 2, 1, 3, 1, 1, 2};
        const double pad = 0.12 * m_barcode.height();
        const QRectF inner = m_barcode.adjusted(pad, pad, -pad, -pad);
        double units = 0;
        // Adds up two runs of the pattern, 11 units each, so 22 units fill the inner width
        // exactly; at 44 pixels one unit is 2 pixels.
        for (int i = 0; i < 14; ++i)
            units += pattern[i % 7];
        double x = inner.left();
        for (int i = 0; i < 14; ++i) {
            const double w = inner.width() * pattern[i % 7] / units;
            // Black and white alternate over all 14 bars. As the pattern has seven entries, the
            // second run has the colours swapped.
            if (i % 2 == 0)
                add(QRectF(x, inner.top(), w, inner.height()), 0xFF000000, 0, 0.87);
            else
                add(QRectF(x, inner.top(), w, inner.height()), 0xFFFFFFFF, 0, 1);
            x += w;
        }
    }

    QList<mockup::Shape> shapes;

private:
    // A reference, not a copy: the caller's set must outlive the builder.
    const QSet<QString>& m_shown;
    double W, H;
    QRectF m_barcode;
};

} // namespace

QList<mockup::Shape> backCoverMockupShapes(BackCoverTextLayout layout, int barcodeCell, const BackCoverCells& cells,
                                   const QSet<QString>& shown, QSizeF size)
{
    BackMockupBuilder b(shown, barcodeCell, size);
    constexpr quint32 white = 0xFFFFFFFF;
    switch (layout) {
    case BackCoverTextLayout::classic:
        b.sky();
        b.hill(mockup::kMeadow, -0.2, 0.62, 1.4, 0.6);
        b.hill(mockup::kDarkHill, 0.45, 0.7, 0.8, 0.5);
        b.figure(0.2, 0.55, 0.16, 0.26);
        b.figure(0.58, 0.6, 0.12, 0.2);
        if (b.has("title"))
            b.titleBar(b.px(0.2, 0.07, 0.6, 0.06));
        if (b.has("blurb"))
            b.lines(6, BackMockupAlign::centre, b.px(0.14, 0.17, 0.72, 0.3));
        if (b.credits())
            b.creditsIn(0.3, 0.88, 0.4, 0.06, white);
        break;
    case BackCoverTextLayout::column: {
        // The left part has no background: the tile shows through the fade.
        b.add(b.px(0.45, 0, 0.55, 1.0), mockup::kSky, 0);
        b.hill(mockup::kMeadow, 0.4, 0.68, 0.9, 0.5);
        b.figure(0.62, 0.42, 0.22, 0.36);
        // Must follow the sky and the hill: it reaches to 0.48 and covers their left edges at 0.45
        // and 0.4.
        b.add(b.px(0, 0, 0.48, 1.0), mockup::kPaper, 0, 1, mockup::Shape::Kind::fadeRight);
        // add() has no parameter for this, so it is set on the shape just appended; nothing may be
        // added between the two lines.
        b.shapes.last().fadeFrom = 0.82;
        if (b.has("title"))
            b.titleBar(b.px(0.07, 0.08, 0.32, 0.06));
        if (b.has("blurb"))
            b.lines(8, BackMockupAlign::start, b.px(0.07, 0.2, 0.32, 0.42));
        if (b.credits())
            b.creditsIn(0.07, 0.86, 0.26, 0.07, mockup::kTextBar);
        break;
    }
    case BackCoverTextLayout::sign:
        b.sky();
        b.hill(mockup::kMeadow, -0.2, 0.72, 1.4, 0.5);
        // The post goes in before the board, whose lower edge at 0.68 then hides the top of the
        // post at 0.66.
        b.add(b.px(0.33, 0.66, 0.04, 0.18), 0xFF8B6B4A, 2);
        b.add(b.px(0.1, 0.24, 0.5, 0.44), 0xFFF1DFBC, 6);
        // The border belongs to the board just added, so these two lines must come before the next
        // shape.
        b.shapes.last().border = QColor::fromRgba(0xFFB08A5A);
        b.shapes.last().borderWidth = 1.5;
        if (b.has("blurb"))
            b.lines(6, BackMockupAlign::centre, b.px(0.15, 0.3, 0.4, 0.32));
        b.figure(0.66, 0.46, 0.2, 0.34);
        if (b.has("title"))
            b.titleBar(b.px(0.18, 0.07, 0.64, 0.07));
        if (b.credits()) {
            // A coloured strip behind the white credit bars, drawn only when there are credits to
            // carry.
            b.add(b.px(0, 0.88, 1.0, 0.12), 0xFF6E9E68, 0);
            b.creditsIn(0.3, 0.9, 0.4, 0.07, white);
        }
        break;
    case BackCoverTextLayout::frame: {
        b.add(b.px(0, 0, 1, 1), mockup::kMeadow, 0);
        // Leaves a border of the ground colour, 8 percent wide at the sides and 6 percent high at
        // top and bottom.
        b.add(b.px(0.08, 0.06, 0.84, 0.88), mockup::kPaper, 10);
        const QPointF corners[] = {{0.02, 0.02}, {0.4, 0.0},   {0.8, 0.02}, {0.0, 0.45},
                                   {0.84, 0.45}, {0.02, 0.86}, {0.42, 0.9}, {0.8, 0.86}};
        // Drawn after the paper, so the ellipses lie over its edge.
        for (const QPointF& c : corners)
            b.add(b.px(c.x(), c.y(), 0.14, 0.1), mockup::kFigure, 0, 1, mockup::Shape::Kind::ellipse);
        if (b.has("title"))
            b.titleBar(b.px(0.24, 0.14, 0.52, 0.06));
        if (b.has("blurb"))
            b.lines(7, BackMockupAlign::centre, b.px(0.2, 0.27, 0.6, 0.42));
        if (b.credits())
            b.creditsIn(0.3, 0.76, 0.4, 0.07, mockup::kTextBar);
        break;
    }
    case BackCoverTextLayout::custom:
        b.sky();
        b.hill(mockup::kMeadow, -0.2, 0.7, 1.4, 0.5);
        b.figure(0.66, 0.5, 0.18, 0.3);
        // The only layout that uses the cells; the others have fixed places for their texts.
        b.customElements(cells);
        break;
    }
    // Drawn last in every layout, so nothing covers it. The credits and the small custom bars have
    // already moved out of its way.
    b.barcode();
    return b.shapes;
}

BackCoverLayoutMockup::BackCoverLayoutMockup(BackCoverTextLayout layout, int barcodeCell, BackCoverCells cells,
                                             QSet<QString> shown, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_barcodeCell(barcodeCell), m_cells(std::move(cells)),
      m_shown(std::move(shown))
{
    setObjectName(QStringLiteral("backCoverLayoutMockup"));
}

QList<mockup::Shape> BackCoverLayoutMockup::shapes() const
{
    // Uses the current size, so a resized widget gets bar thicknesses that fit its new height.
    return backCoverMockupShapes(m_layout, m_barcodeCell, m_cells, m_shown, QSizeF(size()));
}

void BackCoverLayoutMockup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    mockup::paintShapes(p, shapes(), QSizeF(size()));
}

#include "moc_back_cover_layout_mockup.cpp"
