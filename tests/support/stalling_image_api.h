#pragma once

#include "services/cloud/managed_image_service.h"
#include "services/openai/image_generation_service.h"
#include "services/openai/openai_client.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTcpSocket>

#include <memory>
#include <optional>

/// An AI service on 127.0.0.1 that holds every request while `stall` is set,
/// so that only the client can end the exchange, and counts the connections
/// a client closed; otherwise it answers at once with an 8×8 PNG in the
/// shape of the OpenAI image API, or on a backend function's path in the
/// shape of the backend's image functions (a chat answer for "ai-text").
class StallingAiServer {
public:
    StallingAiServer()
    {
        m_http.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closedByClient; });
            if (stall)
                return;
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            QImage(8, 8, QImage::Format_RGB32).save(&png, "PNG");
            const QByteArray picture = png.data().toBase64();
            if (request.path.startsWith("/functions/v1/ai-text"))
                LoopbackHttpServer::answer(socket, 200, R"({"choices":[{"message":{"content":"Fertig"}}]})");
            else if (request.path.startsWith("/functions/v1/"))
                LoopbackHttpServer::answer(socket, 200, R"({"b64_json":")" + picture + R"("})");
            else
                LoopbackHttpServer::answer(socket, 200, R"({"data":[{"b64_json":")" + picture + R"("}]})");
        });
    }

    QUrl baseUrl() const { return m_http.baseUrl(); }
    const QList<RecordedHttpRequest>& requests() const { return m_http.requests(); }

    // Before the server, so that they outlive the sockets it closes last.
    bool stall = true;
    int closedByClient = 0;

private:
    LoopbackHttpServer m_http;
};

/// The real OpenAI client (with a test key) and image service over a
/// stalling server.
struct StallingImageApi {
    StallingImageApi()
    {
        client.setApiKeyProvider(
            [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
    }

    StallingAiServer server;
    ManualTimerSource timers;
    OpenAiClient client{[] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers};
    UnavailableManagedImageService managed;
    ImageGenerationService images{client, managed};
};
