/*
 * Shows a scrolling guide page that explains the red cut line, the safe area and the trim edge,
 * and provides the help button that opens it. The drawings are painted by paintDrawing(); a
 * Diagram sets one above its caption and derives its height from its width. GuideWrapBox flows
 * diagrams, legend entries and cards into rows, so the page can follow a narrow window. The screen
 * builds its content once in the constructor and from then on filters the application's events for
 * close keys. Button and keys both end in goBack(), which takes effect once.
 */
#include "screens/pdf_preview/print_margin_guide.h"

#include "l10n/app_localizations.h"
#include "theme/material_icons.h"
#include "widgets/modal_screen.h"
#include "widgets/preview_guide_dialog.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace margin_guide {

QColor cutLineRed() { return QColor(0xE5, 0x39, 0x35); }
QColor safetyGreen() { return QColor(0x43, 0xA0, 0x47); }
QColor trimBlue() { return QColor(0x1E, 0x88, 0xE5); }

namespace {

const QColor kGuideCoverBackground(0xEF, 0xE3, 0xC8);
const QColor kGuideSky(0x9F, 0xC3, 0xE6);
const QColor kGuideBackSky(0x6F, 0x9F, 0xD0);
const QColor kGuideGround(0x7B, 0xB3, 0x6B);
const QColor kGuideFigures(0xF2, 0xA6, 0x5A);
const QColor kGuideBars(0x1D, 0x35, 0x57);
const QColor kGuideFolds(0x55, 0x55, 0x55);

/// The milky veil over what the printer cuts off (made on first use).
const QBrush& guideVeil()
{
    // An opacity of 0.6 is alpha 153 of 255; rounding guards against a product that lands just
    // below the whole number. The brush is shared by the drawings that veil a rim.
    static const QBrush veil(QColor(255, 255, 255, int(std::lround(0.6 * 255))));
    return veil;
}

// Paints the sample picture that the drawings share. The sky fills all of `r` and the ground
// covers the lower 34 percent. Shapes are placed by fractions of `r`, so the same picture fits a
// box of any size. `figures` leaves out the circles and bars where only a background is wanted.
void guideArtwork(QPainter& p, const QRectF& r, bool figures = true, const QColor& sky = kGuideSky)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.fillRect(r, sky);
    p.fillRect(QRectF(r.left(), r.top() + r.height() * 0.66, r.width(), r.height() * 0.34), kGuideGround);
    if (figures) {
        // Turns fractions into a point: in a 200 by 200 box starting at (10, 10), at(0.42, 0.62)
        // is (94, 134).
        const auto at = [&r](double fx, double fy) { return QPointF(r.left() + r.width() * fx, r.top() + r.height() * fy); };
        p.setBrush(kGuideFigures);
        // Both radii come from the width, so the shapes stay round when the box is not square.
        p.drawEllipse(at(0.42, 0.62), r.width() * 0.085, r.width() * 0.085);
        p.drawEllipse(at(0.61, 0.64), r.width() * 0.07, r.width() * 0.07);
        p.setBrush(kGuideBars);
        // Placed by its centre, with width and height as fractions of the box; only the corner
        // radius is in painter units and does not scale.
        const auto bar = [&](double cx, double cy, double fw, double fh, double radius) {
            const QSizeF s(r.width() * fw, r.height() * fh);
            const QPointF c = at(cx, cy);
            p.drawRoundedRect(QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()), radius,
                              radius);
        };
        bar(0.5, 0.18, 0.56, 0.075, 3);
        bar(0.5, 0.90, 0.30, 0.03, 2);
    }
    p.restore();
}

/// Dashes `dash` long every `period` along a to b, starting at a.
void guideDashedLine(QPainter& p, QPointF a, QPointF b, double dash, double period)
{
    const QPointF d = b - a;
    const double length = std::hypot(d.x(), d.y());
    // Two equal points have no direction, and the division below would be by zero.
    if (length <= 0)
        return;
    const QPointF unit = d / length;
    // The last dash is cut at `b`: a length of 24 with dash 6 and period 10 gives 0 to 6, 10 to 16
    // and 20 to 24.
    for (double s = 0; s < length; s += period)
        p.drawLine(a + unit * s, a + unit * std::min(length, s + dash));
}

