#pragma once

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class AppAudioPlayer;
class BookEditorProvider;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SettingsProvider;
class TtsService;

/// What the narration row uses beside the open book. Empty functions fall
/// back to the settings holder (null: AI off, character voices off, the row
/// shown).
struct SceneNarrationEnv {
    /// TtsService::speak's arguments; empty: no narration can be made.
    std::function<QFuture<QByteArray>(const QString& text, const QString& voice, double speed,
                                      const QString& instructions)>
        speak;
    const SettingsProvider* settings = nullptr;
    std::function<bool()> aiAvailable;
    std::function<bool()> characterVoices;
    /// "use_voice_recordings": whether the row is offered at all.
    std::function<bool()> enabled;
};

/// The speech call of the program's speech service.
std::function<QFuture<QByteArray>(const QString&, const QString&, double, const QString&)>
sceneNarrationSpeakFrom(TtsService& tts);

/// The narration row of one scene under its page text: make the narration
/// ("Vorlesen (Pummelwicht)"), or play or stop it, make it again ("Neu
/// vertonen"), delete it; and the voice chip. The chosen voice lives only as
/// long as the row (it starts as the book's voice, else "fable"). The row has
/// its own player, which stops and goes with the row.
class SceneNarrationRow : public QWidget {
    Q_OBJECT
public:
    SceneNarrationRow(BookEditorProvider& book, const QString& sceneId, SceneNarrationEnv env,
                      QWidget* parent = nullptr);
    ~SceneNarrationRow() override;

    const QString& sceneId() const { return m_sceneId; }
    const QString& voice() const { return m_voice; }
    void setVoice(const QString& voiceId);
    bool isBusy() const { return m_busy; }
    bool isPlaying() const { return m_playing; }
    /// The German label of a voice id.
    static QString voiceLabel(const QString& voiceId);
    /// The speaking instructions for a voice id with the character-voices setting.
    static QString instructionsFor(const QString& voiceId, bool characterVoices);

    /// Makes (or makes again) the narration; ends when it is stored and playing (or failed).
    QFuture<void> generate();
    void play();
    void stop();
    /// Deletes without asking.
    QFuture<void> deleteNarration();

    QToolButton* makeButton() const { return m_make; }
    QToolButton* playButton() const { return m_play; }
    QToolButton* remakeButton() const { return m_remake; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* voiceChip() const { return m_voiceChip; }
    QLabel* spinner() const { return m_spinner; }
    /// The player, made on the first play; none before it or without a sound back end.
    AppAudioPlayer* player() const { return m_player.get(); }

private:
    /// Makes the player on the first play, which also loads the sound
    /// library: building a scene page must not pay for it. None when there is
    /// no sound back end (asked once).
    AppAudioPlayer* ensurePlayer();
    void rebuild();
    bool hasNarration() const;
    bool aiAvailable() const;
    bool characterVoices() const;
    void fillVoiceMenu();

    BookEditorProvider& m_book;
    QString m_sceneId;
    SceneNarrationEnv m_env;
    std::unique_ptr<AppAudioPlayer> m_player;
    bool m_noSoundBackEnd = false;
    QString m_voice;
    bool m_busy = false;
    bool m_playing = false;
    QToolButton* m_make = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_remake = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_voiceChip = nullptr;
    QLabel* m_spinner = nullptr;
};

/// Where the editor puts the narration row: a fresh row for every scene
/// shown (so the voice starts again from the book), none while the setting
/// is off or the book is locked and the scene has no narration.
class SceneNarrationSlot : public QWidget {
    Q_OBJECT
public:
    SceneNarrationSlot(BookEditorProvider& book, SceneNarrationEnv env, QWidget* parent = nullptr);
    void setScene(const QString& sceneId);
    /// The row of the scene shown, null when none.
    SceneNarrationRow* row() const { return m_row; }

private:
    BookEditorProvider& m_book;
    SceneNarrationEnv m_env;
    QVBoxLayout* m_layout = nullptr;
    QPointer<SceneNarrationRow> m_row;
};
