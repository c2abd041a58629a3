// The back-cover preview of the design dialog with a 4096 × 4096 back image:
// one rebuild after a keystroke in the age field (scene, widget and one paint
// at 320 px), with the picture already decoded as it is while typing, with
// the print guides on (the veil blurs the picture under it), and the first
// build that decodes the picture at 1440 px.
#include "screens/cover_design/back_cover_layout_preview.h"
#include "support/bench_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct CoverPreviewBenchFiles {
    QTemporaryDir dir;
    QString backPath;

    CoverPreviewBenchFiles()
    {
        backPath = QDir(dir.path()).filePath(QStringLiteral("back.png"));
        QImage::fromData(grainyPng(1024, 1024)).scaled(4096, 4096).save(backPath, "PNG");
    }
};

CoverPreviewBenchFiles& coverPreviewBenchFiles()
{
    static CoverPreviewBenchFiles files;
    return files;
}

BackCoverLayoutPreviewInput coverPreviewBenchInput(bool guides)
{
    BackCoverLayoutPreviewInput in;
    in.backFile = coverPreviewBenchFiles().backPath;
    in.guides = guides;
    in.guideMode = QStringLiteral("order");
    in.pageWidthMm = 216;
    in.aspect = 216.0 / 216.0;
    in.textShadow = true;
    in.scrim = 0.3;
    in.title = QStringLiteral("Mia und der Mond");
    in.blurb = QStringLiteral("Mia kann nicht schlafen. Der Mond scheint so hell, dass sie aufsteht und mit ihm "
                              "eine Reise über die Dächer der Stadt beginnt – bis zum Morgen.");
    in.author = QStringLiteral("Lena Sommer");
    in.isbnText = QStringLiteral("978-3-16-148410-0");
    in.website = QStringLiteral("https://www.bilvaro.example");
    in.titleCell = 2;
    in.blurbCell = 7;
    in.authorCell = 17;
    in.ageCell = 20;
    in.urlCell = 21;
    in.barcodeCell = 23;
    in.qrCell = 24;
    in.ageText = QStringLiteral("ab 4 Jahren");
    in.backgroundColor = QColor(0xF8, 0xE3, 0xD4);
    return in;
}

/// One rebuild as the dialog does it: a new preview widget, painted once.
void coverPreviewBenchRebuild(const BackCoverLayoutPreviewInput& in, QImage& target)
{
    std::unique_ptr<QWidget> preview(buildBackCoverLayoutPreview(in));
    preview->adjustSize();
    target.fill(Qt::white);
    QPainter p(&target);
    preview->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
}

void coverPreviewBenchTyping(benchmark::State& state, bool guides)
{
    BackCoverLayoutPreviewInput in = coverPreviewBenchInput(guides);
    QImage target(320, 260, QImage::Format_ARGB32_Premultiplied);
    coverPreviewBenchRebuild(in, target); // the picture is decoded once, before typing
    const int decodes = coverpreview::decodeCount();
    int key = 0;
    for (auto _ : state) {
        in.ageText = QStringLiteral("ab %1 Jahren").arg(++key % 10);
        coverPreviewBenchRebuild(in, target);
        benchmark::DoNotOptimize(target.constBits());
    }
    if (coverpreview::decodeCount() != decodes)
        state.SkipWithError("a keystroke decoded the picture again");
    state.counters["peak_MiB"] = peakRssMegabytes();
}

void BM_BackPreviewKeystroke(benchmark::State& state) { coverPreviewBenchTyping(state, false); }
void BM_BackPreviewKeystrokeWithGuides(benchmark::State& state) { coverPreviewBenchTyping(state, true); }

void BM_BackPreviewFirstDecode(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new modification time makes the cached picture stale.
        QFile file(coverPreviewBenchFiles().backPath);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(state.iterations()), QFileDevice::FileModificationTime);
        file.close();
        state.ResumeTiming();
        benchmark::DoNotOptimize(coverpreview::imageFromFile(coverPreviewBenchFiles().backPath));
    }
}

BENCHMARK(BM_BackPreviewKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackPreviewKeystrokeWithGuides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackPreviewFirstDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
