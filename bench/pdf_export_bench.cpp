// The interior build of a picture book against a plain reference pipeline:
// 32 full-page scenes from 4096² sources (half PNG, half JPEG), square
// format, 3 mm bleed, 300 dpi. Reference: `vips resize` (cubic) to the same
// long side at Q 95, three at a time, then `img2pdf` of the 32 JPEGs.
#include "records/tables.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pdf/pdf_interior_geometry.h"
#include "support/bench_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kScenes = 32;

QByteArray waitFor(QFuture<QByteArray> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList sources;
    for (int i = 0; i < kScenes; ++i) {
        const QByteArray png = grainyPng(4096, 4096, quint32(i + 1));
        const bool asPng = i % 2 == 0;
        const QString path = dir.filePath(QStringLiteral("scene%1.%2").arg(i).arg(asPng ? "png" : "jpg"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        if (asPng)
            f.write(png);
        else
            QImage::fromData(png).save(&f, "JPG", 92);
        sources << path;
    }

    Project project = Project::withDefaults();
    project.title = QStringLiteral("Bench");
    project.pageFormat = QStringLiteral("square");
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

    PdfExportService service;
    resetPeakRss();
    QElapsedTimer timer;
    timer.start();
    const QByteArray cold = waitFor(service.buildPdf(args, options));
    const double coldMs = double(timer.elapsed());
    const double coldPeak = peakRssMegabytes();
    timer.restart();
    const QByteArray warm = waitFor(service.buildPdf(args, options));
    const double warmMs = double(timer.elapsed());

    // Reference: same long side as the build's full-bleed pages.
    const pdfgeom::PdfPageFormat format = pdfgeom::resolveFormat(project, 3);
    const int longSide = pdfgeom::maxPxFor(format.widthPt, format.heightPt, 300);
    timer.restart();
    QStringList outputs;
    bool ok = true;
    for (int start = 0; start < kScenes; start += 3) {
        QList<QProcess*> group;
        for (int i = start; i < std::min(start + 3, kScenes); ++i) {
            const QString out = dir.filePath(QStringLiteral("ref%1.jpg").arg(i));
            outputs << out;
            auto* p = new QProcess;
            p->start(QStringLiteral("vips"),
                     {QStringLiteral("resize"), sources[i], out + QStringLiteral("[Q=95]"),
                      QString::number(double(longSide) / 4096, 'f', 6), QStringLiteral("--kernel"),
                      QStringLiteral("cubic")});
            group << p;
        }
        for (QProcess* p : group) {
            ok = ok && p->waitForFinished(-1) && p->exitCode() == 0;
            delete p;
        }
    }
    ok = ok && run(QStringLiteral("img2pdf"), outputs + QStringList{QStringLiteral("-o"), dir.filePath(QStringLiteral("ref.pdf"))});
    const double refMs = double(timer.elapsed());

    std::printf("interior build cold: %.0f ms, warm: %.0f ms, size %.1f MiB, peak RSS %.0f MiB\n", coldMs, warmMs,
                cold.size() / 1048576.0, coldPeak);
    std::printf("reference (vips + img2pdf): %s%.0f ms\n", ok ? "" : "FAILED ", refMs);
    if (ok && refMs > 0)
        std::printf("ratio cold / reference: %.2f (goal <= 1.5)\n", coldMs / refMs);
    return warm.isEmpty() ? 1 : 0;
}
