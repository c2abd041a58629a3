/*
 * Checks the log kept in memory: how many lines it holds, how a line is written, and that Qt's own
 * messages arrive in it once.
 */
#include "utils/app_log.h"

#include <QDebug>
#include <gtest/gtest.h>

namespace {

// The log is static and shared by the whole process, so it is emptied on both sides of each test.
class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override { AppLog::clear(); }
    void TearDown() override { AppLog::clear(); }
};

TEST_F(AppLogTest, KeepsTheNewest200AndTailsTheLast60OldestFirst)
{
    struct Case {
        int added;
        int kept;
        int tailed;
    };
    // With 250 added, m0 to m49 are dropped: the lines start at m50 (250 - 200), the tail at m190
    // (250 - 60), and both end at m249.
    for (const Case c : {Case{250, 200, 60}, Case{10, 10, 10}, Case{0, 0, 0}}) {
        AppLog::clear();
        for (int i = 0; i < c.added; ++i)
            AppLog::add(QStringLiteral("m%1").arg(i));
        const QStringList lines = AppLog::lines();
        ASSERT_EQ(lines.size(), c.kept) << c.added;
        // Splitting an empty text gives one empty entry, not none, so the empty log is handled
        // apart.
        const QStringList tail = AppLog::tail().isEmpty() ? QStringList() : AppLog::tail().split(QLatin1Char('\n'));
        ASSERT_EQ(tail.size(), c.tailed) << c.added;
        if (c.added > 0) {
            EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" m%1").arg(c.added - c.kept)));
            EXPECT_TRUE(tail.first().endsWith(QStringLiteral(" m%1").arg(c.added - c.tailed)));
            EXPECT_TRUE(tail.last().endsWith(QStringLiteral(" m%1").arg(c.added - 1)));
        }
    }
}

TEST_F(AppLogTest, LineIsLocalTimeOneBlankAndTheMessageUnchanged)
{
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 5, 7));
    AppLog::add(QStringLiteral("zwei\nZeilen"), at);
    AppLog::add(QString(), at);
    // The line break stays inside one entry, and the blank stays even without a message.
    EXPECT_EQ(AppLog::lines(), (QStringList{QStringLiteral("09:05:07 zwei\nZeilen"), QStringLiteral("09:05:07 ")}));
}

TEST_F(AppLogTest, InstallingTwiceCapturesEachMessageOnce)
{
    AppLog::install();
    AppLog::install();
    qDebug().noquote() << "eine Meldung";
    ASSERT_EQ(AppLog::lines().size(), 1);
    EXPECT_TRUE(AppLog::lines().first().endsWith(QStringLiteral(" eine Meldung")));
}

} // namespace
