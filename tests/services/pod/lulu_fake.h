#pragma once

#include "services/pod/lulu_pod_service.h"
#include "services/sync/backend_client.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <QNetworkAccessManager>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

/// One request as the print API saw it, by either road.
struct LuluSeen {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

/// The print API on 127.0.0.1: the token address plus whatever the test
/// routes; every API request (not the token ones) is recorded. It also
/// speaks the backend function "lulu" at "/functions/v1/lulu", unwrapping
/// the envelope onto the same routes and answering with the API's status.
struct LuluFake {
    using Route = std::function<std::pair<int, QByteArray>(const LuluSeen&)>;

    LoopbackHttpServer server;
    Route route;
    QList<LuluSeen> seen;
    QList<RecordedHttpRequest> tokenRequests;
    QList<RecordedHttpRequest> functionRequests;
    int tokenStatus = 200;
    QByteArray tokenBody = R"({"access_token":"tok-1","expires_in":3600})";

    static constexpr const char* tokenPath = "/auth/realms/glasstree/protocol/openid-connect/token";

    LuluFake()
    {
        server.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) {
            if (request.path == tokenPath) {
                tokenRequests.append(request);
                LoopbackHttpServer::answer(socket, tokenStatus, tokenBody);
                return;
            }
            if (request.path == "/functions/v1/lulu") {
                functionRequests.append(request);
                const Json envelope = Json::parse(request.body.toStdString());
                if (envelope.value("action", "") == "validate") {
                    LoopbackHttpServer::answer(socket, 200, R"({"ok":true})");
                    return;
                }
                LuluSeen s{QByteArray::fromStdString(envelope.value("method", "")),
                           QByteArray::fromStdString(envelope.value("path", "")), request.headers,
                           envelope.contains("body") ? QByteArray::fromStdString(envelope["body"].dump()) : QByteArray()};
                const auto [status, body] = answerFor(s);
                LoopbackHttpServer::answer(socket, status, body);
                return;
            }
            LuluSeen s{request.method, request.path, request.headers, request.body};
            const auto [status, body] = answerFor(s);
            LoopbackHttpServer::answer(socket, status, body);
        });
    }

    std::pair<int, QByteArray> answerFor(const LuluSeen& s)
    {
        seen.append(s);
        return route ? route(s) : std::pair<int, QByteArray>{404, R"({"detail":"Not found."})"};
    }

    LuluEndpoints endpoints() const
    {
        const QUrl base = server.baseUrl();
        return {base, base, QStringLiteral("https://backend.example/functions/v1/lulu-webhook")};
    }
};

/// A signed-in backend client over HTTP to the fake's function address.
inline std::shared_ptr<HttpBackendClient> luluFakeBackend(const LuluFake& fake, TimerSource& timers)
{
    auto session = std::make_shared<BackendSession>();
    session->set(BackendSessionInfo{QStringLiteral("user-1"), QStringLiteral("session-token")});
    return std::make_shared<HttpBackendClient>(CloudConfig{fake.server.baseUrl().toString(), QStringLiteral("anon-key")},
                                               session, nullptr, &timers);
}

/// A Lulu configuration with a key pair (blanks around it, as users paste them).
inline PodConfig luluKeyPairConfig()
{
    PodConfig config = PodConfig{}.copyWith(PodProviderKind::lulu);
    config.luluClientKey = QStringLiteral(" ck ");
    config.luluClientSecret = QStringLiteral("cs ");
    return config;
}

/// Runs the event loop, and the manual clock in 3-s steps whenever a timer
/// waits, until the future ends.
template <class T>
void luluDrive(const QFuture<T>& f, ManualTimerSource& timers)
{
    for (int i = 0; i < 400 && !f.isFinished(); ++i) {
        spinUntil([&] { return f.isFinished() || timers.pending() > 0; });
        if (!f.isFinished())
            timers.advance(3000);
    }
    spinUntilFinished(f);
}

template <class T>
T luluResult(QFuture<T> future)
{
    EXPECT_TRUE(spinUntilFinished(future));
    return future.result();
}

/// The message (and status) of a failed future; "" when it succeeded.
template <class T>
QString luluFailure(QFuture<T> future, std::optional<int>* status = nullptr)
{
    EXPECT_TRUE(spinUntilFinished(future));
    try {
        future.waitForFinished();
    } catch (const PodException& e) {
        if (status)
            *status = e.statusCode();
        return e.message();
    }
    return {};
}
