#pragma once

#include "data/app_database.h"
#include "providers/pod_provider.h"
#include "services/sync/backend_client.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"

#include <QFuture>
#include <QPromise>
#include <functional>
#include <map>
#include <gtest/gtest.h>
#include <memory>

/// An in-memory backend for the print state holder: named remote
/// procedures, the "pod_orders" rows and the function "lulu", whose
/// envelope goes to `lulu` as (method, path, body). Every call is recorded.
/// A procedure without a handler fails as a missing function does.
class PodFakeBackend final : public BackendClient {
public:
    using Procedure = std::function<Json(const Json& params)>;
    using LuluRoute = std::function<std::pair<int, Json>(const QString& method, const QString& path, const Json& body)>;

    std::optional<BackendSessionInfo> user = BackendSessionInfo{QStringLiteral("user-1"), QStringLiteral("tok")};
    std::map<QString, Procedure> procedures;
    QList<std::pair<QString, Json>> rpcCalls;
    LuluRoute lulu;
    QList<std::pair<QString, QString>> luluCalls;  // (method, path)
    Json orderRows = Json::array();
    bool failRead = false;
    /// Set: procedure calls stay unanswered until the test settles this promise.
    std::shared_ptr<QPromise<Json>> held;

    std::optional<BackendSessionInfo> session() const override { return user; }

    QFuture<FunctionResponse> invokeFunction(const QString& name, const Json& body) override
    {
        if (name != QStringLiteral("lulu") || !lulu)
            return failed<FunctionResponse>(FunctionException(404, Json::object(), QStringLiteral("HTTP 404")));
        const QString method = QString::fromStdString(body.value("method", ""));
        const QString path = QString::fromStdString(body.value("path", ""));
        luluCalls.append({method, path});
        const auto [status, answer] = lulu(method, path, body.value("body", Json()));
        if (status < 200 || status > 299)
            return failed<FunctionResponse>(FunctionException(status, answer, QStringLiteral("HTTP %1").arg(status)));
        return QtFuture::makeReadyFuture(FunctionResponse{status, answer, {}, {}});
    }

    QFuture<Json> rpc(const QString& name, const Json& params = Json::object()) override
    {
        rpcCalls.append({name, params});
        if (held)
            return held->future();
        const auto it = procedures.find(name);
        if (it == procedures.end())
            return failed<Json>(BackendDbException(QStringLiteral("PGRST202"), QStringLiteral("no such function"), 404));
        try {
            return QtFuture::makeReadyFuture(it->second(params));
        } catch (...) {
            return failedWith<Json>(std::current_exception());
        }
    }

    QFuture<Json> select(const QString& table, const TableQuery& query) override
    {
        lastQuery = query;
        if (failRead || table != QStringLiteral("pod_orders"))
            return failed<Json>(BackendDbException(QStringLiteral("500"), QStringLiteral("read failed"), 500));
        return QtFuture::makeReadyFuture(orderRows);
    }

    /// The calls of one procedure, in order.
    QList<Json> callsOf(const QString& name) const
    {
        QList<Json> out;
        for (const auto& [called, params] : rpcCalls) {
            if (called == name)
                out.append(params);
        }
        return out;
    }

    TableQuery lastQuery;

private:
    template <class T, class E>
    static QFuture<T> failed(E error)
    {
        return failedWith<T>(std::make_exception_ptr(std::move(error)));
    }
    template <class T>
    static QFuture<T> failedWith(std::exception_ptr error)
    {
        QPromise<T> promise;
        promise.start();
        promise.setException(error);
        promise.finish();
        return promise.future();
    }
};

/// The message of a failed future, "" when it succeeded.
template <class T>
QString podFailureOf(QFuture<T> future)
{
    pumpUntilFinished(future);
    try {
        future.waitForFinished();
    } catch (const PodException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

template <class T>
T podResultOf(QFuture<T> future)
{
    pumpUntilFinished(future);
    return future.result();
}

inline void podWait(QFuture<void> future)
{
    pumpUntilFinished(future);
    future.waitForFinished();
}

/// The settings store, a manual clock and the fake backend the print state
/// holder's tests run on.
class PodProviderFixture : public ::testing::Test {
protected:
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};
    ManualTimerSource timers;
    std::shared_ptr<PodFakeBackend> backend = std::make_shared<PodFakeBackend>();
};
