/*
 * Turns a choice from the menus under the page text into a rewrite request, previews the answer
 * and stores the text the user accepts. Every choice ends in run, which fixes the scene, its text
 * and the language; accept then shows the proposal, and keep saves the old text as a version
 * before it writes the new one. The row knows nothing of scenes: it emits the choice, and the
 * editor body adds the current scene id. The steps are chained futures, so objects may be gone
 * between them, and each step checks for that again.
 */
#include "screens/scene_editor/scene_revision.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_grammar.h"
#include "screens/scene_editor/scene_illustration.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/openai/story_tools_service.h"
#include "utils/async.h"
#include "widgets/ai_availability.h"
#include "widgets/flow_layout.h"
#include "widgets/shared_icons.h"
#include "widgets/snack_bar.h"
#include "widgets/text_preview_dialog.h"
#include "widgets/widget_texts.h"


#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>

// These markers travel in the same string as real instructions, so choosePreset must compare
// against them before it treats a value as text for the model.
const QString SceneRevision::kRhyme = QStringLiteral("__rhyme__");
const QString SceneRevision::kRhymePlayful = QStringLiteral("__rhyme_playful__");

namespace {

// An already finished future for the paths with nothing to do, so callers can wait or chain the
// same way whether or not a request was made.
QFuture<void> sceneRevisionDone()
{
    return QtFuture::makeReadyFuture();
}

} // namespace

// The view is also the QObject parent and deletes this object with itself. The book is held by
// reference and has to outlive it.
SceneRevision::SceneRevision(BookEditorProvider& book, QWidget* view)
    : QObject(view)
    , m_book(book)
    , m_view(view)
{
}

// A revision under way keeps the AI object it started with, but reads the preview and showAccepted
// from here when it reaches them, so a change in between affects its later steps.
void SceneRevision::setEnv(SceneRevisionEnv env)
{
    m_env = std::move(env);
}

QList<SceneRevisionPreset> SceneRevision::presets(const AppLocalizations& t)
{
    // The values are the instructions the model receives, in the program's language.
    return {
        {t.sceneRevPresetWarmer(), QStringLiteral("Formuliere den Text kindgerechter und wärmer.")},
        {t.sceneRevPresetExciting(), QStringLiteral("Mache den Text spannender und lebendiger.")},
        {t.sceneRevPresetShorter(), QStringLiteral("Kürze den Text, ohne Inhalt zu verlieren.")},
        {t.sceneRevPresetLonger(), QStringLiteral("Erweitere den Text mit mehr Details behutsam.")},
        {t.sceneRevPresetSimpler(), QStringLiteral("Vereinfache die Sprache für jüngere Kinder.")},
        {QString(), QString()},
        {t.sceneRevRhyme(), kRhyme},
        {t.sceneRevRhymePlayful(), kRhymePlayful},
    };
}

// With 20 the sentence begins "Kürze den folgenden Text um etwa 20 %". The number is not
// range-checked here; the menu passes only the values of shortenSteps.
QString SceneRevision::shortenInstruction(int percent)
{
    return QStringLiteral("Kürze den folgenden Text um etwa ") + QString::number(percent) +
           QStringLiteral(" %, damit er besser auf die Buchseite passt. Behalte den Sinn, die wichtigsten Aussagen "
                          "sowie Stil und Sprache bei; streiche vor allem Wiederholungen und Füllwörter. Gib nur den "
                          "gekürzten Text zurück.");
}

// Whatever is not one of the two markers goes to the model word for word as the instruction.
QFuture<void> SceneRevision::choosePreset(const QString& sceneId, const QString& value)
{
    if (value == kRhyme)
        return rhyme(sceneId, false);
    if (value == kRhymePlayful)
        return rhyme(sceneId, true);
    return revise(sceneId, value);
}

// Shortening is an ordinary revise with a built instruction, so it depends on the revise call
// being offered.
QFuture<void> SceneRevision::chooseShorten(const QString& sceneId, int percent)
{
    return revise(sceneId, shortenInstruction(percent));
}

QFuture<void> SceneRevision::revise(const QString& sceneId, const QString& instruction)
{
    if (!sceneTextAiOffers(m_env.ai, SceneTextAi::Call::revise))
        return sceneRevisionDone();
    // The copied pointer is captured by the request, which keeps the AI object alive for a retry
    // even if setEnv replaces it meanwhile.
    std::shared_ptr<SceneTextAi> ai = m_env.ai;
    return run(
        sceneId,
        [ai, instruction](BookLanguage language, const QString& text) { return ai->reviseText(instruction, language, text); },
        uiTexts(m_view).sceneRevPreviewTitle());
}

QFuture<void> SceneRevision::rhyme(const QString& sceneId, bool playful)
{
    // Rhyming is checked as a call of its own, because the AI object may offer one of the two
    // without the other.
    if (!sceneTextAiOffers(m_env.ai, SceneTextAi::Call::rhyme))
        return sceneRevisionDone();
    std::shared_ptr<SceneTextAi> ai = m_env.ai;
    const AppLocalizations& t = uiTexts(m_view);
    return run(
        sceneId, [ai, playful](BookLanguage language, const QString& text) { return ai->rhymeText(language, text, playful); },
        playful ? t.sceneRevPreviewPlayful() : t.sceneRevPreviewRhyme());
}

