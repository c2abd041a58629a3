#pragma once

#include "services/pod/lulu_fake.h"
#include "services/sync/backend_client.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"
#include "utils/json.h"

#include <QFuture>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

/// The backend functions "expresta" and "peecho" on 127.0.0.1: every body is
/// recorded per function, and the test's route answers it (status, body).
/// Without a route the answer is 200 with {}. (luluResult / luluFailure
/// read the futures.)
struct PrintFunctionFake {
    using Route = std::function<std::pair<int, QByteArray>(const Json& body)>;

    LoopbackHttpServer server;
    Route route;
    QList<Json> expresta;
    QList<Json> peecho;
    QList<RecordedHttpRequest> requests;

    PrintFunctionFake()
    {
        server.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) {
            requests.append(request);
            const Json body = json::tryParse(std::string_view(request.body.constData(), request.body.size()))
                                  .value_or(Json());
            if (request.path == "/functions/v1/expresta")
                expresta.append(body);
            else if (request.path == "/functions/v1/peecho")
                peecho.append(body);
            else {
                LoopbackHttpServer::answer(socket, 404, R"({"message":"no such function"})");
                return;
            }
            const auto [status, answer] = route ? route(body) : std::pair<int, QByteArray>{200, "{}"};
            LoopbackHttpServer::answer(socket, status, answer);
        });
    }

    /// A backend client to this fake; signed in unless `signedIn` is false.
    std::shared_ptr<HttpBackendClient> backend(TimerSource& timers, bool signedIn = true) const
    {
        auto session = std::make_shared<BackendSession>();
        if (signedIn)
            session->set(BackendSessionInfo{QStringLiteral("user-1"), QStringLiteral("session-token")});
        return std::make_shared<HttpBackendClient>(
            CloudConfig{server.baseUrl().toString(), QStringLiteral("anon-key")}, session, nullptr, &timers);
    }

    /// Answers every call with the same status and body.
    void answerAll(int status, QByteArray body)
    {
        route = [status, body = std::move(body)](const Json&) { return std::pair{status, body}; };
    }
};

/// A signed-in backend client that hands every function call the same
/// answer as a plain response, error status included (as a client that does
/// not raise on error statuses would).
class PlainAnswerBackend final : public BackendClient {
public:
    explicit PlainAnswerBackend(FunctionResponse answer) : m_answer(std::move(answer)) {}

    std::optional<BackendSessionInfo> session() const override
    {
        return BackendSessionInfo{QStringLiteral("user-1"), QStringLiteral("session-token")};
    }
    QFuture<FunctionResponse> invokeFunction(const QString&, const Json&) override
    {
        return QtFuture::makeReadyFuture(m_answer);
    }

private:
    FunctionResponse m_answer;
};
