#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QThread>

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

/// Polls the event loop until `done` holds, bounded (about 10 s) so that a
/// fault fails instead of hanging; answers whether it holds.
template <class P>
bool pumpUntil(P done)
{
    for (int i = 0; i < 10000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::msleep(1);
    }
    return done();
}
