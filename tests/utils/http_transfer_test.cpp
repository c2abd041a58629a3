/*
 * Tests http::transfer against a loopback server, above all its limit on the time in which no data
 * moves. Network traffic is real, but the clock is a ManualTimerSource that moves only when a test
 * advances it, so a 60-second limit costs no waiting. Each test sets a handler, calls start() and
 * spins the event loop until the callback has stored an outcome in the fixture.
 */
#include "support/loopback_http.h"
#include "support/manual_timers.h"
#include "utils/http_exchange.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

struct TransferRun {
    // Stays empty until the callback has run, which is how the tests tell a transfer in progress
    // from a finished one.
    std::optional<HttpOutcome> outcome;
};

class HttpTransferTest : public ::testing::Test {
protected:
    // The handler must be set before this call. It returns without waiting; the outcome arrives
    // later through the event loop, so tests have to spin before looking at run.
    void start(const QByteArray& method = "GET", const QByteArray& body = {})
    {
        QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/file"))));
        http::transfer(manager, request, method, body, std::chrono::seconds(60), timers,
                       [this](HttpOutcome outcome) { run.outcome = std::move(outcome); });
    }

    LoopbackHttpServer server;
    QNetworkAccessManager manager;
    ManualTimerSource timers;
    TransferRun run;
};

TEST_F(HttpTransferTest, aSlowAnswerThatKeepsMovingRunsPastTheBound)
{
    // QPointer turns null if the socket is deleted, and it stays null until the handler has run,
    // which the first wait uses as its signal.
    QPointer<QTcpSocket> socket;
    server.setHandler([&](const RecordedHttpRequest&, QTcpSocket* s) {
        socket = s;
        // Only two of the six body bytes go out here, so the transfer stays open until both later
        // pieces have arrived.
        s->write(LoopbackHttpServer::head(200, "text/plain", 6) + "ab");
        s->flush();
    });
    start();
    ASSERT_TRUE(spinUntil([&] { return socket && timers.nextDueIn() == 60'000; }));
    // Two steps of 59 seconds add up to 118, well past the 60-second bound, yet no single pause
    // reaches it.
    for (const QByteArray& piece : {QByteArray("cd"), QByteArray("ef")}) {
        timers.advance(59'000);
        // Only bytes moving restarts the bound: the next piece arrives in time.
        socket->write(piece);
        socket->flush();
        // After the advance 1000 ms remain; a return to 60'000 shows that the piece has arrived
        // and restarted the bound. Advancing again before that would let it expire. The last piece
        // may complete the transfer instead, hence the check for an outcome.
        ASSERT_TRUE(spinUntil([&] { return run.outcome || timers.nextDueIn() == 60'000; }));
    }
    ASSERT_TRUE(spinUntil([&] { return run.outcome.has_value(); }));
    EXPECT_TRUE(run.outcome->answered);
    EXPECT_EQ(run.outcome->body, "abcdef");
}

TEST_F(HttpTransferTest, aConnectionOnWhichNothingMovesIsAbortedAfterTheBound)
{
    // The handler accepts the request and never answers, so after the upload nothing moves any
    // more.
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    start("POST", "payload");
    ASSERT_TRUE(spinUntil([&] { return !server.requests().isEmpty() && timers.nextDueIn() == 60'000; }));
    // One millisecond short of the bound. Events are processed before the check so that an abort
    // coming too early would have the chance to show itself.
    timers.advance(59'999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.outcome.has_value());
    timers.advance(1);
    ASSERT_TRUE(spinUntil([&] { return run.outcome.has_value(); }));
    EXPECT_FALSE(run.outcome->answered);
    EXPECT_EQ(run.outcome->error, QStringLiteral("Zeitüberschreitung: keine Daten übertragen"));
}

TEST_F(HttpTransferTest, handsBackTheAnswersHeadersInLowerCase)
{
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket* s) {
        // The header is sent with capitals and looked up in lower case below. A header that was
        // not sent comes back as an empty array.
        s->write("HTTP/1.1 204 X\r\nUpload-Offset: 42\r\nContent-Length: 0\r\n\r\n");
        s->flush();
    });
    start("HEAD");
    ASSERT_TRUE(spinUntil([&] { return run.outcome.has_value(); }));
    EXPECT_EQ(run.outcome->status, 204);
    EXPECT_EQ(run.outcome->header("upload-offset"), "42");
    EXPECT_EQ(run.outcome->header("location"), QByteArray());
}

} // namespace
