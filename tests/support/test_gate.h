#pragma once

#include <QCoreApplication>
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
/// still does not after very many turns (the test then fails instead of hanging).
inline bool spinEventsUntil(const std::function<bool()>& done, int maxTurns = 200000)
{
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}
