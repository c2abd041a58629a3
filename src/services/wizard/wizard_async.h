#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <utility>

/// Calls `handler(future)` on `context`'s thread once `future` has ended,
/// unless `context` is gone by then: the watcher belongs to `context`, so a
/// late answer never reaches a closed view. (A continuation with a context
/// that dies first must not be left waiting on the future.) A future that
/// was cancelled without a failure has no answer and is dropped as well.
template <class T, class F> void wizardWhenDone(QObject* context, QFuture<T> future, F&& handler)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, handler = std::forward<F>(handler)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> done = watcher->future();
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
    watcher->setFuture(future);
}
