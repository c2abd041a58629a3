/*
 * Checks how ProjectListProvider keeps one book list from three sources: loads started by
 * refresh(), results of a live query, and reloads after book operations. The repository stores
 * books for real in memory, but a test can hold a load, make it fail or let it answer with old
 * data, and can feed the live query by hand. Loads run on other threads, so the switches they read
 * sit behind a mutex, while time moves only through timers.advance(). A held load must be let go
 * before the thread pool is drained, or the drain would never end.
 */
#include "providers/project_list_provider.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "utils/user_error.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <stdexcept>

namespace {

/// The real repository over an in-memory database, with a live query the
/// test drives by hand and a list load that can be held or made to fail.
class ScriptedRepository : public DriftProjectRepository {
public:
    using DriftProjectRepository::DriftProjectRepository;

    std::vector<ProjectSummary> loadProjectSummaries() override
    {
        std::unique_lock lock(mutex);
        // The number is taken under the lock before anything else, so holdOnly can pick out one
        // load by its order of arrival.
        const int number = ++loads;
        // With readFirst the load reads at once and answers late: a slow, stale answer.
        std::vector<ProjectSummary> early;
        if (readFirst) {
            // The lock is let go during the read so that other loads and the test's setters are
            // not blocked by it. readsDone rises only afterwards, so a count seen by
            // waitUntilRead() means the data has really been fetched.
            lock.unlock();
            early = DriftProjectRepository::loadProjectSummaries();
            lock.lock();
            ++readsDone;
        }
        // With hold set and holdOnly 0 every load waits here. With holdOnly 4, load 4 waits while
        // load 5 passes straight through.
        released.wait(lock, [&] { return !hold || (holdOnly != 0 && number != holdOnly); });
        // Checked after the wait, so a failure switched on while a load is held still applies to
        // it.
        if (fail)
            throw std::runtime_error("Datenbank kaputt");
        lock.unlock();
        return readFirst ? early : DriftProjectRepository::loadProjectSummaries();
    }

    /// Holds only load number `number` (counted from the first) and lets it read first.
    void holdStaleLoad(int number)
    {
        // All three switches change under one lock, so a load cannot see the hold without also
        // seeing which number it is meant for.
        std::lock_guard lock(mutex);
        readFirst = true;
        holdOnly = number;
        hold = true;
    }
    // Blocks the calling thread without turning its event loop, which works because the load reads
    // on another thread. The lock is dropped in each round so that the load can take it and count
    // its read.
    void waitUntilRead(int count)
    {
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (readsDone >= count)
                    return;
            }
            std::this_thread::yield();
        }
    }
    int loadCount()
    {
        std::lock_guard lock(mutex);
        return loads;
    }

    Project createProject(const NewProject& args) override
    {
        if (createFailsForeign)
            throw std::runtime_error("disk I/O error");
        return DriftProjectRepository::createProject(args);
    }
    void deleteProject(const QString& id) override
    {
        {
            // The lock covers only the noted thread id; the deletion itself runs outside it.
            std::lock_guard lock(mutex);
            deletedOn = std::this_thread::get_id();
        }
        DriftProjectRepository::deleteProject(id);
    }
    std::thread::id deleteThread()
    {
        std::lock_guard lock(mutex);
        return deletedOn;
    }

    std::unique_ptr<ProjectSummariesQuery> watchProjectSummaries() override
    {
        // Watching the name "test_only" instead of the real tables keeps book writes from
        // rerunning the query, so a test decides when a new live list appears.
        auto query = std::make_unique<ProjectSummariesQuery>(
            changeNotifier(), QSet<QString>{QStringLiteral("test_only")}, [this] {
                if (liveFails)
                    throw std::runtime_error("Abfrage kaputt");
                return liveList;
            });
        // A borrowed pointer: the caller owns the query, so live may be used only while the
        // provider that asked for it still holds it. Each new provider replaces it.
        live = query.get();
        return query;
    }

    void setHold(bool value)
    {
        {
            std::lock_guard lock(mutex);
            hold = value;
        }
        // More than one load can be waiting, so all are woken and each checks the condition for
        // itself.
        released.notify_all();
    }
    void setFail(bool value)
    {
        std::lock_guard lock(mutex);
        fail = value;
    }

    ProjectSummariesQuery* live = nullptr;
    std::vector<ProjectSummary> liveList;
    bool liveFails = false;
    /// createProject throws an exception that is not a repository message.
    std::atomic<bool> createFailsForeign = false;
    int loads = 0;

private:
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
    bool fail = false;
    bool readFirst = false;
    int holdOnly = 0;
    int readsDone = 0;
    std::thread::id deletedOn;
};

