/*
 * Runs hosts and remotes against a loopback broker over real web sockets, and checks the wire form
 * of actions, states, codes and addresses. A host makes a code, the code names the topic, and a
 * remote with the same code meets it there: actions go to the host as "cmd" broadcasts and states
 * go to the remote as "state" broadcasts. Sends wait until the topic is joined, so tests spin
 * until the broker counts the join. Reconnect pauses, heartbeats and join retries move only when a
 * test advances the manual timers.
 */
#include "services/remote/realtime_client.h"
#include "services/remote/remote_control_service.h"

#include "support/loopback_realtime.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The options keep a bare pointer, so the timers must outlive the client. The tests declare them
// before the services for that reason.
RealtimeClient::Options remoteTestOptions(ManualTimerSource& timers)
{
    RealtimeClient::Options options;
    options.timers = &timers;
    return options;
}

std::shared_ptr<RealtimeClient> remoteTestClient(const LoopbackRealtimeBroker& broker, ManualTimerSource& timers)
{
    const auto url = RealtimeClient::endpointFor(CloudConfig{broker.baseUrl(), QStringLiteral("test-key")});
    // An ASSERT cannot be used in a function that returns a value. After a failed check the empty
    // URL below lets the test go on to its own errors.
    EXPECT_TRUE(url.has_value());
    return std::make_shared<RealtimeClient>(url.value_or(QUrl()), remoteTestOptions(timers));
}

/// A peer that speaks the frames by hand, as another implementation would.
class RawRealtimePeer {
public:
    // Returns once the socket is connected, so a caller can send right away. The wait is needed
    // because open only starts the connection.
    explicit RawRealtimePeer(const LoopbackRealtimeBroker& broker)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString& text) {
            // Text that does not parse as JSON is dropped without a trace, so a missing broadcast
            // can also mean a broken frame.
            if (auto frame = json::tryParse(text))
                received << *frame;
        });
        socket.open(broker.socketUrl());
        EXPECT_TRUE(spinEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    void send(const QString& topic, const QString& event, const Json& payload)
    {
        Json frame = {{"topic", topic.toStdString()}, {"event", event.toStdString()}, {"payload", payload}};
        // Numbers the frames of this peer from "1" upwards, as text and not as a number.
        frame["ref"] = std::to_string(++ref);
        socket.sendTextMessage(json::dump(frame));
    }
    // Waits for any reply at all, so it is meant for the first join of a peer; a second call would
    // find the old reply and return at once. It does not look at whether the reply accepts the
    // join.
    void join(const QString& topic)
    {
        send(topic, QStringLiteral("phx_join"), Json{{"config", Json::object()}});
        EXPECT_TRUE(spinEventsUntil([&] { return replies() > 0; }));
    }
    /// Broadcast payloads received (the flat objects).
    QList<Json> broadcasts() const
    {
        QList<Json> out;
        for (const Json& f : received) {
            // The default keeps an object without an event key from raising an error; it simply
            // does not count.
            if (f.value("event", "") == "broadcast")
                out << f["payload"];
        }
        return out;
    }
    int replies() const
    {
        int n = 0;
        for (const Json& f : received)
            n += f.value("event", "") == "phx_reply" ? 1 : 0;
        return n;
    }

    QWebSocket socket;
    QList<Json> received;
    int ref = 0;
};

// Puts the given keys beside type and event in one flat object, the form in which the services
// send. A given key called "type" or "event" would replace the fixed one.
Json remoteBroadcast(const char* event, Json keys)
{
    Json payload = {{"type", "broadcast"}, {"event", event}};
    for (auto it = keys.begin(); it != keys.end(); ++it)
        payload[it.key()] = it.value();
    return payload;
}

} // namespace

