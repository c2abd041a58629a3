/*
 * Draws drifting particles whose positions and colours are pure functions of fixed random traits
 * and a looping clock value, so nothing is moved or stored between frames. The layer makes its
 * particles and clock together on first show or paint; ticks then request repaints. The preview
 * variant paints straight onto the widget, while the cinema variant paints into an image and
 * reuses it as long as the time, kind and pixel size stay the same.
 */
#include "screens/cinema/particle_layer.h"

#include "screens/cinema/effect_random.h"
#include "services/cinema/animation_clock.h"

#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Wraps a value into 0 … 1 with 1 excluded; -0.25 becomes 0.75. A tiny negative such as -1e-20
// rounds to exactly 1.0 after the subtraction, which the second line turns into 0.
double particleFrac(double v)
{
    const double f = v - std::floor(v);
    return f >= 1.0 ? 0.0 : f;
}

bool particleRises(SceneParticle kind)
{
    return kind == SceneParticle::bubbles || kind == SceneParticle::sparks || kind == SceneParticle::hearts;
}

// One full turn per cycle from the particle's own phase, so the angle at t = 1 matches t = 0 and
// the loop has no seam.
double particleAngle(const Particle& p, double t)
{
    return 2 * M_PI * t + p.phase;
}

QColor particleWithAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace

// Kind none also gets the default count, although paintParticles draws nothing for it.
int particleCount(SceneParticle kind, ParticleVariant variant)
{
    const bool cinema = variant == ParticleVariant::cinema;
    switch (kind) {
    case SceneParticle::rain:
        return cinema ? 35 : 45;
    case SceneParticle::snow:
        return cinema ? 25 : 30;
    case SceneParticle::sparks:
        return cinema ? 18 : 20;
    default:
        return cinema ? 15 : 17;
    }
}

QList<Particle> makeParticles(SceneParticle kind, ParticleVariant variant)
{
    // The seed depends on the kind alone; the variant changes only how many particles are taken
    // from the sequence.
    EffectRandom random(std::uint32_t(int(kind) + 7));
    const int count = particleCount(kind, variant);
    QList<Particle> particles;
    particles.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The order of these draws is part of the pattern: swapping or adding one shifts every
        // value after it.
        Particle p;
        p.x = random.next();
        p.y = random.next();
        p.size = random.next() + 0.5;
        p.speed = random.nextInt(3) + 1;
        p.sway = random.next() - 0.5;
        p.phase = random.next() * 2 * M_PI;
        particles.append(p);
    }
    return particles;
}

// Speed is a whole number, so each particle is back at its start when t wraps from 1 to 0. With y
// = 0.9, speed 2 and t = 0.2 the sum 1.3 wraps to 0.3, and a rising kind mirrors that to 0.7. The
// sideways swing is at most 0.5 · 0.04 = 0.02 of the width, 20 px on 1000, and wraps at the edges.
QPointF particlePosition(const Particle& particle, SceneParticle kind, double t, QSizeF size)
{
    double v = particleFrac(particle.y + particle.speed * t);
    if (particleRises(kind))
        v = 1 - v;
    const double a = particleAngle(particle, t);
    const double x = particleFrac(particle.x + particle.sway * 0.04 * std::sin(a));
    return {x * size.width(), v * size.height()};
}

QColor particleColor(const Particle& particle, SceneParticle kind, double t)
{
    switch (kind) {
    case SceneParticle::snow:
        return particleWithAlpha(0xFFFFFF, 0.85);
    case SceneParticle::leaves:
        // Speed doubles as the colour choice: 1 and 3 take the first colour, 2 the second, so a
        // leaf keeps its colour throughout.
        return QColor::fromRgba(particle.speed % 2 == 1 ? 0xCC8FB339 : 0xCCD2691E);
    case SceneParticle::sparks:
        // Pulses three whole times per cycle, between invisible and opaque, offset by the
        // particle's phase.
        return particleWithAlpha(0xFFD700, 0.5 + 0.5 * std::sin(particle.phase + 6 * M_PI * t));
    case SceneParticle::rain:
        return QColor::fromRgba(0xAFAFC8FF);
    case SceneParticle::bubbles:
        return particleWithAlpha(0xFFFFFF, 0.5);
    case SceneParticle::hearts:
        return QColor::fromRgba(0xCCFF6FA3);
    case SceneParticle::none:
        break;
    }
    return QColor(Qt::transparent);
}

