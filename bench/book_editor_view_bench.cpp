// The book editor page over a 200- and a 300-scene book with a picture per
// scene: the time from opening the page to the shown editor, the time from one
// keystroke in a scene's text to the repainted tile, and the peak memory.
// The page is shown under the program's theme (its application style sheet),
// and beside it, as anchors, without an application style sheet and under a
// one-rule sheet that styles none of its widgets. The first page of the
// process, which also pays for what is made once and kept, is measured on
// its own.
// Then a 100-scene illustrated book with 2048² JPEG pictures, every scene
// made current in turn: the peak resident memory (goal: under 400 MiB).
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/book_editor/book_editor_view.h"
#include "services/settings/layout_prefs.h"
#include "support/bench_support.h"
#include "theme/app_theme.h"
#include "widgets/image_cache.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

constexpr int kViewBenchScenes = 300;

struct ViewBenchBook {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    LayoutPrefs prefs;
    QString bookId;

    explicit ViewBenchBook(int scenes = kViewBenchScenes, QByteArray picture = {}, bool jpeg = false)
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        prefs.load(QString());
        prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
        NewProject args;
        args.title = QStringLiteral("Der kleine Drache");
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({QStringLiteral("Seite %1").arg(i + 1),
                                   QStringLiteral("Es war einmal ein kleiner Drache, Seite %1.").arg(i + 1),
                                   QStringLiteral("Ein Drache am Waldrand")});
        bookId = repo->createProject(args).id;
        if (picture.isEmpty())
            picture = grainyPng(512, 512);
        for (Scene scene : repo->loadScenes(bookId)) {
            scene.imageFile = repo->saveImageBytes(bookId, QStringLiteral("scene_") + scene.id, picture, jpeg);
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

ViewBenchBook& viewBenchBook(int scenes = kViewBenchScenes)
{
    static std::map<int, std::unique_ptr<ViewBenchBook>> books;
    auto& book = books[scenes];
    if (!book)
        book = std::make_unique<ViewBenchBook>(scenes);
    return *book;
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

/// How the page is styled. The program sets its look (palette, font and the
/// style that draws the controls' shapes) once, before any page is shown, and
/// every widget the page builds is polished under it.
enum PageLook : int {
    /// The program's palette and font on plain Fusion: the anchor, the page
    /// without the program's shapes.
    plainLook = 0,
    /// The program's own look.
    programLook = 1,
    /// The program's look under a one-rule application style sheet that
    /// matches none of the page's widgets: what the style sheet machinery
    /// costs by its presence alone, whatever its rules.
    oneRuleSheet = 2,
};

void useProgramTheme(PageLook look = programLook)
{
    static int applied = -1;
    if (applied == look)
        return;
    applied = look;
    applyAppTheme(*qApp, AppTheme::light(0xFF6750A4, QStringLiteral("Nunito")));
    if (look == plainLook)
        clearAppTheme(*qApp);
    if (look == oneRuleSheet)
        qApp->setStyleSheet(QStringLiteral("QDialog { background: palette(window); }"));
}

/// Counts the paints of one page's editor view, which exists once the book is open.
class ViewPaintWatch : public QObject {
public:
    explicit ViewPaintWatch(const BookEditorScreen& page) : m_page(page) { qApp->installEventFilter(this); }
    ~ViewPaintWatch() override { qApp->removeEventFilter(this); }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == m_page.view())
            ++m_paints;
        return false;
    }

private:
    const BookEditorScreen& m_page;
    int m_paints = 0;
};

void BM_ShowBookEditor(benchmark::State& state)
{
    useProgramTheme(PageLook(state.range(1)));
    ViewBenchBook& book = viewBenchBook(int(state.range(0)));
    for (auto _ : state) {
        auto page = std::make_unique<BookEditorScreen>(book.deps(), book.bookId, false, false);
        page->resize(1400, 900);
        page->show();
        // Shown: the open book's editor laid out and painted once. What the
        // event loop still holds for the page (layouts, the paint of the shown
        // editor) runs here; only an editor the loop has not painted yet is
        // painted by hand.
        ViewPaintWatch painted(*page);
        pumpViewBenchUntil([&] { return !page->isLoading(); });
        QCoreApplication::sendPostedEvents();
        if (painted.paints() == 0)
            page->repaint();
        state.PauseTiming();
        page.reset();
        pumpViewBenchUntil([&] { return book.executor.run([] {}).isFinished(); });
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
}
// The first page shown in the process also pays for what is made once and
// kept (fonts, icons, pictures, style rules): one run, before the others.
BENCHMARK(BM_ShowBookEditor)
    ->Name("BM_ShowBookEditorFirstInProcess")
    ->Args({200, programLook})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The goal (under 50 ms) is for 200 scenes; the 300 of the other figures show how it grows.
BENCHMARK(BM_ShowBookEditor)
    ->ArgNames({"scenes", "themed"})
    ->Args({200, programLook})
    ->Args({kViewBenchScenes, programLook})
    ->Args({200, plainLook})
    ->Args({kViewBenchScenes, plainLook})
    ->Args({200, oneRuleSheet})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_KeystrokeToRepaintedTile(benchmark::State& state)
{
    useProgramTheme();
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
        holder.texts().updateSceneText(id, QStringLiteral("Es war einmal %1").arg(++n));
        QCoreApplication::processEvents();
        page->view()->sceneList()->repaint();
    }
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
    page.reset();
}
BENCHMARK(BM_KeystrokeToRepaintedTile)->Unit(benchmark::kMicrosecond);

/// A photo-like 2048² JPEG, as an illustration comes from the image service.
QByteArray illustrationJpeg()
{
    const QImage grain = QImage::fromData(grainyPng(2048, 2048));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    grain.save(&buffer, "JPEG", 90);
    return out;
}

void BM_EveryIllustratedSceneMadeCurrent(benchmark::State& state)
{
    useProgramTheme();
    // The toolkit's pixmaps get their share of the one picture budget, as at the program's start.
    ImageCache::applyPixmapCacheShare();
    static ViewBenchBook book(100, illustrationJpeg(), true);
    for (auto _ : state) {
        ImageCache::instance().clear();
        const int decodesBefore = ImageCache::instance().decodeCount();
        resetPeakRss();
        auto page = std::make_unique<BookEditorScreen>(book.deps(), book.bookId, false, false);
        page->resize(1400, 900);
        page->show();
        pumpViewBenchUntil([&] { return !page->isLoading(); });
        for (const Scene& scene : page->book()->scenes()) {
            page->view()->selectScene(scene.id);
            // The scene's pictures decoded and shown before the next one.
            for (int i = 0; i < 3; ++i) {
                ImageCache::instance().waitForIdle();
                QCoreApplication::processEvents();
            }
            page->repaint();
        }
        state.counters["peak_rss_MiB"] = peakRssMegabytes();
        state.counters["cache_MiB"] = double(ImageCache::instance().byteCount()) / (1024 * 1024);
        // That the pictures were really decoded: thumbnails and the current scene's picture.
        state.counters["decodes"] = ImageCache::instance().decodeCount() - decodesBefore;
        state.PauseTiming();
        page.reset();
        pumpViewBenchUntil([&] { return book.executor.run([] {}).isFinished(); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EveryIllustratedSceneMadeCurrent)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