/// The outline of `r` as dashes 6 long with gaps of 4, clockwise from the top left.
void guideDashed(QPainter& p, const QRectF& r, const QColor& colour)
{
    p.save();
    QPen pen(colour, 1.6);
    // Qt's default square cap would add half the pen width at both ends of a dash, making it 7.6
    // long with gaps of 2.4.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const QPointF corners[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    // The remainder leads the fourth side back to the first corner. Each side starts its dashes
    // anew, so each begins with a dash at its corner.
    for (int i = 0; i < 4; ++i)
        guideDashedLine(p, corners[i], corners[(i + 1) % 4], 6, 10);
    p.restore();
}

void paintGuidePreview(QPainter& p, const QRectF& box)
{
    guideArtwork(p, box);
    // The inset is taken from the width and used on all four sides, so the frame keeps an even
    // distance: 14.3 in a box 260 wide.
    const double in = box.width() * 0.055;
    guideDashed(p, box.adjusted(in, in, -in, -in), cutLineRed());
}

// Draws the page in two states. In both the artwork ends at the inset and paper colour frames it;
// the PDF state marks that edge with the red dashes, the printed state leaves them out and adds a
// shadow.
void paintGuidePdfPage(QPainter& p, const QRectF& box, bool printed)
{
    QRectF page = box;
    if (printed) {
        // The page shrinks to 96 percent to make room for its shadow, which is shifted by 3
        // percent and so ends at 99 percent, still inside the box.
        page = QRectF(box.topLeft(), box.size() * 0.96);
        p.fillRect(page.translated(box.width() * 0.03, box.height() * 0.03), QColor(0, 0, 0, int(0.2 * 255)));
    }
    // Painted after the shadow, so that only the part sticking out at the right and bottom remains
    // visible.
    p.fillRect(page, kGuideCoverBackground);
    const double in = page.width() * 0.055;
    const QRectF art = page.adjusted(in, in, -in, -in);
    guideArtwork(p, art);
    if (!printed)
        guideDashed(p, art, cutLineRed());
}

// Draws the opened cover as one sheet: back at the left, a narrow strip between two folds, front
// at the right. The veil goes over the artwork, and the lines come last so that it does not pale
// them.
void paintGuideWrap(QPainter& p, const QRectF& box)
{
    // Positions are given in units of the sheet: 203 for the back, 12 for the strip and 203 for
    // the front make 418. In a box 560 wide one unit is about 1.34.
    const double u = box.width() / 418.0;
    const QRectF sheet(box.left(), box.top(), 418 * u, 206 * u);
    const auto x = [&](double units) { return sheet.left() + units * u; };
    const auto y = [&](double units) { return sheet.top() + units * u; };
    guideArtwork(p, QRectF(x(0), y(0), 203 * u, 206 * u), false, kGuideBackSky);
    p.fillRect(QRectF(x(203), y(0), 12 * u, 206 * u), kGuideCoverBackground);
    guideArtwork(p, QRectF(x(215), y(0), 203 * u, 206 * u), true);
    const QRectF trim = sheet.adjusted(3 * u, 3 * u, -3 * u, -3 * u);
    QPainterPath band;
    band.addRect(sheet);
    band.addRect(trim);
    // A point inside both rectangles is counted twice and stays unfilled, so the veil covers only
    // the rim of 3 units between sheet and trim.
    band.setFillRule(Qt::OddEvenFill);
    p.fillPath(band, guideVeil());
    p.save();
    p.setPen(QPen(trimBlue(), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(trim);
    QPen fold(kGuideFolds, 1.0);
    fold.setCapStyle(Qt::FlatCap);
    p.setPen(fold);
    // The two folds are the edges of the middle strip. They run from trim edge to trim edge and
    // leave the veiled rim free.
    for (const double at : {203.0, 215.0})
        guideDashedLine(p, QPointF(x(at), trim.top()), QPointF(x(at), trim.bottom()), 2.5, 6);
    p.restore();
    // The safe frame is drawn for the front only. Its left side is measured from the fold at 215,
    // the other three from the trim edge.
    const double safe = 12.7 * u;
    guideDashed(p, QRectF(QPointF(x(215) + safe, trim.top() + safe), QPointF(trim.right() - safe, trim.bottom() - safe)),
                safetyGreen());
}

// Shows the top left corner enlarged: a veiled strip along the top and the left, with the blue
// trim line on its inner edge.
void paintGuideCorner(QPainter& p, const QRectF& box)
{
    guideArtwork(p, box, false);
    const double strip = box.width() * 0.16;
    QPainterPath veil;
    veil.addRect(QRectF(box.left(), box.top(), box.width(), strip));
    // Starts below the top strip so that the two do not overlap. A path fills by the odd-even rule
    // unless told otherwise, and a shared corner would stay without a veil.
    veil.addRect(QRectF(box.left(), box.top() + strip, strip, box.height() - strip));
    p.fillPath(veil, guideVeil());
    p.save();
    p.setPen(QPen(trimBlue(), 2.0));
    QPainterPath trim;
    // An open line from the bottom edge up to the corner and on to the right edge; the other two
    // sides of the page lie outside this detail.
    trim.moveTo(box.left() + strip, box.bottom());
    trim.lineTo(box.left() + strip, box.top() + strip);
    trim.lineTo(box.right(), box.top() + strip);
    // With a brush set, drawPath() would close the open line and fill the triangle it spans.
    p.setBrush(Qt::NoBrush);
    p.drawPath(trim);
    p.restore();
}

QLabel* guideCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f = uifont::scaled(f, 0.88);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, uicolor::muted(parent));
    label->setPalette(pal);
    return label;
}

} // namespace

