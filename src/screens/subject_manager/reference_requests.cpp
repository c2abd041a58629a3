/*
 * Turns a character or story entity into a design-study prompt and carries that prompt through the
 * dialog, the picture, an optional turnaround sheet and the offer to redraw scenes. The two
 * reference entry points pack their subject into one shared request, which the continuations
 * capture and thereby keep alive. The card is held as a guarded pointer and tested after each
 * wait, because it can be destroyed while a job runs. Failures skip the remaining steps and reach
 * a last continuation, which shows them with a retry. The sheet can also be requested alone, with
 * its own copy of that ending.
 */
#include "screens/subject_manager/reference_requests.h"

#include "l10n/app_localizations.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "screens/subject_manager/regenerate_offer.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QPointer>
#include <memory>

namespace {

/// One reference request: kept alive by its steps and by the retry action.
struct SubjectRefRequest {
    SubjectViewContext context;
    // Becomes null when the widget is destroyed, which is how later steps notice that there is
    // nothing left to report to.
    QPointer<QWidget> card;
    // One of character and entity is set, never both; runSubjectRefRequest dereferences entity
    // whenever character is empty.
    std::optional<Character> character;
    std::optional<StoryEntity> entity;
    QString kind;
    QString id;
    QString name;
    // Written by the dialog's callback while it is open and read once the picture is finished.
    bool turnaround = false;
    // The text as confirmed in the dialog, kept so that a retry can send it again without asking.
    QString prompt;
};

// Runs the steps after the dialog: picture, sheet if ticked, offer. Each step returns a future of
// its own, and unwrap() flattens it so that the next step waits for that inner work.
QFuture<void> runSubjectRefRequest(std::shared_ptr<SubjectRefRequest> req)
{
    BookEditorProvider& book = *req->context.book;
    // Held by the last continuation, so the book outlives the whole chain even if its screen
    // closes.
    auto keep = book.shared_from_this();
    QFuture<void> generation;
    try {
        generation = req->character ? book.references().generateCharacterReference(*req->character, req->prompt)
                                    : book.references().generateEntityReference(*req->entity, req->prompt);
    } catch (...) {
        // An exception thrown before a future exists becomes a failed future, so it takes the same
        // path to the error message as a failure during the job.
        generation = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return generation
        .then(qApp,
              [req]() -> QFuture<void> {
                  if (!req->turnaround || !req->card)
                      return QtFuture::makeReadyFuture();
                  return turnaroundAfterReference(req->card, req->context, req->kind, req->id, req->name);
              })
        .unwrap()
        .then(qApp,
              [req]() -> QFuture<void> {
                  // Reached without a sheet too: with the box unticked, or when the sheet reported
                  // a missing main picture, which is a message and not a failure.
                  if (!req->card)
                      return QtFuture::makeReadyFuture();
                  return offerRegenerateScenesForSubject(req->card, *req->context.book, req->context.prefs, req->kind,
                                                         req->name, req->id, req->context.hooks.askRegenerate);
              })
        .unwrap()
        .then(qApp, [req, keep](QFuture<void> done) {
            // Taking the future instead of its value makes this step run after a failure as well;
            // waitForFinished() then rethrows the stored exception. Once caught here, the returned
            // future ends normally.
            try {
                done.waitForFinished();
            } catch (const std::exception&) {
                // The retry reuses the same request, so prompt and turnaround choice stay as they
                // were, and it begins again with the picture.
                if (req->card)
                    showErrorSnackBar(req->card, std::current_exception(), [req] { runSubjectRefRequest(req); });
            }
        });
}

QFuture<void> startSubjectRefRequest(std::shared_ptr<SubjectRefRequest> req, const SubjectPromptInputs& inputs)
{
    BookEditorProvider& book = *req->context.book;
    const PromptBuilder* builder = book.promptBuilder();
    // Without a prompt builder the request ends quietly, with no dialog and no message.
    if (!builder)
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(req->card ? static_cast<QObject*>(req->card.data()) : qApp);
    // Composed from empty choices, the same ones the composer starts with, so the text first shown
    // matches what the composer would produce.
    const QString first = subjectReferencePrompt(*builder, inputs, PromptChoices{});
    PromptDialogOptions options;
    PromptComposer composer;
    // The inputs are captured by value, so recomposing uses the book style read at the start. The
    // builder is captured as a pointer and has to stay valid as long as the dialog can call this.
    composer.compose = [builder, inputs](const PromptChoices& choices) {
        return subjectReferencePrompt(*builder, inputs, choices);
    };
    composer.initialChoices = PromptChoices{};
    composer.visibleBlocks = {PromptBlock::style};
    options.composer = composer;
    options.resolution = enumFromName<ImageResolution>(book.project().imageResolution);
    auto keep = book.shared_from_this();
    // A changed quality is the book's at once, whatever the dialog's outcome.
    options.onResolutionChanged = [keep](ImageResolution resolution) {
        BookDetailsUpdate update;
        update.imageResolution = resolution;
        // The empty handler swallows a failed save, so the prompt dialog carries on regardless.
        keep->details().updateBookDetails(update).onFailed(qApp, [] {});
    };
    options.onTurnaroundChanged = [req](bool on) { req->turnaround = on; };
    QWidget* card = req->card;
    return afterAnswer(req->context.confirmPrompt(card, first, l.subjectsReferenceFor(inputs.name), std::move(options)),
                       card, [req](const std::optional<QString>& prompt) {
                           // No prompt means the dialog was cancelled; nothing has been generated
                           // by then.
                           if (!prompt || !req->card)
                               return QtFuture::makeReadyFuture();
                           req->prompt = *prompt;
                           return runSubjectRefRequest(req);
                       });
}

} // namespace

// Copies what the prompt needs, so later edits to the character or the book do not reach a request
// already started. The entity fields keep their defaults, with isEntity false.
SubjectPromptInputs subjectPromptInputs(BookEditorProvider& book, const Character& character)
{
    SubjectPromptInputs in;
    in.colorMode = enumFromName<ColorMode>(book.project().colorMode);
    in.name = character.name;
    in.description = character.description;
    in.bookStyle = book.project().stylePrompt;
    in.hasStyleReferences = !book.references().styleReferenceImages().isEmpty();
    return in;
}

SubjectPromptInputs subjectPromptInputs(BookEditorProvider& book, const StoryEntity& entity)
{
    SubjectPromptInputs in;
    in.colorMode = enumFromName<ColorMode>(book.project().colorMode);
    in.name = entity.name;
    in.description = entity.description;
    in.bookStyle = book.project().stylePrompt;
    in.hasStyleReferences = !book.references().styleReferenceImages().isEmpty();
    in.isEntity = true;
    in.entityKind = enumFromName<EntityKind>(entity.kind);
    in.containsText = entity.containsText;
    in.textContent = entity.textContent;
    return in;
}

// Example: the book style is "watercolour" and style images exist. With no choice the prompt gets
// "watercolour" and the clause; with "ink" chosen it gets "ink" and no clause. The test is whether
// a style was chosen, not whether it has text, so an empty chosen style also replaces the book's.
QString subjectReferencePrompt(const PromptBuilder& builder, const SubjectPromptInputs& in,
                               const PromptChoices& choices)
{
    const QString style = choices.style ? *choices.style : in.bookStyle;
    const bool clause = in.hasStyleReferences && !choices.style;
    if (!in.isEntity)
        return builder.characterPrompt(in.colorMode, in.description, in.name, style, clause);
    return builder.entityPrompt(in.colorMode, in.containsText, in.description, in.entityKind == EntityKind::place,
                                promptNoun(in.entityKind), in.name, style, in.textContent, clause);
}

// Needs a context with a book, which is dereferenced without a test. Characters have no kind field
// used here, so the fixed kind "character" identifies them to the sheet and the offer.
QFuture<void> requestCharacterReference(QWidget* card, const SubjectViewContext& context, const Character& character)
{
    auto req = std::make_shared<SubjectRefRequest>();
    req->context = context;
    req->card = card;
    req->character = character;
    req->kind = QStringLiteral("character");
    req->id = character.id;
    req->name = character.name;
    return startSubjectRefRequest(req, subjectPromptInputs(*context.book, character));
}

QFuture<void> requestEntityReference(QWidget* card, const SubjectViewContext& context, const StoryEntity& entity)
{
    auto req = std::make_shared<SubjectRefRequest>();
    req->context = context;
    req->card = card;
    req->entity = entity;
    req->kind = entity.kind;
    req->id = entity.id;
    req->name = entity.name;
    return startSubjectRefRequest(req, subjectPromptInputs(*context.book, entity));
}

// Leaves out the offer and the retry, because the reference chain that calls it supplies both. An
// exception thrown here inside that chain's continuation ends up in its future.
QFuture<void> turnaroundAfterReference(QWidget* card, const SubjectViewContext& context, const QString& kind,
                                       const QString& id, const QString& name)
{
    QPointer<QWidget> view(card);
    auto keep = context.book->shared_from_this();
    return keep->references().generateTurnaroundSheet(kind, id).then(qApp, [view, name](bool made) {
        if (!view)
            return;
        const AppLocalizations& l = uiTexts(view);
        if (made)
            showSnack(view, l.subjectsTurnaroundDone(name), SnackKind::success);
        else
            showSnack(view, l.subjectsTurnaroundNeedsPrimary(name));
    });
}

QFuture<void> requestTurnaround(QWidget* card, const SubjectViewContext& context, const QString& kind,
                                const QString& id, const QString& name)
{
    QPointer<QWidget> view(card);
    auto keep = context.book->shared_from_this();
    QFuture<bool> sheet;
    try {
        sheet = keep->references().generateTurnaroundSheet(kind, id);
    } catch (...) {
        // Turns an immediate exception into a failed future, so the retry below covers it too.
        sheet = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
    }
    return sheet
        .then(qApp,
              [view, context, kind, id, name](bool made) -> QFuture<void> {
                  if (!view)
                      return QtFuture::makeReadyFuture();
                  const AppLocalizations& l = uiTexts(view);
                  // False means no sheet was made for want of a main picture, so there is no
                  // reason to offer new scenes.
                  if (!made) {
                      showSnack(view, l.subjectsTurnaroundNeedsPrimary(name));
                      return QtFuture::makeReadyFuture();
                  }
                  showSnack(view, l.subjectsTurnaroundDone(name), SnackKind::success);
                  return offerRegenerateScenesForSubject(view, *context.book, context.prefs, kind, name, id,
                                                         context.hooks.askRegenerate);
              })
        .unwrap()
        .then(qApp, [view, context, kind, id, name, keep](QFuture<void> done) {
            try {
                done.waitForFinished();
            } catch (const std::exception&) {
                if (view)
                    showErrorSnackBar(view, std::current_exception(), [view, context, kind, id, name] {
                        // Tested again because the card may vanish between the message appearing
                        // and the click on it.
                        if (view)
                            requestTurnaround(view, context, kind, id, name);
                    });
            }
        });
}
