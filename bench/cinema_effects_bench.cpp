// The presentation's full-screen effects at 1920 × 1080: one particle frame
// of each kind as the presentation's layer paints it (onto its own image, at
// a new clock value each time), one gold-shimmer frame over a page block
// (stroke, blur and compositing) and one sparkle frame.
#include "screens/cinema/intro_effects.h"
#include "screens/cinema/particle_layer.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

void BM_ParticleFrame1080p(benchmark::State& state)
{
    const auto kind = static_cast<SceneParticle>(state.range(0));
    const QList<Particle> particles = makeParticles(kind, ParticleVariant::cinema);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        paintParticles(painter, QSizeF(1920, 1080), kind, particles, t);
        painter.end();
        t = t + 1.0 / 1000 < 1 ? t + 1.0 / 1000 : 0;
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(enumName(kind).toStdString());
}

void BM_ShimmerFrame(benchmark::State& state)
{
    // A text block of a page on a 1080-high screen.
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter painter(&frame);
        paintShimmerBorder(painter, QRectF(0, 0, 900, 700), t);
        painter.end();
        t += 1.0 / 360;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_SparkleFrame(benchmark::State& state)
{
    const QList<Spark> sparks = makeSparks();
    QImage frame(900, 700, QImage::Format_ARGB32_Premultiplied);
    double t = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        paintSparkles(painter, QSizeF(900, 700), sparks, t);
        painter.end();
        t += 1.0 / 240;
        benchmark::DoNotOptimize(frame.constBits());
    }
}

BENCHMARK(BM_ParticleFrame1080p)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShimmerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparkleFrame)->Unit(benchmark::kMillisecond);

} // namespace