// The common frame of all drawings. It sets smoothing and clip for the chosen one and restores the
// painter afterwards, so a caller can go on with its own settings.
void paintDrawing(QPainter& p, Drawing drawing, const QRectF& box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // One unit more on each side leaves room for strokes that run along the edge of the box.
    p.setClipRect(box.adjusted(-1, -1, 1, 1));
    switch (drawing) {
    case Drawing::preview:
        paintGuidePreview(p, box);
        break;
    case Drawing::pdfPage:
        paintGuidePdfPage(p, box, false);
        break;
    case Drawing::printedPage:
        paintGuidePdfPage(p, box, true);
        break;
    case Drawing::wrap:
        paintGuideWrap(p, box);
        break;
    case Drawing::corner:
        paintGuideCorner(p, box);
        break;
    }
    p.restore();
}

// `aspect` is width divided by height. A value of 0 or less is replaced by 1, because the heights
// are computed by dividing by it.
Diagram::Diagram(Drawing drawing, double aspect, const QString& caption, double maxWidth, QWidget* parent)
    : QWidget(parent), m_drawing(drawing), m_aspect(aspect > 0 ? aspect : 1), m_maxWidth(maxWidth),
      m_caption(guideCaption(caption, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width, so that they ask heightForWidth()
    // instead of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(int(maxWidth));
}

// The drawing starts at the top left and never grows beyond the maximum width. heightForWidth()
// applies the same limit and has to be changed along with it.
QRectF Diagram::drawingRect() const
{
    const double w = std::min<double>(width(), m_maxWidth);
    return QRectF(0, 0, w, w / m_aspect);
}

int Diagram::heightForWidth(int width) const
{
    const double w = std::min<double>(width, m_maxWidth);
    // Picture height rounded up, a gap of 6 and the caption wrapped to the picture's width. At 560
    // wide with an aspect of 2.1 that is 267 + 6 = 273 plus the caption. resizeEvent() places the
    // caption by the same sum; if the two differ, text is cut off or a gap opens.
    return int(std::ceil(w / m_aspect)) + 6 + m_caption->heightForWidth(int(w));
}

// Asks for the full width; GuideWrapBox gives less where the row is narrower.
QSize Diagram::sizeHint() const { return {int(m_maxWidth), heightForWidth(int(m_maxWidth))}; }

QSize Diagram::minimumSizeHint() const { return {80, 0}; }

void Diagram::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintDrawing(p, m_drawing, drawingRect());
}

