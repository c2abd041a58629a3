#pragma once

#include "services/backend/cloud_config.h"
#include "utils/json.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;
class RealtimeClient;
class Timer;
class TimerSource;

/// One broadcast channel of the backend's realtime service (topic
/// "realtime:" + name). Made and owned by a RealtimeClient; gone after
/// RealtimeClient::removeChannel.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    /// Gets the whole received payload object (with "type" and "event").
    using Listener = std::function<void(const Json& payload)>;

    const QString& name() const { return m_name; }
    /// "realtime:" + name.
    QString topic() const;
    /// Calls `listener` for every broadcast whose "event" equals `event`,
    /// compared case-insensitively.
    void onBroadcast(const QString& event, Listener listener);
    /// Starts joining (and rejoins after every reconnect); not awaited.
    void subscribe();
    bool isJoined() const { return m_joined; }
    /// Sends the broadcast `event` with the program keys of `payload`
    /// (an object) flat beside "type" = "broadcast" and "event". Sent at
    /// once while joined, else when the join succeeds; completes then (or
    /// when the message is dropped because the channel went away).
    QFuture<void> sendBroadcast(const QString& event, const Json& payload);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient& client, QString name);
    ~RealtimeChannel() override;

    struct Pending;
    /// Completes every queued send without sending it.
    void dropPending();

    RealtimeClient& m_client;
    QString m_name;
    QList<std::pair<QString, Listener>> m_listeners;
    bool m_subscribed = false;
    bool m_joined = false;
    bool m_removed = false;
    QString m_joinRef;
    std::vector<std::shared_ptr<Pending>> m_pending;
    std::unique_ptr<Timer> m_rejoinTimer;
};

/// The realtime connection of the cloud backend: Phoenix channels (protocol
/// version 1.0.0, JSON frames {"topic", "event", "payload", "ref"}) over one
/// WebSocket, opened when the first channel subscribes and closed when the
/// last one is removed. Heartbeat every 30 s; a dropped or silent connection
/// is reopened with growing pauses and every subscribed channel rejoins.
/// Incoming messages above `maxMessageBytes` are refused. Neither the URL
/// (it holds the key) nor any frame is logged. UI thread only.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        /// The system timers when null.
        TimerSource* timers = nullptr;
        std::chrono::milliseconds heartbeat{30'000};
        /// A join without an answer in this time is sent again.
        std::chrono::milliseconds joinTimeout{10'000};
        /// Pauses before reconnect attempts 1, 2, …; the last one repeats.
        QList<std::chrono::milliseconds> backoff{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                                 std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
        qint64 maxMessageBytes = 64 * 1024;
        /// Broadcasts kept per channel while it is not joined (oldest dropped).
        int maxQueued = 32;
    };

    /// The socket address for a cloud configuration:
    /// "<base>/realtime/v1/websocket?apikey=<key>&vsn=1.0.0" with wss for an
    /// https base, ws only for an http base on this machine; none otherwise.
    static std::optional<QUrl> endpointFor(const CloudConfig& config);

    /// With the default options (system timers).
    explicit RealtimeClient(QUrl endpoint);
    RealtimeClient(QUrl endpoint, Options options);
    ~RealtimeClient() override;

    /// A new channel with that name (not yet joined).
    RealtimeChannel* channel(const QString& name);
    /// Leaves the channel ("phx_leave" when it had joined) and deletes it;
    /// never fails. A null or foreign channel is ignored.
    QFuture<void> removeChannel(RealtimeChannel* channel);

    bool isConnected() const;
    int channelCount() const { return int(m_channels.size()); }

signals:
    /// The socket opened (true) or dropped (false).
    void connectionChanged(bool connected);

private:
    friend class RealtimeChannel;

    void ensureConnected();
    void openSocket();
    void onConnected();
    void onDisconnected();
    void onText(const QString& text);
    void scheduleReconnect();
    void sendHeartbeat();
    void sendJoin(RealtimeChannel& channel);
    void flushPending(RealtimeChannel& channel);
    bool sendFrame(const QString& topic, const QString& event, const Json& payload, const QString& ref);
    QString nextRef();
    void closeIfIdle();
    void scheduleRejoin(RealtimeChannel& channel);
    std::chrono::milliseconds backoffFor(int attempt) const;
    bool hasSubscribers() const;
    RealtimeChannel* liveChannel(const QString& topic) const;

    QUrl m_endpoint;
    Options m_options;
    TimerSource& m_timers;
    QWebSocket* m_socket = nullptr;
    bool m_open = false;
    /// Live channels (children of this object); a removed one is deleted later.
    std::vector<RealtimeChannel*> m_channels;
    std::unique_ptr<Timer> m_heartbeatTimer;
    std::unique_ptr<Timer> m_reconnectTimer;
    std::optional<QString> m_heartbeatRef;
    int m_attempt = 0;
    quint64 m_ref = 0;
};
