#pragma once

#include "utils/async.h"

#include <QFuture>
#include <QObject>
#include <exception>
#include <type_traits>

namespace printadmin {

/// Runs `handler(future)` on the UI thread once `future` has ended, but only
/// while `context` still exists: an answer that arrives after the tab has
/// closed is dropped (see onFinished). A future that ended without a result
/// and without an error is handed on as failed with Cancelled.
template <class V, class F>
void whenDone(QObject* context, QFuture<V> future, F handler)
{
    onFinished(std::move(future), context, [handler = std::move(handler)](QFuture<V> done) mutable {
        if constexpr (!std::is_void_v<V>) {
            if (done.resultCount() == 0) {
                try {
                    done.waitForFinished();
                } catch (...) {
                    handler(done);
                    return;
                }
                handler(QtFuture::makeExceptionalFuture<V>(std::make_exception_ptr(Cancelled())));
                return;
            }
        }
        handler(done);
    });
}

}  // namespace printadmin
