#pragma once

#include "utils/cancelled.h"
#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

namespace futuretask_detail {

template <class T>
struct PromiseBase {
    PromiseBase() { promise.start(); }

    QPromise<T> promise;

    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception()
    {
        promise.setException(std::current_exception());
        promise.finish();
    }
};

} // namespace futuretask_detail

/// The result of a coroutine that runs on the UI thread and hands its
/// outcome to a QFuture: a returned value or a thrown exception ends the
/// future. The coroutine starts at once and runs until its first co_await.
///
/// Coroutines take their parameters by value: a reference would dangle once
/// the caller's frame is gone.
template <class T>
class FutureTask {
public:
    struct promise_type : futuretask_detail::PromiseBase<T> {
        FutureTask get_return_object() { return FutureTask(this->promise.future()); }
        template <class U>
        void return_value(U&& value)
        {
            this->promise.addResult(std::forward<U>(value));
            this->promise.finish();
        }
    };

    QFuture<T> future() const { return m_future; }
    operator QFuture<T>() const { return m_future; }

private:
    explicit FutureTask(QFuture<T> future) : m_future(std::move(future)) {}
    QFuture<T> m_future;
};

template <>
class FutureTask<void> {
public:
    struct promise_type : futuretask_detail::PromiseBase<void> {
        FutureTask get_return_object() { return FutureTask(this->promise.future()); }
        void return_void() { this->promise.finish(); }
    };

    QFuture<void> future() const { return m_future; }
    operator QFuture<void>() const { return m_future; }

private:
    explicit FutureTask(QFuture<void> future) : m_future(std::move(future)) {}
    QFuture<void> m_future;
};

/// What an ended future gives as a value: its result, its failure rethrown,
/// or Cancelled when it ended without a result (a void one: cancelled).
template <class U>
U endedResult(QFuture<U> ended)
{
    ended.waitForFinished();  // rethrows the future's exception
    if constexpr (std::is_void_v<U>) {
        if (ended.isCanceled())
            throw Cancelled();
    } else {
        if (ended.resultCount() == 0)
            throw Cancelled();
        return ended.result();
    }
}

/// Waits for a future inside a FutureTask coroutine. The coroutine always
/// resumes from the event loop (also for a future that has already ended),
/// so a caller sees the coroutine's first step return before any later one
/// runs. When `context` is gone by then, the coroutine is dropped instead of
/// resumed and its own future ends cancelled. A failed future rethrows its
/// exception; one cancelled without a result throws Cancelled.
template <class U>
class FutureAwaiter {
public:
    FutureAwaiter(QObject* context, QFuture<U> future) : m_context(context), m_future(std::move(future)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        QPointer<QObject> context = m_context;
        auto resume = [handle, context] {
            if (!context)
                handle.destroy();
            else
                handle.resume();
        };
        if (m_future.isFinished()) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), resume, Qt::QueuedConnection);
            return;
        }
        auto* watcher = new QFutureWatcher<U>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, QCoreApplication::instance(),
                         [watcher, resume] {
                             watcher->deleteLater();
                             resume();
                         });
        watcher->setFuture(m_future);
    }

    U await_resume() { return endedResult(m_future); }

private:
    QPointer<QObject> m_context;
    QFuture<U> m_future;
};

/// `co_await awaitFuture(this, future)`: see FutureAwaiter.
template <class U>
FutureAwaiter<U> awaitFuture(QObject* context, QFuture<U> future)
{
    return FutureAwaiter<U>(context, std::move(future));
}

/// Waits for a future inside a FutureTask coroutine without a guard: a
/// future that has already ended does not suspend, so a chain of ended
/// futures (work done on the spot where there is no worker) runs to its end
/// inside the caller, without an event loop. A pending one resumes the
/// coroutine from the event loop of the thread that awaits it. The result is
/// that of endedResult. Whatever the coroutine uses must outlive it.
template <class U>
class SettledAwaiter {
public:
    explicit SettledAwaiter(QFuture<U> future) : m_future(std::move(future)) {}

    bool await_ready() const noexcept { return m_future.isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        auto* watcher = new QFutureWatcher<U>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle] {
            watcher->deleteLater();
            handle.resume();
        });
        watcher->setFuture(m_future);
    }

    U await_resume() { return endedResult(m_future); }

private:
    QFuture<U> m_future;
};

/// `co_await awaitSettled(future)`: see SettledAwaiter.
template <class U>
SettledAwaiter<U> awaitSettled(QFuture<U> future)
{
    return SettledAwaiter<U>(std::move(future));
}

template <class U>
SettledAwaiter<U> awaitSettled(const FutureTask<U>& task)
{
    return SettledAwaiter<U>(task.future());
}