void Diagram::resizeEvent(QResizeEvent*)
{
    const QRectF r = drawingRect();
    const int top = int(std::ceil(r.height())) + 6;
    // A widget lower than its picture would give the caption a negative height, hence the lower
    // bound of 0.
    m_caption->setGeometry(0, top, int(r.width()), std::max(0, height() - top));
}

} // namespace margin_guide

namespace {

using margin_guide::Diagram;
using margin_guide::Drawing;

/// Children side by side, wrapping into rows; each child is at most the
/// row's width wide and as high as it needs for its width.
class GuideWrapBox : public QWidget {
public:
    GuideWrapBox(int gap, int rowGap, QWidget* parent) : QWidget(parent), m_gap(gap), m_rowGap(rowGap)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The box becomes parent and owner of the child, which may therefore be created without a
    // parent. Children are laid out in the order they are added.
    void add(QWidget* child)
    {
        child->setParent(this);
        m_children.append(child);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same pass that resizeEvent() uses for placing, so the height asked for and
    // the height used agree.
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        int w = 0;
        for (QWidget* c : m_children)
            w += c->sizeHint().width() + m_gap;
        // The loop adds a gap after the last child as well, which is taken off here: widths of
        // 100, 50 and 80 with a gap of 10 sum to 260 and give 250. Without children the result
        // would be negative, so it is held at 0.
        w = std::max(0, w - m_gap);
        return {w, heightForWidth(w)};
    }
    // The height follows the width; a minimum height taken at the narrowest
    // width would leave the page far taller than its content.
    QSize minimumSizeHint() const override { return {80, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    int childWidth(QWidget* c, int width) const
    {
        // The preferred width, cut to the child's maximum and to the row. It is at least 1, so no
        // child is asked for its height at width 0.
        return std::max(1, std::min({c->sizeHint().width(), c->maximumWidth(), width}));
    }
    // Children with wrapping text answer for the width they really get; the others keep their
    // preferred height.
    int childHeight(QWidget* c, int w) const { return c->hasHeightForWidth() ? c->heightForWidth(w) : c->sizeHint().height(); }
    // Places the children from left to right, starts a new row when one does not fit, and returns
    // the height used. With `apply` false nothing is moved, which allows measuring from const
    // methods.
    int arrange(int width, bool apply) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget* c : m_children) {
            const int w = childWidth(c, width);
            // `x` already includes the gap. Two children 260 wide with a gap of 16 share a row
            // from a width of 536; at 535 the second moves down. The first child of a row stays
            // there in any case, which avoids empty rows.
            if (x > 0 && x + w > width) {
                x = 0;
                y += line + m_rowGap;
                line = 0;
            }
            const int h = childHeight(c, w);
            if (apply)
                c->setGeometry(x, y, w, h);
            x += w + m_gap;
            // The tallest child sets the height of its row and with it the top of the next one.
            line = std::max(line, h);
        }
        // The row gap is added only when a new row starts, so none trails at the bottom, and an
        // empty box has height 0.
        return y + line;
    }

