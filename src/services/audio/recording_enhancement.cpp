/*
 * Turns a 16-bit WAV into a mono one with a light reverb and an even loudness. The bytes are
 * parsed into doubles, the channels averaged into one, and the result passed through reverb and
 * then level before it is written back as 16-bit samples. Levelling comes last so that its peak
 * limit also covers what the reverb adds. The filters keep their state in delay lines created for
 * each call, so calls share nothing. Input that the parser refuses is returned as it came.
 */
#include "services/audio/recording_enhancement.h"

#include "utils/audio_join.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

struct EnhanceWav {
    std::vector<double> samples; // interleaved by channel, -1 .. 1
    int sampleRate = 0;
    int channels = 1;
};

struct EnhanceChunk {
    qint64 offset = 0; // start of the chunk's data
    qint64 size = 0;   // as declared
};

// Walks the chunks after the RIFF/WAVE tags; odd-sized chunks carry a pad byte.
std::optional<EnhanceChunk> enhanceFindChunk(const QByteArray& bytes, const char* id)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 n = bytes.size();
    qint64 pos = 12;
    while (n - pos >= 8) {
        // Held in 64 bits so that adding a declared size near 4 GiB to the position cannot
        // overflow.
        const qint64 size = qFromLittleEndian<quint32>(d + pos + 4);
        if (std::memcmp(d + pos, id, 4) == 0)
            return EnhanceChunk{pos + 8, size};
        pos += 8 + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<EnhanceWav> enhanceParseWav(const QByteArray& bytes)
{
    // 44 bytes is the smallest usual layout: 12 for the tags, 8 + 16 for the format chunk and 8
    // for the data header.
    if (bytes.size() < 44)
        return std::nullopt;
    const auto fmt = enhanceFindChunk(bytes, "fmt ");
    const auto data = enhanceFindChunk(bytes, "data");
    if (!fmt || !data)
        return std::nullopt;
    // A format block or sample data that the bytes do not hold cannot be read.
    if (fmt->size < 16 || fmt->offset + 16 > bytes.size() || data->offset + data->size > bytes.size())
        return std::nullopt;
    const auto* f = reinterpret_cast<const uchar*>(bytes.constData()) + fmt->offset;
    int channels = qFromLittleEndian<quint16>(f + 2);
    if (channels == 0)
        channels = 1;
    // Folding more channels into two would mix the wrong samples together.
    if (channels > 2)
        return std::nullopt;
    const quint32 rate = qFromLittleEndian<quint32>(f + 4);
    const int bits = qFromLittleEndian<quint16>(f + 14);
    // The rate is kept as an int, and a rate of 0 would leave the filter lengths without meaning.
    if (bits != 16 || rate == 0 || rate > quint32(std::numeric_limits<int>::max()))
        return std::nullopt;
    EnhanceWav wav;
    wav.sampleRate = int(rate);
    wav.channels = channels;
    // An odd last byte is dropped by the division.
    const qint64 count = data->size / 2;
    wav.samples.resize(size_t(count));
    const auto* s = reinterpret_cast<const uchar*>(bytes.constData()) + data->offset;
    // Dividing by 32768 maps the lowest value, -32768, to exactly -1.
    for (qint64 i = 0; i < count; ++i)
        wav.samples[size_t(i)] = qFromLittleEndian<qint16>(s + 2 * i) / 32768.0;
    return wav;
}

QByteArray enhanceWriteWav(const std::vector<double>& samples, int sampleRate)
{
    QByteArray pcm(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    auto* p = reinterpret_cast<uchar*>(pcm.data());
    for (double v : samples) {
        // Clamping comes before the conversion, as a value beyond full scale would not fit 16
        // bits. 0.97 is written as 31784.
        qToLittleEndian<qint16>(qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)), p);
        p += 2;
    }
    return wrapPcm16MonoWav(pcm, sampleRate);
}

struct EnhanceDelayLine {
    double factor = 0; // comb feedback or all-pass gain
    std::vector<double> buffer;
    size_t pos = 0;

    // Returns what was stored buffer.size() steps ago and puts the input plus the scaled output in
    // its place. Reading before writing makes the delay exactly the buffer's length; the buffer
    // must not be empty.
    double step(double in)
    {
        const double y = buffer[pos];
        buffer[pos] = in + factor * y;
        pos = (pos + 1) % buffer.size();
        return y;
    }
};

