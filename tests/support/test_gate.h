#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <condition_variable>
#include <functional>
#include <mutex>

/// A gate a worker task waits at until the test opens it; the test can also
/// wait until a number of tasks have arrived at it.
class TestGate {
public:
    /// Called by the worker: announces arrival, then waits until open.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    int arrived()
    {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_arrived = 0;
};

/// Turns this thread's event loop until `done` answers true; false when it
/// still does not after 20 s (the test then fails instead of hanging). The
/// bound is time, not turns: an idle loop turns fast, and a loaded machine
/// may need a while for a worker to finish.
inline bool spinEventsUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer guard(20'000);
    while (!guard.hasExpired()) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}
