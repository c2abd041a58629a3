// The home shelf over 10,000 books, as the window shows it (1600 × 1000):
// - the time from an empty window to an idle, painted shelf (the list read
//   from the database, the screen built, shown and laid out), against the
//   bare read of the same 10,000 summaries from the repository;
// - its peak memory;
// - one search keystroke (the filter once the typing paused, the shelf
//   rebuilt and repainted), against the filter step of the shelf's model
//   alone.
// Each case prints its ratio to the anchor and the peak RSS.
#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/home_shelf_model.h"
#include "providers/project_list_provider.h"
#include "screens/home/home_screen.h"
#include "services/settings/layout_prefs.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr int kShelfScreenBooks = 10000;

struct ShelfScreenLibrary {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    RepositoryExecutor executor;
    LayoutPrefs prefs;

    ShelfScreenLibrary()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("bilvaro.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(*db, QDir(dir.path()).filePath(QStringLiteral("images")));
        // The list's live query runs on the repository's worker, as in the program.
        repo->changeNotifier().setExecutor(&executor);
        prefs.load(dir.path());
        prefs.setFlag(QStringLiteral("seen.welcome"), true);
        static const char* const words[] = {"Rasko", "Äpfel", "Mond", "Zirkus", "Wolke", "Dackel",
                                            "See",   "Drache", "Igel", "Schnee", "Ente", "Garten"};
        for (int i = 0; i < kShelfScreenBooks; ++i) {
            NewProject args;
            args.title = QStringLiteral("%1 und %2 %3")
                             .arg(QString::fromUtf8(words[i % 12]), QString::fromUtf8(words[(i * 7) % 12]))
                             .arg(i);
            args.author = QStringLiteral("Autorin %1").arg(i % 40);
            repo->createProject(args);
        }
    }

    static ShelfScreenLibrary& get()
    {
        static ShelfScreenLibrary library;
        return library;
    }
};

/// Runs the event loop until nothing is left to do: the list's load on the
/// worker answered, the posted layouts and deferred builds ran.
template <class Done>
void shelfSettle(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

HomeDeps shelfDeps(ShelfScreenLibrary& lib, ProjectListProvider& projects)
{
    HomeDeps deps;
    deps.projects = &projects;
    deps.prefs = &lib.prefs;
    deps.repository = lib.repo.get();
    deps.executor = &lib.executor;
    return deps;
}

double g_listReadSeconds = 0;
double g_filterSeconds = 0;

void BM_ShelfListRead(benchmark::State& state)
{
    ShelfScreenLibrary& lib = ShelfScreenLibrary::get();
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        benchmark::DoNotOptimize(lib.repo->loadProjectSummaries());
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        g_listReadSeconds = clock.nsecsElapsed() / 1e9;
    }
}

void BM_ShelfToIdle(benchmark::State& state)
{
    ShelfScreenLibrary& lib = ShelfScreenLibrary::get();
    resetPeakRss();
    QElapsedTimer clock;
    double seconds = 0;
    for (auto _ : state) {
        clock.start();
        {
            ProjectListProvider projects(*lib.repo);
            HomeScreen home(shelfDeps(lib, projects), {});
            home.resize(1600, 1000);
            home.show();
            shelfSettle([&] { return !projects.loading() && home.bodyKind() == QLatin1String("shelf"); });
            home.repaint();
            seconds = clock.nsecsElapsed() / 1e9;
            state.SetIterationTime(seconds);
            state.counters["cards_built"] = double(home.cards().size());
            state.counters["books"] = double(home.titles().size());
            projects.dispose();
        }
        // The live query's first run may still read on the worker; the next
        // start must not queue behind it (untimed: the clock stopped above).
        lib.executor.waitForIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["peak_rss_mib"] = peakRssMegabytes();
    if (g_listReadSeconds > 0)
        state.counters["x_list_read"] = seconds / g_listReadSeconds;
}

void BM_ShelfFilterStep(benchmark::State& state)
{
    ShelfScreenLibrary& lib = ShelfScreenLibrary::get();
    const std::vector<ProjectSummary> books = lib.repo->loadProjectSummaries();
    HomeShelfModel model;
    // The screen folds the list's search texts once, when the list arrives.
    model.index(books);
    QElapsedTimer clock;
    int i = 0;
    for (auto _ : state) {
        model.query = (i++ % 2) ? QStringLiteral("mond und") : QStringLiteral("mond un");
        clock.start();
        benchmark::DoNotOptimize(model.shelf(books));
        g_filterSeconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(g_filterSeconds);
    }
}

void BM_ShelfKeystroke(benchmark::State& state)
{
    ShelfScreenLibrary& lib = ShelfScreenLibrary::get();
    ProjectListProvider projects(*lib.repo);
    auto home = std::make_unique<HomeScreen>(shelfDeps(lib, projects));
    home->resize(1600, 1000);
    home->show();
    shelfSettle([&] { return !projects.loading() && home->bodyKind() == QLatin1String("shelf"); });
    QElapsedTimer clock;
    double seconds = 0;
    int i = 0;
    for (auto _ : state) {
        // One more or one less letter, as typing and correcting do.
        const QString query = (i++ % 2) ? QStringLiteral("mond und") : QStringLiteral("mond un");
        clock.start();
        home->setQuery(query);
        QCoreApplication::sendPostedEvents();
        home->repaint();
        seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["shown"] = double(home->titles().size());
    state.counters["cards_built"] = double(home->cards().size());
    if (g_filterSeconds > 0)
        state.counters["x_filter_step"] = seconds / g_filterSeconds;
    home.reset();
    projects.dispose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

BENCHMARK(BM_ShelfListRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShelfToIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShelfFilterStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ShelfKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
