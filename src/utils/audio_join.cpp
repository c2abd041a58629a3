/*
 * Joins audio tracks in memory along two separate paths. WAV tracks are decoded to mono floats,
 * resampled to the first track's rate, strung together with zeros as gaps and written as 16-bit
 * PCM. MP3 tracks are never decoded: their frames are located, checked against the first track and
 * copied byte for byte, with handmade silent frames as gaps. Both paths examine every track before
 * they build any output, so a bad track throws and no partial result is returned.
 */
#include "utils/audio_join.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Rates outside this range are no real audio; a rate of 0 would divide by
// zero in the resampler and a tiny one would inflate the output unboundedly.
constexpr quint32 kMinWavRate = 1000;
constexpr quint32 kMaxWavRate = 384000;

// One decoded track: a single float per moment, with its channels already mixed down, nominally
// within −1 … 1.
struct JoinPcm {
    std::vector<float> samples;
    int sampleRate = 0;
};

// These read at any byte offset, aligned or not, and give the same value on big-endian machines.
quint16 joinRd16(const uchar* p) { return qFromLittleEndian<quint16>(p); }
quint32 joinRd32(const uchar* p) { return qFromLittleEndian<quint32>(p); }

QString trackPrefix(int n) { return QStringLiteral("track %1").arg(n); }

// Walks the RIFF chunks to find the format and the samples, then mixes each frame to mono. `n` is
// the track number from 1 and serves only the error text.
JoinPcm decodeWavTrack(const QByteArray& bytes, int n)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        throw AudioJoinException(trackPrefix(n) + QStringLiteral(": not a WAV file"));
    bool haveFmt = false;
    bool haveData = false;
    quint32 format = 0, channels = 0, rate = 0, bits = 0;
    qsizetype dataStart = 0, dataSize = 0;
    qsizetype off = 12;
    // Unknown chunks are stepped over by their size. The walk ends at "data", so "fmt " has to
    // come before it; otherwise the track is refused below.
    while (off + 8 <= size) {
        const uchar* chunk = d + off;
        const quint32 chunkSize = joinRd32(chunk + 4);
        const qsizetype body = off + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body + 16 > size)
                break;
            format = joinRd16(d + body);
            channels = joinRd16(d + body + 2);
            rate = joinRd32(d + body + 4);
            bits = joinRd16(d + body + 14);
            // 0xFFFE marks the extensible format, where the real code is in the first two bytes of
            // the sub-format GUID, 24 bytes into the chunk.
            if (format == 0xFFFE && chunkSize >= 26 && body + 26 <= size)
                format = joinRd16(d + body + 24);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataStart = body;
            // The declared size may exceed what the file holds, for instance 0xFFFFFFFF from a
            // streaming writer. With 1044 bytes and the data at 44, only 1000 are read.
            dataSize = std::min<qsizetype>(chunkSize, size - body);
            haveData = true;
            break;
        }
        // Chunks are padded to an even length and the size field leaves the pad byte out: a chunk
        // of 5 bytes moves on by 6.
        off = body + qsizetype(chunkSize) + (chunkSize & 1u);
    }
    if (!haveFmt || !haveData)
        throw AudioJoinException(trackPrefix(n) + QStringLiteral(": WAV without fmt/data chunk"));
    // 1 is integer PCM and 3 is IEEE float. Refusing 0 channels here also keeps the frame size
    // below from being 0 as a divisor.
    if ((format != 1 && format != 3) || channels < 1)
        throw AudioJoinException(trackPrefix(n) + QStringLiteral(": unsupported WAV format %1").arg(format));
    if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || (format == 3 && bits != 32))
        throw AudioJoinException(trackPrefix(n) + QStringLiteral(": unsupported WAV depth %1").arg(bits));
    if (rate < kMinWavRate || rate > kMaxWavRate)
        throw AudioJoinException(trackPrefix(n) + QStringLiteral(": unsupported WAV rate %1").arg(rate));

    const qsizetype bytesPerSample = bits / 8;
    const qsizetype frameSize = qsizetype(channels) * bytesPerSample;
    // The division rounds down, so an incomplete frame at the end is dropped and the loop never
    // reads past the data.
    const qsizetype frames = dataSize / frameSize;
    JoinPcm pcm;
    pcm.sampleRate = int(rate);
    pcm.samples.resize(size_t(frames));
    const uchar* p = d + dataStart;
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0;
        for (quint32 c = 0; c < channels; ++c, p += bytesPerSample) {
            double v = 0;
            if (format == 3) {
                const quint32 raw = joinRd32(p);
                float fv;
                std::memcpy(&fv, &raw, 4);
                v = fv;
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, unlike the wider depths,
                // which are signed.
                v = (int(p[0]) - 128) / 128.0;
            } else if (bits == 16) {
                v = qint16(joinRd16(p)) / 32768.0;
            } else if (bits == 24) {
                qint32 raw = qint32(p[0]) | (qint32(p[1]) << 8) | (qint32(p[2]) << 16);
                // Extends the sign of the 24-bit value by hand: 0xFFFFFF is 16777215 and becomes
                // −1.
                if (raw & 0x800000)
                    raw -= 0x1000000;
                v = raw / 8388608.0;
            } else {
                v = qint32(joinRd32(p)) / 2147483648.0;
            }
            sum += v;
        }
        // The average, not the sum, keeps full-scale channels within range: 1.0 and 0.5 give 0.75.
        pcm.samples[size_t(f)] = float(sum / channels);
    }
    return pcm;
}

