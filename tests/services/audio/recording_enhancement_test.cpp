/*
 * Checks the WAV enhancement from outside, through enhanceRecordingWav, and stage by stage,
 * through reverbTuning, reverb and level. The helpers build a WAV in memory from a shape and a
 * list of samples, then read header fields and samples back from the result. Treated audio comes
 * back as 16-bit mono with a reverb tail added and its loudness moved towards an rms of 0.1, while
 * input that cannot be treated must come back untouched. The tests share no state, so their order
 * does not matter.
 */
#include "services/audio/recording_enhancement.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The defaults describe 16-bit mono PCM at 44100 Hz, which the enhancer accepts, so a test names
// only the field it varies. Nothing checks that the fields agree with the samples, and the
// malformed cases depend on that.
struct TestWavShape {
    int channels = 1;
    int rate = 44100;
    int bits = 16;
    int formatCode = 1;
    QByteArray chunkBeforeData; // a whole chunk (id, size, data, pad) placed between "fmt " and "data"
    // 64 bits wide so that a full 32-bit size such as 0xFFFFFFF0 stays positive and is not taken
    // for the -1 marker.
    qint64 declaredDataSize = -1; // -1: the real size
};

// Sample values are written only at 16 bits; other depths get filler of the right length, so 1000
// samples at 24 bits give 3000 bytes. With no extra chunk the header takes 12 + 24 + 8 = 44 bytes,
// which puts the "data" id at offset 36 and the first sample at 44. Fixed offsets elsewhere in
// these tests rely on that.
QByteArray recWav(const TestWavShape& shape, const std::vector<qint16>& samples)
{
    QByteArray data;
    if (shape.bits == 16) {
        data.resize(qsizetype(samples.size()) * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            qToLittleEndian<qint16>(samples[i], data.data() + 2 * i);
    } else {
        data = QByteArray(qsizetype(samples.size()) * shape.bits / 8, '\x40');
    }
    QByteArray fmt(16, '\0');
    auto* f = reinterpret_cast<uchar*>(fmt.data());
    qToLittleEndian<quint16>(quint16(shape.formatCode), f);
    qToLittleEndian<quint16>(quint16(shape.channels), f + 2);
    qToLittleEndian<quint32>(quint32(shape.rate), f + 4);
    qToLittleEndian<quint32>(quint32(shape.rate * shape.channels * shape.bits / 8), f + 8);
    qToLittleEndian<quint16>(quint16(shape.channels * shape.bits / 8), f + 12);
    qToLittleEndian<quint16>(quint16(shape.bits), f + 14);

    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(v, b.data());
        return b;
    };
    QByteArray body = "WAVE";
    body += "fmt " + le32(16) + fmt;
    body += shape.chunkBeforeData;
    body += "data" + le32(quint32(shape.declaredDataSize < 0 ? data.size() : shape.declaredDataSize)) + data;
    return "RIFF" + le32(quint32(body.size())) + body;
}

// Assumes the plain 44-byte header, so it suits the enhancer's output but not a file with an extra
// chunk.
std::vector<qint16> recSamples(const QByteArray& wav)
{
    std::vector<qint16> out;
    for (qsizetype i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(qFromLittleEndian<qint16>(wav.constData() + i));
    return out;
}

// count is in frames and the channels are interleaved, so the result holds count * channels
// values. Each further channel is shifted by one radian, which makes the channels differ.
// amplitude is a fraction of full scale: 0.2 peaks near 6553.
std::vector<qint16> recTone(size_t count, double amplitude, int channels = 1)
{
    std::vector<qint16> out;
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(qint16(std::lround(amplitude * 32767 * std::sin(double(i) * 0.05 + c))));
    return out;
}

quint32 recU32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 recU16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

} // namespace