TEST(RemoteActionWire, NamesMatchExactlyAndInOrder)
{
    // The position in this list is the enum value: 0 is prev and 6 is toggleRead. An enumerator
    // added in the middle shifts the ones behind it and breaks the check.
    const QStringList names{"prev", "next", "first", "restart", "toggleAutoplay", "togglePause", "toggleRead"};
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        EXPECT_EQ(remoteActionWireName(RemoteAction(i)), names.at(i));
        EXPECT_EQ(remoteActionFromWireName(names.at(i)), RemoteAction(i));
    }
    // Names are compared as they are, without folding case or trimming. "cmd" is the name of the
    // event and not an action.
    for (const char* wrong : {"Next", "NEXT", "toggleread", " next", "", "cmd"})
        EXPECT_EQ(remoteActionFromWireName(QString::fromLatin1(wrong)), std::nullopt) << wrong;
}

TEST(RemoteStateMap, ReadsWithDefaultsTruncationAndTypeChecks)
{
    struct Case {
        const char* name;
        Json map;
        std::optional<RemoteState> expected;
    };
    RemoteState onlyNumbers;
    onlyNumbers.index = 3;
    onlyNumbers.count = 9;
    // The fraction is cut toward zero: 2.7 gives 2 and -1.9 gives -1, where rounding down would
    // give -2. A negative count is taken as it is.
    RemoteState truncated;
    truncated.index = 2;
    truncated.count = -1;
    RemoteState full{1, 4, true, true, true, "Seite 2", "Seite 3", "Hier lachen"};
    // Three outcomes: a missing or null key takes its default, an unknown key is ignored, and one
    // known key of the wrong type refuses the whole map. {"index": "3", "count": 9} therefore
    // gives nothing, not a state with count 9.
    const std::vector<Case> cases{
        {"only index and count", Json{{"index", 3}, {"count", 9}}, onlyNumbers},
        {"reals truncated toward zero", Json{{"index", 2.7}, {"count", -1.9}}, truncated},
        {"nulls are defaults", Json{{"index", nullptr}, {"label", nullptr}, {"autoPlay", nullptr}}, RemoteState{}},
        {"transport keys ignored",
         Json{{"type", "broadcast"}, {"event", "state"}, {"index", 1}, {"count", 4}, {"autoPlay", true},
              {"paused", true}, {"reading", true}, {"label", "Seite 2"}, {"nextLabel", "Seite 3"},
              {"note", "Hier lachen"}},
         full},
        {"index as text", Json{{"index", "3"}, {"count", 9}}, std::nullopt},
        {"flag as number", Json{{"index", 0}, {"autoPlay", 1}}, std::nullopt},
        {"label as number", Json{{"label", 5}}, std::nullopt},
        {"note as object", Json{{"note", Json::object()}}, std::nullopt},
        {"not an object", Json::array({1, 2}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemoteState::fromMap(c.map), c.expected);
    }
}

TEST(RemoteStateMap, KeysInOrderAndLongTextsCut)
{
    // The note is the one text beyond the limit; the other fields must come through the round trip
    // untouched.
    RemoteState state{5, 12, true, false, true, "Cover", "Ende", QString(2500, QChar(u'x'))};
    const Json map = state.toMap();
    std::vector<std::string> keys;
    // The expected order is not alphabetical, so it holds only as long as Json keeps the order of
    // insertion. The comparisons of whole dumps further down rest on the same property.
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"index", "count", "autoPlay", "paused", "reading", "label",
                                              "nextLabel", "note"}));
    EXPECT_EQ(map["index"], 5);
    // The comparison above would also accept 5.0, so the integer type needs its own check.
    EXPECT_TRUE(map["index"].is_number_integer());
    const auto back = RemoteState::fromMap(map);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->note.size(), kRemoteTextLimit);
    // Cutting the original to the same length makes the two states comparable as a whole.
    state.note.truncate(kRemoteTextLimit);
    EXPECT_EQ(*back, state);
}

