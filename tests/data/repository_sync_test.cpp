/*
 * Checks that the sync entry points of the repository act on synchronised tables only, both when
 * applying remote deletes and when reporting table statistics. Each test builds a book with two
 * scenes through book() and then passes table names outside the synchronised set next to a real
 * one. Refused names must yield zero and leave tombstones, sync state and scenes as they were.
 */
#include "repository_fixture.h"

#include "support/event_wait.h"

#include <gtest/gtest.h>

namespace {

class RepositorySyncTest : public RepositoryFixture {
protected:
    Project book()
    {
        NewProject args;
        args.title = QStringLiteral("Der Fuchs");
        const Project p = repo.createProject(args);
        repo.insertSceneAt(p.id, 0, QStringLiteral("Ein Fuchs"), QStringLiteral("Es war einmal."));
        repo.insertSceneAt(p.id, 1, QStringLiteral("Ein Bär"), QStringLiteral("Und dann."));
        return p;
    }
};

} // namespace

TEST_F(RepositorySyncTest, ARemoteDeleteReachesOnlyTheSynchronisedTables)
{
    const Project p = book();
    const std::vector<Scene> scenes = repo.loadScenes(p.id);
    // Leaves one tombstone and one scene, the two counts that must still hold after the refused
    // batch.
    repo.deleteScene(scenes[0]);
    ASSERT_EQ(repo.loadTombstones().size(), 1u);
    const QString tombstoneId = repo.loadTombstones().front().id;
    repo.setSyncState(QStringLiteral("sync.remoteWatermark"), QStringLiteral("2026-03-01T10:00:00Z"));

    // Names a backend row could carry: local bookkeeping, the schema, SQL.
    const std::vector<SyncDelete> hostile = {
        {QStringLiteral("sync_tombstones"), tombstoneId},
        {QStringLiteral("sync_state"), QStringLiteral("sync.remoteWatermark")},
        {QStringLiteral("sqlite_master"), QStringLiteral("x")},
        {QStringLiteral("scenes\" WHERE 1=1 --"), QStringLiteral("x")},
        {QStringLiteral("scene_refs"), QStringLiteral("no-parts")},
    };
    // The result counts applied deletes: five refused entries give 0, the single real scene
    // further down gives 1.
    EXPECT_EQ(repo.applySyncDeletes(hostile), 0);
    EXPECT_EQ(repo.loadTombstones().size(), 1u);
    EXPECT_EQ(repo.getSyncState(QStringLiteral("sync.remoteWatermark")), QStringLiteral("2026-03-01T10:00:00Z"));
    EXPECT_EQ(repo.loadScenes(p.id).size(), 1u);

    // A synchronised table by id: deleted, and announced once committed.
    QSet<QString> announced;
    QObject::connect(&repo.changeNotifier(), &TableChangeNotifier::tablesChanged,
                     [&](const QSet<QString>& tables) { announced += tables; });
    EXPECT_EQ(repo.applySyncDeletes({{QStringLiteral("scenes"), scenes[1].id}}), 1);
    EXPECT_TRUE(repo.loadScenes(p.id).empty());
    // Announcements arrive through the event loop, so the set is still allowed to be empty right
    // after the call.
    ASSERT_TRUE(pumpUntil([&] { return announced.contains(QStringLiteral("scenes")); }));
}

TEST_F(RepositorySyncTest, TableStatsAnswerOnlyForSynchronisedTables)
{
    book();
    EXPECT_EQ(repo.syncTableStats(QStringLiteral("scenes")).count, 2);
    EXPECT_TRUE(repo.syncTableStats(QStringLiteral("scenes")).newest);
    EXPECT_EQ(repo.syncTableStats(QStringLiteral("sync_state")).count, 0);
    EXPECT_EQ(repo.syncTableStats(QStringLiteral("scenes\" --")).count, 0);
}