ProjectSummary summary(const QString& title)
{
    // The title doubles as the id, so different titles give distinct books.
    ProjectSummary s;
    s.project = Project::withDefaults();
    s.project.id = title;
    s.project.title = title;
    return s;
}

void waitFor(const QFuture<void>& future)
{
    pumpUntilFinished(future);
}

class ProjectListProviderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The order matters: waitForDone() would block forever on a load that is still held. The
        // loads must also end before the repository, a member of this fixture, is destroyed.
        repository.setHold(false);
        QThreadPool::globalInstance()->waitForDone();
    }

    NewProject book(const QString& title)
    {
        NewProject p;
        p.title = title;
        p.author = QStringLiteral("A");
        return p;
    }

    TestTempDir dir;
    // Declared before the repository, which is built on it, so that it is destroyed after the
    // repository.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    ScriptedRepository repository{*db, dir.path()};
    ManualTimerSource timers;
};

TEST_F(ProjectListProviderTest, ABurstOfLiveResultsIsAppliedOnceWithTheLastList)
{
    ProjectListProvider provider(repository, timers);
    waitFor(provider.refresh());
    int changes = 0;
    QObject::connect(&provider, &ProjectListProvider::changed, [&] { ++changes; });

    // The tenth refresh comes at 90 ms and the loop ends at 100 ms. Each refresh restarts the 300
    // ms wait, so at 389 ms nothing has been shown yet, and at 390 ms all ten books arrive in one
    // change.
    for (int i = 1; i <= 10; ++i) {
        repository.liveList.push_back(summary(QStringLiteral("b%1").arg(i)));
        repository.live->refresh();
        timers.advance(10);
    }
    timers.advance(299 - 10);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(provider.projects().empty());
    timers.advance(1);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(provider.projects().size(), 10u);
    EXPECT_EQ(provider.projects().back().project.title, QStringLiteral("b10"));
    EXPECT_FALSE(provider.loading());
}

TEST_F(ProjectListProviderTest, LiveFailureDropsThePendingListAndTheNextListClearsTheError)
{
    ProjectListProvider provider(repository, timers);
    waitFor(provider.refresh());
    repository.liveList = {summary(QStringLiteral("x"))};
    repository.live->refresh();
    repository.liveFails = true;
    repository.live->refresh();
    // Well past the debounce time, the list with "x" has still not appeared: the failure took its
    // place.
    timers.advance(1000);
    EXPECT_EQ(provider.error(), QStringLiteral("Abfrage kaputt"));
    EXPECT_TRUE(provider.projects().empty());

    // A good live result is enough to clear the error; no refresh() is needed.
    repository.liveFails = false;
    repository.live->refresh();
    timers.advance(300);
    EXPECT_FALSE(provider.error());
    EXPECT_EQ(provider.projects().size(), 1u);
}

TEST_F(ProjectListProviderTest, ALoadOver20SecondsFailsAndKeepsTheOldList)
{
    repository.createProject(book(QStringLiteral("Alt")));
    ProjectListProvider provider(repository, timers);
    waitFor(provider.refresh());
    timers.advance(ProjectListProvider::debounceMs);  // the live query's first (empty) list
    // The empty live list has just replaced the loaded one, so the book is loaded again. Were that
    // first list still pending, it would be applied during the long advance below and empty the
    // list under test.
    waitFor(provider.refresh());
    ASSERT_EQ(provider.projects().size(), 1u);

    repository.createProject(book(QStringLiteral("Neu")));
    repository.setHold(true);
    QFuture<void> pending = provider.refresh();
    // Stops 1 ms short of the 20000 ms limit, so the next step shows that the time-out falls
    // exactly on it.
    timers.advance(19999);
    EXPECT_FALSE(pending.isFinished());
    timers.advance(1);
    waitFor(pending);
    EXPECT_TRUE(provider.error().has_value());
    EXPECT_FALSE(provider.loading());
    EXPECT_EQ(provider.projects().size(), 1u);

    // The late answer of the timed-out load is ignored.
    repository.setHold(false);
    QThreadPool::globalInstance()->waitForDone();
    // Draining the pool only ends the load. The event loop must turn as well, so that a late
    // answer has had its chance to reach the provider before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(provider.projects().size(), 1u);

    // A later successful refresh clears the error.
    waitFor(provider.refresh());
    EXPECT_FALSE(provider.error());
    EXPECT_EQ(provider.projects().size(), 2u);
}

