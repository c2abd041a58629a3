// The storage clean-up of a large book against the real repository on a
// database file: 100 scenes with 20 picture versions each (19 of them old)
// and 200 tray pictures, 2,100 deletable files in all. Three steps are
// measured apart: listing what may go (`collectCleanupImages`, which checks
// every file on disk), sorting and grouping the list as the screen shows it,
// and the screen's first layout, where only the groups in view build their
// tiles.

#include "../tests/support/event_wait.h"
#include "../tests/support/fake_image_generator.h"
#include "../tests/support/manual_timers.h"
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/cleanup/image_cleanup_screen.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Fills one book in a temporary folder and times the listing, the sorting with grouping, and the
// opening of the screen on it. The book is built by the first benchmark that asks for it and
// shared with the others, so a case must leave its pictures in place for the next. Listing answers
// through a future or a later screen update, so the cases pump the event loop until the result is
// there.
constexpr int kCleanupBenchScenes = 100;
constexpr int kCleanupBenchVersions = 20;
constexpr int kCleanupBenchTray = 200;

// Members are destroyed in reverse order, so the declaration order matters: the repository goes
// before the database it refers to, and the folder holding the database file goes last. The book
// stays below the repository, executor and timers because load was given all three.
struct CleanupBenchBook {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    ManualTimerSource timers;
    BookEditorProvider::Ptr book;

    CleanupBenchBook()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        NewProject args;
        args.title = QStringLiteral("Der große Umzug");
        for (int i = 0; i < kCleanupBenchScenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1), QStringLiteral("Text"), {}});
        const QString bookId = repo->createProject(args).id;
        const QByteArray png = FakeImageGenerator::png(16, 16, Qt::red);
        for (Scene scene : repo->loadScenes(bookId)) {
            ImageVersion last;
            for (int v = 0; v < kCleanupBenchVersions; ++v)
                last = repo->addImageVersion(bookId, scene.id, png, QStringLiteral("generate"));
            // The twentieth version becomes the scene's picture. File name and version id are set
            // together so that both name the same version; the 19 before it are what the clean-up
            // can list, 1,900 over 100 scenes.
            scene.imageFile = last.fileName;
            scene.activeImageVersionId = last.id;
            repo->updateScene(scene);
        }
        for (int i = 0; i < kCleanupBenchTray; ++i)
            repo->addImageAssetFromBytes(bookId, png, QString(), QStringLiteral("Bild %1").arg(i + 1));
        // Loaded last, once all versions and tray pictures are stored, so that the provider opens
        // the finished book.
        book = pumpUntilFinished(BookEditorProvider::load(*repo, executor, nullptr, nullptr, bookId, {}, &timers))
                   .result();
    }
    ~CleanupBenchBook() { book.reset(); }
};

CleanupBenchBook& cleanupBenchBook()
{
    static CleanupBenchBook b;
    return b;
}

void BM_CleanupCollect(benchmark::State& state)
{
    CleanupBenchBook& b = cleanupBenchBook();
    std::size_t listed = 0;
    for (auto _ : state)
        listed = pumpUntilFinished(b.book->tray().collectCleanupImages()).result().size();
    state.counters["listed"] = double(listed);
}
// Wall-clock time, because the benchmark's CPU time covers the main thread by default and would
// miss listing work done on another thread.
BENCHMARK(BM_CleanupCollect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CleanupSortAndGroup(benchmark::State& state)
{
    CleanupBenchBook& b = cleanupBenchBook();
    const std::vector<BookTrayController::CleanupImage> listed =
        pumpUntilFinished(b.book->tray().collectCleanupImages()).result();
    std::size_t groups = 0;
    for (auto _ : state) {
        // Sorting works in place, so each iteration takes a fresh copy; otherwise every run after
        // the first would sort a list already in order. The copy is part of the measured time.
        std::vector<BookTrayController::CleanupImage> items = listed;
        sortCleanupImages(items);
        groups = groupCleanupImages(items, QStringLiteral("scene")).size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["items"] = double(listed.size());
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_CleanupSortAndGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

/// From opening the screen to its first laid-out grid (listing included).
void BM_CleanupScreenFirstLayout(benchmark::State& state)
{
    CleanupBenchBook& b = cleanupBenchBook();
    int built = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        ImageCleanupScreen::Deps deps;
        deps.book = b.book;
        auto screen = std::make_unique<ImageCleanupScreen>(deps);
        screen->resize(1000, 820);
        screen->show();
        // The list is an optional that stays empty until the listing has arrived; the tile count
        // and the dereference below need it filled.
        pumpUntil([&] { return screen->items().has_value(); });
        built = screen->builtTileCount();
        items = screen->items()->size();
        state.PauseTiming();
        // Tearing down the screen is left out of the time. The events still pending are run here
        // as well, so they don't count towards the next opening.
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["items"] = double(items);
    state.counters["tiles_built"] = double(built);
}
BENCHMARK(BM_CleanupScreenFirstLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