    int m_gap;
    int m_rowGap;
    QList<QWidget*> m_children;
};

/// A stroke through the middle of its box, solid or dashed.
class GuideLineSwatch : public QWidget {
public:
    GuideLineSwatch(const QColor& colour, bool dashed, QWidget* parent)
        : QWidget(parent), m_colour(colour), m_dashed(dashed)
    {
        setFixedSize(24, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_colour, 2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        const double y = height() / 2.0;
        if (!m_dashed) {
            p.drawLine(QPointF(0, y), QPointF(width(), y));
            return;
        }
        // Dashes of 5 with gaps of 4, the last one cut at the edge: at a width of 24 they cover 0
        // to 5, 9 to 14 and 18 to 23.
        for (double x = 0; x < width(); x += 9)
            p.drawLine(QPointF(x, y), QPointF(std::min<double>(width(), x + 5), y));
    }

private:
    QColor m_colour;
    bool m_dashed;
};

/// The sky-coloured box under the veil.
class GuideVeilSwatch : public QWidget {
public:
    explicit GuideVeilSwatch(QWidget* parent) : QWidget(parent) { setFixedSize(24, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The same colour as kGuideSky, covered below with the opacity of guideVeil(). These
        // values have to change together, or the legend no longer matches the drawings.
        p.fillRect(rect(), QColor(0x9F, 0xC3, 0xE6));
        p.fillRect(rect(), QColor(255, 255, 255, int(std::lround(0.6 * 255))));
    }
};

// Takes over the swatch: it may come without a parent and belongs to the returned item afterwards.
// The label sits beside it, centred on the same line.
QWidget* guideLegendItem(QWidget* swatch, const QString& text, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    swatch->setParent(item);
    row->addWidget(swatch, 0, Qt::AlignVCenter);
    row->addWidget(new QLabel(text, item), 0, Qt::AlignVCenter);
    return item;
}

/// A card of one use of the red margin.
class GuideUseCard : public QWidget {
public:
    GuideUseCard(bool used, const QString& title, const QString& text, const AppLocalizations& l, QWidget* parent)
        : QWidget(parent)
    {
        setFixedWidth(200);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(4);
        // Red marks a use where the margin applies and green one where it does not, for the icon
        // as well as for the word beside it.
        const QColor colour = used ? margin_guide::cutLineRed() : margin_guide::safetyGreen();
        auto* status = new QHBoxLayout;
        status->setSpacing(4);
        auto* icon = new QLabel(this);
        icon->setPixmap(materialicons::pixmap(used ? QStringLiteral("check_circle") : QStringLiteral("block"), colour, 16));
        auto* word = new QLabel(used ? l.marginGuideUsed() : l.marginGuideNotUsed(), this);
        QFont bold = word->font();
        bold.setBold(true);
        word->setFont(bold);
        QPalette pal = word->palette();
        // The guide's line colour, deep enough to read as text.
        pal.setColor(QPalette::WindowText, uicolor::readableOn(colour, uicolor::surface(this)));
        word->setPalette(pal);
        status->addWidget(icon);
        status->addWidget(word, 1);
        col->addLayout(status);
        auto* heading = new QLabel(title, this);
        heading->setFont(bold);
        heading->setWordWrap(true);
        col->addWidget(heading);
        auto* body = new QLabel(text, this);
        body->setWordWrap(true);
        QFont small = body->font();
        small = uifont::scaled(small, 0.88);
        body->setFont(small);
        col->addWidget(body);
        // Takes up spare height at the bottom, so the texts stay together at the top of a card
        // that is higher than they need.
        col->addStretch(1);
    }
    bool hasHeightForWidth() const override { return true; }
    // The wrapped labels make the height depend on the width, and the layout knows the sum.
    // GuideWrapBox asks for it when it sets the height of a row.
    int heightForWidth(int w) const override { return layout()->heightForWidth(w); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(uicolor::outlineVariant(this), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the centre of the 1 wide pen on pixel centres; on the bare
        // rectangle half of the stroke would fall outside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

/// The summary box: a red bar on its left edge over a soft surface.
class GuideSummaryBox : public QWidget {
public:
    explicit GuideSummaryBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        // Clipping both fills to the rounded shape gives the red bar the round corners on the left
        // without drawing it as a shape of its own.
        p.setClipPath(clip);
        QColor surface = palette().color(QPalette::Base);
        // Half transparent, so the page's background still shows through the box.
        surface.setAlphaF(0.5f);
        p.fillRect(rect(), surface);
        p.fillRect(QRect(0, 0, 4, height()), margin_guide::cutLineRed());
    }
};

/// Three columns (1 : 1.5 : 1.5) with lines above, between and below the rows.
class GuideCompareTable : public QWidget {
public:
    GuideCompareTable(const QList<QStringList>& rows, QWidget* parent) : QWidget(parent)
    {
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        // Stretch factors are whole numbers, so 1 : 1.5 : 1.5 is written as 2 : 3 : 3.
        grid->setColumnStretch(0, 2);
        grid->setColumnStretch(1, 3);
        grid->setColumnStretch(2, 3);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 3; ++c) {
                // value() answers an empty string for a missing column, so a row with fewer than
                // three texts leaves blank cells.
                auto* cell = new QLabel(rows[r].value(c), this);
                cell->setWordWrap(true);
                cell->setContentsMargins(6, 8, 6, 8);
                cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                QFont f = cell->font();
                // The first row and the first column are headings: bold and at full size, while
                // the other cells are a little smaller.
                if (r == 0 || c == 0)
                    f.setBold(true);
                else
                    f = uifont::scaled(f, 0.88);
                cell->setFont(f);
                grid->addWidget(cell, r, c);
            }
        // Kept for paintEvent(), which draws one line below each row.
        m_rows = int(rows.size());
    }
    // Its longest words would otherwise hold the whole guide wider than a
    // narrow window; the diagrams and cards shrink, the table wraps tighter.
    QSize minimumSizeHint() const override { return {0, QWidget::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Relies on the constructor having installed a grid as this widget's layout; another kind
        // of layout would make the cast invalid.
        auto* grid = static_cast<QGridLayout*>(layout());
        QPainter p(this);
        p.setPen(QPen(uicolor::outlineVariant(this), 1));
        p.drawLine(0, 0, width(), 0);
        for (int r = 0; r < m_rows; ++r) {
            const QRect cell = grid->cellRect(r, 0);
            // The last line goes to the widget's lowest pixel row, so it closes the table at its
            // very edge; the others follow the bottom of their cells.
            const int y = r + 1 == m_rows ? height() - 1 : cell.bottom();
            p.drawLine(0, y, width(), y);
        }
    }

private:
    int m_rows = 0;
};

/// A heading with 22 above and 8 below it.
void addGuideHeading(QVBoxLayout* col, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f = uifont::scaled(f, 1.15);
    f.setBold(true);
    label->setFont(f);
    // The distances are exact only in a column whose own spacing is 0, as the guide's columns are
    // set up; any other spacing would be added to them.
    col->addSpacing(22);
    col->addWidget(label);
    col->addSpacing(8);
}

/// A paragraph with 10 below it.
QLabel* addGuideParagraph(QVBoxLayout* col, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    col->addWidget(label);
    col->addSpacing(10);
    // Handed back so that a caller can restyle the paragraph, as the summary does to make its
    // first one bold.
    return label;
}

/// A point with a small filled circle in the primary colour before it.
QWidget* guidePoint(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    auto* dot = new QLabel(row);
    QPixmap pm(12, 12);
    // 12 pixels at a ratio of 2 make a dot of 6 by 6 logical units. The painter works in those
    // units, so the ellipse of 6 fills the whole pixmap and stays sharp on dense screens.
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the pixmap is handed to the label; a pixmap
        // should not be used elsewhere while it is still being painted on.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(uicolor::primary(parent));
        p.drawEllipse(QRectF(0, 0, 6, 6));
    }
    dot->setPixmap(pm);
    // Lowers the dot from the top edge towards the middle of the first text line; it stays there
    // when the text wraps.
    dot->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(dot, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

PrintMarginGuideScreen::PrintMarginGuideScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("printMarginGuide"));
    setFocusPolicy(Qt::StrongFocus);
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QToolButton* back = nullptr;
    // guideTopBar() hands the back button out through the pointer, which has to be set before the
    // connection below uses it.
    root->addWidget(guideTopBar(this, l.marginGuideTitle(), &back));
    connect(back, &QToolButton::clicked, this, [this] { goBack(); });
    m_back = back;

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("marginGuideScroll"));
    // The body follows the width of the viewport, and with the horizontal bar switched off nothing
    // wider could be reached. This is why the boxes, diagrams and the table report small minimum
    // widths.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 8, 16, 28);
    col->setSpacing(0);

