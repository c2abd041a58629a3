#pragma once

#include "utils/timer_source.h"

#include <QEasingCurve>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

/// The presentation's pager: one view per screen. It reports the view
/// whenever its rounded position changes, so an animated move over several
/// views reports every view it passes.
class CinemaPager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CinemaPager() override = default;

    /// The view the pager rests on or is passing.
    virtual int page() const = 0;
    /// The position, fractional while a move runs.
    virtual double position() const = 0;
    virtual void animateTo(int target, std::chrono::milliseconds duration, const QEasingCurve& curve) = 0;
    virtual void jumpTo(int target) = 0;

signals:
    /// The rounded position became `view`.
    void viewReported(int view);
    /// The position moved (for views that draw the move).
    void positionChanged(double position);
};

/// A pager that moves its position over a TimerSource; the screen draws it.
class ClockPager final : public CinemaPager {
    Q_OBJECT
public:
    static constexpr int kTickMs = 16;

    ClockPager(int initialPage, TimerSource& timers, QObject* parent = nullptr);

    int page() const override { return m_reported; }
    double position() const override { return m_position; }
    void animateTo(int target, std::chrono::milliseconds duration, const QEasingCurve& curve) override;
    void jumpTo(int target) override;
    bool isMoving() const { return m_timer != nullptr; }

private:
    void setPosition(double position);
    void tick();

    TimerSource& m_timers;
    std::unique_ptr<Timer> m_timer;
    double m_position = 0;
    int m_reported = 0;
    double m_from = 0;
    int m_target = 0;
    qint64 m_startedAt = 0;
    std::chrono::milliseconds m_duration{0};
    QEasingCurve m_curve;
};
