// The film's frames: a picture book PDF at the film's 150 dpi, each page
// rasterised and flattened on white into a PNG frame. Measured without an
// encoder, so the figure is the frame work alone; reported per frame.
#include "records/tables.h"
#include "services/pdf/pdf_export_service.h"
#include "services/video/video_export_service.h"
#include "support/bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFilmScenes = 8;

template <class T>
T waitForFilm(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

QByteArray filmBookPdf(const QTemporaryDir& dir)
{
    PdfBuildArgs args = squarePictureBook(dir.path(), kFilmScenes);
    PdfBuildOptions options;
    options.includeCover = false;
    options.includeBackCover = false;
    options.imageDpi = VideoExportService::kDpi;
    PdfExportService service;
    return waitForFilm(service.buildPdf(args, options));
}

void BM_FilmFramesPerPage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray pdf = filmBookPdf(dir);
    const VideoExportService films([] { return std::optional<QString>(); });
    int frames = 0;
    int run = 0;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        VideoExportRequest request;
        request.title = QStringLiteral("Bench");
        request.pdf = pdf;
        request.folder = dir.filePath(QStringLiteral("film%1").arg(run++));
        QDir().mkpath(request.folder);
        frames = waitForFilm(films.exportFilm(request)).frames;
        totalMs += double(clock.nsecsElapsed()) / 1e6;
    }
    // One iteration makes every frame: the rate below is per frame.
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    state.counters["frames"] = frames;
    state.counters["ms_per_frame"] = frames > 0 ? totalMs / (double(state.iterations()) * frames) : 0.0;
}
BENCHMARK(BM_FilmFramesPerPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