// At least 1, since a delay line of length 0 would divide by zero when its position wraps.
int enhanceScaled(double samplesAt44k, double scale)
{
    return std::max(1, int(std::lround(samplesAt44k * scale)));
}

} // namespace

namespace recording_enhancement {

ReverbTuning reverbTuning(int sampleRate)
{
    static constexpr std::array<int, 4> combs{1116, 1188, 1277, 1356};
    static constexpr std::array<int, 2> allpasses{556, 441};
    // At 22050 Hz the scale is 0.5, so the 1116 comb becomes 558, the 441 all-pass 221 (220.5
    // rounded up) and the tail 4500. The delays in seconds stay the same.
    const double scale = sampleRate / 44100.0;
    ReverbTuning t;
    for (size_t i = 0; i < combs.size(); ++i)
        t.combDelays[i] = enhanceScaled(combs[i], scale);
    for (size_t i = 0; i < allpasses.size(); ++i)
        t.allpassDelays[i] = enhanceScaled(allpasses[i], scale);
    t.tail = enhanceScaled(9000, scale);
    return t;
}

std::vector<double> reverb(const std::vector<double>& samples, int sampleRate)
{
    static constexpr std::array<double, 4> feedback{0.62, 0.60, 0.58, 0.56};
    const ReverbTuning t = reverbTuning(sampleRate);
    std::array<EnhanceDelayLine, 4> combs;
    for (size_t i = 0; i < combs.size(); ++i)
        combs[i] = {feedback[i], std::vector<double>(size_t(t.combDelays[i]), 0.0), 0};
    std::array<EnhanceDelayLine, 2> allpasses;
    for (size_t i = 0; i < allpasses.size(); ++i)
        allpasses[i] = {0.5, std::vector<double>(size_t(t.allpassDelays[i]), 0.0), 0};

    std::vector<double> out(samples.size() + size_t(t.tail));
    for (size_t n = 0; n < out.size(); ++n) {
        // Past the end of the input the filters are fed silence, so the tail holds only their
        // decaying echoes.
        const double u = n < samples.size() ? samples[n] : 0.0;
        double sum = 0;
        for (auto& c : combs)
            sum += c.step(u);
        double s = sum / 4;
        for (auto& a : allpasses)
            s = a.step(s) - s;
        out[n] = 0.88 * u + 0.12 * s;
    }
    return out;
}

double level(std::vector<double>& samples)
{
    if (samples.empty())
        return 1.0;
    double squares = 0;
    double peak = 0;
    for (double v : samples) {
        squares += v * v;
        peak = std::max(peak, std::abs(v));
    }
    const double rms = std::sqrt(squares / double(samples.size()));
    // Near silence the gain would reach 100000 or more, or divide by zero.
    if (rms <= 0.000001)
        return 1.0;
    double gain = 0.1 / rms;
    // The peak limit wins over the loudness target. An rms of 0.05 asks for gain 2; with a peak of
    // 0.6 that would give 1.2, so the gain drops to 0.97 / 0.6, about 1.62, and the rms ends near
    // 0.08.
    if (peak * gain > 0.97)
        gain = 0.97 / peak;
    if (std::abs(gain - 1) <= 0.001)
        return 1.0;
    for (double& v : samples)
        v *= gain;
    return gain;
}

} // namespace recording_enhancement

QByteArray enhanceRecordingWav(const QByteArray& wav)
{
    const auto parsed = enhanceParseWav(wav);
    if (!parsed || parsed->samples.empty())
        return wav;
    const size_t channels = size_t(parsed->channels);
    const size_t frames = parsed->samples.size() / channels;
    std::vector<double> mono(frames);
    // Samples are interleaved, so frame i starts at i * channels. Averaging instead of adding
    // keeps the mix within -1 .. 1: 0.5 and -0.1 give 0.2.
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (size_t c = 0; c < channels; ++c)
            sum += parsed->samples[i * channels + c];
        mono[i] = sum / double(channels);
    }
    std::vector<double> out = recording_enhancement::reverb(mono, parsed->sampleRate);
    recording_enhancement::level(out);
    return enhanceWriteWav(out, parsed->sampleRate);
}
