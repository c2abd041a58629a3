/*
 * Runs the front cover's own flows on top of the shared card: a picture from a stored or composed
 * prompt, a prompt suggested from the story, several candidates to choose from, and the layout and
 * spine screens. The base class's trigger passes a key to runOwn when it is enabled and not one it
 * handles itself. Each flow is a chain of futures that asks, waits and then calls the book's
 * covers controller. A dialog or a running picture can outlast the card, so later steps hold it in
 * a QPointer. Flows that end in finished() have their errors shown there and emit flowFinished.
 */
#include "screens/book_editor/cover_card.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "widgets/dialog_answer.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QPointer>

CoverCard::CoverCard(BookEditorProvider& book, CoverCardEnv env, QWidget* parent)
    : CoverSideCard(book, CoverSide::front, std::move(env), parent)
{
    setObjectName(QStringLiteral("coverCard"));
    // Called here and not in the base constructor: buildCard calls the virtual summaryText, and
    // this class's override is not in force until the base part has been constructed.
    buildCard(QStringLiteral("🖼"), uiTexts(this).coverCardTitle(), QStringLiteral("editor.coverExpanded"));
}

QString CoverCard::summaryText() const
{
    const AppLocalizations& t = uiTexts(this);
    return book().covers().coverImage() ? t.coverCardSet() : t.coverCardNotSet();
}

QString CoverCard::initialPrompt(bool fresh) const
{
    // Trimmed first, so a stored prompt of nothing but blanks counts as none and a new one is
    // composed.
    const QString stored = book().project().coverPrompt.trimmed();
    if (!stored.isEmpty() && !fresh)
        return stored;
    return compose(storedChoices());
}

QFuture<void> CoverCard::runOwn(const QString& key)
{
    if (key == QLatin1String("generate"))
        return generate(false);
    if (key == QLatin1String("fromStory"))
        return fromStory();
    if (key == QLatin1String("variants"))
        return variants();
    if (key == QLatin1String("layout"))
        return openLayout();
    // The result of opening the spine screen is not awaited. This case and an unknown key both end
    // in the finished future below.
    if (key == QLatin1String("spine") && env().navigator.offers<SpineDesignRoute>() && editable())
        env().navigator.open(this, SpineDesignRoute{&book()});
    return QtFuture::makeReadyFuture();
}

QFuture<void> CoverCard::generate(bool fresh)
{
    // Tested again although the button was enabled: openLayout also comes here after its screen
    // has closed, and the book may have been locked in the meantime.
    if (!editable())
        return QtFuture::makeReadyFuture();
    QPointer<CoverCard> self(this);
    // The dialog keeps this function and may call it late, so it answers an empty string once the
    // card is gone.
    auto composeFn = [self](const PromptChoices& c) { return self ? self->compose(c) : QString(); };
    // The last argument asks for the figure check after the picture; the story flow passes false
    // there.
    return finished(promptAndGenerate(initialPrompt(fresh), uiTexts(this).coverCardGenerateTitle(), composeFn, true));
}

QFuture<void> CoverCard::fromStory()
{
    if (!editable() || !env().tools)
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(this);
    QPointer<CoverCard> card(this);
    // The continuation uses the card without a test because goOn calls it either at once or after
    // checking that the card still lives.
    return goOn(confirmedStory(QStringLiteral("coverFromStory"), l.coverCardStoryConfirmTitle(),
                               l.coverCardStoryConfirmText()),
                [card](const std::optional<QString>& confirmed) { return card->fromConfirmedStory(confirmed); });
}

QFuture<void> CoverCard::fromConfirmedStory(const std::optional<QString>& confirmed)
{
    const AppLocalizations& t = uiTexts(this);
    // None means declined or no story text. It still passes through finished(), so flowFinished is
    // emitted for a flow that did nothing.
    if (!confirmed)
        return finished(QtFuture::makeReadyFuture());
    // Everything the analysis and the later proposal need is copied before the wait, so a change
    // to the book in between cannot mix old and new values. The shared pointer keeps the tools
    // alive while the task runs, even if the card goes.
    const QString story = *confirmed;
    const Project& p = book().project();
    const QString layout = layoutText();
    const bool lettering = p.coverTextInImage;
    const ColorMode colour = book().colorMode();
    const BookLanguage language = enumFromName<BookLanguage>(p.language);
    const QString style = p.stylePrompt;
    const bool refs = book().references().hasStyleReference();
    const std::shared_ptr<CoverCardTools> tools = env().tools;
    QPointer<CoverCard> self(this);
    std::function<QFuture<QString>()> task = [tools, colour, language, story, style, refs] {
        return tools->suggestCoverPrompt(colour, language, story, style, refs);
    };
    // The continuation returns a future itself; unwrap flattens the two, so finished() waits for
    // the dialog and the picture as well and not just for the analysis.
    return finished(
        withAnalysisProgress<QString>(this, t.coverCardStoryProgress(), task)
            .then(QCoreApplication::instance(),
                  [self, lettering, layout](std::optional<QString> answer) -> QFuture<void> {
                      // A missing or blank answer ends the flow before the prompt dialog opens.
                      if (!self || !answer || answer->trimmed().isEmpty())
                          return QtFuture::makeReadyFuture();
                      auto composeFn = [self](const PromptChoices& c) { return self ? self->compose(c) : QString(); };
                      return self->promptAndGenerate(coverStoryProposal(*answer, lettering, layout),
                                                     uiTexts(self).coverCardFromStoryTitle(), composeFn, false);
                  })
            .unwrap());
}

