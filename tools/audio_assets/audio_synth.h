// The small synthesizer of the build-time sound and music tools: mono buffers
// at 44.1 kHz, deterministic noise, biquad filters, envelopes and a handful of
// voices, plus the WAV writer and the ffmpeg steps (encoding, loudness).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace synth {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

using Buffer = std::vector<double>;

inline Buffer silence(double seconds) { return Buffer(size_t(std::lround(seconds * kRate)), 0.0); }

/// White noise in [-1, 1), the same for the same seed on every standard library.
struct Noise {
    explicit Noise(unsigned seed) : engine(seed) {}
    double next() { return 2.0 * (double(engine()) / 4294967296.0) - 1.0; }
    std::mt19937 engine;
};

/// A biquad filter (the audio cookbook's forms); its state survives a retune.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad lowPass(double f, double q)
    {
        Biquad b;
        b.tuneLowPass(f, q);
        return b;
    }
    static Biquad bandPass(double f, double q)
    {
        Biquad b;
        b.tuneBandPass(f, q);
        return b;
    }
    static Biquad highPass(double f, double q)
    {
        Biquad b;
        const double w = kTwoPi * std::min(f, kRate * 0.45) / kRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        b.b0 = (1 + std::cos(w)) / 2 / a0;
        b.b1 = -(1 + std::cos(w)) / a0;
        b.b2 = b.b0;
        b.a1 = -2 * std::cos(w) / a0;
        b.a2 = (1 - alpha) / a0;
        return b;
    }
    void tuneLowPass(double f, double q)
    {
        const double w = kTwoPi * std::min(f, kRate * 0.45) / kRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        b0 = (1 - std::cos(w)) / 2 / a0;
        b1 = (1 - std::cos(w)) / a0;
        b2 = b0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    void tuneBandPass(double f, double q)
    {
        const double w = kTwoPi * std::min(f, kRate * 0.45) / kRate;
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        b0 = alpha / a0;
        b1 = 0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

/// Attack-decay envelope: a short linear rise, then an exponential fall
/// that reaches about -60 dB at `length`.
inline double envAD(double t, double attack, double length)
{
    if (t < 0)
        return 0;
    if (t < attack)
        return t / attack;
    return std::exp(-6.9 * (t - attack) / std::max(1e-3, length - attack));
}

/// Adds `src` × `gain` into `dst` from `at` seconds on (what falls past the end is dropped).
inline void mix(Buffer& dst, double at, const Buffer& src, double gain)
{
    const size_t start = size_t(std::max(0L, std::lround(at * kRate)));
    for (size_t i = 0; i < src.size() && start + i < dst.size(); ++i)
        dst[start + i] += src[i] * gain;
}

/// A two-operator FM sample: carrier `f`, modulator at `ratio` × f with modulation index `index`.
inline double fmTone(double f, double ratio, double index, double t)
{
    return std::sin(kTwoPi * f * t + index * std::sin(kTwoPi * f * ratio * t));
}

/// A struck bell: FM with an inharmonic ratio whose brightness dies faster than its body.
inline Buffer bell(double f, double length, double ratio)
{
    Buffer b = silence(length);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        b[i] = fmTone(f, ratio, 2.2 * std::exp(-t * 6), t) * envAD(t, 0.002, length);
    }
    return b;
}

/// A plucked string (Karplus-Strong) with the given feedback.
inline Buffer pluck(double f, double length, double feedback, unsigned seed = 1)
{
    Buffer b = silence(length);
    const size_t period = std::max<size_t>(2, size_t(std::lround(kRate / f)));
    Buffer line(period);
    Noise n(seed);
    Biquad soft = Biquad::lowPass(f * 6, 0.7);
    for (double& v : line)
        v = soft.run(n.next());
    size_t at = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const size_t next = (at + 1) % period;
        const double v = line[at];
        line[at] = feedback * 0.5 * (line[at] + line[next]);
        at = next;
        const double t = double(i) / kRate;
        b[i] = v * std::min(1.0, t / 0.002);
    }
    return b;
}

/// Noise through a low-pass at `f`, struck and dying with rate `decay` (per second).
inline Buffer noiseBurst(double length, double f, double q, unsigned seed, double decay)
{
    Buffer b = silence(length);
    Noise n(seed);
    Biquad lp = Biquad::lowPass(f, q);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        b[i] = lp.run(n.next()) * std::min(1.0, t / 0.002) * std::exp(-decay * t);
    }
    return b;
}

/// A soft low thud whose pitch drops from `f`.
inline Buffer thump(double length, double f, double decay)
{
    Buffer b = silence(length);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        phase += kTwoPi * f * (0.6 + 0.4 * std::exp(-t * 20)) / kRate;
        b[i] = std::sin(phase) * std::min(1.0, t / 0.003) * std::exp(-decay * t);
    }
    return b;
}

/// A snare stroke: a short body tone and a rattle of high noise.
inline Buffer snare(double length, unsigned seed)
{
    Buffer b = noiseBurst(length, 7000, 0.6, seed, 40);
    Biquad hp = Biquad::highPass(1200, 0.7);
    for (double& v : b)
        v = hp.run(v);
    mix(b, 0, thump(length, 190, 45), 0.5);
    return b;
}

/// A brassy FM voice with a little vibrato and a swelling brightness.
inline Buffer brass(double f, double length)
{
    Buffer b = silence(length + 0.25);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double bright = 1.2 + 1.8 * std::min(1.0, t / 0.06);
        const double vib = 1 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.3);
        const double env = std::min(1.0, t / 0.03) * (t < length ? 1.0 : std::exp(-(t - length) * 18));
        b[i] = fmTone(f * vib, 1.0, bright, t) * env;
    }
    return b;
}

