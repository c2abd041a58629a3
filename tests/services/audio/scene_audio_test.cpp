/*
 * Covers two layers of scene sound: soundEffectWav, which computes a WAV for an effect, and the
 * players that store such bytes as a clip file and play it. The first tests need no playback and
 * look at sizes, hashes and samples. The playback tests use a fixture that sets up paths and audio
 * output before a player exists, then follow a clip through signals and the file on disk. The
 * scene preview player keeps its last clip path between calls, so the order of previews matters.
 */
#include "services/audio/scene_audio.h"

#include "support/temp_dir.h"
#include "utils/audio_join.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

std::vector<int> sfxSamples(const QByteArray& wav)
{
    std::vector<int> out;
    for (qsizetype i = 44; i + 1 < wav.size(); i += 2)
        out.push_back(qFromLittleEndian<qint16>(wav.constData() + i));
    return out;
}

} // namespace

TEST(SceneAudio, EverySoundHasFixedBytes)
{
    // Fixed once from the formulas; a change in any formula, the seed or the
    // noise draw changes these.
    const std::pair<SceneSound, const char*> expected[] = {
        {SceneSound::none, "a381acc6ace2f6a0"},     {SceneSound::chime, "fbfd02b79f7c556f"},
        {SceneSound::pop, "fa7e697b2adb3537"},       {SceneSound::whoosh, "f9107dc5cc59148c"},
        {SceneSound::sparkle, "59df81802edd4fcd"}, {SceneSound::drum, "dce0fee4ee988ad2"},
        {SceneSound::knock, "178c0de6687a2a3e"},   {SceneSound::magic, "1979ff78e913d45b"},
    };
    for (const auto& [sound, hash] : expected) {
        const QByteArray wav = soundEffectWav(sound);
        // 44 header bytes and 15435 two-byte samples, which is 0.7 s at 22050 Hz. The silent
        // effect has the same length.
        EXPECT_EQ(wav.size(), 30914);
        // A second call must give the same bytes, so the noise may not depend on state left by an
        // earlier call.
        EXPECT_EQ(wav, soundEffectWav(sound));
        EXPECT_EQ(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex().left(16), QByteArray(hash))
            << static_cast<int>(sound);
        EXPECT_TRUE(wav.left(44) == wrapPcm16MonoWav(wav.mid(44), 22050).left(44));
    }
}

TEST(SceneAudio, NoneIsSilentAndKnocksDoNotOverlap)
{
    for (int v : sfxSamples(soundEffectWav(SceneSound::none)))
        ASSERT_EQ(v, 0);
    const std::vector<int> knock = sfxSamples(soundEffectWav(SceneSound::knock));
    ASSERT_EQ(knock.size(), 15435u);
    for (size_t i = 0; i < knock.size(); ++i) {
        // At 22050 Hz the knocks cover 0 to 0.12 s (2646 samples) and 0.18 to 0.30 s (3969 to
        // 6615).
        const bool inKnock = i < 2646 || (i >= 3969 && i < 6615);
        if (!inKnock)
            ASSERT_EQ(knock[i], 0) << i;
    }
    // Ten samples into each knock; without these two checks a fully silent clip would pass the
    // loop above.
    EXPECT_NE(knock[10], 0);
    EXPECT_NE(knock[3979], 0);
    // Peaks stay within 0.85 of full scale.
    for (int v : sfxSamples(soundEffectWav(SceneSound::whoosh)))
        ASSERT_LE(std::abs(v), 27852);
}

TEST(AppAudioPlayer, VolumeCurveClamps)
{
    EXPECT_DOUBLE_EQ(AppAudioPlayer::backendVolume(2.0), 100.0);
    EXPECT_DOUBLE_EQ(AppAudioPlayer::backendVolume(-1.0), 0.0);
    // The curve is a cube root scaled to 100: 0.125 gives 0.5, hence 50, and 0.5 gives 0.7937.
    EXPECT_NEAR(AppAudioPlayer::backendVolume(0.125), 50.0, 1e-9);
    EXPECT_NEAR(AppAudioPlayer::backendVolume(0.5), 79.37, 0.01);
}

class AppAudioPlayerPlayback : public ::testing::Test {
protected:
    // Both calls are static and outlast the test. They run before the test body, so they are in
    // place when it creates its players.
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        AppAudioPlayer::setAudioOutput(QStringLiteral("null"));
    }
};

TEST_F(AppAudioPlayerPlayback, GeneratedClipPlaysToTheEnd)
{
    AppAudioPlayer player;
    // The spies are attached before playBytes so that no early signal is missed.
    QSignalSpy done(&player, &AppAudioPlayer::completed);
    QSignalSpy duration(&player, &AppAudioPlayer::durationChanged);
    player.playBytes(soundEffectWav(SceneSound::chime), 1.0);
    // Runs the event loop until the signal arrives or 10 s pass, ample for a 0.7 s clip.
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(done.count(), 1);
    ASSERT_FALSE(duration.isEmpty());
    EXPECT_NEAR(duration.last().at(0).toLongLong(), 700, 5);
    EXPECT_FALSE(player.isPlaying());
    // The private folder is the user's alone.
    EXPECT_EQ(QFileInfo(AppAudioPlayer::clipFolder()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(AppAudioPlayerPlayback, TwoClipsOfOneLengthGetTwoFilesAndSameBytesAreReused)
{
    AppAudioPlayer a;
    AppAudioPlayer b;
    a.playBytes(soundEffectWav(SceneSound::chime), 0.0);
    b.playBytes(soundEffectWav(SceneSound::pop), 0.0);
    // Both clips are 30914 bytes long, so a file name based on length alone would make them
    // collide.
    EXPECT_NE(a.lastClipPath(), b.lastClipPath());
    EXPECT_EQ(readFileBytes(a.lastClipPath()), soundEffectWav(SceneSound::chime));
    EXPECT_EQ(readFileBytes(b.lastClipPath()), soundEffectWav(SceneSound::pop));
    const QDateTime written = QFileInfo(a.lastClipPath()).lastModified();
    AppAudioPlayer c;
    c.playBytes(soundEffectWav(SceneSound::chime), 0.0);
    EXPECT_EQ(c.lastClipPath(), a.lastClipPath());
    // An unchanged modification time shows that the third player found the existing file and did
    // not write it again.
    EXPECT_EQ(QFileInfo(c.lastClipPath()).lastModified(), written);
}

TEST_F(AppAudioPlayerPlayback, PreviewOfNoneTouchesNothing)
{
    SceneSfxPlayer sfx;
    sfx.play(SceneSound::none);
    EXPECT_TRUE(sfx.player().lastClipPath().isEmpty());
    previewSceneSound(SceneSound::none);
    previewNarrationSfx(NarrationSfx::none);
    // This has to come before the magic preview below, which leaves a path in the same player.
    EXPECT_TRUE(sceneSoundPreviewPlayer().player().lastClipPath().isEmpty());
    // A missing asset is swallowed.
    previewNarrationSfx(NarrationSfx::knock);
    previewSceneSound(SceneSound::magic);
    EXPECT_EQ(readFileBytes(sceneSoundPreviewPlayer().player().lastClipPath()), soundEffectWav(SceneSound::magic));
}
