/*
 * Runs HttpBackendClient against a local HTTP server and checks both directions: the request built
 * from the session, key and function name, and the response or exception that the future delivers.
 * Each test goes through backendCall, which turns the future into a plain outcome. The client
 * shares the fixture's session object, so changing the session there changes what later calls do.
 */
#include "services/sync/backend_client.h"

#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct BackendCallOutcome {
    std::optional<FunctionResponse> response;
    std::optional<FunctionException> error;
};

// Fills exactly one of the two fields. An exception of another type passes through and fails the
// test.
BackendCallOutcome backendCall(QFuture<FunctionResponse> future)
{
    EXPECT_TRUE(spinUntilFinished(future));
    try {
        // result() rethrows an exception stored in the future, which is how the catch below gets
        // the error.
        return {future.result(), std::nullopt};
    } catch (const FunctionException& e) {
        return {std::nullopt, e};
    }
}

} // namespace

struct BackendClientTest : ::testing::Test {
    ManualTimerSource timers;
    LoopbackHttpServer server;
    std::shared_ptr<BackendSession> session = std::make_shared<BackendSession>();
    // Declared last because its initializer uses the server, session and timers above. The spaces
    // around the key must be gone when it is sent.
    HttpBackendClient client{CloudConfig{server.baseUrl().toString() + u"/rest/v1/"_s, u" anon "_s}, session, nullptr,
                             &timers};

    void SetUp() override { session->set(BackendSessionInfo{u"u1"_s, u"access-1"_s}); }
};

TEST_F(BackendClientTest, PostsToTheFunctionWithTheSessionAndTheKey)
{
    server.answerAll(200, R"({"ok":true})");
    const auto outcome = backendCall(client.invokeFunction(u"lulu"_s, Json::parse(R"({"action":"validate"})")));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 200);
    EXPECT_EQ(outcome.response->body.dump(), R"({"ok":true})");
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedHttpRequest& r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/functions/v1/lulu");
    EXPECT_EQ(r.headers.value("authorization"), "Bearer access-1");
    EXPECT_EQ(r.headers.value("apikey"), "anon");
    EXPECT_EQ(r.body, R"({"action":"validate"})");

    // A name is one segment of the address.
    backendCall(client.invokeFunction(u"a/../b"_s, Json::object()));
    EXPECT_EQ(server.requests().last().path, "/functions/v1/a%2F..%2Fb");
}

TEST_F(BackendClientTest, ErrorAnswersCarryStatusAndDecodedBody)
{
    // JSON text is parsed, other text becomes a JSON string, and an empty body becomes null.
    struct Case {
        int status;
        QByteArray body;
        Json decoded;
    };
    const Case cases[] = {
        {400, R"({"detail":"x"})", Json::parse(R"({"detail":"x"})")},
        {502, "Bad gateway", Json("Bad gateway")},
        {500, "", Json(nullptr)},
    };
    for (const Case& c : cases) {
        server.answerAll(c.status, c.body);
        const auto outcome = backendCall(client.invokeFunction(u"lulu"_s, Json::object()));
        ASSERT_TRUE(outcome.error) << c.status;
        EXPECT_EQ(outcome.error->status(), c.status);
        EXPECT_EQ(outcome.error->body(), c.decoded);
        EXPECT_EQ(outcome.error->text(), (u"HTTP %1"_s).arg(c.status));
        EXPECT_EQ(outcome.error->reasonPhrase(), u"X"_s); // the status line's text
    }
}

TEST_F(BackendClientTest, NothingIsSentSignedOutOrToAnUntrustedAddress)
{
    session->set(std::nullopt);
    EXPECT_FALSE(client.session());
    auto outcome = backendCall(client.invokeFunction(u"lulu"_s, Json::object()));
    ASSERT_TRUE(outcome.error);
    // Status 0 stands for a call that got no HTTP answer.
    EXPECT_EQ(outcome.error->status(), 0);

    session->set(BackendSessionInfo{u"u1"_s, u"access-1"_s});
    // Plain http to a host that is not loopback is refused, even with a session set.
    HttpBackendClient remote(CloudConfig{u"http://backend.example.com"_s, u"k"_s}, session, nullptr, &timers);
    outcome = backendCall(remote.invokeFunction(u"lulu"_s, Json::object()));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->status(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

