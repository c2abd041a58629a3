/*
 * Runs queued tasks one at a time on a single thread: enqueue() appends under the mutex and wakes
 * loop(), which takes the oldest task and runs it.
 */
#include "data/repository_executor.h"

RepositoryExecutor::RepositoryExecutor() : m_worker([this] { loop(); }) {}

RepositoryExecutor::~RepositoryExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void RepositoryExecutor::waitForIdle()
{
    run([] {}).waitForFinished();
}

void RepositoryExecutor::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void RepositoryExecutor::loop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping drains the queue first: a queued write is never dropped.
            if (m_queue.empty())
                return;
            // The task is moved out under the lock but runs after its release, so a running task
            // can itself enqueue without deadlock.
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
}
