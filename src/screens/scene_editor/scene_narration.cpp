/*
 * Gives a scene a row of controls that has its text spoken, saves the audio with the book, plays
 * it and deletes it. generate() passes the plain text to the speak function of the environment,
 * hands the bytes to the scene images controller and then calls play(). rebuild() derives the
 * controls from the book, m_busy and m_playing, so code that changes those flags calls it
 * afterwards. A slot holds the row of the current scene and replaces it when the editor shows
 * another one, which also stops the sound.
 */
#include "screens/scene_editor/scene_narration.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/settings_provider.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/audio/app_audio_player.h"
#include "services/openai/tts_service.h"
#include "utils/constants.h"
#include "utils/scene_markup.h"
#include "widgets/flow_layout.h"
#include "widgets/shared_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/tts_voice_items.h"
#include "widgets/widget_texts.h"
#include "widgets/ai_availability.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

std::function<QFuture<QByteArray>(const QString&, const QString&, double, const QString&)>
sceneNarrationSpeakFrom(TtsService& tts)
{
    // The returned function keeps only this pointer, so the service must outlive every copy of it.
    TtsService* service = &tts;
    return [service](const QString& text, const QString& voice, double speed, const QString& instructions) {
        return service->speak(text, voice, speed, instructions);
    };
}

namespace {

QToolButton* sceneNarrationButton(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new EmojiToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    // Some buttons show only a symbol or start without text, so the tip also serves as the name
    // for screen readers.
    b->setAccessibleName(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

SceneNarrationRow::SceneNarrationRow(BookEditorProvider& book, const QString& sceneId, SceneNarrationEnv env,
                                     QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_sceneId(sceneId)
    , m_env(std::move(env))
{
    setObjectName(QStringLiteral("narration-") + sceneId);
    // A missing or blank voice in the book falls back to the fixed default below.
    const QString bookVoice = m_book.project().ttsVoice.value_or(QString()).trimmed();
    m_voice = bookVoice.isEmpty() ? QStringLiteral("fable") : bookVoice;

    const AppLocalizations& t = uiTexts(this);
    // The items wrap on a narrow pane.
    auto* row = new FlowLayout(this, 8);
    row->setContentsMargins(0, 0, 0, 0);
    m_spinner = new EmojiLabel(QStringLiteral("⏳"), this);
    m_spinner->setObjectName(QStringLiteral("narrationSpinner"));
    row->addWidget(m_spinner);
    m_play = sceneNarrationButton(QStringLiteral("narrationPlay"), QString(), t.sceneNarPlay(), this);
    row->addWidget(m_play);
    m_remake = sceneNarrationButton(QStringLiteral("narrationRemake"), QStringLiteral("🗣 ") + t.sceneNarRemake(),
                                    t.sceneNarRemake(), this);
    row->addWidget(m_remake);
    m_delete = sceneNarrationButton(QStringLiteral("narrationDelete"), QStringLiteral("🗑"), t.sceneNarDelete(), this);
    row->addWidget(m_delete);
    m_make = sceneNarrationButton(QStringLiteral("narrationMake"), QStringLiteral("🗣 ") + t.sceneNarMake(),
                                  t.sceneNarMake(), this);
    row->addWidget(m_make);
    m_voiceChip = sceneNarrationButton(QStringLiteral("narrationVoice"), QString(), t.sceneNarVoiceTip(), this);
    m_voiceChip->setPopupMode(QToolButton::InstantPopup);
    m_voiceChip->setMenu(new QMenu(m_voiceChip));
    // The voices are listed when the menu opens, with the current one marked:
    // a row that is only shown never builds them.
    connect(m_voiceChip->menu(), &QMenu::aboutToShow, this, &SceneNarrationRow::fillVoiceMenu);
    row->addWidget(m_voiceChip);

    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_playing)
            stop();
        else
            play();
    });
    connect(m_make, &QToolButton::clicked, this, [this] { generate(); });
    connect(m_remake, &QToolButton::clicked, this, [this] { generate(); });
    connect(m_delete, &QToolButton::clicked, this, [this] { deleteNarration(); });
    connect(m_voiceChip->menu(), &QMenu::triggered, this, [this](QAction* chosen) {
        const QString id = chosen->data().toString();
        // Entries without an id, or with one that starts with two underscores, leave the voice as
        // it is.
        if (!id.isEmpty() && !id.startsWith(QStringLiteral("__")))
            setVoice(id);
    });
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Details, &SceneNarrationRow::rebuild);
    rebuild();
}

SceneNarrationRow::~SceneNarrationRow()
{
    // A narration must not play on under another scene: the player stops and
    // its core is released with the row.
    if (m_player) {
        // Disconnected before stopping, so a completed signal can't run rebuild() on a row that is
        // being destroyed.
        disconnect(m_player.get(), nullptr, this, nullptr);
        // An exception that left the destructor would end the program, so a failed stop is
        // swallowed and the player is still disposed.
        try {
            m_player->stop();
        } catch (const AudioPlayerException&) {
        }
        m_player->dispose();
    }
}

