/*
 * Stands in for the backend in service tests: a test fills functions and procedures by name, runs
 * the service and then reads calls and uploads to see what was sent. The answers are finished
 * futures, so no event loop is needed for them. An entry is not used up by a call; the same name
 * gives the same answer until the test replaces it.
 */
#pragma once

#include "services/backend/cloud_exceptions.h"
#include "services/sync/backend_client.h"

#include <QHash>
#include <QList>
#include <functional>
#include <variant>

/// A backend client that answers procedures and functions from a script and
/// records what was sent; every answer is ready at once. For tables of
/// reply → result in the service tests.
class ScriptedBackend final : public BackendClient {
public:
    /// What a call answers: a result or a failure.
    using FunctionAnswer = std::variant<FunctionResponse, std::exception_ptr>;
    using RpcAnswer = std::variant<Json, std::exception_ptr>;

    struct Call {
        QString name;
        Json body;
    };

    // Signed in by default; a test for the signed-out case resets this to nullopt.
    std::optional<BackendSessionInfo> signedInAs = BackendSessionInfo{QStringLiteral("u-1"), QStringLiteral("t")};
    QHash<QString, FunctionAnswer> functions;
    QHash<QString, RpcAnswer> procedures;
    QList<Call> calls;

    struct Upload {
        QString bucket;
        QString path;
        QByteArray bytes;
        StorageUploadOptions options;
    };
    QList<Upload> uploads;

    static FunctionAnswer reply(const Json& body, int status = 200, QByteArray type = "application/json")
    {
        FunctionResponse r;
        r.status = status;
        r.body = body;
        r.contentType = std::move(type);
        return r;
    }
    // Packs the exception into a pointer, so that a failure can sit in the same table as a reply;
    // it is thrown only when the future is read. The message is built from the status, for example
    // "HTTP 503".
    static FunctionAnswer functionError(int status, const Json& details, const QString& reason = {})
    {
        return std::make_exception_ptr(
            FunctionException(status, details, QStringLiteral("HTTP %1").arg(status), reason));
    }
    static RpcAnswer dbError(const QString& code, const QString& message, int status = 400)
    {
        return std::make_exception_ptr(BackendDbException(code, message, status));
    }

    std::optional<BackendSessionInfo> session() const override { return signedInAs; }

    QFuture<FunctionResponse> invokeFunction(const QString& name, const Json& body) override
    {
        // Recorded before the lookup, so a call without a script entry shows up in calls too.
        // Function and procedure calls share this list in the order they were made.
        calls.append({name, body});
        const auto it = functions.find(name);
        // A name without a script entry fails like an unknown function, so a forgotten entry
        // surfaces as a 404 and not as an empty success.
        if (it == functions.end())
            return QtFuture::makeExceptionalFuture<FunctionResponse>(
                std::make_exception_ptr(FunctionException(404, Json{{"error", "function not found"}}, "HTTP 404")));
        if (auto* failure = std::get_if<std::exception_ptr>(&*it))
            return QtFuture::makeExceptionalFuture<FunctionResponse>(*failure);
        return QtFuture::makeReadyFuture(std::get<FunctionResponse>(*it));
    }

    QFuture<Json> rpc(const QString& name, const Json& params) override
    {
        calls.append({name, params});
        const auto it = procedures.find(name);
        // Same rule as for functions, but with the database exception, since callers of rpc expect
        // that type with its code.
        if (it == procedures.end())
            return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(
                BackendDbException(QStringLiteral("PGRST202"), QStringLiteral("Could not find the function"), 404)));
        if (auto* failure = std::get_if<std::exception_ptr>(&*it))
            return QtFuture::makeExceptionalFuture<Json>(*failure);
        return QtFuture::makeReadyFuture(std::get<Json>(*it));
    }

    QFuture<void> uploadObject(const QString& bucket, const QString& path, const QByteArray& bytes,
                               const StorageUploadOptions& options) override
    {
        // Uploads have no script and succeed every time; a test can only inspect what was stored
        // here.
        uploads.append({bucket, path, bytes, options});
        return QtFuture::makeReadyFuture();
    }
};

/// The German message of a failed future (or its what()); "(kein Fehler)" when it succeeded.
template <class T>
QString failureOf(QFuture<T> future)
{
    // waitForFinished would block on an open future, so this case returns its own text and shows
    // up as a failed comparison instead of a hanging test.
    if (!future.isFinished())
        return QStringLiteral("(nicht fertig)");
    // waitForFinished rethrows the stored exception. CloudTextException is caught first, so that
    // its own message is used and not what().
    try {
        future.waitForFinished();
    } catch (const CloudTextException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(kein Fehler)");
}
