#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>

/// Runs this thread's event loop until the future has ended, then delivers
/// what its end posted (continuations, queued signals); returns the future.
/// For results handed back on the owning thread, which a blocking wait would
/// never let arrive.
template <class T>
QFuture<T> pumpUntilFinished(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    return future;
}
