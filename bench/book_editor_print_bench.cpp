// Preparing a book for print against the real repository on a database file.
// Planning the print render of a book of 200 scenes measures every picture
// from its encoded header (no decoding); converting the PNG versions of a
// book to JPEG re-encodes 100 pictures of 2 megapixels in print quality and
// reports the bytes saved.

#include "data/app_database.h"
#include "../tests/support/event_wait.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_print_controller.h"
#include "support/bench_support.h"

#include "../tests/support/fake_image_generator.h"
#include "../tests/support/manual_timers.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kPrintBenchScenes = 200;
constexpr int kJpgBenchScenes = 20;
constexpr int kJpgBenchVersionsPerScene = 5;

template <class T>
QFuture<T> awaitPrintBench(QFuture<T> future)
{
    return pumpUntilFinished(std::move(future));
}

/// A picture of about two megapixels (1632 x 1224), photo-like.
QByteArray twoMegapixelPng() { return grainyPng(1632, 1224, 11); }

/// One book on its own database file, opened and kept open.
struct PrintBenchBook {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    ManualTimerSource timers;
    BookEditorProvider::Ptr book;
    QString bookId;

    explicit PrintBenchBook(int scenes)
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        NewProject args;
        args.title = QStringLiteral("Der kleine Drache");
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1), QStringLiteral("Text %1").arg(i + 1), {}});
        bookId = repo->createProject(args).id;
    }
    void open()
    {
        book = awaitPrintBench(BookEditorProvider::load(*repo, executor, nullptr, nullptr, bookId, {}, &timers))
                   .result();
    }
    ~PrintBenchBook() { book.reset(); }
};

/// 200 scenes whose pictures alternate between print-ready and too small,
/// with a cover; the page is A4.
PrintBenchBook& planBenchBook()
{
    static PrintBenchBook b(kPrintBenchScenes);
    static bool ready = false;
    if (!ready) {
        ready = true;
        const QByteArray sharp = FakeImageGenerator::png(2480, 3508, Qt::darkGreen);
        const QByteArray small = FakeImageGenerator::png(1024, 1536, Qt::darkBlue);
        int i = 0;
        for (Scene scene : b.repo->loadScenes(b.bookId)) {
            const ImageVersion v =
                b.repo->addImageVersion(b.bookId, scene.id, (i++ % 2) ? sharp : small, QStringLiteral("generate"));
            scene.imageFile = v.fileName;
            scene.activeImageVersionId = v.id;
            b.repo->updateScene(scene);
        }
        Project project = *b.repo->loadProject(b.bookId);
        project.pageFormat = QStringLiteral("a4");
        project.coverImageFile =
            b.repo->addAssetImageVersion(b.bookId, QStringLiteral("cover"), small, QStringLiteral("generate")).fileName;
        b.repo->updateProject(project);
        b.open();
    }
    return b;
}

void BM_PlanPrintRender(benchmark::State& state)
{
    PrintBenchBook& b = planBenchBook();
    int planned = 0;
    int readyCount = 0;
    for (auto _ : state) {
        const PrintRenderPlan plan = awaitPrintBench(b.book->print().planPrintRender()).result();
        planned = int(plan.items.size());
        readyCount = plan.alreadyOk;
    }
    if (planned != kPrintBenchScenes / 2 + 1)
        state.SkipWithError("unexpected plan");
    state.counters["scenes"] = kPrintBenchScenes;
    state.counters["planned"] = planned;
    state.counters["ready"] = readyCount;
}
BENCHMARK(BM_PlanPrintRender)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Each iteration converts 100 fresh PNG versions (20 scenes x 5); storing
/// them is not timed.
void BM_ConvertAllPngVersionsToJpg(benchmark::State& state)
{
    static PrintBenchBook b(kJpgBenchScenes);
    if (!b.book)
        b.open();
    static const QByteArray png = twoMegapixelPng();
    BookPrintController::JpgConversion last;
    qint64 pngBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pngBytes = 0;
        for (const Scene& scene : b.book->scenes())
            for (int v = 0; v < kJpgBenchVersionsPerScene; ++v) {
                b.repo->addImageVersion(b.bookId, scene.id, png, QStringLiteral("generate"));
                pngBytes += png.size();
            }
        state.ResumeTiming();
        last = awaitPrintBench(b.book->print().convertAllPngVersionsToJpg()).result();
    }
    if (last.converted != kJpgBenchScenes * kJpgBenchVersionsPerScene)
        state.SkipWithError("not every version was converted");
    state.counters["versions"] = last.converted;
    state.counters["png_MiB"] = double(pngBytes) / (1024.0 * 1024.0);
    state.counters["saved_MiB"] = double(last.bytesSaved) / (1024.0 * 1024.0);
    state.counters["saved_pct"] = pngBytes > 0 ? 100.0 * double(last.bytesSaved) / double(pngBytes) : 0;
}
BENCHMARK(BM_ConvertAllPngVersionsToJpg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