// Each output sample is a weighted mean of its two nearest input samples. From 22050 to 44100 Hz,
// 100 samples become 200 and the step is 0.5, so output 3 lies at 1.5, halfway between inputs 1
// and 2.
std::vector<float> resampleLinear(const std::vector<float>& in, int fromRate, int toRate)
{
    if (fromRate == toRate || in.empty())
        return in;
    const auto outLen = size_t(std::llround(double(in.size()) * toRate / fromRate));
    std::vector<float> out(outLen);
    const size_t last = in.size() - 1;
    const double step = double(fromRate) / double(toRate);
    for (size_t i = 0; i < outLen; ++i) {
        const double x = double(i) * step;
        const auto c = size_t(std::floor(x));
        const double f = x - double(c);
        // Near the end the right neighbour may lie beyond the input: output 199 of that example is
        // at 99.5 and wants input 100. Clamping repeats the last sample instead.
        out[i] = float(in[std::min(c, last)] * (1 - f) + in[std::min(c + 1, last)] * f);
    }
    return out;
}

// The header fields the joiner needs. `version` is 1, 2 or 25, the last for MPEG 2.5;
// `frameLength` counts bytes and includes the 4 header bytes.
struct Mp3Header {
    int version = 0;
    int sampleRateIndex = 0;
    int sampleRate = 0;
    int channelMode = 0;
    int frameLength = 0;
    bool mono() const { return channelMode == 3; }
};

// Decodes the 4-byte frame header at `pos`, or returns nothing when the bytes cannot be a Layer
// III header. `size` is the end of the readable range, not the length from `pos`.
std::optional<Mp3Header> parseMp3Header(const uchar* d, qsizetype size, qsizetype pos)
{
    static constexpr int kBitratesV1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kBitratesV2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    if (pos < 0 || size - pos < 4)
        return std::nullopt;
    const uchar* h = d + pos;
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    // Version bits 1 are reserved, and layer bits 1 stand for Layer III.
    if (versionBits == 1 || layerBits != 1)
        return std::nullopt;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    // Bitrate index 0 means free format, whose frame length cannot be computed from the header; 15
    // and rate index 3 are invalid.
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    Mp3Header hdr;
    hdr.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    const int row = hdr.version == 1 ? 0 : hdr.version == 2 ? 1 : 2;
    const int bitrate = hdr.version == 1 ? kBitratesV1[bitrateIndex] : kBitratesV2[bitrateIndex];
    hdr.sampleRateIndex = rateIndex;
    hdr.sampleRate = kRates[row][rateIndex];
    const int coefficient = hdr.version == 1 ? 144 : 72;
    // At 128 kbit/s and 44100 Hz this is 144 · 128000 / 44100 = 417 bytes, or 418 with the padding
    // bit set.
    hdr.frameLength = coefficient * bitrate * 1000 / hdr.sampleRate + ((h[2] >> 1) & 1);
    if (hdr.frameLength < 4)
        return std::nullopt;
    hdr.channelMode = h[3] >> 6;
    return hdr;
}

struct Mp3Frame {
    qsizetype offset = 0;
    Mp3Header header;
    bool isInfo = false;
};

