// Makes the cinema's built-in music at build time:
// - tracks 1 to 5 (music/track1.wav … track5.wav), the program's own short
//   pieces, played by the small synthesizer and cut so that each loops
//   without a gap (the tail of the last bar is laid over the first);
// - the classical works, entered here as notes (the program's own engraving
//   of the public-domain score), written as a MIDI file and played by
//   FluidSynth with Debian's General MIDI sound font.
// Every track is brought to about -16 LUFS with one linear gain (so a loop
// stays seamless) and a peak of at most -1.5 dBFS. Nothing is downloaded.
//
// Usage: make_music <output assets folder> <ffmpeg> <fluidsynth> <sound font>

#include "audio_synth.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace synth;

namespace {

constexpr double kTargetLufs = -16;
constexpr double kMaxPeakDb = -1.5;

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Note {
    double beat;
    double beats;
    int pitch; // MIDI note number
    double gain;
};

using Voice = std::function<Buffer(double hz, double seconds)>;

/// Renders notes at `bpm` into a loop of exactly `loopBeats` beats: what rings
/// past the end is laid over the start, so that the loop joins without a gap.
Buffer renderLoop(const std::vector<Note>& notes, const Voice& voice, double bpm, double loopBeats)
{
    const double beat = 60.0 / bpm;
    Buffer out = silence(loopBeats * beat);
    for (const Note& n : notes) {
        const Buffer b = voice(midiHz(n.pitch), n.beats * beat);
        const size_t start = size_t(std::lround(n.beat * beat * kRate));
        for (size_t i = 0; i < b.size(); ++i)
            out[(start + i) % out.size()] += b[i] * n.gain;
    }
    return out;
}

void addInto(Buffer& dst, const Buffer& src, double gain)
{
    for (size_t i = 0; i < dst.size() && i < src.size(); ++i)
        dst[i] += src[i] * gain;
}

// --- voices ---------------------------------------------------------------------------------

Buffer musicBoxVoice(double hz, double)
{
    // A steel tine: a pure tone with a faint inharmonic ping, ringing on.
    Buffer b = silence(2.2);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        b[i] = (std::sin(kTwoPi * hz * t) + 0.25 * std::sin(kTwoPi * hz * 5.4 * t) * std::exp(-t * 12))
               * envAD(t, 0.003, 2.2);
    }
    return b;
}

Buffer padVoice(double hz, double seconds)
{
    // Three slightly detuned soft tones, swelling in and out.
    Buffer b = silence(seconds + 1.0);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double env = std::min(1.0, t / 0.6) * (t < seconds ? 1.0 : std::exp(-(t - seconds) * 5));
        double v = 0;
        for (double d : {-0.003, 0.0, 0.004})
            v += std::sin(kTwoPi * hz * (1 + d) * t) + 0.3 * std::sin(kTwoPi * 2 * hz * (1 + d) * t);
        b[i] = v / 4 * env;
    }
    return b;
}

Buffer fluteVoice(double hz, double seconds)
{
    // A breathy, soft-edged tone with a late vibrato.
    Buffer b = silence(seconds + 0.4);
    Noise n{unsigned(hz)};
    Biquad breath = Biquad::bandPass(hz * 2, 2);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double vib = 1 + 0.006 * std::sin(kTwoPi * 5 * t) * std::min(1.0, t / 0.5);
        const double env = std::min(1.0, t / 0.08) * (t < seconds ? 1.0 : std::exp(-(t - seconds) * 14));
        b[i] = (std::sin(kTwoPi * hz * vib * t) + 0.15 * std::sin(kTwoPi * 2 * hz * vib * t)
                + 0.08 * breath.run(n.next()))
               * env;
    }
    return b;
}

Buffer guitarVoice(double hz, double) { return pluck(hz, 1.6, 0.997, unsigned(hz)); }

Buffer marimbaVoice(double hz, double)
{
    Buffer b = silence(0.6);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        b[i] = (std::sin(kTwoPi * hz * t) + 0.3 * std::sin(kTwoPi * hz * 4 * t) * std::exp(-t * 40))
               * envAD(t, 0.002, 0.6);
    }
    return b;
}

Buffer bassVoice(double hz, double seconds)
{
    Buffer b = silence(seconds + 0.2);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double env = std::min(1.0, t / 0.01) * std::exp(-t * 2.5) * (t < seconds ? 1.0 : std::exp(-(t - seconds) * 20));
        b[i] = (std::sin(kTwoPi * hz * t) + 0.2 * std::sin(kTwoPi * 2 * hz * t)) * env;
    }
    return b;
}

