#pragma once

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QWidget>

class QVariantAnimation;

/// One confetti piece, fixed at creation (pixels, radians, per unit of time).
struct ConfettiParticle {
    double x, y, vx, vy, size, rotation, spin;
    QColor color;
    bool round;
    bool operator==(const ConfettiParticle&) const = default;
};

/// The pieces of one burst in a window of `window` size: 36 (small) or 80
/// (big), piece i drawn from a generator seeded with i·9973 + (1 when big),
/// so every burst of one size looks the same.
QList<ConfettiParticle> makeConfettiParticles(QSizeF window, bool big);

/// A self-removing confetti layer over the whole window; it takes no pointer
/// input, so clicks reach the views below during the burst.
class ConfettiOverlay : public QWidget {
    Q_OBJECT
public:
    ConfettiOverlay(bool big, QWidget* window);

    const QList<ConfettiParticle>& particles() const { return m_particles; }
    int durationMs() const;
    void setProgress(double p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_big;
    QList<ConfettiParticle> m_particles;
    double m_progress = 0;
    QVariantAnimation* m_anim;
};

/// A burst over the window of `context`; nothing without a window. Returns at once.
ConfettiOverlay* celebrate(QWidget* context, bool big = false);