qsizetype skipId3v2(const uchar* d, qsizetype size)
{
    if (size < 10 || std::memcmp(d, "ID3", 3) != 0)
        return 0;
    // The tag size uses 7 bits per byte: 0, 0, 2, 1 gives 2 · 128 + 1 = 257. The 10 header bytes
    // are not included in it, nor is the optional footer.
    const qsizetype tag = (qsizetype(d[6] & 0x7F) << 21) | (qsizetype(d[7] & 0x7F) << 14)
        | (qsizetype(d[8] & 0x7F) << 7) | qsizetype(d[9] & 0x7F);
    const qsizetype start = tag + 10 + ((d[5] & 0x10) ? 10 : 0);
    return std::min(start, size);
}

// Lists the frames in file order as offsets into `bytes`, so they are usable only together with
// that same array. Bytes that do not start a frame are searched one at a time.
std::vector<Mp3Frame> scanMp3Frames(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype end = size;
    // A 128-byte ID3v1 tag at the end is cut off, so the last frame can end exactly at `end`.
    if (size >= 128 && std::memcmp(d + size - 128, "TAG", 3) == 0)
        end = size - 128;
    std::vector<Mp3Frame> frames;
    qsizetype pos = skipId3v2(d, size);
    while (end - pos >= 4) {
        const auto hdr = parseMp3Header(d, end, pos);
        if (!hdr) {
            ++pos;
            continue;
        }
        const qsizetype next = pos + hdr->frameLength;
        // A last frame cut short is left out, as its missing bytes would be filled by the next
        // track's data.
        if (next > end)
            break;
        // Sync bits also turn up by chance inside other data, so a header counts only if another
        // follows where its frame ends, or fewer than 4 bytes remain there.
        if (end - next >= 4 && !parseMp3Header(d, end, next)) {
            ++pos;
            continue;
        }
        Mp3Frame frame{pos, *hdr, false};
        // The Xing/Info mark follows the 4 header bytes and the side information, whose length
        // depends on version and channels: at offset 36 for MPEG 1 stereo.
        const qsizetype side = hdr->version == 1 ? (hdr->mono() ? 17 : 32) : (hdr->mono() ? 9 : 17);
        const qsizetype tagAt = pos + 4 + side;
        if (tagAt + 4 <= end
            && (std::memcmp(d + tagAt, "Xing", 4) == 0 || std::memcmp(d + tagAt, "Info", 4) == 0))
            frame.isInfo = true;
        frames.push_back(frame);
        pos = next;
    }
    return frames;
}

QString modeText(const Mp3Header& h)
{
    return QStringLiteral("%1 Hz/%2").arg(h.sampleRate).arg(h.mono() ? QStringLiteral("mono") : QStringLiteral("stereo"));
}

} // namespace

// An ID3 tag alone is enough for "mp3"; no frame is looked for behind it. An untagged file must
// begin with a valid frame header.
std::optional<QString> audioKind(const QByteArray& bytes)
{
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() >= 12 && std::memcmp(d, "RIFF", 4) == 0 && std::memcmp(d + 8, "WAVE", 4) == 0)
        return QStringLiteral("wav");
    if (bytes.size() >= 3 && std::memcmp(d, "ID3", 3) == 0)
        return QStringLiteral("mp3");
    if (parseMp3Header(d, bytes.size(), 0))
        return QStringLiteral("mp3");
    return std::nullopt;
}

