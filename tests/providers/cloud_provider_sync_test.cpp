/*
 * Checks when CloudProvider starts a sync run, when it tries again and what state a run leaves
 * behind. A SyncRig signs a user in over a scripted sync fake and a manual clock, so start times
 * can be compared to the millisecond. One table covers the timing and error rules. The other tests
 * look at progress, a change during a run, a missing session, switching sync on and signing out.
 */
#include "providers/cloud_fakes.h"
#include "providers/cloud_provider.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>

namespace {

using Outcome = FakeCloudSync::Outcome;

/// A signed-in holder over a scripted sync engine on a manual clock.
struct SyncRig {
    ManualTimerSource timers;
    FakeCloudAuth auth;
    FakeCloudProfiles profiles;
    FakeCloudSync sync{timers};
    // Read through the captured `this` at each network check, so a test may still change it after
    // the rig is built.
    bool networkAllowed = true;
    int networkChecks = 0;
    int synced = 0;
    // Last of the members, so the holder goes before the fakes, the clock and the counters its
    // callbacks touch.
    std::unique_ptr<CloudProvider> cloud;

    explicit SyncRig(bool syncEnabled = true)
    {
        CloudProvider::Setup setup = fakeCloudSetup(auth, profiles, sync, timers);
        setup.syncEnabled = syncEnabled;
        setup.networkAllowed = [this] {
            ++networkChecks;
            return QtFuture::makeReadyFuture(networkAllowed);
        };
        cloud = std::make_unique<CloudProvider>(std::move(setup));
        QObject::connect(cloud.get(), &CloudProvider::synced, [this] { ++synced; });
        // Signing in this way starts no run and no timer, so each test begins with an empty call
        // list at 0 ms.
        cloud->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("a@b.de")}, UserProfile{});
    }
};

} // namespace

