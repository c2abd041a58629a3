/*
 * Pairs a presentation with a phone remote over one realtime channel whose name is built from a
 * short code. The hosting end draws the code, listens for "cmd" and sends "state"; the remote end
 * is given the code, listens for "state" and sends "cmd". Both factories register their listener
 * before they subscribe, and sending works until dispose() clears the channel pointer that both
 * senders check. Received payloads are type-checked on the way in, so a handler gets either a
 * known action or a fully filled RemoteState.
 */
#include "services/remote/remote_control_service.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// Both lookups scan this table, so an action without a row would go out as an empty name, which
// the receiving end ignores.
constexpr std::array<std::pair<RemoteAction, const char*>, 7> kRemoteWireNames{{
    {RemoteAction::prev, "prev"},
    {RemoteAction::next, "next"},
    {RemoteAction::first, "first"},
    {RemoteAction::restart, "restart"},
    {RemoteAction::toggleAutoplay, "toggleAutoplay"},
    {RemoteAction::togglePause, "togglePause"},
    {RemoteAction::toggleRead, "toggleRead"},
}};

const QString kRemoteCmdEvent = QStringLiteral("cmd");
const QString kRemoteStateEvent = QStringLiteral("state");

/// A whole number from a JSON number, truncated toward zero; none for
/// another type. Missing and null read as 0.
std::optional<qint64> remoteWholeNumber(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return qint64(0);
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_unsigned()) {
        const auto value = it->get<quint64>();
        return value > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                    : qint64(value);
    }
    if (it->is_number_float()) {
        // Truncation drops the fraction on either side of zero: 2.9 gives 2 and -2.9 gives -2.
        const double value = std::trunc(it->get<double>());
        if (!std::isfinite(value))
            return std::nullopt;
        // Converting a double outside the qint64 range is undefined in C++, so values are clamped
        // a little before the limit of about 9.22e18; 1e19 gives the maximum.
        if (value >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (value <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(value);
    }
    return std::nullopt;
}

// Accepts real JSON booleans only: 1 or "true" gives none, which makes fromMap reject the whole
// payload. A missing or null value reads as false.
std::optional<bool> remoteFlag(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    return std::nullopt;
}

std::optional<QString> remoteText(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return QString();
    if (!it->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(it->get_ref<const std::string&>());
    // The size counts UTF-16 code units, so an emoji outside the basic plane uses up two of the
    // 2000.
    if (text.size() > kRemoteTextLimit)
        text.truncate(kRemoteTextLimit);
    return text;
}

} // namespace

QString remoteActionWireName(RemoteAction action)
{
    for (const auto& [value, name] : kRemoteWireNames) {
        if (value == action)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<RemoteAction> remoteActionFromWireName(const QString& name)
{
    for (const auto& [value, wire] : kRemoteWireNames) {
        if (name == QLatin1String(wire))
            return value;
    }
    return std::nullopt;
}

Json RemoteState::toMap() const
{
    Json map = Json::object();
    map["index"] = index;
    map["count"] = count;
    map["autoPlay"] = autoPlay;
    map["paused"] = paused;
    map["reading"] = reading;
    // toStdString yields UTF-8, the encoding the JSON strings need; remoteText decodes it the same
    // way.
    map["label"] = label.toStdString();
    map["nextLabel"] = nextLabel.toStdString();
    map["note"] = note.toStdString();
    return map;
}

std::optional<RemoteState> RemoteState::fromMap(const Json& map)
{
    if (!map.is_object())
        return std::nullopt;
    // Absent keys are filled in but a wrong type is fatal: {"index": 3} gives a state with count 0
    // and empty texts, while {"index": "3"} gives none. Ranges are not checked, so a negative
    // index or one beyond count reaches the handler.
    const auto index = remoteWholeNumber(map, "index");
    const auto count = remoteWholeNumber(map, "count");
    const auto autoPlay = remoteFlag(map, "autoPlay");
    const auto paused = remoteFlag(map, "paused");
    const auto reading = remoteFlag(map, "reading");
    const auto label = remoteText(map, "label");
    const auto nextLabel = remoteText(map, "nextLabel");
    const auto note = remoteText(map, "note");
    if (!index || !count || !autoPlay || !paused || !reading || !label || !nextLabel || !note)
        return std::nullopt;
    RemoteState state;
    state.index = *index;
    state.count = *count;
    state.autoPlay = *autoPlay;
    state.paused = *paused;
    state.reading = *reading;
    state.label = *label;
    state.nextLabel = *nextLabel;
    state.note = *note;
    return state;
}

QString generateRemoteCode(QRandomGenerator& random)
{
    // sizeof also counts the terminating null character, hence 33 - 1 = 32. bounded() excludes its
    // argument, so the drawn indexes run from 0 to 31 and never hit that null.
    constexpr int alphabetSize = int(sizeof(kRemoteCodeAlphabet)) - 1;
    static_assert(alphabetSize == 32);
    QString code;
    code.reserve(kRemoteCodeLength);
    for (int i = 0; i < kRemoteCodeLength; ++i)
        code.append(QLatin1Char(kRemoteCodeAlphabet[random.bounded(alphabetSize)]));
    return code;
}

QString normalizeRemoteCode(const QString& text)
{
    // Upper-casing has to come before the removal, because the QR text carries the prefix in lower
    // case: " nuvik-remote:ab2cd3 " becomes "NUVIK-REMOTE:AB2CD3" and then "AB2CD3".
    QString code = text.trimmed().toUpper();
    code.remove(QStringLiteral("NUVIK-REMOTE:"));
    return code;
}

QString remoteQrText(const QString& code)
{
    return QStringLiteral("nuvik-remote:") + code;
}

// Host and remote both derive the name here, so they meet only if their codes agree character for
// character.
QString remoteChannelName(const QString& code)
{
    return QStringLiteral("cinema-") + code;
}

// ---------------------------------------------------------------- service

RemoteControlService::RemoteControlService(std::shared_ptr<RealtimeClient> client, QString code)
    : m_client(std::move(client)), m_code(std::move(code))
{
    // The client must not be null here; both factories return before constructing in that case.
    // The client owns the channel, and this object only keeps a QPointer to it.
    m_channel = m_client->channel(remoteChannelName(m_code));
}

RemoteControlService::~RemoteControlService()
{
    // The returned future is dropped, so destruction does not wait for the leave to finish. After
    // an earlier dispose() this call does nothing.
    dispose();
}

std::unique_ptr<RemoteControlService> RemoteControlService::host(CommandHandler onCommand,
                                                                 std::shared_ptr<RealtimeClient> client)
{
    if (!client)
        return nullptr;
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<RemoteControlService> service(new RemoteControlService(std::move(client), generateRemoteCode()));
    // The listener owns the handler and captures nothing of the service, so it holds no pointer
    // that could dangle once the service is destroyed.
    service->m_channel->onBroadcast(kRemoteCmdEvent, [onCommand = std::move(onCommand)](const Json& payload) {
        const auto it = payload.find("action");
        if (it == payload.end() || !it->is_string() || !onCommand)
            return;
        if (const auto action = remoteActionFromWireName(QString::fromStdString(it->get<std::string>())))
            onCommand(*action);
    });
    service->m_channel->subscribe();
    return service;
}

std::unique_ptr<RemoteControlService> RemoteControlService::remote(const QString& code, StateHandler onState,
                                                                   std::shared_ptr<RealtimeClient> client)
{
    if (!client)
        return nullptr;
    // The code is used as given; text that was typed or scanned has to go through
    // normalizeRemoteCode first, or the channel name will differ from the host's.
    std::unique_ptr<RemoteControlService> service(new RemoteControlService(std::move(client), code));
    service->m_channel->onBroadcast(kRemoteStateEvent, [onState = std::move(onState)](const Json& payload) {
        if (!onState)
            return;
        if (const auto state = RemoteState::fromMap(payload))
            onState(*state);
    });
    service->m_channel->subscribe();
    return service;
}

QString RemoteControlService::channelName() const
{
    return remoteChannelName(m_code);
}

// Each message carries the complete state, so the receiver can rebuild it without having seen
// earlier ones. After dispose() the call returns a finished future and sends nothing.
QFuture<void> RemoteControlService::broadcastState(const RemoteState& state)
{
    if (!m_channel)
        return QtFuture::makeReadyFuture();
    return m_channel->sendBroadcast(kRemoteStateEvent, state.toMap());
}

QFuture<void> RemoteControlService::sendAction(RemoteAction action)
{
    if (!m_channel)
        return QtFuture::makeReadyFuture();
    return m_channel->sendBroadcast(kRemoteCmdEvent, Json{{"action", remoteActionWireName(action).toStdString()}});
}

QFuture<void> RemoteControlService::dispose()
{
    RealtimeChannel* channel = m_channel.data();
    // Cleared before the channel is removed, so a repeated call, or a send during the removal,
    // finds no channel and returns at once.
    m_channel.clear();
    if (!channel || !m_client)
        return QtFuture::makeReadyFuture();
    try {
        return m_client->removeChannel(channel);
    } catch (...) {
        // Leaving is best effort: the presentation or remote closes anyway.
        return QtFuture::makeReadyFuture();
    }
}
