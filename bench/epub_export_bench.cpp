// The e-book of a 32-page book whose cover and page pictures are 4096 × 4096
// sources (each its own file), built in memory in both layouts. Every
// picture is decoded, cut to 1600 pixels and re-encoded, so the figure is
// dominated by the image work; the peak memory is reported beside it.
#include "services/epub/epub_export_service.h"

#include "records/tables.h"
#include "support/bench_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kEpubBenchPages = 32;
constexpr int kEpubBenchSide = 4096;

struct EpubBenchBook {
    QTemporaryDir dir;
    EpubBuildInput input;
    QHash<QString, QString> images;

    EpubBenchBook()
    {
        input.project = Project::withDefaults();
        input.project.id = QStringLiteral("5b0f8a52-0c5e-4a8e-9d0b-3f4b1d2c9e77");
        input.project.title = QStringLiteral("Benchmark");
        input.project.pageFormat = QStringLiteral("square");
        // PNG sources for half the pages, JPEG for the others: both encoders are measured.
        const QImage picture = QImage::fromData(grainyPng(kEpubBenchSide, kEpubBenchSide));
        for (int i = 0; i <= kEpubBenchPages; ++i) {
            const bool jpeg = i % 2 == 0;
            const QString path = dir.filePath(QStringLiteral("p%1.%2").arg(i).arg(jpeg ? QLatin1String("jpg") : QLatin1String("png")));
            picture.save(path, jpeg ? "JPEG" : "PNG", jpeg ? 90 : -1);
            if (i == 0) {
                input.coverImage = path;
                continue;
            }
            Scene s = Scene{};
            s.id = QStringLiteral("s%1").arg(i);
            s.title = QStringLiteral("Seite %1").arg(i);
            s.sceneText = QStringLiteral("Der kleine **Fuchs** läuft über die Wiese und sucht seine Freunde.");
            s.layout = QStringLiteral("imageTopTextBottom");
            s.textAlign = QStringLiteral("left");
            input.scenes.push_back(s);
            images.insert(s.id, path);
        }
        const auto map = images;
        input.sceneImage = [map](const Scene& s) -> std::optional<QString> { return map.value(s.id); };
    }
};

void BM_EpubOf32PageBook(benchmark::State& state)
{
    static EpubBenchBook book;
    book.input.layout = state.range(0) == 0 ? EpubLayout::reflowable : EpubLayout::fixed;
    EpubExportService service;
    resetPeakRss();
    qsizetype size = 0;
    for (auto _ : state)
        size = service.build(book.input).size();
    state.counters["epub_MB"] = double(size) / (1024 * 1024);
    state.counters["peak_rss_MB"] = peakRssMegabytes();
    state.SetLabel(state.range(0) == 0 ? "reflowable" : "fixed");
}
BENCHMARK(BM_EpubOf32PageBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
