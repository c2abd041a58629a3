/*
 * Picks the player for page recordings: the environment's own factory when one is set, otherwise
 * an adapter that forwards to AppAudioPlayer.
 */
#include "screens/storybook_designer/extra_pages_env.h"

#include "services/audio/app_audio_player.h"

namespace {

class AppBackedPagePlayer final : public PagePlayer {
public:
    AppBackedPagePlayer()
    {
        // onComplete is looked up when the signal fires, so the owner may set it after
        // construction; an empty one is skipped.
        QObject::connect(&m_player, &AppAudioPlayer::completed, [this] {
            if (onComplete)
                onComplete();
        });
    }
    ~AppBackedPagePlayer() override { m_player.dispose(); }
    void playFile(const QString& path) override { m_player.playFile(path); }
    void stop() override { m_player.stop(); }

private:
    AppAudioPlayer m_player;
};

} // namespace

std::unique_ptr<PagePlayer> makeAppPagePlayer()
{
    return std::make_unique<AppBackedPagePlayer>();
}

std::unique_ptr<PagePlayer> SpecialPagesEnv::newPlayer() const
{
    return makePlayer ? makePlayer() : makeAppPagePlayer();
}

const SpecialPagesEnv& SpecialPagesEnv::none()
{
    static const SpecialPagesEnv env;
    return env;
}
