// Makes the program's own sounds at build time: the cinema's page-turn sound
// and the narration effects. Every sound is synthesized here (additive and FM
// tones, filtered noise, envelopes), faded in and out so that it starts and
// ends without a click, brought to a peak of -3 dBFS (the MP3 encoder's
// overshoot stays below -1 dBFS) and encoded by ffmpeg. Nothing is downloaded.
//
// Usage: make_sounds <output assets folder> <ffmpeg>

#include "audio_synth.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

using namespace synth;

namespace {

// --- the sounds -----------------------------------------------------------------------------

Buffer pageTurn()
{
    // A sheet swept over: band-passed noise that rises and falls, then the soft slap of the page.
    Buffer b = silence(0.55);
    Noise n(7);
    Biquad bp = Biquad::bandPass(2600, 0.8);
    Biquad lp = Biquad::lowPass(5200, 0.7);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double sweep = std::sin(kPi * std::clamp(t / 0.42, 0.0, 1.0));
        const double flutter = 0.75 + 0.25 * std::sin(kTwoPi * 23 * t);
        b[i] = lp.run(bp.run(n.next())) * sweep * sweep * flutter;
    }
    mix(b, 0.40, noiseBurst(0.09, 900, 0.9, 11, 40), 0.6);
    return b;
}

Buffer door(bool opening)
{
    Buffer b = silence(opening ? 1.4 : 1.0);
    if (opening) {
        // The creak: a slowly wandering saw-like FM tone through a resonant band.
        Biquad bp = Biquad::bandPass(900, 3);
        double phase = 0;
        for (size_t i = 0; i < size_t(1.1 * kRate); ++i) {
            const double t = double(i) / kRate;
            const double f = 180 + 70 * std::sin(kTwoPi * 0.9 * t) + 40 * t;
            phase += kTwoPi * f / kRate;
            const double v = std::sin(phase + 2.5 * std::sin(phase));
            b[i] = bp.run(v) * envAD(t, 0.15, 1.1) * (0.7 + 0.3 * std::sin(kTwoPi * 11 * t));
        }
        mix(b, 1.05, thump(0.3, 95, 14), 0.5);
    } else {
        mix(b, 0.02, noiseBurst(0.12, 1500, 0.7, 3, 30), 0.35);
        mix(b, 0.05, thump(0.8, 70, 7), 1.0);
        mix(b, 0.07, noiseBurst(0.25, 400, 0.8, 5, 18), 0.5);
    }
    return b;
}

Buffer magicBell()
{
    Buffer b = silence(1.8);
    const double notes[] = {1568, 1760, 2093, 2349, 2637, 3136};
    for (int k = 0; k < 6; ++k)
        mix(b, 0.09 * k, bell(notes[k], 1.2, 3.5), 0.35);
    mix(b, 0.0, shimmer(1.6, 5), 0.25);
    return b;
}

Buffer harpPling()
{
    Buffer b = silence(1.9);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5, 1318.5, 1568.0, 2093.0};
    for (int k = 0; k < 7; ++k)
        mix(b, 0.06 * k, pluck(notes[k], 1.4, 0.996), 0.45);
    return b;
}

Buffer sparkle()
{
    Buffer b = silence(1.3);
    Noise pick(21);
    for (int k = 0; k < 14; ++k) {
        const double f = 2400 + 2400 * (pick.next() + 1) / 2;
        mix(b, 0.07 * k + 0.02 * (pick.next() + 1), bell(f, 0.35, 2.0), 0.25);
    }
    return b;
}

Buffer whoosh()
{
    Buffer b = silence(0.9);
    Noise n(3);
    Biquad bp = Biquad::bandPass(400, 1.2);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double p = t / 0.9;
        // The centre of the band runs up and down as the thing flies past.
        bp.tuneBandPass(400 + 2200 * std::sin(kPi * p), 1.2);
        b[i] = bp.run(n.next()) * std::pow(std::sin(kPi * p), 2);
    }
    return b;
}

Buffer pop()
{
    Buffer b = silence(0.35);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        phase += kTwoPi * (320 + 900 * std::exp(-t * 45)) / kRate;
        b[i] = std::sin(phase) * envAD(t, 0.002, 0.12);
    }
    mix(b, 0.0, noiseBurst(0.02, 3000, 0.7, 9, 200), 0.2);
    return b;
}

