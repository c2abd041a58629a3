#include "data/repository_executor.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <stdexcept>
#include <vector>

TEST(RepositoryExecutor, RunsTasksInSubmissionOrderOnOneThread)
{
    RepositoryExecutor executor;
    std::vector<int> order;
    QMutex mutex;
    std::vector<QFuture<bool>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.push_back(executor.run([&, i] {
            QMutexLocker lock(&mutex);
            order.push_back(i);
            return executor.isWorkerThread();
        }));
    }
    for (auto& f : futures)
        EXPECT_TRUE(f.result());
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_FALSE(executor.isWorkerThread());
}

TEST(RepositoryExecutor, PassesResultsAndExceptionsThroughTheFuture)
{
    RepositoryExecutor executor;
    EXPECT_EQ(executor.run([] { return 41 + 1; }).result(), 42);
    auto failing = executor.run([]() -> int { throw std::runtime_error("kaputt"); });
    EXPECT_THROW(failing.result(), std::runtime_error);
    // A failed task does not stop the queue.
    EXPECT_EQ(executor.run([] { return 7; }).result(), 7);
}

TEST(RepositoryExecutor, DestructionRunsWhatIsQueued)
{
    int ran = 0;
    {
        RepositoryExecutor executor;
        for (int i = 0; i < 10; ++i)
            executor.run([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

// Waiting on a later task's future never pulls that task ahead of the ones
// before it or onto the waiting thread; waitForIdle() waits for all of them.
TEST(RepositoryExecutor, WaitingOnAFutureKeepsTheOrderAndTheWorker)
{
    RepositoryExecutor executor;
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::vector<int> order;
    QFuture<void> first = executor.run([&] {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        order.push_back(1);
    });
    QFuture<bool> second = executor.run([&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
        return executor.isWorkerThread();
    });
    std::thread opener([&] {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    });
    EXPECT_TRUE(second.result());
    opener.join();
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    std::atomic<int> done = 0;
    for (int i = 0; i < 20; ++i)
        executor.run([&] { ++done; });
    executor.waitForIdle();
    EXPECT_EQ(done.load(), 20);
}
