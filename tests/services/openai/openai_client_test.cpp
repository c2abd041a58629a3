/*
 * Runs the OpenAI client against a loopback HTTP server and a hand-driven clock, so requests,
 * streams, time-outs and the choice between direct call and relay are checked without the real
 * service. A test sets the server's answer, issues a call, spins the event loop until the future
 * or stream ends, and then inspects what the server recorded. The fixture's key provider and usage
 * signal point at its own members, so a test changes the key before a call and reads the reported
 * usage after it. Time-out tests advance the timer source themselves instead of waiting. Small
 * fakes for the relay and the issued-key service let the routing test set up each account
 * situation.
 */
#include "services/cloud/managed_ai_service.h"
#include "services/cloud/managed_key_service.h"
#include "services/openai/openai_client.h"
#include "services/openai/openai_key_provider.h"
#include "services/openai/openai_sse.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <QNetworkAccessManager>
#include <QPromise>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

/// A relay that records its calls and answers with a fixed object.
class RecordingManagedAi final : public ManagedAiService {
public:
    // Read by isAvailable() and postJson(); postBytes() does not look at it.
    bool available = true;
    bool blocked = false;
    // Honoured by postJson() alone, and only when the relay is available and not blocked.
    bool stall = false;
    // The usage has no total, so a reported total of 7 must come from adding 3 and 4.
    Json answer = Json{{"choices", Json::array({Json{{"message", Json{{"content", "Relayed"}}}}})},
                       {"usage", Json{{"prompt_tokens", 3}, {"completion_tokens", 4}}}};
    // Filled before any failure is decided, so rejected calls are listed too. An empty list
    // therefore proves the relay was not asked at all.
    QStringList paths;
    // Keeps a stalled call pending: destroying an unfinished QPromise cancels its future, which
    // would end the call before a time-out could.
    std::shared_ptr<QPromise<Json>> held;

    bool isAvailable() const override { return available; }
    // The checks run in a fixed order: unavailable, blocked, stalled, then the ready answer.
    // Failures come back inside the future and are not thrown to the caller.
    QFuture<Json> postJson(const QString& path, const Json&, const AbortSignal&) override
    {
        paths << path;
        if (!available)
            return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(CloudUnavailableException()));
        if (blocked)
            return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(
                ManagedAiException(QStringLiteral("Dein Konto ist gesperrt. Bitte wende dich an den Support."))));
        if (stall) {
            held = std::make_shared<QPromise<Json>>();
            // Marks the future as running; without a result or finish() it then stays unfinished
            // until the test ends it.
            held->start();
            return held->future();
        }
        return QtFuture::makeReadyFuture(answer);
    }
    QFuture<QByteArray> postBytes(const QString& path, const Json&) override
    {
        paths << path;
        if (blocked)
            return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(
                ManagedAiException(QStringLiteral("Dein Konto ist gesperrt. Bitte wende dich an den Support."))));
        return QtFuture::makeReadyFuture(QByteArray("relayed-audio"));
    }
};

// Serves whatever key the test stored. activeKey() hands it out unchanged, while hasActiveKey()
// treats a key of blanks as absent.
class FixedKeyService final : public ManagedKeyService {
public:
    std::optional<QString> key;
    QFuture<std::optional<QString>> activeKey() override { return QtFuture::makeReadyFuture(key); }
    bool hasActiveKey() const override { return key && !key->trimmed().isEmpty(); }
    void invalidate() override {}
};

// Factory passed to each client under test; every call makes a new manager and gives its ownership
// to the caller.
std::unique_ptr<QNetworkAccessManager> makeNam()
{
    return std::make_unique<QNetworkAccessManager>();
}

} // namespace

// Carries no total_tokens, so a test that sees 15 knows the client summed 10 and 5.
const QByteArray kChatAnswer =
    R"({"choices":[{"message":{"content":"Hallo"}}],"usage":{"prompt_tokens":10,"completion_tokens":5}})";

