#pragma once

#include <QByteArray>

#include <array>
#include <vector>

/// Polishes a freshly recorded narration: mixes it down to mono, adds a short,
/// light room reverb and brings it to an rms of 0.1 of full scale without
/// letting the peaks pass 0.97. Pure: WAV bytes in, WAV bytes out (a 44-byte
/// header, mono, 16 bit, the input's rate).
///
/// Input it cannot treat (not a 16-bit WAV with "fmt " and "data" chunks, more
/// than two channels, a "data" chunk that runs past the end of the bytes, no
/// samples) comes back as the very same object, so callers can tell by
/// identity or by an unchanged length that nothing was done.
QByteArray enhanceRecordingWav(const QByteArray& wav);

/// The steps of `enhanceRecordingWav`, open for tests and for callers that
/// already hold samples.
namespace recording_enhancement {

/// Filter lengths of the reverb at one sample rate, in samples.
struct ReverbTuning {
    std::array<int, 4> combDelays{};
    std::array<int, 2> allpassDelays{};
    /// How many samples the reverb adds after the input (about 0.2 s).
    int tail = 0;
};

/// The reverb's lengths tuned for 44100 Hz, scaled to `sampleRate`.
ReverbTuning reverbTuning(int sampleRate);

/// The input followed by the tail, with four parallel comb filters and two
/// all-pass filters in series mixed in at 12 %.
std::vector<double> reverb(const std::vector<double>& samples, int sampleRate);

/// Scales `samples` in place towards an rms of 0.1 with the peak at most 0.97;
/// leaves silence and gains within 0.001 of 1 alone. Returns the gain applied
/// (1 when none was).
double level(std::vector<double>& samples);

} // namespace recording_enhancement
