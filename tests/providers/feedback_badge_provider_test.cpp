/*
 * Checks how FeedbackBadgeProvider turns a polled count into a badge number. The fixture joins it
 * to a CloudProvider that tells whether the account is a tester, to LayoutPrefs that hold the
 * last-seen time, and to a fake service. Preferences and badge share one manual timer source, so
 * polls come only when a test advances it. A request stays open until the test calls answer().
 */
#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"

#include "support/manual_timers.h"

#include <QCoreApplication>
#include <QPromise>
#include <gtest/gtest.h>
#include <memory>

namespace {

/// Answers each newCount with a future the test completes.
class FakeFeedbackService final : public FeedbackService {
public:
    bool isAvailable() const override { return available; }
    QFuture<int> newCount(const DateTime& since) override
    {
        asked.push_back(since);
        // Replaces the promise of an earlier call; destroying one that is unfinished cancels its
        // future, so only the latest request can be answered.
        promise = std::make_unique<QPromise<int>>();
        promise->start();
        return promise->future();
    }
    void answer(int count)
    {
        promise->addResult(count);
        promise->finish();
        // Lets continuations queued in the event loop run before the test looks at the badge. A
        // request must have been made first, as `promise` starts out null.
        QCoreApplication::processEvents();
    }

    bool available = true;
    std::vector<DateTime> asked;
    std::unique_ptr<QPromise<int>> promise;
};

class FeedbackBadgeProviderTest : public ::testing::Test {
protected:
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    FakeFeedbackService service;
    CloudProvider session;
    // Built after the objects it refers to and destroyed before them, so this order of members has
    // to stay.
    FeedbackBadgeProvider badge{&session, prefs, service, timers};
    int changes = 0;
    void SetUp() override
    {
        // Signs in before the slot is connected, so `changes` starts at 0 for each test.
        setTester(true);
        QObject::connect(&badge, &FeedbackBadgeProvider::changed, [this] { ++changes; });
    }
    /// Signs in an account that is a tester or not.
    void setTester(bool tester)
    {
        UserProfile profile;
        profile.tester = tester;
        session.setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("a@b.de")}, profile);
    }
};

TEST_F(FeedbackBadgeProviderTest, ANonTesterAlwaysHasZeroAndTheBackendIsNotAsked)
{
    setTester(false);
    badge.start();
    // Three poll periods, so the timer ticks are covered as well as the start.
    timers.advance(3 * FeedbackBadgeProvider::pollIntervalMs);
    EXPECT_EQ(badge.count(), 0);
    EXPECT_TRUE(service.asked.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(FeedbackBadgeProviderTest, PollsEvery600SecondsDropsOverlapsAndNotifiesOnlyOnChange)
{
    badge.start();
    ASSERT_EQ(service.asked.size(), 1u);
    EXPECT_EQ(service.asked[0].millisecondsSinceEpoch(), 0);  // never seen
    timers.advance(FeedbackBadgeProvider::pollIntervalMs);  // tick while the first is still waiting
    EXPECT_EQ(service.asked.size(), 1u);
    service.answer(3);
    EXPECT_EQ(badge.count(), 3);
    EXPECT_EQ(changes, 1);

    // The first request has been answered, so this tick may ask again.
    timers.advance(FeedbackBadgeProvider::pollIntervalMs);
    ASSERT_EQ(service.asked.size(), 2u);
    service.answer(3);
    EXPECT_EQ(changes, 1);  // same count: no notification

    service.available = false;  // signed out
    // The count falls from 3 to 0 without a request: `asked` stays at 2.
    badge.refresh();
    EXPECT_EQ(badge.count(), 0);
    EXPECT_EQ(service.asked.size(), 2u);
}

TEST_F(FeedbackBadgeProviderTest, MarkSeenStoresUtcAndTheNextRefreshAsksSinceThen)
{
    timers.advance(12345);
    badge.markSeen();
    const QString stored = prefs.string(QStringLiteral("feedback.lastSeen"));
    EXPECT_TRUE(stored.endsWith(QLatin1Char('Z'))) << stored.toStdString();
    badge.refresh();
    ASSERT_EQ(service.asked.size(), 1u);
    // The clock has not moved since markSeen, so now() is the stored moment, and it must survive
    // the way through text to the millisecond.
    EXPECT_EQ(service.asked[0].millisecondsSinceEpoch(), timers.now().toMSecsSinceEpoch());
    // Stored as UTC but asked for in local time; both name the same moment.
    EXPECT_FALSE(service.asked[0].isUtc());

    // Text that is no time counts as never seen, which gives 0 as for a missing entry.
    prefs.setString(QStringLiteral("feedback.lastSeen"), QStringLiteral("gestern"));
    EXPECT_EQ(badge.lastSeen().millisecondsSinceEpoch(), 0);
}

} // namespace
