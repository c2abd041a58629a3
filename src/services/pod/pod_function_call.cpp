/*
 * Calls a print backend function and folds every way it can end into one future holding either the
 * answer or a PodException. The session is checked first, then the continuation sorts the result:
 * a good status passes the optional check and becomes the value, anything else is translated by
 * the catch clauses. Callers therefore need to handle a single exception type.
 */
#include "services/pod/pod_function_call.h"

#include "services/pod/lulu_pod_service.h"
#include "services/pod/pod_async.h"
#include "services/sync/backend_client.h"

namespace {

PodException podConnectionFailed(const QString& text)
{
    return PodException(QStringLiteral("Verbindung zum Druckdienst fehlgeschlagen: ") + text);
}

} // namespace

QFuture<Json> invokePodFunction(const std::shared_ptr<BackendClient>& backend, const QString& function,
                                const Json& body, PodStatusError statusError, PodAnswerCheck check)
{
    if (!backend || !backend->session())
        return podservice::failed<Json>(PodException(SupabaseLuluTransport::signInMessage()));
    auto promise = podasync::promise<Json>();
    QFuture<Json> future = promise->future();
    onFinished(backend->invokeFunction(function, body), nullptr, [promise, statusError = std::move(statusError),
                                                                  check = std::move(check)](QFuture<FunctionResponse> f) {
        try {
            // Rethrown here so that a failed call runs through the same catch clauses as a refused
            // answer.
            if (std::exception_ptr error = podasync::failureOf(f))
                std::rethrow_exception(error);
            const FunctionResponse response = f.result();
            if (response.status < 200 || response.status > 299)
                throw statusError(response.status, response.body, false);
            // Runs before the result is added, so a refused answer never reaches the caller as a
            // value.
            if (check)
                check(response.body);
            promise->addResult(response.body);
        } catch (const PodException& e) {
            // Failures from `statusError` or `check` already carry their final text and status, so
            // they pass on without the connection prefix.
            promise->setException(std::make_exception_ptr(e));
        } catch (const FunctionException& e) {
            // Status 0 is treated as no answer at all and becomes a connection failure; other
            // statuses go to `statusError` with `reported` set.
            promise->setException(std::make_exception_ptr(
                e.status() != 0 ? statusError(e.status(), e.body(), true) : podConnectionFailed(e.text())));
        } catch (const std::exception& e) {
            promise->setException(std::make_exception_ptr(podConnectionFailed(QString::fromUtf8(e.what()))));
        } catch (...) {
            promise->setException(std::make_exception_ptr(podConnectionFailed(QStringLiteral("unbekannter Fehler"))));
        }
        promise->finish();
    });
    return future;
}
