// Bicubic resizing through libvips next to QImage's smooth (bilinear)
// scaling, print resampling of a camera-sized JPEG, and the two paths of
// reference normalisation. Peak RSS is reset before each benchmark
// (/proc/self/clear_refs) and read afterwards, so each figure is its own.
#include "services/openai/image_generation_service.h"
#include "utils/image_codec.h"
#include "utils/image_resample.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

namespace {


/// A picture with detail (gradients and lines), so codecs and filters do real work.
QImage detailedImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(240, 120, 40));
    g.setColorAt(1, QColor(40, 90, 200));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, 3));
    for (int i = 0; i < w; i += 37)
        p.drawLine(i, 0, w - i, h);
    p.end();
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

void BM_ResizeVipsBicubic(benchmark::State& state)
{
    const QImage source = detailedImage(int(state.range(0)), int(state.range(1)));
    const int tw = int(state.range(2));
    const int th = int(state.range(3));
    resetPeakRss();
    for (auto _ : state)
        benchmark::DoNotOptimize(imageresample::resizeBicubic(source, tw, th));
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}

void BM_ResizeQImageSmooth(benchmark::State& state)
{
    const QImage source = detailedImage(int(state.range(0)), int(state.range(1)));
    const int tw = int(state.range(2));
    const int th = int(state.range(3));
    resetPeakRss();
    for (auto _ : state)
        benchmark::DoNotOptimize(source.scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}

// 1024² → 3508² (print upscale) and 4000×3000 → 2480 long edge (print downscale).
void resizeCases(benchmark::internal::Benchmark* b)
{
    b->Args({1024, 1024, 3508, 3508})->Args({4000, 3000, 2480, 1860})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ResizeVipsBicubic)->Apply(resizeCases);
BENCHMARK(BM_ResizeQImageSmooth)->Apply(resizeCases);

void BM_ResampleForPrintJpeg4000x3000(benchmark::State& state)
{
    const QByteArray jpeg = encoded(detailedImage(4000, 3000), "JPEG", 90);
    resetPeakRss();
    for (auto _ : state)
        benchmark::DoNotOptimize(imagecodec::resampleForPrintSync(jpeg, 2480, 95));
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ResampleForPrintJpeg4000x3000)->Unit(benchmark::kMillisecond);

// Fast path: decoding at the target size. Fallback: the whole picture
// decoded, then reduced nearest-neighbour.
void BM_ReferenceFastPathJpeg3000x2000(benchmark::State& state)
{
    const QByteArray jpeg = encoded(detailedImage(3000, 2000), "JPEG", 90);
    resetPeakRss();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageGenerationService::normalizeReferenceBytes(jpeg));
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ReferenceFastPathJpeg3000x2000)->Unit(benchmark::kMillisecond);

void BM_ReferenceFallback3000x2000(benchmark::State& state)
{
    const QByteArray jpeg = encoded(detailedImage(3000, 2000), "JPEG", 90);
    resetPeakRss();
    for (auto _ : state) {
        const QImage image = QImage::fromData(jpeg);
        QImage reduced = image.scaledToWidth(ImageGenerationService::referenceLongEdge, Qt::FastTransformation);
        QImage rgba = reduced.convertToFormat(QImage::Format_RGBA8888);
        benchmark::DoNotOptimize(imagecodec::encodeReferenceImage(
            QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes()), rgba.width(),
            rgba.height()));
    }
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_ReferenceFallback3000x2000)->Unit(benchmark::kMillisecond);

} // namespace
