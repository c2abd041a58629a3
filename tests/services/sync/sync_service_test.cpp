/*
 * Checks the value and failure side of syncing: results add up per field, the stand-by service
 * refuses to sync, and the lock error carries its German text.
 */
#include "services/sync/sync_service.h"

#include <gtest/gtest.h>

namespace {

TEST(SyncResultTest, AddsFieldByField)
{
    EXPECT_EQ((SyncResult{1, 2, 3} + SyncResult{10, 20, 30}), (SyncResult{11, 22, 33}));
    EXPECT_EQ((SyncResult{} + SyncResult{4, 5, 6}), (SyncResult{4, 5, 6}));
}

TEST(UnavailableSyncServiceTest, NeverAvailableSyncFailsRemovalDoesNothing)
{
    UnavailableSyncService standBy;
    EXPECT_FALSE(standBy.isAvailable());

    bool progressed = false;
    QFuture<SyncResult> run = standBy.syncAll([&](double, const QString&) { progressed = true; });
    // Nothing here pumps an event loop, so the future has to be finished on return; otherwise the
    // wait below could block.
    ASSERT_TRUE(run.isFinished());
    // waitForFinished rethrows the stored exception, so FAIL is reached when none was stored.
    try {
        run.waitForFinished();
        FAIL() << "the stand-by must not report a sync";
    } catch (const CloudUnavailableException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cloud-Synchronisierung ist noch nicht eingerichtet."));
    }
    EXPECT_FALSE(progressed);

    QFuture<void> removal = standBy.removeStorageObjects({"a.png"}, "b1");
    EXPECT_TRUE(removal.isFinished());
    EXPECT_NO_THROW(removal.waitForFinished());
}

TEST(SyncLockedExceptionTest, TextFormIsTheGermanMessage)
{
    const SyncLockedException e;
    EXPECT_STREQ(e.what(), "Ein anderes Gerät synchronisiert gerade. Bitte kurz warten und erneut versuchen.");
}

} // namespace
