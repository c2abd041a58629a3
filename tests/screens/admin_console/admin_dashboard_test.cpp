/*
 * Checks the dashboard tab against a scripted admin service, first its axis and column arithmetic,
 * then its widgets. Answers are queued on the fake before the tab is built, because the
 * constructor already sends both requests. pumpUntil then runs the event loop until the loading
 * flag drops, and labels are read back by object name. Counters and usage days load together,
 * while a change of range reloads the days alone.
 */
#include "screens/admin_console/admin_dashboard_tab.h"

#include "support/event_wait.h"
#include "support/fake_admin_service.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace admindashboardtest {

// Builds one day of March 2025, so d has to stay within 1 to 31. The counts come in the order
// images, exports, new users, which is also the order of the legend entries.
UsageSeriesPoint day(int d, qint64 images, qint64 exports, qint64 users)
{
    UsageSeriesPoint p;
    p.day = DateTime::local(2025, 3, d);
    p.images = images;
    p.exports = exports;
    p.newUsers = users;
    return p;
}

/// The visible labels named `name` inside the current content.
QStringList shown(const QWidget& root, const QString& name)
{
    QStringList result;
    // isVisibleTo asks whether the label would show if root did, so this also works for a tab that
    // was never shown. Labels hidden themselves, or through a parent below root, are left out.
    for (QLabel* label : root.findChildren<QLabel*>(name))
        if (label->isVisibleTo(const_cast<QWidget*>(&root)))
            result.append(label->text());
    return result;
}

TEST(AdminDashboardRules, NiceStepAndTop)
{
    const std::pair<qint64, qint64> steps[] = {{0, 1},  {1, 1},   {5, 1},    {6, 2},    {37, 10},
                                               {40, 10}, {41, 20}, {101, 50}, {230, 100}, {1000, 500}};
    // Above 5, the listed steps are the smallest of 1, 2 or 5 times a power of ten that reach the
    // maximum in four steps: 40 fits four tens, 41 needs 20, and 230 passes over 50 (four make
    // 200) for 100. Up to 5 the step stays 1.
    for (const auto& [maximum, step] : steps)
        EXPECT_EQ(adminNiceStep(maximum), step) << maximum;
    const std::pair<qint64, qint64> tops[] = {{0, 1}, {5, 5}, {6, 6}, {7, 8}, {37, 40}, {41, 60}, {1000, 1000}};
    // The top is the maximum rounded up to whole steps: 7 with step 2 gives 8, 41 with step 20
    // gives 60. A maximum of zero still gives 1, so the axis keeps a height.
    for (const auto& [maximum, top] : tops)
        EXPECT_EQ(adminChartTop(maximum), top) << maximum;
    EXPECT_EQ(adminAxisLabel(QDate(2025, 3, 5)), QStringLiteral("05.03."));
    EXPECT_EQ(adminStatColumns(519), 2);
    EXPECT_EQ(adminStatColumns(520), 3);
}

TEST(AdminDashboard, LoadsCountersAndSeriesTogetherAndShowsTotals)
{
    FakeAdminService admin;
    AdminStats stats;
    stats.usersTotal = 42;
    stats.newUsers30d = 5;
    stats.images30d = 128;
    stats.exports30d = 7;
    admin.stats_.push(stats);
    admin.usageSeries_.push({day(1, 3, 1, 0), day(2, 10, 0, 2), day(3, 5, 4, 1)});
    AdminConsoleEnv env;
    env.admin = &admin;
    AdminDashboardTab tab(env);
    tab.resize(900, 700);
    EXPECT_TRUE(tab.loading());
    // Both requests leave before either answer is read.
    EXPECT_EQ(admin.methods(), (QStringList{"stats", "usageSeries"}));
    EXPECT_EQ(admin.callsOf("usageSeries").at(0).params.value("days").toInt(), 30);
    ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
    QApplication::processEvents();
    EXPECT_EQ(shown(tab, "adminStatValue"), (QStringList{"42", "5", "128", "7"}));
    // The legend adds up the days: images 3 + 10 + 5 = 18, exports 1 + 0 + 4 = 5, accounts 0 + 2 +
    // 1 = 3. The counters above come from the stats answer and need not agree with these sums.
    EXPECT_EQ(shown(tab, "adminLegendItem"), (QStringList{"KI-Bilder: 18", "Exporte: 5", "Neue Konten: 3"}));
    EXPECT_EQ(shown(tab, "adminChartFirstDay"), QStringList{"01.03."});
    EXPECT_EQ(shown(tab, "adminChartLastDay"), QStringList{"03.03."});
    EXPECT_NE(tab.findChild<QWidget*>("adminUsageChart"), nullptr);
    EXPECT_TRUE(shown(tab, "adminChartEmpty").isEmpty());
}