/// Notes of a chord sequence, one chord per `beatsPerChord` beats.
std::vector<Note> chords(const std::vector<std::vector<int>>& seq, double beatsPerChord, double gain)
{
    std::vector<Note> out;
    for (size_t c = 0; c < seq.size(); ++c)
        for (int p : seq[c])
            out.push_back({double(c) * beatsPerChord, beatsPerChord, p, gain});
    return out;
}

/// A melody from (pitch, beats) pairs; pitch 0 is a rest.
std::vector<Note> melody(const std::vector<std::pair<int, double>>& line, double gain, double from = 0)
{
    std::vector<Note> out;
    double at = from;
    for (auto [p, len] : line) {
        if (p > 0)
            out.push_back({at, len, p, gain});
        at += len;
    }
    return out;
}

// --- the program's own pieces ---------------------------------------------------------------

Buffer sterntraum()
{
    // Music box in 3/4, C major: a rocking melody over a soft pad, 16 bars.
    const double bpm = 92, beats = 48;
    const auto tune = melody({{72, 1}, {76, 1}, {79, 1}, {84, 2}, {79, 1}, {81, 1}, {79, 1}, {76, 1}, {77, 3},
                              {74, 1}, {77, 1}, {81, 1}, {84, 2}, {81, 1}, {79, 1}, {77, 1}, {74, 1}, {76, 3},
                              {72, 1}, {76, 1}, {79, 1}, {84, 2}, {83, 1}, {81, 1}, {79, 1}, {77, 1}, {76, 3},
                              {74, 1}, {79, 1}, {77, 1}, {76, 1}, {74, 1}, {71, 1}, {72, 3}},
                             0.5);
    Buffer out = renderLoop(tune, musicBoxVoice, bpm, beats);
    // An oom-pah-pah under it: bass, then the two upper chord tones.
    const int kC[3] = {48, 64, 67}, kF[3] = {53, 65, 69}, kDm[3] = {50, 65, 69}, kG[3] = {43, 62, 67};
    const int* bars[16] = {kC, kC, kF, kF, kDm, kDm, kC, kC, kC, kC, kF, kF, kDm, kG, kC, kC};
    std::vector<Note> accomp;
    for (int bar = 0; bar < 16; ++bar)
        for (int k = 0; k < 3; ++k)
            accomp.push_back({bar * 3.0 + k, 1, bars[bar][k], 0.18});
    addInto(out, renderLoop(accomp, musicBoxVoice, bpm, beats), 1.0);
    addInto(out,
            renderLoop(chords({{48, 55, 64}, {53, 57, 65}, {50, 57, 65}, {48, 55, 64}, {48, 55, 64}, {53, 57, 65},
                               {50, 55, 65}, {48, 55, 64}},
                              6, 0.08),
                       padVoice, bpm, beats),
            1.0);
    return out;
}

Buffer waldspaziergang()
{
    // A walk in 4/4, G major: picked guitar chords over a walking bass, 8 bars.
    const double bpm = 104, beats = 32;
    const std::vector<std::vector<int>> seq = {{55, 59, 62, 67}, {52, 55, 59, 64}, {48, 52, 55, 60}, {50, 54, 57, 62},
                                               {55, 59, 62, 67}, {52, 55, 59, 64}, {48, 52, 55, 60}, {50, 54, 57, 62}};
    std::vector<Note> picking;
    for (size_t bar = 0; bar < seq.size(); ++bar) {
        const auto& c = seq[bar];
        const int order[8] = {0, 2, 1, 3, 2, 1, 3, 2};
        for (int k = 0; k < 8; ++k)
            picking.push_back({bar * 4.0 + k * 0.5, 0.5, c[size_t(order[k])], k % 2 ? 0.3 : 0.4});
    }
    Buffer out = renderLoop(picking, guitarVoice, bpm, beats);
    std::vector<Note> bass;
    const int walk[8][4] = {{43, 47, 50, 47}, {40, 43, 47, 43}, {36, 40, 43, 45}, {38, 42, 45, 42},
                            {43, 45, 47, 50}, {40, 42, 43, 45}, {36, 38, 40, 42}, {38, 40, 42, 38}};
    for (int bar = 0; bar < 8; ++bar)
        for (int k = 0; k < 4; ++k)
            bass.push_back({bar * 4.0 + k, 0.9, walk[bar][k], 0.5});
    addInto(out, renderLoop(bass, bassVoice, bpm, beats), 1.0);
    const auto tune = melody({{0, 4}, {74, 1}, {76, 1}, {79, 2}, {76, 1}, {74, 1}, {71, 2}, {74, 4},
                              {0, 4}, {74, 1}, {76, 1}, {79, 1}, {81, 1}, {83, 2}, {81, 1}, {79, 1}, {78, 4}},
                             0.22);
    addInto(out, renderLoop(tune, fluteVoice, bpm, beats), 1.0);
    return out;
}

