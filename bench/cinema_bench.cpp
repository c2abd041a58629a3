// The presentation's computed sounds and its page model: one 6 s ambience
// loop per kind (made whenever the chosen kind changes), and deriving the
// views of a 200-scene book plus the plain text of every view (done on every
// timer, build and remote push while a book plays).
#include "services/cinema/cinema_page_flow.h"
#include "services/cinema/cinema_synth.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AmbienceWav(benchmark::State& state)
{
    const auto kind = static_cast<CinemaAmbience>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(cinema_synth::ambienceWav(kind));
    state.SetLabel(enumName(kind).toStdString());
}
BENCHMARK(BM_AmbienceWav)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

CinemaBookState benchCinemaBook(int scenes)
{
    CinemaBookState book;
    book.project = Project::withDefaults();
    book.project.id = QStringLiteral("bench");
    book.project.showImprint = true;
    book.project.showAuthorPage = true;
    book.project.summary = QStringLiteral("Ein Buch zum Messen.");
    const QString modes[] = {QStringLiteral("combined"), QStringLiteral("textThenImage"),
                             QStringLiteral("imageThenText")};
    for (int i = 0; i < scenes; ++i) {
        Scene s = Scene::withDefaults();
        s.id = QStringLiteral("s%1").arg(i);
        s.sceneText = QStringLiteral("## Kapitel %1\nDer **kleine** Hase lief _schnell_ über die Wiese, "
                                     "und die Sonne schien warm auf sein Fell.\n- eins\n- zwei")
                          .arg(i);
        s.imageFile = QStringLiteral("s%1.png").arg(i);
        s.pageMode = modes[i % 3];
        s.layout = QStringLiteral("imageTopTextBottom");
        s.blankAfter = i % 17 == 0;
        s.audioFile = QStringLiteral("s%1.wav").arg(i);
        book.scenes.push_back(std::move(s));
    }
    book.fileFor = [](const std::optional<QString>& name) -> std::optional<QString> {
        if (!name)
            return std::nullopt;
        return QStringLiteral("/books/bench/") + *name;
    };
    // The book holder answers existence from its cache; a set look-up stands for it.
    book.exists = [](const QString&) { return true; };
    return book;
}

void BM_BuildViewsAndTexts(benchmark::State& state)
{
    const CinemaBookState book = benchCinemaBook(int(state.range(0)));
    qint64 chars = 0;
    for (auto _ : state) {
        const std::vector<CinemaView> views = cinema_flow::buildViews(book);
        for (const CinemaView& view : views)
            chars += cinema_flow::textOfView(view).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_BuildViewsAndTexts)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_BuildViewsOnly(benchmark::State& state)
{
    const CinemaBookState book = benchCinemaBook(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cinema_flow::buildViews(book));
}
BENCHMARK(BM_BuildViewsOnly)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
