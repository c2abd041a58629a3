#include "data/database_opener.h"
#include "data/lifecycle_support.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace lifecycle;

namespace {

// Loops for ever on a file that holds a book and answers at once on an empty
// one: an opening that never ends, without waiting for real time.
const QString kEndlessOnBooks = QStringLiteral(
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE EXISTS (SELECT 1 FROM projects)) "
    "SELECT COUNT(*) FROM n");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList brokenCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("nuvik.sqlite.broken-*")}, QDir::Files, QDir::Name);
}

void writeBook(const QString& path)
{
    auto db = AppDatabase::openFile(path);
    db->connection().execute(QStringLiteral("INSERT INTO projects (id, title, style_prompt, created_at, updated_at) "
                                            "VALUES ('P1', 'Der Mond', '', 1, 2)"));
}

/// A child process writes into `path` with a one-page cache, so its pages
/// reach the file before the commit, and ends without committing: the file
/// is left with a hot journal, as after a kill in the middle of a write.
void killWriterMidTransaction(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(name.constData(), &db) != SQLITE_OK)
            _exit(2);
        const char* sql = "PRAGMA cache_size = 1; BEGIN; CREATE TABLE scratch(x); "
                          "UPDATE projects SET title = 'halb'; "
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                          "INSERT INTO scratch SELECT randomblob(2000) FROM n;";
        _exit(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

qint64 books(const QString& path)
{
    SqliteConnection c(path, SqliteConnection::Mode::ReadOnly);
    return integer(c, QStringLiteral("SELECT COUNT(*) FROM projects"));
}

} // namespace