// Shared setup: one client wired to the loopback server, the manual clock, a changeable key and a
// list of reported usages.
class OpenAiClientTest : public ::testing::Test {
protected:
    OpenAiClientTest()
        : client(makeNam, server.baseUrl(), timers)
    {
        QObject::connect(&client, &OpenAiClient::usageReported, [this](const TokenUsage& u) { usages.append(u); });
        // Reads the key at each request, not at construction, so a test can replace it in its
        // first lines.
        client.setApiKeyProvider([this] { return QtFuture::makeReadyFuture(key); });
    }

    // Spins the event loop until the future ends, then asks for the result, which rethrows an
    // exception stored in the future. A null return means the call succeeded.
    template <class T>
    std::exception_ptr failureOf(QFuture<T> future)
    {
        EXPECT_TRUE(spinUntilFinished(future));
        try {
            future.waitForFinished();
            (void)future.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // A time-out is told apart by three things together: the flag, the absence of an HTTP status,
    // since no complete answer came, and the fixed German text.
    static void expectTimeout(std::exception_ptr error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const OpenAiException& e) {
            EXPECT_TRUE(e.isTimeout());
            EXPECT_FALSE(e.statusCode().has_value());
            EXPECT_EQ(e.message(), QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."));
        } catch (...) {
            ADD_FAILURE() << "not a time-out";
        }
    }

    static QString textOf(std::exception_ptr error)
    {
        if (!error)
            return QStringLiteral("<none>");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    // Server and timers must stay declared before the client: members are initialised in
    // declaration order, and the client's constructor uses both.
    LoopbackHttpServer server;
    ManualTimerSource timers;
    OpenAiClient client;
    std::optional<QString> key = QStringLiteral("sk-test");
    QList<TokenUsage> usages;
};

TEST_F(OpenAiClientTest, PostJsonSendsBodyWithHeadersAndReportsUsage)
{
    server.answerAll(200, kChatAnswer);
    // Blanks and the line break around a pasted key must not reach the header; the request below
    // has to carry plain "Bearer sk-test".
    key = QStringLiteral("  sk-test \n");
    const Json body = Json{{"model", "gpt-4o-mini"}, {"messages", Json::array()}, {"a", 1}};
    QFuture<Json> future = client.postJson(QStringLiteral("/v1/chat/completions"), body);
    ASSERT_TRUE(spinUntilFinished(future));
    EXPECT_EQ(future.result()["choices"][0]["message"]["content"], "Hallo");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest& r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer sk-test");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    // Member order kept as the caller built it.
    EXPECT_EQ(r.body, R"({"model":"gpt-4o-mini","messages":[],"a":1})");
    ASSERT_EQ(usages.size(), 1);
    EXPECT_EQ(usages[0].promptTokens, 10);
    // 10 prompt tokens plus 5 completion tokens.
    EXPECT_EQ(usages[0].totalTokens, 15);
}

TEST_F(OpenAiClientTest, BlankKeyFailsBeforeAnyRequest)
{
    // Three blanks count as no key once trimmed, so the call fails with the missing-key text and
    // the server sees nothing.
    key = QStringLiteral("   ");
    const std::exception_ptr error = failureOf(client.postJson(QStringLiteral("/v1/chat/completions"), Json::object()));
    EXPECT_EQ(textOf(error), NoApiKeyException::text());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(OpenAiClientTest, DirectRequestTimesOutOnTheTimerSource)
{
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {}); // never answers
    QFuture<Json> future = client.postJson(QStringLiteral("/v1/chat/completions"), Json::object(),
                                           std::chrono::milliseconds(5000));
    // The request has to be under way before the clock moves, so that its 5000 ms limit is already
    // running.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    // Tests the exact edge: after 4999 ms the call is still pending, and the one further
    // millisecond ends it. The event loop turns in between so that a premature time-out would have
    // a chance to show.
    timers.advance(4999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(future.isFinished());
    timers.advance(1);
    expectTimeout(failureOf(future));
}

TEST_F(OpenAiClientTest, ConnectionFailureHasItsOwnType)
{
    // Gets a port on which nothing listens: port 0 lets the system choose a free one, and closing
    // the server releases it. The number must be read before close(), as a closed server reports
    // port 0.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    OpenAiClient offline(makeNam,
                         QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), timers);
    offline.setApiKeyProvider([] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("k"))); });
    const std::exception_ptr error = failureOf(offline.getJson(QStringLiteral("/v1/models")));
    // Stops here on success, since rethrowing a null pointer is undefined.
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), OpenAiConnectionException);
}