TEST(AdminDashboard, OneDayOrNoneShowsTheEmptyMessage)
{
    struct Case {
        QList<UsageSeriesPoint> series;
        QString first;
    };
    // A single day still dates both ends of the axis with the same label; without days both labels
    // remain, but carry no date.
    const Case cases[] = {{{day(4, 1, 1, 1)}, "04.03."}, {{}, ""}};
    for (const Case& c : cases) {
        FakeAdminService admin;
        admin.usageSeries_.push(c.series);
        AdminConsoleEnv env;
        env.admin = &admin;
        AdminDashboardTab tab(env);
        ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
        QApplication::processEvents();
        EXPECT_EQ(shown(tab, "adminChartEmpty"), QStringList{"Noch keine Daten für diesen Zeitraum."});
        EXPECT_EQ(tab.findChild<QWidget*>("adminUsageChart"), nullptr);
        EXPECT_EQ(shown(tab, "adminChartFirstDay"), QStringList{c.first});
        EXPECT_EQ(shown(tab, "adminChartLastDay"), QStringList{c.first});
        // Despite its name this is "1" in the one-day case: the legend sums whatever days exist,
        // even when they are too few for a chart.
        const QString zeros = c.series.isEmpty() ? "0" : "1";
        EXPECT_EQ(shown(tab, "adminLegendItem"),
                  (QStringList{"KI-Bilder: " + zeros, "Exporte: " + zeros, "Neue Konten: " + zeros}));
    }
}

TEST(AdminDashboard, EitherFailureReplacesTheTabWithItsText)
{
    // Pass 0 fails the counters, pass 1 the days; the other request is left unscripted.
    for (int failing = 0; failing < 2; ++failing) {
        FakeAdminService admin;
        if (failing == 0)
            admin.stats_.pushFailure("permission denied");
        else
            admin.usageSeries_.pushFailure("permission denied");
        AdminConsoleEnv env;
        env.admin = &admin;
        AdminDashboardTab tab(env);
        ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
        QApplication::processEvents();
        ASSERT_TRUE(tab.error().has_value());
        EXPECT_EQ(shown(tab, "adminDashboardError"), QStringList{"Fehler: permission denied"});
        // The refresh button belongs to the normal content, so its absence proves that the error
        // took the place of that content instead of joining it.
        EXPECT_EQ(tab.findChild<QToolButton*>("adminDashboardRefresh"), nullptr);
    }
}

TEST(AdminDashboard, RangeChangeKeepsTheOldChartUntilTheNewDaysArrive)
{
    FakeAdminService admin;
    admin.usageSeries_.push({day(1, 1, 0, 0), day(2, 2, 0, 0)});
    AdminConsoleEnv env;
    env.admin = &admin;
    AdminDashboardTab tab(env);
    ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
    // A held answer keeps the request open until releaseHeld, which lets the test look at the tab
    // between the click and the arrival of the new days.
    admin.usageSeries_.pushHold();
    tab.findChild<QPushButton*>("adminDays7")->click();
    ASSERT_TRUE(pumpUntil([&] { return tab.seriesLoading(); }));
    EXPECT_EQ(tab.days(), 7);
    EXPECT_EQ(tab.series().size(), 2);
    EXPECT_NE(tab.findChild<QWidget*>("adminSeriesBusy"), nullptr);
    EXPECT_EQ(admin.callsOf("usageSeries").last().params.value("days").toInt(), 7);
    admin.usageSeries_.releaseHeld({day(1, 1, 0, 0), day(2, 2, 0, 0), day(3, 0, 0, 0)});
    ASSERT_TRUE(pumpUntil([&] { return !tab.seriesLoading(); }));
    EXPECT_EQ(tab.series().size(), 3);
    // A failed range load keeps the days and shows no error.
    admin.usageSeries_.pushFailure("weg");
    tab.chooseDays(90);
    ASSERT_TRUE(pumpUntil([&] { return !tab.seriesLoading(); }));
    EXPECT_EQ(tab.series().size(), 3);
    EXPECT_FALSE(tab.error().has_value());
    // The days were requested for 30, 7 and 90, yet the counters only once.
    EXPECT_EQ(admin.count("stats"), 1);
}

TEST(AdminDashboard, CardColumnsFollowTheWindowWidth)
{
    FakeAdminService admin;
    AdminConsoleEnv env;
    env.admin = &admin;
    AdminDashboardTab tab(env);
    tab.resize(519, 600);
    tab.show();
    ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
    EXPECT_EQ(tab.statColumns(), 2);
    // On a visible widget Qt delivers the resize event inside resize(), so the new column count
    // can be read without running the event loop. A hidden tab would get the event only when
    // shown.
    tab.resize(520, 600);
    EXPECT_EQ(tab.statColumns(), 3);
}

TEST(AdminDashboard, Screenshot)
{
    FakeAdminService admin;
    AdminStats stats;
    stats.usersTotal = 1234;
    stats.newUsers30d = 87;
    stats.images30d = 5120;
    stats.exports30d = 312;
    admin.stats_.push(stats);
    QList<UsageSeriesPoint> series;
    // The remainders give uneven but repeatable curves: day 1 has 137 images, 23 exports and 1 new
    // user. Images stay within 100 to 189, exports within 10 to 34.
    for (int d = 1; d <= 30; ++d)
        series.append(day(d, 100 + (d * 37) % 90, 10 + (d * 13) % 25, (d * 7) % 6));
    admin.usageSeries_.push(series);
    AdminConsoleEnv env;
    env.admin = &admin;
    uicheck::ThemeScope look(false, 0xFF6750A4);
    {
        // The inner block destroys the tab while the theme scope is still in force.
        AdminDashboardTab tab(env);
        tab.resize(900, 720);
        ASSERT_TRUE(pumpUntil([&] { return !tab.loading(); }));
        tab.show();
        // Handling one event can post further ones, such as a layout followed by a repaint, so a
        // single round might capture a half-arranged tab.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        saveWidgetShot(tab, "admin_dashboard");
        uicheck::expectUiClean(tab, "admin_dashboard");
    }
}

} // namespace admindashboardtest
