/*
 * Tests a store that answers reads from memory while a storage made by a factory is used on
 * another thread. startLoad fetches a list of keys, and ready comes when they are in or the time
 * limit has passed. Writes and removals change the memory at once and are queued for the storage
 * in call order; flush waits for that queue. The gated storage holds a call until the test gives a
 * permit, which makes the states in between visible without relying on real delays.
 */
#include "services/settings/cached_secure_store.h"

#include "support/gated_secure_store.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "utils/app_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

/// Turns the event loop until `done` holds; the bound only stops a hung test.
template <typename Done>
bool turnUntil(Done done)
{
    // Real time, unlike the manual timers the stores get, because the storage thread needs real
    // time to answer.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more, so a condition that came true during the last turn counts even if the time
    // is up.
    return done();
}

// Three keys mean three gated reads, and so three permits for a held load to finish.
const QStringList kLoadKeys = {QStringLiteral("pum_tips"), QStringLiteral("theme_mode"),
                               QStringLiteral("image_quality")};

// Loads first with open gates, then holds the writes to compare what the caller sees with what the
// storage has.
TEST(CachedSecureStoreTest, WritesWaitingOnTheStorageLeaveTheCallerFreeAndLandInOrder)
{
    auto storage = std::make_shared<GatedStorage>();
    storage->put(QStringLiteral("pum_tips"), QStringLiteral("false"));
    ManualTimerSource timers;
    CachedSecureStore store(gatedFactory(storage));
    int readyCount = 0;
    // Connected before startLoad, so the signal cannot be missed.
    QObject::connect(&store, &CachedSecureStore::ready, [&] { ++readyCount; });
    store.startLoad(kLoadKeys, timers);
    ASSERT_TRUE(turnUntil([&] { return store.isReady(); }));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(readyCount, 1);
    EXPECT_EQ(store.read(QStringLiteral("pum_tips")), QStringLiteral("false"));
    // Known means that the storage has been asked: theme_mode has no value there, yet it counts as
    // known while read gives nothing.
    EXPECT_TRUE(store.isKnown(QStringLiteral("theme_mode")));
    EXPECT_FALSE(store.read(QStringLiteral("theme_mode")));
    EXPECT_TRUE(store.isPlatformStorage());
    // The storage was last called on a thread other than this one, which is why a slow call does
    // not stop the caller.
    EXPECT_NE(storage->lastThread(), QThread::currentThread());

    // The gate closes only after the load, so just the changes below are held.
    storage->gateWrites = true;
    // Two writes to one key stay two entries in the queue; with the other two changes that makes
    // four pending.
    store.write(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    store.write(QStringLiteral("theme_mode"), QStringLiteral("light"));
    store.remove(QStringLiteral("pum_tips"));
    store.write(QStringLiteral("image_quality"), QStringLiteral("high"));
    // The caller sees its own changes at once, while the storage has none yet.
    EXPECT_EQ(store.read(QStringLiteral("theme_mode")), QStringLiteral("light"));
    EXPECT_FALSE(store.read(QStringLiteral("pum_tips")));
    EXPECT_EQ(store.pendingWrites(), 4);

    // The first write is held inside the storage; the caller's event loop still turns.
    storage->entered.acquire();
    bool timerFired = false;
    // Fires only if the event loop turns, so it proves that the held write does not block this
    // thread.
    QTimer::singleShot(0, [&] { timerFired = true; });
    ASSERT_TRUE(turnUntil([&] { return timerFired; }));
    EXPECT_GT(store.pendingWrites(), 0);
    // With no time to wait, flush reports the unfinished queue instead of blocking.
    EXPECT_FALSE(store.flush(std::chrono::milliseconds(0)));

    // One permit for each of the four queued changes; with fewer, flush would run into its limit.
    storage->permits.release(4);
    ASSERT_TRUE(store.flush(std::chrono::milliseconds(30000)));
    EXPECT_EQ(store.pendingWrites(), 0);
    // The call list holds the reads of the load too, so they are filtered out before the order is
    // compared.
    const QStringList writes = storage->calls().filter(QRegularExpression(QStringLiteral("^(write|remove)")));
    EXPECT_EQ(writes, (QStringList{QStringLiteral("write theme_mode=dark"), QStringLiteral("write theme_mode=light"),
                                   QStringLiteral("remove pum_tips"), QStringLiteral("write image_quality=high")}));
    EXPECT_EQ(storage->values().value(QStringLiteral("theme_mode")), QStringLiteral("light"));
}

// Ready and loaded part ways here: at the limit the store becomes ready with defaults, and it is
// loaded only when the storage has answered.
TEST(CachedSecureStoreTest, AStorageThatDoesNotAnswerGivesDefaultsAfterTheBoundAndItsLateValuesLater)
{
    auto storage = std::make_shared<GatedStorage>();
    storage->put(QStringLiteral("pum_tips"), QStringLiteral("false"));
    storage->put(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    storage->gateReads = true;
    ManualTimerSource timers;
    CachedSecureStore store(gatedFactory(storage));
    int loadedCount = 0;
    QObject::connect(&store, &CachedSecureStore::loaded, [&] { ++loadedCount; });
    store.startLoad(kLoadKeys, timers, std::chrono::milliseconds(8000));

    // Waits until the storage thread is inside its first read, so the load is certainly hanging
    // before the clock moves.
    storage->entered.acquire();  // the first read hangs
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.isReady());
    // One millisecond short of the 8000 given to startLoad; the next step reaches it exactly.
    timers.advance(7999);
    EXPECT_FALSE(store.isReady());
    timers.advance(1);
    ASSERT_TRUE(store.isReady());
    EXPECT_FALSE(store.isLoaded());
    EXPECT_FALSE(store.read(QStringLiteral("pum_tips")));  // the default, for now
    EXPECT_FALSE(store.isKnown(QStringLiteral("pum_tips")));

    // A change made meanwhile is newer than what the storage will answer.
    store.write(QStringLiteral("theme_mode"), QStringLiteral("light"));
    // Writing makes a key known without an answer from the storage.
    EXPECT_TRUE(store.isKnown(QStringLiteral("theme_mode")));

    storage->permits.release(3);
    ASSERT_TRUE(turnUntil([&] { return store.isLoaded(); }));
    EXPECT_EQ(loadedCount, 1);
    EXPECT_EQ(store.read(QStringLiteral("pum_tips")), QStringLiteral("false"));
    EXPECT_TRUE(store.isKnown(QStringLiteral("pum_tips")));
    // The late "dark" must not replace the "light" written in the meantime, while the untouched
    // pum_tips does take its late value.
    EXPECT_EQ(store.read(QStringLiteral("theme_mode")), QStringLiteral("light"));
    ASSERT_TRUE(store.flush(std::chrono::milliseconds(30000)));
    // The write went after the load, so the storage ends with it too.
    EXPECT_EQ(storage->values().value(QStringLiteral("theme_mode")), QStringLiteral("light"));
}

// A failed write is announced with its key and a message. It neither stops the queue nor takes the
// value out of memory.
TEST(CachedSecureStoreTest, AFailedWriteIsReportedWithoutItsValueAndLaterWritesStillLand)
{
    AppLog::install();
    // Empties the log, so lines from earlier tests cannot satisfy or spoil the checks on its tail.
    AppLog::clear();
    auto storage = std::make_shared<GatedStorage>();
    storage->failingKey = QStringLiteral("openai_api_key");
    CachedSecureStore store(gatedFactory(storage));
    QStringList failures;
    QObject::connect(&store, &CachedSecureStore::writeFailed,
                     [&](const QString& key, const QString& message) { failures << key + QLatin1Char(':') + message; });
    store.write(QStringLiteral("openai_api_key"), QStringLiteral("sk-geheim-123"));
    store.write(QStringLiteral("pum_tips"), QStringLiteral("false"));
    // True although one write failed: flush tells that the queue is done, not that each entry
    // succeeded.
    ASSERT_TRUE(store.flush(std::chrono::milliseconds(30000)));
    ASSERT_TRUE(turnUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QStringList{QStringLiteral("openai_api_key:Schlüsselbund-Fehler: gesperrt")});
    EXPECT_EQ(storage->values().value(QStringLiteral("pum_tips")), QStringLiteral("false"));
    // The session keeps the value it was given.
    EXPECT_EQ(store.read(QStringLiteral("openai_api_key")), QStringLiteral("sk-geheim-123"));
    // The log has to name the key, or the failure could not be traced, but must not contain the
    // secret.
    EXPECT_TRUE(AppLog::tail().contains(QStringLiteral("openai_api_key")));
    EXPECT_FALSE(AppLog::tail().contains(QStringLiteral("sk-geheim")));
}

TEST(CachedSecureStoreTest, GoingAwayWaitsForQueuedWrites)
{
    auto storage = std::make_shared<GatedStorage>();
    storage->gateWrites = true;
    {
        // The inner block ends the store's life before the values are checked; the shared pointer
        // keeps the storage for that.
        CachedSecureStore store(gatedFactory(storage));
        store.write(QStringLiteral("battery_saver"), QStringLiteral("true"));
        store.write(QStringLiteral("pum_tips"), QStringLiteral("false"));
        storage->entered.acquire();
        // Both permits are given before the block ends, because the destructor waits for the two
        // writes and would otherwise hang on the gate.
        storage->permits.release(2);
    }
    EXPECT_EQ(storage->values().value(QStringLiteral("battery_saver")), QStringLiteral("true"));
    EXPECT_EQ(storage->values().value(QStringLiteral("pum_tips")), QStringLiteral("false"));
}

// A secret stays readable for the session, but only the ordinary setting reaches the file.
TEST(CachedSecureStoreTest, SecretsThroughTheSessionFallbackNeverReachItsFile)
{
    TestTempDir dir;
    const QString path = dir.filePath(QStringLiteral("settings-store.json"));
    {
        CachedSecureStore store([path] { return std::make_unique<SessionFallbackStore>(path); });
        store.write(QStringLiteral("openai_api_key"), QStringLiteral("sk-geheim"));
        store.write(QStringLiteral("pum_tips"), QStringLiteral("false"));
        ASSERT_TRUE(store.flush(std::chrono::milliseconds(30000)));
        EXPECT_FALSE(store.persistsSecrets());
        EXPECT_EQ(store.read(QStringLiteral("openai_api_key")), QStringLiteral("sk-geheim"));
    }
    const QByteArray onDisk = readFileBytes(path);
    // Finding the ordinary key shows that the file was written at all, which gives the absence of
    // the secret its meaning.
    EXPECT_TRUE(onDisk.contains("pum_tips"));
    EXPECT_FALSE(onDisk.contains("geheim"));
}

// When no storage can be made, the load still ends, flush still succeeds and values live in
// memory; isPlatformStorage tells the difference.
TEST(CachedSecureStoreTest, AFactoryThatFailsLeavesASessionOnlyStore)
{
    ManualTimerSource timers;
    CachedSecureStore store([]() -> std::unique_ptr<SecureStore> {
        throw SecureStoreException(QStringLiteral("kein Schlüsselbund"));
    });
    store.startLoad(kLoadKeys, timers);
    ASSERT_TRUE(turnUntil([&] { return store.isReady(); }));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_FALSE(store.isPlatformStorage());
    store.write(QStringLiteral("pum_tips"), QStringLiteral("false"));
    EXPECT_TRUE(store.flush(std::chrono::milliseconds(30000)));
    EXPECT_EQ(store.read(QStringLiteral("pum_tips")), QStringLiteral("false"));
}

} // namespace