Buffer abendlied()
{
    // A lullaby in 6/8 (counted in eighths), F major: a flute over rocking pad chords, 8 bars.
    const double bpm = 150, beats = 48;
    const auto tune = melody({{72, 3}, {69, 2}, {70, 1}, {72, 3}, {74, 3}, {72, 2}, {70, 1}, {69, 2}, {67, 1}, {65, 6},
                              {67, 3}, {69, 2}, {70, 1}, {72, 3}, {69, 3}, {67, 2}, {69, 1}, {67, 2}, {64, 1}, {65, 6}},
                             0.3);
    Buffer out = renderLoop(tune, fluteVoice, bpm, beats);
    addInto(out,
            renderLoop(chords({{53, 57, 60}, {58, 62, 65}, {53, 57, 60}, {55, 60, 64}, {50, 57, 62}, {58, 62, 67},
                               {55, 60, 64}, {53, 57, 60}},
                              6, 0.12),
                       padVoice, bpm, beats),
            1.0);
    std::vector<Note> rock;
    const int roots[8] = {41, 46, 41, 48, 38, 43, 48, 41};
    for (int bar = 0; bar < 8; ++bar) {
        rock.push_back({bar * 6.0, 2.5, roots[bar], 0.35});
        rock.push_back({bar * 6.0 + 3, 2.5, roots[bar] + 7, 0.25});
    }
    addInto(out, renderLoop(rock, bassVoice, bpm, beats), 1.0);
    return out;
}

Buffer verspielt()
{
    // Playful in 4/4, D major: a bouncing marimba tune with short bass plucks, 8 bars.
    const double bpm = 126, beats = 32;
    const auto tune = melody({{74, 0.5}, {78, 0.5}, {81, 0.5}, {0, 0.5}, {78, 0.5}, {81, 0.5}, {86, 1},
                              {83, 0.5}, {81, 0.5}, {78, 0.5}, {81, 0.5}, {79, 1}, {76, 1},
                              {73, 0.5}, {76, 0.5}, {79, 0.5}, {0, 0.5}, {76, 0.5}, {79, 0.5}, {83, 1},
                              {81, 0.5}, {79, 0.5}, {76, 0.5}, {73, 0.5}, {74, 2},
                              {74, 0.5}, {78, 0.5}, {81, 0.5}, {0, 0.5}, {78, 0.5}, {81, 0.5}, {86, 1},
                              {88, 0.5}, {86, 0.5}, {83, 0.5}, {86, 0.5}, {85, 1}, {81, 1},
                              {83, 0.5}, {81, 0.5}, {79, 0.5}, {76, 0.5}, {78, 0.5}, {76, 0.5}, {73, 1},
                              {74, 1}, {0, 1}, {74, 0.5}, {0, 1.5}},
                             0.45);
    Buffer out = renderLoop(tune, marimbaVoice, bpm, beats);
    std::vector<Note> bass;
    const int roots[8] = {38, 43, 45, 38, 38, 43, 45, 38};
    for (int bar = 0; bar < 8; ++bar)
        for (int k = 0; k < 4; ++k)
            bass.push_back({bar * 4.0 + k, 0.3, roots[bar] + (k % 2 ? 7 : 0), 0.5});
    addInto(out, renderLoop(bass, bassVoice, bpm, beats), 1.0);
    std::vector<Note> offbeats;
    const std::vector<std::vector<int>> seq = {{62, 66, 69}, {62, 67, 71}, {61, 64, 69}, {62, 66, 69},
                                               {62, 66, 69}, {62, 67, 71}, {61, 64, 69}, {62, 66, 69}};
    for (int bar = 0; bar < 8; ++bar)
        for (int k = 0; k < 4; ++k)
            for (int p : seq[size_t(bar)])
                offbeats.push_back({bar * 4.0 + k + 0.5, 0.25, p, 0.1});
    addInto(out, renderLoop(offbeats, marimbaVoice, bpm, beats), 1.0);
    return out;
}