void paintParticles(QPainter& painter, QSizeF size, SceneParticle kind, const QList<Particle>& particles, double t)
{
    if (kind == SceneParticle::none)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath heart;
    for (const Particle& p : particles) {
        const QPointF at = particlePosition(p, kind, t, size);
        const double m = 3 * p.size;
        const QColor colour = particleColor(p, kind, t);
        switch (kind) {
        case SceneParticle::snow:
            painter.setBrush(colour);
            painter.drawEllipse(at, m, m);
            break;
        case SceneParticle::leaves:
            painter.setBrush(colour);
            painter.save();
            painter.translate(at);
            // Turns the leaf about its own centre, as the painter has already been moved there;
            // the inner save and restore keep the turn from reaching the next leaf.
            painter.rotate(qRadiansToDegrees(particleAngle(p, t)));
            painter.drawEllipse(QPointF(0, 0), 1.2 * m, 0.5 * m);
            painter.restore();
            break;
        case SceneParticle::sparks:
            painter.setBrush(colour);
            painter.drawEllipse(at, 0.7 * m, 0.7 * m);
            break;
        case SceneParticle::rain:
            painter.setBrush(colour);
            painter.drawRect(QRectF(at.x(), at.y(), 1.4, 3 * m));
            break;
        case SceneParticle::bubbles:
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colour, 1.4));
            painter.drawEllipse(at, 1.4 * m, 1.4 * m);
            painter.setPen(Qt::NoPen);
            break;
        case SceneParticle::hearts: {
            // The outline starts at the lower tip, curves up the left side to the notch and
            // returns down the right. For size 1, m is 3 and s is 8.4, with tip and notch 0.3 · s
            // below and above the position.
            const double s = 2.8 * m;
            const double X = at.x(), Y = at.y();
            heart.clear();
            heart.moveTo(X, Y + 0.3 * s);
            heart.cubicTo(X - s, Y - 0.5 * s, X - 0.5 * s, Y - s, X, Y - 0.3 * s);
            heart.cubicTo(X + 0.5 * s, Y - s, X + s, Y - 0.5 * s, X, Y + 0.3 * s);
            heart.closeSubpath();
            painter.setBrush(colour);
            painter.drawPath(heart);
            break;
        }
        case SceneParticle::none:
            break;
        }
    }
    painter.restore();
}

ParticleLayer::ParticleLayer(SceneParticle kind, ParticleVariant variant, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_variant(variant), m_timers(timers)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// The clock is missing if the layer was never shown or painted; otherwise it is cut off before the
// members are destroyed.
ParticleLayer::~ParticleLayer()
{
    if (m_clock)
        m_clock->disconnect(this);
}

void ParticleLayer::setKind(SceneParticle kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    update();
}

// Safe to call repeatedly; only the first call has an effect. The signal is connected before the
// clock starts, so no tick is missed.
void ParticleLayer::ensureMade()
{
    if (m_clock)
        return;
    m_particles = makeParticles(m_kind, m_variant);
    m_clock = std::make_unique<AnimationClock>(kCycle, m_timers);
    connect(m_clock.get(), &AnimationClock::valueChanged, this, [this] { onTick(); });
    m_clock->repeat(false);
}

void ParticleLayer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ensureMade();
}

void ParticleLayer::onTick()
{
    const double t = m_clock->value();
    // Skips repaints when the clock reports an unchanged value. The initial -1 lies outside the
    // loop's range, so the first tick gets through.
    if (t == m_lastT)
        return;
    m_lastT = t;
    update();
}

void ParticleLayer::paintEvent(QPaintEvent*)
{
    ensureMade();
    const double t = m_clock->value();
    QPainter painter(this);
    if (m_variant == ParticleVariant::preview) {
        paintParticles(painter, QSizeF(size()), m_kind, m_particles, t);
        return;
    }
    // The presentation's copy draws a frame once onto its own image and
    // hands that over for every repaint the page beneath asks for.
    const qreal dpr = devicePixelRatioF();
    // Rounded up so the image covers a fractional edge: 333 wide at ratio 1.25 is 416.25, giving
    // 417 pixels.
    const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
    if (pixels.isEmpty())
        return;
    // The kind is compared as well, because setKind can change it while t stands still. The
    // starting values of -1 and a null image force the first drawing.
    if (m_frame.size() != pixels || t != m_frameT || m_kind != m_frameKind) {
        if (m_frame.size() != pixels)
            m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new image starts with ratio 1; setting it lets paintParticles work in widget
        // coordinates. The fill then clears the previous frame from a reused image.
        m_frame.setDevicePixelRatio(dpr);
        m_frame.fill(Qt::transparent);
        QPainter framePainter(&m_frame);
        paintParticles(framePainter, QSizeF(size()), m_kind, m_particles, t);
        m_frameT = t;
        m_frameKind = m_kind;
        ++m_framesRendered;
    }
    painter.drawImage(QPointF(0, 0), m_frame);
}

#include "moc_particle_layer.cpp"
