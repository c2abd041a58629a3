/*
 * Drives LuluPodService along both of its roads and checks the requests, texts and statuses.
 * LuluDirect speaks HTTP to the loopback fake: the service fetches a token with the key pair, then
 * calls the API with that token. LuluBackend passes a SupabaseLuluTransport, which wraps each call
 * in an envelope for the function "lulu" and needs no key pair; its backend is scripted in memory.
 * The last test runs this second road over HTTP. Time is moved by hand, so a test must see a
 * request or poll waiting before it advances the clock.
 */
#include "lulu_fake.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

PodQuoteRequest luluSmallRequest()
{
    PodQuoteRequest request;
    request.product = PrintProduct{32, u"210x297"_s, std::nullopt};
    request.address.countryCode = u"DE"_s;
    return request;
}

// Carries just the total, which is enough for a quote to succeed.
const std::pair<int, QByteArray> kLuluQuoteAnswer{201, R"({"total_cost_incl_tax":10})"};

} // namespace

// The service uses the timers and the fake, so it is declared after them and destroyed first.
struct LuluDirect : ::testing::Test {
    ManualTimerSource timers;
    LuluFake fake;
    PodConfig config;
    std::unique_ptr<LuluPodService> service;

    void SetUp() override
    {
        config = luluKeyPairConfig();
        fake.route = [](const LuluSeen&) { return kLuluQuoteAnswer; };
        build();
    }
    // Makes a fresh service from the current config; call it again after changing the config. The
    // null transport selects the direct road.
    void build() { service = std::make_unique<LuluPodService>(config, nullptr, LuluDeps{nullptr, &timers, fake.endpoints()}); }
};

