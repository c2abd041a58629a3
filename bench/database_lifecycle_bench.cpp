// Start-up cost of the database: upgrading a file of the first release to the
// current version, and opening a current file, both with 200 books of 30
// scenes, through the same guarded opening the program uses.
#include "data/database_opener.h"
#include "data/migrations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Two template files are built once in a shared temporary folder: one from the version 1 schema,
// the other a copy of it that is opened once to bring it up to date. Each benchmark hands its
// template to the same loop, which copies it into a fresh folder for every iteration, times the
// opening of the copy and then checks that the books survived. The timed code works on the copies,
// so the templates stay as they were made.
constexpr int kBooks = 200;
constexpr int kScenesPerBook = 30;

/// A file at `version` 1 holding the books; made once per process.
QString versionOneFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("version1.sqlite"));
    if (QFile::exists(path))
        return path;
    SqliteConnection c(path);
    for (const QString& statement : schemaStatementsAtVersion(1))
        c.executeScript(statement);
    // The version is stored in the file itself; it marks the schema just made as version 1, from
    // which the upgrade starts.
    c.setUserVersion(1);
    const QString text = QStringLiteral("Der kleine Fuchs lief durch den Wald und suchte den Mond. ").repeated(8);
    // One transaction holds all 6200 inserts (200 books and 6000 scenes); without it SQLite would
    // commit each row by itself.
    c.transaction([&] {
        for (int b = 0; b < kBooks; ++b) {
            const QString book = QStringLiteral("book-%1").arg(b);
            c.execute(QStringLiteral("INSERT INTO projects (id, title, author, style_prompt, created_at, updated_at) "
                                     "VALUES (?, ?, 'Ada', 'aquarell', 1700000000, 1700000000)"),
                      {book, QStringLiteral("Buch %1").arg(b)});
            for (int s = 0; s < kScenesPerBook; ++s) {
                c.execute(QStringLiteral("INSERT INTO scenes (id, project_id, sort_index, scene_text, image_file, "
                                         "updated_at) VALUES (?, ?, ?, ?, ?, 1700000000)"),
                          {QStringLiteral("%1-scene-%2").arg(book).arg(s), book, qint64(s), text,
                           QStringLiteral("scene_%1.jpg").arg(s)});
            }
        }
    });
    return path;
}

/// The same books at the current version.
QString currentFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("current.sqlite"));
    if (!QFile::exists(path)) {
        QFile::copy(versionOneFile(dir), path);
        // The returned database is dropped at the end of this statement, so the upgraded file is
        // closed before it is copied.
        AppDatabase::openFile(path);
    }
    return path;
}

void openAsAtStartUp(benchmark::State& state, const QString& source)
{
    for (auto _ : state) {
        // Opening upgrades the file in place, so each iteration needs an untouched copy; making it
        // is not timed.
        state.PauseTiming();
        QTemporaryDir documents;
        const QString live = QDir(documents.path()).filePath(QStringLiteral("nuvik.sqlite"));
        QFile::copy(source, live);
        DatabaseOpenOptions options;
        options.documentsFolder = documents.path();
        state.ResumeTiming();

        std::shared_ptr<AppDatabase> db = openNuvikDatabase(options);

        state.PauseTiming();
        // An opening that lost data must not count as a result: 200 × 30 = 6000 scenes have to be
        // there, and no file may match *.broken-*.
        const qint64 scenes =
            db->run([](SqliteConnection& c) { return std::get<qint64>(c.scalar(QStringLiteral("SELECT COUNT(*) FROM scenes"))); });
        if (scenes != kBooks * kScenesPerBook || QDir(documents.path()).entryList({QStringLiteral("*.broken-*")}).size())
            state.SkipWithError("the opening lost the books");
        // Released while the timer is paused, so that closing is not measured.
        db.reset();
        state.ResumeTiming();
    }
}

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

void BM_UpgradeVersionOneFile(benchmark::State& state)
{
    // The template is made while this argument is evaluated, before the timed loop starts.
    openAsAtStartUp(state, versionOneFile(workDir()));
}

void BM_OpenCurrentFile(benchmark::State& state)
{
    openAsAtStartUp(state, currentFile(workDir()));
}

} // namespace

BENCHMARK(BM_UpgradeVersionOneFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenCurrentFile)->Unit(benchmark::kMillisecond)->Iterations(20);
