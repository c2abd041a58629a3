// The storybook designer over a 150-scene book with a 3840 × 2160 picture per
// scene: a refresh of the spreads and of the grid after a book notification,
// with a cold preview cache (every page decoded anew) and a warm one, and the
// decode of one 4K JPEG and PNG at the preview's 600 px against full size.
// Peak memory is reported with each figure.
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/grid_view.h"
#include "screens/storybook_designer/spreads_view.h"
#include "services/settings/layout_prefs.h"
#include "support/bench_support.h"
#include "widgets/image_cache.h"
#include "widgets/scene_page_preview.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// Measures redrawing the designer's two views over a book of large pictures, and decoding one such
// picture on its own. One book is built on first use and shared by all the benchmarks; the view
// benchmarks differ only in the view type and in whether the image cache is emptied before each
// pass. A pass ends when the cache is idle and the view has been repainted, so decoding in the
// background is part of the time. The memory peak is reset after the book is built, which keeps
// most of the setup out of that figure.
constexpr int kDesignerBenchScenes = 150;

QByteArray designerBenchEncoded(const char* format)
{
    // Grain is drawn for 960 × 540 pixels and enlarged four times each way, which needs a
    // sixteenth of the random numbers of a full-size picture.
    QImage image = QImage::fromData(grainyPng(960, 540)).scaled(3840, 2160);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is written at quality 90; -1 leaves the other format at Qt's default.
    image.save(&buffer, format, format == QByteArrayLiteral("JPG") ? 90 : -1);
    return bytes;
}

struct DesignerBenchBook {
    // Members are destroyed from last to first, so the loaded book is released before the executor
    // and repository it was loaded with, and the folder goes last.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    LayoutPrefs prefs;
    BookEditorProvider::Ptr book;
    QString jpegPath;
    QString pngPath;

    DesignerBenchBook()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        prefs.load(QString());
        NewProject args;
        args.title = QStringLiteral("Der kleine Drache");
        for (int i = 0; i < kDesignerBenchScenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1),
                                   QStringLiteral("Es war einmal ein kleiner Drache, der am Waldrand wohnte und "
                                                  "jeden Abend die Sterne zählte. Seite %1.")
                                       .arg(i + 1),
                                   {}});
        const QString id = repo->createProject(args).id;
        // Encoded once and saved under a name of its own for each scene, so the pages refer to 150
        // names although the bytes are equal.
        const QByteArray jpeg = designerBenchEncoded("JPG");
        for (Scene scene : repo->loadScenes(id)) {
            scene.imageFile = repo->saveImageBytes(id, QStringLiteral("scene_") + scene.id, jpeg);
            repo->updateScene(scene);
        }
        jpegPath = QDir(dir.path()).filePath(QStringLiteral("decode.jpg"));
        pngPath = QDir(dir.path()).filePath(QStringLiteral("decode.png"));
        QFile j(jpegPath);
        j.open(QIODevice::WriteOnly);
        j.write(jpeg);
        j.close();
        QFile p(pngPath);
        p.open(QIODevice::WriteOnly);
        p.write(designerBenchEncoded("PNG"));
        p.close();
        // The load needs the event loop to complete, so events are processed here; a blocking wait
        // would hold up the very loop it depends on.
        auto future = BookEditorProvider::load(*repo, executor, nullptr, nullptr, id);
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        book = future.result();
    }
};

// The first call builds the book and processes events while doing so, so it needs a running
// application object. Later calls return the same book.
DesignerBenchBook& designerBenchBook()
{
    static DesignerBenchBook book;
    return book;
}

/// Decodes everything the views asked for, so a refresh is measured to the drawn pages.
void designerBenchSettle(QWidget& view)
{
    // The order matters: the first round of events lets the view lay itself out and request its
    // pictures, the wait lets the decoding finish, the second round delivers what was posted
    // meanwhile, and the repaint draws at once instead of at some later event.
    QCoreApplication::processEvents();
    ImageCache::instance().waitForIdle();
    QCoreApplication::processEvents();
    view.repaint();
}

template <class View>
void designerBenchRefresh(benchmark::State& state, bool warm)
{
    DesignerBenchBook& b = designerBenchBook();
    DesignerEnv env;
    env.prefs = &b.prefs;
    DesignerContext context(*b.book, env);
    // Comes after the shared book exists: encoding handles 3840 × 2160 images of about 33 MB each
    // at 32 bits per pixel, which would otherwise set the peak.
    resetPeakRss();
    if (warm) {
        // The view is open and every page decoded; a notification redraws it.
        View view(context);
        view.resize(1100, 760);
        view.show();
        // Fills the cache before the loop, so the timed passes start with the pages already
        // decoded.
        designerBenchSettle(view);
        for (auto _ : state) {
            emit context.changed();
            designerBenchSettle(view);
        }
    } else {
        // Nothing decoded yet: the views' first drawing decodes every page.
        for (auto _ : state) {
            state.PauseTiming();
            // The view of the previous pass is already destroyed here, as it lives inside the loop
            // body, so nothing on screen still uses the cached pictures.
            ImageCache::instance().clear();
            state.ResumeTiming();
            View view(context);
            view.resize(1100, 760);
            view.show();
            designerBenchSettle(view);
        }
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
}

void BM_SpreadsRefreshColdCache(benchmark::State& state) { designerBenchRefresh<SpreadsView>(state, false); }
void BM_SpreadsRefreshWarmCache(benchmark::State& state) { designerBenchRefresh<SpreadsView>(state, true); }
void BM_GridRefreshColdCache(benchmark::State& state) { designerBenchRefresh<GridView>(state, false); }
void BM_GridRefreshWarmCache(benchmark::State& state) { designerBenchRefresh<GridView>(state, true); }
BENCHMARK(BM_SpreadsRefreshColdCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpreadsRefreshWarmCache)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GridRefreshColdCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GridRefreshWarmCache)->Unit(benchmark::kMillisecond)->Iterations(10);

void designerBenchDecode(benchmark::State& state, bool png, bool scaled)
{
    DesignerBenchBook& b = designerBenchBook();
    const QString path = png ? b.pngPath : b.jpegPath;
    resetPeakRss();
    for (auto _ : state) {
        QImageReader reader(path);
        // This setting is static in Qt: it applies to every reader in the process, not just to
        // this one.
        reader.setAllocationLimit(ImageCache::kAllocationLimitMb);
        if (scaled) {
            // The size comes from the file's header, without decoding the pixels.
            const QSize full = reader.size();
            // Must be set before read(). The height follows the picture's proportions in whole
            // numbers: at a width of 600, 2160 × 600 / 3840 = 337.5 becomes 337.
            reader.setScaledSize(QSize(scenepage::kDecodeWidth, full.height() * scenepage::kDecodeWidth / full.width()));
        }
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
}

void BM_DecodeJpegAt600(benchmark::State& state) { designerBenchDecode(state, false, true); }
void BM_DecodeJpegFull(benchmark::State& state) { designerBenchDecode(state, false, false); }
void BM_DecodePngAt600(benchmark::State& state) { designerBenchDecode(state, true, true); }
void BM_DecodePngFull(benchmark::State& state) { designerBenchDecode(state, true, false); }
BENCHMARK(BM_DecodeJpegAt600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePngAt600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePngFull)->Unit(benchmark::kMillisecond);

} // namespace
