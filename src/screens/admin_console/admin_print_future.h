#pragma once

#include "utils/future_task.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <type_traits>

namespace printadmin {

/// Runs `handler(future)` on the UI thread once `future` has ended, but only
/// while `context` still exists: an answer that arrives after the tab has
/// closed is dropped. A future that ended without a result and without an
/// error is handed on as failed with Cancelled.
template <class V, class F>
void whenDone(QObject* context, QFuture<V> future, F handler)
{
    QPointer<QObject> guard(context);
    auto run = [guard, future, handler]() mutable {
        if (!guard)
            return;
        if constexpr (!std::is_void_v<V>) {
            if (future.resultCount() == 0) {
                try {
                    future.waitForFinished();
                } catch (...) {
                    handler(future);
                    return;
                }
                handler(QtFuture::makeExceptionalFuture<V>(std::make_exception_ptr(Cancelled())));
                return;
            }
        }
        handler(future);
    };
    if (future.isFinished()) {
        QMetaObject::invokeMethod(context, run, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QFutureWatcher<V>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, QCoreApplication::instance(), [watcher, run]() mutable {
        watcher->deleteLater();
        run();
    });
    watcher->setFuture(future);
}

}  // namespace printadmin
