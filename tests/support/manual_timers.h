/*
 * Simulated time, kept as a millisecond offset that is added to a fixed start date. The source and
 * the handle given to the caller share one record per timer, so cancelling or dropping the handle
 * just clears a flag that advance() reads. Callbacks run inside advance(), on its caller's stack,
 * with the clock standing at their due time. Inactive records stay in the list until advance()
 * ends, so the query methods skip them.
 */
#pragma once

#include "utils/timer_source.h"

#include <QDateTime>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

/// A TimerSource driven by hand: time moves only through advance().
class ManualTimerSource final : public TimerSource {
public:
    explicit ManualTimerSource(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC))
        : m_now(std::move(start))
    {
    }

    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, bool repeat,
                                 std::function<void()> callback) override
    {
        auto entry = std::make_shared<Entry>();
        entry->due = m_elapsed + delay.count();
        entry->interval = delay.count();
        entry->repeat = repeat;
        entry->callback = std::move(callback);
        m_entries.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    QDateTime now() const override { return m_now.addMSecs(m_elapsed); }

    /// Moves the clock forward, firing every timer that falls due on the way, in time order.
    void advance(qint64 ms)
    {
        const qint64 target = m_elapsed + ms;
        // Each round searches the list afresh, because a callback may start or cancel timers and
        // so change m_entries.
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : m_entries) {
                // The strict comparison lets the timer started first win a tie; one due exactly at
                // the target still fires.
                if (e->active && e->due <= target && (!next || e->due < next->due))
                    next = e;
            }
            if (!next)
                break;
            // Set before the callback, so that a timer started in it counts from here: during
            // advance(250), a callback at 100 that starts a 50 ms timer gets it fired at 150 in
            // the same call.
            m_elapsed = next->due;
            // Done before the callback, so that a cancel from within it holds. The step of at
            // least 1 keeps a repeating timer with interval 0 from staying due at the same moment
            // and looping for ever.
            if (next->repeat)
                next->due += std::max<qint64>(1, next->interval);
            else
                next->active = false;
            auto callback = next->callback;
            callback();
        }
        m_elapsed = target;
        std::erase_if(m_entries, [](const auto& e) { return !e->active; });
    }

    /// Number of timers still waiting to fire.
    int pending() const
    {
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [](const auto& e) { return e->active; }));
    }

    /// Milliseconds until the next waiting timer fires; none when none waits.
    std::optional<qint64> nextDueIn() const
    {
        std::optional<qint64> due;
        for (const auto& e : m_entries) {
            if (e->active && (!due || e->due < *due))
                due = e->due;
        }
        if (due)
            *due -= m_elapsed;
        return due;
    }

private:
    struct Entry {
        qint64 due = 0;
        qint64 interval = 0;
        bool repeat = false;
        bool active = true;
        std::function<void()> callback;
    };
    class Handle final : public Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        // The caller must keep the handle for as long as the timer should fire.
        ~Handle() override { m_entry->active = false; }
        void cancel() override { m_entry->active = false; }
        bool isActive() const override { return m_entry->active; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    QDateTime m_now;
    qint64 m_elapsed = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};
