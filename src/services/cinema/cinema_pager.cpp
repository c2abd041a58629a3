/*
 * Moves a position between views by the clock and publishes it. animateTo stores where and when
 * the move starts and sets a timer, tick turns the elapsed time into an eased position, and
 * setPosition emits it along with the views crossed. jumpTo takes the same last step without a
 * timer.
 */
#include "services/cinema/cinema_pager.h"

#include <algorithm>
#include <cmath>

ClockPager::ClockPager(int initialPage, TimerSource& timers, QObject* parent)
    : CinemaPager(parent), m_timers(timers), m_position(initialPage), m_reported(initialPage)
{
}

void ClockPager::animateTo(int target, std::chrono::milliseconds duration, const QEasingCurve& curve)
{
    if (duration.count() <= 0) {
        jumpTo(target);
        return;
    }
    // Starting at the current position lets a new move take over midway without a jump.
    m_from = m_position;
    m_target = target;
    m_duration = duration;
    m_curve = curve;
    m_startedAt = m_timers.now().toMSecsSinceEpoch();
    m_timer = m_timers.start(std::chrono::milliseconds(kTickMs), true, [this] { tick(); });
}

void ClockPager::jumpTo(int target)
{
    m_timer.reset();
    setPosition(target);
}

void ClockPager::tick()
{
    const double t = std::clamp(double(m_timers.now().toMSecsSinceEpoch() - m_startedAt) / double(m_duration.count()),
                                0.0, 1.0);
    if (t >= 1) {
        // Dropped before the last signals go out, so a slot that calls animateTo keeps its new
        // timer.
        m_timer.reset();
        setPosition(m_target);
        return;
    }
    setPosition(m_from + (m_target - m_from) * m_curve.valueForProgress(t));
}

void ClockPager::setPosition(double position)
{
    m_position = position;
    emit positionChanged(position);
    const int rounded = int(std::lround(position));
    if (rounded == m_reported)
        return;
    // A fast tick may skip views; each one passed is still reported, in order.
    const int step = rounded > m_reported ? 1 : -1;
    // From view 1, a position of 3.6 rounds to 4 and reports 2, 3 and 4.
    while (m_reported != rounded) {
        m_reported += step;
        emit viewReported(m_reported);
    }
}

#include "moc_cinema_pager.cpp"
