/*
 * Checks the cloud button, the progress view and the sync switch against one holder whose sync
 * service is scripted. Widgets are built on the holder and then follow it: the tests sign in, mark
 * changes, start a run, feed it progress and end it with a result or an error, reading the widget
 * after the steps. A run reaches the service only through the event loop, so starting and ending
 * one goes through helpers that spin until the change has arrived.
 */
#include "widgets/cloud_status.h"
#include "widgets/cloud_sync_toggle.h"
#include "widgets/sync_progress.h"

#include "services/settings/layout_prefs.h"
#include "support/scripted_cloud.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/widget_texts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QToolButton>

namespace {

// Within the fixture, cloud.cloud is the holder the widgets watch and cloud.sync the scripted
// service behind it. GoogleTest builds a new fixture for every test, so sign-in, pending changes
// and run counts don't carry over.
class CloudViewsTest : public ::testing::Test {
protected:
    ScriptedCloud cloud;

    /// Starts a manual run and lets the holder reach the sync service.
    void startRun()
    {
        // The count is taken before syncNow(), so the wait ends only on a new run and not on one
        // from earlier in the test. ASSERT_TRUE needs a void function and, when it fails, leaves
        // this helper but not the calling test.
        const int before = cloud.sync.runs;
        cloud.cloud->syncNow();
        ASSERT_TRUE(spinEventsUntil([&] { return cloud.sync.runs > before; }));
    }
    // Call it only after startRun(): without a run in progress the status isn't syncing, and the
    // wait would end at once without proving anything.
    void finishRun(SyncResult result)
    {
        cloud.sync.finish(result);
        ASSERT_TRUE(spinEventsUntil([&] { return cloud.cloud->status() != SyncStatus::syncing; }));
    }
    // Counterpart of finishRun() for a run that ends in an error; the same precondition holds.
    void failRun(const QString& message)
    {
        cloud.sync.fail(message);
        ASSERT_TRUE(spinEventsUntil([&] { return cloud.cloud->status() != SyncStatus::syncing; }));
    }
};

// Walks one button through signed out, synced, pending, syncing, failed and synced again. The
// steps build on each other, so moving one changes what the later ones start from.
TEST_F(CloudViewsTest, CloudButtonFollowsTheCasesInOrder)
{
    CloudStatus status(*cloud.cloud);
    // Signed out: no space in the tool bar.
    EXPECT_EQ(status.shown(), CloudStatus::Shown::nothing);
    EXPECT_EQ(status.sizeHint(), QSize(0, 0));

    cloud.signIn();
    EXPECT_EQ(status.shown(), CloudStatus::Shown::synced);
    // No run has finished yet, so the tip has no time to name; compare the tip after the
    // successful run at the end.
    EXPECT_EQ(status.tip(), "Mit der Cloud synchronisieren");

    cloud.cloud->markDirty();
    EXPECT_EQ(status.shown(), CloudStatus::Shown::pending);
    EXPECT_EQ(status.tip(), "Nicht synchronisierte Änderungen – jetzt synchronisieren");
    EXPECT_EQ(status.iconColor(), uicolor::error(&status));

    startRun();
    EXPECT_EQ(status.shown(), CloudStatus::Shown::syncing);
    // isHidden() reports an explicit hide. The status widget is never shown here, so isVisible()
    // would be false in every state and prove nothing.
    EXPECT_TRUE(status.button()->isHidden());
    cloud.sync.progress(0.3, QStringLiteral("Bücher werden abgeglichen …"));
    EXPECT_EQ(status.tip(), "Bücher werden abgeglichen …");

    // A failure with changes still waiting shows the error, with the holder's text.
    cloud.cloud->markDirty();
    failRun(QStringLiteral("Speicher voll"));
    ASSERT_TRUE(cloud.cloud->hasPendingChanges());
    EXPECT_EQ(status.shown(), CloudStatus::Shown::failed);
    EXPECT_EQ(status.tip(), "Speicher voll");
    EXPECT_EQ(status.iconColor(), uicolor::error(&status));

    // Pressing the button runs a manual sync.
    const int runs = cloud.sync.runs;
    status.button()->click();
    ASSERT_TRUE(spinEventsUntil([&] { return cloud.sync.runs == runs + 1; }));
    // A successful run clears both the error and the pending mark, which brings the button back to
    // synced.
    finishRun({1, 2, 0});
    EXPECT_EQ(status.shown(), CloudStatus::Shown::synced);
    // Taken from the holder's own timestamp, so the expected tip doesn't depend on when the test
    // runs.
    const QString time = CloudStatus::clockText(*cloud.cloud->lastSyncedAt());
    EXPECT_EQ(status.tip(), "Zuletzt synchronisiert " + time + " – erneut synchronisieren");
    EXPECT_EQ(status.iconColor(), uicolor::withAlpha(uicolor::muted(&status), 0.7));
}

// Seconds are cut off, not rounded: 23:59:59 stays "23:59" instead of turning into "00:00".
TEST(CloudStatusClockTest, HoursAndMinutesHaveTwoDigits)
{
    const std::vector<std::pair<QTime, QString>> cases = {
        {QTime(9, 5), "09:05"}, {QTime(14, 7), "14:07"}, {QTime(0, 0), "00:00"}, {QTime(23, 59, 59), "23:59"}};
    for (const auto& [time, text] : cases)
        EXPECT_EQ(CloudStatus::clockText(QDateTime(QDate(2026, 12, 16), time)), text);
}

TEST_F(CloudViewsTest, ProgressShowsTheBarWhileRunningAndTheSummaryAfter)
{
    SyncProgress progress(*cloud.cloud);
    cloud.signIn();
    // Being signed in isn't enough to take up space: before the first run there is neither a bar
    // nor a summary.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(progress.sizeHint(), QSize(0, 0));

    startRun();
    EXPECT_TRUE(progress.showsBar());
    // Until the first fraction is reported the bar is indeterminate, although the text already
    // reads "0 %".
    EXPECT_TRUE(progress.isIndeterminate());
    EXPECT_EQ(progress.percentText(), "0 %");

    struct Step {
        double fraction;
        QString percent;
    };
    // Percentages are rounded, with halves going up: 0.125 is 12.5 and shows "13 %", while 0.004
    // is 0.4 and shows "0 %". That second step also shows that the text may fall again and that a
    // fraction rounding to zero still ends the indeterminate state.
    for (const Step& step : {Step{0.005, "1 %"}, Step{0.004, "0 %"}, Step{0.125, "13 %"}, Step{1.0, "100 %"}}) {
        cloud.sync.progress(step.fraction, QStringLiteral("Bilder"));
        EXPECT_EQ(progress.percentText(), step.percent) << step.fraction;
        EXPECT_FALSE(progress.isIndeterminate()) << step.fraction;
    }
    cloud.sync.progress(0.005, QStringLiteral("Bilder"));
    // The bar must show something as soon as there is progress, even at half a percent.
    EXPECT_GT(progress.bar()->value(), 0); // a sliver
    EXPECT_EQ(progress.stepText(), "Bilder");

    // The three numbers come back in the summary in this order: sent, received, conflicts.
    finishRun({3, 0, 1});
    EXPECT_FALSE(progress.showsBar());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.summaryText(), "Zuletzt abgeglichen: 3 gesendet, 0 empfangen, 1 Konflikte");
}

