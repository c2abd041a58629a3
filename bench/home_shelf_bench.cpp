// The shelf's model step, run on every keystroke in the search field and on
// every change of filter, sort or grouping: filter, sort and group 1,000 book
// summaries. Each case prints its mean time per run.

#include "providers/home_shelf_model.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times HomeShelfModel::shelf under four pairings of group and sort, one of them with a search
// text. Each case goes through runShelf, which builds the books and sets up one model before the
// timed loop, then calls shelf again and again on the same list. The books are computed from their
// index alone, so every case sees identical input.
constexpr int kShelfBooks = 1000;

std::vector<ProjectSummary> shelfBooks()
{
    static const char* const words[] = {"Rasko", "Äpfel", "Mond", "Zirkus", "Wolke", "Dackel", "See", "Drache",
                                        "Igel", "Schnee", "Ente", "Garten"};
    static const char* const statuses[] = {"draft", "inProgress", "editing", "done", "published", "unbekannt"};
    std::vector<ProjectSummary> books;
    books.reserve(kShelfBooks);
    for (int i = 0; i < kShelfBooks; ++i) {
        ProjectSummary s;
        s.project = Project::withDefaults();
        s.project.id = QStringLiteral("book-%1").arg(i);
        // The two-argument arg fills %1 and %2 in one step, the next one fills %3. For i = 1 the
        // title is "Äpfel und Drache 1" (7 % 12 = 7); for an even i both words are the same, as in
        // "Mond und Mond 2" (14 % 12 = 2).
        s.project.title = QStringLiteral("%1 und %2 %3").arg(QString::fromUtf8(words[i % 12]),
                                                             QString::fromUtf8(words[(i * 7) % 12]))
                              .arg(i);
        s.project.author = QStringLiteral("Autorin %1").arg(i % 40);
        s.project.summary = QStringLiteral("Eine Geschichte über %1 am Mühlweiher.").arg(QString::fromUtf8(words[(i * 5) % 12]));
        s.project.status = QString::fromLatin1(statuses[i % 6]);
        s.project.textStatus = i % 9;
        s.project.updatedAt = DateTime::fromSecondsSinceEpoch(1'700'000'000 - i);
        // The list is newest first by updatedAt, which falls one second per book, but scattered by
        // createdAt: i = 1 lies 7919 s after the base, i = 13 only 2947 s (102947 % 100000).
        s.project.createdAt = DateTime::fromSecondsSinceEpoch(1'600'000'000 + (i * 7919) % 100000);
        s.sceneCount = 10 + i % 20;
        books.push_back(std::move(s));
    }
    return books;
}

void runShelf(benchmark::State& state, const QString& query, const QString& group, const QString& sort)
{
    const std::vector<ProjectSummary> books = shelfBooks();
    HomeShelfModel model;
    model.query = query;
    model.group = group;
    model.sort = sort;
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::vector<ShelfGroup> groups = model.shelf(books);
        // Reset in each iteration, so the counter holds one run's total over the groups, not a sum
        // over all iterations.
        shown = 0;
        for (const ShelfGroup& g : groups)
            shown += g.entries.size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}

void BM_ShelfRecentUngrouped(benchmark::State& state)
{
    runShelf(state, {}, QStringLiteral("none"), QStringLiteral("recent"));
}
void BM_ShelfSearchTitleSortAlphabet(benchmark::State& state)
{
    runShelf(state, QStringLiteral("ra"), QStringLiteral("alphabet"), QStringLiteral("title"));
}
void BM_ShelfTitleSortByStatus(benchmark::State& state)
{
    runShelf(state, {}, QStringLiteral("status"), QStringLiteral("title"));
}
void BM_ShelfCreatedByTextStatus(benchmark::State& state)
{
    runShelf(state, {}, QStringLiteral("textStatus"), QStringLiteral("created"));
}

} // namespace

BENCHMARK(BM_ShelfRecentUngrouped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShelfSearchTitleSortAlphabet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShelfTitleSortByStatus)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShelfCreatedByTextStatus)->Unit(benchmark::kMicrosecond);
