// Audio joining of an audiobook (40 tracks of 30 s), page sound synthesis,
// and flattening a 24-page A4 PDF with transparency (time per page, peak RSS).
#include "services/audio/scene_audio.h"
#include "utils/audio_join.h"
#include "utils/pdf_flatten.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

namespace {

// Times four media jobs on input made in memory: joining WAV tracks, joining MP3 tracks,
// synthesising sounds and flattening a PDF. Each benchmark prepares its input ahead of the timed
// loop, so only the library call is measured, and DoNotOptimize keeps the unused result from being
// dropped.
QByteArray benchWavTrack(int rate, int seconds, int seed)
{
    // Widening rate first keeps the product in qsizetype. Two bytes per mono sample: 24000 Hz for
    // 30 s gives 1,440,000 bytes.
    QByteArray pcm(qsizetype(rate) * seconds * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(0.01 * double(i + seed))), pcm.data() + 2 * i);
    return wrapPcm16MonoWav(pcm, rate);
}

// 128 kbit/s MPEG-1 stereo frames at 44.1 kHz with silent payload.
QByteArray benchMp3Track(int seconds)
{
    // Rounded up to whole frames of 1152 samples: 30 s gives 1148.4, so 1149 frames.
    const int frames = int(std::ceil(seconds * 44100.0 / 1152));
    // Integer division cuts 417.96 to 417 bytes, the length of a frame whose padding bit is clear,
    // as in the header below.
    QByteArray frame(144 * 128000 / 44100, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x00);
    QByteArray out;
    out.reserve(frame.size() * frames);
    for (int i = 0; i < frames; ++i)
        out += frame;
    return out;
}

void BM_JoinWav40x30s(benchmark::State& state)
{
    QList<QByteArray> tracks;
    // Even tracks have 24000 Hz and odd ones 48000 Hz, so the join has to deal with mixed sample
    // rates.
    for (int i = 0; i < 40; ++i)
        tracks << benchWavTrack(i % 2 ? 48000 : 24000, 30, i);
    for (auto _ : state)
        benchmark::DoNotOptimize(joinWav(tracks, 0.7));
}
BENCHMARK(BM_JoinWav40x30s)->Unit(benchmark::kMillisecond);

void BM_JoinMp340x30s(benchmark::State& state)
{
    QList<QByteArray> tracks;
    for (int i = 0; i < 40; ++i)
        tracks << benchMp3Track(30);
    for (auto _ : state)
        benchmark::DoNotOptimize(joinMp3(tracks, 0.7));
}
BENCHMARK(BM_JoinMp340x30s)->Unit(benchmark::kMillisecond);

void BM_SoundEffectWav(benchmark::State& state)
{
    const auto sound = static_cast<SceneSound>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(soundEffectWav(sound));
}
// DenseRange includes both ends, so the values 0 to 7 give eight separate results.
BENCHMARK(BM_SoundEffectWav)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

void BM_FlattenA4x24(benchmark::State& state)
{
    QByteArray pdf;
    {
        // This scope ends painter, writer and buffer, in that order, so the PDF is complete before
        // the loop reads it.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter p(&writer);
        for (int i = 0; i < 24; ++i) {
            if (i)
                writer.newPage();
            p.setOpacity(0.5);
            p.fillRect(QRectF(50, 50, 400, 600), QColor(200, 80, 40));
            p.setOpacity(1);
            p.drawText(QPointF(100, 720), QStringLiteral("Seite %1").arg(i + 1));
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(flattenPdfTransparency(pdf));
    // Shown as seconds per page.
    state.counters["per_page"] = benchmark::Counter(24.0 * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Linux gives ru_maxrss in KiB. It is the high-water mark of the whole process, so benchmarks
    // run earlier count too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_FlattenA4x24)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