TEST(RemoteCode, TenThousandCodesUseOnlyTheAlphabet)
{
    const QString alphabet = QString::fromLatin1(kRemoteCodeAlphabet);
    ASSERT_EQ(alphabet.size(), 32);
    QSet<QChar> seen;
    QSet<QString> codes;
    // 10,000 codes of six characters are 60,000 draws, about 1,875 for each of the 32 characters,
    // so a character that never turns up points to a fault and not to bad luck.
    for (int i = 0; i < 10'000; ++i) {
        const QString code = generateRemoteCode();
        ASSERT_EQ(code.size(), 6) << code.toStdString();
        for (QChar c : code) {
            ASSERT_TRUE(alphabet.contains(c)) << code.toStdString();
            seen.insert(c);
        }
        codes.insert(code);
    }
    // Every character is drawn; 10,000 draws out of 2^30 barely collide.
    EXPECT_EQ(seen.size(), 32);
    // Leaves room for nine repeats. By chance about 0.05 are expected: 10,000 squared, divided by
    // twice 2^30.
    EXPECT_GT(codes.size(), 9'990);
    for (QChar banned : {u'I', u'O', u'0', u'1'})
        EXPECT_FALSE(seen.contains(banned));
}

TEST(RemoteCode, NormalisingTypedAndScannedText)
{
    // Blanks at the ends go, the prefix goes in either letter case, and the rest becomes upper
    // case. Text of another kind is not refused but just comes back in upper case, and a bare
    // prefix leaves an empty code.
    const std::vector<std::pair<QString, QString>> cases{
        {"  k7p2qx \n", "K7P2QX"},
        {"nuvik-remote:K7P2QX", "K7P2QX"},
        {"NUVIK-REMOTE:k7p2qx", "K7P2QX"},
        {"https://example.org/x", "HTTPS://EXAMPLE.ORG/X"},
        {"nuvik-remote:", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeRemoteCode(in), out) << in.toStdString();
    // The text for the QR code is the same prefixed form that the normalising above takes apart
    // again.
    EXPECT_EQ(remoteQrText("K7P2QX"), "nuvik-remote:K7P2QX");
    EXPECT_EQ(remoteChannelName("K7P2QX"), "cinema-K7P2QX");
}

TEST(RealtimeEndpoint, SecureSocketsExceptTowardsThisMachine)
{
    struct Case {
        QString base;
        QString key;
        std::optional<QString> url;
    };
    const std::vector<Case> cases{
        {"https://abc.example.co/", "pk",
         QStringLiteral("wss://abc.example.co/realtime/v1/websocket?apikey=pk&vsn=1.0.0")},
        {"https://abc.example.co/rest/v1", "pk",
         QStringLiteral("wss://abc.example.co/realtime/v1/websocket?apikey=pk&vsn=1.0.0")},
        {"http://127.0.0.1:5400", "pk", QStringLiteral("ws://127.0.0.1:5400/realtime/v1/websocket?apikey=pk&vsn=1.0.0")},
        {"http://abc.example.co", "pk", std::nullopt},
        {"ftp://abc.example.co", "pk", std::nullopt},
        {"https://abc.example.co", "  ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        const auto url = RealtimeClient::endpointFor(CloudConfig{c.base, c.key});
        EXPECT_EQ(url ? std::optional<QString>(url->toString()) : std::nullopt, c.url);
    }
}

TEST(RemoteControlServiceTest, UnavailableWithoutAClient)
{
    // Without a client both factories return null instead of a service that could never connect,
    // so a caller has to check the result.
    EXPECT_EQ(RemoteControlService::host([](RemoteAction) {}, nullptr), nullptr);
    EXPECT_EQ(RemoteControlService::remote("ABCD", [](const RemoteState&) {}, nullptr), nullptr);
}

TEST(RemoteControlServiceTest, HostAndRemoteTalkFlatPayloadsThroughTheBroker)
{
    LoopbackRealtimeBroker broker;
    ManualTimerSource timers;
    QList<RemoteAction> commands;
    // The callback writes to a local list, so the list is declared before the host and outlives
    // it. The same holds for the other callbacks in these tests.
    auto host = RemoteControlService::host([&](RemoteAction a) { commands << a; }, remoteTestClient(broker, timers));
    ASSERT_NE(host, nullptr);
    const QString topic = "realtime:cinema-" + host->code();
    // The host's first state goes out before anyone can listen; it waits for the join.
    host->broadcastState(RemoteState{0, 3, false, false, false, "Cover", "Seite 1", ""});
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 1; }));

    const QList<RealtimeFrame> joins = broker.framesOf("phx_join", topic);
    ASSERT_EQ(joins.size(), 1);
    // Compares the dumped text, so the order of the keys counts too. With "self" false a sender
    // asks not to get its own broadcasts back.
    EXPECT_EQ(json::dump(joins.front().payload),
              R"({"config":{"broadcast":{"ack":false,"self":false},"presence":{"key":""},"private":false}})");
    EXPECT_EQ(broker.requestUrls().front().path(), "/realtime/v1/websocket");
    EXPECT_EQ(broker.requestUrls().front().query(), "apikey=test-key&vsn=1.0.0");
    // The first state has to be through before the remote joins. The remote misses it, which is
    // why its list holds just one state after the next broadcast.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.framesOf("broadcast", topic).size() == 1; }));

    QList<RemoteState> states;
    auto remote = RemoteControlService::remote(host->code(), [&](const RemoteState& s) { states << s; },
                                               remoteTestClient(broker, timers));
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 2; }));
    RawRealtimePeer raw(broker);
    // Joins as a third member and so sees the traffic of both directions as it is on the wire.
    raw.join(topic);

    remote->sendAction(RemoteAction::next);
    ASSERT_TRUE(spinEventsUntil([&] { return commands.size() == 1 && raw.broadcasts().size() == 1; }));
    EXPECT_EQ(commands.front(), RemoteAction::next);
    EXPECT_EQ(json::dump(raw.broadcasts().front()), R"({"type":"broadcast","event":"cmd","action":"next"})");

    const RemoteState sent{1, 3, true, false, true, "Seite 1", "Seite 2", "Leise sprechen"};
    host->broadcastState(sent);
    ASSERT_TRUE(spinEventsUntil([&] { return states.size() == 1 && raw.broadcasts().size() == 2; }));
    EXPECT_EQ(states.front(), sent);
    EXPECT_EQ(json::dump(raw.broadcasts().at(1)),
              R"({"type":"broadcast","event":"state","index":1,"count":3,"autoPlay":true,"paused":false,)"
              R"("reading":true,"label":"Seite 1","nextLabel":"Seite 2","note":"Leise sprechen"})");

    // A raw peer's commands: a wrong letter case is ignored, the event name is not case-sensitive.
    raw.send(topic, "broadcast", remoteBroadcast("cmd", Json{{"action", "Next"}}));
    raw.send(topic, "broadcast", remoteBroadcast("cmd", Json{{"action", 7}}));
    raw.send(topic, "broadcast", remoteBroadcast("CMD", Json{{"action", "toggleRead"}}));
    // Frames on one socket keep their order, so once toggleRead is in, the two commands sent
    // before it have been handled. A count of 2 therefore proves that they were ignored.
    ASSERT_TRUE(spinEventsUntil([&] { return commands.size() == 2; }));
    EXPECT_EQ(commands.at(1), RemoteAction::toggleRead);

    // States from a raw peer: a wrongly typed one is dropped, 2.7 reads as 2.
    raw.send(topic, "broadcast", remoteBroadcast("state", Json{{"index", "4"}, {"count", 5}}));
    raw.send(topic, "broadcast", remoteBroadcast("state", Json{{"index", 2.7}, {"count", 5}}));
    // Works like the commands above: the later state arrives, so the one with the text index was
    // dropped whole, including its valid count of 5.
    ASSERT_TRUE(spinEventsUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states.at(1), (RemoteState{2, 5, false, false, false, "", "", ""}));
    // The host shares the topic and must not take the states for commands.
    EXPECT_EQ(commands.size(), 2);
}

