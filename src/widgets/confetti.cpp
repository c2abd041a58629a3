/*
 * Throws a burst of falling pieces over a window, fades it out and removes it. celebrate() creates
 * the overlay, whose constructor computes the pieces once and starts an animation from 0 to 1. Its
 * steps reach setProgress(), which asks for a repaint, and paintEvent() works out place, angle and
 * opacity from the unchanged pieces and the progress, so no state builds up between frames.
 */
#include "widgets/confetti.h"

#include <QEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QVariantAnimation>
#include <array>
#include <cmath>
#include <numbers>

namespace {

const std::array<QRgb, 7> confettiColours{0xFFE57373, 0xFFFFB74D, 0xFFFFF176, 0xFF81C784,
                                          0xFF64B5F6, 0xFFBA68C8, 0xFF4DD0E1};

} // namespace

QList<ConfettiParticle> makeConfettiParticles(QSizeF window, bool big)
{
    const int count = big ? 80 : 36;
    const double spread = big ? 2.4 : 1.8;
    QList<ConfettiParticle> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The draws below come from this generator in a fixed order, so adding, dropping or moving
        // one changes the later values of the piece.
        QRandomGenerator rng(quint32(i * 9973 + (big ? 1 : 0)));
        ConfettiParticle p{};
        p.x = window.width() * (0.3 + 0.4 * rng.generateDouble());
        p.y = window.height() * (big ? 0.32 : 0.28);
        // Centred on -pi/2, which points up because y grows downwards. A spread of 1.8 allows 0.9
        // radians to either side, so pieces start upwards.
        const double a = (rng.generateDouble() - 0.5) * spread - std::numbers::pi / 2;
        const double s = big ? 260 + 320 * rng.generateDouble() : 200 + 220 * rng.generateDouble();
        p.vx = std::cos(a) * s;
        p.vy = std::sin(a) * s;
        p.size = 6 + 7 * rng.generateDouble();
        p.color = QColor::fromRgba(confettiColours[rng.bounded(7u)]);
        p.rotation = rng.generateDouble() * std::numbers::pi;
        p.spin = (rng.generateDouble() - 0.5) * 8;
        p.round = rng.bounded(2u) == 1;
        out.append(p);
    }
    return out;
}

ConfettiOverlay::ConfettiOverlay(bool big, QWidget* window)
    : QWidget(window)
    , m_big(big)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty("overlay", true);
    setGeometry(window->rect());
    // The layer covers the window while the burst runs, also when it is resized.
    window->installEventFilter(this);
    m_particles = makeConfettiParticles(window->size(), big);
    m_anim = new QVariantAnimation(this);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(durationMs());
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
    // The layer removes itself when the burst has ended.
    connect(m_anim, &QVariantAnimation::finished, this, &QObject::deleteLater);
    show();
    raise();
    m_anim->start();
}

bool ConfettiOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

int ConfettiOverlay::durationMs() const
{
    return m_big ? 1700 : 1200;
}

void ConfettiOverlay::setProgress(double p)
{
    if (p == m_progress)
        return;
    m_progress = p;
    update();
}

void ConfettiOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double opacity = std::clamp(1 - m_progress, 0.0, 1.0);
    // Halfway through, t is 0.7: a piece with vy -300 has risen 210 and fallen 260 * 0.49 = 127.4,
    // so it stands 82.6 pixels above its start.
    const double t = 1.4 * m_progress;
    for (const ConfettiParticle& p : m_particles) {
        QColor c = p.color;
        c.setAlphaF(float(opacity));
        painter.save();
        // Moving before turning makes the piece spin about its own centre, as the shapes are drawn
        // around (0, 0).
        painter.translate(p.x + p.vx * t, p.y + p.vy * t + 260 * t * t);
        painter.rotate((p.rotation + p.spin * t) * 180 / std::numbers::pi);
        painter.setBrush(c);
        if (p.round)
            painter.drawEllipse(QPointF(0, 0), p.size / 2, p.size / 2);
        else
            painter.drawRoundedRect(QRectF(-p.size / 2, -0.3 * p.size, p.size, 0.6 * p.size), 1.5, 1.5);
        painter.restore();
    }
}

ConfettiOverlay* celebrate(QWidget* context, bool big)
{
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    if (!window)
        return nullptr;
    // The window owns the layer, which deletes itself after the burst, so callers must not keep
    // the pointer longer.
    return new ConfettiOverlay(big, window);
}

#include "moc_confetti.cpp"