// Checks which text a status and provider message lead to when several rules could apply. A
// telling message beats the status: 401 with "hard limit" gives the spending-limit text, while a
// bare 401 speaks of an invalid key.
TEST(OpenAiFriendlyMessage, FirstMatchingRowWins)
{
    // Comparing just the start and end leaves the wording in between free to change. The end also
    // shows whether the provider's message was appended in parentheses on a line of its own.
    struct Case {
        int status;
        std::optional<QString> message;
        QString starts;
        QString ends;
    };
    // "Content policy: size too large" fits both the policy and the size rule, and the policy text
    // must win. Statuses without a text of their own, such as 402 or 200, get the general one with
    // the number in it.
    const QList<Case> cases = {
        {401, QStringLiteral("You reached your hard limit"), QStringLiteral("Das Ausgabelimit des OpenAI-Kontos"),
         QStringLiteral("\n(You reached your hard limit)")},
        {401, std::nullopt, QStringLiteral("Der OpenAI API-Key ist ungültig"), QStringLiteral("prüfen.")},
        {400, std::nullopt, QStringLiteral("Die Anfrage an OpenAI war ungültig."),
         QStringLiteral("Die Anfrage an OpenAI war ungültig.")},
        {400, QStringLiteral("Content policy: size too large"), QStringLiteral("Die Anfrage wurde vom Sicherheitssystem"),
         QStringLiteral("(Content policy: size too large)")},
        {400, QStringLiteral("Invalid size"), QStringLiteral("Die gewünschte Bildgröße ist ungültig."),
         QStringLiteral("(Invalid size)")},
        {402, QStringLiteral("pay"), QStringLiteral("OpenAI-Fehler (HTTP 402)."), QStringLiteral(").\n(pay)")},
        {200, std::nullopt, QStringLiteral("OpenAI-Fehler (HTTP 200)."), QStringLiteral("OpenAI-Fehler (HTTP 200).")},
        {429, QStringLiteral("insufficient_quota"), QStringLiteral("OpenAI-Guthaben/Kontingent"), QStringLiteral(")")},
        {429, std::nullopt, QStringLiteral("Zu viele Anfragen"), QStringLiteral("versuchen.")},
        {529, std::nullopt, QStringLiteral("OpenAI ist gerade überlastet"), QStringLiteral("versuchen.")},
    };
    for (const Case& c : cases) {
        const QString text = OpenAiClient::friendlyMessage(c.status, c.message);
        EXPECT_TRUE(text.startsWith(c.starts)) << c.status << " " << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.ends)) << c.status << " " << text.toStdString();
    }
    // The prefix and suffix checks alone would also accept this sentence with extra text between
    // two copies of it; full equality rules that out.
    EXPECT_EQ(OpenAiClient::friendlyMessage(400, std::nullopt), QStringLiteral("Die Anfrage an OpenAI war ungültig."));
}

// Checks that the status and the provider's message survive the trip from the HTTP answer into the
// exception. A 200 whose body is not JSON is a failure as well and keeps status 200.
TEST_F(OpenAiClientTest, FailedAnswersCarryStatusAndProviderMessage)
{
    struct Case {
        int status;
        QByteArray body;
        QString expected;
    };
    // The body "{}" holds no provider message, so the text stays without a parenthesised part;
    // with the message "x" it ends in "(x)".
    const QList<Case> cases = {
        {401, R"({"error":{"message":"Billing hard limit has been reached"}})",
         OpenAiClient::friendlyMessage(401, QStringLiteral("Billing hard limit has been reached"))},
        {400, "{}", QStringLiteral("Die Anfrage an OpenAI war ungültig.")},
        {200, "not json", QStringLiteral("OpenAI-Fehler (HTTP 200).")},
        {402, R"({"error":{"message":"x"}})", QStringLiteral("OpenAI-Fehler (HTTP 402).\n(x)")},
    };
    for (const Case& c : cases) {
        server.answerAll(c.status, c.body);
        const std::exception_ptr error = failureOf(client.getJson(QStringLiteral("/v1/models")));
        try {
            std::rethrow_exception(error);
        } catch (const OpenAiException& e) {
            EXPECT_EQ(e.message(), c.expected);
            // An empty status would compare unequal to the number, so this also proves that one
            // was set.
            EXPECT_EQ(e.statusCode(), c.status);
            EXPECT_FALSE(e.isTimeout());
        } catch (...) {
            ADD_FAILURE() << "not an OpenAiException for " << c.status;
        }
    }
}

