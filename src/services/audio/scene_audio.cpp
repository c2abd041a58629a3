/*
 * Synthesizes short page sounds as WAV bytes and plays previews of them and of narration effects.
 * A page sound goes from formulas to doubles, then to 16-bit samples and a WAV, which
 * SceneSfxPlayer hands to its audio player. Narration effects are asset files and skip the
 * synthesis. The two kinds use separate players, created on first use and kept, so one does not
 * cut off the other. Failures to play end here silently.
 */
#include "services/audio/scene_audio.h"

#include "utils/audio_join.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kSfxRate = 22050;
constexpr int kSfxSamples = 15435; // round(0.7 s × 22050)
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = kTwoPi / 2;

double sfxClamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Uniform in [0, 1) from the raw 32-bit output, so every standard library
// gives the same noise for the same seed.
struct SfxNoise {
    explicit SfxNoise(unsigned seed) : engine(seed) {}
    // Stretches the 0 .. 1 value to the range from -1 up to, but not including, 1. Each call
    // advances the engine, so the order of calls is part of the result.
    double next() { return 2.0 * (double(engine()) / 4294967296.0) - 1.0; }
    std::mt19937 engine;
};

std::vector<double> synthesize(SceneSound sound)
{
    std::vector<double> buf(kSfxSamples, 0.0);
    // The seed depends only on the sound's enum value, so reordering the enum changes the noise of
    // the sounds that use it.
    SfxNoise noise(unsigned(static_cast<int>(sound) + 99));
    double y = 0;
    for (int i = 0; i < kSfxSamples; ++i) {
        const double t = double(i) / kSfxRate;
        double v = 0;
        switch (sound) {
        case SceneSound::none:
        case SceneSound::knock:
            // Continues the sample loop, not the switch, and leaves the sample at 0; knock is
            // filled in after the loop.
            continue;
        case SceneSound::chime:
            // Dividing by 3 keeps the sum of the three tones within -1 .. 1 before the decay and
            // the volume factor apply.
            v = (std::sin(kTwoPi * 880 * t) + std::sin(kTwoPi * 1320 * t) + std::sin(kTwoPi * 1760 * t)) / 3
                * std::exp(-5 * t) * 0.7;
            break;
        case SceneSound::pop:
            v = std::sin(kTwoPi * (600 - 400.0 * 6 * t) * t) * std::exp(-30 * t) * 0.8;
            break;
        case SceneSound::whoosh:
            // A simple low-pass: y moves 5 % of the way towards each new noise value and carries
            // over between samples, which is why it is declared outside the loop.
            y = y + (noise.next() - y) * 0.05;
            // The half sine rises from 0 and returns to it at 0.7 s, so the sound has no hard
            // edge.
            v = std::sin(kPi * sfxClamp01(t / 0.7)) * y * 2.2;
            break;
        case SceneSound::sparkle: {
            static constexpr double kNotes[4] = {1047, 1319, 1568, 2093};
            // Each note starts 0.12 s after the one before, and the decay restarts with it. At t =
            // 0.3, k is 2, which picks 1568 Hz with 0.06 s of decay. The clamp holds the last note
            // from 0.36 s on; without it, t = 0.5 would read past the array.
            const int k = std::clamp(int(std::floor(t / 0.12)), 0, 3);
            v = std::sin(kTwoPi * kNotes[k] * t) * std::exp(-12 * (t - 0.12 * k)) * 0.6;
            break;
        }
        case SceneSound::drum:
            // The noise fades five times faster than the tone, so it is heard only as the strike.
            v = (std::sin(kTwoPi * (90 - 40 * t) * t) * std::exp(-12 * t)
                 + noise.next() * std::exp(-60 * t) * 0.4)
                * 0.9;
            break;
        case SceneSound::magic: {
            const double p = t / 0.7;
            const double f = 400 + 1600 * p;
            v = (std::sin(kTwoPi * f * t) + 0.4 * std::sin(kTwoPi * 2.01 * f * t)) * std::sin(kPi * sfxClamp01(p)) * 0.5;
            break;
        }
        }
        buf[size_t(i)] = v;
    }
    if (sound == SceneSound::knock) {
        for (double offset : {0.0, 0.18}) {
            // The second knock starts at sample 3969. Each lasts 2646 samples (0.12 s), so the two
            // do not overlap.
            const int start = int(std::lround(offset * kSfxRate));
            for (int n = 0; n < 2646 && start + n < kSfxSamples; ++n) {
                const double tau = double(n) / kSfxRate;
                buf[size_t(start + n)] += std::sin(1130.9733552923256 * tau) * std::exp(-35 * tau) * 0.9;
            }
        }
    }
    return buf;
}

} // namespace

// Writes the fixed rate into the header, so the samples must have been made at 22050 Hz.
QByteArray wrapWav(const QByteArray& pcm)
{
    return wrapPcm16MonoWav(pcm, kSfxRate);
}

QByteArray soundEffectWav(SceneSound sound)
{
    const std::vector<double> values = synthesize(sound);
    QByteArray pcm(qsizetype(values.size() * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (size_t i = 0; i < values.size(); ++i) {
        // The factor 0.85 leaves headroom: a full-scale 1.0 becomes 27852.
        const double v = std::round(std::clamp(values[i], -1.0, 1.0) * 32767 * 0.85);
        qToLittleEndian<qint16>(qint16(v), out + 2 * i);
    }
    return wrapWav(pcm);
}

void SceneSfxPlayer::play(SceneSound sound)
{
    if (sound == SceneSound::none)
        return;
    try {
        m_player.stop();
        m_player.playBytes(soundEffectWav(sound), 1.0);
    } catch (const std::exception&) {
        // A preview that cannot play is silent.
    }
}

SceneSfxPlayer& sceneSoundPreviewPlayer()
{
    // If the constructor throws, the static stays uninitialized and the next call tries again; a
    // libmpv that failed to load still fails then, as its load runs once.
    static auto* player = new SceneSfxPlayer; // lives for the whole process
    return *player;
}

AppAudioPlayer& narrationSfxPreviewPlayer()
{
    static auto* player = new AppAudioPlayer; // lives for the whole process
    return *player;
}

void previewSceneSound(SceneSound sound)
{
    if (sound == SceneSound::none)
        return;
    // play catches its own failures; this one is for the player's construction, which throws when
    // libmpv is missing.
    try {
        sceneSoundPreviewPlayer().play(sound);
    } catch (const std::exception&) {
    }
}

void previewNarrationSfx(NarrationSfx sfx)
{
    // Checked before the player is touched, so `none` does not load libmpv.
    if (sfx == NarrationSfx::none)
        return;
    try {
        AppAudioPlayer& player = narrationSfxPreviewPlayer();
        player.stop();
        player.playAsset(QStringLiteral("sfx/") + key(sfx) + QStringLiteral(".mp3"), 1.0);
    } catch (const std::exception&) {
    }
}
