#pragma once

#include "utils/cancelled.h"
#include "data/repository_executor.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <coroutine>
#include <exception>
#include <stdexcept>
#include <type_traits>
#include <utility>

/// Coroutines over QFuture for the sync engine: a run is a long chain of
/// backend calls, and written as straight code its failure paths (release
/// the lock, keep the cursors) stay readable.
///
/// A function returning `syncflow::Task<T>` may `co_await syncflow::settled(f)`
/// on any QFuture; it resumes on the thread of the event loop that runs the
/// UI (the waiting goes through a QFutureWatcher living there). A finished
/// future does not suspend. An exception thrown in the body fails the task's
/// future; a cancelled awaited future without an exception throws
/// `Cancelled`. Parameters are copied into the coroutine: pass
/// values, or references to objects that outlive the task.
namespace syncflow {

template <class T>
class Task;

template <class T>
struct TaskPromiseBase {
    QPromise<T> promise;

    TaskPromiseBase() { promise.start(); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception()
    {
        promise.setException(std::current_exception());
        promise.finish();
    }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& value)
    {
        this->promise.addResult(std::forward<U>(value));
        this->promise.finish();
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
    Task<void> get_return_object();
    void return_void() { promise.finish(); }
};

/// The result of a coroutine: its future, ready to hand on.
template <class T>
class Task {
public:
    using promise_type = TaskPromise<T>;

    explicit Task(QFuture<T> future) : m_future(std::move(future)) {}
    QFuture<T> future() const { return m_future; }
    operator QFuture<T>() const { return m_future; }

private:
    QFuture<T> m_future;
};

template <class T>
Task<T> TaskPromise<T>::get_return_object()
{
    return Task<T>(this->promise.future());
}

inline Task<void> TaskPromise<void>::get_return_object() { return Task<void>(promise.future()); }

template <class T>
struct FutureAwaiter {
    QFuture<T> future;

    bool await_ready() const { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto* watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle] {
            watcher->deleteLater();
            handle.resume();
        });
        watcher->setFuture(future);
    }
    T await_resume()
    {
        future.waitForFinished(); // rethrows the future's exception
        if constexpr (std::is_void_v<T>) {
            if (future.isCanceled())
                throw Cancelled();
        } else {
            if (future.resultCount() == 0)
                throw Cancelled();
            return future.result();
        }
    }
};

/// Awaits `future`; gives its result or throws its exception.
template <class T>
FutureAwaiter<T> settled(QFuture<T> future)
{
    return FutureAwaiter<T>{std::move(future)};
}

template <class T>
FutureAwaiter<T> settled(const Task<T>& task)
{
    return FutureAwaiter<T>{task.future()};
}

/// Runs `step` now and gives its outcome, failure included, as a finished future.
template <class F>
auto now(F&& step) -> QFuture<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    QPromise<R> promise;
    promise.start();
    try {
        if constexpr (std::is_void_v<R>)
            step();
        else
            promise.addResult(step());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return promise.future();
}

/// Runs `work` on the repository's worker when there is one, else now on
/// this thread (tools and tests without a worker).
template <class F>
auto onWorker(RepositoryExecutor* executor, F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
{
    if (executor)
        return executor->run(std::forward<F>(work));
    return now(work);
}

} // namespace syncflow