QFuture<void> SceneRevision::run(const QString& sceneId,
                                 std::function<QFuture<QString>(BookLanguage, const QString&)> ask,
                                 const QString& title)
{
    if (!m_view)
        return sceneRevisionDone();
    // The field wins over the stored text, as it may hold newer typing. No value and an empty
    // string differ: no value falls back to the stored scene, while an empty field stays empty and
    // leads to the notice below.
    std::optional<QString> shown = m_env.pageText ? m_env.pageText(sceneId) : std::nullopt;
    if (!shown) {
        const std::optional<Scene> scene = m_book.sceneById(sceneId);
        shown = scene ? scene->sceneText : QString();
    }
    // This trimmed text is what the model receives, what the preview compares with and what is
    // later kept as the version.
    const QString before = shown->trimmed();
    if (before.isEmpty()) {
        showSnack(m_view, uiTexts(m_view).sceneRevNoText());
        return sceneRevisionDone();
    }
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    QPointer<SceneRevision> self(this);
    // The scene id and the text are fixed here: a retry sends the same
    // request, and the answer goes to this scene alone.
    return guardAiCall<QString>(
        m_view, [ask, language, before] { return ask(language, before); },
        [self, sceneId, before, title](QString answer) -> QFuture<void> {
            if (!self)
                return sceneRevisionDone();
            return self->accept(sceneId, before, answer, title);
        });
}

QFuture<void> SceneRevision::accept(const QString& sceneId, const QString& before, const QString& answer,
                                    const QString& title)
{
    // An answer that arrives while the view is hidden is dropped without a preview, and the page
    // text stays as it was.
    if (!m_view || !m_view->isVisible())
        return sceneRevisionDone();
    // A supplied preview returns its decision directly, so keep can follow at once; the shared
    // dialog below answers later.
    if (m_env.preview)
        return keep(sceneId, before, m_env.preview(m_view, before, answer, title));
    // The editor stays usable while the preview is open; an answer after the
    // revision went is dropped (the future ends cancelled).
    QPointer<SceneRevision> self(this);
    return answerLater<std::optional<QString>>([&](auto give) {
               openTextPreviewDialog(m_view, {before, answer, title, {}, {}}, this, give);
           })
        .then(QCoreApplication::instance(),
              [self, sceneId, before](std::optional<QString> accepted) {
                  // keep returns a future itself. The unwrap below flattens the two, so the
                  // caller's future ends only after the version and the text were dealt with.
                  return self ? self->keep(sceneId, before, accepted) : sceneRevisionDone();
              })
        .unwrap();
}

QFuture<void> SceneRevision::keep(const QString& sceneId, const QString& before,
                                  const std::optional<QString>& accepted)
{
    // Discarding the proposal and accepting a blank text are treated alike: no version is made and
    // the page text stays.
    if (!m_view || !accepted || accepted->trimmed().isEmpty())
        return sceneRevisionDone();
    const QString text = accepted->trimmed();
    QPointer<SceneRevision> self(this);
    const QString note = uiTexts(m_view).sceneRevVersionNote();
    // The continuation takes the future instead of its value, because Qt skips a value
    // continuation when the step before it failed, and the error would go unreported.
    return m_book.texts().captureSceneTextVersion(sceneId, QStringLiteral("text"), before, note)
        .then(QCoreApplication::instance(), [self, sceneId, text](QFuture<std::optional<SceneTextVersion>> done) {
            try {
                // The future is already finished, so this does not block; it rethrows an exception
                // stored by the capture.
                done.waitForFinished();
            } catch (...) {
                if (self && self->m_view)
                    showErrorSnackBar(self->m_view, std::current_exception());
                // Without the version the old text could not come back: keep it.
                return;
            }
            if (!self)
                return;
            if (self->m_env.showAccepted)
                self->m_env.showAccepted(sceneId, text);
            // Stored under the scene the revision began with, even when the editor has moved on
            // and showAccepted left the field alone.
            self->m_book.texts().updateSceneText(sceneId, text);
        });
}

