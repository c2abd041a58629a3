#pragma once

#include "services/remote/realtime_client.h"
#include "utils/json.h"

#include <QFuture>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

/// The commands a phone remote sends to a presentation, in wire order (the
/// value's index). The wire name is the enumerator's name, matched exactly.
enum class RemoteAction { prev, next, first, restart, toggleAutoplay, togglePause, toggleRead };

/// "prev", "next", "first", "restart", "toggleAutoplay", "togglePause", "toggleRead".
QString remoteActionWireName(RemoteAction action);
/// The action whose wire name equals `name` exactly (case-sensitive); none otherwise.
std::optional<RemoteAction> remoteActionFromWireName(const QString& name);

/// The presentation's state as the remote shows it.
struct RemoteState {
    qint64 index = 0;
    qint64 count = 0;
    bool autoPlay = false;
    bool paused = false;
    bool reading = false;
    QString label;
    /// "Ende" at the last view.
    QString nextLabel;
    /// The presenter note of the current scene; empty when none.
    QString note;

    /// The eight keys "index", "count", "autoPlay", "paused", "reading",
    /// "label", "nextLabel", "note", in this order.
    Json toMap() const;
    /// Reads a received payload: numbers truncated toward zero, a missing or
    /// null value gives 0, false or ""; texts longer than
    /// kRemoteTextLimit are cut. None when a value has another type (the
    /// remote then keeps its last state). Other keys are ignored.
    static std::optional<RemoteState> fromMap(const Json& map);

    bool operator==(const RemoteState&) const = default;
};

/// Received texts are cut to this many characters (a public channel may
/// carry anything).
inline constexpr int kRemoteTextLimit = 2000;

/// The 32 characters of pairing codes: capitals without I and O, digits 2 … 9.
inline constexpr char kRemoteCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kRemoteCodeLength = 6;

/// A new pairing code: six characters drawn uniformly from the alphabet.
/// The system's cryptographic source by default, as whoever knows a code
/// drives the presentation and reads its notes.
QString generateRemoteCode(QRandomGenerator& random = *QRandomGenerator::system());
/// What the user typed or scanned as a code: trimmed, upper-cased, every
/// "NUVIK-REMOTE:" removed. The caller requires at least 4 characters.
QString normalizeRemoteCode(const QString& text);
/// "nuvik-remote:" + code (the pairing QR code's text).
QString remoteQrText(const QString& code);
/// "cinema-" + code.
QString remoteChannelName(const QString& code);
/// The shortest code the remote accepts.
inline constexpr int kRemoteCodeMinLength = 4;

/// One end of a phone-remote connection: the presentation hosts a channel
/// named after a fresh code and receives "cmd" broadcasts; the remote joins
/// by code, sends commands and receives "state" broadcasts. Both run over
/// the app's realtime client. Whoever creates the object owns it and
/// disposes it (the destructor disposes too).
class RemoteControlService {
public:
    using CommandHandler = std::function<void(RemoteAction)>;
    using StateHandler = std::function<void(const RemoteState&)>;

    /// Hosts a channel for a new code; commands with a known wire name go
    /// to `onCommand`. Joining starts at once and is not awaited. Null
    /// without a client.
    static std::unique_ptr<RemoteControlService> host(CommandHandler onCommand,
                                                      std::shared_ptr<RealtimeClient> client);
    /// Joins the channel of `code` (already normalised); every well-typed
    /// "state" goes to `onState`. Null without a client.
    static std::unique_ptr<RemoteControlService> remote(const QString& code, StateHandler onState,
                                                        std::shared_ptr<RealtimeClient> client);

    ~RemoteControlService();
    RemoteControlService(const RemoteControlService&) = delete;
    RemoteControlService& operator=(const RemoteControlService&) = delete;

    const QString& code() const { return m_code; }
    /// "cinema-" + code.
    QString channelName() const;

    /// Sends "state" with state.toMap(); the outcome is not looked at.
    QFuture<void> broadcastState(const RemoteState& state);
    /// Sends "cmd" with {"action": wire name}; the outcome is not looked at.
    QFuture<void> sendAction(RemoteAction action);
    /// Removes the channel; never fails. Nothing is delivered afterwards.
    QFuture<void> dispose();

private:
    RemoteControlService(std::shared_ptr<RealtimeClient> client, QString code);

    std::shared_ptr<RealtimeClient> m_client;
    QPointer<RealtimeChannel> m_channel;
    QString m_code;
};
