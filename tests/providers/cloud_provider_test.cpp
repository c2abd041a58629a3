/*
 * Checks the rules that CloudProvider and PodProvider keep when built with no services. State
 * enters CloudProvider through setSignedIn and setSessionRole, and its answers about editing,
 * roles and blocking are read back directly. Wishes for a sync or a profile reload are observed as
 * signals and as a stored delay, not as runs.
 */
#include "providers/cloud_provider.h"
#include "providers/pod_provider.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(CloudProvider, NobodySignedInMayEdit)
{
    CloudProvider cloud;
    EXPECT_FALSE(cloud.isSignedIn());
    EXPECT_TRUE(cloud.canEdit());
    EXPECT_FALSE(cloud.isLektoratSession());
    EXPECT_FALSE(cloud.isTester());
    // A role chosen without a sign-in refuses nothing either.
    cloud.setSessionRole(UserRole::nurLesen);
    EXPECT_FALSE(cloud.isReadOnlySession());
}

TEST(CloudProvider, SessionRoleBeforeProfileRole)
{
    // The role chosen for the session outranks the profile role in both directions: over an admin
    // profile, kinomodus takes editing away and autor leaves it. isAdminProfile ignores the
    // session role, so it stays true in both of those rows.
    const struct {
        std::optional<UserRole> session;
        UserRole profile;
        bool readOnly;
        bool lektorat;
    } cases[] = {
        {std::nullopt, UserRole::autor, false, false},
        {std::nullopt, UserRole::nurLesen, true, false},
        {std::nullopt, UserRole::lektorat, false, true},
        {UserRole::kinomodus, UserRole::admin, true, false},
        {UserRole::autor, UserRole::admin, false, false},
    };
    for (const auto& c : cases) {
        CloudProvider cloud;
        UserProfile profile;
        profile.role = c.profile;
        cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, profile);
        cloud.setSessionRole(c.session);
        EXPECT_EQ(cloud.isReadOnlySession(), c.readOnly) << int(c.profile);
        EXPECT_EQ(cloud.canEdit(), !c.readOnly);
        EXPECT_EQ(cloud.isLektoratSession(), c.lektorat);
        EXPECT_EQ(cloud.isAdminProfile(), c.profile == UserRole::admin);
    }
}

TEST(CloudProvider, SigningOutForgetsTheSessionRole)
{
    CloudProvider cloud;
    int changes = 0;
    QObject::connect(&cloud, &CloudProvider::changed, [&] { ++changes; });
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, UserProfile{});
    cloud.setSessionRole(UserRole::kinomodus);
    EXPECT_TRUE(cloud.isReadOnlySession());
    cloud.setSignedIn(std::nullopt);
    EXPECT_FALSE(cloud.sessionRole().has_value());
    EXPECT_TRUE(cloud.canEdit());
    // One signal each for the sign-in, the role and the sign-out; forgetting the role is part of
    // the sign-out and adds none.
    EXPECT_EQ(changes, 3);
}

TEST(PodProvider, StandsByWithoutAPrintService)
{
    PodProvider pod;
    EXPECT_FALSE(pod.isEnabled());
    EXPECT_EQ(pod.unseenOrderChanges(), 0);
    // A negative count is held at 0, so the badge number cannot drop below zero.
    pod.setState(true, -2);
    EXPECT_EQ(pod.unseenOrderChanges(), 0);
}

TEST(CloudProviderSync, DirtyMarksAndSoonSyncsAskForTheirDelays)
{
    CloudProvider cloud;
    QSignalSpy requests(&cloud, &CloudProvider::syncRequested);
    EXPECT_FALSE(cloud.hasUnsyncedChanges());
    EXPECT_FALSE(cloud.requestedSyncDelayMs().has_value());
    cloud.markDirty();
    EXPECT_TRUE(cloud.hasUnsyncedChanges());
    EXPECT_EQ(cloud.requestedSyncDelayMs(), 30000);
    cloud.syncSoon();
    // The shorter delay replaces the stored 30000, yet each of the two calls has sent its own
    // request.
    EXPECT_EQ(cloud.requestedSyncDelayMs(), 3000);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(0).at(0).toInt(), 30000);

    QSignalSpy reloads(&cloud, &CloudProvider::profileReloadRequested);
    cloud.reloadProfile();
    EXPECT_EQ(reloads.count(), 0) << "nobody signed in";
    cloud.setSignedIn(AuthUser{QStringLiteral("u"), {}}, UserProfile{});
    cloud.reloadProfile();
    EXPECT_EQ(reloads.count(), 1);
}

TEST(CloudProvider, OnlyASignedInBlockedProfileBlocksExports)
{
    CloudProvider cloud;
    EXPECT_FALSE(cloud.isAccountBlocked());
    UserProfile blocked;
    blocked.blocked = true;
    // Signed in with no profile: the block is a field of the profile, so a missing one blocks
    // nothing.
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, std::nullopt);
    EXPECT_FALSE(cloud.isAccountBlocked()); // profile not read yet
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, blocked);
    EXPECT_TRUE(cloud.isAccountBlocked());
    // The block goes with the profile, so the holder must not carry it over into the signed-out
    // state.
    cloud.setSignedIn(std::nullopt);
    EXPECT_FALSE(cloud.isAccountBlocked());
}
