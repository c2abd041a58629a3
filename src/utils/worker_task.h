#pragma once

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>

/// Runs `work` on the global thread pool. Unlike a plain QtConcurrent::run,
/// whatever it throws reaches the future unchanged (not wrapped in
/// QUnhandledException), so callers catch the real error type.
template <class T, class Work>
QFuture<T> runWorkerTask(Work work)
{
    return QtConcurrent::run([work = std::move(work)](QPromise<T>& promise) {
        try {
            promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}
