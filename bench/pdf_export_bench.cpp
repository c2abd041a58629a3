// The interior print PDF of a picture book against the plain pipeline on the
// same pictures, in the same run: 32 full-page scenes, 21 × 21 cm with 3 mm
// bleed, 300 dpi, from 4096² noise pictures (opaque PNGs, PNGs with alpha,
// JPEGs, one CMYK JPEG and one JPEG with EXIF orientation 6). Reference:
// `vips resize` (cubic) of every picture to the same long side at Q 95,
// three at a time, then `img2pdf` of the results, measured first. Then the
// cold build (the first in the process) and the warm builds. Counters: the
// ratio to the reference (goal <= 1.2), the peak resident memory of the build
// from a reset high-water mark (goal < 512 MiB), the file's size, when each
// phase of the cold build began, and what `qpdf --check` and `pdfimages
// -list` say about the file.
#include "records/tables.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/pdf_interior_geometry.h"
#include "support/bench_support.h"
#include "utils/allocator_arenas.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// As the program and the export tool do first thing in main, before any
// thread starts: a static initialiser runs before the shared entry point.
[[maybe_unused]] const bool g_pdfBenchArenasBound = (boundAllocatorArenas(), true);

constexpr int kScenes = 32;
constexpr int kSide = 4096;
constexpr int kCmykScene = 5;
constexpr int kTurnedScene = 7;

QByteArray waitFor(QFuture<QByteArray> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

struct BenchRun {
    bool ok = false;
    QString out;
};

BenchRun runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool finished = p.waitForFinished(-1);
    return {finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
            QString::fromUtf8(p.readAll())};
}

/// Noise over a gradient: neither PNG nor JPEG makes it small. With alpha,
/// a soft round vignette is see-through towards the corners.
QImage benchNoise(quint32 seed, bool alpha)
{
    QImage image(kSide, kSide, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < kSide; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const int n = int(rng.bounded(24));
            int a = 255;
            if (alpha) {
                const double dx = (x - kSide / 2.0) / (kSide / 2.0), dy = (y - kSide / 2.0) / (kSide / 2.0);
                a = std::clamp(int(255 * (1.4 - std::sqrt(dx * dx + dy * dy))), 0, 255);
            }
            line[x] = qRgba((x / 16 + n) & 0xff, (y / 16 + n) & 0xff, ((x + y) / 32 + n) & 0xff, a);
        }
    }
    return image;
}

/// Writes scene `i`'s picture and gives its path.
QString writeBenchPicture(const QString& folder, int i)
{
    const bool png = i % 2 == 0;
    const bool alpha = i % 4 == 0;
    const QImage image = benchNoise(quint32(i + 1), alpha);
    if (i == kCmykScene) {
        // libvips writes the CMYK JPEG the way Photoshop does (Adobe marker, inverted samples).
        const QString rgb = QDir(folder).filePath(QStringLiteral("rgb%1.png").arg(i));
        image.save(rgb, "PNG");
        const QString path = QDir(folder).filePath(QStringLiteral("scene%1.jpg").arg(i));
        runTool(QStringLiteral("vips"), {QStringLiteral("colourspace"), rgb, path + QStringLiteral("[Q=92]"),
                                         QStringLiteral("cmyk")});
        QFile::remove(rgb);
        return path;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("scene%1.%2").arg(i).arg(png ? "png" : "jpg"));
    QImageWriter writer(path, png ? "png" : "jpeg");
    if (!png)
        writer.setQuality(92);
    if (i == kTurnedScene)
        writer.setTransformation(QImageIOHandler::TransformationRotate90); // EXIF orientation 6
    writer.write(image);
    return path;
}

double childPeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

/// "N images, x-ppi min–max" of `pdfimages -list` as numbers.
struct PpiRange {
    int images = 0;
    int min = 0;
    int max = 0;
};

PpiRange ppiRange(const QString& listing)
{
    QList<int> ppi;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 14 && f[2] == QLatin1String("image"))
            ppi << f[12].toInt() << f[13].toInt();
    }
    if (ppi.isEmpty())
        return {};
    return {int(ppi.size() / 2), *std::min_element(ppi.begin(), ppi.end()), *std::max_element(ppi.begin(), ppi.end())};
}

/// The 32 pictures on disk and the book that prints them, made once.
struct PdfBenchBook {
    QTemporaryDir dir;
    QStringList sources;
    PdfBuildArgs args;
    PdfBuildOptions options;
    int longSide = 0;

    PdfBenchBook()
    {
        QList<int> indices(kScenes);
        std::iota(indices.begin(), indices.end(), 0);
        sources = QtConcurrent::blockingMapped<QStringList>(indices,
                                                            [&](int i) { return writeBenchPicture(dir.path(), i); });
        Project project = Project::withDefaults();
        project.title = QStringLiteral("Bench");
        project.pageFormat = QStringLiteral("custom");
        project.customWidthMm = 210;
        project.customHeightMm = 210;
        args.project = project;
        args.fileForName = [this](const std::optional<QString>& name) -> std::optional<QString> {
            return name ? std::optional<QString>(dir.filePath(*name)) : std::nullopt;
        };
        for (int i = 0; i < kScenes; ++i) {
            Scene s = Scene::withDefaults();
            s.layout = QStringLiteral("imageOnly");
            s.imageFile = QFileInfo(sources[i]).fileName();
            args.scenes << s;
        }
        options.bleedMm = 3;
        options.includeCover = false;
        options.includeBackCover = false;
        const pdfgeom::PdfPageFormat format = pdfgeom::resolveFormat(project, 3);
        longSide = pdfgeom::maxPxFor(format.widthPt, format.heightPt, 300);
    }

