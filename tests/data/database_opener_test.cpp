#include "data/database_opener.h"
#include "data/lifecycle_support.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

qint64 books(const QString& path)
{
    SqliteConnection c(path, SqliteConnection::Mode::ReadOnly);
    return integer(c, QStringLiteral("SELECT COUNT(*) FROM projects"));
}

} // namespace

TEST(OpenNuvikDatabase, StartSituations)
{
    enum class File { None, Book, Garbage };
    struct Case {
        const char* name;
        File file;
        bool leftoverMarker;
        QString check;
        bool shortBound; // a bound that only the endless opening meets
        int brokenCopies;       // set aside during this start
        bool firstCopyHoldsBook; // the oldest copy is the original file
        bool markerAfterwards;
        qint64 liveBooks;
    };
    const std::vector<Case> cases{
        {"first start", File::None, false, QStringLiteral("SELECT 1"), false, 0, false, false, 0},
        {"sound file", File::Book, false, QStringLiteral("SELECT 1"), false, 0, false, false, 1},
        {"crashed start before", File::Book, true, QStringLiteral("SELECT 1"), false, 1, true, false, 0},
        {"not a database", File::Garbage, false, QStringLiteral("SELECT 1"), false, 1, false, false, 0},
        {"opening too slow", File::Book, false, kEndlessOnBooks, true, 1, true, false, 0},
        // The old file goes aside for the marker, the fresh one for the failed
        // check; the marker stays so that the next start tries again.
        {"crash marker and failing check", File::Book, true, QStringLiteral("SELECT no_such_function()"), false, 2,
         true, true, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TestTempDir dir;
        const QString path = dir.filePath(QStringLiteral("nuvik.sqlite"));
        if (test.file == File::Book)
            writeBook(path);
        if (test.file == File::Garbage)
            writeFile(path, QByteArray(4096, 'x'));
        if (test.leftoverMarker)
            writeFile(dir.filePath(QStringLiteral("nuvik.opening")), {});
        qint64 clock = 1'700'000'000'000;
        DatabaseOpenOptions options;
        options.documentsFolder = dir.path();
        if (test.shortBound)
            options.checkTimeout = std::chrono::milliseconds(30);
        options.checkStatement = test.check;
        options.clockMs = [&] { return clock; }; // both copies in the same millisecond

        std::shared_ptr<AppDatabase> db = openNuvikDatabase(options);

        ASSERT_TRUE(db);
        EXPECT_EQ(db->path(), path);
        const QStringList copies = brokenCopies(dir.path());
        ASSERT_EQ(copies.size(), test.brokenCopies) << copies.join(QLatin1Char(' ')).toStdString();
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
