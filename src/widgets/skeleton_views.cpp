/*
 * Paints shimmering placeholders and lays them out as a grid of tiles. The first showing of a
 * placeholder starts a repeating timer; each tick turns the elapsed time into a phase, and the
 * repaint shifts a gradient by it. The grid makes its tiles once and places them again on each
 * resize. Its height and its tile positions come from the same column arithmetic, so they agree at
 * any width.
 */
#include "widgets/skeleton_views.h"

#include "utils/timer_source.h"
#include "widgets/widget_texts.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSkeletonGridMaxTile = 245;
constexpr int kSkeletonGridGap = 16;
constexpr double kSkeletonGridAspect = 0.74;
constexpr int kSkeletonGridSide = 20;
constexpr int kSkeletonGridTop = 16;
constexpr int kSkeletonGridBottom = 96;

struct SkeletonGridColumns {
    int columns;
    double tileWidth;
};

// Width 1068 leaves 1028 usable, and 1044 / 261 gives exactly 4 columns of 245 px; at 1069 the
// quotient passes 4, so 5 columns of 193 px result. Widths up to 40 give one column of zero width,
// so callers can always divide by the column count.
SkeletonGridColumns skeletonGridColumns(int width)
{
    const double usable = std::max(0, width - 2 * kSkeletonGridSide);
    // The fewest columns that keep every tile at most 245 px wide:
    // (usable - gap (n - 1)) / n <= max  <=>  n >= (usable + gap) / (max + gap).
    const int columns = std::max(1, int(std::ceil((usable + kSkeletonGridGap) / (kSkeletonGridMaxTile + kSkeletonGridGap))));
    const double tile = std::max(0.0, (usable - kSkeletonGridGap * (columns - 1)) / columns);
    return {columns, tile};
}

} // namespace

// A given `timers` is kept by reference and must outlive the widget.
Skeleton::Skeleton(std::optional<int> width, std::optional<int> height, double radius, QWidget* parent,
                   TimerSource* timers)
    : QWidget(parent)
    , m_radius(radius)
    , m_timers(timers ? *timers : TimerSource::system())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(width ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  height ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    if (width)
        setFixedWidth(*width);
    if (height)
        setFixedHeight(*height);
}

// Defined here because the header only declares Timer, and unique_ptr needs the whole type to
// delete it.
Skeleton::~Skeleton() = default;

void Skeleton::setPhase(double t)
{
    // Wraps any value into one period: 1.25 becomes 0.25, -0.25 becomes 0.75 and 1 becomes 0.
    m_t = t - std::floor(t);
    update();
}

bool Skeleton::isAnimating() const
{
    return m_timer && m_timer->isActive();
}

void Skeleton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_timer)
        return;
    // Starts with the first showing and repeats until the placeholder is removed.
    m_startMs = m_timers.now().toMSecsSinceEpoch();
    m_timer = m_timers.start(std::chrono::milliseconds(16), true, [this] { advance(); });
}

void Skeleton::advance()
{
    // The phase follows the clock, not the number of ticks, so late ticks skip ahead instead of
    // slowing the band: 1500 ms gives 300 / 1200 = 0.25.
    const qint64 elapsed = m_timers.now().toMSecsSinceEpoch() - m_startMs;
    setPhase(double(elapsed % kPeriodMs) / kPeriodMs);
}

void Skeleton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = palette().color(QPalette::Base);  // the highest surface container
    const QColor highlight = uicolor::surface(this);
    const QRectF r = rect();
    // The shift runs from -1.5 to 1.5 widths, which puts the band's centre at -1 width at phase 0
    // and at 2 widths near phase 1. Both lie outside the shape, so the jump back to 0 is not seen.
    const double shift = shimmerShift(m_t) * r.width();
    // Beyond its ends the gradient keeps the base colour (pad spread).
    QLinearGradient g(QPointF(r.left() + shift, 0), QPointF(r.right() + shift, 0));
    g.setColorAt(0.35, base);
    g.setColorAt(0.5, highlight);
    g.setColorAt(0.65, base);
    QPainterPath shape;
    shape.addRoundedRect(r, m_radius, m_radius);
    p.fillPath(shape, g);
}

SkeletonBookGrid::SkeletonBookGrid(int count, QWidget* parent, TimerSource* timers)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < std::max(0, count); ++i) {
        // No fixed size is given, as it would override the geometry set in resizeEvent.
        auto* tile = new Skeleton(std::nullopt, std::nullopt, 20, this, timers);
        m_tiles.append(tile);
    }
}

QList<QRect> SkeletonBookGrid::tileRects(int width, int count)
{
    const SkeletonGridColumns grid = skeletonGridColumns(width);
    const double tileHeight = grid.tileWidth / kSkeletonGridAspect;
    QList<QRect> rects;
    for (int i = 0; i < count; ++i) {
        const int col = i % grid.columns;
        const int row = i / grid.columns;
        const double x = kSkeletonGridSide + col * (grid.tileWidth + kSkeletonGridGap);
        const double y = kSkeletonGridTop + row * (tileHeight + kSkeletonGridGap);
        // Rounding happens only here, from exact positions, so errors do not add up across columns
        // or rows.
        rects.append(QRectF(x, y, grid.tileWidth, tileHeight).toRect());
    }
    return rects;
}

int SkeletonBookGrid::gridHeight(int width, int count)
{
    // Without this, zero rows would subtract a gap below.
    if (count <= 0)
        return kSkeletonGridTop + kSkeletonGridBottom;
    const SkeletonGridColumns grid = skeletonGridColumns(width);
    // Rounds up: 9 tiles in 4 columns take 12 / 4 = 3 rows.
    const int rows = (count + grid.columns - 1) / grid.columns;
    const double tileHeight = grid.tileWidth / kSkeletonGridAspect;
    return int(std::ceil(kSkeletonGridTop + rows * tileHeight + (rows - 1) * kSkeletonGridGap + kSkeletonGridBottom));
}

QSize SkeletonBookGrid::sizeHint() const
{
    // The widest grid that still has four columns, 1068 px.
    const int w = 4 * kSkeletonGridMaxTile + 3 * kSkeletonGridGap + 2 * kSkeletonGridSide;
    return {w, heightForWidth(w)};
}

void SkeletonBookGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QList<QRect> rects = tileRects(width(), int(m_tiles.size()));
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setGeometry(rects[i]);
}

#include "moc_skeleton_views.cpp"