TEST(RecordingEnhancement, StereoAt48kComesBackMonoWithScaledFilters)
{
    const auto t = recording_enhancement::reverbTuning(48000);
    // Lengths scale by 48000 / 44100 and round to the nearest sample: 1116 becomes 1214.7, hence
    // 1215, and the tail of 9000 becomes 9795.9, hence 9796.
    EXPECT_EQ(t.combDelays, (std::array<int, 4>{1215, 1293, 1390, 1476}));
    EXPECT_EQ(t.allpassDelays, (std::array<int, 2>{605, 480}));
    EXPECT_EQ(t.tail, 9796);

    const QByteArray in = recWav({.channels = 2, .rate = 48000}, recTone(4800, 0.3, 2));
    const QByteArray out = enhanceRecordingWav(in);
    // One 2-byte sample per stereo frame, plus the tail. This stops the test on a mismatch because
    // the reads below use fixed offsets.
    ASSERT_EQ(out.size(), 44 + (4800 + 9796) * 2);
    EXPECT_EQ(out.left(4), "RIFF");
    EXPECT_EQ(recU32(out, 4), quint32(out.size() - 8));
    EXPECT_EQ(out.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(recU32(out, 16), 16u);
    EXPECT_EQ(recU16(out, 20), 1);
    EXPECT_EQ(recU16(out, 22), 1);
    EXPECT_EQ(recU32(out, 24), 48000u);
    EXPECT_EQ(recU32(out, 28), 96000u);
    EXPECT_EQ(recU16(out, 32), 2);
    EXPECT_EQ(recU16(out, 34), 16);
    EXPECT_EQ(out.mid(36, 4), "data");
    EXPECT_EQ(recU32(out, 40), quint32(out.size() - 44));
}

TEST(RecordingEnhancement, TuningAtTheHomeRateAndTinyRates)
{
    const auto home = recording_enhancement::reverbTuning(44100);
    EXPECT_EQ(home.combDelays, (std::array<int, 4>{1116, 1188, 1277, 1356}));
    EXPECT_EQ(home.allpassDelays, (std::array<int, 2>{556, 441}));
    EXPECT_EQ(home.tail, 9000);
    // Every buffer keeps at least one sample, however low the rate.
    const auto tiny = recording_enhancement::reverbTuning(1);
    EXPECT_EQ(tiny.combDelays, (std::array<int, 4>{1, 1, 1, 1}));
    EXPECT_EQ(tiny.allpassDelays, (std::array<int, 2>{1, 1}));
    // Even 9000 scales to only about 0.2 here, so this 1 comes from the lower bound and not from
    // rounding.
    EXPECT_EQ(tiny.tail, 1);
}

TEST(RecordingEnhancement, ReverbOfAnImpulse)
{
    // The dry path passes 88 %; the first comb returns the impulse after its
    // delay, a quarter of it goes through both all-passes unchanged in sign.
    const auto out = recording_enhancement::reverb({1.0}, 44100);
    ASSERT_EQ(out.size(), 1u + 9000u);
    EXPECT_DOUBLE_EQ(out[0], 0.88);
    for (size_t n = 1; n < 1116; ++n)
        ASSERT_EQ(out[n], 0.0) << n;
    EXPECT_DOUBLE_EQ(out[1116], 0.12 * 0.25);
    // The second comb answers with the same weight. The first comb adds nothing here, since its
    // echo through the shorter all-pass delay arrives no earlier than 1116 + 441 = 1557.
    EXPECT_DOUBLE_EQ(out[1188], 0.12 * 0.25);
    // The tail still rings at its end.
    double late = 0;
    for (size_t n = 8000; n < out.size(); ++n)
        late = std::max(late, std::abs(out[n]));
    EXPECT_GT(late, 0.0);
}

TEST(RecordingEnhancement, MonoInputGrowsByTheTailAndReachesTheTargetLoudness)
{
    const QByteArray in = recWav({}, recTone(22050, 0.02));
    const QByteArray out = enhanceRecordingWav(in);
    EXPECT_EQ(out.size(), in.size() + 2 * 9000);
    const auto s = recSamples(out);
    double squares = 0;
    for (qint16 v : s)
        squares += (v / 32767.0) * (v / 32767.0);
    // The rms covers the tail as well, so the gain has to be worked out after the reverb, not from
    // the dry input.
    EXPECT_NEAR(std::sqrt(squares / double(s.size())), 0.1, 0.0005);
}

TEST(RecordingEnhancement, LoudRecordingIsLimitedToThePeak)
{
    // A few full-scale clicks in near silence: the rms gain would clip them.
    std::vector<qint16> samples(20000, 0);
    // Four clicks leave the rms near 0.01 after the reverb, which asks for a gain of about 10,
    // while the clicks already peak near 0.8.
    for (size_t i = 1000; i < samples.size(); i += 5000)
        samples[i] = 30000;
    const auto out = recSamples(enhanceRecordingWav(recWav({}, samples)));
    int peak = 0;
    for (qint16 v : out)
        peak = std::max(peak, std::abs(int(v)));
    // 0.97 * 32767 rounds to 31784. Exact equality also catches limiting that turns the sound down
    // too far.
    EXPECT_EQ(peak, int(std::lround(0.97 * 32767)));
}

TEST(RecordingEnhancement, LevelLeavesSilenceAndNearUnityGainAlone)
{
    std::vector<double> silence(100, 0.0);
    EXPECT_EQ(recording_enhancement::level(silence), 1.0);
    EXPECT_EQ(silence, std::vector<double>(100, 0.0));

    // The rms of a constant signal is its value, so the gain wanted is 0.1 / value. 0.10009 wants
    // 0.9991 and is left alone; 0.0999 wants 1.001 and is scaled. The last value counts as
    // silence, or its gain would exceed 100000.
    const struct {
        double value;
        bool scaled;
    } cases[] = {{0.1, false}, {0.10009, false}, {0.0999, true}, {0.1002, true}, {0.0000009, false}};
    for (const auto& c : cases) {
        std::vector<double> s(50, c.value);
        const double gain = recording_enhancement::level(s);
        EXPECT_EQ(gain != 1.0, c.scaled) << c.value;
        EXPECT_NEAR(s[0], c.scaled ? 0.1 : c.value, 1e-12) << c.value;
    }
}

TEST(RecordingEnhancement, DigitalSilenceGetsTheTailButNoGain)
{
    const QByteArray out = enhanceRecordingWav(recWav({}, std::vector<qint16>(500, 0)));
    ASSERT_EQ(out.size(), 44 + (500 + 9000) * 2);
    for (qint16 v : recSamples(out))
        ASSERT_EQ(v, 0);
}

TEST(RecordingEnhancement, InputItCannotTreatComesBackAsTheSameObject)
{
    const auto tone = recTone(1000, 0.2);
    QByteArray truncated = recWav({}, tone);
    truncated.chop(10);
    QByteArray shortFile = recWav({}, tone).left(43);
    QByteArray noData = recWav({}, tone);
    // Only the chunk id changes, so the sizes still add up and the search runs through the file
    // without finding data.
    std::memcpy(noData.data() + 36, "dat_", 4);
    QByteArray zeroRate = recWav({.rate = 0}, tone);

    // The huge declared size guards against wrapping: 44 + 0xFFFFFFF0 is 28 in 32-bit arithmetic,
    // which would look in range.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty data", recWav({}, {})},
        {"8 bit", recWav({.bits = 8}, tone)},
        {"24 bit", recWav({.bits = 24}, tone)},
        {"32 bit", recWav({.bits = 32}, tone)},
        {"three channels", recWav({.channels = 3}, recTone(1000, 0.2, 3))},
        {"data past the end", truncated},
        {"declared far past the end", recWav({.declaredDataSize = 0xFFFFFFF0}, tone)},
        {"shorter than a header", shortFile},
        {"no data chunk", noData},
        {"rate 0", zeroRate},
        {"not a wav", QByteArray(200, 'x')},
    };
    for (const auto& [name, in] : cases) {
        const QByteArray out = enhanceRecordingWav(in);
        // A shared buffer is a stronger demand than equal bytes: it shows that no copy was made.
        EXPECT_TRUE(out.isSharedWith(in) || (in.isEmpty() && out.isEmpty())) << name;
        EXPECT_EQ(out.size(), in.size()) << name;
    }
}

