/*
 * Checks how tracks are recognised and joined into one WAV or MP3. The WAV tests build small
 * inputs byte by byte with makeWav and s16, pass them to joinWav and read the result back with
 * samplesOf and rateOf, so expected samples can be worked out by hand. The MP3 tests need real
 * encoded input, so they run ffmpeg as a child process and skip themselves when it yields nothing.
 * Failure messages reach the assertions through joinError, which turns an AudioJoinException into
 * plain text.
 */
#include "utils/audio_join.h"

#include "support/temp_dir.h"

#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A WAV file of the given layout around raw sample bytes.
QByteArray makeWav(int format, int channels, int rate, int bits, const QByteArray& data, int fmtSize = 16,
                   int subFormat = 0)
{
    // The chunk starts zero-filled, so bytes not written below stay 0. The fixed fields reach up
    // to offset 16, so fmtSize must be at least 16.
    QByteArray fmt(fmtSize, '\0');
    auto* f = reinterpret_cast<uchar*>(fmt.data());
    qToLittleEndian<quint16>(quint16(format), f);
    qToLittleEndian<quint16>(quint16(channels), f + 2);
    qToLittleEndian<quint32>(quint32(rate), f + 4);
    // Bytes per second: 24000 Hz, 1 channel and 16 bits give 48000. The multiplication comes
    // before the division by 8, so an odd depth such as 12 bits still gives 36000.
    qToLittleEndian<quint32>(quint32(rate * channels * bits / 8), f + 8);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), f + 12);
    qToLittleEndian<quint16>(quint16(bits), f + 14);
    // The sub-format takes bytes 24 and 25 of the chunk, so it is written only where the chunk is
    // long enough to hold it. The default 16-byte chunk ignores the argument.
    if (fmtSize >= 26)
        qToLittleEndian<quint16>(quint16(subFormat), f + 24);
    QByteArray out("RIFF");
    QByteArray size(4, '\0');
    // The RIFF size counts what follows the size field itself: "WAVE", the fmt chunk with its
    // 8-byte header, and the data chunk with its own. Two 16-bit samples give 4 + 24 + 12 = 40.
    // The same 4-byte buffer is refilled for each later size, which works because its bytes have
    // already been appended to the output.
    qToLittleEndian<quint32>(quint32(4 + 8 + fmtSize + 8 + data.size()), size.data());
    out += size + "WAVE" + "fmt ";
    qToLittleEndian<quint32>(quint32(fmtSize), size.data());
    out += size + fmt + "data";
    qToLittleEndian<quint32>(quint32(data.size()), size.data());
    out += size + data;
    return out;
}

// Packs the values as little-endian 16-bit samples, two bytes each: 1 becomes 01 00 and -1 becomes
// FF FF.
QByteArray s16(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        char b[2];
        qToLittleEndian<qint16>(qint16(v), b);
        out.append(b, 2);
    }
    return out;
}

