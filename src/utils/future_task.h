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

    U await_resume()
    {
        m_future.waitForFinished();  // rethrows the future's exception
        if constexpr (std::is_void_v<U>) {
            if (m_future.isCanceled())
                throw Cancelled();
        } else {
            if (m_future.resultCount() == 0)
                throw Cancelled();
            return m_future.result();
        }
    }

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
