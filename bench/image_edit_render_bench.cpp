// The image editor's save of a print-size source: an 8000 × 6000 picture,
// the middle half selected, margins 0.25 on every side, rendered at the
// source's own scale and encoded as PNG. Peak RSS is reset before the run
// (/proc/self/clear_refs), so the figure is the save's own (source included).
#include "screens/image_edit/image_edit_render.h"
#include "support/bench_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

QImage editSource(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
    g.setColorAt(1, QColor(0xf2, 0xb1, 0x34));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::black, 6));
    for (int x = 0; x < w; x += 97)
        p.drawLine(x, 0, w - x, h);
    return image;
}

void BM_EditorSave8000x6000Margins025(benchmark::State& state)
{
    imageedit::RenderInput in;
    in.image = editSource(8000, 6000);
    in.selection = imageedit::initialSelection();
    in.margins = {0.25, 0.25, 0.25, 0.25};
    in.ops.push_back(imageedit::StrokeOp{{QPointF(0.3, 0.3), QPointF(0.6, 0.5)}, 0.02});
    resetPeakRss();
    for (auto _ : state)
        benchmark::DoNotOptimize(imageedit::renderPng(in));
    state.counters["peak_rss_MB"] = peakRssMegabytes();
}
BENCHMARK(BM_EditorSave8000x6000Margins025)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