    // 1. Summary.
    auto* summary = new GuideSummaryBox(body);
    auto* summaryCol = new QVBoxLayout(summary);
    // The lower margin is smaller because the last paragraph already brings 10 of its own below
    // it.
    summaryCol->setContentsMargins(14, 12, 14, 4);
    summaryCol->setSpacing(0);
    QLabel* summaryHead = addGuideParagraph(summaryCol, l.marginGuideSummaryHead(), summary);
    QFont bold = summaryHead->font();
    bold.setBold(true);
    summaryHead->setFont(bold);
    addGuideParagraph(summaryCol, l.marginGuideSummaryPdf(), summary);
    addGuideParagraph(summaryCol, l.marginGuideSummaryOrder(), summary);
    col->addWidget(summary);

    // 2., 3. The red line, the preview and the legend.
    addGuideHeading(col, l.marginGuideRedHeading(), body);
    addGuideParagraph(col, l.marginGuideRedText(), body);
    auto* previewRow = new GuideWrapBox(16, 16, body);
    // Created without a parent, as are the other diagrams and the cards; add() makes the box their
    // owner.
    previewRow->add(new Diagram(Drawing::preview, 1, l.marginGuidePreviewCaption(), 260));
    col->addWidget(previewRow);
    col->addSpacing(8);
    auto* legend = new GuideWrapBox(18, 6, body);
    legend->setObjectName(QStringLiteral("marginGuideLegend"));
    legend->add(guideLegendItem(new GuideLineSwatch(margin_guide::cutLineRed(), true, nullptr), l.marginGuideLegendRed(), body));
    legend->add(guideLegendItem(new GuideLineSwatch(margin_guide::safetyGreen(), true, nullptr), l.marginGuideLegendGreen(), body));
    legend->add(guideLegendItem(new GuideLineSwatch(margin_guide::trimBlue(), false, nullptr), l.marginGuideLegendBlue(), body));
    legend->add(guideLegendItem(new GuideVeilSwatch(nullptr), l.marginGuideLegendVeil(), body));
    col->addWidget(legend);