TEST_F(LuluDirect, TokenIsFetchedWithTheTrimmedPairAndReusedUntilShortlyBeforeExpiry)
{
    luluResult(service->quote(luluSmallRequest()));
    ASSERT_EQ(fake.tokenRequests.size(), 1);
    // Read this reference before the next token request: appending to the list may move its
    // elements.
    const RecordedHttpRequest& token = fake.tokenRequests[0];
    EXPECT_EQ(token.method, "POST");
    // The configured pair is " ck " and "cs ", so the blanks must be gone before the encoding.
    EXPECT_EQ(token.headers.value("authorization"), "Basic " + QByteArray("ck:cs").toBase64());
    EXPECT_EQ(token.headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(token.body, "grant_type=client_credentials");
    ASSERT_EQ(fake.seen.size(), 1);
    EXPECT_EQ(fake.seen[0].headers.value("authorization"), "Bearer tok-1");
    EXPECT_EQ(fake.seen[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(fake.seen[0].headers.value("accept"), "application/json");

    // The token lasts 3600 s and is given up 60 s early: at 3539 s it is still reused, one second
    // later, at 3540 s, it is fetched again.
    timers.advance((3600 - 60 - 1) * 1000LL);
    luluResult(service->quote(luluSmallRequest()));
    EXPECT_EQ(fake.tokenRequests.size(), 1);
    timers.advance(1000);
    luluResult(service->quote(luluSmallRequest()));
    EXPECT_EQ(fake.tokenRequests.size(), 2);

    // The key pair goes to the token address only.
    for (const LuluSeen& s : fake.seen)
        EXPECT_TRUE(s.headers.value("authorization").startsWith("Bearer ")) << s.path.constData();
}

// The cached token would still do for a request, but reusing it would say nothing about the key
// pair as it is now. The token request is the whole check, so no API request is added to the one
// from the quote.
TEST_F(LuluDirect, ValidatingTheCredentialsForcesANewToken)
{
    luluResult(service->quote(luluSmallRequest()));
    EXPECT_EQ(luluFailure(service->validateCredentials()), QString());
    EXPECT_EQ(fake.tokenRequests.size(), 2);
    EXPECT_EQ(fake.seen.size(), 1);
}

TEST_F(LuluDirect, TokenFailuresNameTheCauseButNeverTheSecret)
{
    fake.tokenStatus = 401;
    fake.tokenBody = R"({"error":"invalid_client"})";
    std::optional<int> status;
    // The token request fails first, so the quote does not reach the API and the 401 is the one of
    // the token address.
    const QString refused = luluFailure(service->quote(luluSmallRequest()), &status);
    EXPECT_EQ(refused, u"Lulu-Anmeldung fehlgeschlagen – bitte Client-Key/Secret und Sandbox-Einstellung prüfen."_s);
    EXPECT_EQ(status, 401);
    EXPECT_TRUE(fake.seen.isEmpty());

    fake.tokenStatus = 200;
    // Status 200 is not enough: without access_token there is nothing to authorize the API request
    // with.
    fake.tokenBody = R"({"token_type":"bearer"})";
    EXPECT_EQ(luluFailure(service->quote(luluSmallRequest())), u"Lulu lieferte kein Zugriffstoken zurück."_s);

    // A secret of blanks is empty after trimming and counts as missing. The service then refuses
    // before sending, which the unchanged token count shows.
    config.luluClientSecret = u"  "_s;
    build();
    const qsizetype tokens = fake.tokenRequests.size();
    EXPECT_FALSE(service->isConfigured());
    EXPECT_EQ(luluFailure(service->quote(luluSmallRequest())), u"Lulu-Zugangsdaten fehlen (Client-Key/Secret)."_s);
    EXPECT_EQ(fake.tokenRequests.size(), tokens);
}

// Two limits are tested, told apart by their texts: 30 s for fetching the token and 60 s for the
// API request.
TEST_F(LuluDirect, SilentServersTimeOut)
{
    fake.server.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    auto quote = service->quote(luluSmallRequest());
    // The clock may move only once the request has arrived; advanced earlier, the time might pass
    // before the limit is running.
    ASSERT_TRUE(spinUntil([&] { return fake.server.requests().size() == 1; }));
    timers.advance(30'000);
    const QString text = luluFailure(quote);
    EXPECT_EQ(text, u"Keine Verbindung zu Lulu: Zeitüberschreitung"_s);
    EXPECT_FALSE(text.contains(u"cs"_s));

    // With a token at hand the request itself is bounded by 60 s.
    LuluFake answering;
    answering.route = [](const LuluSeen&) { return kLuluQuoteAnswer; };
    // The new fake still answers, so the first quote leaves a token in the service and the next
    // one goes straight to the API.
    service = std::make_unique<LuluPodService>(config, nullptr, LuluDeps{nullptr, &timers, answering.endpoints()});
    luluResult(service->quote(luluSmallRequest()));
    answering.route = nullptr;
    answering.server.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    auto second = service->quote(luluSmallRequest());
    // Three requests: the token, the first quote and the unanswered second one.
    ASSERT_TRUE(spinUntil([&] { return answering.server.requests().size() == 3; }));
    timers.advance(59'000);
    // Lets a time-out that fired too early reach the future before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.isFinished());
    timers.advance(1'000);
    EXPECT_EQ(luluFailure(second), u"Netzwerkfehler bei Lulu: Zeitüberschreitung"_s);
}

TEST_F(LuluDirect, OnlyHttpsOrLoopbackAddressesAreCalled)
{
    LuluEndpoints remote = fake.endpoints();
    // Plain http is refused for this host, while the fake's http address passes because it is
    // loopback. The refusal comes before the token request, so the key pair is not sent.
    remote.sandboxBaseUrl = QUrl(u"http://print.example.com"_s);
    service = std::make_unique<LuluPodService>(config, nullptr, LuluDeps{nullptr, &timers, remote});
    EXPECT_EQ(luluFailure(service->quote(luluSmallRequest())),
              u"Die Adresse des Druckdienstes ist ungültig (nur https)."_s);
    EXPECT_TRUE(fake.tokenRequests.isEmpty());
    // The live address is used once the test environment is switched off.
    config.sandbox = false;
    service = std::make_unique<LuluPodService>(config, nullptr, LuluDeps{nullptr, &timers, remote});
    EXPECT_EQ(luluFailure(service->quote(luluSmallRequest())), QString());
}

TEST_F(LuluDirect, ErrorPagesThatAreNoJsonReportTheStatus)
{
    // The body cannot be parsed, yet the status must still reach the caller.
    fake.route = [](const LuluSeen&) { return std::pair<int, QByteArray>{502, "<html>Bad Gateway</html>"}; };
    std::optional<int> status;
    EXPECT_EQ(luluFailure(service->orderStatus(u"1"_s), &status), u"Lulu-Fehler (HTTP 502)."_s);
    EXPECT_EQ(status, 502);
    // This is valid JSON, but a list where an object is expected, so even a success status ends in
    // a failure.
    fake.route = [](const LuluSeen&) { return std::pair<int, QByteArray>{200, "[1,2]"}; };
    EXPECT_EQ(luluFailure(service->orderStatus(u"1"_s)), u"Lulu lieferte eine unlesbare Antwort (HTTP 200)."_s);
}

// --- through the backend --------------------------------------------------------

/// A backend client answering as the test says; records each call.
class LuluScriptedBackend final : public BackendClient {
public:
    // Signed in by default; resetting it plays the signed-out user.
    std::optional<BackendSessionInfo> signedIn = BackendSessionInfo{u"u1"_s, u"t"_s};
    // Must be set before a call gets here, since invoking an empty std::function throws.
    std::function<QFuture<FunctionResponse>(const Json&)> answer;
    QList<std::pair<QString, Json>> calls;

    std::optional<BackendSessionInfo> session() const override { return signedIn; }
    QFuture<FunctionResponse> invokeFunction(const QString& name, const Json& body) override
    {
        // Recorded before answering, so a call that fails is counted as well.
        calls.append({name, body});
        return answer(body);
    }
};

namespace {

// The failure travels inside the future, as from an asynchronous call, and is not thrown by
// invokeFunction itself.
QFuture<FunctionResponse> luluFunctionFails(FunctionException error)
{
    return QtFuture::makeExceptionalFuture<FunctionResponse>(std::make_exception_ptr(error));
}

} // namespace

struct LuluBackend : ::testing::Test {
    // luluDrive needs this clock, because it advances only when a poll is waiting.
    LuluPollClock timers;
    std::shared_ptr<LuluScriptedBackend> backend = std::make_shared<LuluScriptedBackend>();
    PodConfig config = PodConfig{}.copyWith(PodProviderKind::lulu);
    // Built from the members above, so it must stay below them. The transport selects the backend
    // road, which is why the endpoints can stay empty and the config has no key pair.
    std::unique_ptr<LuluPodService> service = std::make_unique<LuluPodService>(
        config, std::make_shared<SupabaseLuluTransport>(backend), LuluDeps{nullptr, &timers, LuluEndpoints{}});
};

TEST_F(LuluBackend, EnvelopesCarryMethodPathAndBodyOnlyWhenThereIsOne)
{
    backend->answer = [](const Json&) { return QtFuture::makeReadyFuture(FunctionResponse{200, Json::parse(R"({"id":1})")}); };
    luluResult(service->orderStatus(u"1"_s));
    luluResult(service->cancelOrder(u"1"_s));
    EXPECT_EQ(luluFailure(service->validateCredentials()), QString());
    // One call for the status, two for the cancelling and one for the validation. The second call
    // of the cancelling, calls[2], is not compared.
    ASSERT_EQ(backend->calls.size(), 4);
    EXPECT_EQ(backend->calls[0].first, u"lulu"_s);
    // Comparing the dumped text also fixes the key order and shows that a GET carries no body key,
    // not even a null one.
    EXPECT_EQ(backend->calls[0].second.dump(), R"({"action":"request","method":"GET","path":"/print-jobs/1/"})");
    EXPECT_EQ(backend->calls[1].second.dump(),
              R"({"action":"request","method":"PUT","path":"/print-jobs/1/status/","body":{"name":"CANCELED"}})");
    EXPECT_EQ(backend->calls[3].second.dump(), R"({"action":"validate"})");
}

// On this road the session decides whether the service is configured. The methods called here must
// check it before they send, so that the user gets the hint to sign in and not a connection error.
TEST_F(LuluBackend, SignedOutNothingIsSent)
{
    backend->signedIn.reset();
    EXPECT_FALSE(service->isConfigured());
    const QString signIn = u"Zum Drucken bitte zuerst in der Cloud anmelden (Einstellungen → Cloud-Konto)."_s;
    EXPECT_EQ(luluFailure(service->quote(luluSmallRequest())), signIn);
    EXPECT_EQ(luluFailure(service->shippingOptions(luluSmallRequest())), signIn);
    EXPECT_EQ(luluFailure(service->createOrder({})), signIn);
    EXPECT_EQ(luluFailure(service->validateCredentials()), signIn);
    EXPECT_EQ(luluFailure(service->coverGeometry(u"0850X0850FCPREPB080CW444GXX"_s, 32)), signIn);
    EXPECT_TRUE(backend->calls.isEmpty());
}

TEST_F(LuluBackend, FunctionErrorsWithAnAnswerAreTheServicesAnswer)
{
    // Plays the API behind the function: the GET lists two levels, then each level is priced by a
    // request of its own, and the one for EXPRESS is refused.
    backend->answer = [](const Json& envelope) -> QFuture<FunctionResponse> {
        if (envelope["method"] == "GET")
            return QtFuture::makeReadyFuture(
                FunctionResponse{200, Json::parse(R"({"results":[{"level":"EXPRESS"},{"level":"MAIL"}]})")});
        if (envelope["body"]["shipping_level"] == "EXPRESS")
            return luluFunctionFails(FunctionException(400, Json::parse(R"({"shipping_level":["nicht möglich"]})"), u"HTTP 400"_s));
        return QtFuture::makeReadyFuture(FunctionResponse{200, Json::parse(R"({"shipping_cost":{"total_cost_incl_tax":5}})")});
    };
    const auto options = luluResult(service->shippingOptions(luluSmallRequest()));
    // The refused level is left out of the list and does not fail the whole call.
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0].level, PodShippingLevel::mail);

    backend->answer = [](const Json&) {
        // The exception holds a JSON object, which marks it as the API's own answer, so text and
        // status are read from it as on the direct road.
        return luluFunctionFails(FunctionException(400, Json::parse(R"({"shipping_level":["nicht möglich"]})"), u"HTTP 400"_s));
    };
    std::optional<int> status;
    EXPECT_EQ(luluFailure(service->quote(luluSmallRequest()), &status),
              u"Lulu (HTTP 400): shipping_level: nicht möglich"_s);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(luluFailure(service->validateCredentials(), &status), u"Lulu (HTTP 400): shipping_level: nicht möglich"_s);
}

TEST_F(LuluBackend, OtherFunctionFailuresAreConnectionFailures)
{
    struct Case {
        FunctionException error;
        QString text;
    };
    // Neither null nor a bare string is an object, so these failures are put down to the
    // connection. The 502 then appears in the text but is not handed on as a status.
    const Case cases[] = {
        {FunctionException(0, nullptr, u"Connection refused"_s), u"Verbindung zum Druckdienst fehlgeschlagen: Connection refused"_s},
        {FunctionException(502, Json("Bad gateway"), u"HTTP 502"_s), u"Verbindung zum Druckdienst fehlgeschlagen: HTTP 502"_s},
    };
    for (const Case& c : cases) {
        backend->answer = [&c](const Json&) { return luluFunctionFails(c.error); };
        // Starts with a value, so the check below proves that the failure cleared it.
        std::optional<int> status = 1;
        EXPECT_EQ(luluFailure(service->orderStatus(u"1"_s), &status), c.text);
        EXPECT_FALSE(status);
    }
    // A function answering success with no object reads as an empty answer.
    backend->answer = [](const Json&) { return QtFuture::makeReadyFuture(FunctionResponse{200, Json("ok")}); };
    EXPECT_EQ(luluResult(service->orderStatus(u"1"_s)).status, PodOrderStatus::unknown);
}

TEST_F(LuluBackend, ValidationWaitsForNormalizationAndGivesUp)
{
    struct Case {
        QStringList answers;  // the last one repeats
        QString status;
        int polls;
    };
    // A final state ends the waiting at the poll that brings it. A job stuck in VALIDATING is
    // given up after 100 polls, which is 300 s, and its last state is returned instead of an
    // error.
    const Case cases[] = {
        {{u"VALIDATED"_s, u"NORMALIZED"_s}, u"NORMALIZED"_s, 2},
        // 15 s after the first VALIDATED: polls at 3 … 18 s.
        {{u"VALIDATED"_s}, u"VALIDATED"_s, 6},
        {{u"VALIDATING"_s}, u"VALIDATING"_s, 100},
        {{u"NORMALIZING"_s, u"ERROR"_s}, u"ERROR"_s, 2},
    };
    for (const Case& c : cases) {
        int polls = 0;
        backend->calls.clear();
        backend->answer = [&](const Json& envelope) {
            EXPECT_EQ(envelope["path"], "/validate-cover/8/");
            // polls is the index of this answer and is counted up afterwards; past the end of the
            // list the last answer is used.
            const QString status = c.answers.value(polls, c.answers.last());
            ++polls;
            return QtFuture::makeReadyFuture(FunctionResponse{
                200, Json::parse((uR"({"id":8,"status":"%1"})"_s).arg(status).toStdString())});
        };
        const QDateTime started = timers.now();
        // The true asks for the cover, hence the validate-cover path expected above.
        auto waiting = service->awaitValidation(LuluValidation{8, u"VALIDATING"_s, {}, {}}, true);
        // Moves the event loop and the clock in turn; its limit of 400 rounds leaves room for the
        // longest case with 100 polls.
        luluDrive(waiting, timers);
        EXPECT_EQ(waiting.result().status, c.status);
        EXPECT_EQ(polls, c.polls) << qPrintable(c.status);
        // The clock moves 3000 ms per round, so this shows one poll in each interval and no
        // further wait after the last one.
        EXPECT_EQ(started.msecsTo(timers.now()), c.polls * 3000LL);
    }
    // A state that needs no waiting returns at once.
    auto done = service->awaitValidation(LuluValidation{8, u"NORMALIZED"_s, {}, {}}, true);
    // Checked without running the event loop, so the future must be finished on return.
    EXPECT_TRUE(done.isFinished());
}

// Covers what the scripted backend cannot show: the headers and the exact body that go out over
// HTTP.
TEST(LuluBackendHttp, TheFunctionAddressGetsTheSessionAndTheKey)
{
    ManualTimerSource timers;
    LuluFake fake;
    fake.route = [](const LuluSeen&) { return std::pair<int, QByteArray>{200, R"({"id":5})"}; };
    auto backend = luluFakeBackend(fake, timers);
    LuluPodService service(PodConfig{}.copyWith(PodProviderKind::lulu), std::make_shared<SupabaseLuluTransport>(backend),
                           LuluDeps{nullptr, &timers, fake.endpoints()});
    EXPECT_TRUE(service.isConfigured());
    EXPECT_EQ(luluResult(service.orderStatus(u"5"_s)).id, u"5"_s);
    EXPECT_EQ(luluFailure(service.validateCredentials()), QString());
    ASSERT_EQ(fake.functionRequests.size(), 2);
    // This reference too must be read before the next function request is appended to the list.
    const RecordedHttpRequest& call = fake.functionRequests[0];
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.headers.value("authorization"), "Bearer session-token");
    EXPECT_EQ(call.headers.value("apikey"), "anon-key");
    EXPECT_EQ(call.body, R"({"action":"request","method":"GET","path":"/print-jobs/5/"})");
    EXPECT_EQ(fake.functionRequests[1].body, R"({"action":"validate"})");
    // The service knows the fake's endpoints, but with a transport it must not fetch a token
    // itself.
    EXPECT_TRUE(fake.tokenRequests.isEmpty());

    // A function that answers a non-object error is a failed connection.
    fake.route = [](const LuluSeen&) { return std::pair<int, QByteArray>{503, ""}; };
    std::optional<int> status;
    // The empty body is no object, so the 503 is found in the text alone. On the direct road the
    // 502 above is handed on as a status as well.
    EXPECT_EQ(luluFailure(service.orderStatus(u"5"_s), &status),
              u"Verbindung zum Druckdienst fehlgeschlagen: HTTP 503"_s);
    EXPECT_FALSE(status);
}
