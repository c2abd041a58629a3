#pragma once

#include "models/cinema_settings.h"

#include <QPointer>
#include <QTransform>
#include <QWidget>

class AnimationClock;

/// 3-D tilt about the horizontal axis through `pivot` with the presentation's
/// perspective entry (0.0015), as a projective 2-D transform.
QTransform cinemaTiltX(double radians, QPointF pivot);

/// How the content looks at eased progress e (0 … 1) of the opening effect.
struct OpeningEffectFrame {
    QTransform transform;
    double opacity = 1;
};
OpeningEffectFrame openingEffectFrame(OpeningEffect effect, double clockValue, QSizeF size);

/// Wraps the presentation's content in its opening effect (fade, zoom,
/// slide up, flip), redrawn with every tick of the opening clock the
/// session owns; with `none` the content shows unchanged.
class OpeningEffectView : public QWidget {
    Q_OBJECT
public:
    OpeningEffectView(AnimationClock& clock, OpeningEffect effect, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    /// True while the content is drawn through the effect.
    bool transitioning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onClock();

    QPointer<AnimationClock> m_clock;
    OpeningEffect m_effect;
    QWidget* m_content;
};
