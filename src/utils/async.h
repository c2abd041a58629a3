#pragma once

// The program's words for work that ends later, in one place:
//  - runWorkerTask: a function on the worker pool (or a pool of its own),
//    its exception intact;
//  - onFinished: a continuation on the UI thread while a guard lives; in
//    it, cancelledWithoutFailure spots a future without an answer and
//    endedResult reads one (result, failure rethrown, or Cancelled);
//    onAnswered: the result alone, at once when it is there or comes;
//  - FutureTask and awaitFuture: a coroutine that awaits futures one after
//    the other and resumes from the event loop while its context lives;
//    awaitSettled: the same without a guard, and an ended future does not
//    suspend (steps done on the spot finish inside the caller);
//  - answerLater: a callback's answer (a dialog's, once it closes) as a
//    future a coroutine can await;
//  - Cancelled: the one type for work that stopped because it was asked to.
// Database work runs through the repository executor (data/), which this
// layer cannot name. None of these nests an event loop: an answer arrives
// through the loop the program already runs, so no slot is re-entered while
// it waits.

#include "utils/cancelled.h"
#include "utils/future_task.h"
#include "utils/worker_task.h"

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <memory>
#include <utility>

/// Calls `f(future)` from the event loop once `future` has ended (also for
/// one that has ended already, never inside the caller), but only while
/// `guard` exists: the watcher belongs to `guard`, so an answer that arrives
/// after it has gone is dropped and nothing is left waiting for it. Without a
/// guard (nullptr) `f` always runs. `f` sees the future as it ended: with its
/// result, its failure (rethrown by waitForFinished) or cancelled.
template <class T, class F>
void onFinished(QFuture<T> future, QObject* guard, F f)
{
    auto* watcher = new QFutureWatcher<T>(guard);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, f = std::move(f)]() mutable {
        watcher->deleteLater();
        f(watcher->future());
    });
    watcher->setFuture(std::move(future));
}

/// Calls `f(result)` once `future` has a result, while `guard` lives
/// (without a guard: always): at once when it has one already (an answer
/// given on the spot), else as it ends, inside the code that ends it when
/// that runs on `guard`'s thread (a dialog's answer goes on before the
/// dialog's own closing is over, also during shutdown), otherwise from the
/// event loop of `guard`'s thread. A future that ends without a result
/// (cancelled or failed) calls nothing.
template <class T, class F>
void onAnswered(QFuture<T> future, QObject* guard, F f)
{
    if (future.isFinished()) {
        if (future.resultCount() > 0)
            f(future.result());
        return;
    }
    const bool guarded = guard != nullptr;
    future.then([held = QPointer<QObject>(guard), guarded, f = std::move(f)](T answer) mutable {
        if (guarded && !held)
            return;
        QObject* target = guarded ? held.data() : QCoreApplication::instance();
        if (!target || QThread::currentThread() == target->thread()) {
            f(std::move(answer));
            return;
        }
        QMetaObject::invokeMethod(
            target,
            [held, guarded, f = std::move(f), answer = std::move(answer)]() mutable {
                if (!guarded || held)
                    f(std::move(answer));
            },
            Qt::QueuedConnection);
    });
}

/// Whether an ended future was cancelled without a failure: its work was
/// asked to stop or dropped its promise, so there is no answer to show and a
/// continuation that only handles answers and failures leaves it alone.
template <class T>
bool cancelledWithoutFailure(QFuture<T> ended)
{
    try {
        ended.waitForFinished();
    } catch (...) {
        return false;
    }
    return ended.isCanceled();
}

/// A future that ends with the value `ask` hands the callback it is given,
/// so a coroutine awaits a dialog's answer instead of waiting in the dialog's
/// own loop. A callback dropped unanswered (its dialog gone) leaves the
/// future cancelled.
template <class T, class Ask>
QFuture<T> answerLater(Ask&& ask)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    std::forward<Ask>(ask)([promise](T answer) {
        promise->addResult(std::move(answer));
        promise->finish();
    });
    return future;
}