/// One footstep on a wooden floor: a dull knock and a brush of noise.
inline Buffer step(unsigned seed)
{
    Buffer b = noiseBurst(0.22, 900, 0.8, seed, 25);
    mix(b, 0, thump(0.2, 110, 28), 0.8);
    return b;
}

/// A knock on wood: a damped resonance near `f` with a click of noise.
inline Buffer woodHit(double f, double length)
{
    Buffer b = silence(length);
    Noise n{unsigned(f)};
    Biquad bp = Biquad::bandPass(f, 6);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double excite = t < 0.004 ? n.next() : 0.0;
        b[i] = bp.run(excite) * 6 + std::sin(kTwoPi * f * 0.5 * t) * std::exp(-t * 60) * 0.4;
    }
    return b;
}

/// A faint high glitter of random short partials.
inline Buffer shimmer(double length, unsigned seed)
{
    Buffer b = silence(length);
    Noise pick(seed);
    for (int k = 0; k < 24; ++k) {
        const double at = (pick.next() + 1) / 2 * (length - 0.3);
        mix(b, at, bell(3500 + 2500 * (pick.next() + 1) / 2, 0.25, 1.41), 0.2);
    }
    return b;
}

inline double peakOf(const Buffer& b)
{
    double peak = 0;
    for (double v : b)
        peak = std::max(peak, std::abs(v));
    return peak;
}

/// Fades both ends (no click at the start or the end) and scales to the peak `peakDb` dBFS.
inline void finish(Buffer& b, double peakDb, double fadeIn = 0.008, double fadeOut = 0.03)
{
    const size_t in = std::min(b.size(), size_t(fadeIn * kRate));
    const size_t out = std::min(b.size(), size_t(fadeOut * kRate));
    for (size_t i = 0; i < in; ++i)
        b[i] *= double(i) / double(in);
    for (size_t i = 0; i < out; ++i)
        b[b.size() - 1 - i] *= double(i) / double(out);
    const double peak = peakOf(b);
    if (peak <= 0)
        return;
    const double gain = std::pow(10.0, peakDb / 20) / peak;
    for (double& v : b)
        v *= gain;
}

/// 16-bit PCM WAV bytes of a mono buffer.
inline QByteArray wavBytes(const Buffer& b)
{
    QByteArray out;
    const quint32 dataBytes = quint32(b.size() * 2);
    auto u32 = [&](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        out.append(c, 4);
    };
    auto u16 = [&](quint16 v) {
        char c[2];
        qToLittleEndian(v, c);
        out.append(c, 2);
    };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (double v : b)
        u16(quint16(qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    return out;
}

inline bool writeWav(const QString& path, const Buffer& b)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(wavBytes(b));
    return f.commit();
}

/// Runs a build tool to its end; true on exit code 0. Its error output is kept in `errors`.
inline bool runTool(const QString& program, const QStringList& args, QByteArray* errors = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1))
        return false;
    if (errors)
        *errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

/// Encodes a buffer as MP3 at `kbps` (mono) with ffmpeg.
inline bool encodeMp3(const QString& ffmpeg, const Buffer& b, const QString& target, int kbps)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return false;
    const QString wav = tmp.filePath(QStringLiteral("in.wav"));
    if (!writeWav(wav, b))
        return false;
    return runTool(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                            QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), wav,
                            QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                            QStringLiteral("%1k").arg(kbps), QStringLiteral("-map_metadata"), QStringLiteral("-1"),
                            target});
}

/// Integrated loudness (LUFS) and sample peak (dBFS) of an audio file,
/// measured by ffmpeg's EBU R128 scanner.
inline bool measureFile(const QString& ffmpeg, const QString& file, double* lufs, double* peakDb)
{
    QByteArray log;
    if (!runTool(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-i"), file,
                          QStringLiteral("-af"), QStringLiteral("ebur128=framelog=verbose:peak=sample"),
                          QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                 &log))
        return false;
    // The summary at the end: "I:         -23.0 LUFS", "Peak:       -1.2 dBFS".
    const QString text = QString::fromUtf8(log);
    const auto lastNumber = [&](const QString& pattern) -> std::optional<double> {
        QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
        std::optional<double> last;
        while (it.hasNext())
            last = it.next().captured(1).toDouble();
        return last;
    };
    const std::optional<double> i = lastNumber(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS"));
    const std::optional<double> p = lastNumber(QStringLiteral("Peak:\\s+(-?[0-9.]+) dBFS"));
    if (!i || !p)
        return false;
    *lufs = *i;
    *peakDb = *p;
    return true;
}

/// Integrated loudness (LUFS) of a buffer.
inline std::optional<double> loudnessOf(const QString& ffmpeg, const Buffer& b)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return std::nullopt;
    const QString wav = tmp.filePath(QStringLiteral("m.wav"));
    double lufs = 0, peak = 0;
    if (!writeWav(wav, b) || !measureFile(ffmpeg, wav, &lufs, &peak))
        return std::nullopt;
    return lufs;
}

/// Scales a buffer to about `lufs` with one linear gain (a loop stays seamless),
/// held back so that the peak stays at or below `maxPeakDb` dBFS.
inline bool normaliseLoudness(const QString& ffmpeg, Buffer& b, double lufs, double maxPeakDb)
{
    const std::optional<double> measured = loudnessOf(ffmpeg, b);
    if (!measured)
        return false;
    double gain = std::pow(10.0, (lufs - *measured) / 20);
    const double peak = peakOf(b);
    if (peak > 0)
        gain = std::min(gain, std::pow(10.0, maxPeakDb / 20) / peak);
    for (double& v : b)
        v *= gain;
    return true;
}

} // namespace synth
