// Book archives against the plain ZIP tools in the same run, on the same files:
// - writing the archive of a book with 100 pictures of 1.15 MiB (about 115
//   MiB) into a file, against `zip` packing the same entries with the
//   pictures stored and the texts deflated (`zip -n .jpg:.png:.webp`);
//   goal: within 1.3 times zip;
// - importing that archive file as a new book, against `unzip` unpacking it;
//   goal: within 1.3 times unzip;
// - writing and importing a book of 1 GiB (256 pictures of 4 MiB), with the
//   peak resident memory of each from a reset high-water mark; goal: under
//   256 MiB.
// The ratios are printed as counters of the measured runs.
#include "data/app_database.h"
#include "data/book_archive_writer.h"
#include "data/drift_project_repository.h"

#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr qint64 kArchiveMiB = 1024 * 1024;

/// A book of `scenes` pictures of `pictureBytes` each (noise, as
/// incompressible as JPEG data), its archive written once, and a repository
/// to import it into.
struct ArchiveBenchBook {
    QTemporaryDir dir;
    bookarchive::ArchiveSource source;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;

    ArchiveBenchBook(int scenes, qint64 pictureBytes)
    {
        QRandomGenerator rng(7);
        source.project = Project::withDefaults();
        source.project.title = QStringLiteral("Benchmark");
        QDir(dir.path()).mkpath(QStringLiteral("pictures"));
        QByteArray bytes(pictureBytes, Qt::Uninitialized);
        for (int i = 0; i < scenes; ++i) {
            rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            const QString path = dir.filePath(QStringLiteral("pictures/scene%1.jpg").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            Scene scene = Scene::withDefaults();
            scene.id = QStringLiteral("s%1").arg(i);
            scene.title = QStringLiteral("Szene %1").arg(i + 1);
            scene.sceneText = QStringLiteral("Es war einmal ein kleiner Drache. ").repeated(20);
            source.scenes.push_back({scene, path});
        }
        db = AppDatabase::openFile(dir.filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, dir.filePath(QStringLiteral("images")));
        bookarchive::writeBookArchiveFile(source, archivePath());
    }

    QString archivePath() const { return dir.filePath(QStringLiteral("book.zip")); }
    QString outPath() const { return dir.filePath(QStringLiteral("out.zip")); }
};

ArchiveBenchBook& archiveBenchBook()
{
    static ArchiveBenchBook book(100, kArchiveMiB * 115 / 100);
    return book;
}

bool runArchiveTool(const QString& program, const QStringList& args, const QString& workingDir = {})
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void removeArchiveTree(const QString& path) { QDir(path).removeRecursively(); }

/// Mean seconds of the anchors, for the ratios of the runs after them.
double g_zipSeconds = 0;
double g_unzipSeconds = 0;

void BM_ZipPicturesStored(benchmark::State& state)
{
    ArchiveBenchBook& book = archiveBenchBook();
    // The very entries of the book's archive, unpacked once, packed again by zip.
    const QString tree = book.dir.filePath(QStringLiteral("tree"));
    removeArchiveTree(tree);
    if (!runArchiveTool(QStringLiteral("unzip"), {QStringLiteral("-q"), book.archivePath(), QStringLiteral("-d"), tree})) {
        state.SkipWithError("unzip failed");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        QFile::remove(book.outPath());
        QElapsedTimer t;
        t.start();
        if (!runArchiveTool(QStringLiteral("zip"),
                            {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-n"),
                             QStringLiteral(".jpg:.jpeg:.png:.webp"), book.outPath(), QStringLiteral(".")},
                            tree)) {
            state.SkipWithError("zip failed");
            return;
        }
        seconds += t.nsecsElapsed() / 1e9;
    }
    g_zipSeconds = seconds / double(state.iterations());
    state.counters["archive_MiB"] = double(QFile(book.outPath()).size()) / kArchiveMiB;
}
BENCHMARK(BM_ZipPicturesStored)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteBookArchiveFile(benchmark::State& state)
{
    ArchiveBenchBook& book = archiveBenchBook();
    double seconds = 0;
    for (auto _ : state) {
        QFile::remove(book.outPath());
        QElapsedTimer t;
        t.start();
        bookarchive::writeBookArchiveFile(book.source, book.outPath());
        seconds += t.nsecsElapsed() / 1e9;
    }
    state.counters["archive_MiB"] = double(QFile(book.outPath()).size()) / kArchiveMiB;
    if (g_zipSeconds > 0)
        state.counters["ratio_to_zip"] = seconds / double(state.iterations()) / g_zipSeconds;
}
BENCHMARK(BM_WriteBookArchiveFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Unzip(benchmark::State& state)
{
    ArchiveBenchBook& book = archiveBenchBook();
    const QString tree = book.dir.filePath(QStringLiteral("unzipped"));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeArchiveTree(tree);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        if (!runArchiveTool(QStringLiteral("unzip"), {QStringLiteral("-q"), book.archivePath(), QStringLiteral("-d"), tree})) {
            state.SkipWithError("unzip failed");
            return;
        }
        seconds += t.nsecsElapsed() / 1e9;
    }
    removeArchiveTree(tree);
    g_unzipSeconds = seconds / double(state.iterations());
}
BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportBookArchiveFile(benchmark::State& state)
{
    ArchiveBenchBook& book = archiveBenchBook();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const Project p = book.repo->importProjectArchiveFile(book.archivePath());
        seconds += t.nsecsElapsed() / 1e9;
        state.PauseTiming();
        book.repo->deleteProject(p.id);
        state.ResumeTiming();
    }
    if (g_unzipSeconds > 0)
        state.counters["ratio_to_unzip"] = seconds / double(state.iterations()) / g_unzipSeconds;
}
BENCHMARK(BM_ImportBookArchiveFile)->Unit(benchmark::kMillisecond)->Iterations(5);

ArchiveBenchBook& gibBenchBook()
{
    static ArchiveBenchBook book(256, 4 * kArchiveMiB);
    return book;
}

void BM_WriteOneGibBook(benchmark::State& state)
{
    ArchiveBenchBook& book = gibBenchBook();
    resetPeakRss();
    for (auto _ : state)
        bookarchive::writeBookArchiveFile(book.source, book.outPath());
    state.counters["archive_MiB"] = double(QFile(book.outPath()).size()) / kArchiveMiB;
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
    QFile::remove(book.outPath());
}
BENCHMARK(BM_WriteOneGibBook)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportOneGibBook(benchmark::State& state)
{
    ArchiveBenchBook& book = gibBenchBook();
    resetPeakRss();
    for (auto _ : state) {
        const Project p = book.repo->importProjectArchiveFile(book.archivePath());
        state.PauseTiming();
        book.repo->deleteProject(p.id);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
}
BENCHMARK(BM_ImportOneGibBook)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
