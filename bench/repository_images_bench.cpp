// Scene image versions stored lossy: 1,000 PNG pictures of about 1 MB each,
// spread over 100 scenes, re-encoded as JPEG on the way in, then listed.
#include "data/app_database.h"
#include "data/drift_project_repository.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// Measures adding scene image versions with the lossy option, and listing the versions of every
// scene. Both benchmarks work on a Library, a temporary database and image folder holding one book
// with 100 scenes. Adding builds a new Library per iteration with the clock stopped, while listing
// fills one Library beforehand and only reads it in the loop. Images are dealt out in turn by i %
// kScenes, so each scene ends up with 10 versions.
constexpr int kScenes = 100;
constexpr int kImages = 1000;

/// A PNG of about 1 MB.
QByteArray megabytePng() { return grainyPng(860, 860); }

// Member order matters, since destruction runs backwards: the repository goes before the database
// it was built on, and the folder is removed last, after the database in it is closed.
struct Library {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    Project book;
    std::vector<Scene> scenes;

    Library()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("nuvik.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        NewProject args;
        args.title = QStringLiteral("Benchmark");
        // One draft per wanted scene; the benchmarks index scenes up to kScenes - 1.
        for (int i = 0; i < kScenes; ++i)
            args.drafts.push_back({QString(), QStringLiteral("Seite %1").arg(i), QString()});
        book = repo->createProject(args);
        scenes = repo->loadScenes(book.id);
    }
};

void BM_AddLossyImageVersions(benchmark::State& state)
{
    const QByteArray png = megabytePng();
    for (auto _ : state) {
        state.PauseTiming();
        Library lib;
        state.ResumeTiming();
        ImageVersionOptions options;
        options.lossy = true;
        for (int i = 0; i < kImages; ++i)
            lib.repo->addImageVersion(lib.book.id, lib.scenes[size_t(i % kScenes)].id, png,
                                      QStringLiteral("generate"), options);
        state.PauseTiming();
        // Counting the versions back happens off the clock and shows that all 1,000 were recorded.
        size_t listed = 0;
        for (const Scene& s : lib.scenes)
            listed += lib.repo->loadImageVersions(s.id).size();
        if (listed != size_t(kImages))
            state.SkipWithError("wrong number of versions listed");
        state.ResumeTiming();
    }
    state.counters["png_bytes"] = double(png.size());
    // The rate is images per second and kInvert turns it over: 1,000 images in 20 s are 50 per
    // second, shown as 0.02 s per image.
    state.counters["s_per_image"] =
        benchmark::Counter(double(kImages) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
// One iteration already adds 1,000 images, so it is not repeated; wall-clock time also covers
// waiting for the disk.
BENCHMARK(BM_AddLossyImageVersions)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListImageVersions(benchmark::State& state)
{
    Library lib;
    // One byte per version is enough here, because this setup is not timed and the loop only
    // lists.
    for (int i = 0; i < kImages; ++i)
        lib.repo->addImageVersion(lib.book.id, lib.scenes[size_t(i % kScenes)].id, QByteArray("x"),
                                  QStringLiteral("generate"));
    for (auto _ : state) {
        size_t listed = 0;
        for (const Scene& s : lib.scenes)
            listed += lib.repo->loadImageVersions(s.id).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ListImageVersions)->Unit(benchmark::kMillisecond);

} // namespace
