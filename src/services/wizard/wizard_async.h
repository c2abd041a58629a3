#pragma once

#include "utils/async.h"

#include <QFuture>
#include <QObject>
#include <utility>

/// Calls `handler(future)` on `context`'s thread once `future` has ended,
/// unless `context` is gone by then (see onFinished). A future that was
/// cancelled without a failure has no answer and is dropped as well.
template <class T, class F> void wizardWhenDone(QObject* context, QFuture<T> future, F&& handler)
{
    onFinished(std::move(future), context, [handler = std::forward<F>(handler)](QFuture<T> done) mutable {
        bool failed = false;
        try {
            done.waitForFinished();
        } catch (...) {
            failed = true;
        }
        if (!failed && done.isCanceled())
            return;
        handler(done);
    });
}