TEST(RemoteControlServiceTest, OversizedMessageIsRefusedAndTheConnectionStays)
{
    LoopbackRealtimeBroker broker;
    ManualTimerSource timers;
    QList<RemoteState> states;
    auto remote = RemoteControlService::remote("BIGBIG", [&](const RemoteState& s) { states << s; },
                                               remoteTestClient(broker, timers));
    const QString topic = QStringLiteral("realtime:cinema-BIGBIG");
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 1; }));
    // The label alone has 71,680 characters, which puts the message over the size that is
    // accepted. It is dropped whole and not cut.
    const Json big = remoteBroadcast("state", Json{{"index", 9}, {"label", std::string(70 * 1024, 'a')}});
    broker.pushRaw(topic, json::dump(Json{{"topic", topic.toStdString()}, {"event", "broadcast"}, {"payload", big}}));
    // Small enough as a message, but its label of 2,100 characters is over the text limit and gets
    // cut. It is sent second, so its arrival shows that the big one has already been passed over.
    const Json small = remoteBroadcast("state", Json{{"index", 1}, {"label", std::string(2100, 'b')}});
    broker.pushRaw(topic,
                   json::dump(Json{{"topic", topic.toStdString()}, {"event", "broadcast"}, {"payload", small}}));
    ASSERT_TRUE(spinEventsUntil([&] { return !states.isEmpty(); }));
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.front().index, 1);
    EXPECT_EQ(states.front().label.size(), kRemoteTextLimit);
    // Still the first connection: the refusal did not lead to a reconnect.
    EXPECT_EQ(broker.connectionCount(), 1);
}