TEST(OpenNuvikDatabase, StartSituations)
{
    enum class File { None, Book, Garbage, Torn };
    enum class Marker { None, Opening, OpeningAndCheck, SecondOpening };
    struct Case {
        const char* name;
        File file;
        Marker leftoverMarker;
        QString check;
        bool shortBound; // a bound that only the endless opening meets
        int brokenCopies;       // set aside during this start
        bool firstCopyHoldsBook; // the oldest copy is the original file
        bool markerAfterwards;
        qint64 liveBooks;
    };
    const std::vector<Case> cases{
        {"first start", File::None, Marker::None, QStringLiteral("SELECT 1"), false, 0, false, false, 0},
        {"sound file", File::Book, Marker::None, QStringLiteral("SELECT 1"), false, 0, false, false, 1},
        // A kill while opening says nothing about the file: a sound one stays.
        {"crashed start before, sound file", File::Book, Marker::Opening, QStringLiteral("SELECT 1"), false, 0, false,
         false, 1},
        {"crashed start before, damaged file", File::Garbage, Marker::Opening, QStringLiteral("SELECT 1"), false, 1,
         false, false, 0},
        // The killed writer's journal is rolled back as by any opening.
        {"crashed while writing", File::Torn, Marker::Opening, QStringLiteral("SELECT 1"), false, 0, false, false, 1},
        {"the check crashed before", File::Book, Marker::OpeningAndCheck, QStringLiteral("SELECT 1"), false, 1, true,
         false, 0},
        // Kept once after a crash, the file crashed its opening again: no crash loop.
        {"crashed twice in a row", File::Book, Marker::SecondOpening, QStringLiteral("SELECT 1"), false, 1, true,
         false, 0},
        {"not a database", File::Garbage, Marker::None, QStringLiteral("SELECT 1"), false, 1, false, false, 0},
        {"opening too slow", File::Book, Marker::None, kEndlessOnBooks, true, 1, true, false, 0},
        // The sound old file is kept for the marker and set aside for the
        // failed check; the fresh file fails too, so the marker stays and the
        // next start tries again.
        {"crash marker and failing check", File::Book, Marker::Opening, QStringLiteral("SELECT no_such_function()"),
         false, 1, true, true, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestTempDir dir;
        const QString path = dir.filePath(QStringLiteral("nuvik.sqlite"));
        if (test.file == File::Book)
            writeBook(path);
        if (test.file == File::Garbage)
            writeFile(path, QByteArray(4096, 'x'));
        if (test.file == File::Torn) {
            writeBook(path);
            killWriterMidTransaction(path);
            ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-journal")));
        }
        if (test.leftoverMarker != Marker::None)
            writeFile(dir.filePath(QStringLiteral("nuvik.opening")),
                      test.leftoverMarker == Marker::SecondOpening ? QByteArray("retry") : QByteArray());
        if (test.leftoverMarker == Marker::OpeningAndCheck)
            writeFile(dir.filePath(QStringLiteral("nuvik.checking")), {});
        qint64 clock = 1'700'000'000'000;
        DatabaseOpenOptions options;
        options.documentsFolder = dir.path();
        if (test.shortBound)
            options.checkTimeout = std::chrono::milliseconds(30);
        options.checkStatement = test.check;
        options.clockMs = [&] { return clock; }; // both copies in the same millisecond

        QStringList reported;
        options.onSetAside = [&](const QString& copy) { reported << QFileInfo(copy).fileName(); };

        std::shared_ptr<AppDatabase> db = openNuvikDatabase(options);

        ASSERT_TRUE(db);
        EXPECT_EQ(db->path(), path);
        const QStringList copies = brokenCopies(dir.path());
        ASSERT_EQ(copies.size(), test.brokenCopies) << copies.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(reported, copies);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nuvik.checking"))));
        if (test.brokenCopies > 0) {
            EXPECT_EQ(copies.first(), QStringLiteral("nuvik.sqlite.broken-1700000000000"));
        }
        if (test.brokenCopies == 2) {
            EXPECT_EQ(copies.last(), QStringLiteral("nuvik.sqlite.broken-1700000000001"));
        }
        if (test.firstCopyHoldsBook) {
            EXPECT_EQ(books(dir.filePath(copies.first())), 1);
        }
        if (test.file == File::Garbage) {
            EXPECT_EQ(readAll(dir.filePath(copies.first())), QByteArray(4096, 'x'));
        }
        EXPECT_EQ(QFileInfo::exists(dir.filePath(QStringLiteral("nuvik.opening"))), test.markerAfterwards);
        db->run([&](SqliteConnection& c) {
            EXPECT_EQ(c.userVersion(), 99);
            EXPECT_EQ(integer(c, QStringLiteral("SELECT COUNT(*) FROM projects")), test.liveBooks);
            if (test.file == File::Torn)
                EXPECT_EQ(text(c, QStringLiteral("SELECT title FROM projects")), "Der Mond");
            EXPECT_EQ(namesOf(c, QStringLiteral("table")).size(), 17);
        });
    }
}

TEST(OpenNuvikDatabase, OldFileIsUpgradedInPlace)
{
    TestTempDir dir;
    const QString path = dir.filePath(QStringLiteral("nuvik.sqlite"));
    {
        SqliteConnection c(path);
        writeOldSchema(c, 1);
        c.execute(QStringLiteral("INSERT INTO projects (id, title, author, style_prompt, created_at, updated_at) "
                                 "VALUES ('P1', 'Der Mond', 'Ada', '', 1, 2)"));
    }
    DatabaseOpenOptions options;
    options.documentsFolder = dir.path();
    auto db = openNuvikDatabase(options);
    db->run([&](SqliteConnection& c) {
        EXPECT_EQ(c.userVersion(), 99);
        EXPECT_EQ(text(c, QStringLiteral("SELECT title || '/' || status FROM projects")), "Der Mond/draft");
    });
    EXPECT_TRUE(brokenCopies(dir.path()).isEmpty());
}

TEST(QuarantineDatabaseFile, CompanionsGoWithTheCopy)
{
    struct Case {
        const char* name;
        bool renameWorks;
        bool copyWorks;
        bool setAside;
    };
    const std::vector<Case> cases{
        {"rename", true, true, true},
        {"copy when the rename fails", false, true, true},
        {"left in place when nothing works", false, false, false},
    };
    const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestTempDir dir;
        const QString path = dir.filePath(QStringLiteral("nuvik.sqlite"));
        for (const QString& suffix : suffixes)
            writeFile(path + suffix, "content" + suffix.toUtf8());
        QuarantineFileOps ops = QuarantineFileOps::system();
        if (!test.renameWorks)
            ops.rename = [](const QString&, const QString&) { return false; };
        if (!test.copyWorks)
            ops.copy = [](const QString&, const QString&) { return false; };

        const QString copy = quarantineDatabaseFile(path, 42, ops);

        EXPECT_EQ(copy, test.setAside ? path + QStringLiteral(".broken-42") : QString());
        for (const QString& suffix : suffixes) {
            const QString at = test.setAside ? copy + suffix : path + suffix;
            EXPECT_EQ(readAll(at), "content" + suffix.toUtf8()) << at.toStdString();
            if (test.setAside) {
                EXPECT_FALSE(QFileInfo::exists(path + suffix)) << suffix.toStdString();
            }
        }
    }
}

namespace {

/// Stands for an opening that hangs: `stall()` changes the old file (its
/// journal open), waits for `write` long after the opening was abandoned,
/// then commits (which removes its journal by name), reports it and waits for
/// `finish`. With `writeLate` it hangs before it writes, and makes its whole
/// write (journal created, then removed) only once `write` comes.
struct HangingOpening {
    std::promise<void> write;
    std::promise<void> written;
    std::promise<void> finish;
    std::shared_future<void> writeSignal{write.get_future().share()};
    std::shared_future<void> finishSignal{finish.get_future().share()};
    std::future<void> writtenSignal{written.get_future()};
    bool writeLate = false;
    int result = -1;
    std::string error;