// An unset address gives the public endpoint, and so does one that is refused, without an error.
// Plain http is accepted for loopback hosts only, and a loopback host does not help another scheme
// such as ftp. The trailing slash is dropped because request paths begin with one.
TEST(OpenAiBaseUrl, OnlyHttpsOrLoopbackHttp)
{
    EXPECT_EQ(resolveOpenAiBaseUrl(QString()).toString(), QStringLiteral("https://api.openai.com"));
    EXPECT_EQ(resolveOpenAiBaseUrl(QStringLiteral("https://proxy.example/")).toString(),
              QStringLiteral("https://proxy.example"));
    EXPECT_EQ(resolveOpenAiBaseUrl(QStringLiteral("http://127.0.0.1:8080")).toString(),
              QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(resolveOpenAiBaseUrl(QStringLiteral("http://localhost:9")).toString(), QStringLiteral("http://localhost:9"));
    EXPECT_EQ(resolveOpenAiBaseUrl(QStringLiteral("http://evil.example")).toString(),
              QStringLiteral("https://api.openai.com"));
    EXPECT_EQ(resolveOpenAiBaseUrl(QStringLiteral("ftp://127.0.0.1")).toString(), QStringLiteral("https://api.openai.com"));
}

// Quotes, backslashes and line breaks could end the quoted file name or the header line in a
// multipart body. Each unsafe character becomes one underscore, so CR, LF and "ü" after the "c"
// give three.
TEST(OpenAiMultipartName, UnsafeCharactersReplaced)
{
    EXPECT_EQ(OpenAiClient::safeFileName(QStringLiteral("a\"b\\c\r\nü.png")), QStringLiteral("a_b_c___.png"));
    EXPECT_EQ(OpenAiClient::safeFileName(QStringLiteral("held_1.jpg")), QStringLiteral("held_1.jpg"));
}

// CR LF, a lone CR and a lone LF each end exactly one line, so the doubled LF after "c" yields one
// empty line.
TEST(SseLineSplitter, LineEndsAndSplitCharactersAcrossPieces)
{
    SseLineSplitter splitter;
    QStringList lines;
    const QByteArray text = QStringLiteral("data: ä\r\ndata: b\rdata: c\n\ndata: ü").toUtf8();
    // Feed byte by byte: every CR/LF pair and every two-byte character is split.
    for (const char c : text)
        lines += splitter.feed(QByteArray(1, c));
    // The last line has no line end, so feed() never releases it; finish() has to hand it out.
    lines += splitter.finish();
    EXPECT_FALSE(splitter.hasError());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("data: ä"), QStringLiteral("data: b"), QStringLiteral("data: c"),
                                   QString(), QStringLiteral("data: ü")}));
    // The payload is trimmed, but the "data:" prefix must match in lower case at the very start of
    // the line.
    EXPECT_EQ(sseDataPayload(QStringLiteral("data:  [DONE] ")), QStringLiteral("[DONE]"));
    EXPECT_FALSE(sseDataPayload(QStringLiteral("DATA: x")).has_value());
    EXPECT_FALSE(sseDataPayload(QStringLiteral(" data: x")).has_value());
}

namespace {

// What a stream delivered up to now; success and failure are separate flags so that a test can see
// that neither has happened yet.
struct StreamResult {
    QStringList fragments;
    bool finished = false;
    bool failed = false;
    QString error;
};

// Copies the stream's signals into `out`, which is captured by reference and so must exist for as
// long as the stream can emit. Callers connect right after creating the stream, before they spin
// the event loop.
void collect(OpenAiChatStream* stream, StreamResult& out)
{
    QObject::connect(stream, &OpenAiChatStream::fragment, [&out](const QString& t) { out.fragments << t; });
    QObject::connect(stream, &OpenAiChatStream::finished, [&out] { out.finished = true; });
    QObject::connect(stream, &OpenAiChatStream::failed, [&out, stream] {
        out.failed = true;
        out.error = stream->errorMessage();
    });
}

} // namespace