    QString pdfPath() const { return dir.filePath(QStringLiteral("interior.pdf")); }
};

PdfBenchBook& pdfBenchBook()
{
    static PdfBenchBook book;
    return book;
}

/// Mean seconds of the reference, for the ratios of the builds after it.
double g_pipelineSeconds = 0;

/// The plain pipeline: every picture resized by `vips` three at a time, then one `img2pdf`.
bool runPlainPipeline(const PdfBenchBook& book)
{
    QStringList outputs;
    bool ok = true;
    for (int start = 0; start < kScenes; start += 3) {
        std::vector<std::unique_ptr<QProcess>> group;
        for (int i = start; i < std::min(start + 3, kScenes); ++i) {
            const QString out = book.dir.filePath(QStringLiteral("ref%1.jpg").arg(i));
            outputs << out;
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("vips"),
                     {QStringLiteral("resize"), book.sources[i], out + QStringLiteral("[Q=95]"),
                      QString::number(double(book.longSide) / kSide, 'f', 6), QStringLiteral("--kernel"),
                      QStringLiteral("cubic")});
            group.push_back(std::move(p));
        }
        for (const auto& p : group)
            ok = p->waitForFinished(-1) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && ok;
    }
    return ok
           && runTool(QStringLiteral("img2pdf"),
                      outputs + QStringList{QStringLiteral("-o"), book.dir.filePath(QStringLiteral("ref.pdf"))})
                  .ok;
}

void BM_VipsResizeImg2Pdf(benchmark::State& state)
{
    PdfBenchBook& book = pdfBenchBook();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!runPlainPipeline(book)) {
            state.SkipWithError("vips resize or img2pdf failed");
            return;
        }
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        seconds += s;
    }
    g_pipelineSeconds = seconds / double(state.iterations());
    state.counters["tool_peak_MiB"] = childPeakMegabytes();
    state.counters["long_side_px"] = book.longSide;
}
BENCHMARK(BM_VipsResizeImg2Pdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

/// Builds the interior PDF `state` times and sets the time, ratio and peak
/// counters; `keep` gets the last file.
void measureInteriorBuild(benchmark::State& state, PdfBuildOptions options, QByteArray* keep = nullptr)
{
    PdfBenchBook& book = pdfBenchBook();
    PdfExportService service;
    double seconds = 0;
    double peak = 0;
    qsizetype size = 0;
    for (auto _ : state) {
        resetPeakRss();
        QElapsedTimer t;
        t.start();
        QByteArray pdf = waitFor(service.buildPdf(book.args, options));
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        seconds += s;
        peak = std::max(peak, peakRssMegabytes());
        size = pdf.size();
        if (pdf.isEmpty()) {
            state.SkipWithError("the build gave no file");
            return;
        }
        // Dropped (or handed on) before the next build, so that its peak is its own.
        if (keep)
            *keep = std::move(pdf);
    }
    state.counters["size_MiB"] = double(size) / 1048576.0;
    state.counters["peak_rss_MiB"] = peak;
    if (g_pipelineSeconds > 0)
        state.counters["ratio_to_pipeline"] = seconds / double(state.iterations()) / g_pipelineSeconds;
}

void BM_InteriorPdfCold(benchmark::State& state)
{
    PdfBenchBook& book = pdfBenchBook();
    // Where the cold build's time goes: the moment each phase is first reported.
    QElapsedTimer phaseClock;
    struct PhaseMark {
        PdfBuildPhase phase;
        qint64 at;
        double peak;
    };
    QList<PhaseMark> phases;
    PdfBuildOptions options = book.options;
    options.onProgress = [&](const PdfBuildProgress& p) {
        if (phases.isEmpty() || phases.last().phase != p.phase)
            phases << PhaseMark{p.phase, phaseClock.elapsed(), peakRssMegabytes()};
    };
    phaseClock.start();
    QByteArray pdf;
    measureInteriorBuild(state, options, &pdf);
    for (const PhaseMark& m : phases) {
        const QString name = enumName(m.phase);
        state.counters[QStringLiteral("phase_%1_at_ms").arg(name).toStdString()] = double(m.at);
        state.counters[QStringLiteral("phase_%1_peak_MiB").arg(name).toStdString()] = m.peak;
    }

    // The cold file goes to disk for the checks, and out of memory before the warm builds.
    QFile file(book.pdfPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
    file.close();
    pdf = {};
    state.counters["qpdf_check_ok"] = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), book.pdfPath()}).ok;
    const PpiRange ppi = ppiRange(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), book.pdfPath()}).out);
    state.counters["images"] = ppi.images;
    state.counters["ppi_min"] = ppi.min;
    state.counters["ppi_max"] = ppi.max;
}
BENCHMARK(BM_InteriorPdfCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_InteriorPdfWarm(benchmark::State& state) { measureInteriorBuild(state, pdfBenchBook().options); }
BENCHMARK(BM_InteriorPdfWarm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
