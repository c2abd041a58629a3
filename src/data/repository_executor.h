#pragma once

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

/// Runs repository work on one worker thread, one task after another in the
/// order submitted, so writes land in the order they were issued and the UI
/// thread never waits on SQLite. Every task's result (or exception) arrives
/// through the returned QFuture; chain on it with the caller as context.
///
/// Code already running on the worker calls the repository directly:
/// submitting from the worker and waiting on the result would deadlock.
class RepositoryExecutor {
public:
    RepositoryExecutor();
    /// Runs every task already queued, then stops the worker.
    ~RepositoryExecutor();
    RepositoryExecutor(const RepositoryExecutor&) = delete;
    RepositoryExecutor& operator=(const RepositoryExecutor&) = delete;

    /// Queues the task; its exception, of whatever type, is rethrown as it
    /// stands by the future's result() and reaches onFailed handlers.
    template <class F>
    auto run(F&& task) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
    {
        using R = std::invoke_result_t<std::decay_t<F>>;
        // The future comes from a promise of our own, not from a pool task:
        // waiting on a pool task's future may run a task that has not started
        // yet on the waiting thread, off the worker and out of order.
        auto promise = std::make_shared<QPromise<R>>();
        auto body = std::make_shared<std::decay_t<F>>(std::forward<F>(task));
        QFuture<R> future = promise->future();
        promise->start();
        m_pool.start([promise, body] {
            try {
                if constexpr (std::is_void_v<R>)
                    (*body)();
                else
                    promise->addResult((*body)());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    /// True on the executor's worker thread.
    bool isWorkerThread() const { return QThread::currentThread() == m_worker; }
    /// Blocks until every task submitted so far has ended (tests, shutdown).
    void waitForIdle();

private:
    QThreadPool m_pool;
    QThread* m_worker = nullptr;
};