QByteArray wrapPcm16MonoWav(const QByteArray& pcm, int sampleRate)
{
    QByteArray out(44, '\0');
    auto* h = reinterpret_cast<uchar*>(out.data());
    const auto n = quint32(pcm.size());
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 1000 bytes of samples give 1036.
    qToLittleEndian<quint32>(n + 36, h + 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(1, h + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), h + 24);
    qToLittleEndian<quint32>(quint32(sampleRate) * 2, h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(n, h + 40);
    out.append(pcm);
    return out;
}

QByteArray joinWav(const QList<QByteArray>& tracks, double gapSeconds)
{
    if (tracks.isEmpty())
        throw AudioJoinException(QStringLiteral("no tracks"));
    std::vector<JoinPcm> decoded;
    decoded.reserve(size_t(tracks.size()));
    for (qsizetype i = 0; i < tracks.size(); ++i)
        decoded.push_back(decodeWavTrack(tracks[i], int(i + 1)));
    const int target = decoded.front().sampleRate;
    const auto gap = gapSeconds > 0 ? size_t(std::llround(target * gapSeconds)) : size_t(0);
    std::vector<float> all;
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (i > 0)
            all.insert(all.end(), gap, 0.0f);
        const std::vector<float> part = resampleLinear(decoded[i].samples, decoded[i].sampleRate, target);
        all.insert(all.end(), part.begin(), part.end());
        // Swapping with an empty vector frees the memory at once, so decoded tracks do not pile up
        // beside the growing result.
        std::vector<float>().swap(decoded[i].samples);
    }
    QByteArray pcm(qsizetype(all.size() * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pcm.data());
    for (size_t i = 0; i < all.size(); ++i) {
        // Float tracks may go beyond ±1, which would overflow 16 bits without the clamp.
        const double v = std::clamp(double(all[i]), -1.0, 1.0) * 32767.0;
        qToLittleEndian<qint16>(qint16(std::round(v)), out + 2 * i);
    }
    return wrapPcm16MonoWav(pcm, target);
}

QByteArray joinMp3(const QList<QByteArray>& tracks, double gapSeconds)
{
    if (tracks.isEmpty())
        throw AudioJoinException(QStringLiteral("no tracks"));
    std::vector<std::vector<Mp3Frame>> perTrack;
    perTrack.reserve(size_t(tracks.size()));
    Mp3Header ref;
    qsizetype total = 0;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        std::vector<Mp3Frame> frames = scanMp3Frames(tracks[i]);
        // An info frame describes the length of its own track, which would be wrong for the joined
        // file.
        std::erase_if(frames, [](const Mp3Frame& f) { return f.isInfo; });
        if (frames.empty())
            throw AudioJoinException(trackPrefix(int(i + 1)) + QStringLiteral(": no MP3 frames found"));
        const Mp3Header& first = frames.front().header;
        if (i == 0) {
            // Rate and mono/stereo must match the first track, while stereo and joint stereo mix
            // freely. No rate occurs in two MPEG versions, so an equal rate also means an equal
            // version.
            ref = first;
        } else if (first.sampleRate != ref.sampleRate || first.mono() != ref.mono()) {
            throw AudioJoinException(trackPrefix(int(i + 1)) + QStringLiteral(": ") + modeText(first)
                                     + QStringLiteral(" differs from ") + modeText(ref));
        }
        for (const Mp3Frame& f : frames)
            total += f.header.frameLength;
        perTrack.push_back(std::move(frames));
    }
    QByteArray silent;
    qsizetype silentCount = 0;
    if (gapSeconds > 0 && tracks.size() > 1) {
        const int samplesPerFrame = ref.version == 1 ? 1152 : 576;
        // Only whole frames can be added, so the gap is rounded up: half a second at 44100 Hz is
        // 19.14 frames and becomes 20.
        silentCount = qsizetype(std::ceil(ref.sampleRate * gapSeconds / samplesPerFrame));
        const int coefficient = ref.version == 1 ? 144 : 72;
        const int lowest = ref.version == 1 ? 32 : 8;
        // A frame at the lowest bitrate, 104 bytes at 44100 Hz. Zeroed side information says that
        // no sound data follows, which decodes as silence.
        silent = QByteArray(coefficient * 1000 * lowest / ref.sampleRate, '\0');
        silent[0] = char(0xFF);
        silent[1] = char(ref.version == 1 ? 0xFB : ref.version == 2 ? 0xF3 : 0xE3);
        // The upper half selects bitrate index 1, the one `lowest` was taken from. Padding stays
        // off, so the header agrees with the array's length.
        silent[2] = char(0x10 | (ref.sampleRateIndex << 2));
        silent[3] = char(ref.channelMode << 6);
        total += silent.size() * silentCount * (tracks.size() - 1);
    }
    QByteArray out;
    out.reserve(total);
    for (size_t i = 0; i < perTrack.size(); ++i) {
        if (i > 0)
            for (qsizetype s = 0; s < silentCount; ++s)
                out.append(silent);
        const QByteArray& bytes = tracks[qsizetype(i)];
        for (const Mp3Frame& f : perTrack[i])
            out.append(bytes.constData() + f.offset, f.header.frameLength);
    }
    return out;
}
