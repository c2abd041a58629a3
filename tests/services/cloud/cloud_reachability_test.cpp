/*
 * Checks two decisions made before cloud work: whether the current connection may be used for
 * syncing, and whether the backend answers at all. The first runs on plain callbacks. The second
 * talks to real loopback servers, while its time limit runs on manual timers, so the silent case
 * needs no real waiting.
 */
#include "services/cloud/cloud_reachability.h"

#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using Medium = QNetworkInformation::TransportMedium;

TEST(SyncNetworkRule, WifiOnlyAllowsWifiAndWiredConnectionsOnly)
{
    const struct {
        bool wifiOnly;
        Medium medium;
        bool allowed;
    } cases[] = {
        {false, Medium::Cellular, true}, {false, Medium::Unknown, true}, {true, Medium::WiFi, true},
        {true, Medium::Ethernet, true},  {true, Medium::Cellular, false}, {true, Medium::Bluetooth, false},
        {true, Medium::Unknown, false},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const auto rule = makeSyncNetworkRule([&] { return c.wifiOnly; },
                                              [&] {
                                                  ++asked;
                                                  return c.medium;
                                              });
        const QFuture<bool> answer = rule();
        ASSERT_TRUE(answer.isFinished());
        EXPECT_EQ(answer.result(), c.allowed) << c.wifiOnly << " " << int(c.medium);
        EXPECT_EQ(asked, c.wifiOnly ? 1 : 0) << "the platform is asked only under the Wi-Fi rule";
    }
}

TEST(BackendHealth, AnyAnswerCountsAndSilenceEndsAfterEightSeconds)
{
    ManualTimerSource timers;
    LoopbackHttpServer server;
    server.answerAll(503, R"({"message":"down"})");
    // The address carries an API path and the key has blanks around it on purpose: the request
    // must still arrive at "/auth/v1/health" with the bare key "anon".
    const CloudConfig config{server.baseUrl().toString() + QStringLiteral("/rest/v1/"), QStringLiteral(" anon ")};
    QFuture<bool> answered = probeBackendHealth(config, nullptr, timers);
    ASSERT_TRUE(spinUntilFinished(answered));
    EXPECT_TRUE(answered.result()) << "an error status is still an answer";
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/auth/v1/health");
    EXPECT_EQ(server.requests()[0].headers.value("apikey"), "anon");

    LoopbackHttpServer silent;
    // Accepts the request and never replies, so only the time limit can end the probe.
    silent.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    QFuture<bool> unanswered = probeBackendHealth(CloudConfig{silent.baseUrl().toString(), QStringLiteral("k")},
                                                  nullptr, timers);
    // The request must have arrived before the clock moves; this shows that the probe is really
    // waiting for a reply.
    ASSERT_TRUE(spinUntil([&] { return silent.requests().size() == 1; }));
    // One millisecond before the limit the probe is still open; the next one ends it with false,
    // not with an exception.
    timers.advance(kBackendHealthLimitMs - 1);
    EXPECT_FALSE(unanswered.isFinished());
    timers.advance(1);
    ASSERT_TRUE(unanswered.isFinished());
    EXPECT_FALSE(unanswered.result());

    // Relies on nothing listening on this port. The failed connection gives false without the
    // manual clock being advanced.
    QFuture<bool> noServer = probeBackendHealth(CloudConfig{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("k")},
                                                nullptr, timers);
    ASSERT_TRUE(spinUntilFinished(noServer));
    EXPECT_FALSE(noServer.result());
}
