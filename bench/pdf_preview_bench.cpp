// The PDF preview of the 32-page picture book of the print benchmark:
// the interior build on the print service, then the preview's raster at
// 120 dpi page by page. Reports the time to the first shown page (build +
// first raster), to the last rastered page, and the memory of the PNGs the
// preview keeps.
#include "records/tables.h"
#include "screens/pdf_preview/page_raster.h"
#include "services/pdf/pdf_export_service.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kPreviewScenes = 32;

template <class T>
T waitForPreview(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.result();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    PdfBuildArgs args = squarePictureBook(dir.path(), kPreviewScenes);
    PdfBuildOptions options;
    options.includeCover = false;
    options.includeBackCover = false;

    PdfExportService service;
    resetPeakRss();
    QElapsedTimer timer;
    timer.start();
    const QByteArray pdf = waitForPreview(service.buildPdf(args, options));
    const double buildMs = double(timer.elapsed());
    double firstMs = -1;
    const QList<PreviewPage> pages = waitForPreview(rasterPdfPages(pdf, 120, [&](int done) {
        if (done == 1)
            firstMs = double(timer.elapsed());
    }));
    const double lastMs = double(timer.elapsed());
    qint64 pngBytes = 0;
    for (const PreviewPage& p : pages)
        pngBytes += p.png.size();
    std::printf("preview of %lld pages: build %.0f ms, first shown page %.0f ms, last rastered page %.0f ms\n",
                static_cast<long long>(pages.size()), buildMs, firstMs, lastMs);
    std::printf("kept PNGs: %.1f MiB (%.0f KiB per page), peak RSS %.0f MiB\n", pngBytes / 1048576.0,
                pages.isEmpty() ? 0.0 : pngBytes / 1024.0 / pages.size(), peakRssMegabytes());
    return pages.isEmpty() ? 1 : 0;
}
