#include "services/cinema/cinema_synth.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace cinema_synth;

namespace {

std::vector<int> synthSamples(const QByteArray& wav)
{
    std::vector<int> out;
    for (qsizetype i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(qFromLittleEndian<qint16>(wav.constData() + i));
    return out;
}

quint32 synthU32(const QByteArray& wav, int at)
{
    return qFromLittleEndian<quint32>(wav.constData() + at);
}

const CinemaAmbience kSynthKinds[] = {CinemaAmbience::none, CinemaAmbience::rain,  CinemaAmbience::forest,
                                      CinemaAmbience::sea,  CinemaAmbience::fire,  CinemaAmbience::night};

} // namespace

TEST(CinemaSynth, AmbienceSizesHeaderAndDeterminism)
{
    for (CinemaAmbience kind : kSynthKinds) {
        const QByteArray wav = ambienceWav(kind);
        ASSERT_EQ(wav.size(), 264600 + 44) << int(kind);
        EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
        EXPECT_EQ(synthU32(wav, 4), 264600u + 36);
        EXPECT_EQ(synthU32(wav, 24), 22050u);
        EXPECT_EQ(synthU32(wav, 28), 44100u);
        EXPECT_EQ(synthU32(wav, 40), 264600u);
        EXPECT_EQ(wav, ambienceWav(kind)) << "same kind, same bytes";
    }
    // Each kind has its own seed and filter: no two loops are alike.
    for (size_t a = 0; a < std::size(kSynthKinds); ++a)
        for (size_t b = a + 1; b < std::size(kSynthKinds); ++b)
            EXPECT_NE(ambienceWav(kSynthKinds[a]), ambienceWav(kSynthKinds[b]));
}

TEST(CinemaSynth, NoneIsSilentAndLoudKindsStayInRange)
{
    for (int v : synthSamples(ambienceWav(CinemaAmbience::none)))
        ASSERT_EQ(v, 0);
    for (CinemaAmbience kind : kSynthKinds) {
        int peak = 0;
        for (int v : synthSamples(ambienceWav(kind)))
            peak = std::max(peak, std::abs(v));
        EXPECT_LE(peak, 27852) << "0.85 of full scale, kind " << int(kind);
        if (kind != CinemaAmbience::none)
            EXPECT_GT(peak, 200) << int(kind);
    }
}

TEST(CinemaSynth, LoopHasNoSeam)
{
    // The last loop sample is unfaded bed and sample 0 is the pure tail
    // sample L; neighbours in the bed differ little, so the wrap-around
    // step must look like any other step of the loop.
    for (CinemaAmbience kind : {CinemaAmbience::forest, CinemaAmbience::sea, CinemaAmbience::night}) {
        const std::vector<int> s = synthSamples(ambienceWav(kind));
        double meanStep = 0;
        for (size_t i = 1; i < s.size(); ++i)
            meanStep += std::abs(s[i] - s[i - 1]);
        meanStep /= double(s.size() - 1);
        const int seam = std::abs(s.front() - s.back());
        EXPECT_LT(seam, 12 * meanStep + 50) << int(kind);
    }
}

TEST(CinemaSynth, NightHasFiveChirpsOverAQuietBed)
{
    // The chirps sit at 4.2–4.8 kHz over a strongly low-passed bed, so the
    // sample-to-sample step shows them: large inside a chirp window
    // (c × 1.5 s + up to 0.4 s jitter, 0.4 s long), small in the gaps.
    const std::vector<int> s = synthSamples(ambienceWav(CinemaAmbience::night));
    const auto steepest = [&](int from, int to) {
        int peak = 0;
        for (int i = std::max(1, from); i < to && i < int(s.size()); ++i)
            peak = std::max(peak, std::abs(s[size_t(i)] - s[size_t(i - 1)]));
        return peak;
    };
    for (int c = 0; c < 4; ++c) {
        const int chirpFrom = c * 33075;
        EXPECT_GT(steepest(chirpFrom, chirpFrom + 17640), 1500) << "chirp " << c;
        EXPECT_LT(steepest(chirpFrom + 17700, chirpFrom + 33000), 900) << "gap after chirp " << c;
    }
    // The fifth chirp starts in the cross-fade tail and fades into the loop's start.
    EXPECT_GT(steepest(0, 7717), 200);
}

TEST(CinemaSynth, ToneEnvelopes)
{
    const struct {
        int ms;
        int samples;
    } cases[] = {{180, 7938}, {320, 14112}, {50, 2205}, {0, 0}};
    for (const auto& c : cases) {
        const QByteArray wav = toneWav(c.ms, 587, 0.32);
        ASSERT_EQ(wav.size(), 44 + 2 * c.samples) << c.ms;
        EXPECT_EQ(synthU32(wav, 24), 44100u);
        EXPECT_EQ(synthU32(wav, 28), 88200u);
        const std::vector<int> s = synthSamples(wav);
        for (int i = 0; i < c.samples; ++i) {
            double e = 1;
            if (i < 882)
                e = i / 882.0;
            else if (i > c.samples - 3528)
                e = double(c.samples - i) / 3528;
            const double want = std::round(std::sin(2 * M_PI * 587 * i / 44100.0) * e * 0.32 * 32767);
            ASSERT_EQ(s[size_t(i)], int(want)) << c.ms << " at " << i;
        }
    }
    EXPECT_EQ(countdownTickWav(), toneWav(180, 587, 0.32));
    EXPECT_EQ(countdownGoWav(), toneWav(320, 880, 0.36));
}

TEST(CinemaSynth, BurstStopsAtTheEndOfTheBuffer)
{
    std::vector<double> work(10, 0.0);
    int calls = 0;
    addBurst(work, 7, 8, [&](double x) {
        ++calls;
        return 1 + x;
    });
    EXPECT_EQ(calls, 3) << "samples past the buffer are never computed";
    EXPECT_EQ(work.size(), 10u);
    EXPECT_DOUBLE_EQ(work[6], 0);
    EXPECT_DOUBLE_EQ(work[7], 1);
    EXPECT_DOUBLE_EQ(work[9], 1 + 2.0 / 8);
}