TEST_F(ProjectListProviderTest, AFailedLoadIsKeptAndALockedBookIsNotDeleted)
{
    Project locked = repository.createProject(book(QStringLiteral("Gesperrt")));
    locked.locked = true;
    repository.updateProject(locked);

    repository.setFail(true);
    ProjectListProvider provider(repository, timers);
    waitFor(provider.refresh());
    EXPECT_EQ(provider.error(), QStringLiteral("Datenbank kaputt"));
    EXPECT_FALSE(provider.loading());

    repository.setFail(false);
    waitFor(provider.refresh());
    ASSERT_EQ(provider.projects().size(), 1u);
    // An unchanged load count after the deletion shows that the provider stopped early: a deletion
    // that goes through reloads the list.
    const int loadsBefore = repository.loads;
    waitFor(provider.deleteProject(locked.id));
    EXPECT_EQ(repository.loads, loadsBefore);
    EXPECT_TRUE(repository.loadProject(locked.id).has_value());

    // The lock stops deletion only; the same book can still be renamed.
    waitFor(provider.renameProject(provider.projects().front().project.id, QStringLiteral("Umbenannt")));
    EXPECT_EQ(provider.projects().front().project.title, QStringLiteral("Umbenannt"));
}

// A rename sets the title on the row as stored now: what another writer (the
// open book, a sync) stored after the list was loaded is kept.
TEST_F(ProjectListProviderTest, ARenameChangesOnlyTheTitleOfTheStoredRow)
{
    Project created = repository.createProject(book(QStringLiteral("Alt")));
    ProjectListProvider provider(repository, timers);
    waitFor(provider.refresh());
    ASSERT_EQ(provider.projects().size(), 1u);

    // Written past the provider, whose list still holds the older row. A rename that saved its own
    // listed copy would undo the count of 7 and the lock.
    Project elsewhere = *repository.loadProject(created.id);
    elsewhere.generatedImageCount = 7;
    elsewhere.locked = true;
    repository.updateProject(elsewhere);

    waitFor(provider.renameProject(created.id, QStringLiteral("Neu")));
    const Project stored = *repository.loadProject(created.id);
    EXPECT_EQ(stored.title, QStringLiteral("Neu"));
    EXPECT_EQ(stored.generatedImageCount, 7);
    EXPECT_TRUE(stored.locked);

    // A book deleted meanwhile is not written again; the caller hears why, in German.
    repository.deleteProject(created.id);
    QFuture<void> gone = provider.renameProject(created.id, QStringLiteral("Neuer"));
    waitFor(gone);
    try {
        // waitFor() only turns events until the future ends; waitForFinished() is what rethrows
        // the stored exception so that it can be caught here.
        gone.waitForFinished();
        ADD_FAILURE() << "a rename of a deleted book succeeded";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.userMessage().contains(QStringLiteral("nicht mehr vorhanden")));
    }
    // Guards against a rename that inserts the row when it is missing and so brings a deleted book
    // back.
    EXPECT_FALSE(repository.loadProject(created.id).has_value());
}

// Book operations read and write on the repository's executor, never on
// the calling thread; the caller gets the list reloaded or a German message.
TEST_F(ProjectListProviderTest, BookOperationsRunOnTheExecutorAndFailWithAGermanMessage)
{
    // Lives only in this test while the repository belongs to the fixture, so it has to be
    // detached again before the test returns.
    RepositoryExecutor executor;
    repository.changeNotifier().setExecutor(&executor);
    {
        ProjectListProvider provider(repository, timers);
        waitFor(provider.refresh());

        QFuture<Project> created = provider.createProject(book(QStringLiteral("Der Mond")));
        waitFor(QFuture<void>(created));
        // No refresh is called here: the future of createProject() ends only once the list has
        // been reloaded.
        ASSERT_EQ(provider.projects().size(), 1u);
        EXPECT_EQ(provider.projects().front().project.id, created.result().id);

        waitFor(provider.deleteProject(created.result().id));
        EXPECT_TRUE(provider.projects().empty());
        // A task run on the executor reports its thread id, to be compared with the one noted by
        // the deletion. The second check rules out that the work simply ran on the calling thread.
        const std::thread::id worker = executor.run([] { return std::this_thread::get_id(); }).result();
        EXPECT_EQ(repository.deleteThread(), worker);
        EXPECT_NE(repository.deleteThread(), std::this_thread::get_id());

        QString ownMessage;
        try {
            // The base method is called directly to learn the text the repository itself gives for
            // this id. The case below then expects that same text, without fixing its wording
            // here.
            repository.DriftProjectRepository::deleteProject(QStringLiteral(".."));
        } catch (const UserError& e) {
            ownMessage = e.userMessage();
        }
        ASSERT_FALSE(ownMessage.isEmpty());

        struct Case {
            const char* name;
            std::function<QFuture<void>()> operation;
            QString message;
        };
        // A UserError reaches the caller with its own message, while any other exception is
        // replaced by the general write failure text, so "disk I/O error" is not shown.
        const std::vector<Case> cases{
            {"the repository's own message", [&] { return provider.deleteProject(QStringLiteral("..")); }, ownMessage},
            {"a foreign failure",
             [&] {
                 // Set inside the operation so that it takes effect only when this case runs. It
                 // stays on afterwards, so a case that needs a working createProject() has to come
                 // before this one.
                 repository.createFailsForeign = true;
                 return QFuture<void>(provider.createProject(book(QStringLiteral("Sonne"))));
             },
             repositoryTexts().repositoryWriteFailed()},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            const int loadsBefore = repository.loadCount();
            QFuture<void> failing = pumpUntilFinished(test.operation());
            QString shown;
            try {
                failing.waitForFinished();
            } catch (const UserError& e) {
                shown = e.userMessage();
            }
            EXPECT_EQ(shown, test.message);
            EXPECT_EQ(repository.loadCount(), loadsBefore); // no reload after a failure
        }
        provider.dispose();
    }
    // The worker must be idle before it is detached, and the repository must drop its pointer
    // before the executor goes out of scope.
    executor.waitForIdle();
    repository.changeNotifier().setExecutor(nullptr);
}

} // namespace

