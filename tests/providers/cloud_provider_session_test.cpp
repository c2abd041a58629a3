/*
 * Checks how CloudProvider handles accounts: which roles a profile allows, when a session role is
 * kept or dropped, and how sign-in, restore, deletion and the health check end. The role tests
 * push state into a bare CloudProvider through setSignedIn. The others build a SessionRig, where
 * auth events, profile answers and the manual clock drive the holder. Whatever the holder should
 * find at construction, such as a stored user, has to be set in the rig before make() is called.
 */
#include "providers/cloud_fakes.h"
#include "providers/cloud_provider.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>

namespace {

const AuthUser kAna{QStringLiteral("ana"), QStringLiteral("ana@example.org")};
const AuthUser kBen{QStringLiteral("ben"), QStringLiteral("ben@example.org")};

UserProfile profileWith(UserRole role, bool tester = false)
{
    UserProfile profile;
    profile.role = role;
    profile.tester = tester;
    return profile;
}

/// A holder over fakes, signed out unless the auth fake holds a user at construction.
struct SessionRig {
    ManualTimerSource timers;
    FakeCloudAuth auth;
    FakeCloudProfiles profiles;
    FakeCloudSync sync{timers};
    // Profiles passed on by profileLoaded, in order; an entry may be nullopt.
    QList<std::optional<UserProfile>> hooked;
    // Declared last, so it is destroyed first, while the fakes and `hooked` that it reaches are
    // still alive.
    std::unique_ptr<CloudProvider> cloud;

    void make(CloudProvider::Setup extra = {})
    {
        cloud = std::make_unique<CloudProvider>(fakeCloudSetup(auth, profiles, sync, timers, std::move(extra)));
        // Connected after construction, so a signal emitted inside the constructor would not be
        // recorded. The slot captures `this`, which ties the rig to its place in memory.
        QObject::connect(cloud.get(), &CloudProvider::profileLoaded,
                         [this](const std::optional<UserProfile>& p) { hooked.append(p); });
    }
};

} // namespace

TEST(CloudProviderRoles, RoleQuestionsFollowProfileAndSessionRole)
{
    using R = UserRole;
    // The session role decides where there is one, then the profile role, and without a profile
    // the result is autor. The last row separates the two kinds of question: an admin profile
    // working as kinomodus is read-only and no admin session, yet isAdminProfile and isTester stay
    // true because they look at the profile. The admin rows also count as tester although
    // profileWith leaves the tester flag false.
    const struct {
        std::optional<R> profile;
        std::optional<R> session;
        QList<R> allowed;
        R effective;
        bool readOnly, lektorat, adminSession, admin, tester;
    } cases[] = {
        {std::nullopt, std::nullopt, {R::autor, R::lektorat, R::kinomodus}, R::autor, false, false, false, false, false},
        {R::autor, R::kinomodus, {R::autor, R::lektorat, R::kinomodus}, R::kinomodus, true, false, false, false, false},
        {R::lektorat, std::nullopt, {R::lektorat}, R::lektorat, false, true, false, false, false},
        {R::kinomodus, std::nullopt, {R::kinomodus}, R::kinomodus, true, false, false, false, false},
        {R::nurLesen, R::nurLesen, {R::nurLesen}, R::nurLesen, true, false, false, false, false},
        {R::admin, std::nullopt, {R::admin, R::autor, R::lektorat, R::kinomodus}, R::admin, false, false, true, true, true},
        {R::admin, R::kinomodus, {R::admin, R::autor, R::lektorat, R::kinomodus}, R::kinomodus, true, false, false, true,
         true},
    };
    for (const auto& c : cases) {
        CloudProvider cloud;
        // The profile goes in first because it decides which session roles are accepted; the other
        // way round, admin would be checked against the list for a missing profile, which lacks
        // it.
        cloud.setSignedIn(kAna, c.profile ? std::optional(profileWith(*c.profile)) : std::nullopt);
        cloud.setSessionRole(c.session);
        const QString label = c.profile ? wireName(*c.profile) : QStringLiteral("ohne Profil");
        EXPECT_EQ(cloud.allowedSessionRoles(), c.allowed) << label.toStdString();
        EXPECT_EQ(cloud.effectiveRole(), c.effective) << label.toStdString();
        EXPECT_EQ(cloud.isReadOnlySession(), c.readOnly) << label.toStdString();
        EXPECT_EQ(cloud.canEdit(), !c.readOnly);
        EXPECT_EQ(cloud.isLektoratSession(), c.lektorat) << label.toStdString();
        EXPECT_EQ(cloud.isAdminSession(), c.adminSession) << label.toStdString();
        EXPECT_EQ(cloud.isAdminProfile(), c.admin) << label.toStdString();
        EXPECT_EQ(cloud.isTester(), c.tester) << label.toStdString();
    }
}

