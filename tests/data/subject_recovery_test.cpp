/*
 * Checks that a live database gets back the parts of a book it has lost from database files set
 * aside next to it. The tests put a live nuvik.sqlite and siblings with a .broken- suffix and a
 * number into a temporary folder, run the recovery and compare the rows, the book's updated_at and
 * the folder's file list. addBook fills the live side with a small book, writeOldCopy makes an
 * older, richer one with deliberate clashes. The last test sends the same data through the
 * repository and also listens to its change announcements.
 */
#include "data/lifecycle_support.h"
#include "data/drift_project_repository.h"
#include "data/subject_recovery.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace lifecycle;

namespace {

// addBook and writeOldCopy write this id into their SQL as a literal; the three must agree, or the
// recovery asks for a book that neither side holds.
const QString kBook = QStringLiteral("P1");

// Seeds one scene, one character and that character's primary image. updated_at is 2, so a test
// can tell whether a recovery moved the stamp.
void addBook(SqliteConnection& c)
{
    c.executeScript(QStringLiteral(
        "INSERT INTO projects (id, title, style_prompt, created_at, updated_at) VALUES ('P1', 'Der Mond', '', 1, 2);"
        "INSERT INTO scenes (id, project_id, sort_index, scene_text, updated_at) VALUES ('S1', 'P1', 0, '', 2);"
        "INSERT INTO characters (id, project_id, sort_index, name, updated_at) VALUES ('C1', 'P1', 0, 'Fuchs', 2);"
        "INSERT INTO reference_images (id, project_id, owner_kind, owner_id, file_name, is_primary, created_at) "
        "VALUES ('R1', 'P1', 'character', 'C1', 'live.png', 1, 2);"));
}

/// A set-aside copy from before the loss: more subjects, and a C1 of its own.
void writeOldCopy(const QString& path)
{
    // db is local, so the test itself holds no handle on the copy by the time the recovery reads
    // it.
    auto db = AppDatabase::openFile(path);
    SqliteConnection& c = db->connection();
    // P2 is a different book and scene S9 exists only here, so rows hanging on them must not reach
    // the live book: C3 stays behind, and of C2's two scene references only the one in S1 fits.
    c.executeScript(QStringLiteral(
        "INSERT INTO projects (id, title, style_prompt, created_at, updated_at) VALUES ('P1', 'Der Mond', '', 1, 2),"
        " ('P2', 'Anderes Buch', '', 1, 2);"
        "INSERT INTO scenes (id, project_id, sort_index, scene_text, updated_at) VALUES ('S1', 'P1', 0, '', 2),"
        " ('S9', 'P1', 1, '', 2);"
        "INSERT INTO characters (id, project_id, sort_index, name, description, updated_at) VALUES"
        " ('C1', 'P1', 0, 'Alter Fuchs', 'anders', 3), ('C2', 'P1', 1, 'Igel', 'stachelig', 4),"
        " ('C3', 'P2', 0, 'Fremd', '', 4);"
        "INSERT INTO story_entities (id, project_id, kind, sort_index, name, updated_at) VALUES"
        " ('E1', 'P1', 'place', 0, 'Wald', 5);"
        // R2 is a second primary for C1 (refused by the live unique index),
        // R3 belongs to C2.
        "INSERT INTO reference_images (id, project_id, owner_kind, owner_id, file_name, is_primary, created_at) VALUES"
        " ('R2', 'P1', 'character', 'C1', 'old.png', 1, 6), ('R3', 'P1', 'character', 'C2', 'igel.png', 1, 7);"
        "INSERT INTO scene_refs (project_id, scene_id, ref_kind, ref_id) VALUES ('P1', 'S1', 'character', 'C2'),"
        " ('P1', 'S9', 'character', 'C2');"));
}

// Sorted by name, so two listings of an unchanged folder compare equal.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(SubjectRecovery, RestoresWhatTheLiveBookLacksFromTheNewestCopyWithTheBook)
{
    TestTempDir dir;
    auto live = AppDatabase::openFile(dir.filePath(QStringLiteral("nuvik.sqlite")));
    addBook(live->connection());
    // The lower number makes this the older copy. The one numbered 2000 below is newer but has no
    // P1, so the recovery has to pass over it and come back to this file.
    writeOldCopy(dir.filePath(QStringLiteral("nuvik.sqlite.broken-1000")));
    // A failed start sets the fresh, empty file aside as well, a moment later.
    AppDatabase::openFile(dir.filePath(QStringLiteral("nuvik.sqlite.broken-2000")));
    const QStringList before = filesIn(dir.path());

    const SubjectRecoveryResult result = recoverSubjectsFromBackup(*live, kBook);

    // New to the live book are C2, E1, R3 and C2's reference in S1. C1 is already there, and R2
    // would be a second primary image beside R1.
    EXPECT_EQ(result, (SubjectRecoveryResult{1, 1, 1}));
    SqliteConnection& c = live->connection();
    // C1 keeps the live name although the copy's row has the later stamp (3 against 2): the
    // recovery fills gaps and does not overwrite.
    EXPECT_EQ(text(c, QStringLiteral("SELECT group_concat(id || ':' || name, ',') FROM "
                                     "(SELECT * FROM characters ORDER BY id)")),
              "C1:Fuchs,C2:Igel");
    EXPECT_EQ(text(c, QStringLiteral("SELECT description FROM characters WHERE id = 'C2'")), "stachelig");
    EXPECT_EQ(text(c, QStringLiteral("SELECT group_concat(id, ',') FROM (SELECT id FROM reference_images ORDER BY id)")),
              "R1,R3");
    EXPECT_EQ(text(c, QStringLiteral("SELECT group_concat(scene_id, ',') FROM scene_refs")), "S1");
    EXPECT_GT(integer(c, QStringLiteral("SELECT updated_at FROM projects WHERE id = 'P1'")), 2);
    EXPECT_EQ(filesIn(dir.path()), before) << "working copy left behind";

    // Everything is there now: nothing is counted and the book stays untouched.
    c.execute(QStringLiteral("UPDATE projects SET updated_at = 2"));
    // R2 and the reference in S9 are still found only in the copy on this second run; rows that do
    // not fit must neither count nor move the stamp.
    EXPECT_EQ(recoverSubjectsFromBackup(*live, kBook), SubjectRecoveryResult{});
    EXPECT_EQ(integer(c, QStringLiteral("SELECT updated_at FROM projects WHERE id = 'P1'")), 2);
    EXPECT_EQ(filesIn(dir.path()), before);
}

// Two failures that callers can tell apart: no copy at all gives NoBackupFoundException, a copy
// that is no database gives SqliteException.
TEST(SubjectRecovery, FailsWithoutAUsableCopy)
{
    TestTempDir dir;
    auto live = AppDatabase::openFile(dir.filePath(QStringLiteral("nuvik.sqlite")));
    addBook(live->connection());
    // A companion of a copy is no copy of its own.
    QFile(dir.filePath(QStringLiteral("nuvik.sqlite.broken-5-wal"))).open(QIODevice::WriteOnly);
    // EXPECT_THROW would not give access to the message, which is checked here as well.
    try {
        recoverSubjectsFromBackup(*live, kBook);
        FAIL() << "no exception";
    } catch (const NoBackupFoundException& e) {
        EXPECT_STREQ(e.what(), "Keine Sicherungsdatei gefunden.");
    }

    QFile garbage(dir.filePath(QStringLiteral("nuvik.sqlite.broken-7")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes. A file still empty on disk would count as a valid, empty database
    // for SQLite, and the test would meet a different case.
    garbage.close();
    const QStringList before = filesIn(dir.path());
    EXPECT_THROW(recoverSubjectsFromBackup(*live, kBook), SqliteException);
    // A run that fails must clear away its working files too.
    EXPECT_EQ(filesIn(dir.path()), before);
}

// A copy set aside together with its write-ahead log: the subjects that sit
// only in the log are found as well.
TEST(SubjectRecovery, ReadsTheCopysWriteAheadLog)
{
    TestTempDir dir;
    auto live = AppDatabase::openFile(dir.filePath(QStringLiteral("nuvik.sqlite")));
    addBook(live->connection());
    const QString original = dir.filePath(QStringLiteral("lost.sqlite"));
    const QString copy = dir.filePath(QStringLiteral("nuvik.sqlite.broken-3000"));
    {
        // The inner scope keeps this connection open while the files are copied: closing the last
        // connection to a WAL database normally writes the log back and deletes it.
        auto lost = AppDatabase::openFile(original);
        SqliteConnection& c = lost->connection();
        addBook(c);
        // Without automatic checkpoints SQLite leaves the committed C2 row in the -wal file
        // instead of moving it into the main file.
        c.executeScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                       "INSERT INTO characters (id, project_id, sort_index, name, updated_at) "
                                       "VALUES ('C2', 'P1', 1, 'Igel', 4);"));
        // Set aside while the last rows are still only in the log.
        ASSERT_TRUE(QFile::copy(original, copy));
        // SQLite looks for the log under the full database name plus -wal, so the suffix goes
        // after the copy's number.
        ASSERT_TRUE(QFile::copy(original + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    }

    EXPECT_EQ(recoverSubjectsFromBackup(*live, kBook), (SubjectRecoveryResult{1, 0, 0}));
    EXPECT_EQ(text(live->connection(), QStringLiteral("SELECT name FROM characters WHERE id = 'C2'")), "Igel");
}

// The book editor calls the recovery on the repository: the restored tables
// are announced to the live queries and the book's change stamp moves.
TEST(SubjectRecovery, RunsThroughTheRepository)
{
    TestTempDir dir;
    auto live = AppDatabase::openFile(dir.filePath(QStringLiteral("nuvik.sqlite")));
    addBook(live->connection());
    writeOldCopy(dir.filePath(QStringLiteral("nuvik.sqlite.broken-1000")));
    // The repository takes its clock as a callback, so the new stamp can be compared exactly, not
    // just as larger than 2.
    const DateTime later = DateTime::local(2026, 5, 1, 12, 0, 0);
    DriftProjectRepository repo(*live, dir.filePath(QStringLiteral("images")), {}, [&] { return later; });
    QSet<QString> announced;
    // The sets are united, so it does not matter whether the tables are announced in one signal or
    // several.
    QObject::connect(&repo.changeNotifier(), &TableChangeNotifier::tablesChanged,
                     [&](const QSet<QString>& tables) { announced.unite(tables); });

    ProjectRepository& facade = repo;
    EXPECT_EQ(facade.recoverSubjectsFromBackup(kBook), (SubjectRecoveryResult{1, 1, 1}));
    QCoreApplication::processEvents();
    for (const char* table : {"characters", "story_entities", "reference_images", "scene_refs", "projects"})
        EXPECT_TRUE(announced.contains(QLatin1String(table))) << table;
    EXPECT_EQ(repo.loadProject(kBook)->updatedAt.secondsSinceEpoch(), later.secondsSinceEpoch());

    // Nothing left to bring back: no announcement, the stamp stays.
    announced.clear();
    live->connection().execute(QStringLiteral("UPDATE projects SET updated_at = 2"));
    EXPECT_EQ(facade.recoverSubjectsFromBackup(kBook), SubjectRecoveryResult{});
    // An announcement still waiting in the event queue would otherwise go unnoticed, and the empty
    // set would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(integer(live->connection(), QStringLiteral("SELECT updated_at FROM projects WHERE id = 'P1'")), 2);

    // With its one copy gone the recovery throws instead of returning zeros, which keeps "nothing
    // to search" apart from "nothing missing".
    QFile::remove(dir.filePath(QStringLiteral("nuvik.sqlite.broken-1000")));
    EXPECT_THROW(facade.recoverSubjectsFromBackup(kBook), NoBackupFoundException);
}