TEST_F(ProjectListProviderTest, DisposeWaitsForALoadStillReadingTheRepository)
{
    auto provider = std::make_unique<ProjectListProvider>(repository, timers);
    repository.setHold(true);
    const QFuture<void> pending = provider->refresh();
    timers.advance(ProjectListProvider::refreshTimeoutMs); // settled by the time-out, the load still runs
    waitFor(pending);

    std::atomic<bool> disposed = false;
    // dispose() blocks the test's own thread, so the load has to be let go from another one. After
    // 20 ms the flag must still be false, because the load is held until the line after that
    // check.
    std::thread release([&] {
        // Let dispose() start waiting, then let the load finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(disposed.load());
        repository.setHold(false);
    });
    provider->dispose();
    disposed = true;
    release.join();
}

// A slow load that read the books before a newer list was shown must not
// replace that list when it finally answers.
TEST_F(ProjectListProviderTest, ASlowLoadNeverReplacesANewerList)
{
    enum class Newer { refresh, liveList, bookOperation };
    struct Case {
        const char* name;
        Newer newer;
        QStringList titles;
    };
    // The titles stand in sorted order because the shown titles are sorted before they are
    // compared.
    const std::vector<Case> cases{
        {"a later refresh answered first", Newer::refresh, {QStringLiteral("Alt"), QStringLiteral("Neu")}},
        {"a live list applied meanwhile", Newer::liveList, {QStringLiteral("Live")}},
        {"a book operation reloaded", Newer::bookOperation, {QStringLiteral("Neu"), QStringLiteral("Umbenannt")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestTempDir folder;
        std::unique_ptr<AppDatabase> database = AppDatabase::inMemory();
        // A repository of its own gives each case fresh load numbers and switches; holdStaleLoad()
        // leaves readFirst and holdOnly set even after the hold ends.
        ScriptedRepository repo{*database, folder.path()};
        repo.createProject(book(QStringLiteral("Alt")));
        ProjectListProvider provider(repo, timers);
        waitFor(provider.refresh());
        timers.advance(ProjectListProvider::debounceMs); // the live query's first (empty) list
        waitFor(provider.refresh());
        ASSERT_EQ(provider.projects().size(), 1u);

        // Counted from the loads so far, so only the next load is held: after 3 loads, load 4
        // waits and the reload of a newer source, load 5, gets through.
        repo.holdStaleLoad(repo.loadCount() + 1);
        QFuture<void> slow = provider.refresh();
        // The slow load must have read before "Neu" is stored. Its answer then holds only "Alt",
        // which makes it recognisably older than each expected list.
        repo.waitUntilRead(1);
        repo.createProject(book(QStringLiteral("Neu")));

        switch (test.newer) {
        case Newer::refresh:
            waitFor(provider.refresh());
            break;
        case Newer::liveList:
            repo.liveList = {summary(QStringLiteral("Live"))};
            repo.live->refresh();
            timers.advance(ProjectListProvider::debounceMs);
            break;
        case Newer::bookOperation:
            for (const ProjectSummary& s : provider.projects())
                if (s.project.title == QStringLiteral("Alt"))
                    waitFor(provider.renameProject(s.project.id, QStringLiteral("Umbenannt")));
            break;
        }
        repo.setHold(false);
        // The outdated load still finishes its future and leaves no error; only its list is
        // dropped.
        waitFor(slow);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();

        QStringList shown;
        for (const ProjectSummary& s : provider.projects())
            shown << s.project.title;
        shown.sort();
        EXPECT_EQ(shown, test.titles);
        EXPECT_FALSE(provider.error());
        provider.dispose();
    }
}
