#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

class HoverScaleEffect;
class Timer;
class TimerSource;

/// Lets a card grow while hovered and shrink to 0.97 while pressed (pressing
/// wins), animated with an ease-out curve around its centre; HoverZoom adds
/// an animated shadow. Pointer events are observed only, never consumed, so
/// the card's own clicks keep working.
class HoverPressScale : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPressedScale = 0.97;

    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }
    /// The scale the animation heads for.
    double targetScale() const;
    /// The scale drawn now.
    double currentScale() const { return m_current; }
    /// 0 … 1: the share of the hover shadow drawn now.
    double shadowLevel() const { return m_shadow; }
    QWidget* child() const { return m_child; }

protected:
    HoverPressScale(QWidget* child, double scale, int durationMs, bool shadow, double radius, QWidget* parent,
                    TimerSource* timers);
    ~HoverPressScale() override;
    void setObserving(bool on);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    void setPressed(bool pressed);
    void animate();

    QWidget* m_child;
    double m_scale;
    int m_durationMs;
    bool m_withShadow;
    TimerSource* m_timers;
    HoverScaleEffect* m_effect = nullptr;
    bool m_observing = false;
    bool m_appFilter = false;
    bool m_hovered = false;
    bool m_pressed = false;
    double m_current = 1;
    double m_from = 1;
    double m_shadow = 0;
    double m_shadowFrom = 0;
    qint64 m_start = 0;
    std::unique_ptr<Timer> m_timer;
};

/// The book tile's effect: hover scale (1.03) with a shadow, 140 ms.
class HoverZoom : public HoverPressScale {
    Q_OBJECT
public:
    HoverZoom(QWidget* child, double scale = 1.03, double borderRadius = 20, QWidget* parent = nullptr,
              TimerSource* timers = nullptr);
};

/// The card effect: hover scale (1.02) without a shadow, 130 ms; switched
/// off it shows the child unchanged and observes nothing.
class HoverScale : public HoverPressScale {
    Q_OBJECT
public:
    HoverScale(QWidget* child, double scale = 1.02, bool enabled = true, QWidget* parent = nullptr,
               TimerSource* timers = nullptr);
    void setEnabledEffect(bool enabled);
    bool isEffectEnabled() const { return m_enabled; }

private:
    bool m_enabled;
};