    // 4., 5. Book PDF and cover PDF.
    addGuideHeading(col, l.marginGuidePdfHeading(), body);
    addGuideParagraph(col, l.marginGuidePdfText(), body);
    auto* pages = new GuideWrapBox(16, 16, body);
    pages->add(new Diagram(Drawing::pdfPage, 1, l.marginGuidePdfPageCaption(), 260));
    pages->add(new Diagram(Drawing::printedPage, 1, l.marginGuidePrintedCaption(), 260));
    col->addWidget(pages);
    col->addSpacing(8);
    addGuideParagraph(col, l.marginGuideCutText(), body);

    // 6., 7. Print orders.
    addGuideHeading(col, l.marginGuideOrderHeading(), body);
    addGuideParagraph(col, l.marginGuideOrderText(), body);
    auto* wraps = new GuideWrapBox(16, 16, body);
    wraps->add(new Diagram(Drawing::wrap, 2.1, l.marginGuideWrapCaption(), 560));
    wraps->add(new Diagram(Drawing::corner, 1, l.marginGuideCornerCaption(), 200));
    col->addWidget(wraps);

    // 8. Where the red margin is used.
    addGuideHeading(col, l.marginGuideUseHeading(), body);
    auto* cards = new GuideWrapBox(10, 10, body);
    cards->setObjectName(QStringLiteral("marginGuideCards"));
    cards->add(new GuideUseCard(true, l.marginGuideUseBookTitle(), l.marginGuideUseBookText(), l, nullptr));
    cards->add(new GuideUseCard(true, l.marginGuideUseCoverTitle(), l.marginGuideUseCoverText(), l, nullptr));
    cards->add(new GuideUseCard(false, l.marginGuideUseOrderTitle(), l.marginGuideUseOrderText(), l, nullptr));
    cards->add(new GuideUseCard(false, l.marginGuideUseAiTitle(), l.marginGuideUseAiText(), l, nullptr));
    col->addWidget(cards);