    static void stall(sqlite3_context* context, int, sqlite3_value**)
    {
        // The connection keeps its own reference: it outlives the test.
        HangingOpening* self = static_cast<std::shared_ptr<HangingOpening>*>(sqlite3_user_data(context))->get();
        sqlite3* handle = sqlite3_context_db_handle(context);
        // It does not react to being cancelled, like an opening stuck in I/O.
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        if (self->writeLate)
            self->writeSignal.wait();
        sqlite3_exec(handle, "BEGIN; UPDATE projects SET title = 'Zombie';", nullptr, nullptr, nullptr);
        self->writeSignal.wait();
        char* error = nullptr;
        self->result = sqlite3_exec(handle, "COMMIT", nullptr, nullptr, &error);
        if (error)
            self->error = error;
        sqlite3_free(error);
        self->written.set_value();
        self->finishSignal.wait();
        sqlite3_result_int(context, 1);
    }
};

/// Options whose check runs `stall()` of `hanging` in the first opening.
DatabaseOpenOptions hangingOpening(const TestTempDir& dir, const std::shared_ptr<HangingOpening>& hanging)
{
    DatabaseOpenOptions options;
    options.documentsFolder = dir.path();
    // Long enough that even a loaded machine reaches the stalling check, which
    // writes the journal, before the opening is given up.
    options.checkTimeout = std::chrono::milliseconds(1000);
    options.stopGrace = std::chrono::milliseconds(20);
    options.checkStatement = QStringLiteral("SELECT stall()");
    options.clockMs = [] { return qint64(1'700'000'000'000); };
    options.onFirstOpening = [hanging](sqlite3* handle) {
        sqlite3_create_function_v2(handle, "stall", 0, SQLITE_UTF8, new std::shared_ptr<HangingOpening>(hanging),
                                   &HangingOpening::stall, nullptr, nullptr,
                                   [](void* p) { delete static_cast<std::shared_ptr<HangingOpening>*>(p); });
    };
    return options;
}

/// The fresh file is in a write of its own when the abandoned opening
/// writes and commits: each keeps its own journal, and each file its rows.
void oldWriteMeetsOnlyItsCopy(AppDatabase& fresh, HangingOpening& hanging, const QString& path, const QString& copy)
{
    SqliteConnection& c = fresh.connection();
    fresh.run([](SqliteConnection&) {});
    c.executeScript(QStringLiteral("BEGIN; INSERT INTO projects (id, title, style_prompt, created_at, updated_at) "
                                   "VALUES ('N1', 'Neu', '', 1, 2);"));
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral("-journal")));
    hanging.write.set_value();
    hanging.writtenSignal.wait();
    EXPECT_EQ(hanging.result, SQLITE_OK) << hanging.error;
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("-journal"))) << "the old opening removed the fresh journal";
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-journal")));
    c.executeScript(QStringLiteral("COMMIT;"));
    EXPECT_EQ(text(c, QStringLiteral("PRAGMA integrity_check")), "ok");
    EXPECT_EQ(text(c, QStringLiteral("SELECT group_concat(title) FROM projects")), "Neu");
    EXPECT_EQ(books(copy), 1);
    hanging.finish.set_value();
}

} // namespace

// The abandoned first opening keeps running; its journal must never land
// beside the fresh file, where it would be rolled into it as a hot journal.
TEST(OpenNuvikDatabase, AbandonedOpeningNeverMeetsTheFreshFile)
{
    TestTempDir dir;
    const QString path = dir.filePath(QStringLiteral("nuvik.sqlite"));
    writeBook(path);
    auto hanging = std::make_shared<HangingOpening>();
    std::shared_ptr<AppDatabase> fresh = openNuvikDatabase(hangingOpening(dir, hanging));
    const QString copy = dir.filePath(QStringLiteral("nuvik.sqlite.broken-1700000000000"));
    ASSERT_TRUE(QFileInfo::exists(copy));

    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("-journal"))) << "the journal stays with its file";
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));

    oldWriteMeetsOnlyItsCopy(*fresh, *hanging, path, copy);
}

// An opening given up before it wrote anything may still write later: its
// journal is created then, and must go with the set-aside copy too.
TEST(OpenNuvikDatabase, OpeningGivenUpBeforeItWritesJournalsBesideItsCopyLater)
{
    TestTempDir dir;
    const QString path = dir.filePath(QStringLiteral("nuvik.sqlite"));
    writeBook(path);
    auto hanging = std::make_shared<HangingOpening>();
    hanging->writeLate = true;
    std::shared_ptr<AppDatabase> fresh = openNuvikDatabase(hangingOpening(dir, hanging));
    const QString copy = dir.filePath(QStringLiteral("nuvik.sqlite.broken-1700000000000"));
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));

    oldWriteMeetsOnlyItsCopy(*fresh, *hanging, path, copy);
}
