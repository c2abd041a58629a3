/*
 * Checks when the program syncs to the cloud on its own: on pause and resume, on quitting and
 * during the close of the main window, and how being offline is announced. LifecycleRig puts a
 * real CloudProvider and SyncLifecycle on top of fake cloud services, and the close tests add a
 * ShutdownController that shares the rig's timers. Time moves only through
 * ManualTimerSource::advance, so limits of seconds are tested to the millisecond without waiting.
 */
#include "app/app_shutdown_host.h"
#include "app/shutdown_controller.h"
#include "app/sync_lifecycle.h"
#include "providers/cloud_fakes.h"
#include "providers/cloud_provider.h"
#include "services/settings/layout_prefs.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Outcome = FakeCloudSync::Outcome;

// Members are built in this order and destroyed in reverse, so lifecycle goes before the cloud it
// refers to, and cloud before the fakes and timers. The lambdas capture this, so a rig must stay
// where it was built.
struct LifecycleRig {
    ManualTimerSource timers;
    FakeCloudAuth auth;
    FakeCloudProfiles profiles;
    FakeCloudSync sync{timers};
    std::shared_ptr<QPromise<bool>> probe;
    QStringList notices;
    std::unique_ptr<CloudProvider> cloud;
    std::unique_ptr<SyncLifecycle> lifecycle;

    explicit LifecycleRig(bool signedIn = true, bool offline = false, bool heldProbe = false)
    {
        CloudProvider::Setup setup = fakeCloudSetup(auth, profiles, sync, timers);
        setup.backendReady = !offline;
        setup.offline = offline;
        // A started promise without a result keeps the health check open until the test adds one,
        // so the provider can begin online and be found offline later.
        if (heldProbe) {
            probe = std::make_shared<QPromise<bool>>();
            probe->start();
            setup.probe = [this] { return probe->future(); };
        }
        cloud = std::make_unique<CloudProvider>(std::move(setup));
        if (signedIn)
            cloud->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("a@b.de")}, UserProfile{});
        lifecycle = std::make_unique<SyncLifecycle>(*cloud);
        QObject::connect(lifecycle.get(), &SyncLifecycle::notice, [this](const QString& text) { notices.append(text); });
    }
};

} // namespace

TEST(SyncLifecycle, PausingSyncsResumingAsksForAnAutomaticRun)
{
    using S = Qt::ApplicationState;
    // The runs column counts the syncNow() made beforehand too. Suspending right after a run gives
    // 1 + 1 = 2, while coming back from hidden right after a run stays at 1, because the automatic
    // run is dropped so soon after the last.
    const struct {
        const char* name;
        bool signedIn;
        bool syncedBefore;
        QList<S> states;
        int runs;
    } cases[] = {
        {"suspended", true, false, {S::ApplicationSuspended}, 1},
        {"suspended right after a run: manual, so it runs", true, true, {S::ApplicationSuspended}, 2},
        {"focus lost and back", true, false, {S::ApplicationInactive, S::ApplicationActive}, 0},
        {"back from hidden", true, false, {S::ApplicationHidden, S::ApplicationActive}, 1},
        {"back from hidden right after a run", true, true, {S::ApplicationHidden, S::ApplicationActive}, 1},
        {"suspended and back", true, false, {S::ApplicationSuspended, S::ApplicationActive}, 1},
        {"signed out", false, false, {S::ApplicationSuspended, S::ApplicationActive}, 0},
    };
    for (const auto& c : cases) {
        LifecycleRig rig(c.signedIn);
        // The first Active must not start a run by itself: the row with focus lost and back passes
        // through here too and expects 0.
        rig.lifecycle->handleApplicationState(S::ApplicationActive);
        if (c.syncedBefore)
            rig.cloud->syncNow();
        for (S state : c.states)
            rig.lifecycle->handleApplicationState(state);
        EXPECT_EQ(rig.sync.calls.size(), c.runs) << c.name;
        EXPECT_TRUE(rig.notices.isEmpty()) << c.name;
    }
}

TEST(SyncLifecycle, QuittingSyncsUnlessTheCloseDidAlready)
{
    LifecycleRig rig;
    rig.lifecycle->handleDetached();
    EXPECT_EQ(rig.sync.calls.size(), 1);
    // After setClosing() the second detach adds nothing, so the count stays at the 1 from the
    // first.
    rig.lifecycle->setClosing();
    rig.lifecycle->handleDetached();
    EXPECT_EQ(rig.sync.calls.size(), 1);
}

TEST(SyncLifecycle, TheOfflineNoticeShowsOncePerRun)
{
    LifecycleRig down(true, true);
    EXPECT_TRUE(down.notices.isEmpty()) << "not before the first frame";
    down.lifecycle->start();
    // Two more changes to the provider while it is offline; neither may add a second notice.
    down.cloud->markDirty();
    down.cloud->setSyncEnabled(false);
    EXPECT_EQ(down.notices, QStringList{SyncLifecycle::offlineText});

    // The health check fails later: the notice follows the change.
    LifecycleRig late(true, false, true);
    late.lifecycle->start();
    EXPECT_TRUE(late.notices.isEmpty());
    late.probe->addResult(false);
    late.probe->finish();
    // The probe's result reaches the provider while events run, so the test spins until it has
    // arrived before looking for the notice.
    ASSERT_TRUE(spinEventsUntil([&] { return late.cloud->isOffline(); }));
    late.cloud->markDirty();
    EXPECT_EQ(late.notices, QStringList{SyncLifecycle::offlineText});
}