TEST(CloudProviderSync, WhenRunsStartAndHowTheyEnd)
{
    const QString notSetUp = CloudUnavailableException().message();
    // `act` drives the rig from 0 ms, and `calls` lists the expected start times, retries
    // included. The failure rows come in pairs: a manual run ends in status error with a text for
    // the user, whereas an automatic one, syncNow(true), falls back to idle and leaves the text
    // empty. The same holds when the network check refuses the run before it reaches the service.
    const struct {
        const char* name;
        bool syncEnabled;
        bool network;
        std::deque<Outcome> script;
        std::function<void(SyncRig&)> act;
        QList<qint64> calls;
        SyncStatus status;
        QString error;
    } cases[] = {
        {"switched off", false, true, {},
         [](SyncRig& r) {
             // Tries three ways to get a run while sync is off: by hand, automatically and through
             // the timer of a change.
             r.cloud->syncNow();
             r.cloud->syncNow(true);
             r.cloud->markDirty();
             r.timers.advance(60'000);
         },
         {}, SyncStatus::idle, {}},
        {"automatic 60 s after a success without change", true, true, {},
         [](SyncRig& r) {
             r.cloud->syncNow();
             r.timers.advance(60'000);
             // Dropped: the last success is recent and nothing has changed since, so 0 remains the
             // only start.
             r.cloud->syncNow(true);
         },
         {0}, SyncStatus::success, {}},
        {"automatic 60 s after a success after a change", true, true, {},
         [](SyncRig& r) {
             r.cloud->syncNow();
             r.timers.advance(60'000);
             // The gap is the same 60 s as in the row before; the noted change alone lets the
             // automatic run through.
             r.cloud->markDirty();
             r.cloud->syncNow(true);
         },
         {0, 60'000}, SyncStatus::success, {}},
        {"automatic 91 s after a success", true, true, {},
         [](SyncRig& r) {
             r.cloud->syncNow();
             r.timers.advance(91'000);
             // No change is needed once the success is old enough. These rows place the limit
             // above 60 s and at no more than 91 s.
             r.cloud->syncNow(true);
         },
         {0, 91'000}, SyncStatus::success, {}},
        {"manual 10 s after a success", true, true, {},
         [](SyncRig& r) {
             r.cloud->syncNow();
             r.timers.advance(10'000);
             // A run asked for by hand ignores how recent the last success is.
             r.cloud->syncNow();
         },
         {0, 10'000}, SyncStatus::success, {}},
        {"Wi-Fi only refuses a manual run", true, false, {}, [](SyncRig& r) { r.cloud->syncNow(); }, {},
         SyncStatus::error, CloudProvider::wifiOnlyText()},
        {"Wi-Fi only drops an automatic run", true, false, {}, [](SyncRig& r) { r.cloud->syncNow(true); }, {},
         SyncStatus::idle, {}},
        {"two socket errors, then success", true, true, {Outcome::socketError, Outcome::socketError, Outcome::ok},
         [](SyncRig& r) {
             r.cloud->syncNow();
             // Long enough for both waits: the try at 0 fails, the one at 2000 fails, and the next
             // comes 4000 ms later at 6000 and succeeds.
             r.timers.advance(10'000);
         },
         {0, 2000, 6000}, SyncStatus::success, {}},
        {"three socket errors in a manual run", true, true,
         {Outcome::socketError, Outcome::socketError, Outcome::socketError},
         [](SyncRig& r) {
             r.cloud->syncNow();
             // The third failure, at 6000, ends the run, so by now the holder is no longer busy
             // and shows its no-connection text.
             r.timers.advance(10'000);
         },
         {0, 2000, 6000}, SyncStatus::error, CloudProvider::noConnectionText()},
        {"three socket errors in an automatic run", true, true,
         {Outcome::socketError, Outcome::socketError, Outcome::socketError},
         [](SyncRig& r) {
             r.cloud->syncNow(true);
             r.timers.advance(10'000);
         },
         {0, 2000, 6000}, SyncStatus::idle, {}},
        {"locked in a manual run", true, true, {Outcome::locked},
         [](SyncRig& r) {
             r.cloud->syncNow();
             // Time passes to show that a lock is not retried; a retry like the one after a socket
             // error would appear at 2000.
             r.timers.advance(10'000);
         },
         {0}, SyncStatus::error, CloudProvider::lockedText()},
        {"locked in an automatic run", true, true, {Outcome::locked},
         [](SyncRig& r) {
             r.cloud->syncNow(true);
             r.timers.advance(10'000);
         },
         {0}, SyncStatus::idle, {}},
        {"not set up: no retry, its own text", true, true, {Outcome::notSetUp},
         [](SyncRig& r) {
             // This error is final at the first try, and the text shown is the exception's own
             // message.
             r.cloud->syncNow();
             r.timers.advance(10'000);
         },
         {0}, SyncStatus::error, notSetUp},
        {"three changes 10 s apart", true, true, {},
         [](SyncRig& r) {
             // Each change starts the 30,000 ms wait again. The changes fall at 0, 10,000 and
             // 20,000, so the run is due at 50,000 and there is none yet at 49,999. The last step
             // goes on to 80,999 and finds no second run.
             r.cloud->markDirty();
             r.timers.advance(10'000);
             r.cloud->markDirty();
             r.timers.advance(10'000);
             r.cloud->markDirty();
             r.timers.advance(29'999);
             EXPECT_TRUE(r.sync.calls.isEmpty());
             r.timers.advance(31'000);
         },
         {50'000}, SyncStatus::success, {}},
        {"a book closed 5 s after a change", true, true, {},
         [](SyncRig& r) {
             r.cloud->markDirty();
             r.timers.advance(5000);
             // Replaces the longer wait of the change with 3000 ms: 5000 + 3000 = 8000. The clock
             // then runs to 65,000, past the 30,000 where the first timer would have fired, and no
             // further run appears.
             r.cloud->syncSoon();
             r.timers.advance(60'000);
         },
         {8000}, SyncStatus::success, {}},
    };
    for (const auto& c : cases) {
        SyncRig rig(c.syncEnabled);
        rig.networkAllowed = c.network;
        rig.sync.script = c.script;
        c.act(rig);
        EXPECT_EQ(rig.sync.calls, c.calls) << c.name;
        EXPECT_EQ(rig.cloud->status(), c.status) << c.name;
        EXPECT_EQ(rig.cloud->lastSyncError(), c.error) << c.name;
        EXPECT_FALSE(rig.cloud->isBusy()) << c.name;
        // Each scripted outcome is used up by one call, so calls minus failures gives the
        // successful runs: three calls with two socket errors leave 3 - 2 = 1. A new row has to
        // use its whole script for this to hold.
        const auto failing = std::count_if(c.script.begin(), c.script.end(), [](Outcome o) { return o != Outcome::ok; });
        EXPECT_EQ(rig.synced, c.calls.size() - failing) << c.name << ": one refresh per successful run";
    }
}

TEST(CloudProviderSync, ASuccessfulRunReportsItsCountsTimeAndProgress)
{
    SyncRig rig;
    rig.cloud->markDirty();
    QList<std::optional<double>> progress;
    // Connected after markDirty, so a signal from that call is not in the list. The run then
    // notifies three times: 0.0 at the start, 0.5 from the fake's callback and no value at the
    // end.
    QObject::connect(rig.cloud.get(), &CloudProvider::changed, [&] { progress.append(rig.cloud->syncProgress()); });
    rig.cloud->syncNow();
    EXPECT_EQ(progress, (QList<std::optional<double>>{0.0, 0.5, std::nullopt}));
    EXPECT_EQ(rig.cloud->lastResult(), (SyncResult{3, 2, 1}));
    EXPECT_EQ(rig.cloud->lastSyncedAt(), rig.timers.now());
    EXPECT_EQ(rig.cloud->progressLabel(), QStringLiteral("Bücher"));
    EXPECT_FALSE(rig.cloud->hasPendingChanges());
    EXPECT_EQ(rig.synced, 1);
    EXPECT_EQ(rig.timers.pending(), 0) << "the run took the pending automatic timer with it";
}

TEST(CloudProviderSync, AChangeDuringARunKeepsItPendingAndSchedulesTheNextRun)
{
    SyncRig rig;
    // Holds the run open so that a change and a second request can fall inside it.
    rig.sync.script = {Outcome::held};
    rig.cloud->markDirty();
    rig.cloud->syncNow();
    ASSERT_TRUE(rig.cloud->isSyncing());
    // Taken while the run is open; this future has to finish together with that run.
    QFuture<void> running = rig.cloud->runningSync();
    EXPECT_FALSE(running.isFinished());
    rig.cloud->markDirty();
    rig.cloud->syncNow(); // dropped: one run at a time
    EXPECT_EQ(rig.sync.calls.size(), 1);

    rig.sync.finishPending();
    ASSERT_TRUE(spinEventsUntil([&] { return !rig.cloud->isBusy(); }));
    EXPECT_TRUE(running.isFinished());
    EXPECT_EQ(rig.cloud->status(), SyncStatus::success);
    EXPECT_TRUE(rig.cloud->hasPendingChanges()) << "the change after the run's start is not in the cloud";
    // The clock has stood at 0 until now, so the change made during the run comes due here. The
    // script is used up, so this second run succeeds and clears the pending mark.
    rig.timers.advance(30'000);
    EXPECT_EQ(rig.sync.calls.size(), 2);
    EXPECT_FALSE(rig.cloud->hasPendingChanges());
}

TEST(CloudProviderSync, WithoutASessionChangesAreNotedButNoTimerStarts)
{
    SyncRig rig;
    rig.sync.available = false;
    rig.cloud->setSignedIn(std::nullopt);
    int changes = 0;
    QObject::connect(rig.cloud.get(), &CloudProvider::changed, [&] { ++changes; });
    rig.cloud->markDirty();
    rig.cloud->markDirty();
    // The second markDirty finds the mark already set and notifies nobody.
    EXPECT_EQ(changes, 1);
    // The two questions differ without a session: the change is remembered as unsynced, but does
    // not count as pending.
    EXPECT_TRUE(rig.cloud->hasUnsyncedChanges());
    EXPECT_FALSE(rig.cloud->hasPendingChanges());
    EXPECT_EQ(rig.timers.pending(), 0);
    rig.cloud->removeCloudImages(QStringLiteral("b1"), {QStringLiteral("a.png")});
    EXPECT_TRUE(rig.sync.removals.isEmpty());
}

TEST(CloudProviderSync, SwitchingSyncOnStartsARunAndRemovalSkipsEmptyLists)
{
    SyncRig rig(false);
    // Only the step from off to on starts a run; setting the same value again must not add one.
    rig.cloud->setSyncEnabled(true);
    EXPECT_EQ(rig.sync.calls.size(), 1);
    rig.cloud->setSyncEnabled(true);
    EXPECT_EQ(rig.sync.calls.size(), 1);
    // The empty list never reaches the service, so two calls leave a single entry in `removals`.
    rig.cloud->removeCloudImages(QStringLiteral("b1"), {});
    rig.cloud->removeCloudImages(QStringLiteral("b1"), {QStringLiteral("a.png")});
    EXPECT_EQ(rig.sync.removals, QList<QStringList>{QStringList{QStringLiteral("a.png")}});
}

TEST(CloudProviderSync, SigningOutResetsStatusAndCountsButKeepsPendingChanges)
{
    SyncRig rig;
    rig.cloud->syncNow();
    // Made after the run, so that run does not cover it and the sign-out must not lose it.
    rig.cloud->markDirty();
    // The rig signed in through setSignedIn, past the auth fake, so the fake's user is brought
    // into line before the sign-out.
    rig.auth.current = rig.cloud->user();
    QFuture<void> out = rig.cloud->signOut();
    ASSERT_TRUE(out.isFinished());
    EXPECT_EQ(rig.auth.signOuts, 1);
    EXPECT_FALSE(rig.cloud->isSignedIn());
    EXPECT_EQ(rig.cloud->status(), SyncStatus::idle);
    EXPECT_FALSE(rig.cloud->lastResult().has_value());
    // The time of the last sync outlives the sign-out, although the counts of that run are gone.
    EXPECT_TRUE(rig.cloud->lastSyncedAt().has_value());
    EXPECT_TRUE(rig.cloud->hasUnsyncedChanges());
}
