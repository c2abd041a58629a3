/*
 * Exercises a queue that runs submitted callables one at a time on its own worker thread: their
 * order and thread, how results and exceptions come back through the future, and what destruction
 * does with waiting tasks. Each test builds its own executor, so no queue state carries over.
 */
#include "data/repository_executor.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QSemaphore>
#include <stdexcept>
#include <thread>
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
    // result() blocks until its task is done, so `order` can be read below without the mutex.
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
        // The inner scope forces the destructor to run before the check; `ran` is declared outside
        // it because queued tasks still write to it during destruction.
        RepositoryExecutor executor;
        for (int i = 0; i < 10; ++i)
            executor.run([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

TEST(RepositoryExecutor, WaitingOnAQueuedTaskLeavesItToTheWorker)
{
    RepositoryExecutor executor;
    QSemaphore gate;
    std::vector<int> order;
    auto first = executor.run([&] {
        gate.acquire();
        order.push_back(1);
    });
    // Reports the thread it ran on, so being taken over by the waiting thread would yield false.
    auto second = executor.run([&] {
        order.push_back(2);
        return executor.isWorkerThread();
    });
    // The worker is held in the first task while this thread waits on the
    // second: the wait must not run the second task here, ahead of the first.
    std::thread opener([&] { gate.release(); });
    EXPECT_TRUE(second.result());
    opener.join();
    first.waitForFinished();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
