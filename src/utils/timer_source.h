#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

/// A running timer; destroying it or calling cancel() stops it for good.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

/// Where holders get their timers and the current time from, so that tests
/// can drive debounces, time-outs and polls with a manual clock.
class TimerSource {
public:
    virtual ~TimerSource() = default;

    /// Calls `callback` once after `delay` (or every `delay` when `repeat`).
    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds delay, bool repeat,
                                         std::function<void()> callback) = 0;

    /// The current time (UTC based, milliseconds).
    virtual QDateTime now() const = 0;

    /// Qt's event-loop timers and the system clock; one instance per process.
    static TimerSource& system();
};
