// The sounds the build makes beside the program: every file a caller plays
// exists, ffmpeg can read it, and its length and level are what a listener
// expects (short, not clipping, no click at either end).
#include "models/cinema_settings.h"

#include <QFileInfo>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QString assetFile(const QString& path) { return QStringLiteral(BILVARO_BINARY_DIR "/assets/") + path; }

struct Decoded {
    bool ok = false;
    double seconds = 0;
    double peakDb = -200;
    /// Loudest sample within the first and within the last 0.2 ms, in dBFS.
    double headDb = -200;
    double tailDb = -200;
    std::vector<float> samples;
};

double toDb(double v) { return v > 0 ? 20 * std::log10(v) : -200; }

Decoded decode(const QString& file)
{
    Decoded d;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), file});
    if (!probe.waitForFinished(-1) || probe.exitCode() != 0)
        return d;
    d.seconds = probe.readAllStandardOutput().trimmed().toDouble();

    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                        QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("f32le"),
                                        QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                        QStringLiteral("44100"), QStringLiteral("-")});
    if (!ff.waitForFinished(-1) || ff.exitCode() != 0)
        return d;
    const QByteArray raw = ff.readAllStandardOutput();
    const qsizetype n = raw.size() / 4;
    if (n == 0)
        return d;
    const qsizetype edge = std::min<qsizetype>(n, 9);
    double peak = 0, head = 0, tail = 0;
    d.samples.resize(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        d.samples[size_t(i)] = qFromLittleEndian<float>(raw.constData() + 4 * i);
        const double v = std::abs(d.samples[size_t(i)]);
        peak = std::max(peak, v);
        if (i < edge)
            head = std::max(head, v);
        if (i >= n - edge)
            tail = std::max(tail, v);
    }
    d.ok = true;
    d.peakDb = toDb(peak);
    d.headDb = toDb(head);
    d.tailDb = toDb(tail);
    return d;
}

/// Integrated loudness in LUFS by ffmpeg's EBU R128 scanner.
double loudness(const QString& file)
{
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-i"),
                                        file, QStringLiteral("-af"), QStringLiteral("ebur128=framelog=verbose"),
                                        QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    if (!ff.waitForFinished(-1))
        return 0;
    const QString log = QString::fromUtf8(ff.readAllStandardError());
    const qsizetype at = log.lastIndexOf(QStringLiteral("I:"));
    if (at < 0)
        return 0;
    return log.mid(at + 2).trimmed().section(QLatin1Char(' '), 0, 0).toDouble();
}

void expectSound(const QString& path, double maxSeconds)
{
    SCOPED_TRACE(path.toStdString());
    const QString file = assetFile(path);
    ASSERT_TRUE(QFileInfo::exists(file));
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok) << "ffprobe/ffmpeg cannot read it";
    EXPECT_GT(d.seconds, 0.1);
    EXPECT_LT(d.seconds, maxSeconds);
    EXPECT_LE(d.peakDb, -1.0);
    EXPECT_GT(d.peakDb, -12.0) << "almost silent";
    // A sound that starts or stops on a loud sample clicks.
    EXPECT_LT(d.headDb, -30.0);
    EXPECT_LT(d.tailDb, -30.0);
}

} // namespace

TEST(SoundAssets, PageTurnSoundOfTheCinemaIsShortAndClean)
{
    expectSound(QStringLiteral("sounds/page_turn.wav"), 2.0);
}

TEST(SoundAssets, EveryNarrationEffectIsShortAndClean)
{
    for (NarrationSfx sfx : enumValues<NarrationSfx>()) {
        if (sfx == NarrationSfx::none)
            continue;
        // The thunder rolls away and the drum roll swells before its crash.
        const bool long_ = sfx == NarrationSfx::thunder || sfx == NarrationSfx::drumroll;
        expectSound(QStringLiteral("sfx/") + key(sfx) + QStringLiteral(".mp3"), long_ ? 4.0 : 2.0);
    }
}

TEST(SoundAssets, EveryShippedMusicTrackIsThereAtAboutMinus16LufsAndLoopsWithoutAJump)
{
    ASSERT_FALSE(offeredMusic().isEmpty());
    for (CinemaMusic track : offeredMusic()) {
        SCOPED_TRACE(asset(track).toStdString());
        const QString file = assetFile(asset(track));
        ASSERT_TRUE(QFileInfo::exists(file));
        const Decoded d = decode(file);
        ASSERT_TRUE(d.ok);
        EXPECT_GT(d.seconds, 10.0);
        EXPECT_LT(d.seconds, 90.0) << "short pieces keep the build quick";
        EXPECT_LE(d.peakDb, -1.0);
        EXPECT_NEAR(loudness(file), -16.0, 1.5);
        if (assetExt(track) != QStringLiteral("wav"))
            continue;
        // The program's own pieces loop: from the last sample back to the first
        // the wave moves no further than it does anywhere inside.
        float largestStep = 0;
        for (size_t i = 1; i < d.samples.size(); ++i)
            largestStep = std::max(largestStep, std::abs(d.samples[i] - d.samples[i - 1]));
        EXPECT_LE(std::abs(d.samples.front() - d.samples.back()), largestStep);
        EXPECT_GT(std::abs(d.samples.front()) + std::abs(d.samples[1000]), 0.0f) << "a loop does not start in silence";
    }
}
