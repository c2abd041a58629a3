// The interior print PDF of a picture book against the plain pipeline on the
// same pictures, in the same run: 32 full-page scenes, 21 × 21 cm with 3 mm
// bleed, 300 dpi, from 4096² noise pictures (opaque PNGs, PNGs with alpha,
// JPEGs, one CMYK JPEG and one JPEG with EXIF orientation 6). Reference:
// `vips resize` (cubic) of every picture to the same long side at Q 95,
// three at a time, then `img2pdf` of the results. Prints the times, the
// ratio, the peak resident memory of the build, and what `qpdf --check` and
// `pdfimages -list` say about the file.
#include "records/tables.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/pdf_interior_geometry.h"
#include "support/bench_support.h"
#include "utils/allocator_arenas.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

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

/// "N images, x-ppi min–max" of `pdfimages -list`.
QString ppiSummary(const QString& listing)
{
    QList<int> ppi;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() >= 14 && f[2] == QLatin1String("image"))
            ppi << f[12].toInt() << f[13].toInt();
    }
    if (ppi.isEmpty())
        return QStringLiteral("no images");
    return QStringLiteral("%1 images, ppi %2–%3")
        .arg(ppi.size() / 2)
        .arg(*std::min_element(ppi.begin(), ppi.end()))
        .arg(*std::max_element(ppi.begin(), ppi.end()));
}

} // namespace

int main(int argc, char** argv)
{
    // As the program and the export tool do at start.
    boundAllocatorArenas();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QList<int> indices(kScenes);
    std::iota(indices.begin(), indices.end(), 0);
    const QStringList sources = QtConcurrent::blockingMapped<QStringList>(
        indices, [&](int i) { return writeBenchPicture(dir.path(), i); });

    Project project = Project::withDefaults();
    project.title = QStringLiteral("Bench");
    project.pageFormat = QStringLiteral("custom");
    project.customWidthMm = 210;
    project.customHeightMm = 210;
    PdfBuildArgs args;
    args.project = project;
    args.fileForName = [&](const std::optional<QString>& name) -> std::optional<QString> {
        return name ? std::optional<QString>(dir.filePath(*name)) : std::nullopt;
    };
    for (int i = 0; i < kScenes; ++i) {
        Scene s = Scene::withDefaults();
        s.layout = QStringLiteral("imageOnly");
        s.imageFile = QFileInfo(sources[i]).fileName();
        args.scenes << s;
    }
    PdfBuildOptions options;
    options.bleedMm = 3;
    options.includeCover = false;
    options.includeBackCover = false;

    // The reference first, so that the build's peak is its own.
    const pdfgeom::PdfPageFormat format = pdfgeom::resolveFormat(project, 3);
    const int longSide = pdfgeom::maxPxFor(format.widthPt, format.heightPt, 300);
    QElapsedTimer timer;
    timer.start();
    QStringList outputs;
    bool refOk = true;
    for (int start = 0; start < kScenes; start += 3) {
        QList<QProcess*> group;
        for (int i = start; i < std::min(start + 3, kScenes); ++i) {
            const QString out = dir.filePath(QStringLiteral("ref%1.jpg").arg(i));
            outputs << out;
            auto* p = new QProcess;
            p->start(QStringLiteral("vips"),
                     {QStringLiteral("resize"), sources[i], out + QStringLiteral("[Q=95]"),
                      QString::number(double(longSide) / kSide, 'f', 6), QStringLiteral("--kernel"),
                      QStringLiteral("cubic")});
            group << p;
        }
        for (QProcess* p : group) {
            refOk = refOk && p->waitForFinished(-1) && p->exitCode() == 0;
            delete p;
        }
    }
    refOk = refOk
            && runTool(QStringLiteral("img2pdf"), outputs + QStringList{QStringLiteral("-o"),
                                                                       dir.filePath(QStringLiteral("ref.pdf"))})
                   .ok;
    const double refMs = double(timer.elapsed());
    const double refPeak = childPeakMegabytes();

    // Where the cold build's time goes: the moment each phase is first reported.
    QElapsedTimer phaseClock;
    struct PhaseMark {
        int phase;
        qint64 at;
        double peak;
    };
    QList<PhaseMark> phases;
    options.onProgress = [&](const PdfBuildProgress& p) {
        if (phases.isEmpty() || phases.last().phase != int(p.phase))
            phases << PhaseMark{int(p.phase), phaseClock.elapsed(), peakRssMegabytes()};
    };
    PdfExportService service;
    resetPeakRss();
    phaseClock.start();
    const double before = peakRssMegabytes();
    timer.restart();
    QByteArray cold = waitFor(service.buildPdf(args, options));
    const double coldMs = double(timer.elapsed());
    const double coldPeak = peakRssMegabytes();
    // The cold file goes to disk before the warm build, so that the second
    // peak is the build's own and not the two files together.
    const QString pdfPath = dir.filePath(QStringLiteral("interior.pdf"));
    QFile pdfFile(pdfPath);
    if (pdfFile.open(QIODevice::WriteOnly))
        pdfFile.write(cold);
    pdfFile.close();
    const qsizetype coldSize = cold.size();
    cold = {};
    const QList<PhaseMark> coldPhases = phases;
    options.onProgress = {};
    timer.restart();
    const QByteArray warm = waitFor(service.buildPdf(args, options));
    const double warmMs = double(timer.elapsed());
    const double warmPeak = peakRssMegabytes();

    const BenchRun qpdf = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdfPath});
    const BenchRun images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfPath});

    std::printf("fixture: %d scenes, 210 x 210 mm + 3 mm bleed, %d² pictures, long side %d px at 300 dpi\n",
                kScenes, kSide, longSide);
    std::printf("interior build cold: %.0f ms, warm: %.0f ms, size %.1f MiB\n", coldMs, warmMs,
                coldSize / 1048576.0);
    QStringList phaseText;
    for (const PhaseMark& m : coldPhases)
        phaseText << QStringLiteral("%1 at %2 ms (peak so far %3 MiB)")
                         .arg(enumName(PdfBuildPhase(m.phase)))
                         .arg(m.at)
                         .arg(qRound(m.peak));
    std::printf("cold phases from the start: %s\n", qPrintable(phaseText.join(QStringLiteral(", "))));
    std::printf("peak RSS of the build: %.0f MiB (cold), %.0f MiB (after the warm build); %.0f MiB before "
                "(goal < 512)\n",
                coldPeak, warmPeak, before);
    std::printf("reference (vips resize + img2pdf): %s%.0f ms, largest tool peak %.0f MiB\n", refOk ? "" : "FAILED ",
                refMs, refPeak);
    if (refOk && refMs > 0)
        std::printf("ratio cold / reference: %.2f (goal <= 1.2), warm / reference: %.2f\n", coldMs / refMs,
                    warmMs / refMs);
    std::printf("qpdf --check: %s\n", qpdf.ok ? "no errors" : qPrintable(qpdf.out.left(400)));
    std::printf("pdfimages -list: %s\n", qPrintable(ppiSummary(images.out)));
    return warm.isEmpty() ? 1 : 0;
}
