#pragma once

#include "models/cinema_settings.h"

#include <QByteArray>
#include <functional>
#include <vector>

/// Sounds of the presentation that are computed instead of shipped: the
/// looping background ambience and the countdown's short tones.
namespace cinema_synth {

/// Sample rate of the ambience loops.
constexpr int kAmbienceRate = 22050;
/// Loop length (6 s), cross-fade tail and working length.
constexpr int kAmbienceLoop = 132300;
constexpr int kAmbienceFade = 7717;
constexpr int kAmbienceWork = kAmbienceLoop + kAmbienceFade;
/// Base of the per-kind seed (kind index added).
constexpr quint64 kAmbienceSeed = 20260614;
/// Sample rate of the tones.
constexpr int kToneRate = 44100;
constexpr int kToneAttack = 882;
constexpr int kToneRelease = 3528;

/// A 6 s loop of filtered noise (with crackles for fire, chirps for night)
/// as a 22050 Hz mono WAV that repeats without a click; the same kind
/// always gives the same bytes. `none` is silence.
QByteArray ambienceWav(CinemaAmbience kind);

/// Adds shape(i / count) to work[start + i] for i = 0 … count-1, stopping at
/// the end of the buffer.
void addBurst(std::vector<double>& work, int start, int count, const std::function<double(double)>& shape);

/// A sine tone with a 20 ms attack and an 80 ms release as a 44100 Hz mono WAV.
QByteArray toneWav(int milliseconds, double frequency, double amplitude);

/// The countdown's tick (180 ms, 587 Hz) and go tone (320 ms, 880 Hz).
QByteArray countdownTickWav();
QByteArray countdownGoWav();

} // namespace cinema_synth