SceneRevisionRow::SceneRevisionRow(QWidget* parent)
    : QWidget(parent)
{
    const AppLocalizations& t = uiTexts(this);
    // The chips wrap into a second line in a narrow pane. In one fixed row
    // they would make the whole text card wider than the pane; its texts
    // would then be measured at that width and, wrapped at the real one,
    // push the page text's field short.
    auto* row = new FlowLayout(this, 8);
    auto chip = [this, row](const QString& name) {
        auto* b = new EmojiToolButton(this);
        b->setObjectName(name);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setPopupMode(QToolButton::InstantPopup);
        row->addWidget(b);
        return b;
    };
    m_revise = chip(QStringLiteral("sceneReviseChip"));
    auto* reviseMenu = new QMenu(m_revise);
    for (const SceneRevisionPreset& preset : SceneRevision::presets(t)) {
        if (preset.label.isEmpty()) {
            reviseMenu->addSeparator();
            continue;
        }
        QAction* a = reviseMenu->addAction(preset.label);
        a->setData(preset.value);
        // Copied for the lambda, since the preset list is gone once the loop ends.
        const QString value = preset.value;
        connect(a, &QAction::triggered, this, [this, value] { emit presetChosen(value); });
    }
    m_revise->setMenu(reviseMenu);
    m_shorten = chip(QStringLiteral("sceneShortenChip"));
    m_shorten->setText(QStringLiteral("⇲ ") + t.sceneRevShortenChip());
    m_shorten->setToolTip(t.sceneRevShortenTip());
    auto* shortenMenu = new QMenu(m_shorten);
    for (int percent : SceneRevision::shortenSteps()) {
        QAction* a = shortenMenu->addAction(t.sceneRevShortenBy(percent));
        a->setData(percent);
        connect(a, &QAction::triggered, this, [this, percent] { emit shortenChosen(percent); });
    }
    m_shorten->setMenu(shortenMenu);
    // Starts hidden and disabled, and gives the revise chip its first label, which is not set
    // above.
    setState(false, false, false);
}

// Asks isHidden, not isVisible: under a parent that is not shown isVisible is false for every
// child, and the chip would then be hidden for good.
void SceneRevisionRow::addChip(QWidget* chip)
{
    // A new parent hides a widget; the chip keeps what its owner decided.
    const bool shown = !chip->isHidden();
    chip->setParent(this);
    layout()->addWidget(chip);
    chip->setVisible(shown);
}

// Hiding the row hides added chips too, but `enabled` reaches only the two menu chips; an added
// chip's enabled state is left to its owner.
void SceneRevisionRow::setState(bool hasText, bool enabled, bool narrow)
{
    const AppLocalizations& t = uiTexts(this);
    m_revise->setText(QStringLiteral("🪄 ") + (narrow ? t.sceneRevReviseChipNarrow() : t.sceneRevReviseChip()));
    m_revise->setEnabled(enabled);
    m_shorten->setEnabled(enabled);
    setVisible(hasText);
}

// The editor's hook-up: the row under the page text and the revision flow;
// only the scene on show takes an accepted text into its field.
void SceneEditorBody::setupRevision()
{
    m_revision = new SceneRevision(m_book, this);
    SceneRevisionEnv env;
    env.ai = m_env.textAi;
    // The closures below are stored in the revision and may run after a long wait, so they hold a
    // guarded pointer and compare the scene id at each call.
    QPointer<SceneEditorBody> self(this);
    env.pageText = [self](const QString& sceneId) -> std::optional<QString> {
        if (!self || self->m_sceneId != sceneId)
            return std::nullopt;
        return self->m_textPane->textEdit()->toPlainText();
    };
    env.showAccepted = [self](const QString& sceneId, const QString& text) {
        if (!self || self->m_sceneId != sceneId)
            return;
        QPlainTextEdit* field = self->m_textPane->textEdit();
        // An answer accepted unchanged would otherwise leave an undo step that does nothing.
        if (field->toPlainText() == text)
            return;
        // One undoable step, so Ctrl+Z brings the text before the revision back.
        QTextCursor c = field->textCursor();
        // Replacing a selection keeps the undo history, which setPlainText would clear.
        c.select(QTextCursor::Document);
        c.insertText(text);
        field->setTextCursor(c);
    };
    m_revision->setEnv(std::move(env));

    m_revisionRow = new SceneRevisionRow(this);
    m_textPane->addTextTool(m_revisionRow);
    // The grammar chip belongs to the same row of AI actions.
    if (QToolButton* grammarChip = m_textPane->grammar() ? m_textPane->grammar()->chip() : nullptr)
        m_revisionRow->addChip(grammarChip);
    // The scene id is read when the entry is chosen, so the connection stays right as the editor
    // moves between scenes.
    connect(m_revisionRow, &SceneRevisionRow::presetChosen, this,
            [this](const QString& value) { m_revision->choosePreset(m_sceneId, value); });
    connect(m_revisionRow, &SceneRevisionRow::shortenChosen, this,
            [this](int percent) { m_revision->chooseShorten(m_sceneId, percent); });
    auto update = [this] { refreshRevisionRow(); };
    connect(m_textPane->textEdit(), &QPlainTextEdit::textChanged, this, update);
    onBookChanged(&m_book, this, BookChange::Scenes | BookChange::Texts, update);
    connect(this, &SceneEditorBody::sceneShown, this, update);
    refreshRevisionRow();
}

void SceneEditorBody::refreshRevisionRow()
{
    if (!m_revisionRow)
        return;
    // Trimmed as in run, so a field with only spaces or line breaks hides the row instead of
    // offering a rewrite that would end in the notice.
    const bool hasText = !m_textPane->textEdit()->toPlainText().trimmed().isEmpty();
    const bool ai = sceneTextAiOffers(m_env.textAi, SceneTextAi::Call::revise) && aiButtonsEnabled(this) && !isReadOnly() &&
                    m_book.sceneById(m_sceneId).has_value();
    m_revisionRow->setState(hasText, ai, m_textPane->isNarrow());
}

#include "moc_scene_revision.cpp"