// Reads the samples behind a 44-byte header: 12 bytes of RIFF header, 8 + 16 of fmt chunk and 8 of
// data header. It therefore suits the joined output, not an input built with a 40-byte fmt chunk.
// A single byte left at the end is ignored.
std::vector<int> samplesOf(const QByteArray& wav)
{
    std::vector<int> out;
    for (qsizetype i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(qFromLittleEndian<qint16>(wav.constData() + i));
    return out;
}

// The rate sits at offset 24: 12 bytes of RIFF header, 8 of chunk header, then 4 for format and
// channel count.
int rateOf(const QByteArray& wav) { return int(qFromLittleEndian<quint32>(wav.constData() + 24)); }

// Only AudioJoinException is caught; another exception type escapes and fails the test by itself.
// When nothing is thrown, the placeholder text matches no expected message, so the comparison
// reports the missing error.
QString joinError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AudioJoinException& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// "ID3" is enough by itself, while a bare frame header counts only with all four bytes: FF FB 90
// is refused and the same bytes plus 64 are accepted. RIFF needs "WAVE" at offset 8, which the AVI
// case shows. Arrays with embedded zero bytes carry an explicit length, since the text would
// otherwise end at the first zero.
TEST(AudioKind, RecognisesByFirstBytes)
{
    struct Case {
        QByteArray bytes;
        std::optional<QString> kind;
    } cases[] = {
        {QByteArray("RIFFxxxxWAVE"), QStringLiteral("wav")},
        {QByteArray("ID3"), QStringLiteral("mp3")},
        {QByteArray("\xFF\xFB\x90", 3), std::nullopt},
        {QByteArray("\xFF\xFB\x90\x64", 4), QStringLiteral("mp3")},
        {QByteArray("\xFF\xFD\x90\x64", 4), std::nullopt}, // layer II
        {QByteArray("OggS\0\x02\0\0\0\0\0\0", 12), std::nullopt},
        {QByteArray("RIFFxxxxAVI "), std::nullopt},
    };
    // The bytes are printed as hex because several cases are not readable text.
    for (const Case& c : cases)
        EXPECT_EQ(audioKind(c.bytes), c.kind) << c.bytes.toHex().constData();
}

TEST(JoinWav, RejectsBadTracksWithTheirNumber)
{
    // The faultless track goes first and the bad one second, so "track 2" proves that the number
    // counts from 1 and names the failing track.
    const QByteArray good = makeWav(1, 1, 24000, 16, s16({1, 2}));
    // The first case is one byte short of the 12-byte RIFF header; the second has the full header
    // but no chunks. Zero channels is reported as an unsupported format, not as a depth. Float
    // (format 3) with 16 bits fails on depth, though 16 bits are fine for format 1.
    struct Case {
        QByteArray bad;
        QString message;
    } cases[] = {
        {QByteArray(11, 'x'), "track 2: not a WAV file"},
        {QByteArray("RIFF\0\0\0\0WAVE", 12), "track 2: WAV without fmt/data chunk"},
        {makeWav(2, 1, 24000, 16, s16({1})), "track 2: unsupported WAV format 2"},
        {makeWav(1, 0, 24000, 16, s16({1})), "track 2: unsupported WAV format 1"},
        {makeWav(1, 1, 24000, 12, s16({1})), "track 2: unsupported WAV depth 12"},
        {makeWav(3, 1, 24000, 16, s16({1})), "track 2: unsupported WAV depth 16"},
        {makeWav(1, 1, 0, 16, s16({1})), "track 2: unsupported WAV rate 0"},
        {makeWav(1, 1, 1, 16, s16({1})), "track 2: unsupported WAV rate 1"},
        {makeWav(1, 1, 500000, 16, s16({1})), "track 2: unsupported WAV rate 500000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinError([&] { joinWav({good, c.bad}, 0.7); }), c.message);
    // With an empty list there is no track to name, so the message carries no number, in both
    // formats.
    EXPECT_EQ(joinError([] { joinWav({}, 0.7); }), "no tracks");
    EXPECT_EQ(joinError([] { joinMp3({}, 0.7); }), "no tracks");
}

TEST(JoinWav, SingleTrackKeepsSamplesScaledTo32767)
{
    const QByteArray out = joinWav({makeWav(1, 1, 24000, 16, s16({0, 1000, -32768, 32767, -1}))}, 0.7);
    EXPECT_EQ(rateOf(out), 24000);
    // Samples are divided by 32768 on reading and multiplied by 32767 on writing, then rounded. So
    // -32768 becomes -32767, 32767 becomes 32766 (32766.00003 before rounding), and 1000 and -1
    // come out unchanged.
    const std::vector<int> expected = {0, int(std::round(1000 / 32768.0 * 32767)), -32767, 32766, -1};
    EXPECT_EQ(samplesOf(out), expected);
    // A single track gets no gap: the whole file equals its own samples wrapped again at the same
    // rate.
    EXPECT_TRUE(out == wrapPcm16MonoWav(out.mid(44), 24000));
}

TEST(JoinWav, ResamplesToFirstRateWithGap)
{
    // Both tracks hold a constant level, so the expected values do not depend on how the resampler
    // interpolates between samples.
    QByteArray a, b;
    for (int i = 0; i < 100; ++i)
        a += s16({8000});
    for (int i = 0; i < 200; ++i)
        b += s16({-8000});
    const QByteArray out = joinWav({makeWav(1, 1, 24000, 16, a), makeWav(1, 1, 48000, 16, b)}, 0.7);
    EXPECT_EQ(rateOf(out), 24000);
    const std::vector<int> s = samplesOf(out);
    // The 200 samples at 48000 Hz shrink to 100 at the first track's 24000 Hz, and the gap is 0.7
    // * 24000 = 16800 zeros. The size is asserted first because the checks below index into the
    // vector.
    ASSERT_EQ(s.size(), size_t(100 + 16800 + 100));
    // These look at both sides of each border: the last sample before the gap, its first and last
    // zero, and the first sample after it. A gap shifted by one sample would fail here.
    EXPECT_EQ(s[99], 8000);
    EXPECT_EQ(s[100], 0);
    EXPECT_EQ(s[100 + 16799], 0);
    EXPECT_EQ(s[100 + 16800], -8000);
    EXPECT_EQ(s.back(), -8000);
    // No gap at all with a gap of zero.
    EXPECT_EQ(samplesOf(joinWav({makeWav(1, 1, 24000, 16, a), makeWav(1, 1, 24000, 16, a)}, 0)).size(), 200u);
}

TEST(JoinWav, DecodesEveryDepthAndAveragesChannels)
{
    // 8-bit stereo: (255-128)/128 and (1-128)/128 average to 0; (192, 192) to 0.5.
    const QByteArray u8 = makeWav(1, 2, 8000, 8, QByteArray("\xFF\x01\xC0\xC0", 4));
    // 0.5 * 32767 is 16383.5, and std::round goes away from zero, giving 16384. The 24-bit and
    // 32-bit cases below land on -16384 and 16384 for the same reason.
    EXPECT_EQ(samplesOf(joinWav({u8}, 0)), (std::vector<int>{0, int(std::round(0.5 * 32767))}));
    // 24-bit: -4194304 / 8388608 = -0.5.
    const QByteArray s24 = makeWav(1, 1, 8000, 24, QByteArray("\x00\x00\xC0", 3));
    EXPECT_EQ(samplesOf(joinWav({s24}, 0)), std::vector<int>{-16384});
    // 32-bit integer: 0x40000000 = 0.5.
    const QByteArray s32 = makeWav(1, 1, 8000, 32, QByteArray("\x00\x00\x00\x40", 4));
    EXPECT_EQ(samplesOf(joinWav({s32}, 0)), std::vector<int>{16384});
    // Extensible with a float sub-format, 40-byte fmt chunk; values beyond 1 clamp.
    QByteArray floats(8, '\0');
    const float fv[2] = {-0.25f, 3.0f};
    std::memcpy(floats.data(), fv, 8);
    // Format 0xFFFE leaves the real format to the sub-format field, here 3 for float. -0.25 *
    // 32767 = -8191.75 rounds to -8192, and 3.0 is clamped to 1.0, giving 32767.
    const QByteArray ext = makeWav(0xFFFE, 1, 8000, 32, floats, 40, 3);
    EXPECT_EQ(samplesOf(joinWav({ext}, 0)), (std::vector<int>{-8192, 32767}));
}

namespace {

// Encodes one second of a 440 Hz sine and returns the file's bytes, or an empty array on failure,
// which callers take as the sign to skip. The extra arguments stand after the input and before the
// output path, so ffmpeg applies them to the output.
QByteArray ffmpegMp3(const TestTempDir& dir, const QString& name, const QStringList& extra)
{
    const QString path = dir.filePath(name);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=1"}
                + extra + QStringList{path});
    // waitForFinished also returns false when the program could not be started, so a missing
    // ffmpeg ends in the same empty result as a failed encode.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return readFileBytes(path);
}

// Seconds of audio that ffmpeg actually decodes (not its bitrate estimate).
double ffprobeDuration(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-ar", "44100", "pipe:1"});
    p.waitForFinished(60000);
    // Mono 16-bit output at 44100 Hz takes two bytes per sample, so 88200 bytes are one second. A
    // run without output gives 0.
    return double(p.readAllStandardOutput().size()) / 2 / 44100.0;
}

} // namespace

TEST(JoinMp3, DropsTagsAndInfoFrameAndInsertsSilence)
{
    TestTempDir dir;
    const QByteArray tagged = ffmpegMp3(dir, "a.mp3", {"-ar", "44100", "-ac", "2", "-b:a", "128k",
                                                        "-id3v2_version", "3", "-write_id3v1", "1",
                                                        "-metadata", "title=Seite eins"});
    if (tagged.isEmpty())
        GTEST_SKIP() << "ffmpeg cannot encode MP3 here";
    // These assertions prove that the input really carries both tags and the info frame. Without
    // them, the checks for their absence in the joined stream could pass without anything having
    // been removed.
    ASSERT_TRUE(tagged.startsWith("ID3"));
    ASSERT_EQ(tagged.mid(tagged.size() - 128, 3), QByteArray("TAG"));
    ASSERT_TRUE(tagged.contains("Xing") || tagged.contains("Info"));
    EXPECT_EQ(audioKind(tagged), QStringLiteral("mp3"));

    const QByteArray joined = joinMp3({tagged, tagged}, 0.7);
    EXPECT_FALSE(joined.contains("ID3"));
    EXPECT_FALSE(joined.contains("TAG"));
    EXPECT_FALSE(joined.contains("Xing"));
    EXPECT_FALSE(joined.contains("Info"));
    // The cast is needed because char may be signed, where 0xFF would compare as -1. The stream
    // has to begin directly with a frame header.
    EXPECT_EQ(uchar(joined[0]), 0xFF);

    // The joined stream decodes at the sum of both tracks plus 27 silent frames.
    const QString out = dir.filePath("joined.mp3");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(joined);
    // Closing writes out the buffered bytes before ffmpeg opens the file.
    f.close();
    // Without the Info frame the decoder counts every frame, so compare with
    // the single track joined alone (also without its Info frame).
    const QString alone = dir.filePath("alone.mp3");
    QFile g(alone);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(joinMp3({tagged}, 0.7));
    g.close();
    const double single = ffprobeDuration(alone);
    // Guards the comparison below: if decoding failed, both durations would be 0 or meaningless.
    ASSERT_GT(single, 0.9);
    // 0.7 s at 44100 Hz is 26.8 frames of 1152 samples, rounded up to 27, or about 0.705 s. The
    // tolerance of 0.03 s is slightly more than one frame (0.026 s).
    EXPECT_NEAR(ffprobeDuration(out), 2 * single + 27 * 1152 / 44100.0, 0.03);
}

TEST(JoinMp3, MismatchAndMissingFramesAreNamed)
{
    TestTempDir dir;
    // The first file sets the reference; b differs from it only in rate and m only in channel
    // count, so each message can be traced to one property.
    const QByteArray a = ffmpegMp3(dir, "a.mp3", {"-ar", "44100", "-ac", "2"});
    const QByteArray b = ffmpegMp3(dir, "b.mp3", {"-ar", "22050", "-ac", "2"});
    const QByteArray m = ffmpegMp3(dir, "m.mp3", {"-ar", "44100", "-ac", "1"});
    if (a.isEmpty() || b.isEmpty() || m.isEmpty())
        GTEST_SKIP() << "ffmpeg cannot encode MP3 here";
    EXPECT_EQ(joinError([&] { joinMp3({a, b}, 0.7); }), "track 2: 22050 Hz/stereo differs from 44100 Hz/stereo");
    EXPECT_EQ(joinError([&] { joinMp3({a, m}, 0.7); }), "track 2: 44100 Hz/mono differs from 44100 Hz/stereo");
    EXPECT_EQ(joinError([&] { joinMp3({a, QByteArray("not audio at all")}, 0.7); }), "track 2: no MP3 frames found");
}

TEST(JoinMp3, SilentFrameCountFollowsRateAndVersion)
{
    TestTempDir dir;
    // With the info frame switched off, the file holds no such frame for the join to drop.
    const QByteArray a = ffmpegMp3(dir, "a.mp3", {"-ar", "24000", "-ac", "1", "-write_xing", "0"});
    if (a.isEmpty())
        GTEST_SKIP() << "ffmpeg cannot encode MP3 here";
    const QByteArray once = joinMp3({a}, 0.7);
    // Joining the track to itself adds just the silence to twice the single size. The frame count
    // is rounded up: 0.7 * 24000 / 576 = 29.17 gives 30.
    const QByteArray twice = joinMp3({a, a}, 0.7);
    // MPEG-2 at 24 kHz: 30 frames of 72 * 8000 / 24000 = 24 bytes.
    EXPECT_EQ(twice.size(), 2 * once.size() + 30 * 24);
    // The silence starts where the first track's frames end, so the first silent frame lies at
    // once.size().
    const QByteArray silent = twice.mid(once.size(), 24);
    // In the third byte, 0x14, the bitrate index 1 and rate index 1 mean 8 kbit/s and 24 kHz for
    // MPEG-2; 0xC0 marks mono. The silent frame thus matches the track in rate and channels.
    EXPECT_EQ(silent.left(4), QByteArray("\xFF\xF3\x14\xC0", 4));
    EXPECT_EQ(silent.mid(4), QByteArray(20, '\0'));
}