TEST(RemoteControlServiceTest, RejoinsAfterTheBrokerDropsTheSocket)
{
    LoopbackRealtimeBroker broker;
    ManualTimerSource timers;
    QList<RemoteAction> commands;
    // Held by the test as well as by the host, so that the state of the connection can be asked
    // directly.
    auto client = remoteTestClient(broker, timers);
    auto host = RemoteControlService::host([&](RemoteAction a) { commands << a; }, client);
    const QString topic = "realtime:cinema-" + host->code();
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 1; }));

    broker.dropAll();
    ASSERT_TRUE(spinEventsUntil([&] { return !client->isConnected(); }));
    // Back-off: nothing happens until the first pause has passed.
    EXPECT_EQ(broker.connectionCount(), 1);
    // The first pause lasts 1,000 milliseconds.
    timers.advance(1000);
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 1; }));
    // This count includes connections that are gone, so it rises from 1 to 2, while joinedCount
    // covers the present members and is back at 1.
    EXPECT_EQ(broker.connectionCount(), 2);
    // The client repeats the join by itself on the new socket; the host is not asked to do
    // anything.
    EXPECT_EQ(broker.framesOf("phx_join", topic).size(), 2);

    RawRealtimePeer raw(broker);
    raw.join(topic);
    // Shows that the host's callback is still attached after the reconnect, which the join alone
    // would not prove.
    raw.send(topic, "broadcast", remoteBroadcast("cmd", Json{{"action", "first"}}));
    ASSERT_TRUE(spinEventsUntil([&] { return commands.size() == 1; }));
    EXPECT_EQ(commands.front(), RemoteAction::first);
}

