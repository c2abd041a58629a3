/*
 * Carries named broadcast channels over one shared WebSocket, as JSON frames with topic, event,
 * payload and ref. The first subscription opens the socket; once it is up, onConnected joins the
 * subscribed channels, and broadcasts sent before a channel's join reply wait in its queue. onText
 * matches incoming frames to channels by topic, handles join replies and calls the listeners. A
 * lost connection keeps subscriptions and queues and is retried after a delay, while removing the
 * last subscribed channel closes the socket. Timers drive heartbeat, reconnect and rejoin.
 */
#include "services/remote/realtime_client.h"

#include "utils/http_exchange.h"
#include "utils/timer_source.h"

#include <QPromise>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

namespace {

const QString kRealtimeTopicPrefix = QStringLiteral("realtime:");
const QString kPhoenixTopic = QStringLiteral("phoenix");

/// ws is accepted only towards this machine (a local broker); everything
/// that leaves it goes over TLS.
bool realtimeEndpointAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("wss"))
        return true;
    if (url.scheme() != QLatin1String("ws"))
        return false;
    // The same host rule as for plain http decides. Path and query, which holds the key, are
    // removed so that only the base address is judged.
    QUrl asHttp = url;
    asHttp.setScheme(QStringLiteral("http"));
    asHttp.setQuery(QString());
    asHttp.setPath(QString());
    return http::isTrustedBaseUrl(asHttp);
}

QFuture<void> realtimeDone()
{
    return QtFuture::makeReadyFuture();
}

} // namespace

// A broadcast waiting for the join. Its promise also finishes when the message is dropped, so a
// finished future does not prove that it was sent.
struct RealtimeChannel::Pending {
    Json payload;
    QPromise<void> promise;
};

// ---------------------------------------------------------------- channel

RealtimeChannel::RealtimeChannel(RealtimeClient& client, QString name)
    : QObject(&client), m_client(client), m_name(std::move(name))
{
}

// Frees waiting callers, but does not take the channel out of the client's list. A channel must
// therefore go through removeChannel and not be deleted directly.
RealtimeChannel::~RealtimeChannel()
{
    dropPending();
}

QString RealtimeChannel::topic() const
{
    return kRealtimeTopicPrefix + m_name;
}

void RealtimeChannel::onBroadcast(const QString& event, Listener listener)
{
    if (listener)
        m_listeners.append({event, std::move(listener)});
}

void RealtimeChannel::subscribe()
{
    if (m_removed || m_subscribed)
        return;
    // Set before connecting, because openSocket does nothing while no channel is subscribed.
    // Without a connection the join follows from onConnected.
    m_subscribed = true;
    if (m_client.isConnected())
        m_client.sendJoin(*this);
    else
        m_client.ensureConnected();
}

QFuture<void> RealtimeChannel::sendBroadcast(const QString& event, const Json& payload)
{
    if (m_removed)
        return realtimeDone();
    // The two keys of the transport first, the program's keys flat beside them.
    Json body = Json::object();
    body["type"] = "broadcast";
    body["event"] = event.toStdString();
    // The caller's own "type" and "event" are left out, as they would overwrite the transport's.
    // Event "goto" with {"type":"x","page":3} gives {"type":"broadcast","event":"goto","page":3}.
    // A payload that is no object sends the two keys alone.
    if (payload.is_object()) {
        for (auto it = payload.begin(); it != payload.end(); ++it) {
            if (it.key() != "type" && it.key() != "event")
                body[it.key()] = it.value();
        }
    }
    // The future is ready as soon as the frame is handed to the socket; no confirmation from the
    // broker is awaited.
    if (m_joined && m_client.isConnected()) {
        m_client.sendFrame(topic(), QStringLiteral("broadcast"), body, m_client.nextRef());
        return realtimeDone();
    }
    // Not joined yet: kept until the join succeeds. Every message carries a
    // whole state or one command, so the oldest are the ones to lose.
    while (int(m_pending.size()) >= std::max(1, m_client.m_options.maxQueued)) {
        m_pending.front()->promise.finish();
        m_pending.erase(m_pending.begin());
    }
    // The loop above left room for this one. With a bound of 3 and three waiting, the oldest goes
    // and the new one becomes the third; a bound of 0 or less still keeps one.
    auto pending = std::make_shared<Pending>();
    pending->payload = std::move(body);
    pending->promise.start();
    QFuture<void> future = pending->promise.future();
    m_pending.push_back(std::move(pending));
    return future;
}

void RealtimeChannel::dropPending()
{
    for (const auto& p : m_pending)
        p->promise.finish();
    m_pending.clear();
}