QString SceneNarrationRow::voiceLabel(const QString& voiceId)
{
    return AppConstants::ttsVoiceOption(voiceId).label;
}

QString SceneNarrationRow::instructionsFor(const QString& voiceId, bool characterVoices)
{
    const TtsVoiceOption& option = AppConstants::ttsVoiceOption(voiceId);
    const QString own = option.instructions.value_or(QString()).trimmed();
    // A voice without instructions of its own, or with blank ones, uses the standard instruction;
    // the character voices choice is passed on in both cases.
    return TtsService::composeInstructions(own.isEmpty() ? TtsService::standardInstruction() : own, characterVoices);
}

// The choice lives in this row only and is not written to the book. Existing audio keeps its voice
// until it is made again.
void SceneNarrationRow::setVoice(const QString& voiceId)
{
    m_voice = voiceId;
    rebuild();
}

bool SceneNarrationRow::hasNarration() const
{
    return m_book.sceneImages().sceneAudio(m_sceneId).has_value();
}

bool SceneNarrationRow::aiAvailable() const
{
    // A function in the environment takes precedence over the settings; with neither, AI counts as
    // unavailable.
    if (m_env.aiAvailable)
        return m_env.aiAvailable();
    return m_env.settings && m_env.settings->aiAvailable();
}

bool SceneNarrationRow::characterVoices() const
{
    if (m_env.characterVoices)
        return m_env.characterVoices();
    return m_env.settings && m_env.settings->characterVoices();
}

void SceneNarrationRow::fillVoiceMenu()
{
    QMenu* menu = m_voiceChip->menu();
    // Filled afresh at each opening, so the old entries have to go first or they would be listed
    // twice.
    menu->clear();
    fillTtsVoicePopup(menu, m_voice);
}

void SceneNarrationRow::rebuild()
{
    const AppLocalizations& t = uiTexts(this);
    const bool locked = m_book.saving().isLocked();
    const bool has = hasNarration();
    // A locked book without audio has nothing to offer, so the whole row disappears. With audio
    // the row stays and can be played, but deleting and remaking are disabled.
    if (locked && !has) {
        hide();
        return;
    }
    show();
    const bool ai = aiAvailable();
    // Making needs a speak function, an unlocked book and no request under way. Whether AI is
    // available is passed separately to the two buttons that need it.
    const bool canMake = bool(m_env.speak) && !locked && !m_busy;
    m_spinner->setVisible(m_busy);
    m_play->setVisible(!m_busy && has);
    m_play->setText(m_playing ? QStringLiteral("⏹ ") + t.sceneNarStop() : QStringLiteral("▶ ") + t.sceneNarPlay());
    m_play->setToolTip(m_playing ? t.sceneNarStop() : t.sceneNarPlay());
    m_remake->setVisible(!m_busy && has);
    setAiControlEnabled(m_remake, ai, canMake);
    m_delete->setVisible(!m_busy && has);
    m_delete->setEnabled(!locked);
    m_make->setVisible(!m_busy && !has);
    setAiControlEnabled(m_make, ai, canMake);
    m_voiceChip->setText(QStringLiteral("〰 ") + voiceLabel(m_voice));
    m_voiceChip->setEnabled(!m_busy);
}

// Makes a narration in three steps, speech, saving and playing, which run as one chain. The
// scene's text and the voice are read at the start, so later changes don't affect a request
// already sent.
QFuture<void> SceneNarrationRow::generate()
{
    if (m_busy || !m_env.speak)
        return QtFuture::makeReadyFuture();
    const std::optional<Scene> scene = m_book.sceneById(m_sceneId);
    // A scene that no longer exists gives an empty text and so gets the same message as a scene
    // without text.
    const QString text = markupToPlain(scene ? scene->sceneText : QString()).trimmed();
    if (text.isEmpty()) {
        showSnack(this, uiTexts(this).sceneNarNoText(), SnackKind::error);
        return QtFuture::makeReadyFuture();
    }
    // Set before the request: it turns away a second call and lets rebuild() swap the buttons for
    // the spinner.
    m_busy = true;
    rebuild();
    const TtsVoiceOption& option = AppConstants::ttsVoiceOption(m_voice);
    const QString instructions = instructionsFor(m_voice, characterVoices());
    QPointer<SceneNarrationRow> self(this);
    // A weak pointer, so a slow request doesn't keep a closed book alive. The scene id is copied
    // because the row may be gone when the bytes arrive.
    std::weak_ptr<BookEditorProvider> weak = m_book.weak_from_this();
    const QString sceneId = m_sceneId;
    QFuture<QByteArray> speech;
    try {
        speech = m_env.speak(text, option.voice, option.speed, instructions);
    } catch (...) {
        // An exception thrown by the call itself becomes a failed future and reaches the last step
        // like a failure of the request.
        speech = QtFuture::makeExceptionalFuture<QByteArray>(std::current_exception());
    }
    return speech
        .then(QCoreApplication::instance(),
              [weak, sceneId](QByteArray bytes) {
                  // Saving depends on the book, not on the row: after a change of scene the audio
                  // is still stored under its own scene. If the book is gone, the bytes are
                  // dropped.
                  const std::shared_ptr<BookEditorProvider> book = weak.lock();
                  return book ? book->sceneImages().saveSceneNarrationBytes(sceneId, bytes) : QtFuture::makeReadyFuture();
              })
        .unwrap()
        .then(QCoreApplication::instance(), [self](QFuture<void> done) {
            // A failed request skips the saving step and arrives here, as does a failed save, so
            // both are handled in one place.
            std::exception_ptr error;
            try {
                done.waitForFinished();
            } catch (...) {
                error = std::current_exception();
            }
            if (!self)
                return;
            // Cleared on success and failure alike; otherwise the row would stay on its spinner
            // and refuse further requests.
            self->m_busy = false;
            self->rebuild();
            if (error) {
                showErrorSnackBar(self, error);
                return;
            }
            showSnack(self, uiTexts(self).sceneNarDone(), SnackKind::success);
            self->play();
        });
}