TEST(CloudProviderRoles, ASessionRoleOutsideTheAllowedOnesIsRefused)
{
    CloudProvider cloud;
    cloud.setSignedIn(kAna, profileWith(UserRole::lektorat));
    // Counting starts after the sign-in, so the numbers below cover the setSessionRole calls
    // alone: two refused ones stay silent and the accepted one notifies once.
    int changes = 0;
    QObject::connect(&cloud, &CloudProvider::changed, [&] { ++changes; });
    cloud.setSessionRole(UserRole::admin);
    cloud.setSessionRole(UserRole::autor);
    EXPECT_FALSE(cloud.sessionRole().has_value());
    EXPECT_EQ(changes, 0);
    cloud.setSessionRole(UserRole::lektorat);
    EXPECT_EQ(cloud.sessionRole(), UserRole::lektorat);
    EXPECT_EQ(changes, 1);
}

TEST(CloudProviderSession, TheSessionRoleStaysWithItsAccountOnly)
{
    SessionRig rig;
    rig.profiles.answer = profileWith(UserRole::admin);
    rig.make();
    rig.auth.announce(kAna);
    // Accepted only because the ready profile answer has already arrived during announce; without
    // a profile, admin is not among the allowed roles.
    rig.cloud->setSessionRole(UserRole::admin);
    ASSERT_EQ(rig.cloud->sessionRole(), UserRole::admin);

    // The session ends without a sign-out: the role waits for the same account ...
    rig.auth.announce(std::nullopt);
    EXPECT_EQ(rig.cloud->sessionRole(), UserRole::admin);
    EXPECT_FALSE(rig.cloud->isAdminSession()) << "nobody is signed in";
    rig.auth.announce(kAna);
    EXPECT_EQ(rig.cloud->sessionRole(), UserRole::admin);

    // ... and never reaches the next one.
    rig.auth.announce(std::nullopt);
    // Changed before the event, because announcing kBen starts the load that reads this answer.
    rig.profiles.answer = profileWith(UserRole::autor);
    rig.auth.announce(kBen);
    EXPECT_FALSE(rig.cloud->sessionRole().has_value());
    EXPECT_FALSE(rig.cloud->isAdminSession());
    EXPECT_EQ(rig.cloud->effectiveRole(), UserRole::autor);

    // A direct switch of accounts forgets it as well.
    rig.cloud->setSessionRole(UserRole::kinomodus);
    // The profile answer is still autor, which allows kinomodus. The role therefore goes because
    // the account changed, not because the new profile forbids it.
    rig.auth.announce(kAna);
    EXPECT_FALSE(rig.cloud->sessionRole().has_value());
}