// ---------------------------------------------------------------- client

std::optional<QUrl> RealtimeClient::endpointFor(const CloudConfig& config)
{
    if (!config.isComplete())
        return std::nullopt;
    // Strict mode rejects a malformed address instead of repairing it.
    QUrl url(config.baseUrl(), QUrl::StrictMode);
    if (!url.isValid() || !http::isTrustedBaseUrl(url))
        return std::nullopt;
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    // Avoids a double slash: the base path "/base/" becomes "/base/realtime/v1/websocket".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), config.anonKey.trimmed());
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    if (!realtimeEndpointAllowed(url))
        return std::nullopt;
    return url;
}

RealtimeClient::RealtimeClient(QUrl endpoint) : RealtimeClient(std::move(endpoint), Options()) {}

// A refused address is stored as an empty URL, which openSocket treats as nothing to connect to.
// m_timers is chosen from m_options, so m_options must be declared before it in the class.
RealtimeClient::RealtimeClient(QUrl endpoint, Options options)
    : m_endpoint(realtimeEndpointAllowed(endpoint) ? std::move(endpoint) : QUrl()),
      m_options(std::move(options)),
      m_timers(m_options.timers ? *m_options.timers : TimerSource::system())
{
}

// The channels are child objects and are deleted only after this body, by the QObject base. Their
// rejoin timers are stopped here because the callbacks use the client. The socket is disconnected
// before abort(), so no handler runs on a client being destroyed.
RealtimeClient::~RealtimeClient()
{
    m_heartbeatTimer.reset();
    m_reconnectTimer.reset();
    for (RealtimeChannel* channel : m_channels) {
        channel->m_rejoinTimer.reset();
        channel->dropPending();
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Each call makes a new channel, even for a name already in use. The client owns it until
// removeChannel.
RealtimeChannel* RealtimeClient::channel(const QString& name)
{
    auto* channel = new RealtimeChannel(*this, name);
    m_channels.push_back(channel);
    return channel;
}

QFuture<void> RealtimeClient::removeChannel(RealtimeChannel* channel)
{
    const auto it = std::find(m_channels.begin(), m_channels.end(), channel);
    if (!channel || it == m_channels.end())
        return realtimeDone();
    m_channels.erase(it);
    // Tells a dispatch loop in onText that may be running right now to stop calling this channel's
    // listeners.
    channel->m_removed = true;
    channel->m_rejoinTimer.reset();
    // The leave frame goes out before closeIfIdle, which may close the socket.
    if (channel->m_subscribed && isConnected())
        sendFrame(channel->topic(), QStringLiteral("phx_leave"), Json::object(), nextRef());
    channel->m_subscribed = false;
    channel->m_joined = false;
    channel->dropPending();
    // Deleted later: the call may come from one of the channel's own listeners.
    channel->deleteLater();
    closeIfIdle();
    return realtimeDone();
}

// A socket exists from the start of the connection attempt; m_open is added only when the
// handshake is through.
bool RealtimeClient::isConnected() const
{
    return m_socket && m_open;
}

bool RealtimeClient::hasSubscribers() const
{
    return std::any_of(m_channels.begin(), m_channels.end(),
                       [](const RealtimeChannel* c) { return c->m_subscribed; });
}

void RealtimeClient::ensureConnected()
{
    // A waiting reconnect is left to its timer, so new subscriptions do not cut the delay short.
    if (m_socket || m_reconnectTimer)
        return;
    openSocket();
}

void RealtimeClient::openSocket()
{
    // Cleared first, since a timer left in place would make ensureConnected believe that a retry
    // is still due.
    m_reconnectTimer.reset();
    if (m_socket || m_endpoint.isEmpty() || !hasSubscribers())
        return;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Far above the message bound: larger messages are refused below
    // without dropping the connection; this only bounds the memory.
    m_socket->setMaxAllowedIncomingMessageSize(quint64(std::max<qint64>(m_options.maxMessageBytes, 1)) * 4);
    // The handlers compare their own socket with m_socket, so late signals from a replaced socket
    // change nothing.
    QWebSocket* socket = m_socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            onConnected();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onDisconnected();
    });
    // Covers attempts that fail before the connection opens. Once it is open, the disconnected
    // signal does the work. If both arrive, the second is ignored because m_socket has changed by
    // then.
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_socket && !m_open)
            onDisconnected();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == m_socket)
            onText(text);
    });
    socket->open(m_endpoint);
}

