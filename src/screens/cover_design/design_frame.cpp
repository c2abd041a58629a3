/*
 * Works out the geometry behind a cover design dialog: the split between two panes, the coloured
 * print guides over a page, and how far a picture's aspect misses the page. The guide functions
 * form a chain in which guideLines collects solid lines by colour, dashes cuts them up and
 * paintPrintGuides draws the pieces. DesignSplit keeps one share as its state. Mouse events on the
 * handle change that share through dragBy, and relayout turns it back into pixels after each drag
 * step or resize.
 */
#include "screens/cover_design/design_frame.h"

#include "records/tables.h"
#include "services/settings/layout_prefs.h"

#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace designframe {

double splitLeftWidth(double totalWidth, double share)
{
    // Raising the upper bound to 220 keeps the clamp range valid in a narrow window: a total of
    // 500 would give 180, below the minimum. With 1000 and a share of 0.38 the result is 380.
    const double upper = std::max(220.0, totalWidth - 320.0);
    return std::clamp(totalWidth * share, 220.0, upper);
}

double draggedShare(double leftWidth, double dx, double totalWidth)
{
    if (totalWidth <= 0)
        return kDefaultSplitShare;
    return std::clamp((leftWidth + dx) / totalWidth, 0.1, 0.9);
}

QList<QLineF> rectSides(const QRectF& r)
{
    return {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
            QLineF(r.bottomRight(), r.bottomLeft()), QLineF(r.bottomLeft(), r.topLeft())};
}

QRectF markedBox(const PrintGuides& g, double width, double height)
{
    if (g.markedCell < 0 || g.markedWidthFraction <= 0)
        return {};
    // The margin is the cut strip plus 10, and it uses the page width for both directions. Columns
    // are spread so that 0 touches the left margin and 4 the right one: with width 500, cut 0.02
    // and box width 100, cell 4 starts at 380 and ends at 480.
    const double c = g.cutFraction * width;
    const double m = c + 10;
    const double w = g.markedWidthFraction * width;
    const double h = g.markedHeightFraction * height;
    const int row = g.markedCell / 5;
    const int column = g.markedCell % 5;
    return {m + (width - 2 * m - w) * column / 4.0, m + (height - 2 * m - h) * row / 4.0, w, h};
}

GuideLines guideLines(const PrintGuides& g, double width, double height)
{
    GuideLines out;
    // The inset of 1 keeps the 1.5 wide pen inside the page.
    if (g.pdfEdge)
        out.red = rectSides(QRectF(1, 1, width - 2, height - 2));
    const double c = std::max(0.0, g.cutFraction) * width;
    // Starts as the whole page, so the safe area is measured from the page edge when nothing is
    // cut.
    QRectF trim(0, 0, width, height);
    if (g.cutFraction > 0) {
        // Only three sides are trimmed. On a 400 × 600 page with a cut of 0.05 and the outer edge
        // right, the area runs from (0, 20) to (380, 580), and the left side gets no line.
        trim = g.outerEdgeRight ? QRectF(QPointF(0, c), QPointF(width - c, height - c))
                                : QRectF(QPointF(c, c), QPointF(width, height - c));
        out.blue << QLineF(trim.topLeft(), trim.topRight()) << QLineF(trim.bottomRight(), trim.bottomLeft());
        const double x = g.outerEdgeRight ? width - c : c;
        out.blue << QLineF(x, c, x, height - c);
    }
    if (g.safeFraction > 0) {
        const double inset = g.safeFraction * width;
        out.green = rectSides(trim.adjusted(inset, inset, -inset, -inset));
    }
    const QRectF box = markedBox(g, width, height);
    if (!box.isNull())
        out.blue << rectSides(box);
    return out;
}

QList<QLineF> dashes(const QLineF& line)
{
    QList<QLineF> out;
    const double length = line.length();
    // A line without length would lead to a division by zero below.
    if (length <= 0)
        return out;
    // A length of 20 gives the dashes 0–5, 9–14 and 18–20.
    for (double start = 0; start < length; start += 9) {
        const double end = std::min(start + 5, length);
        out << QLineF(line.pointAt(start / length), line.pointAt(end / length));
    }
    return out;
}

