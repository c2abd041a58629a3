/*
 * Animates a wrapped card's scale, and optionally a shadow, in answer to hovering and pressing.
 * Events seen by the filter change the hovered and pressed flags; each change starts an animation
 * from the values drawn at that moment towards the new target, and its steps hand scale and shadow
 * to a graphics effect that does the drawing. The two public variants differ in duration, shadow
 * and whether the effect can be switched off.
 */
#include "widgets/hover_zoom.h"

#include "utils/timer_source.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

/// Draws the wrapped view scaled around its centre, with an optional soft shadow.
class HoverScaleEffect : public QGraphicsEffect {
public:
    HoverScaleEffect(double radius, QObject* parent)
        : QGraphicsEffect(parent)
        , m_radius(radius)
    {
    }
    void setState(double scale, double shadow)
    {
        m_scale = scale;
        m_shadow = shadow;
        updateBoundingRect();
        update();
    }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        // Must cover everything drawn, or the edges are cut off. The shadow reaches 18 + 8 = 26
        // outwards, and scaling adds half the growth on each side. A card of 300 by 200 gets 43,
        // while scale 1.03 needs about 31.
        const double grow = std::max(rect.width(), rect.height()) * 0.05 + 28;
        return rect.adjusted(-grow, -grow, grow, grow);
    }
    void draw(QPainter* painter) override
    {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        const QRectF box(offset, pixmap.deviceIndependentSize());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        const QPointF centre = box.center();
        // Moving the centre to the origin and back makes the scaling leave the centre in place.
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
        if (m_shadow > 0) {
            // Black at 18 %, offset 0/8, blurred about 18: stacked soft outlines.
            painter->setPen(Qt::NoPen);
            constexpr int steps = 9;
            // Nine translucent outlines, 2 apart, overlap towards the middle, so the darkness
            // builds up inwards. At full shadow each has alpha 5, from 46 / 9 cut to a whole
            // number.
            for (int i = steps; i >= 1; --i) {
                const double spread = i * 2.0;
                painter->setBrush(QColor(0, 0, 0, static_cast<int>(46 * m_shadow / steps)));
                painter->drawRoundedRect(box.translated(0, 8).adjusted(-spread, -spread, spread, spread),
                                         m_radius + spread, m_radius + spread);
            }
        }
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_radius;
    double m_scale = 1;
    double m_shadow = 0;
};

HoverPressScale::HoverPressScale(QWidget* child, double scale, int durationMs, bool shadow, double radius,
                                 QWidget* parent, TimerSource* timers)
    : QWidget(parent)
    , m_child(child)
    , m_scale(scale)
    , m_durationMs(durationMs)
    , m_withShadow(shadow)
    , m_timers(timers ? timers : &TimerSource::system())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_child)
        layout->addWidget(m_child);
    m_effect = new HoverScaleEffect(radius, this);
    setGraphicsEffect(m_effect);
}

HoverPressScale::~HoverPressScale()
{
    if (m_appFilter && qApp)
        qApp->removeEventFilter(this);
}

double HoverPressScale::targetScale() const
{
    if (m_pressed)
        return kPressedScale;
    return m_hovered ? m_scale : 1.0;
}

// Switching off returns all animation state to rest, so switching on again starts from scale 1
// without hover or press.
void HoverPressScale::setObserving(bool on)
{
    m_observing = on;
    if (on) {
        installEventFilter(this);
        // The base constructor has already set an effect, so this makes one only after an earlier
        // switch-off. Radius 0 suits HoverScale, the class here that can be switched off, which
        // also draws no shadow.
        graphicsEffect() ? void() : setGraphicsEffect(m_effect = new HoverScaleEffect(0, this));
    } else {
        removeEventFilter(this);
        if (m_appFilter) {
            qApp->removeEventFilter(this);
            m_appFilter = false;
        }
        m_hovered = false;
        m_pressed = false;
        m_timer.reset();
        m_current = 1;
        m_shadow = 0;
        // Off: the child is drawn as it is.
        setGraphicsEffect(nullptr);
        // Clearing the effect has deleted the object, so the pointer must not be kept; animation
        // steps test it before use.
        m_effect = nullptr;
    }
}

bool HoverPressScale::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_observing)
        return false;
    const QEvent::Type type = event->type();
    if (watched == this) {
        if (type == QEvent::Enter)
            setHovered(true);
        else if (type == QEvent::Leave)
            setHovered(false);
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::TouchCancel) {
        // The application filter sees presses anywhere in the program, so only those on this
        // widget or its descendants count. One click may pass here several times, which setPressed
        // absorbs by ignoring an unchanged state.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w)))
            setPressed(type == QEvent::MouseButtonPress);
    }
    // Observed only: the card and its children handle the event as always.
    return false;
}

void HoverPressScale::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // Presses land on the card's children; the application filter sees them
    // all, and is only needed while the pointer is on the card.
    if (hovered && !m_appFilter) {
        qApp->installEventFilter(this);
        m_appFilter = true;
    } else if (!hovered && m_appFilter) {
        qApp->removeEventFilter(this);
        m_appFilter = false;
        // With the application filter gone, a later release on a child would go unnoticed and
        // leave the card stuck at its pressed scale.
        m_pressed = false;
    }
    animate();
}

void HoverPressScale::setPressed(bool pressed)
{
    if (m_pressed == pressed)
        return;
    m_pressed = pressed;
    animate();
}

void HoverPressScale::animate()
{
    // Starting from what is drawn now avoids a jump when the pointer leaves halfway through
    // growing.
    m_from = m_current;
    m_shadowFrom = m_shadow;
    // Progress follows elapsed time rather than the number of ticks, so a late tick catches up.
    m_start = m_timers->now().toMSecsSinceEpoch();
    const double to = targetScale();
    const double shadowTo = m_withShadow && m_hovered ? 1.0 : 0.0;
    auto step = [this, to, shadowTo] {
        const qint64 elapsed = m_timers->now().toMSecsSinceEpoch() - m_start;
        const double t = std::clamp(double(elapsed) / m_durationMs, 0.0, 1.0);
        // Halfway through, the ease-out curve is at 0.875: growing from 1 to 1.03 has reached
        // 1.02625, while the shadow is at 0.5.
        const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        m_current = m_from + (to - m_from) * eased;
        // The shadow runs linearly.
        m_shadow = m_shadowFrom + (shadowTo - m_shadowFrom) * t;
        if (t >= 1) {
            m_current = to;
            m_shadow = shadowTo;
        }
        if (m_effect)
            m_effect->setState(m_current, m_shadow);
        if (t >= 1)
            m_timer.reset();
    };
    m_timer = m_timers->start(std::chrono::milliseconds(16), true, step);
}

HoverZoom::HoverZoom(QWidget* child, double scale, double borderRadius, QWidget* parent, TimerSource* timers)
    : HoverPressScale(child, scale, 140, true, borderRadius, parent, timers)
{
    // The base class starts with observing off, and its filter ignores events until this call.
    setObserving(true);
}

HoverScale::HoverScale(QWidget* child, double scale, bool enabled, QWidget* parent, TimerSource* timers)
    : HoverPressScale(child, scale, 130, false, 0, parent, timers)
    , m_enabled(enabled)
{
    // When disabled, this removes the effect that the base constructor has just set.
    setObserving(enabled);
}

void HoverScale::setEnabledEffect(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setObserving(enabled);
}

#include "moc_hover_zoom.cpp"
