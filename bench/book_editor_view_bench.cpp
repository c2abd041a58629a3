// The book editor page over a 300-scene book with a picture per scene: the
// time from opening the page to the shown editor, the time from one
// keystroke in a scene's text to the repainted tile, and the peak memory.
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/book_editor_view.h"
#include "services/settings/layout_prefs.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr int kViewBenchScenes = 300;

struct ViewBenchBook {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    LayoutPrefs prefs;
    QString bookId;

    ViewBenchBook()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        prefs.load(QString());
        prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
        NewProject args;
        args.title = QStringLiteral("Der kleine Drache");
        for (int i = 0; i < kViewBenchScenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1),
                                   QStringLiteral("Es war einmal ein kleiner Drache, Seite %1.").arg(i + 1),
                                   QStringLiteral("Ein Drache am Waldrand")});
        bookId = repo->createProject(args).id;
        const QByteArray png = grainyPng(512, 512);
        for (Scene scene : repo->loadScenes(bookId)) {
            scene.imageFile = repo->saveImageBytes(bookId, QStringLiteral("scene_") + scene.id, png);
            repo->updateScene(scene);
        }
    }

    BookEditorDeps deps()
    {
        BookEditorDeps d;
        d.repository = repo.get();
        d.executor = &executor;
        d.prefs = &prefs;
        return d;
    }
};

ViewBenchBook& viewBenchBook()
{
    static ViewBenchBook book;
    return book;
}

void pumpViewBenchUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    QCoreApplication::processEvents();
}

void BM_ShowBookEditor(benchmark::State& state)
{
    ViewBenchBook& book = viewBenchBook();
    for (auto _ : state) {
        auto page = std::make_unique<BookEditorScreen>(book.deps(), book.bookId, false, false);
        page->resize(1400, 900);
        page->show();
        pumpViewBenchUntil([&] { return !page->isLoading(); });
        page->repaint();
        state.PauseTiming();
        page.reset();
        pumpViewBenchUntil([&] { return book.executor.run([] {}).isFinished(); });
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
}
BENCHMARK(BM_ShowBookEditor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KeystrokeToRepaintedTile(benchmark::State& state)
{
    ViewBenchBook& book = viewBenchBook();
    auto page = std::make_unique<BookEditorScreen>(book.deps(), book.bookId, false, false);
    page->resize(1400, 900);
    page->show();
    pumpViewBenchUntil([&] { return !page->isLoading(); });
    page->repaint();
    BookEditorProvider& holder = *page->book();
    const QString id = holder.scenes().front().id;
    int n = 0;
    for (auto _ : state) {
        holder.updateSceneText(id, QStringLiteral("Es war einmal %1").arg(++n));
        QCoreApplication::processEvents();
        page->view()->sceneList()->repaint();
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
    page.reset();
}
BENCHMARK(BM_KeystrokeToRepaintedTile)->Unit(benchmark::kMicrosecond);

} // namespace