// Covers both sides of the rounding edges: 0.015 is 1.5 and becomes 2, 0.994 is 99.4 and stays 99,
// and 0.995 already reads 100 although the run isn't complete.
TEST(SyncProgressPercentTest, HalvesRoundAwayFromZero)
{
    for (const auto& [fraction, percent] :
         std::vector<std::pair<double, int>>{{0.0, 0}, {0.004, 0}, {0.005, 1}, {0.015, 2}, {0.994, 99}, {0.995, 100}})
        EXPECT_EQ(SyncProgress::percentOf(fraction), percent) << fraction;
}

TEST_F(CloudViewsTest, ToggleStoresThePreferenceFirstAndSyncsWhenSwitchedOn)
{
    LayoutPrefs prefs(cloud.timers);
    prefs.load(QString());
    CloudSyncToggle toggle(*cloud.cloud, prefs);
    cloud.signIn();
    ASSERT_TRUE(toggle.toggle()->isChecked());

    toggle.toggle()->click();
    // The fallback is the opposite of the expected value here and in the checks below, so a
    // preference that was never stored would fail the test instead of passing by default.
    EXPECT_FALSE(prefs.flag("sync.enabled", true));
    EXPECT_FALSE(cloud.cloud->syncEnabled());

    // Switching on must start exactly one run beyond those counted so far, without a separate call
    // to syncNow().
    const int runs = cloud.sync.runs;
    toggle.toggle()->click();
    EXPECT_TRUE(prefs.flag("sync.enabled", false));
    EXPECT_TRUE(cloud.cloud->syncEnabled());
    EXPECT_TRUE(spinEventsUntil([&] { return cloud.sync.runs == runs + 1; }));

    // The switch follows the holder when something else changes it.
    cloud.cloud->setSyncEnabled(false);
    EXPECT_FALSE(toggle.toggle()->isChecked());
    EXPECT_TRUE(prefs.flag("sync.enabled", false)); // only the switch writes the preference
}

// Takes one picture per state in the order synced, pending, syncing, failed. The holder is moved
// from one state to the next, so the order can't be shuffled freely.
TEST_F(CloudViewsTest, ScreenshotsOfTheFourButtonStatesAndTheViews)
{
    uicheck::ThemeScope look;
    QWidget bar;
    bar.resize(520, 140);
    auto* row = new QHBoxLayout(&bar);
    auto* status = new CloudStatus(*cloud.cloud, &bar);
    auto* progress = new SyncProgress(*cloud.cloud, &bar);
    LayoutPrefs prefs(cloud.timers);
    prefs.load(QString());
    auto* toggle = new CloudSyncToggle(*cloud.cloud, prefs, QMargins(8, 8, 8, 8), &bar);
    row->addWidget(status);
    auto* right = new QVBoxLayout;
    right->addWidget(toggle);
    right->addWidget(progress);
    // The stretch of 1 gives the spare width to the switch and the progress view, leaving the
    // button at its own size.
    row->addLayout(right, 1);

    cloud.signIn();
    saveWidgetShot(bar, "cloud_status_synced");
    uicheck::expectUiClean(bar, "cloud_status_synced");
    cloud.cloud->markDirty();
    saveWidgetShot(bar, "cloud_status_pending");
    uicheck::expectUiClean(bar, "cloud_status_pending");
    startRun();
    cloud.sync.progress(0.42, QStringLiteral("Bilder werden hochgeladen …"));
    saveWidgetShot(bar, "cloud_status_syncing");
    uicheck::expectUiClean(bar, "cloud_status_syncing");
    failRun(QStringLiteral("Keine Verbindung zur Cloud. Bitte Internetverbindung prüfen."));
    saveWidgetShot(bar, "cloud_status_failed");
    uicheck::expectUiClean(bar, "cloud_status_failed");
    EXPECT_EQ(status->shown(), CloudStatus::Shown::failed);
}

} // namespace