TEST(RecordingEnhancement, ReadsOtherFormatCodesAndSkipsPaddedChunks)
{
    const auto tone = recTone(1000, 0.2);
    // An odd-sized chunk before the data is followed by its pad byte.
    const QByteArray list = QByteArray("LIST") + QByteArray::fromHex("03000000") + "abc" + '\0';
    const QByteArray plain = enhanceRecordingWav(recWav({}, tone));
    // The 3-byte LIST chunk fills 12 bytes with its pad, so "data" starts at 48; a reader that
    // ignores the pad looks at 47 and misses it.
    const QByteArray extensible = enhanceRecordingWav(recWav({.formatCode = 0xFFFE, .chunkBeforeData = list}, tone));
    EXPECT_EQ(plain.size(), 44 + (1000 + 9000) * 2);
    EXPECT_EQ(extensible, plain);
    // A channel count of 0 is read as mono.
    EXPECT_EQ(enhanceRecordingWav(recWav({.channels = 0}, tone)), plain);
}

TEST(RecordingEnhancement, StereoIsTheMeanOfBothChannels)
{
    std::vector<qint16> stereo;
    std::vector<qint16> mono;
    for (qint16 v : recTone(3000, 0.2)) {
        // The offsets cancel in the mean, and the tone peaks near 6553, so adding 100 cannot
        // overflow.
        stereo.push_back(qint16(v + 100));
        stereo.push_back(qint16(v - 100));
        mono.push_back(v);
    }
    stereo.push_back(12345); // an incomplete last frame is dropped
    EXPECT_EQ(enhanceRecordingWav(recWav({.channels = 2}, stereo)), enhanceRecordingWav(recWav({}, mono)));
}
