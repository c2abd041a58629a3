#include "services/sync/sync_devices.h"

#include "services/sync/file_sync.h"
#include "data/repository_executor.h"
#include "data/table_watch.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "utils/app_log.h"
#include "utils/user_error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

const QString kBucket = QStringLiteral("book-images");

QByteArray pictureBytes(int seed, int size = 3000)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7) & 0xff);
    return bytes;
}

/// One loopback backend, one account and two devices A and B.
class SyncEngineTest : public ::testing::Test, public SyncTwoDevices {
public:
    /// A book with two scenes; the first scene shows a picture file.
    Project makeBook(SyncDevice& d, const QString& title, int picture = 1)
    {
        NewProject args;
        args.title = title;
        const Project book = d.repo->createProject(args);
        Scene first = d.repo->insertSceneAt(book.id, 0, QStringLiteral("Ein Fuchs"), QStringLiteral("Es war einmal."));
        d.repo->insertSceneAt(book.id, 1, QStringLiteral("Ein Bär"), QStringLiteral("Und dann."));
        d.repo->addSceneRef(book.id, first.id, QStringLiteral("character"), QStringLiteral("fuchs"));
        first.imageFile = d.repo->saveImageBytes(book.id, QStringLiteral("szene_1"), pictureBytes(picture));
        d.repo->updateScene(first);
        return *d.repo->loadProject(book.id);
    }

    /// makeBook() on A, carried to B.
    Project bookOnBoth()
    {
        const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
        runSyncOn(a);
        runSyncOn(b);
        return book;
    }

    void expectConverged()
    {
        EXPECT_EQ(syncRowsOf(a), syncRowsOf(b));
        EXPECT_EQ(syncFilesOf(a), syncFilesOf(b));
    }
};

TEST_F(SyncEngineTest, FirstRunsCarryBooksAndFilesToTheOtherDevice)
{
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    std::vector<std::pair<double, QString>> steps;
    const SyncResult first = runSyncOn(a, [&](double f, const QString& label) { steps.emplace_back(f, label); });
    EXPECT_EQ(first.pushed, 4); // the book, its two scenes and the scene's subject
    EXPECT_EQ(first.pulled, 0);

    // Every report is a whole eighteenth below one, in step order.
    ASSERT_EQ(steps.size(), 19u);
    EXPECT_EQ(steps.front().second, QStringLiteral("Verbinde …"));
    EXPECT_EQ(steps[1].second, QStringLiteral("Löschungen senden …"));
    EXPECT_EQ(steps[3].second, QStringLiteral("Bücher …"));
    EXPECT_EQ(steps.back(), std::make_pair(17.0 / 18.0, QStringLiteral("Bilder & Dokumente …")));
    for (const auto& [fraction, label] : steps) {
        EXPECT_LT(fraction, 1.0) << label.toStdString();
        EXPECT_DOUBLE_EQ(fraction * 18, std::round(fraction * 18)) << label.toStdString();
    }

    const SyncResult second = runSyncOn(b);
    EXPECT_EQ(second.pulled, 4);
    EXPECT_EQ(second.conflicts, 0);
    expectConverged();
    EXPECT_EQ(readFileBytes(b.repo->imagesDirectory(book.id) + QStringLiteral("/") + *b.repo->loadScenes(book.id)[0].imageFile),
              pictureBytes(1));
    // The lock was held and given back on every run.
    EXPECT_FALSE(backend.syncLockOwner(user));
    EXPECT_EQ(backend.countRequests("POST", "/rest/v1/rpc/release_sync_lock"), 2);
}

// The decisions of a run, each case a scenario after both devices synced once.
struct RunCase {
    const char* name;
    /// Changes made before the measured run of device A.
    std::function<void(SyncEngineTest&, SyncDevice& a, SyncDevice& b, const Project& book)> prepare;
    SyncResult expected;
    /// Upserts of tables (not tombstones) the measured run sends.
    int tableUpserts;
};

