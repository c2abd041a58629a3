// Record writes and reads on a fresh database file: scenes inserted in one
// transaction, read back per book, and whole book rows replaced.
#include "data/app_database.h"
#include "data/schema/record_ops.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Times the record layer on a database file in a temporary folder: bulk scene inserts, reads per
// book and whole-row replacement. Each Fixture opens its own database and stores 100 books; the
// scenes carry the ids of those books, so fillScenes builds on what the constructor wrote. Setup
// stays out of the figures, either ahead of the timing loop or between PauseTiming and
// ResumeTiming.
constexpr int kBooks = 100;
constexpr int kScenesPerBook = 100;

Project book(int i)
{
    Project p = Project::withDefaults();
    p.id = QStringLiteral("book-%1").arg(i);
    p.title = QStringLiteral("Buch %1").arg(i);
    p.createdAt = p.updatedAt = DateTime::now();
    return p;
}

Scene scene(int book, int i)
{
    Scene s = Scene::withDefaults();
    s.id = QStringLiteral("scene-%1-%2").arg(book).arg(i);
    // Has to be spelled exactly as book() spells its id, since the read per book finds scenes by
    // this text.
    s.projectId = QStringLiteral("book-%1").arg(book);
    s.sortIndex = i;
    s.sceneText = QStringLiteral("Es war einmal ein kleiner Drache, der nicht fliegen konnte. Seite %1.").arg(i);
    s.updatedAt = DateTime::now();
    return s;
}

struct Fixture {
    // Declared before db and so destroyed after it: the database object is gone before its folder
    // is removed.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    Fixture()
    {
        db = AppDatabase::openFile(QDir(dir.path()).filePath(QStringLiteral("nuvik.sqlite")));
        auto& c = db->connection();
        c.transaction([&] {
            for (int b = 0; b < kBooks; ++b)
                records::insert(c, book(b));
        });
    }
    void fillScenes()
    {
        auto& c = db->connection();
        c.transaction([&] {
            for (int b = 0; b < kBooks; ++b)
                for (int i = 0; i < kScenesPerBook; ++i)
                    records::insert(c, scene(b, i));
        });
    }
};

void BM_InsertScenesInOneTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        // Every pass needs a new database, because fillScenes writes the same 10,000 ids each
        // time. Building it and its books is not timed.
        state.PauseTiming();
        Fixture f;
        state.ResumeTiming();
        f.fillScenes();
    }
    // An inverted rate is time divided by count: three passes count 3 × 10,000 = 30,000 scenes, so
    // the figure is the time for one scene.
    state.counters["per_scene_us"] = benchmark::Counter(
        static_cast<double>(kBooks * kScenesPerBook) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InsertScenesInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadScenesByBook(benchmark::State& state)
{
    Fixture f;
    f.fillScenes();
    auto& c = f.db->connection();
    size_t total = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBooks; ++b) {
            const auto rows = records::select(c, f.db->scenes(),
                                              QStringLiteral("WHERE \"project_id\" = ? ORDER BY \"sort_index\""),
                                              {QStringLiteral("book-%1").arg(b)});
            total += rows.size();
        }
    }
    benchmark::DoNotOptimize(total);
    state.counters["per_scene_us"] = benchmark::Counter(
        static_cast<double>(kBooks * kScenesPerBook) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadScenesByBook)->Unit(benchmark::kMillisecond);

void BM_ReplaceBookRows(benchmark::State& state)
{
    Fixture f;
    auto& c = f.db->connection();
    std::vector<Project> books;
    for (int b = 0; b < kBooks; ++b)
        books.push_back(book(b));
    for (auto _ : state) {
        c.transaction([&] {
            for (int n = 0; n < 1000; ++n) {
                // A copy, so the templates stay unchanged. With 100 books, each row is replaced
                // ten times per transaction: book 0 at n = 0, 100 and so on to 900, ending as
                // "Titel 900".
                Project p = books[static_cast<size_t>(n % kBooks)];
                p.title = QStringLiteral("Titel %1").arg(n);
                p.updatedAt = DateTime::now();
                records::replace(c, p);
            }
        });
    }
    state.counters["per_row_us"] = benchmark::Counter(1000.0 * state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplaceBookRows)->Unit(benchmark::kMillisecond);

} // namespace
