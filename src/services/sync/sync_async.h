#pragma once

#include "data/repository_executor.h"

#include <QFuture>
#include <QPromise>
#include <type_traits>
#include <utility>

/// The two ways a sync step's work starts: now on this thread, or on the
/// repository's worker. Both give a future a FutureTask coroutine awaits with
/// awaitSettled (utils/future_task.h); a future that has ended already does
/// not suspend it, so a run without a worker completes inside its caller.
namespace syncflow {

/// Runs `step` now and gives its outcome, failure included, as a finished future.
template <class F>
auto now(F&& step) -> QFuture<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    QPromise<R> promise;
    promise.start();
    try {
        if constexpr (std::is_void_v<R>)
            step();
        else
            promise.addResult(step());
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
    return promise.future();
}

/// Runs `work` on the repository's worker when there is one, else now on
/// this thread (tools and tests without a worker).
template <class F>
auto onWorker(RepositoryExecutor* executor, F&& work) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
{
    if (executor)
        return executor->run(std::forward<F>(work));
    return now(work);
}

} // namespace syncflow