class SyncRunCases : public SyncEngineTest, public ::testing::WithParamInterface<int> {
public:
    static const std::vector<RunCase>& cases()
    {
        static const std::vector<RunCase> all{
            // scene_refs carry no clock: they travel only when the backend's copy differs.
            {"nothing changed: nothing travels",
             [](SyncEngineTest&, SyncDevice&, SyncDevice&, const Project&) {}, {0, 0, 0}, 0},
            {"remote row newer replaces the local one, once as conflict",
             [](SyncEngineTest& t, SyncDevice&, SyncDevice& b, const Project& book) {
                 t.clock.advance(5);
                 Project changed = *b.repo->loadProject(book.id);
                 changed.title = QStringLiteral("Neuer Titel");
                 b.repo->updateProject(changed);
                 runSyncOn(b);
             },
             {0, 1, 1}, 0},
            {"local row newer is pushed",
             [](SyncEngineTest& t, SyncDevice& a, SyncDevice&, const Project& book) {
                 t.clock.advance(5);
                 Project changed = *a.repo->loadProject(book.id);
                 changed.title = QStringLiteral("Lokal geändert");
                 a.repo->updateProject(changed);
             },
             {1, 0, 0}, 1},
            {"equal clocks move nothing",
             [](SyncEngineTest& t, SyncDevice& a, SyncDevice&, const Project&) {
                 // A pull-and-push run without any difference.
                 a.repo->setSyncState(QStringLiteral("sync.localFingerprint"), QStringLiteral("stale"));
                 a.repo->setSyncState(QStringLiteral("sync.remoteWatermark"), QStringLiteral("2000-01-01T00:00:00.000Z"));
                 (void)t;
             },
             {0, 0, 0}, 0},
            {"a row only on the backend is inserted locally",
             [](SyncEngineTest& t, SyncDevice&, SyncDevice& b, const Project& book) {
                 t.clock.advance(5);
                 b.repo->insertSceneAt(book.id, 2, QStringLiteral("Neu"), QStringLiteral("Drei."));
                 runSyncOn(b);
             },
             {0, 2, 1}, 0}, // the scene and the book whose clock moved with it
            {"an ISBN added makes the push side run",
             [](SyncEngineTest& t, SyncDevice& a, SyncDevice&, const Project&) {
                 t.clock.advance(5);
                 a.repo->addIsbns({QStringLiteral("978-3-16-148410-0")}, QString());
             },
             {1, 0, 0}, 1},
        };
        return all;
    }
};

TEST_P(SyncRunCases, RunMovesWhatTheClocksSay)
{
    const RunCase& c = cases()[size_t(GetParam())];
    SCOPED_TRACE(c.name);
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    a.repo->createAuthor(AuthorFields{QStringLiteral("Maus"), QStringLiteral("Mia")});
    runSyncOn(a);
    runSyncOn(b);
    runSyncOn(a);
    runSyncOn(b);
    c.prepare(*this, a, b, book);

    const int upsertsBefore = backend.countRequests("POST", "/rest/v1/") - backend.countRequests("POST", "/rest/v1/rpc/")
        - backend.countRequests("POST", "/rest/v1/tombstones");
    const SyncResult result = runSyncOn(a);
    const int upserts = backend.countRequests("POST", "/rest/v1/") - backend.countRequests("POST", "/rest/v1/rpc/")
        - backend.countRequests("POST", "/rest/v1/tombstones") - upsertsBefore;
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(upserts, c.tableUpserts);
    runSyncOn(b);
    expectConverged();
}

INSTANTIATE_TEST_SUITE_P(Cases, SyncRunCases, ::testing::Range(0, int(SyncRunCases::cases().size())));

TEST_F(SyncEngineTest, EditInTheSecondOfTheLastRunStillTravels)
{
    // Clocks count whole seconds: the book is synced, then edited twice
    // within the second of a run, each edit followed by a run in that second.
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    runSyncOn(a);
    const auto runNow = [&] { return pumpUntilFinished(a.engine->syncAll({})).result(); };
    Project changed = *a.repo->loadProject(book.id);
    changed.title = QStringLiteral("Der rote Fuchs");
    a.repo->updateProject(changed);
    EXPECT_EQ(runNow().pushed, 1); // the book (the links are as the backend has them)
    changed.title = QStringLiteral("Der große Fuchs");
    a.repo->updateProject(changed);
    EXPECT_EQ(runNow().pushed, 1);
    // Once the clock has moved on, unchanged rows of that second stay put.
    a.world->advance(1);
    EXPECT_EQ(runNow().pushed, 0);

    runSyncOn(b);
    EXPECT_EQ(b.repo->loadProject(book.id)->title, QStringLiteral("Der große Fuchs"));
    expectConverged();
}

