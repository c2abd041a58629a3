/*
 * Checks a service that gives the rate from US dollars to another currency. It asks a web API at
 * most once a day per currency after a good answer, stores the rate with its day in the
 * preferences and falls back on the stored rate when a request fails. Tests that need the service
 * build their own rig, so neither clock nor cache is shared between them. Set the API's answer
 * before asking, and advance the timers to change the day or reach the timeout.
 */
#include "services/pod/fx_rate_service.h"

#include "services/settings/layout_prefs.h"

#include "../../support/loopback_http.h"
#include "../../support/manual_timers.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// A service on a loopback API, manual timers at 10:00 on 5 March 2026 and a
/// preference store in a folder of its own.
struct FxRig {
    LoopbackHttpServer api;
    ManualTimerSource timers{QDateTime(QDate(2026, 3, 5), QTime(10, 0))};
    QTemporaryDir folder;
    LayoutPrefs prefs{timers};
    // Created in the constructor body, because the preferences must be loaded and the server's
    // address known first.
    std::unique_ptr<FxRateService> service;

    FxRig()
    {
        prefs.load(folder.path());
        FxRateConfig config;
        config.baseUrl = api.baseUrl();
        service = std::make_unique<FxRateService>(prefs, makeHttp(), timers, config);
    }
    int httpClients = 0;
    // Counts each client the factory makes, so tests can see that none was needed. The lambda
    // holds this, so the rig must stay in place and outlive its services.
    FxRateService::HttpFactory makeHttp()
    {
        return [this] {
            ++httpClients;
            return std::make_unique<QNetworkAccessManager>();
        };
    }
    std::optional<double> ask(const QString& code)
    {
        auto future = service->usdTo(code);
        EXPECT_TRUE(spinUntilFinished(future));
        return future.isFinished() && future.resultCount() > 0 ? future.result() : std::nullopt;
    }
    // Stores a rate dated one day before the rig's clock: too old to be used without a request,
    // but good enough as a fallback.
    void cacheYesterday(const QString& code, double rate)
    {
        prefs.setFraction(u"fx."_s + code + u".rate"_s, rate);
        prefs.setString(u"fx."_s + code + u".date"_s, u"2026-3-4"_s);
    }
    // Reads the file on disk, not the values in memory, to show what has really been written.
    QJsonObject storedFile() const
    {
        QFile file(prefs.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

} // namespace

TEST(FxRate, WritesTheDayWithoutLeadingZeros)
{
    EXPECT_EQ(FxRateService::dayText(QDate(2026, 3, 5)), u"2026-3-5"_s);
    EXPECT_EQ(FxRateService::dayText(QDate(2026, 12, 31)), u"2026-12-31"_s);
}

TEST(FxRate, AnswersDollarsAndRefusesMalformedCodesWithoutARequest)
{
    // Blank codes count as dollars and give 1.0. Otherwise a code needs exactly three ASCII
    // letters, which "ÄUR" fails despite its length.
    const struct {
        QString code;
        std::optional<double> expected;
    } cases[] = {
        {u" usd "_s, 1.0}, {u""_s, 1.0},         {u"  "_s, 1.0},          {u"EUR&x=1"_s, std::nullopt},
        {u"EU"_s, std::nullopt}, {u"EURO"_s, std::nullopt}, {u"E/R"_s, std::nullopt}, {u"ÄUR"_s, std::nullopt},
        {u"E R"_s, std::nullopt},
    };
    FxRig rig;
    rig.api.answerAll(200, R"({"rates":{"EUR":0.9}})");
    for (const auto& c : cases)
        EXPECT_EQ(rig.ask(c.code), c.expected) << c.code.toStdString();
    EXPECT_TRUE(rig.api.requests().isEmpty());
    EXPECT_EQ(rig.httpClients, 0);
}

TEST(FxRate, FetchesOnceADayAndStoresRateWithItsDay)
{
    FxRig rig;
    rig.api.answerAll(200, R"({"amount":1.0,"base":"USD","rates":{"EUR":0.92}})");
    EXPECT_EQ(rig.ask(u" eur "_s), 0.92);
    ASSERT_EQ(rig.api.requests().size(), 1);
    EXPECT_EQ(rig.api.requests()[0].method, "GET");
    EXPECT_EQ(rig.api.requests()[0].path, "/latest?from=USD&to=EUR");
    // Written at once without waiting for the delayed number write: the file
    // never pairs today's day with another rate.
    const QJsonObject file = rig.storedFile();
    EXPECT_EQ(file.value(u"fx.EUR.rate"_s).toDouble(), 0.92);
    EXPECT_EQ(file.value(u"fx.EUR.date"_s).toString(), u"2026-3-5"_s);

    // The second question is answered from the store: neither a request nor a new client is added.
    EXPECT_EQ(rig.ask(u"EUR"_s), 0.92);
    EXPECT_EQ(rig.api.requests().size(), 1);
    EXPECT_EQ(rig.httpClients, 1);

    // The next day asks again.
    rig.timers.advance(24LL * 3600 * 1000);
    rig.api.answerAll(200, R"({"rates":{"EUR":0.95}})");
    EXPECT_EQ(rig.ask(u"EUR"_s), 0.95);
    EXPECT_EQ(rig.api.requests().size(), 2);
    EXPECT_EQ(rig.prefs.string(u"fx.EUR.date"_s), u"2026-3-6"_s);
}

TEST(FxRate, BadAnswersKeepTheLastGoodRateOrGiveNone)
{
    // The first body holds a usable rate, but the status 500 rules it out. The others fail on the
    // value: zero, negative, another currency, text instead of a number or the wrong JSON shape.
    const struct {
        int status;
        QByteArray body;
    } answers[] = {
        {500, R"({"rates":{"EUR":0.8}})"},
        {404, "{}"},
        {200, R"({"rates":{"EUR":0}})"},
        {200, R"({"rates":{"EUR":-1.5}})"},
        {200, R"({"rates":{"USD":1}})"},
        {200, R"({"rates":{"EUR":"0.8"}})"},
        {200, R"({"rates":[0.8]})"},
        {200, R"([{"rates":{"EUR":0.8}}])"},
        {200, "not json"},
    };
    for (const auto& a : answers) {
        for (const bool cached : {true, false}) {
            SCOPED_TRACE(a.body.toStdString() + (cached ? " cached" : " empty"));
            FxRig rig;
            rig.api.answerAll(a.status, a.body);
            if (cached)
                rig.cacheYesterday(u"EUR"_s, 0.9);
            EXPECT_EQ(rig.ask(u"EUR"_s), cached ? std::optional<double>(0.9) : std::nullopt);
            EXPECT_EQ(rig.api.requests().size(), 1);
            // The default of -7 cannot be a real rate, so it shows that nothing was stored. The
            // day must stay unchanged as well, or an old rate would pass as today's.
            EXPECT_EQ(rig.prefs.fraction(u"fx.EUR.rate"_s, -7), cached ? 0.9 : -7);
            EXPECT_EQ(rig.prefs.string(u"fx.EUR.date"_s), cached ? u"2026-3-4"_s : QString());
        }
    }
}

TEST(FxRate, GivesUpAfterTenSecondsWithYesterdaysRate)
{
    FxRig rig;
    rig.api.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});  // never answers
    rig.cacheYesterday(u"GBP"_s, 0.79);
    auto future = rig.service->usdTo(u"gbp"_s);
    // Wait until the request has arrived before moving the clock, so that the time limit is tested
    // on a running request.
    ASSERT_TRUE(spinUntil([&] { return rig.api.requests().size() == 1; }));
    // Stops one millisecond short of the limit: 9,999 + 1 = 10,000 ms. Processing events in
    // between gives a reply that came too early the chance to show.
    rig.timers.advance(9'999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(future.isFinished());
    rig.timers.advance(1);
    ASSERT_TRUE(spinUntilFinished(future));
    EXPECT_EQ(future.result(), 0.79);
}

TEST(FxRate, NoConnectionGivesTheCachedRate)
{
    FxRig rig;
    rig.cacheYesterday(u"CHF"_s, 0.88);
    FxRateConfig config;
    config.baseUrl = QUrl(u"http://127.0.0.1:1"_s);
    // Shares the rig's preferences, so it finds the CHF rate stored above. JPY has no stored rate
    // and gives an empty result.
    FxRateService offline(rig.prefs, rig.makeHttp(), rig.timers, config);
    auto future = offline.usdTo(u"CHF"_s);
    ASSERT_TRUE(spinUntilFinished(future));
    EXPECT_EQ(future.result(), 0.88);
    auto unknown = offline.usdTo(u"JPY"_s);
    ASSERT_TRUE(spinUntilFinished(unknown));
    EXPECT_EQ(unknown.result(), std::nullopt);
}