TEST(CloudProviderSession, ALateProfileOfThePreviousAccountIsDropped)
{
    SessionRig rig;
    rig.profiles.hold = true;
    rig.make();
    rig.auth.announce(kAna);
    EXPECT_TRUE(rig.cloud->isProfileLoading());
    rig.auth.announce(std::nullopt);
    rig.auth.announce(kBen);
    // held[0] belongs to kAna and held[1] to kBen; the sign-out between them starts no load.
    ASSERT_EQ(rig.profiles.held.size(), 2);

    // The answers come in reverse order: the current account's first, then the one asked for an
    // account that has since left.
    rig.profiles.settle(1, profileWith(UserRole::lektorat));
    ASSERT_TRUE(spinEventsUntil([&] { return rig.cloud->profile().has_value(); }));
    rig.profiles.settle(0, profileWith(UserRole::admin));
    ASSERT_TRUE(spinEventsUntil([&] { return !rig.cloud->isProfileLoading(); }));

    // Had the late answer been taken, the role would now be admin and `hooked` would hold two
    // entries.
    EXPECT_EQ(rig.cloud->profile()->role, UserRole::lektorat);
    EXPECT_FALSE(rig.cloud->isAdminProfile());
    EXPECT_TRUE(rig.cloud->isLektoratSession());
    ASSERT_EQ(rig.hooked.size(), 1) << "only the signed-in account's profile reaches the hook";
    EXPECT_EQ(rig.hooked[0]->role, UserRole::lektorat);
}

TEST(CloudProviderSession, OneSyncPerSignInWhicheverAnswerComesFirst)
{
    // The holder can learn of a sign-in from the returned future and from the authState event.
    // Starting a sync for each would give two runs in the first two orders, while relying on the
    // event alone would give none in the last.
    enum class Order { eventFirst, answerFirst, answerOnly };
    for (Order order : {Order::eventFirst, Order::answerFirst, Order::answerOnly}) {
        SessionRig rig;
        std::shared_ptr<QPromise<AuthUser>> answer;
        // Fills `answer` when the holder asks, so it is null until cloud->signIn has been called.
        // The promise stays open, which lets the loop place the event before or after it.
        rig.auth.onSignIn = [&](const QString&, const QString&) {
            answer = std::make_shared<QPromise<AuthUser>>();
            answer->start();
            return answer->future();
        };
        rig.make();
        QFuture<void> signIn = rig.cloud->signIn(kAna.email, QStringLiteral("pw"));
        EXPECT_TRUE(rig.cloud->isBusy());
        if (order == Order::eventFirst)
            rig.auth.announce(kAna);
        // The result has to be added before finish(), since a finished promise takes no more
        // results.
        answer->addResult(kAna);
        answer->finish();
        ASSERT_TRUE(spinEventsUntil([&] { return signIn.isFinished(); }));
        if (order == Order::answerFirst)
            rig.auth.announce(kAna);
        EXPECT_FALSE(rig.cloud->isBusy());
        EXPECT_EQ(rig.cloud->user(), kAna);
        EXPECT_EQ(rig.sync.calls.size(), 1) << int(order);
        EXPECT_TRUE(rig.cloud->profile().has_value()) << int(order);
    }
}

TEST(CloudProviderSession, ARestoredSessionLoadsItsProfileAndSyncsTwoSecondsLater)
{
    SessionRig rig;
    // Set without an event, so the holder can know this user only by asking the auth service.
    rig.auth.current = kAna;
    rig.make();
    EXPECT_EQ(rig.cloud->user(), kAna);
    EXPECT_EQ(rig.profiles.loads, 1);
    // The clock stops one millisecond short of the delay: nothing has run at 1999, and the next
    // single millisecond brings the run at 2000.
    rig.timers.advance(1999);
    EXPECT_TRUE(rig.sync.calls.isEmpty());
    rig.timers.advance(1);
    EXPECT_EQ(rig.sync.calls, QList<qint64>{2000});
    // The event the client sends for the restored session asks for no second one.
    rig.auth.announce(kAna);
    EXPECT_EQ(rig.sync.calls.size(), 1);

    SessionRig gone;
    gone.auth.current = kAna;
    gone.make();
    // Announced at 0 ms, while the delayed run is still 2000 ms away, so the sign-out has to stop
    // it.
    gone.auth.announce(std::nullopt);
    gone.timers.advance(2000);
    EXPECT_TRUE(gone.sync.calls.isEmpty()) << "signed out before the two seconds were up";
}

