/*
 * Shows rendered PDF pages in a scroll area as single rows, book spreads or a thumbnail grid, with
 * the layout arithmetic kept in free functions apart from the widgets. New pages or a changed
 * state lead to a full rebuild: the rows are computed, fresh page widgets are made for the current
 * body width, and the scroll area takes over the new content. Zooming goes in a circle: wheel and
 * pinch only emit a request, and the view changes once the owner passes the new zoom back through
 * setState. The page widgets copy their page and display flags, so they must be rebuilt to show a
 * change.
 */
#include "screens/pdf_preview/page_viewer.h"

#include "theme/material_icons.h"
#include "widgets/widget_texts.h"
#include "l10n/app_localizations.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace pageviewer {

// NaN and infinity become 1.0 before the clamp, because std::clamp would hand a NaN straight
// through to the layout sizes.
double clampZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return 1.0;
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

// Covers are taken off the front and back first, then the pages between them are paired. Six pages
// with the cover at the start and the back at the end give {0}, {-1,1}, {2,3}, {4,-1}, {5}: the
// first inner page stands on the right, and a left-over page gets an empty right slot.
QList<QList<int>> buildRows(int pageCount, PreviewViewMode mode, bool coverMode, RowLayout layout)
{
    QList<QList<int>> rows;
    if (pageCount <= 0)
        return rows;
    if (mode != PreviewViewMode::spread || coverMode) {
        for (int i = 0; i < pageCount; ++i)
            rows.push_back({i});
        return rows;
    }
    int i = 0;
    if (layout.cover == CoverPos::start) {
        rows.push_back({0});
        i = 1;
    }
    if (layout.back == CoverPos::start && i < pageCount) {
        rows.push_back({i});
        ++i;
    }
    // From here i is the first inner page and n is one past the last. The checks on i < n keep a
    // page already placed at the start from being placed again at the end: a single page with the
    // cover at the start and the back at the end gives only {0}.
    int n = pageCount;
    if (layout.cover == CoverPos::end && i < n)
        --n;
    if (layout.back == CoverPos::end && i < n)
        --n;
    if (i < n) {
        rows.push_back({-1, i});
        for (int k = i + 1; k < n; k += 2)
            rows.push_back({k, k + 1 < n ? k + 1 : -1});
    }
    // The pages cut off the end follow in page order, each in its own row.
    for (int k = std::max(n, i); k < pageCount; ++k)
        rows.push_back({k});
    return rows;
}

// The zoom is applied after the clamp, so a zoomed page may grow wider than the body. In a spread
// the gap comes off before halving: a body of 848 at zoom 1 gives 800, and so two pages of 394
// with 12 between them.
double listPageWidth(double bodyWidth, double zoom, bool spread)
{
    const double w = std::clamp(bodyWidth - 48, 120.0, 1000.0);
    return spread ? (w * zoom - kPageGap) / 2 : w * zoom;
}

// Works out the whole grid from the body width. A body of 1000 at zoom 1 gives thumbnails of 150,
// floor(1000 / 162) = 6 columns and a hover width of 400.
GridMetrics gridMetrics(double bodyWidth, double zoom, std::optional<double> firstAspect)
{
    GridMetrics m;
    m.thumbWidth = std::clamp(zoom * 150, 90.0, 360.0);
    m.columns = std::clamp(int(std::floor(bodyWidth / (m.thumbWidth + 12))), 1, 8);
    // In a body narrower than 172 the upper bound falls below the lower
    // one; the smaller bound wins so the preview never leaves the body.
    const double upper = bodyWidth - 32;
    m.hoverWidth = std::min(std::max(m.thumbWidth * 8 / 3, 140.0), upper);
    if (upper < 140)
        m.hoverWidth = std::max(1.0, upper);
    // Dividing by 1.1 makes the cell a tenth taller than the first page needs at full width, which
    // leaves room for pages that are slightly taller. An unknown or non-positive aspect falls back
    // to 0.72.
    m.cellAspect = firstAspect && *firstAspect > 0 ? *firstAspect / 1.1 : 0.72;
    return m;
}

// Fits the width first and then lets the height overrule it, so the aspect is kept. A hover width
// of 400 with aspect 0.5 in a window of 1200 by 632 starts as 400 by 800; as only 600 is free in
// height, it becomes 300 by 600.
std::pair<double, double> hoverPreviewSize(double hoverWidth, double aspect, double windowWidth, double windowHeight)
{
    const double upper = windowWidth - 32;
    double width = std::min(std::max(hoverWidth, 200.0), upper);
    if (upper < 200)
        width = std::max(1.0, upper);
    const double a = aspect > 0 ? aspect : 1;
    double height = width / a;
    if (height > windowHeight - 32) {
        height = std::max(1.0, windowHeight - 32);
        width = a * height;
    }
    return {width, height};
}