void paintPrintGuides(QPainter& painter, const PrintGuides& guides, QSizeF page)
{
    const GuideLines lines = guideLines(guides, page.width(), page.height());
    auto draw = [&painter](const QList<QLineF>& list, quint32 argb) {
        painter.setPen(QPen(QColor::fromRgba(argb), 1.5));
        for (const QLineF& l : list)
            for (const QLineF& d : dashes(l))
                painter.drawLine(d);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    draw(lines.red, kPdfEdgeArgb);
    draw(lines.blue, kTrimArgb);
    draw(lines.green, kSafeArgb);
    painter.restore();
}

double coverAspectOf(const Project& project)
{
    const PageSizeMm page =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    return page.height > 0 ? page.width / page.height : 1.0;
}

std::optional<double> aspectMismatch(const std::optional<QString>& imagePath, const PageSizeMm& page)
{
    // No value means there is nothing to compare, while the 0.0 further down means that an aspect
    // could not be formed and no mismatch is reported.
    if (!imagePath || !QFileInfo::exists(*imagePath))
        return std::nullopt;
    QImageReader reader(*imagePath);
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    const double a = size.height() > 0 ? double(size.width()) / size.height() : 0;
    const double p = page.height > 0 ? page.width / page.height : 0;
    if (a <= 0 || p <= 0)
        return 0.0;
    // Dividing the smaller aspect by the larger gives the part lost when the picture is cropped to
    // fill the page: a square picture on a 150 × 200 page gives 1 - 0.75 = 0.25.
    return a >= p ? 1 - p / a : 1 - a / p;
}

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setWeight(QFont::Bold);
    l->setFont(f);
    l->setContentsMargins(0, 4, 0, 6);
    l->setStyleSheet(QStringLiteral("color: palette(highlight);"));
    return l;
}

} // namespace designframe

namespace {

/// The handle's centre line: 3 px while dragging, else 1 px.
class DesignSplitHandle : public QWidget {
public:
    explicit DesignSplitHandle(const DesignSplit* split, QWidget* parent) : QWidget(parent), m_split(split)
    {
        // This width has to match the 9 px that relayout reserves between the panes.
        setFixedWidth(9);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool drag = m_split->isDragging();
        const int w = drag ? 3 : 1;
        p.fillRect(QRect((width() - w) / 2, 0, w, height()),
                   drag ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid));
    }

private:
    const DesignSplit* m_split;
};

} // namespace

// Both panes must exist, and they become children of the split. Without prefs the default share
// applies and endDrag stores nothing.
DesignSplit::DesignSplit(const QString& prefsKey, LayoutPrefs* prefs, QWidget* left, QWidget* right, QWidget* parent)
    : QWidget(parent), m_key(prefsKey), m_prefs(prefs), m_left(left), m_right(right),
      m_share(prefs ? prefs->fraction(prefsKey, designframe::kDefaultSplitShare) : designframe::kDefaultSplitShare)
{
    m_left->setParent(this);
    m_right->setParent(this);
    m_handle = new DesignSplitHandle(this, this);
    m_handle->installEventFilter(this);
}

void DesignSplit::beginDrag()
{
    m_dragging = true;
    m_handle->update();
}

void DesignSplit::dragBy(double dx)
{
    // Starts from the clamped pixel width, not from the raw share, so that the handle moves from
    // where it is drawn.
    m_share = designframe::draggedShare(designframe::splitLeftWidth(width(), m_share), dx, width());
    relayout();
}

void DesignSplit::endDrag()
{
    m_dragging = false;
    if (m_prefs)
        m_prefs->setFraction(m_key, m_share);
    m_handle->update();
}

void DesignSplit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool DesignSplit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // Global coordinates are needed because the handle itself moves during the drag, which
        // would shift local ones.
        m_lastX = static_cast<QMouseEvent*>(event)->globalPosition().x();
        beginDrag();
        return true;
    }
    if (event->type() == QEvent::MouseMove && m_dragging) {
        const double x = static_cast<QMouseEvent*>(event)->globalPosition().x();
        dragBy(x - m_lastX);
        m_lastX = x;
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_dragging) {
        endDrag();
        return true;
    }
    return false;
}

void DesignSplit::relayout()
{
    // With width 1000 and share 0.38 the left pane gets 380 and the right one 611. Below 229 the
    // right pane's width is held at 0.
    const int leftW = int(std::lround(designframe::splitLeftWidth(width(), m_share)));
    m_left->setGeometry(0, 0, leftW, height());
    m_handle->setGeometry(leftW, 0, 9, height());
    m_right->setGeometry(leftW + 9, 0, std::max(0, width() - leftW - 9), height());
}

#include "moc_design_frame.cpp"