TEST_F(SyncEngineTest, OfflineWorkOfALaggingDeviceReachesTheOther)
{
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    runSyncOn(a);
    runSyncOn(b);
    runSyncOn(a);
    runSyncOn(b);

    // B's clock falls two hours behind; an hour later it writes a new scene
    // offline. Its stamp lies before B's own local watermark and before
    // every cursor a device clock would have given.
    b.clockOffset = -2 * 3600;
    clock.advance(3600);
    b.repo->insertSceneAt(book.id, 2, QStringLiteral("Offline"), QStringLiteral("Offline geschrieben."));
    const SyncResult pushed = runSyncOn(b);
    EXPECT_GE(pushed.pushed, 1);

    runSyncOn(a);
    ASSERT_EQ(a.repo->loadScenes(book.id).size(), 3u);
    EXPECT_EQ(a.repo->loadScenes(book.id)[2].sceneText, QStringLiteral("Offline geschrieben."));
    expectConverged();
}

TEST_F(SyncEngineTest, LateTombstoneStillDeletesOnTheOtherDevice)
{
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    runSyncOn(a);
    runSyncOn(b);
    runSyncOn(a);

    // A deleted something once, so it has a tombstone cursor.
    a.repo->deleteScene(a.repo->loadScenes(book.id)[0]);
    runSyncOn(a);
    runSyncOn(b);
    runSyncOn(a);
    // B deletes with a clock far behind: the tombstone's deleted_at lies
    // before A's tombstone cursor would have been on device clocks.
    b.clockOffset = -5 * 3600;
    ASSERT_EQ(b.repo->loadScenes(book.id).size(), 1u);
    b.repo->deleteScene(b.repo->loadScenes(book.id)[0]);
    runSyncOn(b);
    const SyncResult applied = runSyncOn(a);
    EXPECT_GE(applied.pulled, 1);
    EXPECT_TRUE(a.repo->loadScenes(book.id).empty());
    // And it is not pushed back on the next runs.
    runSyncOn(a);
    runSyncOn(b);
    EXPECT_TRUE(b.repo->loadScenes(book.id).empty());
    EXPECT_TRUE(backend.rows(QStringLiteral("scenes"), user).empty());
    expectConverged();
}

TEST_F(SyncEngineTest, OfflineEditsAndDeletionsOnBothDevicesConverge)
{
    const Project fox = makeBook(a, QStringLiteral("Der Fuchs"), 1);
    const Project bear = makeBook(a, QStringLiteral("Der Bär"), 2);
    const Author author = a.repo->createAuthor(AuthorFields{QStringLiteral("Maus"), QStringLiteral("Mia")});
    runSyncOn(a);
    runSyncOn(b);

    clock.advance(60);
    // A: renames the fox book, adds a picture to a scene of the bear book, deletes the author.
    Project renamed = *a.repo->loadProject(fox.id);
    renamed.title = QStringLiteral("Der schlaue Fuchs");
    a.repo->updateProject(renamed);
    Scene bearScene = a.repo->loadScenes(bear.id)[1];
    bearScene.imageFile = a.repo->saveImageBytes(bear.id, QStringLiteral("baer_2"), pictureBytes(9, 5000));
    a.repo->updateScene(bearScene);
    a.repo->deleteAuthor(author.id);
    // B: deletes the bear's first scene, starts a new book.
    b.repo->deleteScene(b.repo->loadScenes(bear.id)[0]);
    const Project owl = makeBook(b, QStringLiteral("Die Eule"), 3);

    runSyncOn(a);
    runSyncOn(b);
    runSyncOn(a);
    expectConverged();
    EXPECT_EQ(b.repo->loadProject(fox.id)->title, QStringLiteral("Der schlaue Fuchs"));
    EXPECT_EQ(a.repo->loadScenes(bear.id).size(), 1u);
    EXPECT_TRUE(a.repo->loadProject(owl.id));
    EXPECT_TRUE(syncRowsOf(b)["authors"].empty());
}

