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

/// A manual clock that tells whether a validation poll (a 3-s timer) is
/// waiting, apart from the time-outs of requests in flight.
class LuluPollClock final : public TimerSource {
public:
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay, bool repeat,
                                 std::function<void()> callback) override
    {
        std::unique_ptr<Timer> timer = m_inner.start(delay, repeat, std::move(callback));
        if (delay != LuluPodService::validationPollInterval)
            return timer;
        std::shared_ptr<Timer> shared(std::move(timer));
        m_polls.push_back(shared);
        return std::make_unique<Ref>(shared);
    }
    QDateTime now() const override { return m_inner.now(); }
    void advance(qint64 ms) { m_inner.advance(ms); }
    int pending() const { return m_inner.pending(); }
    bool pollWaiting() const
    {
        for (const auto& weak : m_polls) {
            if (auto poll = weak.lock(); poll && poll->isActive())
                return true;
        }
        return false;
    }

private:
    class Ref final : public Timer {
    public:
        explicit Ref(std::shared_ptr<Timer> timer) : m_timer(std::move(timer)) {}
        void cancel() override { m_timer->cancel(); }
        bool isActive() const override { return m_timer->isActive(); }

    private:
        std::shared_ptr<Timer> m_timer;
    };

    ManualTimerSource m_inner;
    std::vector<std::weak_ptr<Timer>> m_polls;
};

/// Runs the event loop, and the clock by one poll interval whenever a poll
/// waits (never while a request is out), until the future ends.
template <class T>
void luluDrive(const QFuture<T>& f, LuluPollClock& clock)
{
    for (int i = 0; i < 400 && !f.isFinished(); ++i) {
        spinUntil([&] { return f.isFinished() || clock.pollWaiting(); });
        if (!f.isFinished())
            clock.advance(LuluPodService::validationPollInterval.count());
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