struct CloseFlowTest : ::testing::Test {
    LifecycleRig rig;
    LayoutPrefs prefs;
    QWidget window;
    AppShutdownHost host{nullptr};
    std::unique_ptr<ShutdownController> controller;
    int shutdowns = 0;

    void SetUp() override
    {
        prefs.setFlag(ShutdownController::confirmKey, false);
        window.show();
        host.setSync(rig.lifecycle.get());
        controller = std::make_unique<ShutdownController>(&window, &prefs, nullptr, &host, &rig.timers);
        QObject::connect(controller.get(), &ShutdownController::shuttingDown, [this] { ++shutdowns; });
    }
    void TearDown() override
    {
        // A run the close gave up on still ends, so that nothing is left waiting.
        if (rig.sync.pending && !rig.sync.pending->future().isFinished())
            rig.sync.finishPending();
        // The provider must be idle before the rig's members are destroyed.
        spinEventsUntil([&] { return !rig.cloud->isBusy(); });
    }
};

TEST_F(CloseFlowTest, ASlowLastSyncEndsTheProgramAfterTwelveSeconds)
{
    rig.sync.script = {Outcome::held};
    bool waitingAt11999 = false;
    bool secondCloseRefused = false;
    // handleCloseRequest() runs events until the sync ends or the limit passes, so this zero timer
    // fires inside that call. The lambda is therefore the only place to look at the half-closed
    // state: at 11,999 ms the controller still waits, and 1 ms later the 12,000 ms are full and
    // the call returns.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(window.isVisible()) << "hidden while the last sync runs";
        secondCloseRefused = !controller->handleCloseRequest();
        rig.timers.advance(11'999);
        waitingAt11999 = shutdowns == 0 && controller->finishing();
        rig.timers.advance(1);
    });
    EXPECT_TRUE(controller->handleCloseRequest());
    EXPECT_TRUE(waitingAt11999);
    EXPECT_TRUE(secondCloseRefused) << "a close during the last sync is ignored";
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(rig.sync.calls.size(), 1);
    EXPECT_TRUE(rig.cloud->isSyncing()) << "the run itself is not stopped";
}

TEST_F(CloseFlowTest, ARunAlreadyUnderWayIsWaitedFor)
{
    rig.sync.script = {Outcome::held};
    rig.cloud->syncNow();
    ASSERT_TRUE(rig.cloud->isSyncing());
    // Starts as true so that the test fails if the lambda never runs. The 5000 ms are well within
    // the twelve seconds, so it is the finished run that ends the wait.
    bool endedEarly = true;
    QTimer::singleShot(0, [&] {
        rig.timers.advance(5000);
        endedEarly = shutdowns > 0;
        rig.sync.finishPending();
    });
    EXPECT_TRUE(controller->handleCloseRequest());
    EXPECT_FALSE(endedEarly);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_EQ(rig.sync.calls.size(), 1) << "no second run was started";
    EXPECT_EQ(rig.cloud->status(), SyncStatus::success);
}

TEST_F(CloseFlowTest, SignedOutTheWindowGoesAtOnce)
{
    rig.cloud->setSignedIn(std::nullopt);
    EXPECT_TRUE(controller->handleCloseRequest());
    EXPECT_EQ(shutdowns, 1);
    EXPECT_TRUE(rig.sync.calls.isEmpty());
    EXPECT_FALSE(window.isVisible());
}

TEST(SyncLifecycle, TheOfflineNoticeIsAnErrorMessageForEightSeconds)
{
    uicheck::ThemeScope look;
    ManualTimerSource snackTimers;
    SnackHost::setTimerSource(&snackTimers);
    QWidget window;
    window.resize(900, 600);
    window.show();
    CloudProvider::Setup setup;
    setup.offline = true;
    CloudProvider cloud(std::move(setup));
    SyncLifecycle lifecycle(cloud);
    lifecycle.showNoticesIn(&window);
    lifecycle.start();
    QApplication::processEvents();
    SnackHost* host = SnackHost::of(&window);
    ASSERT_NE(host->current(), nullptr);
    EXPECT_EQ(host->current()->message(), SyncLifecycle::offlineText);
    EXPECT_EQ(host->current()->kind(), SnackKind::error);
    saveWidgetShot(window, "sync_offline_notice");
    uicheck::expectUiClean(window, "sync_offline_notice");
    snackTimers.advance(7999);
    ASSERT_NE(host->current(), nullptr);
    EXPECT_FALSE(host->current()->isLeaving());
    snackTimers.advance(1);
    // At 8000 ms the message may be gone already or still be animating out; both count as ended.
    EXPECT_TRUE(!host->current() || host->current()->isLeaving());
    // The timer source is shared by all snack hosts and snackTimers is local, so the pointer has
    // to be cleared before the test returns.
    SnackHost::setTimerSource(nullptr);
}
