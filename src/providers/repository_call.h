#pragma once

#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "data/table_watch.h"
#include "utils/user_error.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

/// Queues a repository call on `executor`. Its failure always reaches the
/// future as a `UserError`: the repository's own German messages pass as they
/// stand, anything else becomes `fallbackMessage` with the technical text as
/// detail, so callers can show userMessage() without a second catch.
template <class F>
auto runRepositoryCall(RepositoryExecutor& executor, F&& work, QString fallbackMessage)
    -> QFuture<std::invoke_result_t<std::decay_t<F>>>
{
    return executor.run([work = std::forward<F>(work), fallbackMessage = std::move(fallbackMessage)]() mutable {
        try {
            return work();
        } catch (const UserError&) {
            throw;
        } catch (const std::exception& e) {
            throw UserError(fallbackMessage, QString::fromUtf8(e.what()));
        } catch (...) {
            throw UserError(fallbackMessage);
        }
    });
}

/// The returned future settles on `context`'s thread with `future`'s result
/// or exception, so continuations without a context of their own run there.
/// It is cancelled when `context` goes first.
template <class R>
QFuture<R> settleOn(QObject* context, QFuture<R> future)
{
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> settled = promise->future();
    future.then(context, [promise](QFuture<R> outcome) {
        try {
            if constexpr (std::is_void_v<R>)
                outcome.waitForFinished();
            else
                promise->addResult(outcome.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return settled;
}

/// Where a holder's repository writes run: the executor its live query
/// reads on, so writes and reads keep their order; without one (tools, tests)
/// a worker of the holder's own, made at the first write.
class RepositoryWriter {
public:
    RepositoryExecutor& executorFor(const TableWatch* watch)
    {
        if (RepositoryExecutor* shared = watch ? watch->executor() : nullptr)
            return *shared;
        if (!m_own)
            m_own = std::make_unique<RepositoryExecutor>();
        return *m_own;
    }
    /// Waits for the holder's own worker; the shared one is the owner's to drain.
    void waitForOwnWrites()
    {
        if (m_own)
            m_own->waitForIdle();
    }

private:
    std::unique_ptr<RepositoryExecutor> m_own;
};