Buffer traumreise()
{
    // Ambient: four slow chords of detuned pads, a faint glitter and a soft wind, 20 seconds.
    const double bpm = 60, beats = 20;
    Buffer out = renderLoop(chords({{45, 52, 57, 64, 71}, {41, 48, 57, 60, 67}, {43, 50, 55, 62, 69}, {40, 47, 55, 59, 66}},
                                   5, 0.12),
                            padVoice, bpm, beats);
    const auto glitter = melody({{0, 1}, {88, 2}, {83, 2}, {0, 1}, {84, 3}, {79, 1}, {0, 1}, {86, 2}, {81, 3},
                                 {0, 1}, {83, 3}},
                                0.07);
    addInto(out, renderLoop(glitter, musicBoxVoice, bpm, beats), 1.0);
    Noise n(77);
    Biquad wind = Biquad::bandPass(500, 0.7);
    for (size_t i = 0; i < out.size(); ++i) {
        const double p = double(i) / double(out.size());
        // One slow breath of wind per loop, silent at the seam.
        out[i] += wind.run(n.next()) * 0.05 * std::pow(std::sin(kPi * p), 2);
    }
    return out;
}

// --- the classical works as MIDI -------------------------------------------------------------

/// A single-track MIDI file: notes on channel 0 with one instrument.
struct Midi {
    static constexpr int kTicks = 480; // per quarter note
    struct Event {
        int tick;
        int order; // note-offs before note-ons at the same tick
        QByteArray bytes;
    };
    std::vector<Event> events;

    void note(double beat, double beats, int pitch, int velocity)
    {
        const int on = int(std::lround(beat * kTicks));
        const int off = int(std::lround((beat + beats) * kTicks)) - 1;
        events.push_back({on, 1, QByteArray{"\x90", 1} + char(pitch) + char(velocity)});
        events.push_back({off, 0, QByteArray{"\x80", 1} + char(pitch) + char(0)});
    }
    void pedal(double beat, bool down)
    {
        events.push_back({int(std::lround(beat * kTicks)), down ? 2 : 0,
                          QByteArray{"\xB0\x40", 2} + char(down ? 127 : 0)});
    }
    static QByteArray varLen(quint32 v)
    {
        QByteArray out(1, char(v & 0x7F));
        while (v >>= 7)
            out.prepend(char((v & 0x7F) | 0x80));
        return out;
    }
    QByteArray bytes(int program, double bpm, double endBeat)
    {
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        QByteArray track;
        const quint32 usPerQuarter = quint32(std::lround(60e6 / bpm));
        track += varLen(0) + QByteArray("\xFF\x51\x03", 3) + char(usPerQuarter >> 16) + char(usPerQuarter >> 8)
                 + char(usPerQuarter);
        track += varLen(0) + QByteArray("\xC0", 1) + char(program);
        int last = 0;
        for (const Event& e : events) {
            track += varLen(quint32(e.tick - last)) + e.bytes;
            last = e.tick;
        }
        // The end of the track lies after the last release, so the sound rings out.
        track += varLen(quint32(std::max(0, int(std::lround(endBeat * kTicks)) - last))) + QByteArray("\xFF\x2F\x00", 3);
        QByteArray out("MThd\0\0\0\x06\0\0\0\x01", 12);
        out += char(kTicks >> 8);
        out += char(kTicks & 0xFF);
        out += "MTrk";
        const quint32 n = quint32(track.size());
        out += char(n >> 24);
        out += char(n >> 16);
        out += char(n >> 8);
        out += char(n);
        return out + track;
    }
};

