#pragma once

#include "models/cinema_settings.h"
#include "utils/timer_source.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>
#include <chrono>
#include <memory>

class AnimationClock;
class QPainter;

/// Which copy of the particle effect: the presentation's (fewer particles,
/// frames kept on a layer of their own) or the designer's preview.
enum class ParticleVariant { cinema, preview };

/// One particle, fixed when made.
struct Particle {
    double x = 0;     ///< start, 0 … 1 of the width
    double y = 0;     ///< start, 0 … 1 of the height
    double size = 1;  ///< 0.5 … 1.5; the drawing unit is 3 × size pixels
    int speed = 1;    ///< crossings per clock cycle: 1, 2 or 3
    double sway = 0;  ///< -0.5 … 0.5
    double phase = 0; ///< 0 … 2π
};

/// How many particles a kind has in a copy (rain 35/45, snow 25/30, sparks 18/20, other 15/17).
int particleCount(SceneParticle kind, ParticleVariant variant);
/// The particles of a kind: seed = the kind's index + 7, draws in a fixed order.
QList<Particle> makeParticles(SceneParticle kind, ParticleVariant variant);
/// Where a particle is drawn at clock value t on a layer of `size`.
QPointF particlePosition(const Particle& particle, SceneParticle kind, double t, QSizeF size);
/// The colour a particle is drawn in at clock value t.
QColor particleColor(const Particle& particle, SceneParticle kind, double t);
/// Paints one frame of all particles.
void paintParticles(QPainter& painter, QSizeF size, SceneParticle kind, const QList<Particle>& particles, double t);

/// Snow, leaves, sparks, rain, bubbles or hearts drifting over the whole
/// layer on a 16 s loop; the layer takes no pointer input. The clock and the
/// particles are made at the first frame; a later change of kind keeps the
/// particles and changes only how they are drawn.
class ParticleLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCycle{16000};

    ParticleLayer(SceneParticle kind, ParticleVariant variant, TimerSource& timers = TimerSource::system(),
                  QWidget* parent = nullptr);
    ~ParticleLayer() override;

    SceneParticle kind() const { return m_kind; }
    void setKind(SceneParticle kind);
    ParticleVariant variant() const { return m_variant; }
    /// Empty before the first frame.
    const QList<Particle>& particles() const { return m_particles; }
    /// Null before the first frame.
    AnimationClock* clock() const { return m_clock.get(); }
    /// Frames painted onto the layer's own image (the presentation's copy).
    int framesRendered() const { return m_framesRendered; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ensureMade();
    void onTick();

    SceneParticle m_kind;
    ParticleVariant m_variant;
    TimerSource& m_timers;
    std::unique_ptr<AnimationClock> m_clock;
    QList<Particle> m_particles;
    double m_lastT = -1;
    QImage m_frame;
    double m_frameT = -1;
    SceneParticle m_frameKind = SceneParticle::none;
    int m_framesRendered = 0;
};
