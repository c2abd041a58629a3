#pragma once

#include "utils/json.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <set>

/// One frame as the loopback broker received it.
struct RealtimeFrame {
    /// Number of the connection (1 for the first accepted socket).
    int connection = 0;
    QString topic;
    QString event;
    Json payload;
    QString ref;
};

/// A realtime broker on 127.0.0.1 for client tests: a WebSocket server that
/// speaks the Phoenix channel frames of the backend. It answers "phx_join",
/// "phx_leave" and heartbeats with an "ok" reply and relays every
/// "broadcast" to the other sockets joined on the same topic (never back to
/// the sender), payload unchanged. Every frame is recorded.
class LoopbackRealtimeBroker {
public:
    LoopbackRealtimeBroker() : m_server(QStringLiteral("loopback-realtime"), QWebSocketServer::NonSecureMode)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    ~LoopbackRealtimeBroker()
    {
        for (const auto& peer : m_peers) {
            if (peer->socket) {
                peer->socket->disconnect();
                peer->socket->abort();
                delete peer->socket.data();
            }
        }
    }

    /// The cloud base URL whose realtime endpoint is this broker.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    /// The socket address itself (for raw peers).
    QUrl socketUrl() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=test-key&vsn=1.0.0")
                        .arg(m_server.serverPort()));
    }

    const QList<RealtimeFrame>& frames() const { return m_frames; }
    /// The frames with this event (and topic, when given).
    QList<RealtimeFrame> framesOf(const QString& event, const QString& topic = {}) const
    {
        QList<RealtimeFrame> out;
        for (const RealtimeFrame& f : m_frames) {
            if (f.event == event && (topic.isEmpty() || f.topic == topic))
                out << f;
        }
        return out;
    }
    /// The request URL of every accepted socket, in order.
    const QList<QUrl>& requestUrls() const { return m_urls; }
    int connectionCount() const { return int(m_urls.size()); }
    /// Sockets open now.
    int openCount() const
    {
        int n = 0;
        for (const auto& peer : m_peers)
            n += peer->socket && peer->socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    }
    /// Topics joined on open sockets now (one entry per socket and topic).
    int joinedCount(const QString& topic) const
    {
        int n = 0;
        for (const auto& peer : m_peers)
            n += peer->socket && peer->topics.count(topic) ? 1 : 0;
        return n;
    }

    /// Off: heartbeats get no reply (a silent, half-dead connection).
    void setAnswerHeartbeats(bool on) { m_answerHeartbeats = on; }
    /// Off: joins get an "error" reply instead of "ok".
    void setAcceptJoins(bool on) { m_acceptJoins = on; }
    /// Drops every connection as a broker restart would.
    void dropAll()
    {
        for (const auto& peer : m_peers) {
            peer->topics.clear();
            if (peer->socket)
                peer->socket->abort();
        }
    }
    /// Sends `text` as it stands to every socket joined on `topic`.
    void pushRaw(const QString& topic, const QString& text)
    {
        for (const auto& peer : m_peers) {
            if (peer->socket && peer->topics.count(topic))
                peer->socket->sendTextMessage(text);
        }
    }

private:
    struct Peer {
        int number = 0;
        QPointer<QWebSocket> socket;
        std::set<QString> topics;
    };

    void accept(QWebSocket* socket)
    {
        auto peer = std::make_shared<Peer>();
        peer->number = int(m_peers.size()) + 1;
        peer->socket = socket;
        m_urls << socket->requestUrl();
        m_peers.push_back(peer);
        std::weak_ptr<Peer> weak = peer;
        QObject::connect(socket, &QWebSocket::textMessageReceived, &m_server, [this, weak](const QString& text) {
            if (auto p = weak.lock())
                onText(*p, text);
        });
        QObject::connect(socket, &QWebSocket::disconnected, &m_server, [weak] {
            if (auto p = weak.lock()) {
                p->topics.clear();
                if (p->socket)
                    p->socket->deleteLater();
            }
        });
    }

    static QString frameText(const QString& topic, const QString& event, const Json& payload, const QString& ref)
    {
        Json frame = {{"topic", topic.toStdString()}, {"event", event.toStdString()}, {"payload", payload}};
        frame["ref"] = ref.isEmpty() ? Json(nullptr) : Json(ref.toStdString());
        return json::dump(frame);
    }

    static Json reply(bool ok) { return Json{{"status", ok ? "ok" : "error"}, {"response", Json::object()}}; }

    void onText(Peer& peer, const QString& text)
    {
        const std::optional<Json> parsed = json::tryParse(text);
        if (!parsed || !parsed->is_object())
            return;
        RealtimeFrame f;
        f.connection = peer.number;
        f.topic = json::stringOr(*parsed, "topic");
        f.event = json::stringOr(*parsed, "event");
        f.payload = parsed->contains("payload") ? (*parsed)["payload"] : Json();
        f.ref = json::stringOr(*parsed, "ref");
        m_frames << f;
        if (!peer.socket)
            return;
        if (f.topic == QLatin1String("phoenix") && f.event == QLatin1String("heartbeat")) {
            if (m_answerHeartbeats)
                peer.socket->sendTextMessage(frameText(f.topic, QStringLiteral("phx_reply"), reply(true), f.ref));
        } else if (f.event == QLatin1String("phx_join")) {
            if (m_acceptJoins)
                peer.topics.insert(f.topic);
            peer.socket->sendTextMessage(
                frameText(f.topic, QStringLiteral("phx_reply"), reply(m_acceptJoins), f.ref));
        } else if (f.event == QLatin1String("phx_leave")) {
            peer.topics.erase(f.topic);
            peer.socket->sendTextMessage(frameText(f.topic, QStringLiteral("phx_reply"), reply(true), f.ref));
        } else if (f.event == QLatin1String("broadcast") && peer.topics.count(f.topic)) {
            const QString out = frameText(f.topic, QStringLiteral("broadcast"), f.payload, QString());
            for (const auto& other : m_peers) {
                if (other.get() != &peer && other->socket && other->topics.count(f.topic))
                    other->socket->sendTextMessage(out);
            }
        }
    }

    QWebSocketServer m_server;
    std::vector<std::shared_ptr<Peer>> m_peers;
    QList<RealtimeFrame> m_frames;
    QList<QUrl> m_urls;
    bool m_answerHeartbeats = true;
    bool m_acceptJoins = true;
};
