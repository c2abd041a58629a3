#include "providers/project_list_provider.h"

#include "data/app_database.h"
#include "data/backup_service.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

namespace {

/// The real repository over a database file, whose live book list can be
/// made to hang on a gate on the executor's worker, and which counts its runs.
class SlowListRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;

    std::unique_ptr<ProjectSummariesQuery> watchProjectSummaries() override
    {
        return std::make_unique<ProjectSummariesQuery>(
            changeNotifier(), QSet<QString>{QStringLiteral("projects"), QStringLiteral("scenes")}, [this] {
                const int run = ++liveRuns;
                if (run == slowRun)
                    gate.pass();
                return DriftProjectRepository::loadProjectSummaries();
            });
    }

    TestGate gate;
    std::atomic<int> liveRuns = 0;
    std::atomic<int> slowRun = 0;
};

NewProject bookNamed(const QString& title)
{
    NewProject p;
    p.title = title;
    p.author = QStringLiteral("A");
    return p;
}

class ProjectListOnExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = AppDatabase::openFile(dir.filePath(QStringLiteral("nuvik.sqlite")));
        repository = std::make_unique<SlowListRepository>(*database, dir.filePath(QStringLiteral("images")));
        repository->changeNotifier().setExecutor(&executor);
    }
    void TearDown() override
    {
        repository->gate.open();
        executor.waitForIdle();
    }

    TestTempDir dir;
    RepositoryExecutor executor;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<SlowListRepository> repository;
    ManualTimerSource timers;
};

} // namespace

// While the live query hangs on the repository's worker and the daily backup
// copies the file, this (UI) thread's event loop keeps turning: a timer on it
// keeps firing, the backup finishes without the worker, and the list arrives
// once the query is let go.
TEST_F(ProjectListOnExecutorTest, TheEventLoopTurnsWhileTheLiveQueryAndTheBackupRun)
{
    repository->createProject(bookNamed(QStringLiteral("Der Mond")));
    repository->slowRun = 1;
    ProjectListProvider provider(*repository, timers);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    QCoreApplication::processEvents();
    timers.advance(ProjectListProvider::debounceMs); // the live query's first run

    ASSERT_TRUE(spinEventsUntil([&] { return repository->gate.arrived() == 1; }));
    const QString folder = dir.filePath(QStringLiteral("backups"));
    BackupService backup(database, folder, [] { return QDateTime(QDate(2026, 3, 14), QTime(7, 15, 2)); });
    const QFuture<void> copy = backup.startDailyBackup();
    const int ticksBefore = ticks;
    ASSERT_TRUE(spinEventsUntil([&] { return copy.isFinished() && ticks >= ticksBefore + 20; }));
    EXPECT_EQ(repository->gate.arrived(), 1); // the query still hangs
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("nuvik-20260314-071502.sqlite"))));

    int changes = 0;
    QObject::connect(&provider, &ProjectListProvider::changed, [&] { ++changes; });
    repository->gate.open();
    ASSERT_TRUE(spinEventsUntil([&] { return changes > 0; }));
    ASSERT_EQ(provider.projects().size(), 1u);
    EXPECT_EQ(provider.projects().front().project.title, QStringLiteral("Der Mond"));
    EXPECT_FALSE(provider.loading());
    provider.dispose();
}

// Writes within the debounce window give one query run of the live list,
// 300 ms after the last write, not one run per write.
TEST_F(ProjectListOnExecutorTest, ABurstOfWritesGivesOneRunOfTheLiveQuery)
{
    ProjectListProvider provider(*repository, timers);
    ASSERT_TRUE(spinEventsUntil([&] { return !provider.loading(); }));
    timers.advance(ProjectListProvider::debounceMs); // the live query's first run
    ASSERT_TRUE(spinEventsUntil([&] { return repository->liveRuns == 1; }));
    executor.waitForIdle();
    QCoreApplication::processEvents();

    for (int i = 0; i < 5; ++i) {
        repository->createProject(bookNamed(QStringLiteral("Buch %1").arg(i)));
        QCoreApplication::processEvents();
        timers.advance(50);
    }
    timers.advance(ProjectListProvider::debounceMs - 51);
    executor.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(repository->liveRuns.load(), 1);
    EXPECT_TRUE(provider.projects().empty());

    timers.advance(1);
    ASSERT_TRUE(spinEventsUntil([&] { return provider.projects().size() == 5; }));
    executor.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(repository->liveRuns.load(), 2);
    provider.dispose();
}