/// Erik Satie, Gymnopédie No. 1 (1888): the opening, bars 1 to 16 as printed,
/// then the long F sharp of bar 9 over the first chord as a close.
QByteArray gymnopedie()
{
    Midi m;
    constexpr int kBars = 18;
    // Left hand: the swaying G major 7 / D major 7 chords, bass on the first beat, chord on the second.
    for (int bar = 0; bar < kBars; ++bar) {
        const double at = bar * 3.0;
        const bool g = bar % 2 == 0;
        const bool last = bar >= kBars - 2;
        m.pedal(at + 0.02, true);
        m.note(at, last ? 6 : 3, g || last ? 43 : 38, 52);
        for (int p : g || last ? std::vector<int>{59, 62, 66} : std::vector<int>{57, 61, 66})
            m.note(at + 1, last ? 5 : 2, p, 40);
        m.pedal(at + (last ? 6 : 3) - 0.05, false);
        if (last)
            break;
    }
    // Right hand from bar 5 (beat 12): the melody, stated twice.
    const std::vector<std::pair<int, double>> phrase = {{0, 1},  {78, 1}, {81, 1}, {79, 1}, {78, 1}, {73, 1},
                                                        {71, 1}, {73, 1}, {74, 1}, {69, 3}};
    auto play = [&](double from, const std::vector<std::pair<int, double>>& line) {
        double at = from;
        for (auto [p, len] : line) {
            if (p > 0)
                m.note(at, len, p, 66);
            at += len;
        }
        return at;
    };
    double at = play(12, phrase);
    m.note(at, 12, 66, 58); // bars 9–12: the F sharp held over four bars
    at = play(at + 12, phrase);
    m.note(at, 6, 66, 54); // the close
    return m.bytes(0, 72, at + 6 + 4);
}

struct Classical {
    const char* asset;
    std::function<QByteArray()> score;
};

const Classical kClassical[] = {
    {"music/gymnopedie.mp3", gymnopedie},
};

bool makeClassical(const QString& ffmpeg, const QString& fluidsynth, const QString& soundFont, const QDir& assets,
                   const Classical& piece)
{
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return false;
    const QString mid = tmp.filePath(QStringLiteral("score.mid"));
    const QString wav = tmp.filePath(QStringLiteral("played.wav"));
    {
        QSaveFile f(mid);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(piece.score());
        if (!f.commit())
            return false;
    }
    QByteArray errors;
    if (!runTool(fluidsynth, {QStringLiteral("-n"), QStringLiteral("-i"), QStringLiteral("-q"), QStringLiteral("-g"),
                              QStringLiteral("0.5"), QStringLiteral("-r"), QStringLiteral("44100"),
                              QStringLiteral("-F"), wav, soundFont, mid},
                 &errors)) {
        std::fprintf(stderr, "fluidsynth: %s\n", errors.constData());
        return false;
    }
    double lufs = 0, peak = 0;
    if (!measureFile(ffmpeg, wav, &lufs, &peak))
        return false;
    // A piano's attacks stand far above its loudness: those that the gain
    // lifts past the limit are caught by a soft limiter, held 0.5 dB lower
    // because MP3 overshoots its source a little.
    const double gain = kTargetLufs - lufs;
    const double limit = std::pow(10.0, (kMaxPeakDb - 0.5) / 20);
    return runTool(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                            QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), wav,
                            QStringLiteral("-af"),
                            QStringLiteral("volume=%1dB,alimiter=limit=%2:level=disabled:attack=5:release=80,"
                                           "afade=t=in:d=0.01")
                                .arg(gain, 0, 'f', 2)
                                .arg(limit, 0, 'f', 3),
                            QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                            QStringLiteral("160k"), QStringLiteral("-map_metadata"), QStringLiteral("-1"),
                            assets.filePath(QLatin1String(piece.asset))});
}

struct Own {
    const char* asset;
    Buffer (*make)();
};

const Own kOwn[] = {
    {"music/track1.wav", sterntraum}, {"music/track2.wav", waldspaziergang}, {"music/track3.wav", abendlied},
    {"music/track4.wav", verspielt},  {"music/track5.wav", traumreise},
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "Aufruf: make_music <assets-Ordner> <ffmpeg> <fluidsynth> <Soundfont>\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    const QString ffmpeg = QString::fromLocal8Bit(argv[2]);
    const QString fluidsynth = QString::fromLocal8Bit(argv[3]);
    const QString soundFont = QString::fromLocal8Bit(argv[4]);
    if (!QDir().mkpath(assets.filePath(QStringLiteral("music")))) {
        std::fprintf(stderr, "Ordner kann nicht angelegt werden\n");
        return 1;
    }
    for (const Own& own : kOwn) {
        Buffer b = own.make();
        if (!normaliseLoudness(ffmpeg, b, kTargetLufs, kMaxPeakDb)
            || !writeWav(assets.filePath(QLatin1String(own.asset)), b)) {
            std::fprintf(stderr, "%s kann nicht geschrieben werden\n", own.asset);
            return 1;
        }
    }
    for (const Classical& piece : kClassical) {
        if (!makeClassical(ffmpeg, fluidsynth, soundFont, assets, piece)) {
            std::fprintf(stderr, "%s kann nicht gespielt werden\n", piece.asset);
            return 1;
        }
    }
    return 0;
}
