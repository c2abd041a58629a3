// Thumbnails of print-size files as the image views need them: libvips'
// vips_thumbnail (shrink-on-load where the format allows it) next to
// QImageReader with a scaled size (the decode of the image cache), for PNG
// and JPEG at 3508² and 8000², at 180, 360 and 600 px wide. Times are wall
// clock (libvips works on its own threads). Peak RSS of one thumbnail is
// measured in a fresh child process of this program ("--rss-probe"), so each
// figure is its own; "--rss-probe none" gives the bare process.
#include "support/bench_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

namespace {

bool startVips()
{
    static const bool ready = [] {
        const bool ok = VIPS_INIT("bilvaro-bench") == 0;
        if (ok)
            vips_cache_set_max(0);
        return ok;
    }();
    return ready;
}

/// One thumbnail through libvips into memory, as a view would draw it.
bool vipsThumbnail(const QByteArray& path, int width)
{
    VipsImage* out = nullptr;
    if (vips_thumbnail(path.constData(), &out, width, nullptr) != 0)
        return false;
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
    return true;
}

/// One thumbnail as the image cache decodes it.
bool readerThumbnail(const QString& path, int width)
{
    QImageReader reader(path);
    reader.setAllocationLimit(1024);
    const QSize size = reader.size();
    reader.setScaledSize(QSize(width, int(std::lround(double(size.height()) * width / size.width()))));
    const QImage image = reader.read();
    benchmark::DoNotOptimize(image.constBits());
    return !image.isNull();
}

/// Peak RSS of a fresh child doing one thumbnail with `library`, in MiB; -1 on failure.
double probePeakRss(const QString& library, const QString& path, int width)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--rss-probe"), library, path, QString::number(width)});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        return -1;
    bool ok = false;
    const double mb = child.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? mb : -1;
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
        QBuffer buffer;
        buffer.setData(png);
        QImageReader reader(&buffer, "PNG");
        reader.setAllocationLimit(1024);
        reader.read().save(path, "JPEG", 90);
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
    if (!startVips()) {
        state.SkipWithError("libvips did not start");
        return;
    }
    const QString path = thumbnailFixture(int(state.range(0)), state.range(1) != 0);
    const QByteArray local = path.toLocal8Bit();
    const int width = int(state.range(2));
    for (auto _ : state) {
        if (!vipsThumbnail(local, width)) {
            state.SkipWithError("vips_thumbnail failed");
            return;
        }
    }
    state.counters["peak_rss_MB"] = probePeakRss(QStringLiteral("vips"), path, width);
}

void BM_ThumbnailQImageReader(benchmark::State& state)
{
    const QString path = thumbnailFixture(int(state.range(0)), state.range(1) != 0);
    const int width = int(state.range(2));
    for (auto _ : state) {
        if (!readerThumbnail(path, width)) {
            state.SkipWithError("QImageReader failed");
            return;
        }
    }
    state.counters["peak_rss_MB"] = probePeakRss(QStringLiteral("qt"), path, width);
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
    b->UseRealTime();
}

} // namespace

BENCHMARK(BM_ThumbnailVips)->Apply(thumbnailArgs);
BENCHMARK(BM_ThumbnailQImageReader)->Apply(thumbnailArgs);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QStringLiteral("--rss-probe")) {
        bool ok = true;
        if (args[2] == QStringLiteral("vips"))
            ok = startVips() && args.size() == 5 && vipsThumbnail(args[3].toLocal8Bit(), args[4].toInt());
        else if (args[2] == QStringLiteral("qt"))
            ok = args.size() == 5 && readerThumbnail(args[3], args[4].toInt());
        std::printf("%.1f\n", peakRssMegabytes());
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
