#pragma once

#include "services/pod/pod_models.h"
#include "utils/async.h"

#include <QFuture>
#include <QPromise>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

/// The small future plumbing of the print services: every step runs through
/// onFinished without a guard, so from the event loop on the UI thread and
/// never inside its caller, and a failure travels on unchanged.
namespace podasync {

/// A started promise shared between the steps of one operation.
template <class T>
std::shared_ptr<QPromise<T>> promise()
{
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}

/// The failure an ended future carries; one cancelled without a result
/// counts as broken off.
template <class T>
std::exception_ptr failureOf(QFuture<T>& future)
{
    try {
        future.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    bool missing = future.isCanceled();
    if constexpr (!std::is_void_v<T>)
        missing = future.resultCount() == 0;
    if (missing)
        return std::make_exception_ptr(
            PodException(QStringLiteral("Die Anfrage an den Druckdienst wurde abgebrochen.")));
    return {};
}

/// The future of `fn(result)`; a failure of `future` or an exception thrown
/// by `fn` fails it.
template <class R, class T, class F>
QFuture<R> then(QFuture<T> future, F fn)
{
    auto p = promise<R>();
    QFuture<R> out = p->future();
    onFinished(std::move(future), nullptr, [p, fn = std::move(fn)](QFuture<T> done) mutable {
        if (std::exception_ptr error = failureOf(done)) {
            p->setException(error);
        } else {
            try {
                if constexpr (std::is_void_v<R>) {
                    if constexpr (std::is_void_v<T>)
                        fn();
                    else
                        fn(done.result());
                } else if constexpr (std::is_void_v<T>) {
                    p->addResult(fn());
                } else {
                    p->addResult(fn(done.result()));
                }
            } catch (...) {
                p->setException(std::current_exception());
            }
        }
        p->finish();
    });
    return out;
}

/// Like then(), for a step that answers a further future.
template <class R, class T, class F>
QFuture<R> chain(QFuture<T> future, F fn)
{
    auto p = promise<R>();
    QFuture<R> out = p->future();
    onFinished(std::move(future), nullptr, [p, fn = std::move(fn)](QFuture<T> done) mutable {
        QFuture<R> next;
        if (std::exception_ptr error = failureOf(done)) {
            p->setException(error);
            p->finish();
            return;
        }
        try {
            next = fn(done);
        } catch (...) {
            p->setException(std::current_exception());
            p->finish();
            return;
        }
        onFinished(std::move(next), nullptr, [p](QFuture<R> last) {
            if (std::exception_ptr error = failureOf(last))
                p->setException(error);
            else if constexpr (!std::is_void_v<R>)
                p->addResult(last.result());
            p->finish();
        });
    });
    return out;
}

/// A future that has already succeeded with `value`.
template <class T>
QFuture<T> ready(T value)
{
    auto p = promise<T>();
    p->addResult(std::move(value));
    p->finish();
    return p->future();
}

} // namespace podasync