Buffer drumroll()
{
    // A snare roll that swells for two and a half seconds, closed by a cymbal-like crash.
    const double rollEnd = 2.5;
    Buffer b = silence(rollEnd + 1.2);
    int k = 0;
    for (double t = 0; t < rollEnd; t += 0.045, ++k) {
        const double swell = 0.35 + 0.65 * (t / rollEnd);
        mix(b, t, snare(0.09, unsigned(100 + k)), 0.55 * swell * (k % 2 ? 0.85 : 1.0));
    }
    mix(b, rollEnd, thump(0.5, 80, 8), 0.9);
    mix(b, rollEnd, noiseBurst(1.1, 6000, 0.5, 31, 3.5), 0.5);
    return b;
}

Buffer tada()
{
    Buffer b = silence(1.7);
    // A short upbeat, then a bright major chord of brassy FM voices.
    const double g = 392.0;
    mix(b, 0.0, brass(g * 2, 0.16), 0.35);
    for (double f : {523.25, 659.25, 783.99, 1046.5})
        mix(b, 0.2, brass(f, 1.3), 0.22);
    return b;
}

Buffer footsteps()
{
    Buffer b = silence(1.9);
    for (int k = 0; k < 5; ++k)
        mix(b, 0.05 + 0.36 * k, step(unsigned(40 + k)), k % 2 ? 0.8 : 1.0);
    return b;
}

Buffer knock()
{
    Buffer b = silence(0.9);
    for (double t : {0.02, 0.22, 0.42})
        mix(b, t, woodHit(260, 0.18), 1.0);
    return b;
}

Buffer bellDing()
{
    Buffer b = silence(1.6);
    mix(b, 0.0, bell(1318.5, 1.5, 2.76), 0.6);
    return b;
}

Buffer splash()
{
    Buffer b = silence(1.3);
    mix(b, 0.0, noiseBurst(0.9, 2500, 0.6, 17, 5), 0.7);
    mix(b, 0.0, thump(0.25, 120, 14), 0.6);
    Noise pick(5);
    // Droplets falling back.
    for (int k = 0; k < 10; ++k) {
        const double at = 0.25 + 0.08 * k + 0.03 * pick.next();
        Buffer drop = silence(0.08);
        const double f0 = 900 + 500 * (pick.next() + 1);
        double phase = 0;
        for (size_t i = 0; i < drop.size(); ++i) {
            const double t = double(i) / kRate;
            phase += kTwoPi * (f0 + 18000 * t) / kRate;
            drop[i] = std::sin(phase) * envAD(t, 0.002, 0.05);
        }
        mix(b, at, drop, 0.15);
    }
    return b;
}

Buffer thunder()
{
    // A crack, then a low rumble that rolls away over three seconds.
    Buffer b = silence(3.6);
    Noise n(13);
    Biquad lp1 = Biquad::lowPass(180, 0.7);
    Biquad lp2 = Biquad::lowPass(120, 0.7);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        const double wobble = 0.6 + 0.4 * std::sin(kTwoPi * 0.8 * t + std::sin(kTwoPi * 2.3 * t));
        b[i] = lp2.run(lp1.run(n.next())) * envAD(t, 0.08, 3.4) * wobble * 4.0;
    }
    mix(b, 0.0, noiseBurst(0.35, 3500, 0.5, 19, 10), 0.5);
    return b;
}

Buffer birds()
{
    Buffer b = silence(1.9);
    Noise pick(8);
    for (int k = 0; k < 9; ++k) {
        const double at = 0.05 + 0.19 * k + 0.04 * pick.next();
        const double base = 2600 + 900 * pick.next();
        Buffer chirp = silence(0.12);
        double phase = 0;
        for (size_t i = 0; i < chirp.size(); ++i) {
            const double t = double(i) / kRate;
            const double f = base + 1400 * std::sin(kPi * t / 0.12) + 250 * std::sin(kTwoPi * 60 * t);
            phase += kTwoPi * f / kRate;
            chirp[i] = std::sin(phase) * std::pow(std::sin(kPi * t / 0.12), 2);
        }
        mix(b, at, chirp, 0.3);
    }
    return b;
}