TEST_F(SyncEngineTest, LockHeldByAnotherDeviceRefusesTheRun)
{
    backend.holdSyncLock(user, QStringLiteral("other-device"));
    makeBook(a, QStringLiteral("Der Fuchs"));
    std::vector<QString> labels;
    EXPECT_THROW(runSyncOn(a, [&](double, const QString& l) { labels.push_back(l); }), SyncLockedException);
    EXPECT_TRUE(labels.empty());
    EXPECT_EQ(backend.countRequests("POST", "/rest/v1/rpc/release_sync_lock"), 0);
    EXPECT_TRUE(backend.rows(QStringLiteral("projects"), user).empty());

    // Switched off, no lock call is made at all.
    a.lockCheck = false;
    const int lockCalls = backend.countRequests("POST", "/rest/v1/rpc/try_acquire_sync_lock");
    EXPECT_EQ(runSyncOn(a).pushed, 4);
    EXPECT_EQ(backend.countRequests("POST", "/rest/v1/rpc/try_acquire_sync_lock"), lockCalls);
}

TEST_F(SyncEngineTest, BackendWithoutLockAndWatermarkProceduresStillSyncs)
{
    backend.removeRpc(QStringLiteral("try_acquire_sync_lock"));
    backend.removeRpc(QStringLiteral("release_sync_lock"));
    backend.removeRpc(QStringLiteral("sync_remote_watermark"));
    AppLog::install();
    AppLog::clear();
    makeBook(a, QStringLiteral("Der Fuchs"));
    EXPECT_EQ(runSyncOn(a).pushed, 4);
    EXPECT_TRUE(AppLog::tail().contains(QStringLiteral("Sync lock RPC not deployed; syncing without it.")));
    EXPECT_EQ(runSyncOn(b).pulled, 4);
    // The fallback found the watermark: after one more run (its pulls changed
    // the local rows, so the push side runs once) the book table is not read again.
    const auto bookReads = [&] {
        return std::count_if(backend.requests().begin(), backend.requests().end(), [](const RecordedHttpRequest& r) {
            return r.method == "GET" && r.path.startsWith("/rest/v1/projects?") && !r.path.contains("synced_at.desc");
        });
    };
    const auto selects = bookReads();
    runSyncOn(b);
    runSyncOn(b);
    EXPECT_EQ(bookReads() - selects, 1);
}