TEST_F(OpenAiClientTest, StreamInAwkwardPiecesEmitsFragmentsAndUsage)
{
    // Only "Grü" and "ße" may come out. The comment, the event line, the upper-case prefix, the
    // empty content and the broken JSON are passed over without ending the stream, and nothing
    // after [DONE] counts. The line ends are mixed on purpose.
    const QByteArray sse = QStringLiteral(
        ": comment\r\n"
        "event: x\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"Grü\"}}]}\r\n"
        "DATA: {\"choices\":[{\"delta\":{\"content\":\"skipped\"}}]}\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\r"
        "data: not json\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"ße\"}}]}\r\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":7,\"completion_tokens\":2}}\n"
        "data:  [DONE] \n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"after\"}}]}\n").toUtf8();
    // indexOf() finds the first of the two UTF-8 bytes, so adding one puts the cut between them.
    const int splitInUmlaut = sse.indexOf("\xc3\xbc") + 1; // inside "ü"
    // The search starts behind the "ü" and finds the line end of that same event; adding one
    // separates CR from LF. The last piece then begins with the LF, which must not be taken for
    // another line end.
    const int splitInCrLf = sse.indexOf("\r\n", splitInUmlaut) + 1;
    server.setHandler([sse, splitInUmlaut, splitInCrLf](const RecordedHttpRequest&, QTcpSocket* socket) {
        socket->write(LoopbackHttpServer::head(200, "text/event-stream", std::nullopt));
        socket->write(sse.left(splitInUmlaut));
        socket->flush();
        // The client may drop the connection before the timer fires; the guarded pointer then
        // reads null and the write is skipped.
        QPointer<QTcpSocket> s = socket;
        // These are real 20 ms pauses, independent of the manual clock. Without them TCP could
        // deliver the pieces joined and the cuts would go untested.
        QTimer::singleShot(20, [s, sse, splitInUmlaut, splitInCrLf] {
            if (!s)
                return;
            s->write(sse.mid(splitInUmlaut, splitInCrLf - splitInUmlaut));
            s->flush();
            QTimer::singleShot(20, [s, sse, splitInCrLf] {
                if (s) {
                    s->write(sse.mid(splitInCrLf));
                    s->flush();
                }
            });
        });
    });
    auto stream = client.postJsonStream(Json{{"model", "m"}, {"messages", Json::array()}});
    StreamResult result;
    collect(stream.get(), result);
    // Waits for either outcome, so a failing stream shows its error text at once and does not run
    // into the wait limit.
    ASSERT_TRUE(spinUntil([&] { return result.finished || result.failed; }));
    EXPECT_TRUE(result.finished) << result.error.toStdString();
    EXPECT_EQ(result.fragments, (QStringList{QStringLiteral("Grü"), QStringLiteral("ße")}));
    ASSERT_EQ(usages.size(), 1);
    // 7 plus 2, taken from the event whose list of choices is empty.
    EXPECT_EQ(usages[0].totalTokens, 9);
    ASSERT_EQ(server.requests().size(), 1);
    // The caller passed just a model and messages, so the two members checked below were added by
    // the client. The usage option is what makes the service send the usage event.
    const Json sent = *json::tryParse(std::string_view(server.requests()[0].body.constData(),
                                                       server.requests()[0].body.size()));
    EXPECT_EQ(sent["stream"], true);
    EXPECT_EQ(sent["stream_options"], (Json{{"include_usage", true}}));
}

// A stream that goes silent after its first fragment has to fail once the idle limit is reached,
// although the connection is still open.
TEST_F(OpenAiClientTest, StalledStreamFailsAsTimeoutAfterIdleLimit)
{
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket* socket) {
        socket->write(LoopbackHttpServer::head(200, "text/event-stream", std::nullopt));
        socket->write("data: {\"choices\":[{\"delta\":{\"content\":\"A\"}}]}\n");
        socket->flush();
    });
    auto stream = client.postJsonStream(Json::object());
    StreamResult result;
    collect(stream.get(), result);
    ASSERT_TRUE(spinUntil([&] { return result.fragments.size() == 1; }));
    // One millisecond short of the limit must change nothing; the next one must end the stream.
    timers.advance(OpenAiClient::streamIdleTimeout.count() - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.failed);
    timers.advance(1);
    // Checked without turning the event loop, so the failure has to be emitted while advance()
    // runs.
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, QStringLiteral("Zeitüberschreitung bei der Anfrage an OpenAI."));
}