namespace {

// The candidates are offered once made; the picked one becomes the cover.
QFuture<void> pickCoverCandidate(QPointer<CoverCard> self, QFuture<QStringList> done, const QString& chosen)
{
    // Takes the future and not its list, so that a failure arrives here as an exception from
    // result() and can be shown.
    QStringList files;
    try {
        files = done.result();
    } catch (...) {
        // Candidates are not retried: each one costs a picture.
        if (self)
            showErrorSnackBar(self, std::current_exception());
        // The error has been shown, so the flow ends as a success; passing the failure on would
        // make the outer finished() show it a second time.
        return QtFuture::makeReadyFuture();
    }
    if (!self || files.isEmpty())
        return QtFuture::makeReadyFuture();
    // Where variantQuestions is set it answers at once in place of the dialog; both ways give the
    // same kind of future, so the step below is shared.
    QFuture<std::optional<int>> picked =
        self->env().variantQuestions
            ? QtFuture::makeReadyFuture(self->env().variantQuestions->pickCandidate(self, files))
            : dialogFinished<std::optional<int>>(new CoverCandidateDialog(files, self),
                                                 [](CoverCandidateDialog& d) { return d.picked(); });
    return picked
        .then(QCoreApplication::instance(),
              [self, files, chosen](std::optional<int> index) -> QFuture<void> {
                  // The index must fit the list: with 3 files, 0 to 2 are taken, while 3, a
                  // negative index or no choice leaves the cover as it is.
                  if (!self || !index || *index < 0 || *index >= files.size())
                      return QtFuture::makeReadyFuture();
                  return self->book().covers().setCoverFromCandidate(files[*index], chosen);
              })
        .unwrap();
}

} // namespace

QFuture<void> CoverCard::variants()
{
    if (!editable())
        return QtFuture::makeReadyFuture();
    const AppLocalizations& t = uiTexts(this);
    QPointer<CoverCard> self(this);
    auto composeFn = [self](const PromptChoices& c) { return self ? self->compose(c) : QString(); };
    // No reference list here: generateCoverCandidates takes just the prompt and the count, so
    // references excluded in the dialog would have nowhere to go.
    PromptDialogOptions o = promptOptions(composeFn, false, nullptr);
    o.confirmLabel = t.coverCardContinue();
    return goOn(askPrompt(initialPrompt(false), t.coverCardVariantsTitle(), std::move(o)),
                [self](const std::optional<QString>& prompt) { return self->variantsOf(prompt); });
}

QFuture<void> CoverCard::variantsOf(const std::optional<QString>& prompt)
{
    QPointer<CoverCard> self(this);
    // Cancelled and blank prompts end alike, before the number of candidates is asked for.
    if (!prompt || prompt->trimmed().isEmpty())
        return finished(QtFuture::makeReadyFuture());
    const QString chosen = *prompt;
    QFuture<std::optional<int>> asked =
        env().variantQuestions ? QtFuture::makeReadyFuture(env().variantQuestions->askVariantCount(this))
                               : dialogFinished<std::optional<int>>(new CoverVariantCountDialog(this),
                                                                  [](CoverVariantCountDialog& d) { return d.count(); });
    return finished(
        asked
            .then(QCoreApplication::instance(),
                  [self, chosen](std::optional<int> count) -> QFuture<void> {
                      if (!self || !count)
                          return QtFuture::makeReadyFuture();
                      // The step after it takes the whole future, so it runs on failure too and
                      // pickCoverCandidate can report the error.
                      return self->book()
                          .covers().generateCoverCandidates(chosen, *count)
                          .then(QCoreApplication::instance(),
                                [self, chosen](QFuture<QStringList> done) { return pickCoverCandidate(self, done, chosen); })
                          .unwrap();
                  })
            .unwrap());
}

QFuture<void> CoverCard::openLayout()
{
    if (!env().navigator.offers<CoverDesignRoute>() || !editable())
        return QtFuture::makeReadyFuture();
    // Read before the screen opens and handed to it as a fixed value; a picture already in the
    // making counts as not ready.
    const bool aiReady = aiButtonsEnabled(access()) && !isGenerating();
    QPointer<CoverCard> self(this);
    return env()
        .navigator.open(this, CoverDesignRoute{&book(), aiReady})
        .then(QCoreApplication::instance(),
              [self](bool generateNow) {
                  if (!self)
                      return QtFuture::makeReadyFuture();
                  // generate(true) passes over the stored prompt and composes a new one, which
                  // reads the project's layout as it stands after the screen closed. Otherwise
                  // only flowFinished is emitted.
                  return generateNow ? self->generate(true) : self->finished(QtFuture::makeReadyFuture());
              })
        .unwrap();
}

#include "moc_cover_card.cpp"
