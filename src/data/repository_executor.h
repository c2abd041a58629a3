#pragma once

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

/// Runs repository work on one worker thread, one task after another in the
/// order submitted, so writes land in the order they were issued and the UI
/// thread never waits on SQLite. Every task's result (or exception) arrives
/// through the returned QFuture; chain on it with the caller as context.
///
/// The queue is the executor's own, not a thread pool's: a pool lets a thread
/// that waits on a future run the not-yet-started task itself, out of order
/// and on the waiting (UI) thread.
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
        struct Job {
            QPromise<R> promise;
            std::decay_t<F> body;
        };
        auto job = std::make_shared<Job>(Job{QPromise<R>(), std::forward<F>(task)});
        QFuture<R> future = job->promise.future();
        job->promise.start();
        enqueue([job] {
            try {
                if constexpr (std::is_void_v<R>)
                    job->body();
                else
                    job->promise.addResult(job->body());
            } catch (...) {
                job->promise.setException(std::current_exception());
            }
            job->promise.finish();
        });
        return future;
    }

    /// True on the executor's worker thread.
    bool isWorkerThread() const { return std::this_thread::get_id() == m_worker.get_id(); }
    /// Blocks until every task submitted so far has ended (tests, shutdown).
    void waitForIdle();

private:
    void enqueue(std::function<void()> task);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::thread m_worker;
};