// An error status on a stream is worded by the same rules as on a plain call, provider message
// included.
TEST_F(OpenAiClientTest, StreamErrorStatusFailsWithFriendlyText)
{
    server.answerAll(429, R"({"error":{"message":"Rate limit"}})");
    auto stream = client.postJsonStream(Json::object());
    StreamResult result;
    collect(stream.get(), result);
    ASSERT_TRUE(spinUntil([&] { return result.finished || result.failed; }));
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, OpenAiClient::friendlyMessage(429, QStringLiteral("Rate limit")));
}

TEST_F(OpenAiClientTest, InvalidUtf8EndsTheStreamWithAnError)
{
    // The byte 0xFF never occurs in valid UTF-8. The stream must fail on it and not pass on a
    // fragment with a replacement character.
    server.answerAll(200, "data: {\"choices\":[{\"delta\":{\"content\":\"\xff\"}}]}\n", "text/event-stream");
    auto stream = client.postJsonStream(Json::object());
    StreamResult result;
    collect(stream.get(), result);
    ASSERT_TRUE(spinUntil([&] { return result.finished || result.failed; }));
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(result.fragments.isEmpty());
}

// Route per situation and operation: which endpoint is reached, whether the
// relay is used, or which failure comes back.
TEST_F(OpenAiClientTest, RoutingTable)
{
    enum class Situation { ownKey, signedInIssuedKey, signedInNoIssuedKey, blocked, nothing };
    enum class Op { json, stream, bytes, multipart, models };
    struct Row {
        Situation situation;
        Op op;
        QString expected; // "direct:<key>", "relay", or an exception text
    };
    const QString noKey = NoApiKeyException::text();
    const QString blockedText = QStringLiteral("Dein Konto ist gesperrt. Bitte wende dich an den Support.");
    // Without an own key, JSON, stream and byte calls use the relay, while multipart and model
    // calls go direct, as the relay has no operation for them, and so need an issued key. A
    // blocked account gets the relay's own message for the first group and the missing-key text
    // for the second.
    const QList<Row> rows = {
        {Situation::ownKey, Op::json, "direct:sk-own"},
        {Situation::ownKey, Op::stream, "direct:sk-own"},
        {Situation::ownKey, Op::bytes, "direct:sk-own"},
        {Situation::ownKey, Op::multipart, "direct:sk-own"},
        {Situation::ownKey, Op::models, "direct:sk-own"},
        {Situation::signedInIssuedKey, Op::json, "relay"},
        {Situation::signedInIssuedKey, Op::stream, "relay"},
        {Situation::signedInIssuedKey, Op::bytes, "relay"},
        {Situation::signedInIssuedKey, Op::multipart, "direct:sk-issued"},
        {Situation::signedInIssuedKey, Op::models, "direct:sk-issued"},
        {Situation::signedInNoIssuedKey, Op::json, "relay"},
        {Situation::signedInNoIssuedKey, Op::multipart, noKey},
        {Situation::signedInNoIssuedKey, Op::models, noKey},
        {Situation::blocked, Op::json, blockedText},
        {Situation::blocked, Op::stream, blockedText},
        {Situation::blocked, Op::bytes, blockedText},
        {Situation::blocked, Op::multipart, noKey},
        {Situation::blocked, Op::models, noKey},
        {Situation::nothing, Op::json, noKey},
        {Situation::nothing, Op::stream, noKey},
        {Situation::nothing, Op::bytes, noKey},
        {Situation::nothing, Op::multipart, noKey},
        {Situation::nothing, Op::models, noKey},
    };
    // Chooses an answer the operation can digest: audio for speech, an event stream when the body
    // asks for one, otherwise JSON. The multipart and model calls also get the chat answer, as
    // only their success matters here.
    server.setHandler([](const RecordedHttpRequest& r, QTcpSocket* socket) {
        if (r.path == "/v1/audio/speech")
            LoopbackHttpServer::answer(socket, 200, "audio", "audio/mpeg");
        else if (r.path == "/v1/chat/completions" && r.body.contains("\"stream\":true"))
            LoopbackHttpServer::answer(socket, 200, "data: [DONE]\n", "text/event-stream");
        else
            LoopbackHttpServer::answer(socket, 200, kChatAnswer);
    });
    for (const Row& row : rows) {
        // New fakes for each row keep the relay's call list at zero; they are declared before the
        // client that points at them and so outlive it.
        RecordingManagedAi relay;
        FixedKeyService issued;
        // Blocked counts as signed in here, so the relay is reached and can reply with the blocked
        // text.
        const bool signedIn = row.situation == Situation::signedInIssuedKey
            || row.situation == Situation::signedInNoIssuedKey || row.situation == Situation::blocked;
        relay.available = signedIn;
        relay.blocked = row.situation == Situation::blocked;
        // A blocked account still has an issued key on the backend; it must not be used.
        if (row.situation == Situation::signedInIssuedKey || row.situation == Situation::blocked)
            issued.key = QStringLiteral("sk-issued");
        const std::optional<QString> own =
            row.situation == Situation::ownKey ? std::optional<QString>(QStringLiteral("sk-own")) : std::nullopt;
        const bool isBlocked = row.situation == Situation::blocked;
        OpenAiClient routed(makeNam, server.baseUrl(), timers);
        // The last callback is false for a blocked account, which keeps the provider from handing
        // out the issued key stored above.
        routed.setApiKeyProvider(makeOpenAiKeyProvider([own] { return own; }, &issued,
                                                       [signedIn, isBlocked] { return signedIn && !isBlocked; }));
        // The second argument decides whether the relay is used: an own key turns it off. With
        // nothing set up, no relay is attached at all.
        if (row.situation != Situation::nothing)
            routed.setManagedAi(&relay, [own] { return !own.has_value(); });
        // The server is shared by all rows, so each row is judged by the growth of the request
        // list and not by its size.
        const qsizetype before = server.requests().size();

        std::exception_ptr error;
        switch (row.op) {
        case Op::json:
            error = failureOf(routed.postJson(QStringLiteral("/v1/chat/completions"), Json::object()));
            break;
        case Op::bytes:
            error = failureOf(routed.postBytes(QStringLiteral("/v1/audio/speech"), Json::object()));
            break;
        case Op::multipart:
            error = failureOf(routed.postMultipart(QStringLiteral("/v1/images/edits"), {{"model", "m"}}, {}));
            break;
        case Op::models:
            error = failureOf(routed.getJson(QStringLiteral("/v1/models")));
            break;
        // The error is fetched inside this block because the stream is destroyed at its closing
        // brace.
        case Op::stream: {
            auto stream = routed.postJsonStream(Json::object());
            StreamResult result;
            collect(stream.get(), result);
            EXPECT_TRUE(spinUntil([&] { return result.finished || result.failed; }));
            if (result.failed)
                error = stream->error();
            break;
        }
        }
        // The numbers are positions in the two enums: "situation 3 op 0" is a blocked account
        // making a JSON call.
        const QString where = QStringLiteral("situation %1 op %2").arg(int(row.situation)).arg(int(row.op));
        if (row.expected.startsWith(QLatin1String("direct:"))) {
            EXPECT_FALSE(error) << where.toStdString() << " " << textOf(error).toStdString();
            // Must hold before last() is used, which needs a non-empty list. Below, mid(7) cuts
            // off "direct:", so "direct:sk-own" leaves "sk-own".
            ASSERT_EQ(server.requests().size(), before + 1) << where.toStdString();
            EXPECT_EQ(server.requests().last().headers.value("authorization"),
                      "Bearer " + row.expected.mid(7).toUtf8()) << where.toStdString();
            EXPECT_TRUE(relay.paths.isEmpty()) << where.toStdString();
        } else if (row.expected == QLatin1String("relay")) {
            EXPECT_FALSE(error) << where.toStdString() << " " << textOf(error).toStdString();
            EXPECT_EQ(server.requests().size(), before) << where.toStdString();
            EXPECT_EQ(relay.paths.size(), 1) << where.toStdString();
        } else {
            // The relay's call list is not checked here, since a blocked row does reach the relay.
            // The server, however, must stay untouched in every failing row.
            EXPECT_EQ(textOf(error), row.expected) << where.toStdString();
            EXPECT_EQ(server.requests().size(), before) << where.toStdString();
        }
    }
}

