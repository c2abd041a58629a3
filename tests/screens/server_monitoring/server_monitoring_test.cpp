/*
 * Checks how a snapshot of server figures becomes formatted numbers, cost estimates and sections
 * of tiles and tables, and how the monitoring screen loads it. One detailed snapshot feeds most
 * rule tests, while a default-constructed one shows what remains when no data is there. The screen
 * tests queue an answer or a failure on a fake service before building the screen, since it loads
 * on construction, and wait for loading to end before checking.
 */
#include "screens/server_monitoring/server_monitoring_screen.h"

#include "support/event_wait.h"
#include "support/fake_admin_service.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace monitoring;

namespace {

// Finds a tile by its exact label, or returns null. The result points into the section passed in,
// so with a temporary section it may be used only within the same expression.
const Tile* tile(const Section& s, const QString& label)
{
    for (const Tile& t : s.tiles)
        if (t.label == label)
            return &t;
    return nullptr;
}

AdminMonitoring snapshot()
{
    // The input is uneven on purpose: one token count is a string, and the bucket list contains a
    // bare number that is not a bucket.
    return AdminMonitoring::fromJson(Json{
        {"generated_at", "2025-03-05T08:07:00Z"},
        {"supabase",
         {{"db_mb", 1023.96},
          {"storage_mb", 1536},
          {"storage_files", 1234567},
          {"projects", 12},
          {"synced_users_24h", 3},
          {"buckets", Json::array({{{"bucket", "images"}, {"files", 900}, {"mb", 2048}}, 5})}}},
        {"users", {{"total", 40}, {"blocked", 1}, {"roles", {{"autor", 30}, {"admin", 2}}}}},
        {"ai",
         {{"images_30d", 100},
          {"text_tokens_30d", 2000000},
          {"tts_tokens_30d", "100000"},
          {"usd_rate", 0.92},
          {"currency", "EUR"},
          {"margin_factor", 1.5}}},
        {"print", {{"issues_open", 2}, {"lulu_configured", true}, {"lulu_sandbox", true}}},
        {"feedback", {{"bugs_open", 0}, {"ideas_open", 4}}},
    });
}

} // namespace

