/*
 * Gives a scene's narration its on-screen controls: a row to play, delete and record it, and a
 * lone button that only plays it. Both widgets get their own player from the environment and hand
 * clicks to one shared toggle, which looks the recording up in the book, drives the player and
 * returns the new playing state. The widget stores that state and redraws its glyph and tooltip
 * from it. When the player reports the end of playback, the same setter puts the widget back to
 * idle.
 */
#include "screens/storybook_designer/page_audio_rows.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {

/// Plays the scene's recording or stops it; answers the new playing state.
bool pageAudioToggle(BookEditorProvider& book, const QString& sceneId, PagePlayer& player, bool playing)
{
    // The file is looked up on each click, not kept by the widget. Without one the player is left
    // alone and the state comes back unchanged.
    const std::optional<QString> file = book.sceneImages().sceneAudio(sceneId);
    if (!file)
        return playing;
    if (playing) {
        try {
            player.stop();
        } catch (...) {
            // Stopping a player that already ended is no failure worth showing.
        }
        // Reached even if the stop threw, so the button goes back to idle either way.
        return false;
    }
    try {
        player.playFile(*file);
    } catch (...) {
        // A recording that cannot be played stays silent.
        return false;
    }
    // From idle, a successful start returns true and the caller shows ■; if playFile throws, false
    // comes back and the caller keeps ▶ or 🔊.
    return true;
}

QToolButton* pageAudioButton(const QString& glyph, const QString& tooltip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(tooltip);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton{font-size:16px;min-width:24px;min-height:24px;}"));
    return b;
}

} // namespace

AudioRecorderRow::AudioRecorderRow(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                                   QWidget* parent)
    : QWidget(parent), m_book(book), m_sceneId(sceneId), m_player(env.newPlayer()), m_cinema(env.cinema)
{
    const AppLocalizations& t = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    setObjectName(QStringLiteral("audioRecorderRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_text = new QLabel(this);
    m_text->setStyleSheet(QStringLiteral("font-size:12px;"));
    row->addWidget(m_text, 1);
    m_play = pageAudioButton(QStringLiteral("▶"), t.pageAudioListen(), this);
    connect(m_play, &QToolButton::clicked, this, &AudioRecorderRow::togglePlay);
    row->addWidget(m_play);
    m_delete = pageAudioButton(QStringLiteral("🗑"), t.pageAudioDelete(), this);
    // Changes only the book; the row redraws through its book subscription below.
    connect(m_delete, &QToolButton::clicked, this, [this] { m_book.sceneImages().deleteSceneAudio(m_sceneId); });
    row->addWidget(m_delete);
    m_record = pageAudioButton(QStringLiteral("🎤"), t.pageAudioRecord(), this);
    connect(m_record, &QToolButton::clicked, this, &AudioRecorderRow::record);
    row->addWidget(m_record);

    QPointer<AudioRecorderRow> self(this);
    m_player->onComplete = [self] {
        if (self)
            self->setPlaying(false);
    };
    // Subscribed only after the label and buttons exist, because refresh() uses them all without
    // null checks.
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Covers | BookChange::Details, &AudioRecorderRow::refresh);
    refresh();
}

AudioRecorderRow::~AudioRecorderRow()
{
    // The player goes with the row, ending any playback.
    m_player->onComplete = nullptr;
}

void AudioRecorderRow::refresh()
{
    const AppLocalizations& t = uiTexts(this);
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    // A missing scene, an unset file and an empty file name all count as no recording, which hides
    // both play and delete.
    const bool has = scene && scene->audioFile && !scene->audioFile->isEmpty();
    m_text->setText(has ? t.pageAudioOwnRecording() : t.pageAudioOptional());
    m_play->setVisible(has);
    m_delete->setVisible(has);
    m_play->setText(m_playing ? QStringLiteral("■") : QStringLiteral("▶"));
    m_play->setToolTip(m_playing ? t.pageAudioStop() : t.pageAudioListen());
    // Recording happens in the cinema; without one the button is not offered.
    m_record->setVisible(m_cinema != nullptr);
}

void AudioRecorderRow::setPlaying(bool playing)
{
    m_playing = playing;
    refresh();
}

void AudioRecorderRow::togglePlay()
{
    setPlaying(pageAudioToggle(m_book, m_sceneId, *m_player, m_playing));
}

void AudioRecorderRow::record()
{
    // Playback ends before the cinema opens, and the state is reset here without waiting for the
    // player's completion callback.
    if (m_playing) {
        try {
            m_player->stop();
        } catch (...) {
            // The cinema opens whether or not the stop went through.
        }
        setPlaying(false);
    }
    if (m_cinema)
        m_cinema->recordNarration(this, m_book, m_sceneId);
}


ScenePlayButton::ScenePlayButton(BookEditorProvider& book, const QString& sceneId, const SpecialPagesEnv& env,
                                 QWidget* parent)
    : QToolButton(parent), m_book(book), m_sceneId(sceneId), m_player(env.newPlayer())
{
    setObjectName(QStringLiteral("scenePlayButton"));
    setAutoRaise(true);
    setStyleSheet(QStringLiteral("QToolButton{font-size:16px;min-width:24px;min-height:24px;}"));
    connect(this, &QToolButton::clicked, this, &ScenePlayButton::toggle);
    QPointer<ScenePlayButton> self(this);
    m_player->onComplete = [self] {
        if (self)
            self->setPlaying(false);
    };
    // Sets the first glyph and tooltip, which the constructor has not done so far.
    setPlaying(false);
}

ScenePlayButton::~ScenePlayButton()
{
    // The QPointer in the callback is still set while this body runs, as it is cleared only in the
    // base class destructors. Dropping the callback keeps a late completion from calling
    // setPlaying on a half-destroyed button.
    m_player->onComplete = nullptr;
}

void ScenePlayButton::setPlaying(bool playing)
{
    m_playing = playing;
    const AppLocalizations& t = uiTexts(this);
    setText(playing ? QStringLiteral("■") : QStringLiteral("🔊"));
    setToolTip(playing ? t.pageAudioStop() : t.pageAudioListen());
}

void ScenePlayButton::toggle()
{
    setPlaying(pageAudioToggle(m_book, m_sceneId, *m_player, m_playing));
}

#include "moc_page_audio_rows.cpp"