    // 9. Comparison.
    addGuideHeading(col, l.marginGuideCompareHeading(), body);
    // The first row holds the column headings, and its first cell is empty because it stands above
    // the row labels.
    col->addWidget(new GuideCompareTable(
        {{QString(), l.marginGuideComparePdf(), l.marginGuideCompareOrder()},
         {l.marginGuideCompareReachLabel(), l.marginGuideCompareReachPdf(), l.marginGuideCompareReachOrder()},
         {l.marginGuideCompareOutsideLabel(), l.marginGuideCompareOutsidePdf(), l.marginGuideCompareOutsideOrder()},
         {l.marginGuideCompareCutLabel(), l.marginGuideCompareCutPdf(), l.marginGuideCompareCutOrder()},
         {l.marginGuideCompareSafeLabel(), l.marginGuideCompareSafePdf(), l.marginGuideCompareSafeOrder()}},
        body));

    // 10., 11. What the preview shows and what follows.
    addGuideHeading(col, l.marginGuideShownHeading(), body);
    addGuideParagraph(col, l.marginGuideShownText(), body);
    addGuideHeading(col, l.marginGuideFollowsHeading(), body);
    col->addWidget(guidePoint(l.marginGuideFollows1(), body));
    col->addWidget(guidePoint(l.marginGuideFollows2(), body));
    col->addWidget(guidePoint(l.marginGuideFollows3(), body));
    // In a window higher than the content the spare height collects here instead of spreading
    // between the sections.
    col->addStretch(1);
    // The scroll area takes ownership of the body, which was created without a parent.
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    // Installed after any layer beneath, so this filter sees the keys first.
    qApp->installEventFilter(this);
}

// The filter sits on the application object, so the screen has to be destroyed while that object
// still exists.
PrintMarginGuideScreen::~PrintMarginGuideScreen() { qApp->removeEventFilter(this); }

// Ends the guide from the back button or a key: finishes the modal screen if there is one, then
// emits closed() in either case. The screen must still exist after finish() returns, because the
// signal is sent from it.
void PrintMarginGuideScreen::goBack()
{
    if (m_done)
        return;
    // Set before anything is closed, so that a second click or a key arriving during finish()
    // returns at once and closed() is emitted a single time.
    m_done = true;
    if (ModalScreen* modal = ModalScreen::of(this))
        modal->finish();
    emit closed();
}

// Sees the events of the whole application while the screen exists. Returning true consumes the
// close key, so a layer beneath does not close along with the guide. Once m_done is set, all
// events pass through again.
bool PrintMarginGuideScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (m_done || !isGuideCloseKey(this, watched, event))
        return QWidget::eventFilter(watched, event);
    goBack();
    return true;
}

void PrintMarginGuideScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Takes the keyboard focus each time the screen is shown, so keys do not stay with the widget
    // that had it before.
    setFocus(Qt::OtherFocusReason);
}

void showPrintMarginGuide(QWidget* context, LayoutPrefs* prefs)
{
    QWidget* host = guideHostOf(context);
    // Without a host widget there is nothing to open the guide over, so the call does nothing.
    if (!host)
        return;
    openModalScreen(host, new PrintMarginGuideScreen, QStringLiteral("printMarginGuide"), prefs, nullptr, {}, 900, 760);
}

// `prefs` is kept as a plain pointer and first used on a click, so an object passed here has to
// live as long as the button can be pressed.
PrintMarginHelpButton::PrintMarginHelpButton(QWidget* parent, LayoutPrefs* prefs) : QToolButton(parent), m_prefs(prefs)
{
    setObjectName(QStringLiteral("printMarginHelp"));
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setToolTip(l.marginGuideTitle());
    // With an icon alone the button has no text, and this name is what a screen reader can
    // announce.
    setAccessibleName(l.marginGuideTitle());
    setAutoRaise(true);
    // Without the icon font a plain question mark keeps the button recognisable.
    if (materialicons::available()) {
        setIcon(materialicons::icon(QStringLiteral("help_outline"), uicolor::muted(this), 20));
        setIconSize(QSize(20, 20));
    } else {
        setText(QStringLiteral("?"));
    }
    connect(this, &QToolButton::clicked, this, [this] { showPrintMarginGuide(this, m_prefs); });
}

#include "moc_print_margin_guide.cpp"