// Numbers use German separators and at most one decimal, which is dropped for whole values. Sizes
// change to GB from 1024 MB on: 1536 / 1024 gives 1,50 GB.
TEST(MonitoringRules, NumberFormats)
{
    struct Case {
        double x;
        const char* n;
        const char* mb;
    };
    // 1023.96 is the edge case: rounded it reads 1.024,0, yet it stays in MB because the limit is
    // compared with the unrounded value.
    const Case cases[] = {
        {1234567, "1.234.567", "1205,63 GB"},
        {1234.56, "1.234,6", "1,21 GB"},
        {1023.96, "1.024,0", "1.024,0 MB"},
        {1536, "1.536", "1,50 GB"},
        {2048, "2.048", "2,00 GB"},
        {0, "0", "0 MB"},
        {999, "999", "999 MB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(n(c.x), QString::fromUtf8(c.n)) << c.x;
        EXPECT_EQ(mb(c.x), QString::fromUtf8(c.mb)) << c.x;
    }
}

TEST(MonitoringRules, GridColumns)
{
    EXPECT_EQ(gridColumns(740), 2);
    // Two columns of 365 take 730 of the 740, which leaves 10 for the gap between them.
    EXPECT_DOUBLE_EQ(tileWidth(740), 365);
    EXPECT_EQ(gridColumns(1200), 4);
    // The column count is held between 1 and 4, however narrow or wide the area is.
    EXPECT_EQ(gridColumns(100), 1);
    EXPECT_EQ(gridColumns(5000), 4);
}

TEST(MonitoringRules, CostAndConversion)
{
    const AdminMonitoring data = snapshot();
    // The loop at the end of this test shows 1.30 USD for the 100 images alone, or 0.013 each; the
    // token figures supply the other 1.95.
    EXPECT_NEAR(costEstimateUsd(data.section("ai")), 3.25, 1e-9);
    const Section ai = aiSection(data);
    ASSERT_NE(tile(ai, "Geschätzte OpenAI-Kosten 30 T"), nullptr);
    // The second amount is 3.25 × 0.92 = 2.99.
    EXPECT_EQ(tile(ai, "Geschätzte OpenAI-Kosten 30 T")->value, "3,25 USD ≈ 2,99 EUR");
    EXPECT_TRUE(tile(ai, "Geschätzte OpenAI-Kosten 30 T")->emphasised);
    EXPECT_EQ(tile(ai, "Marge × Kurs")->value, "×1.5 · 0,920 EUR/USD");
    EXPECT_TRUE(ai.summary.endsWith("≈ 3,25 USD"));
    // With a rate of 0 or 1, and no currency in the data, the tile shows the dollar amount alone.
    for (double rate : {0.0, 1.0}) {
        const AdminMonitoring plainRate = AdminMonitoring::fromJson(Json{{"ai", {{"images_30d", 100}, {"usd_rate", rate}}}});
        EXPECT_EQ(tile(aiSection(plainRate), "Geschätzte OpenAI-Kosten 30 T")->value, "1,30 USD") << rate;
    }
}

TEST(MonitoringRules, SectionsAlertsAndTables)
{
    const AdminMonitoring data = snapshot();
    const Section s = supabaseSection(data);
    EXPECT_EQ(s.summary, "DB 1.024,0 MB · Storage 1,50 GB in 1.234.567 Dateien · 12 Bücher · Sync 24 h: 3 Nutzer");
    ASSERT_EQ(s.tables.size(), 1) << "only lists with items; non-objects dropped";
    // The bare number is dropped, which leaves one row, and the 2048 MB go through the same size
    // format as the tiles.
    EXPECT_EQ(s.tables[0].rows, (QList<QStringList>{{"images", "900", "2,00 GB"}}));
    const Section users = usersSection(data);
    EXPECT_EQ(tile(users, "Gesperrt")->color, alert(1));
    ASSERT_EQ(users.tables.size(), 1);
    // The role with 30 users comes before the one with 2, which is not alphabetical order.
    EXPECT_EQ(users.tables[0].rows, (QList<QStringList>{{"autor", "30"}, {"admin", "2"}}));
    const Section print = exportsAndPrintSection(data);
    EXPECT_TRUE(print.summary.endsWith("Lulu Sandbox"));
    EXPECT_TRUE(tile(print, "Offene Fälle")->emphasised);
    const Section fb = feedbackSection(data);
    // Only open bugs decide this colour. With 0 bugs and 4 ideas the tile keeps the colour for
    // zero, though both numbers appear in its value.
    EXPECT_EQ(tile(fb, "Offen (Fehler / Ideen)")->color, alert(0)) << "ideas alone do not alarm";
    EXPECT_EQ(tile(fb, "Offen (Fehler / Ideen)")->value, "0 / 4");
}

// A snapshot without any data must still give complete sections: zeros, dashes and no tables. The
// missing rate reads as 0, so the cost is shown without a conversion.
TEST(MonitoringRules, EmptySnapshot)
{
    const AdminMonitoring empty;
    EXPECT_TRUE(standLine(empty).startsWith("Stand – · "));
    for (const Section& s : sections(empty))
        EXPECT_TRUE(s.tables.isEmpty()) << s.title.toStdString();
    EXPECT_EQ(tile(aiSection(empty), "Marge × Kurs")->value, "×0.0 · 0,000 EUR/USD");
    EXPECT_EQ(tile(exportsAndPrintSection(empty), "Lulu")->value, "nicht eingerichtet");
    EXPECT_EQ(tile(aiSection(empty), "Geschätzte OpenAI-Kosten 30 T")->value, "0,00 USD");
}

TEST(MonitoringScreenView, LoadsErrorsAndOpensDashboard)
{
    FakeAdminService service;
    service.monitoring_.pushFailure(QStringLiteral("HTTP 503"));
    QList<QUrl> opened;
    // The last argument stands in for opening a browser and records the address instead.
    ServerMonitoringScreen screen(service, {nullptr, QStringLiteral("https://dashboard.example/project/x"),
                                            [&](const QUrl& u) { opened << u; }});
    pumpUntil([&] { return !screen.isLoading(); });
    ASSERT_TRUE(screen.error());
    auto* text = screen.findChild<QLabel*>(QStringLiteral("monitoringErrorText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Kennzahlen konnten nicht geladen werden: HTTP 503");

    // The refresh button starts a second load, and its success has to clear the error left by the
    // first.
    service.monitoring_.push(snapshot());
    screen.refreshButton()->click();
    pumpUntil([&] { return !screen.isLoading(); });
    EXPECT_FALSE(screen.error());
    EXPECT_EQ(service.count("monitoring"), 2);
    screen.dashboardButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://dashboard.example/project/x")});

    // An address that is not a web link leaves the button disabled. That is settled during
    // construction, so there is no need to wait for the load.
    ServerMonitoringScreen noUrl(service, {nullptr, QStringLiteral("javascript:alert(1)"), {}});
    EXPECT_FALSE(noUrl.dashboardButton()->isEnabled());
}

TEST(MonitoringScreenView, Shot)
{
    // The theme scope comes first so that the screen is built under it, and events are processed
    // once more after loading so that the layout has settled before the picture is taken.
    uicheck::ThemeScope look;
    FakeAdminService service;
    service.monitoring_.push(snapshot());
    ServerMonitoringScreen screen(service, {nullptr, QStringLiteral("https://dashboard.example"), {}});
    screen.resize(1040, 800);
    screen.show();
    pumpUntil([&] { return !screen.isLoading(); });
    QApplication::processEvents();
    saveWidgetShot(screen, "server_monitoring");
    uicheck::expectUiClean(screen, "server_monitoring");
}