// The guides are given in mm and the page in pixels, so each axis has its own scale. The page
// picture is taken to include the bleed: a trim width of 148 with a bleed of 3 spans 154 mm, so on
// 770 pixels 1 mm is 5 pixels and the trim edge lies 15 pixels in.
void paintSafeZone(QPainter& painter, QSizeF size, const SafeZoneGuides& g)
{
    const double totalW = g.trimWidthMm + 2 * g.bleedMm;
    const double totalH = g.trimHeightMm + 2 * g.bleedMm;
    // An empty total size would divide by zero below.
    if (totalW <= 0 || totalH <= 0)
        return;
    const double w = size.width();
    const double h = size.height();
    const double sx = w / totalW;
    const double sy = h / totalH;
    const double left = g.bleedMm * sx;
    const double top = g.bleedMm * sy;
    const QRectF trim(QPointF(left, top), QPointF(w - left, h - top));
    const QRectF safe = trim.adjusted(g.safeMm * sx, g.safeMm * sy, -g.safeMm * sx, -g.safeMm * sy);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bleed;
    // With the odd-even rule the area covered by both rectangles counts as outside, so only the
    // ring between page edge and trim is tinted.
    bleed.setFillRule(Qt::OddEvenFill);
    bleed.addRect(QRectF(0, 0, w, h));
    bleed.addRect(trim);
    painter.fillPath(bleed, QColor::fromRgba(0x33E53935));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(0xFF1E88E5), 1.2));
    painter.drawRect(trim);
    QPen dashed(QColor::fromRgba(0xFF2E7D32), 1.2);
    // Dashes of 6 every 10 (the pattern is in pen widths).
    dashed.setDashPattern({6 / 1.2, 4 / 1.2});
    // The default square cap would lengthen each dash by half a pen width at both ends and shrink
    // the gaps.
    dashed.setCapStyle(Qt::FlatCap);
    painter.setPen(dashed);
    painter.drawRect(safe);
    painter.restore();
}

// Each output channel mixes all three input channels and adds a small offset, rounded and clamped
// to 0..255. White becomes 242, 238, 230, and black becomes 2, 1, 0 because the blue offset of -2
// is clamped. Alpha is kept.
QImage simulatePrint(const QImage& image)
{
    // The loop below reads each pixel as a QRgb with plain, not premultiplied, channels, which
    // needs exactly this format.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const double r = qRed(p), g = qGreen(p), b = qBlue(p);
            const auto channel = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            line[x] = qRgba(channel(0.8 * r + 0.11 * g + 0.03 * b + 2), channel(0.07 * r + 0.83 * g + 0.03 * b + 1),
                            channel(0.04 * r + 0.09 * g + 0.78 * b - 2), qAlpha(p));
        }
    }
    return out;
}

// The simulation runs before the guides are painted, so the guide lines keep their own colours.
// Both branches work on a converted image and leave the argument as it is.
QImage withGuides(const QImage& image, const std::optional<SafeZoneGuides>& guides, bool printSimulation)
{
    QImage out = printSimulation ? simulatePrint(image) : image.convertToFormat(QImage::Format_ARGB32);
    if (guides) {
        QPainter painter(&out);
        paintSafeZone(painter, QSizeF(out.size()), *guides);
    }
    return out;
}

// Pinching starts with the second finger. Later fingers are stored too, but move() measures only
// between the first two in the list.
void PinchTracker::down(int id, QPointF pos)
{
    m_points.emplace_back(id, pos);
    if (m_points.size() == 2)
        m_pinching = true;
}

// The first move with two fingers down only records the distance and the zoom at that moment.
// Later moves scale from that start rather than from the last step, so rounding and the zoom
// changes made meanwhile do not add up: a start distance of 100 at zoom 1 and a distance of 150
// now give 1.5.
std::optional<double> PinchTracker::move(int id, QPointF pos, double currentZoom)
{
    auto it = std::find_if(m_points.begin(), m_points.end(), [id](const auto& p) { return p.first == id; });
    if (it == m_points.end())
        return std::nullopt;
    it->second = pos;
    if (m_points.size() < 2)
        return std::nullopt;
    const QPointF delta = m_points[0].second - m_points[1].second;
    const double d = std::hypot(delta.x(), delta.y());
    if (!m_startDistance) {
        m_startDistance = d;
        m_startZoom = currentZoom;
        return std::nullopt;
    }
    // Two fingers starting on the same spot give no ratio to divide by.
    if (*m_startDistance <= 0)
        return std::nullopt;
    return clampZoom(m_startZoom * d / *m_startDistance);
}

