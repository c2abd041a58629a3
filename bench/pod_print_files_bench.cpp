// The print files of an order: the book fingerprint of a 300-scene book
// (computed on every form rebuild that offers reuse) and the cold Lulu
// interior of the 32-page picture book: build at the 8.5-inch trim with an
// eighth of an inch of bleed, flatten, MD5, with a fresh image cache.
#include "screens/pod_order/pod_order_state.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/print_image_cache.h"
#include "support/bench_support.h"
#include "utils/pdf_flatten.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include <benchmark/benchmark.h>

namespace {

QByteArray waitFor(QFuture<QByteArray> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

void BM_PodBookFingerprint300Scenes(benchmark::State& state)
{
    Project project{};
    project.id = QStringLiteral("bench-book");
    project.updatedAt = DateTime::fromMicrosecondsSinceEpoch(1'772'352'000'000'000);
    project.coverImageFile = QStringLiteral("cover.jpg");
    QList<Scene> scenes;
    for (int i = 0; i < 300; ++i) {
        Scene s{};
        s.id = QStringLiteral("scene-%1").arg(i);
        s.imageFile = QStringLiteral("bild-%1.jpg").arg(i);
        s.layout = QStringLiteral("imageTop");
        s.pageMode = QStringLiteral("single");
        // About a paragraph per page, as picture books have.
        s.sceneText = QStringLiteral("Der kleine Fuchs lief über die Wiese und fand einen glänzenden Stein. ").repeated(6);
        scenes.append(s);
    }
    const PodInteriorLayout layout;
    QElapsedTimer clock;
    clock.start();
    qint64 runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PodOrderPrintFiles::fingerprintOf(
            project, scenes, QStringLiteral("0850X0850FCSTDPB080CW444GXX"), 300, layout));
        ++runs;
    }
    std::printf("book fingerprint, 300 scenes: %.3f ms per call\n", double(clock.nsecsElapsed()) / 1e6 / double(runs));
}
BENCHMARK(BM_PodBookFingerprint300Scenes)->Unit(benchmark::kMillisecond);

void BM_PodLuluInteriorCold(benchmark::State& state)
{
    QTemporaryDir folder;
    const PdfBuildArgs args = squarePictureBook(folder.path(), 27);
    PdfExportService service;
    for (auto _ : state) {
        // Cold: nothing prepared from an earlier round.
        PrintImageCache cache;
        service.setImagePreparation({}, &cache);
        PdfBuildOptions options;
        options.bleedMm = 3.175;
        options.trimWidthMm = 215.9;
        options.trimHeightMm = 215.9;
        options.padToPages = 32;
        options.pageMultiple = 2;
        options.jpegQuality = 85;
        options.includeCover = false;
        options.includeBackCover = false;
        QElapsedTimer clock;
        clock.start();
        const QByteArray built = waitFor(service.buildPdf(args, options));
        const qint64 buildMs = clock.elapsed();
        const QByteArray flat = flattenPdfTransparency(built);
        const qint64 flattenMs = clock.elapsed() - buildMs;
        const QByteArray md5 = QCryptographicHash::hash(flat, QCryptographicHash::Md5).toHex();
        benchmark::DoNotOptimize(md5);
        std::printf("cold Lulu interior, 32 pages: build %lld ms, flatten %lld ms, MD5 %lld ms, %.1f MB\n",
                    static_cast<long long>(buildMs), static_cast<long long>(flattenMs),
                    static_cast<long long>(clock.elapsed() - buildMs - flattenMs), double(flat.size()) / 1048576.0);
    }
}
BENCHMARK(BM_PodLuluInteriorCold)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
