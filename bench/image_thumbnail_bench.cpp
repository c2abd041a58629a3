// Thumbnails of print-size files as the image views need them: libvips'
// vips_thumbnail (shrink-on-load where the format allows it) next to
// QImageReader with a scaled size (the decode of the image cache), for PNG
// and JPEG at 3508² and 8000², at 180, 360 and 600 px wide. Peak RSS is reset
// before each benchmark, so each figure is its own.
#include "support/bench_support.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <map>
#include <mutex>

#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

namespace {

void resetThumbnailPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/// The fixture files, written once per run: "<side>.png" and "<side>.jpg".
QString thumbnailFixture(int side, bool jpeg)
{
    static QTemporaryDir dir;
    static std::map<std::pair<int, bool>, QString> made;
    static std::mutex lock;
    std::lock_guard guard(lock);
    const auto key = std::make_pair(side, jpeg);
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    const QString path = dir.filePath(QStringLiteral("%1.%2").arg(side).arg(jpeg ? "jpg" : "png"));
    const QByteArray png = grainyPng(side, side);
    if (jpeg) {
        QImage image = QImage::fromData(png);
        image.save(path, "JPEG", 90);
    } else {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    made[key] = path;
    return path;
}

void BM_ThumbnailVips(benchmark::State& state)
{
    static const bool ready = VIPS_INIT("bilvaro-bench") == 0;
    if (!ready) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    const QByteArray path = thumbnailFixture(int(state.range(0)), state.range(1) != 0).toLocal8Bit();
    const int width = int(state.range(2));
    resetThumbnailPeakRss();
    for (auto _ : state) {
        VipsImage* out = nullptr;
        if (vips_thumbnail(path.constData(), &out, width, nullptr) != 0) {
            state.SkipWithError("vips_thumbnail failed");
            break;
        }
        // Into memory, as a view would draw it.
        size_t size = 0;
        void* pixels = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(pixels);
        g_free(pixels);
        g_object_unref(out);
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}

void BM_ThumbnailQImageReader(benchmark::State& state)
{
    const QString path = thumbnailFixture(int(state.range(0)), state.range(1) != 0);
    const int width = int(state.range(2));
    resetThumbnailPeakRss();
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setAllocationLimit(1024);
        const QSize size = reader.size();
        reader.setScaledSize(QSize(width, int(std::lround(double(size.height()) * width / size.width()))));
        const QImage image = reader.read();
        if (image.isNull()) {
            state.SkipWithError("QImageReader failed");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}

void thumbnailArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"side", "jpeg", "width"});
    for (int side : {3508, 8000})
        for (int jpeg : {0, 1})
            for (int width : {180, 360, 600})
                b->Args({side, jpeg, width});
    b->Unit(benchmark::kMillisecond);
    b->Iterations(3);
}

} // namespace

BENCHMARK(BM_ThumbnailVips)->Apply(thumbnailArgs);
BENCHMARK(BM_ThumbnailQImageReader)->Apply(thumbnailArgs);
