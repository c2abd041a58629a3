/*
 * Checks how the relay services turn a backend function's reply into a result or a German failure
 * text, what they send, and how the managed key is cached. Most tests script a reply under a
 * function or procedure name in a ScriptedBackend, call the service and compare the outcome with
 * the recorded calls. One key test uses a backend that leaves its answer open, so that an
 * invalidate can fall between question and answer. The last test puts a real HTTP client in front
 * of a stalling server, because an abort has to be seen on the connection itself.
 */
#include "services/cloud/supabase_managed_services.h"

#include "scripted_backend.h"
#include "services/sync/backend_client.h"
#include "support/fixed_image_policy.h"
#include "support/stalling_image_api.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"

#include <QFile>
#include <QPromise>

#include <gtest/gtest.h>

namespace {

// Each prefix is followed directly by the error the reply carries or, when there is none, by
// "Status" and the code, so the trailing blank is part of the expected text.
const QString kText = QStringLiteral("Serverseitige KI-Textanfrage fehlgeschlagen: ");
const QString kSpeech = QStringLiteral("Serverseitige Sprachausgabe fehlgeschlagen: ");
const QString kImage = QStringLiteral("Serverseitige Bildgenerierung fehlgeschlagen: ");

// One row of a table test. The row does not say which function it answers; the test stores
// `answer` under a function name, so text and image relays can share the type. `name` is only
// printed when an expectation fails.
struct ManagedRelayCase {
    const char* name;
    ScriptedBackend::FunctionAnswer answer;
    QString expected; // the failure text, or "(kein Fehler)"
};

// A 2xx status is not enough for success: the body must be a JSON object without an error. So a
// list with status 200 still fails, and a 201 with {"error": "x"} gives the prefix plus "x". An
// error that is itself an object is shown as compact JSON.
TEST(SupabaseManagedAiTest, TextRelayRepliesBecomeTheAnswerOrTheRelayMessage)
{
    const std::vector<ManagedRelayCase> cases = {
        {"200 object", ScriptedBackend::reply(Json{{"choices", Json::array()}}), QStringLiteral("(kein Fehler)")},
        {"200 list", ScriptedBackend::reply(Json::array({1})), kText + "Status 200"},
        {"200 text", ScriptedBackend::reply(Json("hallo"), 200, "text/plain"), kText + "Status 200"},
        {"201 with error", ScriptedBackend::reply(Json{{"error", "x"}}, 201), kText + "x"},
        {"201 with object error", ScriptedBackend::reply(Json{{"error", {{"code", 7}}}}, 201), kText + "{\"code\":7}"},
        {"204 without body", ScriptedBackend::reply(nullptr, 204), kText + "Status 204"},
        // A status outside 2xx is the client's function error, passed on as it is.
        {"502", ScriptedBackend::functionError(502, "bad"), QStringLiteral("HTTP 502")},
    };
    for (const ManagedRelayCase& c : cases) {
        // A new backend for each row starts with no recorded calls, so a count of 1 below means
        // this row sent exactly one request and did not retry.
        ScriptedBackend backend;
        backend.functions["ai-text"] = c.answer;
        SupabaseManagedAiService service(backend);
        const Json body{{"model", "gpt-4o-mini"}, {"messages", Json::array()}};
        EXPECT_EQ(failureOf(service.postJson(QStringLiteral("/v1/chat/completions"), body)), c.expected) << c.name;
        // Has to stop the test on failure, because calls[0] is read next and an empty list has no
        // such element.
        ASSERT_EQ(backend.calls.size(), 1) << c.name;
        // The caller's body travels unchanged, under its path.
        EXPECT_EQ(backend.calls[0].body, (Json{{"path", "/v1/chat/completions"}, {"body", body}})) << c.name;
    }
}

// The audio travels as base64 text in the field b64_audio. The three calls share one backend, so
// each scripted reply has to be set before the call it is meant for.
TEST(SupabaseManagedAiTest, SpeechRelayDecodesTheAudioOrNamesTheFailure)
{
    ScriptedBackend backend;
    SupabaseManagedAiService service(backend);
    backend.functions["ai-tts"] = ScriptedBackend::reply(Json{{"b64_audio", QByteArray("ID3-mp3").toBase64().toStdString()}});
    EXPECT_EQ(service.postBytes(QStringLiteral("/v1/audio/speech"), Json::object()).result(), QByteArray("ID3-mp3"));

    // An object without the audio field fails here even with status 200, while the text relay
    // accepts an object with no particular field.
    backend.functions["ai-tts"] = ScriptedBackend::reply(Json{{"ok", true}});
    EXPECT_EQ(failureOf(service.postBytes(QStringLiteral("/v1/audio/speech"), Json::object())), kSpeech + "Status 200");
    // The error text goes before the status: with 202 the message ends in the reply's own words
    // and not in "Status 202".
    backend.functions["ai-tts"] = ScriptedBackend::reply(Json{{"error", "Kontingent erschöpft"}}, 202);
    EXPECT_EQ(failureOf(service.postBytes(QStringLiteral("/v1/audio/speech"), Json::object())),
              kSpeech + "Kontingent erschöpft");
}

// Several signs lead to the same time limit message: a 504 with or without a reason, IDLE_TIMEOUT
// as the code in the details, "timeout" in the reason in any case, and JSON that breaks off. Other
// failures name the error or reason, or else the status. A reason of one blank counts as none and
// gives "Status 500", and the details' "boom" gives way to the reason phrase.
TEST(SupabaseManagedImageTest, FailuresBecomeTheTimeLimitOrTheGenerationMessage)
{
    // Taken from the service itself, so the rows keep matching when the wording changes.
    const QString limit = SupabaseManagedImageService::timeLimitMessage();
    const std::vector<ManagedRelayCase> cases = {
        {"success", ScriptedBackend::reply(Json{{"b64_json", QByteArray("PNG").toBase64().toStdString()}}),
         QStringLiteral("(kein Fehler)")},
        {"504", ScriptedBackend::functionError(504, nullptr, "Gateway Timeout"), limit},
        {"504 without reason", ScriptedBackend::functionError(504, nullptr), limit},
        {"IDLE_TIMEOUT in details", ScriptedBackend::functionError(546, Json{{"code", "IDLE_TIMEOUT"}}, "X"), limit},
        {"timeout in the reason, any case", ScriptedBackend::functionError(500, "oops", "Upstream TimeOut"), limit},
        {"500 without such word", ScriptedBackend::functionError(500, Json{{"error", "boom"}}, "Internal Server Error"),
         kImage + "Internal Server Error"},
        {"no reason phrase", ScriptedBackend::functionError(500, nullptr, " "), kImage + "Status 500"},
        {"cut-off JSON", ScriptedBackend::reply(Json("{\"b64_json\": \"iVBO"), 200, "application/json"), limit},
        {"200 without image", ScriptedBackend::reply(Json{{"ok", true}}), kImage + "Status 200"},
        {"201 with error", ScriptedBackend::reply(Json{{"error", "content_policy"}}, 201), kImage + "content_policy"},
    };
    for (const ManagedRelayCase& c : cases) {
        ScriptedBackend backend;
        backend.functions["generate-image"] = c.answer;
        SupabaseManagedImageService service(backend);
        // The empty braces set no output format and no compression.
        EXPECT_EQ(failureOf(service.generate("Ein Fuchs", "1024x1024", "high", {})), c.expected) << c.name;
    }
}

// Whole bodies are compared, so a superfluous key, such as a mask sent as null, fails the test
// just as a missing one does.
TEST(SupabaseManagedImageTest, RequestsCarryOnlyTheGivenKeys)
{
    ScriptedBackend backend;
    // The base64 form of the three bytes "PNG", which generate() must hand back decoded below.
    backend.functions["generate-image"] = ScriptedBackend::reply(Json{{"b64_json", "UE5H"}});
    backend.functions["edit-image"] = ScriptedBackend::reply(Json{{"b64_json", "UE5H"}});
    SupabaseManagedImageService service(backend);

    EXPECT_EQ(service.generate("Fuchs", "1024x1536", "high", {QStringLiteral("jpeg"), 95}).result(), QByteArray("PNG"));
    EXPECT_EQ(backend.calls.last().body, (Json{{"prompt", "Fuchs"},
                                               {"size", "1024x1536"},
                                               {"quality", "high"},
                                               {"output_format", "jpeg"},
                                               {"output_compression", 95}}));

    // Each picture is encoded on its own and keeps its place: "A" becomes "QQ==" and "BC" becomes
    // "QkM=". Without a mask and output options, the keys mask, output_format and
    // output_compression must be absent.
    service.edit({QByteArray("A"), QByteArray("BC")}, std::nullopt, "Mach es bunt", "1024x1024", "medium", {}).waitForFinished();
    EXPECT_EQ(backend.calls.last().name, QStringLiteral("edit-image"));
    EXPECT_EQ(backend.calls.last().body, (Json{{"prompt", "Mach es bunt"},
                                               {"size", "1024x1024"},
                                               {"quality", "medium"},
                                               {"images", Json::array({"QQ==", "QkM="})}}));

    service.edit({QByteArray("A")}, QByteArray("M"), "p", "s", "q", {}).waitForFinished();
    // The default "" turns a missing mask into a failed comparison instead of an exception.
    EXPECT_EQ(backend.calls.last().body.value("mask", ""), "TQ==");
}

// The list of calls must stay empty to the end, which shows that the session is checked before a
// request leaves and not by reading a refusal from the backend.
TEST(SupabaseManagedServicesTest, EveryRelayRefusesBeforeSendingWhileSignedOut)
{
    ScriptedBackend backend;
    backend.signedInAs.reset();
    SupabaseManagedAiService ai(backend);
    SupabaseManagedImageService images(backend);
    const QString notSetUp = CloudUnavailableException().message();
    EXPECT_FALSE(ai.isAvailable());
    EXPECT_FALSE(images.isAvailable());
    EXPECT_EQ(failureOf(ai.postJson("/v1/chat/completions", Json::object())), notSetUp);
    EXPECT_EQ(failureOf(ai.postBytes("/v1/audio/speech", Json::object())), notSetUp);
    EXPECT_EQ(failureOf(images.generate("p", "s", "q", {})), notSetUp);
    // Even an edit without pictures gets the sign-in message, so that check wins over whatever the
    // empty list might cause.
    EXPECT_EQ(failureOf(images.edit({}, std::nullopt, "p", "s", "q", {})), notSetUp);
    EXPECT_TRUE(backend.calls.isEmpty());
}

TEST(SupabaseManagedKeyTest, TheKeyIsAskedOnceUntilInvalidated)
{
    ScriptedBackend backend;
    SupabaseManagedKeyService keys(backend);
    // activeKey() hands out the blanks untrimmed; only hasActiveKey() judges them as no key.
    backend.procedures["get_active_openai_key"] = Json{{"key", "   "}};
    EXPECT_EQ(keys.activeKey().result(), std::optional<QString>("   "));
    EXPECT_FALSE(keys.hasActiveKey()); // blanks are no key

    // The script now holds a usable key, but the blank answer is already cached and counts as an
    // answer. Only invalidate() makes the service ask again, which raises the count from 1 to 2;
    // hasActiveKey() adds no call of its own.
    backend.procedures["get_active_openai_key"] = Json{{"key", "sk-issued"}};
    keys.activeKey().waitForFinished();
    EXPECT_EQ(backend.calls.size(), 1); // cached, not asked again
    keys.invalidate();
    EXPECT_EQ(keys.activeKey().result(), std::optional<QString>("sk-issued"));
    EXPECT_TRUE(keys.hasActiveKey());
    EXPECT_EQ(backend.calls.size(), 2);
}

// A failure is remembered like a key, so a backend without the procedure is not asked again on
// each use. None of the three answers may surface as an exception: result() would rethrow it, and
// the test expects an empty optional.
TEST(SupabaseManagedKeyTest, AFailedOrOddAnswerStaysNoKeyUntilInvalidated)
{
    const std::vector<std::pair<const char*, ScriptedBackend::RpcAnswer>> cases = {
        {"missing procedure", ScriptedBackend::dbError("PGRST202", "Could not find the function", 404)},
        {"null key", Json{{"key", nullptr}}},
        {"bare text", Json("sk-bare")},
    };
    for (const auto& [name, answer] : cases) {
        ScriptedBackend backend;
        backend.procedures["get_active_openai_key"] = answer;
        SupabaseManagedKeyService keys(backend);
        EXPECT_EQ(keys.activeKey().result(), std::nullopt) << name;
        // A good answer is ready from here on, yet the second call must still report no key, which
        // proves that it did not ask again.
        backend.procedures["get_active_openai_key"] = Json{{"key", "sk-later"}};
        EXPECT_EQ(keys.activeKey().result(), std::nullopt) << name;
        EXPECT_FALSE(keys.hasActiveKey()) << name;
        keys.invalidate();
        EXPECT_EQ(keys.activeKey().result(), std::optional<QString>("sk-later")) << name;
    }
}

/// The key answer of a sign-in that ended before it arrived is not kept for the next one.
class HeldKeyBackend final : public BackendClient {
public:
    // Belongs to the latest rpc() call only; the test completes it by hand to choose the moment
    // the answer arrives.
    QPromise<Json> pending;
    std::optional<BackendSessionInfo> session() const override { return BackendSessionInfo{"u", "t"}; }
    QFuture<FunctionResponse> invokeFunction(const QString&, const Json&) override { return {}; }
    QFuture<Json> rpc(const QString&, const Json&) override
    {
        // A finished promise cannot be used again, so each call gets a new one. A second call
        // while the first is still open would drop the earlier promise, and Qt cancels the future
        // of a promise destroyed unfinished.
        pending = QPromise<Json>();
        pending.start();
        return pending.future();
    }
};

TEST(SupabaseManagedKeyTest, AnAnswerAskedForBeforeInvalidateIsNotCached)
{
    HeldKeyBackend backend;
    SupabaseManagedKeyService keys(backend);
    // The question goes out under the old sign-in and stays open, because nothing has been added
    // to the promise yet.
    QFuture<std::optional<QString>> first = keys.activeKey();
    keys.invalidate(); // the next account's profile arrived
    backend.pending.addResult(Json{{"key", "sk-previous-account"}});
    backend.pending.finish();
    // Runs the event loop instead of blocking, so that a queued continuation can still deliver the
    // late answer. Checking the cache before that would prove nothing.
    ASSERT_TRUE(spinEventsUntil([&] { return first.isFinished(); }));
    EXPECT_FALSE(keys.hasActiveKey());
}

/// A relayed call that is stopped closes its connection to the backend at
/// once and fails as aborted, for text through the OpenAI client and for
/// pictures and edits through the image service.
TEST(SupabaseManagedRelayTest, AnAbortClosesTheRelayedConnectionAtOnce)
{
    StallingAiServer server;
    ManualTimerSource timers;
    auto session = std::make_shared<BackendSession>();
    // Without a session the relays would refuse before sending, and there would be no connection
    // to close.
    session->set(BackendSessionInfo{QStringLiteral("user-1"), QStringLiteral("session-token")});
    HttpBackendClient backend(CloudConfig{server.baseUrl().toString(), QStringLiteral("anon-key")}, session, nullptr,
                              &timers);
    SupabaseManagedAiService text(backend);
    SupabaseManagedImageService pictures(backend);
    // Its direct address is the same server as the backend's, so only the request path tells a
    // relayed call from a direct one.
    OpenAiClient client([] { return std::make_unique<QNetworkAccessManager>(); }, server.baseUrl(), timers);
    client.setManagedAi(&text, [] { return true; });
    FixedImagePolicy policy{std::nullopt, true};
    ImageGenerationService images(client, pictures);
    images.setPolicy(&policy);
    TestTempDir temp;
    const QString source = temp.filePath(QStringLiteral("vorlage.png"));
    QImage(16, 16, QImage::Format_RGB32).save(source, "PNG");

    // The calls return different types, so each start() drops its value in then() and yields a
    // QFuture<void> for the common loop. A failure skips that step and reaches the void future
    // unchanged.
    const struct {
        const char* name;
        QByteArray function;
        std::function<QFuture<void>(const AbortSignal&)> start;
    } cases[] = {
        {"text", "/functions/v1/ai-text",
         [&](const AbortSignal& abort) {
             const Json body{{"model", "gpt"}, {"messages", Json::array()}};
             return client.postJson(QStringLiteral("/v1/chat/completions"), body, OpenAiClient::defaultTimeout, abort)
                 .then([](const Json&) {});
         }},
        {"picture", "/functions/v1/generate-image",
         [&](const AbortSignal& abort) {
             return images.generate(QStringLiteral("Ein Fuchs"), QStringLiteral("low"), QStringLiteral("1024x1024"),
                                    false, abort)
                 .then([](const QByteArray&) {});
         }},
        {"edit", "/functions/v1/edit-image",
         [&](const AbortSignal& abort) {
             return images.edit({source}, QStringLiteral("mit Hut"), QStringLiteral("low"),
                                QStringLiteral("1024x1024"), std::nullopt, false, abort)
                 .then([](const QByteArray&) {});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by all cases, so both counters are read before the call starts and
        // only the increase is checked.
        const qsizetype sent = server.requests().size();
        const int closed = server.closedByClient;
        AbortSignal abort;
        QFuture<void> call = c.start(abort);
        // The abort must wait until the request has arrived; earlier there might be no connection
        // whose closing could be seen.
        ASSERT_TRUE(spinUntil([&] { return server.requests().size() == sent + 1; }));
        EXPECT_TRUE(server.requests().last().path.startsWith(c.function)) << server.requests().last().path.constData();
        abort.abort();
        EXPECT_TRUE(spinUntil([&] { return server.closedByClient > closed; })) << "the connection is closed";
        ASSERT_TRUE(spinUntilFinished(call));
        // waitForFinished() rethrows the exception stored in the future, so this tells an abort
        // from a normal end and from other failures.
        EXPECT_THROW(call.waitForFinished(), Cancelled);
    }
    // Not stopped, the relay answers as before.
    server.stall = false;
    // Uses the same services as the aborted calls, which shows that an abort leaves nothing behind
    // that blocks the next request.
    QFuture<QByteArray> picture =
        images.generate(QStringLiteral("Ein Fuchs"), QStringLiteral("low"), QStringLiteral("1024x1024"));
    ASSERT_TRUE(spinUntilFinished(picture));
    EXPECT_FALSE(picture.result().isEmpty());
}

} // namespace