// Creates the player at the first playback and keeps it. A failed attempt is noted in
// m_noSoundBackEnd, so later clicks return null at once instead of trying again.
AppAudioPlayer* SceneNarrationRow::ensurePlayer()
{
    if (m_player || m_noSoundBackEnd)
        return m_player.get();
    try {
        m_player = std::make_unique<AppAudioPlayer>();
        m_player->setLoopMode(AppAudioLoop::off);
        // When a narration ends by itself, this is what turns the stop button back into a play
        // button.
        connect(m_player.get(), &AppAudioPlayer::completed, this, [this] {
            m_playing = false;
            rebuild();
        });
    } catch (const AudioPlayerException&) {
        // Without a sound back end the row still makes and deletes narrations.
        m_player.reset();
        m_noSoundBackEnd = true;
    }
    return m_player.get();
}

void SceneNarrationRow::play()
{
    const std::optional<QString> path = m_book.sceneImages().sceneAudio(m_sceneId);
    // The book may name a file that is no longer on disk. The player is asked for last, so it is
    // created only when there is something to play.
    if (!path || !QFileInfo::exists(*path) || !ensurePlayer())
        return;
    try {
        // Ends what is still playing, so the new file starts from its beginning.
        m_player->stop();
        m_player->playFile(*path);
        m_playing = true;
    } catch (const AudioPlayerException&) {
        // A failed start leaves the button on play, not on stop.
        m_playing = false;
    }
    rebuild();
}

void SceneNarrationRow::stop()
{
    if (m_player) {
        try {
            m_player->stop();
        } catch (const AudioPlayerException&) {
        }
    }
    // Reset even if the player failed to stop, so the button returns to play.
    m_playing = false;
    rebuild();
}

QFuture<void> SceneNarrationRow::deleteNarration()
{
    // Playback ends first, so the player isn't still using the file when it is deleted.
    stop();
    QPointer<SceneNarrationRow> self(this);
    return m_book.sceneImages().deleteSceneAudio(m_sceneId).then(QCoreApplication::instance(), [self](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            if (self)
                showErrorSnackBar(self, std::current_exception());
        }
        // The buttons are brought up to date after a failure too, as they follow what the book
        // still holds.
        if (self)
            self->rebuild();
    });
}

SceneNarrationSlot::SceneNarrationSlot(BookEditorProvider& book, SceneNarrationEnv env, QWidget* parent)
    : QWidget(parent)
    , m_book(book)
    , m_env(std::move(env))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void SceneNarrationSlot::setScene(const QString& sceneId)
{
    // Showing the same scene again keeps the row, and with it a running playback or request.
    if (m_row && m_row->sceneId() == sceneId)
        return;
    // Deleted at once and not later, so the old row has stopped its sound before a new one is
    // built. A null pointer is harmless here, and m_row clears itself.
    delete m_row.data();
    // The function in the environment decides if there is one, then the settings; with neither,
    // narration is on.
    const bool enabled = m_env.enabled ? m_env.enabled() : (!m_env.settings || m_env.settings->useVoiceRecordings());
    if (!enabled || !m_book.sceneById(sceneId)) {
        // m_row is null at this point, so a later call with the same id checks the conditions
        // again.
        hide();
        return;
    }
    m_row = new SceneNarrationRow(m_book, sceneId, m_env, this);
    m_layout->addWidget(m_row);
    show();
}

// The editor's hook-up: one row per scene shown.
void SceneEditorBody::setupNarration()
{
    SceneNarrationEnv env = m_env.narration;
    // The editor's own settings fill in only where the narration environment brings none.
    if (!env.settings)
        env.settings = m_env.settings;
    m_narration = new SceneNarrationSlot(m_book, std::move(env), this);
    m_textPane->addTextTool(m_narration);
    // The first scene is set by hand; the connection below covers only scenes shown from then on.
    m_narration->setScene(m_sceneId);
    connect(this, &SceneEditorBody::sceneShown, m_narration, &SceneNarrationSlot::setScene);
}

#include "moc_scene_narration.cpp"
