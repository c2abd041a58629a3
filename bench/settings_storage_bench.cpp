// The image storage card over a large images root: 300 book folders of 60
// files each (18,000 files). Times the disk walk of the usage on its own, and
// the card from construction until its first paint with the usage shown.

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "screens/settings/settings_storage_card.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures how long it takes to add up the image folders of a large repository, first by a direct
// call and then through the settings card that shows the result. Both benchmarks share one file
// tree, built on first use and only read afterwards. The card gets its figures while events are
// processed, so its benchmark pumps the event loop until they are there and then forces a paint.
constexpr int kBooks = 300;
constexpr int kFilesPerBook = 60;

/// A repository with 300 books whose folders hold 60 files each (1 to 4 KB).
struct LargeRoot {
    QTemporaryDir dir;
    // The repository is built on *db, so db must be declared before repo and outlive it.
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    std::unique_ptr<DriftProjectRepository> repo;

    LargeRoot()
    {
        const QString root = dir.filePath(QStringLiteral("bilder"));
        repo = std::make_unique<DriftProjectRepository>(*db, root);
        for (int b = 0; b < kBooks; ++b) {
            NewProject args;
            args.title = QStringLiteral("Buch %1").arg(b);
            const QString folder = repo->imagesDirectory(repo->createProject(args).id);
            for (int f = 0; f < kFilesPerBook; ++f) {
                QFile file(folder + QStringLiteral("/bild_%1.jpg").arg(f));
                // Sizes vary from 1024 to 4095 bytes but are the same in every run: book 0, file 1
                // gets 1024 + 17 = 1041 bytes.
                if (file.open(QIODevice::WriteOnly))
                    file.write(QByteArray(1024 + (b * 31 + f * 17) % 3072, 'x'));
            }
        }
    }
};

// Built once, on the first call. Callers fetch it before their timing loop, so writing the files
// is never measured.
LargeRoot& largeRoot()
{
    static LargeRoot root;
    return root;
}

void BM_ImageStorageUsage(benchmark::State& state)
{
    LargeRoot& root = largeRoot();
    qint64 total = 0;
    for (auto _ : state) {
        total = root.repo->imageStorageUsage().totalBytes;
        benchmark::DoNotOptimize(total);
    }
    state.counters["folders"] = kBooks;
    state.counters["files"] = kBooks * kFilesPerBook;
    state.counters["MiB"] = double(total) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImageStorageUsage)->Unit(benchmark::kMillisecond);

void BM_StorageCardFirstPaint(benchmark::State& state)
{
    LargeRoot& root = largeRoot();
    RepositoryExecutor executor;
    InMemorySecureStore store;
    SettingsService settings(*root.db, store);
    for (auto _ : state) {
        StorageCardDeps deps;
        deps.repository = root.repo.get();
        deps.executor = &executor;
        deps.settings = &settings;
        deps.suggestions = [] { return QList<StoragePathOption>{}; };
        StorageCard card(deps);
        card.resize(720, 900);
        card.show();
        // All three conditions must hold before the card counts as filled. Each call handles
        // events for about 1 ms at most, so the conditions are checked again soon after a result
        // arrives.
        while (!card.usage() || card.isUsageLoading() || !card.currentPath())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        card.repaint();
        benchmark::DoNotOptimize(card.usageRows().size());
    }
    // Lets outstanding work finish while the settings and the store, destroyed after the executor,
    // still exist.
    executor.waitForIdle();
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
}
BENCHMARK(BM_StorageCardFirstPaint)->Unit(benchmark::kMillisecond);

} // namespace
