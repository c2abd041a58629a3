/*
 * Carries AI suggestions for a scene's picture idea and title from the request to the book, and
 * starts draft redraws of its picture. Each suggestion checks that the call is offered, gathers
 * its input, runs the call through guardAiCall, asks the user and then writes the result under the
 * scene id it began with. The steps are chained as futures, so the editor stays usable in between,
 * and each later step first checks that this object and its view still exist. The callbacks in
 * m_env can replace the dialogs; setEnv has to supply an ai object before suggestions do anything.
 */
#include "screens/scene_editor/scene_suggestions.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "screens/scene_editor/scene_illustration.h"
#include "services/openai/story_tools_service.h"
#include "widgets/dialog_answer.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QFuture<void> sceneSuggestionDone()
{
    // Lets early exits return an already finished future, so callers can chain on the result
    // without telling a skipped run from a completed one.
    return QtFuture::makeReadyFuture();
}

/// The scrollable area 400 wide the suggestion dialogs show their content in.
QScrollArea* sceneSuggestionArea(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    // The content follows the width of the area, which makes long text wrap and leaves only
    // vertical scrolling for it.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedWidth(400);
    // The area takes ownership of the content, which is why the dialogs create it without a
    // parent.
    area->setWidget(content);
    return area;
}

} // namespace

SceneSuggestions::SceneSuggestions(BookEditorProvider& book, QWidget* view)
    : QObject(view)
    , m_book(book)
    , m_view(view)
{
}

void SceneSuggestions::setEnv(SceneSuggestionsEnv env)
{
    m_env = std::move(env);
}

const AiAccess& SceneSuggestions::access() const
{
    // Falls back to this object when the view is already gone. The cast gives both branches the
    // same pointer type.
    return m_env.access ? *m_env.access : aiAccessOf(m_view ? static_cast<QObject*>(m_view) : this);
}

QString SceneSuggestions::pageTextOf(const QString& sceneId) const
{
    // The editor's text wins over the stored one, so edits not yet stored are taken into account.
    // An empty text from the editor counts as an answer; only a missing value leads to the stored
    // text. An unknown scene gives an empty string, which the suggestions treat as no text.
    if (m_env.pageText)
        if (const std::optional<QString> shown = m_env.pageText(sceneId))
            return *shown;
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    return scene ? scene->sceneText : QString();
}

bool SceneSuggestions::ideaDiffersFromImage(const std::optional<Scene>& scene, const QString& idea)
{
    // Without a picture or without an idea there is nothing to compare, so both cases count as no
    // difference.
    if (!scene || !scene->imageFile || scene->imageFile->isEmpty())
        return false;
    const QString trimmed = idea.trimmed();
    if (trimmed.isEmpty())
        return false;
    // The idea only has to occur somewhere in the last prompt, with the same case. For the prompt
    // "Watercolour, a red fox in snow", the idea " a red fox " matches after trimming, while "A
    // red fox" is reported as different. Without a recorded prompt no match can be shown, so the
    // result is true.
    if (scene->lastImagePrompt && !scene->lastImagePrompt->trimmed().isEmpty())
        return !scene->lastImagePrompt->contains(trimmed, Qt::CaseSensitive);
    return true;
}

