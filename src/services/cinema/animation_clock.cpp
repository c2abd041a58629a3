/*
 * Turns elapsed time into a value between 0 and 1 and offers a set of easing curves. A start notes
 * the current value and time, and each tick computes the value afresh from these two, so late
 * ticks add up no error. A forward run also has an end timer; whichever of the two timers reaches
 * the end first finishes the run.
 */
#include "services/cinema/animation_clock.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

AnimationClock::AnimationClock(std::chrono::milliseconds duration, TimerSource& timers, QObject* parent)
    : QObject(parent), m_duration(duration), m_timers(timers)
{
}

AnimationClock::~AnimationClock() = default;

void AnimationClock::forward(std::optional<double> from)
{
    if (from)
        m_value = std::clamp(*from, 0.0, 1.0);
    m_mode = Mode::once;
    m_reverse = false;
    // With nothing left to run, both signals go out before forward returns.
    if (m_value >= 1 || m_duration.count() <= 0) {
        finishForward();
        return;
    }
    startTicking();
    // Only the rest of the way is timed: from 0.25 with a duration of 400 ms, 300 ms remain.
    const auto remaining = std::chrono::milliseconds(std::llround((1 - m_value) * double(m_duration.count())));
    m_endTimer = m_timers.start(remaining, false, [this] { finishForward(); });
}

void AnimationClock::finishForward()
{
    m_timer.reset();
    m_endTimer.reset();
    m_value = 1;
    emit valueChanged(m_value);
    emit completed();
}

void AnimationClock::repeat(bool pingPong)
{
    // An end timer left from a forward run would otherwise cut the repetition short and emit
    // completed.
    m_endTimer.reset();
    m_mode = pingPong ? Mode::pingPong : Mode::repeat;
    if (m_duration.count() <= 0)
        return;
    startTicking();
}

void AnimationClock::stop()
{
    m_timer.reset();
    m_endTimer.reset();
}

// Emits valueChanged but not completed, even for a value of 1.
void AnimationClock::setValue(double value)
{
    m_timer.reset();
    m_endTimer.reset();
    m_value = std::clamp(value, 0.0, 1.0);
    emit valueChanged(m_value);
}

void AnimationClock::startTicking()
{
    m_startValue = m_value;
    m_startedAt = m_timers.now().toMSecsSinceEpoch();
    m_timer = m_timers.start(std::chrono::milliseconds(kTickMs), true, [this] { tick(); });
}

void AnimationClock::tick()
{
    const double span = double(m_duration.count());
    const double elapsed = double(m_timers.now().toMSecsSinceEpoch() - m_startedAt) / span;
    if (m_mode == Mode::once) {
        m_value = std::min(1.0, m_startValue + elapsed);
        if (m_value >= 1) {
            finishForward();
            return;
        }
        emit valueChanged(m_value);
        return;
    }
    // The repeating modes count from where they were started, in the
    // direction they were going.
    double position = (m_reverse ? 1 - m_startValue : m_startValue) + elapsed;
    if (m_mode == Mode::repeat) {
        m_value = position - std::floor(position);
    } else {
        // One cycle is 2 long, forth and back. Started at 0.5, after 0.75 of the duration the
        // position is 1.25: on the way back, 0.25 in, so the value is 0.75.
        const double cycle = std::fmod(position, 2.0);
        const bool back = (cycle >= 1) != m_reverse;
        const double inCycle = cycle >= 1 ? cycle - 1 : cycle;
        m_value = back ? 1 - inCycle : inCycle;
    }
    emit valueChanged(m_value);
}

namespace cinema_easing {

namespace {
// The curve runs from (0, 0) to (1, 1); a control point with y above 1, as in easeOutBack, lets it
// overshoot.
QEasingCurve bezierCurve(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}
} // namespace

QEasingCurve easeOut()
{
    return bezierCurve(0, 0, 0.58, 1);
}
QEasingCurve easeInOut()
{
    return bezierCurve(0.42, 0, 0.58, 1);
}
QEasingCurve easeOutCubic()
{
    return bezierCurve(0.215, 0.61, 0.355, 1);
}
QEasingCurve easeInOutCubic()
{
    return bezierCurve(0.645, 0.045, 0.355, 1);
}
QEasingCurve easeOutBack()
{
    return bezierCurve(0.175, 0.885, 0.32, 1.275);
}

} // namespace cinema_easing

#include "moc_animation_clock.cpp"
