#pragma once

#include "models/cinema_settings.h"
#include "services/audio/app_audio_player.h"

#include <QByteArray>

/// The WAV bytes (22050 Hz mono 16 bit) around 16-bit samples.
QByteArray wrapWav(const QByteArray& pcm);

/// The synthesized page sound, always 0.7 s (30914 bytes); silence for `none`.
/// The same sound always gives the same bytes.
QByteArray soundEffectWav(SceneSound sound);

/// Its own player for page sounds (loop off).
class SceneSfxPlayer {
public:
    SceneSfxPlayer() = default;
    /// Stops and plays the synthesized sound at full volume; nothing for
    /// `none`. Never throws: a sound that cannot play stays silent.
    void play(SceneSound sound);
    AppAudioPlayer& player() { return m_player; }

private:
    AppAudioPlayer m_player;
};

/// The page sound on the one preview player of the process.
void previewSceneSound(SceneSound sound);
/// The shipped file "sfx/<key>.mp3" on its own preview player; nothing for `none`; never throws.
void previewNarrationSfx(NarrationSfx sfx);
/// The two preview players, created on first use (for inspection).
SceneSfxPlayer& sceneSoundPreviewPlayer();
AppAudioPlayer& narrationSfxPreviewPlayer();