TEST(RemoteControlServiceTest, HeartbeatsAndASilentBrokerMeansReconnect)
{
    LoopbackRealtimeBroker broker;
    ManualTimerSource timers;
    auto client = remoteTestClient(broker, timers);
    int states = 0;
    auto remote = RemoteControlService::remote("HEART1", [&](const RemoteState&) { ++states; }, client);
    const QString topic = QStringLiteral("realtime:cinema-HEART1");
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 1; }));
    RawRealtimePeer raw(broker);
    raw.join(topic);
    // The broker answers the beat before it relays the peer's later state,
    // so once the state is in, the answer is too.
    const auto beatAndSync = [&](int beats) {
        // One beat is due every 30,000 milliseconds.
        timers.advance(30'000);
        // Beats go to the topic "phoenix", not to the channel's own. The broker keeps the frames
        // it has seen, so the number to wait for is the total so far.
        EXPECT_TRUE(spinEventsUntil([&] { return broker.framesOf("heartbeat", "phoenix").size() == beats; }));
        const int before = states;
        raw.send(topic, "broadcast", remoteBroadcast("state", Json{{"index", beats}}));
        EXPECT_TRUE(spinEventsUntil([&] { return states == before + 1; }));
    };
    beatAndSync(1);
    // The second beat goes out normally because the first one was answered.
    beatAndSync(2);
    EXPECT_TRUE(client->isConnected());
    // One connection belongs to the client and one to the raw peer, so there has been no reconnect
    // yet.
    EXPECT_EQ(broker.connectionCount(), 2);

    broker.setAnswerHeartbeats(false);
    // The third beat still goes out and the connection stays up, since a missing answer is noticed
    // only when the next beat is due.
    beatAndSync(3);
    EXPECT_TRUE(client->isConnected());
    // The last beat had no answer: the next tick gives the connection up.
    timers.advance(30'000);
    // Holds without spinning: the client lets go of the connection within the tick itself and does
    // not wait for the broker.
    EXPECT_FALSE(client->isConnected());
    timers.advance(1000);
    // The third connection is the client's second one, after the raw peer's. The two members are
    // the raw peer and the rejoined remote.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.connectionCount() == 3 && broker.joinedCount(topic) == 2; }));
}

TEST(RemoteControlServiceTest, DisposeLeavesAndNothingArrivesAfterwards)
{
    LoopbackRealtimeBroker broker;
    ManualTimerSource timers;
    int states = 0;
    auto client = remoteTestClient(broker, timers);
    auto remote = RemoteControlService::remote("LEAVE2", [&](const RemoteState&) { ++states; }, client);
    const QString topic = QStringLiteral("realtime:cinema-LEAVE2");
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 1; }));
    remote->dispose().waitForFinished();
    ASSERT_TRUE(spinEventsUntil([&] { return broker.framesOf("phx_leave", topic).size() == 1; }));
    // Dispose takes the channel out of the client, even though the test still holds the client.
    EXPECT_EQ(client->channelCount(), 0);
    // With its last channel gone, the client closes the socket as well.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.openCount() == 0; }));
    EXPECT_FALSE(client->isConnected());
    // A second dispose (and the destructor's) change nothing.
    remote->dispose().waitForFinished();
    // Runs the destructor after two calls of dispose; the count of leave frames must stay at 1.
    remote.reset();
    EXPECT_EQ(broker.framesOf("phx_leave", topic).size(), 1);
    EXPECT_EQ(states, 0);
}

TEST(RemoteControlServiceTest, RefusedJoinsAreRetriedAndQueuedSendsWaitForTheJoin)
{
    LoopbackRealtimeBroker broker;
    ManualTimerSource timers;
    const QString code = QStringLiteral("RETRY9");
    const QString topic = QStringLiteral("realtime:cinema-RETRY9");
    RawRealtimePeer raw(broker);
    // Has to join before the broker starts to refuse, because this peer is the witness for what
    // gets through.
    raw.join(topic);
    broker.setAcceptJoins(false);
    QList<RemoteState> states;
    auto remote = RemoteControlService::remote(code, [&](const RemoteState& s) { states << s; },
                                               remoteTestClient(broker, timers));
    // One join frame is the raw peer's and the other is the remote's first, refused attempt.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.framesOf("phx_join", topic).size() == 2; }));
    // Not joined yet, so the action is queued and neither lost nor sent.
    remote->sendAction(RemoteAction::restart);
    // One millisecond short of ten seconds, there must be no second attempt and no broadcast.
    timers.advance(9'999);
    QCoreApplication::processEvents();
    EXPECT_EQ(broker.framesOf("phx_join", topic).size(), 2);
    EXPECT_TRUE(raw.broadcasts().isEmpty());
    broker.setAcceptJoins(true);
    // The retry comes after the longest pause (whether the refusal or the
    // join's own time-out triggers it).
    timers.advance(10'001);
    // The raw peer and now the remote.
    ASSERT_TRUE(spinEventsUntil([&] { return broker.joinedCount(topic) == 2; }));
    // Kept while refused, sent once joined.
    ASSERT_TRUE(spinEventsUntil([&] { return raw.broadcasts().size() == 1; }));
    EXPECT_EQ(raw.broadcasts().front().value("action", ""), "restart");
    // Joined now: the peer's state comes through.
    raw.send(topic, "broadcast", remoteBroadcast("state", Json{{"index", 1}, {"count", 2}}));
    ASSERT_TRUE(spinEventsUntil([&] { return states.size() == 1; }));
}
