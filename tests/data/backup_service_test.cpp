/*
 * Exercises the daily database backup on real files: each test opens a fresh database in its own
 * temporary directory, runs a BackupService with a fixed clock, then inspects the backup folder
 * and reads the book's title back from the copy. Helpers create that database, prepare the folder
 * and list it afterwards. The folder has to be prepared before the service runs, because the cases
 * differ in what the service finds there.
 */
#include "data/backup_service.h"
#include "data/lifecycle_support.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace lifecycle;

namespace {

// The single project row is what the tests look for in a copy: reading "Der Mond" there proves
// that rows were copied, not just that a file appeared.
std::shared_ptr<AppDatabase> bookDatabase(const QString& path)
{
    std::shared_ptr<AppDatabase> db = AppDatabase::openFile(path);
    db->connection().execute(QStringLiteral("INSERT INTO projects (id, title, style_prompt, created_at, updated_at) "
                                            "VALUES ('P1', 'Der Mond', '', 1, 2)"));
    return db;
}

// Creates an empty file, or a folder with its parents if the name ends in a slash. A failing
// ASSERT_TRUE leaves only this helper, so the calling test runs on with the failure recorded.
void touch(const QString& path)
{
    if (path.endsWith(QLatin1Char('/'))) {
        QDir().mkpath(path);
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Folders are listed without a trailing slash, so expected lists must leave it out.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// With this clock a new copy is expected to be named nuvik-20260314-071502.sqlite.
const QDateTime kNow(QDate(2026, 3, 14), QTime(7, 15, 2));

} // namespace

TEST(BackupService, OneCopyPerDayAndSevenKept)
{
    struct Case {
        const char* name;
        QStringList before;
        QStringList after;
    };
    // The last name has the shape of an old backup but, because of its slash, becomes a folder; it
    // must survive the pruning.
    const QStringList foreign{QStringLiteral("notes.txt"), QStringLiteral("nuvik-x.db"),
                              QStringLiteral("nuvik-20200101-000000.sqlite/")};
    QStringList sevenDays;
    for (int day = 7; day <= 13; ++day)
        sevenDays.append(QStringLiteral("nuvik-202603%1-230000.sqlite").arg(day, 2, 10, QLatin1Char('0')));
    const QString written = QStringLiteral("nuvik-20260314-071502.sqlite");
    // In the second case seven old copies and today's make eight, so mid(1) drops the oldest, 7
    // March, and seven remain. In the third, the existing copy's time, 23:59:59, is later than the
    // clock's, yet it counts as today's: nothing is written and all eight stay.
    const std::vector<Case> cases{
        {"empty folder", {}, {written}},
        {"seven earlier days beside other files", sevenDays + foreign,
         QStringList(sevenDays.mid(1)) << written << QStringLiteral("notes.txt") << QStringLiteral("nuvik-x.db")
                                       << QStringLiteral("nuvik-20200101-000000.sqlite")},
        {"today's copy exists", QStringList(sevenDays) << QStringLiteral("nuvik-20260314-235959.sqlite"),
         QStringList(sevenDays) << QStringLiteral("nuvik-20260314-235959.sqlite")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestTempDir dir;
        auto db = bookDatabase(dir.filePath(QStringLiteral("nuvik.sqlite")));
        const QString folder = dir.filePath(QStringLiteral("support/backups"));
        QDir().mkpath(folder);
        for (const QString& name : test.before)
            touch(QDir(folder).filePath(name));

        BackupService service(db, folder, [] { return kNow; });
        // The backup started here must be finished before the second start and the listing, or
        // both could see a half-done folder.
        service.startDailyBackup().waitForFinished();
        service.maybeRunDailyBackup(); // a second start on the same day writes nothing

        QStringList expected = test.after;
        expected.sort();
        EXPECT_EQ(entries(folder), expected);
        // Where today's copy was laid out by touch it is an empty file without tables, so only a
        // copy the service wrote is opened.
        if (test.after.contains(written)) {
            SqliteConnection copy(QDir(folder).filePath(written), SqliteConnection::Mode::ReadOnly);
            EXPECT_EQ(text(copy, QStringLiteral("SELECT title FROM projects")), "Der Mond");
        }
    }
}

TEST(BackupService, PathWithQuotesIsWrittenWhereAsked)
{
    TestTempDir dir;
    auto db = bookDatabase(dir.filePath(QStringLiteral("nuvik.sqlite")));
    // Pasted unescaped into an SQL string, this name would end the literal at its first quote. The
    // folder is not created here, so the service has to do it.
    const QString folder = dir.filePath(QStringLiteral("Annas' Bücher'); DROP TABLE projects; --"));

    BackupService(db, folder, [] { return kNow; }).maybeRunDailyBackup();

    const QString copyPath = QDir(folder).filePath(QStringLiteral("nuvik-20260314-071502.sqlite"));
    ASSERT_TRUE(QFileInfo::exists(copyPath));
    SqliteConnection copy(copyPath, SqliteConnection::Mode::ReadOnly);
    EXPECT_EQ(text(copy, QStringLiteral("SELECT title FROM projects")), "Der Mond");
    // The source must still have its table and its one row after the backup.
    EXPECT_EQ(integer(db->connection(), QStringLiteral("SELECT COUNT(*) FROM projects")), 1);
    // The target exists now: the copy fails and the failure is reported.
    EXPECT_THROW(db->backupInto(copyPath), SqliteException);
}

// A copy that was cut off or failed never counts as today's backup: it is
// written under a ".part" name and renamed only once complete.
TEST(BackupService, UnfinishedCopyIsNeverTodaysBackup)
{
    const QString written = QStringLiteral("nuvik-20260314-071502.sqlite");
    struct Case {
        const char* name;
        QStringList before;       // files and folders ("…/") in the backup folder
        QStringList afterFirst;   // entries after the first run
    };
    const std::vector<Case> cases{
        {"plain run leaves no partial file", {}, {written}},
        {"leftover of a cut-off run today", {QStringLiteral("nuvik-20260314-060000.sqlite.part")}, {written}},
        {"copy fails: nothing counts", {written + QStringLiteral(".part/")}, {written + QStringLiteral(".part")}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestTempDir dir;
        auto db = bookDatabase(dir.filePath(QStringLiteral("nuvik.sqlite")));
        const QString folder = dir.filePath(QStringLiteral("backups"));
        QDir().mkpath(folder);
        for (const QString& name : test.before)
            touch(QDir(folder).filePath(name));

        BackupService service(db, folder, [] { return kNow; });
        // In the last case a folder occupies the ".part" path, so the copy fails; that failure
        // must not leave this call as an exception, or the test would end here.
        service.maybeRunDailyBackup();
        EXPECT_EQ(entries(folder), test.afterFirst);

        // Once the obstacle is gone, the same day's next start writes the copy.
        QDir(QDir(folder).filePath(written + QStringLiteral(".part"))).removeRecursively();
        // In the first two cases the copy already exists and the listing must stay the same; in
        // the last case this run writes it.
        service.maybeRunDailyBackup();
        EXPECT_EQ(entries(folder), QStringList{written});
        SqliteConnection copy(QDir(folder).filePath(written), SqliteConnection::Mode::ReadOnly);
        EXPECT_EQ(text(copy, QStringLiteral("SELECT title FROM projects")), "Der Mond");
    }
}