QFuture<void> SceneSuggestions::suggestIdea(const QString& sceneId)
{
    if (!m_view || !sceneTextAiOffers(m_env.ai, SceneTextAi::Call::illustrationIdea))
        return sceneSuggestionDone();
    // Trimmed first, so a page with nothing but spaces or line breaks also gets the hint instead
    // of a call.
    const QString text = pageTextOf(sceneId).trimmed();
    if (text.isEmpty()) {
        showSnack(m_view, uiTexts(m_view).sceneSugNeedText());
        return sceneSuggestionDone();
    }
    BookEditorProvider* book = &m_book;
    const Project& p = m_book.project();
    const BookLanguage language = enumFromName<BookLanguage>(p.language);
    const QString characters = book->sceneList().sceneCharacterContext(sceneId);
    const QString places = book->sceneList().scenePlacesContext(sceneId);
    const QString objects = book->sceneList().sceneElementsContext(sceneId);
    const QString absent = book->sceneList().sceneAbsentContext(sceneId);
    const QString bible = book->subjects().bibleContext();
    const QString setting = p.setting;
    // Everything the call needs is copied into locals and captured by value. The shared pointer
    // keeps the ai object alive for the call even if setEnv replaces it or this object is deleted
    // meanwhile.
    std::shared_ptr<SceneTextAi> ai = m_env.ai;
    QPointer<SceneSuggestions> self(this);
    return guardAiCall<QString>(
        m_view,
        [=] { return ai->suggestIllustrationIdea(characters, objects, language, places, text, setting, absent, bible); },
        [self, sceneId](QString answer) -> QFuture<void> {
            const QString idea = answer.trimmed();
            // The view may have closed during the call. An answer of only white space ends here
            // without opening the preview.
            if (!self || !self->m_view || idea.isEmpty())
                return sceneSuggestionDone();
            // A replacement callback answers at once; wrapping its result in a finished future
            // lets both ways share the code below.
            QFuture<bool> asked = self->m_env.previewSuggestion
                                      ? QtFuture::makeReadyFuture(self->m_env.previewSuggestion(self->m_view, idea))
                                      : showSuggestionPreview(self->m_view, idea);
            // The continuation runs in the application's thread, as it touches widgets and the
            // book. It returns a future of its own, and unwrap flattens the two, so the caller's
            // future finishes only after the idea has been applied or declined.
            return asked
                .then(QCoreApplication::instance(),
                      [self, sceneId, idea](bool apply) {
                          return apply && self && self->m_view ? self->applyIdea(sceneId, idea)
                                                               : sceneSuggestionDone();
                      })
                .unwrap();
        });
}

QFuture<void> SceneSuggestions::applyIdea(const QString& sceneId, const QString& idea)
{
    // Read once the preview closed: the idea it replaces may have changed.
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    // A scene that no longer exists gives an empty previous idea.
    const QString previous = scene ? scene->illustrationIdea : QString();
    const QString note = uiTexts(m_view).sceneSugVersionNote();
    QPointer<SceneSuggestions> self(this);
    // The old idea is captured before the new one is written, so the overwrite waits for this
    // step. The continuation takes the future itself and not its value: it then also runs when the
    // capture failed, and waitForFinished rethrows the error into the catch block.
    return m_book.texts().captureSceneTextVersion(sceneId, QStringLiteral("idea"), previous, note)
        .then(QCoreApplication::instance(), [self, sceneId, idea](QFuture<std::optional<SceneTextVersion>> done) {
            try {
                done.waitForFinished();
            } catch (...) {
                // A version that could not be kept does not stop the suggestion.
            }
            if (!self || !self->m_view)
                return;
            // The book is updated before applied is called, because the editor refills its fields
            // from the book's state.
            self->m_book.texts().updateIllustrationIdea(sceneId, idea);
            if (self->m_env.applied)
                self->m_env.applied(sceneId);
            showSnack(self->m_view, uiTexts(self->m_view).sceneSugIdeaApplied());
        });
}

QFuture<void> SceneSuggestions::suggestTitle(const QString& sceneId)
{
    if (!m_view || !sceneTextAiOffers(m_env.ai, SceneTextAi::Call::sceneTitles))
        return sceneSuggestionDone();
    const QString text = pageTextOf(sceneId).trimmed();
    if (text.isEmpty()) {
        showSnack(m_view, uiTexts(m_view).sceneSugNeedText());
        return sceneSuggestionDone();
    }
    const BookLanguage language = enumFromName<BookLanguage>(m_book.project().language);
    std::shared_ptr<SceneTextAi> ai = m_env.ai;
    QPointer<SceneSuggestions> self(this);
    return guardAiCall<QStringList>(
        m_view, [=] { return ai->suggestSceneTitles(language, text); },
        [self, sceneId](QStringList titles) -> QFuture<void> {
            // With no titles there is nothing to choose from, so the picker is not opened.
            if (!self || !self->m_view || titles.isEmpty())
                return sceneSuggestionDone();
            QFuture<std::optional<QString>> asked =
                self->m_env.pickSuggestion
                    ? QtFuture::makeReadyFuture(self->m_env.pickSuggestion(self->m_view, titles))
                    : showSuggestionPicker(self->m_view, titles);
            // Cancelling yields no value and leaves the title as it is. Unlike applyIdea, this
            // step keeps no text version of the old title and has no inner future, so unwrap is
            // not needed.
            return asked.then(QCoreApplication::instance(), [self, sceneId](std::optional<QString> chosen) {
                if (!chosen || !self || !self->m_view)
                    return;
                self->m_book.texts().updateSceneTitle(sceneId, *chosen);
                if (self->m_env.applied)
                    self->m_env.applied(sceneId);
                showSnack(self->m_view, uiTexts(self->m_view).sceneSugTitleApplied());
            });
        });
}