TEST_F(SyncEngineTest, LongRunRenewsTheLock)
{
    makeBook(a, QStringLiteral("Der Fuchs"));
    // The listing of the file step waits until released; meanwhile 400 s pass.
    LoopbackFault hold;
    hold.match = LoopbackFault::on("POST", "/storage/v1/object/list/");
    hold.kind = LoopbackFault::Kind::hold;
    backend.addFault(hold);
    QFuture<SyncResult> run = a.engine->syncAll({});
    ASSERT_TRUE(pumpUntil([&] { return backend.heldCount() == 1; }));
    const int before = backend.countRequests("POST", "/rest/v1/rpc/try_acquire_sync_lock");
    a.engineTimers.advance(400'000);
    ASSERT_TRUE(pumpUntil([&] { return backend.countRequests("POST", "/rest/v1/rpc/try_acquire_sync_lock") == before + 2; }));
    backend.releaseHeld();
    pumpUntilFinished(run);
    EXPECT_EQ(run.result().pushed, 4);
    // No renewal after the run.
    a.engineTimers.advance(400'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.countRequests("POST", "/rest/v1/rpc/try_acquire_sync_lock"), before + 2);
}

TEST_F(SyncEngineTest, AnotherAccountWipesBooksOnlyAfterBackingThemUp)
{
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    a.repo->createAuthor(AuthorFields{QStringLiteral("Maus"), QStringLiteral("Mia")});
    runSyncOn(a);
    const QString bookFolder = a.repo->imagesDirectory(book.id);

    // A backup folder that cannot be made (a file stands in its way): nothing is deleted.
    QFile blocker(a.backupFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString other = backend.addUser(QStringLiteral("ben@example.org"), QStringLiteral("geheim"));
    a.signIn(backend, other);
    try {
        runSyncOn(a);
        FAIL() << "the run must fail without a backup";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.userMessage().contains(QStringLiteral("nichts gelöscht"))) << e.userMessage().toStdString();
    }
    EXPECT_TRUE(a.repo->loadProject(book.id));
    EXPECT_TRUE(QFileInfo(bookFolder).isDir());

    // With a backup folder the book is archived, then the old account's data goes.
    QFile::remove(a.backupFolder());
    runSyncOn(a);
    EXPECT_FALSE(a.repo->loadProject(book.id));
    EXPECT_FALSE(QFileInfo(bookFolder).exists());
    QDirIterator archives(a.backupFolder(), {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(archives.hasNext());
    const QByteArray archive = readFileBytes(archives.next());
    EXPECT_EQ(a.repo->importProjectArchive(archive).title, QStringLiteral("Der Fuchs"));
    // Authors stay and went into the new account.
    EXPECT_EQ(backend.rows(QStringLiteral("authors"), other).size(), 1u);
    EXPECT_EQ(a.repo->getSyncState(QStringLiteral("sync.accountUserId")), other);
}

TEST_F(SyncEngineTest, RunWithoutSignInFailsAtOnce)
{
    a.session->set(std::nullopt);
    EXPECT_FALSE(a.engine->isAvailable());
    QFuture<SyncResult> run = a.engine->syncAll({});
    ASSERT_TRUE(run.isFinished());
    EXPECT_THROW(run.result(), CloudUnavailableException);
    EXPECT_EQ(backend.requests().size(), 0);
}

TEST_F(SyncEngineTest, FailedFileStepKeepsRowsButNotTheWatermarks)
{
    makeBook(a, QStringLiteral("Der Fuchs"));
    LoopbackFault fault;
    fault.match = LoopbackFault::on("POST", "/storage/v1/object/book-images/");
    fault.status = 500;
    backend.addFault(fault);
    EXPECT_ANY_THROW(runSyncOn(a));
    EXPECT_EQ(backend.rows(QStringLiteral("projects"), user).size(), 1u);
    EXPECT_FALSE(a.repo->getSyncState(QStringLiteral("sync.localWatermark")));
    EXPECT_FALSE(a.repo->getSyncState(QStringLiteral("sync.remoteWatermark")));
    runSyncOn(a);
    EXPECT_EQ(backend.objectPaths(kBucket).size(), 1);
    EXPECT_TRUE(a.repo->getSyncState(QStringLiteral("sync.localWatermark")));
}

// Interrupting A's run at each request in turn, then running again, ends
// where an uninterrupted run ends: same rows, same files on both devices.
class SyncInterruptedRun : public ::testing::TestWithParam<LoopbackFault::Kind> {};

struct InterruptScenario : SyncTwoDevices {
    InterruptScenario()
    {
        // B has a book with a picture on the backend; A has one of its own and a deletion.
        QString aBook;
        for (SyncDevice* d : {&b, &a}) {
            NewProject args;
            args.title = d == &a ? QStringLiteral("A-Buch") : QStringLiteral("B-Buch");
            const Project book = d->repo->createProject(args);
            Scene s = d->repo->insertSceneAt(book.id, 0, QStringLiteral("Idee"), QStringLiteral("Text"));
            s.imageFile = d->repo->saveImageBytes(book.id, QStringLiteral("bild"), pictureBytes(d == &a ? 4 : 5, 40000));
            d->repo->updateScene(s);
            d->repo->insertSceneAt(book.id, 1, QStringLiteral("Weg"), QStringLiteral("Weg"));
            if (d == &b)
                runSyncOn(b);
            else
                aBook = book.id;
        }
        a.repo->deleteScene(a.repo->loadScenes(aBook)[1]);
    }
};

TEST_P(SyncInterruptedRun, RerunEndsLikeAnUninterruptedRun)
{
    InterruptScenario reference;
    const int before = int(reference.backend.requests().size());
    runSyncOn(reference.a);
    const int requestsOfRun = int(reference.backend.requests().size()) - before;
    runSyncOn(reference.b);
    const Json rows = syncRowsOf(reference.a);
    const auto files = syncFilesOf(reference.a);
    ASSERT_EQ(rows, syncRowsOf(reference.b));
    ASSERT_EQ(files, syncFilesOf(reference.b));
    ASSERT_GT(requestsOfRun, 20);

    for (int cut = 0; cut < requestsOfRun; ++cut) {
        SCOPED_TRACE(cut);
        InterruptScenario s;
        LoopbackFault fault;
        fault.match = [](const RecordedHttpRequest&) { return true; };
        fault.kind = GetParam();
        fault.skip = cut;
        s.backend.addFault(fault);
        try {
            runSyncOn(s.a);
        } catch (const std::exception&) {
        }
        // No file is ever left half written: each is missing or whole.
        for (const auto& [path, hash] : syncFilesOf(s.a))
            if (files.count(path) && hash != "missing")
                EXPECT_EQ(hash, files.at(path)) << path.toStdString();
        s.backend.clearFaults();
        runSyncOn(s.a);
        runSyncOn(s.b);
        EXPECT_EQ(syncRowsOf(s.a), rows);
        EXPECT_EQ(syncRowsOf(s.b), rows);
        EXPECT_EQ(syncFilesOf(s.a), files);
        EXPECT_EQ(syncFilesOf(s.b), files);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, SyncInterruptedRun,
                         ::testing::Values(LoopbackFault::Kind::dropBeforeAnswer, LoopbackFault::Kind::dropMidBody));

} // namespace

TEST_F(SyncEngineTest, PushedTombstonesLeaveTheDeviceOnceTheBackendHasThem)
{
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    runSyncOn(a);
    a.repo->deleteScene(a.repo->loadScenes(book.id)[0]);
    const size_t made = a.repo->loadTombstones().size();
    ASSERT_GE(made, 1u);
    runSyncOn(a);
    EXPECT_TRUE(a.repo->loadTombstones().empty());
    EXPECT_EQ(backend.rows(QStringLiteral("tombstones"), user).size(), made);
}

TEST_F(SyncEngineTest, AnOpenViewSeesThePulledChangeWithoutAReload)
{
    const Project book = makeBook(a, QStringLiteral("Der Fuchs"));
    runSyncOn(a);
    runSyncOn(b);
    // B shows the first scene's text, as an open book's live view does.
    LiveQuery<QString> shown(b.repo->changeNotifier(), {QStringLiteral("scenes")}, [&] {
        const std::vector<Scene> scenes = b.repo->loadScenes(book.id);
        return scenes.empty() ? QString() : scenes[0].sceneText;
    });
    ASSERT_TRUE(pumpUntil([&] { return shown.latest().has_value(); }));
    EXPECT_EQ(*shown.latest(), QStringLiteral("Es war einmal."));
    Scene edited = a.repo->loadScenes(book.id)[0];
    edited.sceneText = QStringLiteral("Es war einmal ein Fuchs.");
    a.repo->updateScene(edited);
    runSyncOn(a);
    runSyncOn(b);
    EXPECT_TRUE(pumpUntil([&] { return shown.latest() == QStringLiteral("Es war einmal ein Fuchs."); }));
}

namespace {

/// Device B's engine as the program builds it: its table reads, batches and
/// file step on the repository's worker, where the open book reads too.
struct WorkerEngine {
    RepositoryExecutor worker;
    std::unique_ptr<SupabaseSyncService> engine;
    ManualTimerSource editorTimers;

    explicit WorkerEngine(SyncDevice& d)
    {
        SupabaseSyncService::Options options;
        options.timers = &d.engineTimers;
        options.backupFolder = d.backupFolder();
        options.clock = [&d] { return d.world->now.addSeconds(d.clockOffset); };
        options.executor = &worker;
        engine = std::make_unique<SupabaseSyncService>(*d.client, *d.repo, SupabaseSyncService::LockCheck{}, options);
    }
    SyncResult run(SyncDevice& d)
    {
        d.world->advance(1);
        return pumpUntilFinished(engine->syncAll({})).result();
    }
    /// The book opened in the editor's holder, reading on the same worker.
    BookEditorProvider::Ptr open(SyncDevice& d, const QString& bookId)
    {
        return pumpUntilFinished(BookEditorProvider::load(*d.repo, worker, nullptr, nullptr, bookId, {}, &editorTimers))
            .result();
    }
};

} // namespace

TEST_F(SyncEngineTest, AnOpenBookTakesThePulledChangeAndKeepsItsUnsavedEdit)
{
    const Project book = bookOnBoth();
    WorkerEngine onB(b);
    const BookEditorProvider::Ptr editor = onB.open(b, book.id);
    int notified = 0;
    QObject::connect(editor.get(), &BookEditorProvider::changed, [&] { ++notified; });
    // B types into the second page and has not saved yet.
    const QString second = editor->scenes()[1].id;
    editor->texts().updateSceneText(second, QStringLiteral("Und dann kam der Bär."));
    ASSERT_TRUE(editor->saving().hasUnsavedChanges());

    // A rewrites the first page, retitles the book and changes both texts of the second page.
    clock.advance(5);
    std::vector<Scene> onA = a.repo->loadScenes(book.id);
    onA[0].sceneText = QStringLiteral("Es war einmal ein Fuchs.");
    a.repo->updateScene(onA[0]);
    onA[1].sceneText = QStringLiteral("Der Bär schlief.");
    onA[1].illustrationIdea = QStringLiteral("Ein schlafender Bär");
    a.repo->updateScene(onA[1]);
    Project retitled = *a.repo->loadProject(book.id);
    retitled.title = QStringLiteral("Der Fuchs im Wald");
    a.repo->updateProject(retitled);
    runSyncOn(a);
    const int before = notified;
    onB.run(b);

    // The same open book shows the pulled rows, without being opened again.
    EXPECT_TRUE(pumpUntil([&] { return editor->project().title == QStringLiteral("Der Fuchs im Wald"); }));
    EXPECT_EQ(editor->scenes()[0].sceneText, QStringLiteral("Es war einmal ein Fuchs."));
    EXPECT_GT(notified, before);
    // The unsaved page keeps what the author typed, and its save writes it over the pulled row.
    EXPECT_EQ(editor->scenes()[1].sceneText, QStringLiteral("Und dann kam der Bär."));
    EXPECT_TRUE(editor->saving().hasUnsavedChanges());
    pumpUntilFinished(editor->saving().flushPendingSaves());
    EXPECT_EQ(b.repo->loadScenes(book.id)[1].sceneText, QStringLiteral("Und dann kam der Bär."));
    // …which the next runs carry back to A.
    onB.run(b);
    runSyncOn(a);
    EXPECT_EQ(a.repo->loadScenes(book.id)[1].sceneText, QStringLiteral("Und dann kam der Bär."));
    pumpUntilFinished(editor->dispose());
    onB.worker.waitForIdle();
}

TEST_F(SyncEngineTest, AnOpenBookLosesAPageDeletedOnTheOtherDevice)
{
    const Project book = bookOnBoth();
    WorkerEngine onB(b);
    const BookEditorProvider::Ptr editor = onB.open(b, book.id);
    ASSERT_EQ(editor->scenes().size(), 2u);
    clock.advance(5);
    a.repo->deleteScene(a.repo->loadScenes(book.id)[1]);
    runSyncOn(a);
    onB.run(b);
    EXPECT_TRUE(pumpUntil([&] { return editor->scenes().size() == 1u; }));
    pumpUntilFinished(editor->dispose());
    onB.worker.waitForIdle();
}

TEST_F(SyncEngineTest, AQuietRunAsksOnlyWhatTellsItNothingChanged)
{
    const Project book = bookOnBoth();
    runSyncOn(a);
    const qsizetype before = backend.requests().size();
    const SyncResult quiet = runSyncOn(a);
    QStringList asked;
    for (qsizetype i = before; i < backend.requests().size(); ++i)
        asked << QString::fromLatin1(backend.requests()[i].method + ' ' + backend.requests()[i].path.split('?').front());
    // The lock, the backend's newest change, the links (they carry no clock,
    // so only reading them tells whether they changed), and the lock given back.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("POST /rest/v1/rpc/try_acquire_sync_lock"),
                                  QStringLiteral("POST /rest/v1/rpc/sync_remote_watermark"),
                                  QStringLiteral("GET /rest/v1/scene_refs"),
                                  QStringLiteral("POST /rest/v1/rpc/release_sync_lock")}))
        << asked.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(quiet, SyncResult{});

    // A link added on the other device still arrives, and one added here still leaves.
    clock.advance(5);
    const Scene first = b.repo->loadScenes(book.id).front();
    b.repo->addSceneRef(book.id, first.id, QStringLiteral("place"), QStringLiteral("wald"));
    runSyncOn(b);
    runSyncOn(a);
    EXPECT_EQ(syncRowsOf(a)["scene_refs"], syncRowsOf(b)["scene_refs"]);
    EXPECT_EQ(syncRowsOf(a)["scene_refs"].size(), 2u);
}
