/*
 * Backs the timer interfaces with QTimer and the system clock; each started timer belongs to the
 * caller, who may destroy it even from within its own callback.
 */
#include "utils/timer_source.h"

#include <QTimer>

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> callback)
        : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeat);
        m_timer->setInterval(delay);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, callback = std::move(callback)] {
            m_firing = true;
            // This copy outlives the object: if the callback destroys the QtTimer, the destructor
            // sets the shared flag to false, and `m_firing` must not be touched afterwards.
            auto alive = m_alive;
            callback();
            if (*alive)
                m_firing = false;
        });
        m_timer->start();
    }
    ~QtTimer() override
    {
        *m_alive = false;
        m_timer->stop();
        // The owner may drop its timer from inside the callback; the QTimer
        // is then still emitting and must outlive the emission.
        if (m_firing)
            m_timer->deleteLater();
        else
            delete m_timer;
    }
    void cancel() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    QTimer* m_timer;
    bool m_firing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class SystemTimerSource final : public TimerSource {
public:
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, bool repeat,
                                 std::function<void()> callback) override
    {
        return std::make_unique<QtTimer>(delay, repeat, std::move(callback));
    }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace

TimerSource& TimerSource::system()
{
    // Created on first use, which the language makes thread-safe; the source itself holds no
    // state, so sharing it couples nothing.
    static SystemTimerSource source;
    return source;
}