Buffer laugh()
{
    // "Hi-hi-hi-hi": short vowel-like bursts of a voice-like tone through two formants, falling in pitch.
    Buffer b = silence(1.5);
    for (int k = 0; k < 6; ++k) {
        const double f0 = 420 - 18 * k;
        Buffer syl = silence(0.14);
        Biquad f1 = Biquad::bandPass(800, 4);
        Biquad f2 = Biquad::bandPass(2300, 5);
        for (size_t i = 0; i < syl.size(); ++i) {
            const double t = double(i) / kRate;
            double src = 0;
            for (int h = 1; h <= 12; ++h)
                src += std::sin(kTwoPi * f0 * h * t * (1 + 0.01 * std::sin(kTwoPi * 6 * t))) / h;
            syl[i] = (f1.run(src) + 0.7 * f2.run(src)) * std::pow(std::sin(kPi * t / 0.14), 2);
        }
        mix(b, 0.05 + 0.19 * k, syl, 0.5);
    }
    return b;
}

Buffer boing()
{
    Buffer b = silence(1.1);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = double(i) / kRate;
        // The spring: a pitch that wobbles around a slowly rising centre and settles.
        const double f = 150 + 90 * std::sin(kTwoPi * 7 * t) * std::exp(-t * 2.5) + 60 * t;
        phase += kTwoPi * f / kRate;
        b[i] = std::sin(phase + 1.6 * std::exp(-t * 3) * std::sin(phase)) * envAD(t, 0.004, 1.0);
    }
    return b;
}

Buffer clockTick()
{
    Buffer b = silence(1.9);
    for (int k = 0; k < 4; ++k)
        mix(b, 0.05 + 0.45 * k, woodHit(k % 2 ? 2100 : 2600, 0.05), 0.8);
    return b;
}

Buffer fanfare()
{
    Buffer b = silence(1.9);
    struct Note {
        double at, f, len;
    };
    // G - C - E - G (held), a little herald's call.
    const Note notes[] = {{0.0, 392.0, 0.16}, {0.18, 523.25, 0.16}, {0.36, 659.25, 0.16}, {0.54, 783.99, 1.1}};
    for (const Note& n : notes) {
        mix(b, n.at, brass(n.f, n.len), 0.45);
        mix(b, n.at, brass(n.f / 2, n.len), 0.2);
    }
    return b;
}

struct Sfx {
    const char* key;
    std::function<Buffer()> make;
};

const Sfx kNarrationSfx[] = {
    {"tuer_auf", [] { return door(true); }},
    {"tuer_zu", [] { return door(false); }},
    {"zauberglocke", magicBell},
    {"harfe_pling", harpPling},
    {"funkeln", sparkle},
    {"sausen", whoosh},
    {"plopp", pop},
    {"trommelwirbel", drumroll},
    {"tada", tada},
    {"schritte", footsteps},
    {"klopfen", knock},
    {"gloeckchen", bellDing},
    {"platsch", splash},
    {"donner", thunder},
    {"vogelgezwitscher", birds},
    {"kinderlachen", laugh},
    {"boing", boing},
    {"umblaettern", pageTurn},
    {"uhr_ticken", clockTick},
    {"fanfare", fanfare},
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "Aufruf: make_sounds <assets-Ordner> <ffmpeg>\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    const QString ffmpeg = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(assets.filePath(QStringLiteral("sfx"))) || !QDir().mkpath(assets.filePath(QStringLiteral("sounds")))) {
        std::fprintf(stderr, "Ordner kann nicht angelegt werden\n");
        return 1;
    }
    {
        Buffer b = pageTurn();
        finish(b, -3.0);
        if (!writeWav(assets.filePath(QStringLiteral("sounds/page_turn.wav")), b))
            return 1;
    }
    for (const Sfx& sfx : kNarrationSfx) {
        Buffer b = sfx.make();
        finish(b, -3.0);
        const QString target = assets.filePath(QStringLiteral("sfx/%1.mp3").arg(QLatin1String(sfx.key)));
        if (!encodeMp3(ffmpeg, b, target, 96)) {
            std::fprintf(stderr, "%s kann nicht kodiert werden\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
