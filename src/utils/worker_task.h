#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>
#include <utility>

namespace workertask_detail {

/// Stands for "the type `work` returns" where no result type is named.
struct Deduced;

template <class T, class Work>
using Result = std::conditional_t<std::is_same_v<T, Deduced>, std::decay_t<std::invoke_result_t<Work&>>, T>;

} // namespace workertask_detail

/// Runs `work` on `pool`. Unlike a plain QtConcurrent::run, whatever it
/// throws reaches the future unchanged (not wrapped in QUnhandledException),
/// so callers catch the real error type. The future's type is what `work`
/// returns (void work gives a QFuture<void>) unless `T` names it.
template <class T = workertask_detail::Deduced, class Work>
QFuture<workertask_detail::Result<T, Work>> runWorkerTask(QThreadPool* pool, Work work)
{
    using R = workertask_detail::Result<T, Work>;
    return QtConcurrent::run(pool, [work = std::move(work)](QPromise<R>& promise) mutable {
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                promise.addResult(work());
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

/// The same on the global thread pool.
template <class T = workertask_detail::Deduced, class Work>
QFuture<workertask_detail::Result<T, Work>> runWorkerTask(Work work)
{
    return runWorkerTask<T>(QThreadPool::globalInstance(), std::move(work));
}