QFuture<void> SceneSuggestions::draftRedraw(const QString& sceneId, bool withIdea)
{
    // Depends on the access check and not on m_env.ai or the page text, so a redraw can be
    // available where suggestions are not. The check comes before the question, so the user is not
    // asked about something that cannot run.
    if (!m_view || !ensureAiAllowed(m_view, &access()))
        return sceneSuggestionDone();
    const AppLocalizations& t = uiTexts(m_view);
    ConfirmOptions options;
    options.confirmLabel = t.sceneSugDraftConfirm();
    options.destructive = false;
    // The key under which the question can be skipped in future; it works together with the prefs
    // passed below.
    options.dontAskAgainKey = QStringLiteral("draftRedraw");
    const QFuture<bool> asked =
        m_env.confirm ? QtFuture::makeReadyFuture(m_env.confirm(m_view, m_env.prefs, t.sceneSugDraftMessage(),
                                                                t.sceneSugDraftTitle(), options))
                      : confirmLater(m_view, m_env.prefs, t.sceneSugDraftMessage(), t.sceneSugDraftTitle(), options);
    // The view is tested again since it may have closed while the question was open.
    return afterAnswer(asked, this, [this, sceneId, withIdea](bool yes) {
        if (!yes || !m_view)
            return sceneSuggestionDone();
        // The call captures the book's address rather than this object, so the book has to outlive
        // the call.
        BookEditorProvider* book = &m_book;
        return guardAiCall(m_view, [book, sceneId, withIdea] { return book->imageJobs().redrawSceneAsDraft(sceneId, withIdea); });
    });
}

QFuture<bool> SceneSuggestions::showSuggestionPreview(QWidget* parent, const QString& text)
{
    const AppLocalizations& t = uiTexts(parent);
    // Created on the heap because the function returns while the dialog is still open; its result
    // is read later, when it has finished.
    auto* owned = new QDialog(parent);
    QDialog& dialog = *owned;
    dialog.setWindowTitle(t.sceneSugIdeaTitle());
    auto* col = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(t.sceneSugIdeaTitle(), &dialog);
    QFont f = heading->font();
    f.setBold(true);
    f = uifont::scaled(f, 1.2);
    heading->setFont(f);
    col->addWidget(heading);
    auto* body = new QLabel(text);
    // The suggestion is shown literally, so characters that look like markup stay visible.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(sceneSuggestionArea(body, &dialog));
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(t.sceneSugApply(), QDialogButtonBox::AcceptRole);
    // Pressing Enter applies the idea. Cancel and Escape both end in reject and therefore give
    // false.
    apply->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    col->addWidget(buttons);
    return dialogFinished<bool>(owned, [](QDialog& d) { return d.result() == QDialog::Accepted; });
}

QFuture<std::optional<QString>> SceneSuggestions::showSuggestionPicker(QWidget* parent, const QStringList& titles)
{
    const AppLocalizations& t = uiTexts(parent);
    auto* owned = new QDialog(parent);
    QDialog& dialog = *owned;
    dialog.setWindowTitle(t.sceneSugTitleChoose());
    auto* col = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(t.sceneSugTitleChoose(), &dialog);
    QFont f = heading->font();
    f.setBold(true);
    f = uifont::scaled(f, 1.2);
    heading->setFont(f);
    col->addWidget(heading);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    // Shared between the row handlers and the result function at the end, both of which run after
    // this function has returned.
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const QString& title : titles) {
        auto* row = new QPushButton(QStringLiteral("✨  ") + title, list);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        // Captures the bare title, without the symbol shown on the button. It is stored before
        // accept, because accepting ends the dialog and the result is read from there on.
        QObject::connect(row, &QPushButton::clicked, owned, [owned, chosen, title] {
            *chosen = title;
            owned->accept();
        });
        rows->addWidget(row);
    }
    // Keeps a short list at the top instead of spreading the rows over the height.
    rows->addStretch(1);
    col->addWidget(sceneSuggestionArea(list, &dialog));
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(t.sharedCancel(), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    col->addWidget(buttons);
    return dialogFinished<std::optional<QString>>(owned, [chosen](QDialog& d) {
        // There is no confirm button: a click on a row is the only way to accept, so an accepted
        // dialog has a stored title.
        return d.result() == QDialog::Accepted ? *chosen : std::nullopt;
    });
}

#include "moc_scene_suggestions.cpp"
