/*
 * Shows a magnified picture of a live child widget in the hover layer. Entering creates an entry
 * and renders the child into a pixmap, which a small view inside the entry paints. Whenever the
 * child repaints itself while a copy is shown, a queued refresh renders it again. Two flags keep
 * this loop in check: one ignores paint events caused by the rendering itself, the other merges
 * several requests into one.
 */
#include "widgets/hover_widget_zoom.h"

#include "widgets/hover_overlay.h"
#include "widgets/widget_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace hoverzoom {

QRect placeCopy(QSize overlay, const QRect& view, double scale)
{
    const int W = overlay.width();
    const int H = overlay.height();
    // The 16 is a margin of 8 on both sides of the picture. A view 200 wide at scale 1.5 gives
    // 316, cut down if the overlay is narrower.
    const double z = std::clamp(view.width() * scale + 16, 0.0, std::max(0.0, double(W - 16)));
    const int Z = static_cast<int>(std::lround(z));
    // In an overlay 1000 wide, a copy of 316 beside a view at left 100, 200 wide, starts at 312.
    // With the view at 700 it would end at 1228, past 992, so it moves to the left side and starts
    // at 372.
    int left = view.left() + view.width() + 12;
    if (left + Z > W - 8)
        left = view.left() - 12 - Z;
    left = std::clamp(left, 8, std::max(8, W - Z - 8));
    const int top = std::clamp(view.top(), 8, std::max(8, H - 8));
    return QRect(left, top, Z, std::max(0, H - top - 8));
}

} // namespace hoverzoom

namespace {

/// The raised surface with the child's picture, scaled down as a whole when
/// it would be taller than its room.
class HoverZoomCopyView : public QWidget {
public:
    explicit HoverZoomCopyView(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("hoverZoomCopy"));
    }
    QPixmap picture;
    double shrink = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(shrink, shrink);
        // The widget already has its shrunk size while the painter is scaled, so dividing gives
        // the full surface: 400 high at 0.5 is painted as 800.
        const QRectF surface(0, 0, width() / shrink, height() / shrink);
        QPainterPath clip;
        clip.addRoundedRect(surface, 14, 14);
        p.setClipPath(clip);
        p.fillRect(surface, uicolor::surface(this));
        p.drawPixmap(QPointF(8, 8), picture);
    }
};

} // namespace

HoverWidgetZoom::HoverWidgetZoom(QWidget* child, double scale, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_scale(scale)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child) {
        layout->addWidget(m_child);
        m_child->installEventFilter(this);
    }
    installEventFilter(this);
}

HoverWidgetZoom::~HoverWidgetZoom()
{
    // The entry belongs to the hover layer and would outlive this widget.
    removeCopy();
}

void HoverWidgetZoom::setEnabledZoom(bool enabled)
{
    m_enabled = enabled;
    if (!enabled)
        removeCopy();
}

QWidget* HoverWidgetZoom::copyEntry() const
{
    return m_entry.data();
}

bool HoverWidgetZoom::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::Enter)
            showCopy();
        else if (event->type() == QEvent::Leave)
            removeCopy();
    } else if (watched == m_child && event->type() == QEvent::Paint && !m_drawing) {
        // The child drew new content: the copy follows.
        refresh();
    }
    return false;
}

void HoverWidgetZoom::hideEvent(QHideEvent* event)
{
    removeCopy();
    QWidget::hideEvent(event);
}

void HoverWidgetZoom::showCopy()
{
    if (!m_enabled || m_entry || !m_child)
        return;
    if (width() <= 0 || height() <= 0 || width() >= m_maxChildWidth)
        return;
    HoverOverlayLayer* layer = HoverOverlayLayer::of(this);
    if (!layer || layer->width() <= 0 || layer->height() <= 0)
        return;
    layer->bringToFront();
    auto* entry = new HoverOverlayEntry(layer);
    entry->setShadow(80, 24);
    auto* layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HoverZoomCopyView(entry));
    // Must be set before painting, which returns early without an entry. Showing follows last, so
    // the copy appears with its picture and place ready.
    m_entry = entry;
    paintCopy();
    entry->show();
    entry->raise();
}

void HoverWidgetZoom::paintCopy()
{
    if (!m_entry || !m_child)
        return;
    HoverOverlayLayer* layer = HoverOverlayLayer::of(this);
    const QRect view(mapTo(layer->parentWidget(), QPoint(0, 0)), size());
    const QRect room = hoverzoom::placeCopy(layer->size(), view, m_scale);
    const double inner = std::max(1, room.width() - 16);
    // Derived from the width really available, not from the wanted scale: a child 200 wide gets
    // 1.5 in a room of 316 but only 1.0 in a room of 216.
    const double fill = inner / std::max(1, m_child->width());
    const QSize pictureSize(static_cast<int>(std::lround(m_child->width() * fill)),
                            static_cast<int>(std::lround(m_child->height() * fill)));
    const double dpr = devicePixelRatioF();
    // Allocated in device pixels, so a picture of 300 by 180 takes 600 by 360 at a ratio of 2 and
    // stays sharp.
    QPixmap picture(pictureSize * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        // Rendering sends the child a paint event that passes this object's filter; without the
        // flag each copy would request the next one without end.
        m_drawing = true;
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(fill, fill);
        m_child->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        m_drawing = false;
        ++m_draws;
    }
    // With a picture 600 high the full height is 616; in a room of 492 the copy shrinks to about
    // 0.8, and its width goes from 316 to 252.
    const int fullHeight = pictureSize.height() + 16;
    // Never scaled up, only down into the room below the top edge.
    const double shrink = fullHeight > room.height() && fullHeight > 0 ? double(room.height()) / fullHeight : 1.0;
    // Looked up by name as a plain widget, since the view class has no Q_OBJECT of its own for a
    // typed search.
    auto* copy = static_cast<HoverZoomCopyView*>(m_entry->findChild<QWidget*>(QStringLiteral("hoverZoomCopy")));
    copy->picture = picture;
    copy->shrink = shrink;
    m_entry->setGeometry(room.left(), room.top(), static_cast<int>(std::lround(room.width() * shrink)),
                         static_cast<int>(std::lround(fullHeight * shrink)));
    copy->update();
}

void HoverWidgetZoom::refresh()
{
    if (!m_entry || m_refreshQueued)
        return;
    // Further requests before the timer fires are covered by the one already queued. The copy may
    // be gone by then, which painting checks for itself.
    m_refreshQueued = true;
    // After the child has been laid out and drawn with its new inputs.
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        paintCopy();
    });
}

void HoverWidgetZoom::removeCopy()
{
    if (m_entry)
        delete m_entry.data();
    m_entry = nullptr;
}

#include "moc_hover_widget_zoom.cpp"
