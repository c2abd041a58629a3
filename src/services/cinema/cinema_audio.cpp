/*
 * Puts the application's audio player behind the presentation's channel interface. Five channels
 * live in one process-wide object and are made when first asked for; makePlayer hands out separate
 * ones.
 */
#include "services/cinema/cinema_audio.h"

#include "services/audio/app_audio_player.h"

namespace {

class AppCinemaPlayer final : public CinemaPlayer {
public:
    AppCinemaPlayer()
    {
        // The player's signals are passed on as the channel's own, so listeners connect to
        // CinemaPlayer and need not know the player behind it.
        connect(&m_player, &AppAudioPlayer::completed, this, &CinemaPlayer::completed);
        connect(&m_player, &AppAudioPlayer::positionChanged, this, &CinemaPlayer::positionChanged);
        connect(&m_player, &AppAudioPlayer::durationChanged, this, &CinemaPlayer::durationChanged);
    }
    void setLooping(bool loop) override { m_player.setLoopMode(loop ? AppAudioLoop::loop : AppAudioLoop::off); }
    void setVolume(double volume) override { m_player.setVolume(volume); }
    void playAsset(const QString& path, double volume) override { m_player.playAsset(path, volume); }
    void playFile(const QString& path) override { m_player.playFile(path); }
    void playBytes(const QByteArray& wav, double volume) override { m_player.playBytes(wav, volume); }
    void stop() override { m_player.stop(); }
    void pause() override { m_player.pause(); }
    void resume() override { m_player.resume(); }
    bool isPlaying() const override { return m_player.isPlaying(); }
    void dispose() override { m_player.dispose(); }

private:
    AppAudioPlayer m_player;
};

class SharedCinemaAudio final : public CinemaAudio {
public:
    CinemaPlayer& pagePlayer() override { return lazy(m_page); }
    CinemaPlayer& musicPlayer() override { return lazy(m_music); }
    CinemaPlayer& ambiencePlayer() override { return lazy(m_ambience); }
    CinemaPlayer& sfxPlayer() override { return lazy(m_sfx); }
    CinemaPlayer& narrationPlayer() override { return lazy(m_narration); }
    // Not kept in a slot: the caller owns this player, and its volume or stop does not touch the
    // five shared channels.
    std::unique_ptr<CinemaPlayer> makePlayer() override { return makeAppCinemaPlayer(); }

private:
    // Fills an empty slot and returns the same player on later calls, so connections made to a
    // channel stay valid from one presentation to the next.
    static CinemaPlayer& lazy(std::unique_ptr<CinemaPlayer>& slot)
    {
        if (!slot)
            slot = makeAppCinemaPlayer();
        return *slot;
    }
    std::unique_ptr<CinemaPlayer> m_page, m_music, m_ambience, m_sfx, m_narration;
};

} // namespace

std::unique_ptr<CinemaPlayer> makeAppCinemaPlayer()
{
    return std::make_unique<AppCinemaPlayer>();
}

CinemaAudio& CinemaAudio::shared()
{
    // Held by a plain pointer and not deleted, so no player is destroyed during static destruction
    // at exit.
    static auto* audio = new SharedCinemaAudio; // lives for the whole process, like the players
    return *audio;
}

#include "moc_cinema_audio.cpp"