// Below two fingers the start distance is dropped, so the next pinch measures afresh. An unknown
// id removes nothing.
void PinchTracker::up(int id)
{
    std::erase_if(m_points, [id](const auto& p) { return p.first == id; });
    if (m_points.size() < 2) {
        m_startDistance.reset();
        m_pinching = false;
    }
}

} // namespace pageviewer

namespace {

/// One page picture at a fixed size, decoded from its PNG on first paint.
class ViewerPageImage : public QWidget {
public:
    // The guides are kept only while the safe zone is switched on, so painting needs no further
    // check of that flag.
    ViewerPageImage(const PreviewPage& page, QSize size, const PageViewerState& state, bool contain,
                    QWidget* parent)
        : QWidget(parent), m_page(page), m_guides(state.safeZone ? state.guides : std::nullopt),
          m_printSimulation(state.printSimulation), m_contain(contain)
    {
        setFixedSize(size);
    }

    std::function<void()> onTap;
    std::function<void(bool entered)> onHover;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The decoded picture is cached at its target size, and scrolling back to a page does not
        // decode it again. If the PNG cannot be read the cache stays null and a white sheet is
        // painted instead.
        if (m_shown.isNull() || m_shown.size() != targetSize()) {
            QImage decoded = QImage::fromData(m_page.png, "PNG");
            if (!decoded.isNull())
                m_shown = pageviewer::withGuides(
                    decoded.scaled(targetSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), m_guides,
                    m_printSimulation);
        }
        const QRect target(QPoint((width() - targetSize().width()) / 2, (height() - targetSize().height()) / 2),
                           targetSize());
        painter.fillRect(target.translated(2, 2), QColor(0, 0, 0, 40));
        if (!m_shown.isNull())
            painter.drawImage(target, m_shown);
        else
            painter.fillRect(target, Qt::white);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (onTap)
            onTap();
    }
    void enterEvent(QEnterEvent*) override
    {
        if (onHover)
            onHover(true);
    }
    void leaveEvent(QEvent*) override
    {
        if (onHover)
            onHover(false);
    }

private:
    // Without contain the picture fills the widget, whose size already follows the page's aspect.
    // With contain it is fitted inside the cell: in a cell of 150 by 233 a page of aspect 0.5
    // would need a height of 300, so it is limited to 233 and becomes 116 wide.
    QSize targetSize() const
    {
        if (!m_contain)
            return size();
        const double aspect = m_page.aspect > 0 ? m_page.aspect : 1;
        double w = width();
        double h = w / aspect;
        if (h > height()) {
            h = height();
            w = h * aspect;
        }
        return QSize(std::max(1, int(w)), std::max(1, int(h)));
    }

    PreviewPage m_page;
    std::optional<SafeZoneGuides> m_guides;
    bool m_printSimulation;
    bool m_contain;
    QImage m_shown;
};

