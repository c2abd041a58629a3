/*
 * Draws a widget's content through an opening transition driven by a clock it doesn't own. Each
 * tick calls onClock, which hides the live content while the transition runs and asks for a
 * repaint. paintEvent then renders the hidden content to a pixmap and draws it with the opacity
 * and transform that openingEffectFrame computes. Once the clock reaches 1 the live widget is
 * shown again and nothing more is painted here.
 */
#include "screens/cinema/opening_effect_view.h"

#include "services/cinema/animation_clock.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

// QTransform applies products from left to right: the pivot moves to the origin, the tilt acts,
// the pivot moves back. At -1.3 rad, a point 100 below the pivot gets w ≈ 0.856 and lands about 31
// below it.
QTransform cinemaTiltX(double radians, QPointF pivot)
{
    // Flutter-style Matrix4 with entry (3, 2) = 0.0015 and a rotation about X,
    // applied to points of the plane z = 0: x' = x / w, y' = y cos / w,
    // w = 1 + 0.0015 · y · sin.
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    const QTransform tilt(1, 0, 0, 0, c, 0.0015 * s, 0, 0, 1);
    return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * tilt * QTransform::fromTranslate(pivot.x(), pivot.y());
}

// Each effect reaches the identity transform and full opacity at e = 1, so the switch back to the
// live widget causes no jump. At e = 0 the zoom scale is 0.88, and slide-up on a height of 1000
// starts 180 lower.
OpeningEffectFrame openingEffectFrame(OpeningEffect effect, double clockValue, QSizeF size)
{
    OpeningEffectFrame frame;
    if (effect == OpeningEffect::none)
        return frame;
    const double e = cinema_easing::easeOutCubic().valueForProgress(std::clamp(clockValue, 0.0, 1.0));
    frame.opacity = std::clamp(e, 0.0, 1.0);
    const QPointF centre(size.width() / 2, size.height() / 2);
    switch (effect) {
    case OpeningEffect::none:
    case OpeningEffect::fade:
        break;
    case OpeningEffect::zoom: {
        const double k = 0.88 + 0.12 * e;
        frame.transform = QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(k, k)
            * QTransform::fromTranslate(centre.x(), centre.y());
        break;
    }
    case OpeningEffect::slideUp:
        frame.transform = QTransform::fromTranslate(0, (1 - e) * 0.18 * size.height());
        break;
    case OpeningEffect::flip:
        frame.transform = cinemaTiltX((1 - e) * -1.3, QPointF(size.width() / 2, 0));
        break;
    }
    return frame;
}

OpeningEffectView::OpeningEffectView(AnimationClock& clock, OpeningEffect effect, QWidget* content, QWidget* parent)
    : QWidget(parent), m_clock(&clock), m_effect(effect), m_content(content)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_content->setParent(this);
    connect(&clock, &AnimationClock::valueChanged, this, &OpeningEffectView::onClock);
    onClock();
}

// The clock is a QPointer: if it is destroyed midway, this turns false and painting no longer
// touches it.
bool OpeningEffectView::transitioning() const
{
    return m_effect != OpeningEffect::none && m_clock && m_clock->value() < 1;
}

void OpeningEffectView::onClock()
{
    // While the effect runs the content is drawn from a snapshot; at rest it
    // is the live widget again.
    m_content->setVisible(!transitioning());
    update();
}

void OpeningEffectView::resizeEvent(QResizeEvent* event)
{
    // Sized even while hidden, because the snapshot takes its dimensions from the content.
    m_content->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

void OpeningEffectView::paintEvent(QPaintEvent*)
{
    if (!transitioning())
        return;
    const OpeningEffectFrame frame = openingEffectFrame(m_effect, m_clock->value(), size());
    // Allocated in device pixels and tagged with the ratio, so it stays sharp: 400 × 300 at ratio
    // 2 gives 800 × 600 pixels, still drawn at 400 × 300.
    QPixmap snapshot(m_content->size() * devicePixelRatioF());
    snapshot.setDevicePixelRatio(devicePixelRatioF());
    snapshot.fill(Qt::transparent);
    m_content->render(&snapshot);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(frame.opacity);
    painter.setTransform(frame.transform);
    painter.drawPixmap(0, 0, snapshot);
}

#include "moc_opening_effect_view.cpp"