TEST_F(OpenAiClientTest, RelayReportsUsageAndIsBoundedByTheCallersTimeout)
{
    RecordingManagedAi relay;
    // The fixture still has its own key, so the answer "Relayed" shows that this callback decides
    // and not the presence of a key.
    client.setManagedAi(&relay, [] { return true; });
    QFuture<Json> ok = client.postJson(QStringLiteral("/v1/chat/completions"), Json::object());
    ASSERT_TRUE(spinUntilFinished(ok));
    EXPECT_EQ(ok.result()["choices"][0]["message"]["content"], "Relayed");
    ASSERT_EQ(usages.size(), 1);
    // 3 plus 4 from the relay's answer: relayed calls report usage just like direct ones.
    EXPECT_EQ(usages[0].totalTokens, 7);

    // Read anew on each call, so the finished request above is unaffected.
    relay.stall = true;
    QFuture<Json> stalled = client.postJson(QStringLiteral("/v1/images/generations"), Json::object(),
                                            OpenAiClient::imageTimeout);
    // Lets the call get under way before the clock jumps to the limit.
    QCoreApplication::processEvents();
    timers.advance(OpenAiClient::imageTimeout.count());
    expectTimeout(failureOf(stalled));
    // Ends the held promise after the time-out has been seen, so the failure cannot have come from
    // the relay.
    relay.held->finish();
}

