/*
 * Computes sounds sample by sample and returns them as WAV bytes. ambienceWav fills a work buffer
 * longer than the loop with filtered noise and lets fire and night add bursts on top;
 * ambienceQuantize then folds the surplus into the start and converts to 16-bit samples. toneWav
 * shapes a sine directly. The noise comes from one seeded generator, so the order of its draws is
 * part of the result.
 */
#include "services/cinema/cinema_synth.h"

#include "services/audio/scene_audio.h"
#include "utils/audio_join.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace cinema_synth {

namespace {

/// One fixed 64-bit generator (SplitMix64): its raw output is split into the
/// bits the uniform draw needs, so the loops never depend on a library's
/// distribution code.
class AmbienceRandom {
public:
    explicit AmbienceRandom(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    /// Uniform in [0, 1) from a 26-bit and a 27-bit draw.
    double u()
    {
        const quint64 a = next() >> 38; // 26 bits
        const quint64 b = next() >> 37; // 27 bits
        // a * 2^27 + b is a 53-bit integer, which a double holds exactly; dividing by 2^53 keeps
        // the result below 1.
        return (double(a) * 134217728.0 + double(b)) / 9007199254740992.0;
    }

private:
    quint64 m_state;
};

QByteArray ambienceQuantize(const std::vector<double>& work)
{
    QByteArray pcm(qsizetype(kAmbienceLoop) * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (int j = 0; j < kAmbienceLoop; ++j) {
        double x = work[size_t(j)];
        if (j < kAmbienceFade) {
            const double k = double(j) / kAmbienceFade;
            // At j = 0 the output is work[132300], the sample that follows the loop's last one, so
            // the repeat has no seam; by j = 7717 the weight has moved fully to the loop's own
            // start.
            x = x * k + work[size_t(j + kAmbienceLoop)] * (1 - k);
        }
        x = std::clamp(x, -1.0, 1.0);
        const double q = std::clamp(std::round(x * 32767 * 0.85), -32768.0, 32767.0);
        qToLittleEndian<qint16>(qint16(q), out + 2 * j);
    }
    return pcm;
}

} // namespace

void addBurst(std::vector<double>& work, int start, int count, const std::function<double(double)>& shape)
{
    const int size = int(work.size());
    for (int i = 0; i < count; ++i) {
        const int at = start + i;
        if (at >= size)
            break;
        // A negative start drops the leading samples without calling shape for them, so a random
        // shape draws nothing there.
        if (at >= 0)
            work[size_t(at)] += shape(double(i) / count);
    }
}

QByteArray ambienceWav(CinemaAmbience kind)
{
    std::vector<double> work(size_t(kAmbienceWork), 0.0);
    AmbienceRandom random(kAmbienceSeed + quint64(enumIndex(kind)));
    const auto burst = [&work](int start, int count, const std::function<double(double)>& shape) {
        addBurst(work, start, count, shape);
    };

    // Both filters carry their state from sample to sample, so the loop has to run in order.
    double lp = 0;
    double sm = 0;
    const double forestRate = 2 * std::numbers::pi * 0.08;
    const double seaRate = 2 * std::numbers::pi * 0.11;
    for (int i = 0; i < kAmbienceWork; ++i) {
        const double w = 2 * random.u() - 1;
        const double t = double(i) / kAmbienceRate;
        double v = 0;
        switch (kind) {
        case CinemaAmbience::none:
            break;
        case CinemaAmbience::rain:
            lp += (w - lp) * 0.4;
            v = (w - lp) * 0.45 + lp * 0.25;
            break;
        case CinemaAmbience::forest:
            lp += (w - lp) * 0.05;
            // The swell moves between 0.1 and 1.0 at 0.08 Hz, one cycle in 12.5 s.
            v = (0.45 * std::sin(forestRate * t) + 0.55) * lp * 1.8;
            break;
        case CinemaAmbience::sea:
            lp += (w - lp) * 0.045;
            v = ((0.5 * std::sin(seaRate * t) + 0.5) * 0.65 + 0.35) * lp * 2.4;
            break;
        case CinemaAmbience::fire:
            lp += (w - lp) * 0.08;
            v = lp * 1.6;
            break;
        case CinemaAmbience::night:
            lp += (w - lp) * 0.03;
            v = lp * 0.7;
            break;
        }
        sm += (v - sm) * 0.5;
        // Rain skips the second filter, which would dull its high part w - lp.
        work[size_t(i)] = kind == CinemaAmbience::rain ? v : sm;
    }

    if (kind == CinemaAmbience::fire) {
        for (int j = 0; j < kAmbienceWork; ++j) {
            // One draw per sample: 140017 * 0.0016 gives about 224 crackles on average, each 10 to
            // 40 ms long.
            if (random.u() >= 0.0016)
                continue;
            const int length = int(std::lround((random.u() * 0.03 + 0.01) * kAmbienceRate));
            const double amplitude = random.u() * 0.5 + 0.4;
            burst(j, length, [&](double x) { return (2 * random.u() - 1) * amplitude * (1 - x); });
        }
    }
    if (kind == CinemaAmbience::night) {
        constexpr int chirpLength = 8820;
        const double gateRate = 2 * std::numbers::pi * 22;
        // Steps of 33075 samples below 140017 give five chirps, c = 0 to 4. The last starts at
        // 132300 or later, in the tail that is faded into the loop's start.
        for (int c = 0; c * double(kAmbienceRate) * 1.5 < kAmbienceWork; ++c) {
            const int start = int(std::lround(c * 33075 + random.u() * kAmbienceRate * 0.4));
            const double f = random.u() * 600 + 4200;
            burst(start, chirpLength, [&](double x) {
                const double s = x * chirpLength / kAmbienceRate;
                // The factors after gateRate reduce to 1.6 * x, so the gate opens about 35 times
                // in a chirp.
                const double gate
                    = 0.5 * std::sin(gateRate * x * 0.4 * chirpLength / kAmbienceRate * 10) + 0.5 > 0.5 ? 1 : 0;
                return std::sin(2 * std::numbers::pi * f * s) * 0.18 * std::sin(std::numbers::pi * x) * gate;
            });
        }
    }
    return wrapWav(ambienceQuantize(work));
}

QByteArray toneWav(int milliseconds, double frequency, double amplitude)
{
    const int n = int(std::lround(double(milliseconds) * kToneRate / 1000));
    // A negative duration gives n < 0, hence an empty buffer and no loop pass.
    QByteArray pcm(qsizetype(std::max(0, n)) * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (int i = 0; i < n; ++i) {
        // Both full ramps need 882 + 3528 = 4410 samples, or 100 ms; in a shorter tone the attack
        // wins where they overlap.
        double e = 1;
        if (i < kToneAttack)
            e = double(i) / kToneAttack;
        else if (i > n - kToneRelease)
            e = double(n - i) / kToneRelease;
        const double s = std::sin(2 * std::numbers::pi * frequency * i / kToneRate) * e * amplitude * 32767;
        qToLittleEndian<qint16>(qint16(std::clamp(std::round(s), -32768.0, 32767.0)), out + 2 * i);
    }
    return wrapPcm16MonoWav(pcm, kToneRate);
}

QByteArray countdownTickWav()
{
    return toneWav(180, 587, 0.32);
}

QByteArray countdownGoWav()
{
    return toneWav(320, 880, 0.36);
}

} // namespace cinema_synth