TEST(CloudProviderSession, AFailedSignInShowsTheBackendTextAndPassesItOn)
{
    SessionRig rig;
    rig.auth.onSignIn = [](const QString&, const QString&) {
        return QtFuture::makeExceptionalFuture<AuthUser>(
            std::make_exception_ptr(CloudUnavailableException(QStringLiteral("Invalid login credentials"))));
    };
    rig.make();
    QFuture<void> signIn = rig.cloud->signIn(kAna.email, QStringLiteral("falsch"));
    // The fake fails with a ready future, so the holder's own future is finished without any turn
    // of the event loop.
    ASSERT_TRUE(signIn.isFinished());
    // waitForFinished rethrows the exception stored in the future, which shows that the caller
    // gets the original type as well as the text kept in lastSyncError.
    EXPECT_THROW(signIn.waitForFinished(), CloudUnavailableException);
    EXPECT_EQ(rig.cloud->lastSyncError(), QStringLiteral("Invalid login credentials"));
    EXPECT_FALSE(rig.cloud->isBusy());
    EXPECT_FALSE(rig.cloud->isSignedIn());
}

TEST(CloudProviderSession, DeletingTheAccountKeepsTheUserWhenRefusedAndClearsAllOnSuccess)
{
    SessionRig rig;
    rig.profiles.answer = profileWith(UserRole::admin);
    rig.make();
    rig.auth.announce(kAna);
    rig.cloud->setSessionRole(UserRole::kinomodus);
    rig.auth.onDelete = [] {
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(
            CloudUnavailableException(QStringLiteral("Konto konnte nicht gelöscht werden (unbekannt)."))));
    };
    // A refused deletion may change only the error text. User and session role have to survive it,
    // so nothing can be cleared before the backend has answered.
    QFuture<void> refused = rig.cloud->deleteAccount();
    EXPECT_THROW(refused.waitForFinished(), CloudUnavailableException);
    EXPECT_EQ(rig.cloud->lastSyncError(), QStringLiteral("Konto konnte nicht gelöscht werden (unbekannt)."));
    EXPECT_FALSE(rig.cloud->isBusy());
    EXPECT_EQ(rig.cloud->user(), kAna);
    EXPECT_EQ(rig.cloud->sessionRole(), UserRole::kinomodus);

    // An empty handler makes the fake succeed without announcing anything, so the clearing checked
    // below has to be set off by the holder itself.
    rig.auth.onDelete = {};
    QFuture<void> deleted = rig.cloud->deleteAccount();
    ASSERT_TRUE(spinEventsUntil([&] { return deleted.isFinished(); }));
    EXPECT_FALSE(rig.cloud->isSignedIn());
    EXPECT_FALSE(rig.cloud->profile().has_value());
    EXPECT_FALSE(rig.cloud->sessionRole().has_value());
    EXPECT_FALSE(rig.cloud->lastResult().has_value());
    EXPECT_EQ(rig.cloud->status(), SyncStatus::idle);
}

TEST(CloudProviderSession, AnUnansweredHealthCheckMakesTheHolderOfflineOnce)
{
    SessionRig rig;
    int probes = 0;
    CloudProvider::Setup setup;
    setup.probe = [&] {
        ++probes;
        return QtFuture::makeReadyFuture(false);
    };
    // The probe has already run once inside make(), and this slot is connected after it. The
    // expected 0 therefore covers only the marking of the notice.
    int changes = 0;
    rig.make(setup);
    QObject::connect(rig.cloud.get(), &CloudProvider::changed, [&] { ++changes; });
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(rig.cloud->isOffline());
    EXPECT_FALSE(rig.cloud->isBackendReachable());
    EXPECT_FALSE(rig.cloud->offlineNoticeShown());
    EXPECT_TRUE(rig.cloud->markOfflineNoticeShown());
    EXPECT_TRUE(rig.cloud->offlineNoticeShown());
    EXPECT_EQ(changes, 0) << "noting the notice is no change for the views";

    SessionRig reachable;
    CloudProvider::Setup answered;
    answered.probe = [] { return QtFuture::makeReadyFuture(true); };
    reachable.make(answered);
    EXPECT_TRUE(reachable.cloud->isBackendReachable());
}