TEST_F(OpenAiClientTest, MultipartCarriesFieldsAndPartsInOrder)
{
    server.answerAll(200, R"({"data":[{"b64_json":"AA=="}]})");
    QFuture<Json> future = client.postMultipart(
        QStringLiteral("/v1/images/edits"), {{"model", "gpt-image-2.5-flare"}, {"n", "1"}},
        {{"image[]", "Bär \"1\".jpg", "image/jpeg", "JPEGBYTES"}, {"mask", "mask.png", "image/png", "PNGBYTES"}});
    ASSERT_TRUE(spinUntilFinished(future));
    EXPECT_EQ(future.result()["data"][0]["b64_json"], "AA==");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest& r = server.requests()[0];
    EXPECT_TRUE(r.headers.value("content-type").startsWith("multipart/form-data"));
    EXPECT_EQ(r.headers.value("authorization"), "Bearer sk-test");
    const QByteArray& b = r.body;
    // The three positions form a chain: a missing part gives -1 and breaks it, so presence and
    // order are tested together. In the file name the umlaut and both quotes become underscores
    // while the blank stays.
    const qsizetype model = b.indexOf("name=\"model\"");
    const qsizetype image = b.indexOf("name=\"image[]\"; filename=\"B_r _1_.jpg\"");
    const qsizetype mask = b.indexOf("name=\"mask\"; filename=\"mask.png\"");
    EXPECT_GE(model, 0);
    EXPECT_GT(image, model);
    EXPECT_GT(mask, image);
    // This answer has no usage member, so no usage may be reported.
    EXPECT_TRUE(usages.isEmpty());
}

TEST_F(OpenAiClientTest, MultipartBodyThatStallsAfterTheHeadTimesOut)
{
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket* socket) {
        // head() is given 100 here while just 8 bytes of body follow, so the answer never
        // completes.
        socket->write(LoopbackHttpServer::head(200, "application/json", 100) + "{\"data\":");
        socket->flush();
    });
    QFuture<Json> future = client.postMultipart(QStringLiteral("/v1/images/edits"), {{"n", "1"}}, {});
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    // The server cannot tell when the client has read the head, so the loop gives it up to 20
    // turns of at most 5 ms before the clock moves.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    timers.advance(OpenAiClient::multipartBodyTimeout.count());
    expectTimeout(failureOf(future));
}
