#pragma once

#include "utils/timer_source.h"

#include <QEasingCurve>
#include <QObject>
#include <chrono>
#include <memory>

/// A value running from 0 to 1 over a fixed duration (once, repeating, or
/// forth and back), ticked from a TimerSource so that tests drive it by hand.
/// The view that shows an effect owns its clock.
class AnimationClock : public QObject {
    Q_OBJECT
public:
    enum class Mode { once, repeat, pingPong };

    /// Frame interval of the ticks.
    static constexpr int kTickMs = 16;

    explicit AnimationClock(std::chrono::milliseconds duration, TimerSource& timers = TimerSource::system(),
                            QObject* parent = nullptr);
    ~AnimationClock() override;

    std::chrono::milliseconds duration() const { return m_duration; }
    void setDuration(std::chrono::milliseconds duration) { m_duration = duration; }

    /// Runs once from the current value (or `from`) to 1.
    void forward(std::optional<double> from = std::nullopt);
    /// Runs 0 → 1 again and again (`pingPong`: 0 → 1 → 0 …) from the current value.
    void repeat(bool pingPong);
    /// Stops where it is.
    void stop();
    /// Stops and jumps to `value` (0 … 1).
    void setValue(double value);
    double value() const { return m_value; }
    bool isAnimating() const { return m_timer != nullptr; }
    Mode mode() const { return m_mode; }

signals:
    void valueChanged(double value);
    /// A forward run reached 1.
    void completed();

private:
    void startTicking();
    void tick();
    void finishForward();

    std::chrono::milliseconds m_duration;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_timer;
    /// A forward run ends exactly at its duration, not at the next frame tick.
    std::unique_ptr<Timer> m_endTimer;
    Mode m_mode = Mode::once;
    double m_value = 0;
    double m_startValue = 0;
    bool m_reverse = false;
    qint64 m_startedAt = 0;
};

/// The presentation's easing curves as cubic Bézier timing functions.
namespace cinema_easing {
QEasingCurve easeOut();
QEasingCurve easeInOut();
QEasingCurve easeOutCubic();
QEasingCurve easeInOutCubic();
QEasingCurve easeOutBack();
} // namespace cinema_easing
