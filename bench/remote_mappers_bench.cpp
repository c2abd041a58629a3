// The book row's backend round trip (toRemote, then fromRemote) against a
// plain copy of the same column map as JSON, so the cost of the kind checks
// and date-time conversions shows next to the least a JSON copy costs.

#include "services/sync/remote_columns.h"
#include "services/sync/remote_mappers.h"

#include <benchmark/benchmark.h>

namespace {

Project remoteBenchBook()
{
    Project p = Project::withDefaults();
    p.id = QStringLiteral("book-0001");
    p.title = QStringLiteral("Der kleine Drache");
    p.summary = QStringLiteral("Ein kleiner Drache lernt fliegen.").repeated(8);
    p.sourceStory = QStringLiteral("Es war einmal ein kleiner Drache, der nicht fliegen konnte. ").repeated(40);
    p.coverImageFile = QStringLiteral("cover.png");
    p.styleReferenceFiles = QStringLiteral(R"(["s1.png","s2.png"])");
    p.createdAt = p.updatedAt = DateTime::fromSecondsSinceEpoch(1'700'000'000);
    p.publishedAt = DateTime::fromSecondsSinceEpoch(1'700'100'000);
    return p;
}

void BM_BookRowRoundTrip(benchmark::State& state)
{
    const Project book = remoteBenchBook();
    for (auto _ : state) {
        Project back = fromRemote<Project>(toRemote(book));
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_BookRowRoundTrip);

void BM_BookRowPlainJsonCopy(benchmark::State& state)
{
    const Json map = toRemote(remoteBenchBook());
    for (auto _ : state) {
        Json copy = Json::object();
        for (const auto& [key, value] : map.items())
            copy[key] = value;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_BookRowPlainJsonCopy);

} // namespace