void RealtimeClient::onConnected()
{
    // Must be set before the joins below, as sendFrame refuses to write while isConnected() is
    // false. The attempt counter is not reset here but on a successful join, so a broker that
    // accepts connections and refuses joins still meets growing attempt numbers.
    m_open = true;
    m_heartbeatRef.reset();
    m_heartbeatTimer = m_timers.start(m_options.heartbeat, true, [this] { sendHeartbeat(); });
    emit connectionChanged(true);
    const std::vector<RealtimeChannel*> channels = m_channels;
    for (RealtimeChannel* channel : channels) {
        if (channel->m_subscribed)
            sendJoin(*channel);
    }
}

void RealtimeClient::onDisconnected()
{
    // Remembered so that a failed attempt, which never reported a connection, does not report a
    // loss.
    const bool wasOpen = m_open;
    m_open = false;
    m_heartbeatTimer.reset();
    m_heartbeatRef.reset();
    if (m_socket) {
        m_socket->disconnect(this);
        // Deleted later because this usually runs inside one of the socket's own signals.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // Only the join state goes. Subscriptions and waiting broadcasts stay and are picked up after
    // the next connect.
    for (RealtimeChannel* channel : m_channels) {
        channel->m_joined = false;
        channel->m_rejoinTimer.reset();
    }
    if (wasOpen)
        emit connectionChanged(false);
    // Asked after the signal, so a slot that removes the last subscribed channel also prevents the
    // retry.
    if (hasSubscribers())
        scheduleReconnect();
}

// The attempt picks an entry and stays on the last one. With delays of 1, 2 and 5 s, attempt 0
// waits 1 s, attempt 2 waits 5 s and attempt 7 also 5 s.
std::chrono::milliseconds RealtimeClient::backoffFor(int attempt) const
{
    if (m_options.backoff.isEmpty())
        return std::chrono::milliseconds(1000);
    return m_options.backoff.at(std::clamp(attempt, 0, int(m_options.backoff.size()) - 1));
}

void RealtimeClient::scheduleReconnect()
{
    const std::chrono::milliseconds delay = backoffFor(m_attempt);
    ++m_attempt;
    m_reconnectTimer = m_timers.start(delay, false, [this] { openSocket(); });
}

// Passing the list's size is clamped to its last entry, so a rejoin waits the final delay. The
// timer shares its slot with the join time-out of sendJoin, and setting one cancels the other.
void RealtimeClient::scheduleRejoin(RealtimeChannel& channel)
{
    QPointer<RealtimeChannel> guard(&channel);
    channel.m_rejoinTimer = m_timers.start(backoffFor(int(m_options.backoff.size())), false, [this, guard] {
        if (guard && guard->m_subscribed && !guard->m_removed && isConnected())
            sendJoin(*guard);
    });
}

void RealtimeClient::sendHeartbeat()
{
    if (!isConnected())
        return;
    if (m_heartbeatRef) {
        // The last heartbeat got no answer: the connection is dead even if
        // the socket has not noticed. Start over.
        m_socket->abort();
        // abort() may already have run onDisconnected through the signal, which sets m_socket to
        // null. This covers the case where it did not, so the clean-up happens exactly once.
        if (m_socket)
            onDisconnected();
        return;
    }
    const QString ref = nextRef();
    // Stays set until onText sees the matching reply. With a 25 s interval, a connection that dies
    // just after a reply is noticed at the second beat after it, up to 50 s later.
    m_heartbeatRef = ref;
    sendFrame(kPhoenixTopic, QStringLiteral("heartbeat"), Json::object(), ref);
}

void RealtimeClient::sendJoin(RealtimeChannel& channel)
{
    // From here broadcasts are queued again until the reply arrives. The stored ref lets onText
    // ignore replies to earlier joins.
    channel.m_joined = false;
    channel.m_joinRef = nextRef();
    Json config = {{"broadcast", {{"ack", false}, {"self", false}}}, {"presence", {{"key", ""}}}, {"private", false}};
    sendFrame(channel.topic(), QStringLiteral("phx_join"), Json{{"config", config}}, channel.m_joinRef);
    // A join the broker never answers is sent again.
    QPointer<RealtimeChannel> guard(&channel);
    // Each repeat sets this timer anew, so the join is retried until it is answered, the
    // connection goes or the channel is removed.
    channel.m_rejoinTimer = m_timers.start(m_options.joinTimeout, false, [this, guard] {
        if (guard && !guard->m_joined && guard->m_subscribed && !guard->m_removed && isConnected())
            sendJoin(*guard);
    });
}

void RealtimeClient::flushPending(RealtimeChannel& channel)
{
    std::vector<std::shared_ptr<RealtimeChannel::Pending>> pending;
    // The queue is emptied before sending, so code set off by a finished promise cannot change the
    // list being walked.
    pending.swap(channel.m_pending);
    for (const auto& p : pending) {
        sendFrame(channel.topic(), QStringLiteral("broadcast"), p->payload, nextRef());
        p->promise.finish();
    }
}

bool RealtimeClient::sendFrame(const QString& topic, const QString& event, const Json& payload, const QString& ref)
{
    if (!isConnected())
        return false;
    Json frame = Json::object();
    frame["topic"] = topic.toStdString();
    frame["event"] = event.toStdString();
    frame["payload"] = payload;
    frame["ref"] = ref.toStdString();
    m_socket->sendTextMessage(json::dump(frame));
    return true;
}

// The counter runs on across reconnects, so a new join or heartbeat does not reuse an earlier ref.
QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

void RealtimeClient::closeIfIdle()
{
    if (hasSubscribers())
        return;
    m_reconnectTimer.reset();
    m_heartbeatTimer.reset();
    m_attempt = 0;
    if (!m_socket)
        return;
    QWebSocket* socket = m_socket;
    m_socket = nullptr;
    m_open = false;
    // The socket's signals no longer reach the client, so onDisconnected does not run and no
    // reconnect is scheduled. The state is therefore cleared here by hand.
    socket->disconnect(this);
    // The leave frames written just before go out ahead of the close frame.
    socket->flush();
    socket->close();
    socket->deleteLater();
    emit connectionChanged(false);
}

// The length in UTF-16 units never exceeds the UTF-8 size, so the first test rejects many large
// texts without converting them. With a limit of 1000, 600 times "ä" passes it but is refused by
// the second test at 1200 bytes.
void RealtimeClient::onText(const QString& text)
{
    // Someone else's oversized message on a public channel: refused, the
    // connection stays.
    if (text.size() > m_options.maxMessageBytes || text.toUtf8().size() > m_options.maxMessageBytes)
        return;
    const std::optional<Json> parsed = json::tryParse(text);
    if (!parsed || !parsed->is_object())
        return;
    const Json& frame = *parsed;
    const QString topic = json::stringOr(frame, "topic");
    const QString event = json::stringOr(frame, "event");
    const QString ref = json::stringOr(frame, "ref");
    const Json empty = Json::object();
    const auto payloadIt = frame.find("payload");
    // Refers to the frame or to `empty` without copying. A missing payload, or one that is no
    // object, reads as an empty object.
    const Json& payload = payloadIt != frame.end() && payloadIt->is_object() ? *payloadIt : empty;

    if (topic == kPhoenixTopic) {
        // Only the reply to the outstanding heartbeat counts; one with another ref leaves it open.
        if (event == QLatin1String("phx_reply") && m_heartbeatRef && ref == *m_heartbeatRef)
            m_heartbeatRef.reset();
        return;
    }
    // Walks a copy, because a listener may add or remove channels. The guard and m_removed catch
    // channels that went away meanwhile.
    const std::vector<RealtimeChannel*> channels = m_channels;
    for (RealtimeChannel* raw : channels) {
        QPointer<RealtimeChannel> channel(raw);
        if (!channel || channel->m_removed || channel->topic() != topic)
            continue;
        if (event == QLatin1String("phx_reply")) {
            // Replies to broadcasts or to an older join carry another ref and are skipped here.
            if (ref.isEmpty() || ref != channel->m_joinRef)
                continue;
            if (json::stringOr(payload, "status") == QLatin1String("ok")) {
                // Set before flushing, so a broadcast sent from a finished promise goes out
                // directly instead of queueing again. Stopping the timer prevents a second join.
                channel->m_joined = true;
                channel->m_rejoinTimer.reset();
                m_attempt = 0;
                flushPending(*channel);
            } else {
                scheduleRejoin(*channel);
            }
        } else if (event == QLatin1String("phx_error")) {
            channel->m_joined = false;
            scheduleRejoin(*channel);
        } else if (event == QLatin1String("phx_close")) {
            // No rejoin is timed here; a channel still subscribed is joined again on the next
            // connect.
            channel->m_joined = false;
        } else if (event == QLatin1String("broadcast")) {
            const QString name = json::stringOr(payload, "event");
            // Copied because a listener may register another one, which then takes part from the
            // next message on.
            const auto listeners = channel->m_listeners;
            for (const auto& [wanted, listener] : listeners) {
                if (!channel || channel->m_removed)
                    break;
                // Case is ignored, so a listener for "Goto" also gets "goto". It receives the
                // whole payload, including "type" and "event".
                if (wanted.compare(name, Qt::CaseInsensitive) == 0)
                    listener(payload);
            }
        }
    }
}

#include "moc_realtime_client.cpp"
