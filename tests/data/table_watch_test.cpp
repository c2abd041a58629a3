#include "data/table_watch.h"

#include "data/repository_executor.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

const QString kWatched = QStringLiteral("watched_table");

} // namespace

// A run that ends after a newer one was started is never shown, whether it
// succeeded or failed: only the newest started run reaches the listeners.
TEST(TableWatch, AnOlderSlowerRunNeverOverwritesTheNewerOne)
{
    struct Case {
        const char* name;
        bool olderFails;
    };
    for (const Case test : {Case{"older run succeeds", false}, Case{"older run fails", true}}) {
        SCOPED_TRACE(test.name);
        RepositoryExecutor executor;
        TableChangeNotifier notifier;
        notifier.setExecutor(&executor);
        TestGate gate;
        std::atomic<int> calls = 0;
        LiveQuery<int> watch(notifier, {kWatched}, [&] {
            const int number = ++calls;
            if (number == 1) {
                gate.pass();
                if (test.olderFails)
                    throw std::runtime_error("alt und kaputt");
            }
            return number;
        });
        int updates = 0;
        int failures = 0;
        QObject::connect(&watch, &TableWatch::updated, [&] { ++updates; });
        QObject::connect(&watch, &TableWatch::failed, [&] { ++failures; });

        ASSERT_TRUE(spinEventsUntil([&] { return gate.arrived() == 1; })); // the first run hangs on the worker
        watch.runNow();
        EXPECT_EQ(watch.startedRuns(), 2u);
        gate.open();
        ASSERT_TRUE(spinEventsUntil([&] { return updates + failures > 0; }));
        executor.waitForIdle();
        QCoreApplication::processEvents();

        EXPECT_EQ(calls.load(), 2);
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(failures, 0);
        ASSERT_TRUE(watch.latest().has_value());
        EXPECT_EQ(*watch.latest(), 2);
    }
}

// The debounce comes before the query: a burst of changes closer together
// than the wait gives one query run, at the end of the wait after the last.
TEST(TableWatch, ABurstOfChangesGivesOneQueryRunAfterTheDebounce)
{
    RepositoryExecutor executor;
    TableChangeNotifier notifier;
    notifier.setExecutor(&executor);
    ManualTimerSource timers;
    std::atomic<int> calls = 0;
    LiveQuery<int> watch(notifier, {kWatched}, [&] { return ++calls; });
    watch.setDebounce(std::chrono::milliseconds(300), timers);
    int updates = 0;
    QObject::connect(&watch, &TableWatch::updated, [&] { ++updates; });
    QCoreApplication::processEvents();
    timers.advance(299);
    executor.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 0); // the first run waits as well
    timers.advance(1);
    ASSERT_TRUE(spinEventsUntil([&] { return updates == 1; }));

    for (int i = 0; i < 10; ++i) {
        notifier.announce(kWatched);
        notifier.announce(QStringLiteral("other_table"));
        QCoreApplication::processEvents();
        timers.advance(10);
    }
    notifier.announce(QStringLiteral("other_table")); // not watched: restarts nothing
    QCoreApplication::processEvents();
    timers.advance(289); // 299 ms after the last watched change
    executor.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 1);

    timers.advance(1);
    ASSERT_TRUE(spinEventsUntil([&] { return updates == 2; }));
    executor.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(*watch.latest(), 2);
    EXPECT_EQ(timers.pending(), 0);
}

// The query runs on the executor's worker, its result arrives on the watch's
// thread, and a watch deleted while its run is still on the worker hears nothing.
TEST(TableWatch, RunsOnTheWorkerAndDeliversOnItsOwnThread)
{
    RepositoryExecutor executor;
    TableChangeNotifier notifier;
    notifier.setExecutor(&executor);
    std::atomic<bool> onWorker = false;
    LiveQuery<int> watch(notifier, {kWatched}, [&] {
        onWorker = executor.isWorkerThread();
        return 7;
    });
    QThread* deliveredOn = nullptr;
    QObject::connect(&watch, &TableWatch::updated, [&] { deliveredOn = QThread::currentThread(); });
    ASSERT_TRUE(spinEventsUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_TRUE(onWorker.load());
    EXPECT_EQ(deliveredOn, QThread::currentThread());

    TestGate gate;
    int lateUpdates = 0;
    {
        auto doomed = std::make_unique<LiveQuery<int>>(notifier, QSet<QString>{kWatched}, [&] {
            gate.pass();
            return 1;
        });
        QObject::connect(doomed.get(), &TableWatch::updated, [&] { ++lateUpdates; });
        ASSERT_TRUE(spinEventsUntil([&] { return gate.arrived() == 1; }));
    }
    gate.open();
    executor.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(lateUpdates, 0);
}