/// An empty slot of a spread: the size of its partner page, marked "(leer)".
class ViewerEmptySlot : public QWidget {
public:
    ViewerEmptySlot(QSize size, QWidget* parent) : QWidget(parent)
    {
        setFixedSize(size);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(uiTexts(parent).pvwEmptySlot(), this);
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor fill = palette().color(QPalette::Base);
        fill.setAlphaF(0.35);
        painter.fillRect(rect(), fill);
        painter.setPen(palette().color(QPalette::Mid));
        // A one-pixel outline reaches one pixel past the rectangle's size, so right and bottom are
        // pulled in to stay visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

/// The enlarged grid preview, drawn above the whole window, not catching the pointer.
class ViewerHoverCard : public QLabel {
public:
    explicit ViewerHoverCard(QWidget* window) : QLabel(window)
    {
        // The card can open right under the pointer. If it took mouse events, the cell below would
        // get a leave event, close the card and open it again.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("pdfPreviewHoverCard"));
        setStyleSheet(QStringLiteral("QLabel#pdfPreviewHoverCard { background: white; border: 1px solid #999;"
                                     " border-radius: 8px; padding: 4px; }"));
        setAlignment(Qt::AlignCenter);
    }
};

QLabel* viewerCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

PageViewer::PageViewer(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pdfPreviewScroll"));
    m_scroll->setWidgetResizable(true);
    // A scroll bar that came and went would change the viewport width, and the page sizes are
    // computed from that width.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Wheel and touch events arrive at the viewport, so they are caught there before the scroll
    // area acts on them.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    layout->addWidget(m_scroll);

    const AppLocalizations& t = uiTexts(this);
    const auto makeTurn = [this](const QString& icon, const QString& fallback, const QString& tip) {
        // The buttons are children of the viewer and not of the scrolled content, so they stay in
        // place while the pages move; placeButtons() positions them.
        auto* b = new QToolButton(this);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(false);
        b->setFixedSize(40, 40);
        const QIcon i = materialicons::icon(icon, palette().color(QPalette::ButtonText), 24);
        if (i.isNull() || !materialicons::available())
            b->setText(fallback);
        else
            b->setIcon(i);
        b->setStyleSheet(QStringLiteral("QToolButton { border-radius: 20px; border: 1px solid #bbb;"
                                        " background: palette(button); }"));
        return b;
    };
    m_prev = makeTurn(QStringLiteral("chevron_left"), QStringLiteral("‹"), t.pvwPrevPage());
    m_next = makeTurn(QStringLiteral("chevron_right"), QStringLiteral("›"), t.pvwNextPage());
    connect(m_prev, &QToolButton::clicked, this, [this] { goToRow(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { goToRow(1); });
}

PageViewer::~PageViewer() = default;

void PageViewer::setPages(QList<PreviewPage> pages)
{
    m_pages = std::move(pages);
    rebuild();
}

// A rebuild replaces all page widgets, so it runs only when a value differs. A field added to
// PageViewerState must also be compared here, or changing it alone will not show.
void PageViewer::setState(const PageViewerState& state)
{
    const PageViewerState before = m_state;
    m_state = state;
    if (before.mode != state.mode || before.zoom != state.zoom || before.coverMode != state.coverMode ||
        before.layout.cover != state.layout.cover || before.layout.back != state.layout.back ||
        before.guides != state.guides || before.safeZone != state.safeZone ||
        before.printSimulation != state.printSimulation || before.hoverPreview != state.hoverPreview)
        rebuild();
}

double PageViewer::bodyWidth() const
{
    // While the viewer waits hidden behind the progress view its viewport
    // has not been laid out yet; its own width less the scroll bar counts then.
    const int own = width() - m_scroll->verticalScrollBar()->sizeHint().width();
    return std::max({m_scroll->viewport()->width(), own, 1});
}

// The current row survives a rebuild while it still exists; otherwise it returns to 0, also when
// there are no rows at all.
void PageViewer::rebuildRows()
{
    m_rows = pageviewer::buildRows(int(m_pages.size()), m_state.mode, m_state.coverMode, m_state.layout);
    if (m_currentRow > int(m_rows.size()) - 1)
        m_currentRow = 0;
}

// Builds a complete new content widget and swaps it in at the end. The entries of m_items stand
// for pages in the grid and for rows in the other modes, which is why scrollToRow() does nothing
// in the grid.
void PageViewer::rebuild()
{
    rebuildRows();
    // These pointers belong to the old content, which the scroll area deletes when setWidget() is
    // called below.
    m_items.clear();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pdfPreviewContent"));
    const double body = bodyWidth();
    // Remembered so that a resize can tell whether the page sizes are out of date.
    m_builtWidth = int(body);
    const int total = int(m_pages.size());
    const AppLocalizations& t = uiTexts(this);
    if (m_state.mode == PreviewViewMode::grid) {
        const pageviewer::GridMetrics g = pageviewer::gridMetrics(
            body, m_state.zoom, m_pages.isEmpty() ? std::nullopt : std::optional<double>(m_pages.first().aspect));
        auto* grid = new QGridLayout(content);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(16);
        grid->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        const int cellW = int(g.thumbWidth);
        const int cellH = int(g.thumbWidth / g.cellAspect);
        for (int i = 0; i < total; ++i) {
            auto* cell = new QWidget(content);
            auto* v = new QVBoxLayout(cell);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(4);
            auto* image = new ViewerPageImage(m_pages[i], QSize(cellW, cellH), m_state, true, cell);
            image->setCursor(Qt::PointingHandCursor);
            image->onTap = [this, i] { emit pageOpened(i); };
            if (m_state.hoverPreview) {
                // The handler keeps its card between calls, which is why the lambda is mutable.
                // The guarded pointer turns null if the card is deleted elsewhere, for instance
                // together with its window.
                QPointer<QLabel> card;
                const double hoverWidth = g.hoverWidth;
                image->onHover = [this, i, card, hoverWidth, image](bool entered) mutable {
                    if (!entered) {
                        if (card)
                            card->deleteLater();
                        card = nullptr;
                        return;
                    }
                    if (card || i >= m_pages.size())
                        return;
                    QWidget* win = window();
                    const auto [w, h] = pageviewer::hoverPreviewSize(hoverWidth, m_pages[i].aspect, win->width(),
                                                                     win->height());
                    auto* shown = new ViewerHoverCard(win);
                    QImage decoded = QImage::fromData(m_pages[i].png, "PNG");
                    if (!decoded.isNull())
                        shown->setPixmap(QPixmap::fromImage(pageviewer::withGuides(
                            decoded.scaled(QSize(int(w), int(h)), Qt::KeepAspectRatio, Qt::SmoothTransformation),
                            m_state.safeZone ? m_state.guides : std::nullopt, m_state.printSimulation)));
                    // The extra 8 pixels make up for the style sheet's padding of 4 on each side.
                    shown->resize(int(w) + 8, int(h) + 8);
                    shown->move((win->width() - shown->width()) / 2, (win->height() - shown->height()) / 2);
                    shown->show();
                    shown->raise();
                    card = shown;
                    // The card goes with its cell.
                    connect(image, &QObject::destroyed, shown, &QObject::deleteLater);
                };
            }
            v->addWidget(image, 0, Qt::AlignHCenter);
            v->addWidget(viewerCaption(QString::number(i + 1), cell));
            grid->addWidget(cell, i / g.columns, i % g.columns);
            m_items.push_back(cell);
        }
    } else {
        auto* list = new QVBoxLayout(content);
        list->setSpacing(16);
        list->setAlignment(Qt::AlignTop);
        const bool spread = m_state.mode == PreviewViewMode::spread && !m_state.coverMode;
        // All rows share this width, and the height follows from each page's own aspect, so pages
        // of different formats line up at the sides.
        const double pageW = std::max(1.0, pageviewer::listPageWidth(body, m_state.zoom, spread));
        for (const QList<int>& row : m_rows) {
            auto* rowWidget = new QWidget(content);
            auto* h = new QHBoxLayout(rowWidget);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(pageviewer::kPageGap);
            h->addStretch();
            // An empty slot takes the size of the row's real page.
            double rowAspect = 1;
            for (int index : row)
                if (index >= 0)
                    rowAspect = m_pages[index].aspect > 0 ? m_pages[index].aspect : 1;
            for (int index : row) {
                auto* column = new QWidget(rowWidget);
                auto* v = new QVBoxLayout(column);
                v->setContentsMargins(0, 0, 0, 0);
                v->setSpacing(4);
                if (index >= 0) {
                    const double aspect = m_pages[index].aspect > 0 ? m_pages[index].aspect : 1;
                    v->addWidget(new ViewerPageImage(m_pages[index], QSize(int(pageW), int(pageW / aspect)),
                                                     m_state, false, column));
                    v->addWidget(viewerCaption(t.pdfPreviewPageOf(index + 1, total), column));
                } else {
                    v->addWidget(new ViewerEmptySlot(QSize(int(pageW), int(pageW / rowAspect)), column));
                    v->addWidget(viewerCaption(QStringLiteral(" "), column));
                }
                h->addWidget(column);
            }
            h->addStretch();
            list->addWidget(rowWidget);
            m_items.push_back(rowWidget);
        }
    }
    // The layout has to be installed before this call. The scroll area takes ownership and deletes
    // the previous content.
    m_scroll->setWidget(content);
    m_content = content;
    updateButtons();
}

QWidget* PageViewer::itemWidget(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

// The grid has no current row, so both buttons are off there. In the list each one shows only
// while there is a row to turn to in its direction.
void PageViewer::updateButtons()
{
    const bool list = m_state.mode != PreviewViewMode::grid;
    const bool prev = list && m_currentRow > 0;
    const bool next = list && m_currentRow < int(m_rows.size()) - 1;
    m_prev->setEnabled(prev);
    m_next->setEnabled(next);
    // A disabled button is gone and lets the pointer through.
    m_prev->setVisible(prev);
    m_next->setVisible(next);
    placeButtons();
}

// Centres the buttons vertically and keeps the right one clear of the scroll bar. They are raised
// because they overlap the scroll area, a sibling widget.
void PageViewer::placeButtons()
{
    const int y = (height() - m_prev->height()) / 2;
    m_prev->move(8, y);
    m_next->move(width() - m_next->width() - 8 - m_scroll->verticalScrollBar()->width(), y);
    m_prev->raise();
    m_next->raise();
}

// Counts from m_currentRow, which scrolling by hand does not change. At either end the clamped
// target equals the current row and nothing happens.
void PageViewer::goToRow(int delta)
{
    if (m_rows.isEmpty())
        return;
    const int target = std::clamp(m_currentRow + delta, 0, int(m_rows.size()) - 1);
    if (target == m_currentRow)
        return;
    m_currentRow = target;
    updateButtons();
    scrollToRow(target, true);
}

void PageViewer::openRow(int row)
{
    m_currentRow = std::clamp(row, 0, std::max(0, int(m_rows.size()) - 1));
    updateButtons();
    QPointer<PageViewer> self(this);
    // Rows made just before have no final positions yet, so the scroll waits for the event loop to
    // come round and the layout to run. The row is checked again then, as the pages may have been
    // replaced in the meantime.
    QTimer::singleShot(0, this, [self, row] {
        if (self && row >= 0 && row < self->m_rows.size())
            self->scrollToRow(row, false);
    });
}

void PageViewer::scrollToRow(int row, bool animate)
{
    QWidget* item = itemWidget(row);
    if (!item || m_state.mode == PreviewViewMode::grid)
        return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // With a row at y 2000 and a viewport 800 high the target is 1960. The clamp keeps the first
    // and last rows within the scroll range.
    const int target = std::clamp(item->y() - int(m_scroll->viewport()->height() * 0.05), 0, bar->maximum());
    // A running page turn would otherwise go on writing its own values over a direct jump.
    if (m_animation)
        m_animation->stop();
    if (!animate) {
        bar->setValue(target);
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(280);
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
    }
    // Starting from the bar's present value lets a turn that interrupts another continue from
    // where the view stands.
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(target);
    m_animation->start();
}

void PageViewer::finishAnimation()
{
    if (m_animation && m_animation->state() == QAbstractAnimation::Running) {
        // Stopping leaves the bar part of the way, so the end value is read first and set by hand.
        const int end = m_animation->endValue().toInt();
        m_animation->stop();
        m_scroll->verticalScrollBar()->setValue(end);
    }
}

void PageViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (int(bodyWidth()) != m_builtWidth && !m_pages.isEmpty())
        rebuild();
}

// Only a changed width affects the page sizes, so a change in height alone keeps the widgets and
// just moves the buttons.
void PageViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (int(bodyWidth()) != m_builtWidth && !m_pages.isEmpty())
        rebuild();
    placeButtons();
}

// Handles zooming on the viewport and passes everything else on. Returning true keeps the scroll
// area from also scrolling on the same event.
bool PageViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport()) {
        switch (event->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                const double factor = wheel->angleDelta().y() > 0 ? pageviewer::kWheelStep
                                                                  : 1.0 / pageviewer::kWheelStep;
                // Equal steps in and out cancel each other: 1 goes to 1.12 and back to 1. The
                // viewer's own zoom stays unchanged until setState() is called.
                emit zoomRequested(pageviewer::clampZoom(m_state.zoom * factor));
                return true;
            }
            // Wheel events that come in during a pinch are swallowed so the page does not scroll
            // under the fingers.
            if (m_pinch.pinching())
                return true;
            break;
        }
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* touch = static_cast<QTouchEvent*>(event);
            for (const QEventPoint& p : touch->points()) {
                switch (p.state()) {
                case QEventPoint::Pressed:
                    m_pinch.down(p.id(), p.position());
                    break;
                case QEventPoint::Updated:
                    if (const std::optional<double> z = m_pinch.move(p.id(), p.position(), m_state.zoom))
                        if (m_state.mode != PreviewViewMode::grid)
                            emit zoomRequested(*z);
                    break;
                case QEventPoint::Released:
                    m_pinch.up(p.id());
                    break;
                default:
                    break;
                }
            }
            // A cancelled touch may bring no release for its points, so they are removed here;
            // otherwise the tracker would go on counting them as fingers.
            if (event->type() == QEvent::TouchCancel)
                for (const QEventPoint& p : touch->points())
                    m_pinch.up(p.id());
            // Accepting the begin event is what makes Qt deliver the updates and the end of the
            // same touch here.
            event->accept();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "moc_page_viewer.cpp"
