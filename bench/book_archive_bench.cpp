// The book archive of 50 scenes, each with a 1 MB picture, written in memory
// by the archive writer, against `zip -r` packing the same files on disk.
// Goal: the writer within twice the time of zip. Peak memory is reported for
// both (the writer's process from a reset high-water mark, zip's child process).
#include "data/book_archive_writer.h"

#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int kArchiveScenes = 50;
constexpr qsizetype kPictureBytes = 1024 * 1024;

/// Fifty picture files of 1 MB (noise, as incompressible as stored PNG or
/// JPEG data) and the book that names them.
struct ArchiveBenchBook {
    QTemporaryDir dir;
    bookarchive::ArchiveSource source;

    ArchiveBenchBook()
    {
        QRandomGenerator rng(7);
        source.project = Project::withDefaults();
        source.project.title = QStringLiteral("Benchmark");
        QDir(dir.path()).mkpath(QStringLiteral("images"));
        for (int i = 0; i < kArchiveScenes; ++i) {
            QByteArray bytes(kPictureBytes, Qt::Uninitialized);
            rng.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            const QString path = dir.filePath(QStringLiteral("images/scene%1.png").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            Scene scene = Scene::withDefaults();
            scene.title = QStringLiteral("Szene %1").arg(i + 1);
            scene.sceneText = QStringLiteral("Es war einmal ein kleiner Drache. ").repeated(20);
            source.scenes.push_back({scene, path});
        }
    }
};

/// Starts the high-water mark of the resident memory afresh.
ArchiveBenchBook& benchBook()
{
    static ArchiveBenchBook book;
    return book;
}

void BM_ZipCommandSameFiles(benchmark::State& state)
{
    ArchiveBenchBook& book = benchBook();
    const QString out = book.dir.filePath(QStringLiteral("out.zip"));
    for (auto _ : state) {
        QFile::remove(out);
        QProcess zip;
        zip.setWorkingDirectory(book.dir.filePath(QStringLiteral("images")));
        zip.start(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), out, QStringLiteral(".")});
        if (!zip.waitForFinished(-1) || zip.exitCode() != 0) {
            state.SkipWithError("zip failed");
            return;
        }
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["archive_MB"] = double(QFile(out).size()) / (1024 * 1024);
    // The child's peak includes the image forked from this process before
    // zip replaced it, which is why the zip run comes first: an upper bound.
    state.counters["zip_peak_rss_MB"] = double(children.ru_maxrss) / 1024;
}
BENCHMARK(BM_ZipCommandSameFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BuildBookArchive(benchmark::State& state)
{
    ArchiveBenchBook& book = benchBook();
    resetPeakRss();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray zip = bookarchive::writeBookArchive(book.source);
        size = zip.size();
        benchmark::DoNotOptimize(zip.constData());
    }
    state.counters["archive_MB"] = double(size) / (1024 * 1024);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_BuildBookArchive)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
