// Thumbnails of print-size pictures: libvips' shrink-on-load thumbnail next to
// QImageReader with a scaled size (what the view cache decodes with). Each
// case reads one file from disk and produces one picture of the given width;
// peak RSS is reset before each case and read after it, so each figure is its
// own. The fixtures (PNG and JPEG, 3508² and 8000²) are written once.
#include "support/bench_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>
#include <mutex>
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

#include <benchmark/benchmark.h>

namespace {

void resetPeakRssOfThumbnails()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/// A painting-like picture: gradients, strokes and light grain, so neither
/// codec finds it trivially small.
QImage thumbnailSource(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int n = int(rng.bounded(16));
            line[x] = qRgb((x * 255 / side + n) & 0xff, (y * 255 / side + n) & 0xff, ((x + y) / 16 + n) & 0xff);
        }
    }
    QPainter p(&image);
    p.setPen(QPen(Qt::white, side / 300.0));
    for (int i = 0; i < side; i += side / 40)
        p.drawLine(i, 0, side - i, side);
    return image;
}

/// The fixture files, made at the first use: key "png-3508" etc.
const QString& fixtureFile(const char* format, int side)
{
    static QTemporaryDir dir;
    static std::map<QString, QString> files;
    static std::mutex lock;
    const std::lock_guard guard(lock);
    const QString key = QStringLiteral("%1-%2").arg(QLatin1String(format)).arg(side);
    auto found = files.find(key);
    if (found == files.end()) {
        const QString path = dir.filePath(key + QLatin1Char('.') + QLatin1String(format));
        QImageWriter writer(path, format);
        if (QByteArray(format) == "jpg")
            writer.setQuality(90);
        writer.write(thumbnailSource(side));
        found = files.emplace(key, path).first;
    }
    return found->second;
}

bool vipsStarted()
{
    static const bool ready = [] {
        const bool ok = VIPS_INIT("bilvaro-bench") == 0;
        if (ok)
            vips_cache_set_max(0);
        return ok;
    }();
    return ready;
}

const char* formatOf(int index)
{
    return index == 0 ? "png" : "jpg";
}

void reportThumbnail(benchmark::State& state)
{
    state.counters["peak_rss_MiB"] = peakRssMegabytes();
    state.SetLabel(QStringLiteral("%1 %2 px square to %3 px")
                       .arg(QLatin1String(formatOf(int(state.range(0)))))
                       .arg(state.range(1))
                       .arg(state.range(2))
                       .toStdString());
}

void BM_ThumbnailVips(benchmark::State& state)
{
    if (!vipsStarted()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const QByteArray path = QFile::encodeName(fixtureFile(formatOf(int(state.range(0))), int(state.range(1))));
    const int width = int(state.range(2));
    resetPeakRssOfThumbnails();
    for (auto _ : state) {
        VipsImage* thumb = nullptr;
        if (vips_thumbnail(path.constData(), &thumb, width, nullptr) != 0) {
            state.SkipWithError("vips_thumbnail failed");
            return;
        }
        void* bytes = nullptr;
        size_t size = 0;
        // Decode to pixels in memory, as a view would.
        bytes = vips_image_write_to_memory(thumb, &size);
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        g_object_unref(thumb);
    }
    reportThumbnail(state);
}

void BM_ThumbnailQImageReader(benchmark::State& state)
{
    const QString path = fixtureFile(formatOf(int(state.range(0))), int(state.range(1)));
    const int width = int(state.range(2));
    resetPeakRssOfThumbnails();
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setAllocationLimit(1024);
        const QSize original = reader.size();
        reader.setScaledSize(QSize(width, qMax(1, int(qint64(original.height()) * width / original.width()))));
        QImage image = reader.read();
        if (image.isNull()) {
            state.SkipWithError("QImageReader failed");
            return;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    reportThumbnail(state);
}

void thumbnailCases(benchmark::internal::Benchmark* bench)
{
    for (int format : {0, 1})
        for (int side : {3508, 8000})
            for (int width : {180, 360, 600})
                bench->Args({format, side, width});
    bench->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

BENCHMARK(BM_ThumbnailVips)->Apply(thumbnailCases);
BENCHMARK(BM_ThumbnailQImageReader)->Apply(thumbnailCases);
