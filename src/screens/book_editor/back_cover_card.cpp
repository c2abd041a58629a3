/*
 * Adds the back-cover actions to the shared cover card and runs each as a chain of futures. An
 * action key arrives in runOwn, which starts one of three flows: generating from a composed
 * prompt, deriving a prompt from the story, or opening the layout design. The first two end in
 * promptAndGenerate, and the design can lead into the first. Continuations run on the application
 * object's thread and hold the card through a QPointer, since it may be destroyed while a dialog
 * or request is open.
 */
#include "screens/book_editor/back_cover_card.h"

#include "l10n/app_localizations.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "models/back_cover_text.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QPointer>

BackCoverCard::BackCoverCard(BookEditorProvider& book, CoverCardEnv env, QWidget* parent)
    : CoverSideCard(book, CoverSide::back, std::move(env), parent)
{
    setObjectName(QStringLiteral("backCoverCard"));
    buildCard(QStringLiteral("⟲"), uiTexts(this).backCardTitle(), QStringLiteral("editor.backCoverExpanded"));
}

QString BackCoverCard::summaryText() const
{
    const AppLocalizations& t = uiTexts(this);
    const QString image = book().covers().backCoverImage() ? t.backCardImageSet() : t.backCardNoImage();
    const QString text = effectiveBackCoverText(book().project()).isEmpty() ? t.backCardNoText() : t.backCardTextSet();
    return image + QStringLiteral(" · ") + text;
}

// A key that matches none of the three actions yields an already finished future, so callers can
// chain on the result in every case.
QFuture<void> BackCoverCard::runOwn(const QString& key)
{
    if (key == QLatin1String("generate"))
        return generate();
    if (key == QLatin1String("fromStory"))
        return fromStory();
    if (key == QLatin1String("layout"))
        return openLayout();
    return QtFuture::makeReadyFuture();
}

QFuture<void> BackCoverCard::generate()
{
    if (!editable() || !ensureAiAllowed(this, &access()))
        return QtFuture::makeReadyFuture();
    // A back-cover prompt is not kept: the dialog always starts composed.
    QPointer<BackCoverCard> self(this);
    // The dialog may call this again with other choices, so it composes afresh each time and gives
    // an empty prompt once the card is gone.
    auto composeFn = [self](const PromptChoices& c) { return self ? self->compose(c) : QString(); };
    return finished(promptAndGenerate(compose(storedChoices()), uiTexts(this).backCardGenerateTitle(), composeFn, true));
}

QFuture<void> BackCoverCard::fromStory()
{
    if (!editable() || !env().tools || !ensureAiAllowed(this, &access()))
        return QtFuture::makeReadyFuture();
    const AppLocalizations& l = uiTexts(this);
    QPointer<BackCoverCard> card(this);
    return goOn(confirmedStory(QStringLiteral("backFromStory"), l.backCardStoryConfirmTitle(),
                               l.backCardStoryConfirmText()),
                [card](const std::optional<QString>& confirmed) { return card->fromConfirmedStory(confirmed); });
}

// Works in up to two requests: a blurb summary if the layout needs one, then the prompt
// suggestion. A declined question still passes through finished, like the completed flow.
QFuture<void> BackCoverCard::fromConfirmedStory(const std::optional<QString>& confirmed)
{
    const AppLocalizations& t = uiTexts(this);
    if (!confirmed)
        return finished(QtFuture::makeReadyFuture());
    // The inputs are copied into locals here because the requests outlive this call; the task
    // captures these copies and not the card or the project.
    const QString story = *confirmed;
    const Project& p = book().project();
    const bool needsBlurb = p.backCoverTextInImage && p.backCoverBlurbCell >= 0;
    const QString blurbStart = effectiveBackCoverText(p);
    const bool lettering = p.backCoverTextInImage;
    const ColorMode colour = book().colorMode();
    const BookLanguage language = enumFromName<BookLanguage>(p.language);
    const QString style = p.stylePrompt;
    const QString title = p.title;
    const bool refs = book().references().hasStyleReference();
    const std::shared_ptr<CoverCardTools> tools = env().tools;
    // The extra request is made only if the text is drawn into the image, a blurb cell is chosen
    // and the book has no text. With cell 2 and an empty text, summarizeBlurb runs first; with a
    // text present, only the prompt is requested.
    const bool summarize = needsBlurb && blurbStart.isEmpty();
    // The blurb lives in this flow only: it shapes the layout text of the
    // prompt and is never written to the book.
    auto blurb = std::make_shared<QString>(blurbStart);
    std::function<QFuture<QString>()> task = [tools, summarize, blurb, colour, language, story, style, refs,
                                              title]() -> QFuture<QString> {
        auto ask = [tools, colour, language, story, style, refs] {
            return tools->suggestBackCoverPrompt(colour, language, story, style, refs);
        };
        if (!summarize)
            return ask();
        // The prompt request starts only after the summary has arrived. If the summary failed,
        // result() rethrows, so the prompt is not requested and the error travels on through the
        // returned future.
        return tools->summarizeBlurb(language, story, title)
            .then(QCoreApplication::instance(),
                  [blurb, ask](QFuture<QString> done) {
                      *blurb = done.result().trimmed();
                      return ask();
                  })
            .unwrap();
    };
    QPointer<BackCoverCard> self(this);
    return finished(
        withAnalysisProgress<QString>(this, t.backCardStoryProgress(), task)
            .then(QCoreApplication::instance(),
                  [self, blurb, lettering](std::optional<QString> answer) -> QFuture<void> {
                      // Without a card or a usable answer the flow ends quietly, before any prompt
                      // dialog.
                      if (!self || !answer || answer->trimmed().isEmpty())
                          return QtFuture::makeReadyFuture();
                      // By now the shared string holds either the book's own text or the trimmed
                      // summary. An empty one becomes none, so no blank override is handed to the
                      // layout text.
                      const std::optional<QString> override =
                          blurb->isEmpty() ? std::nullopt : std::optional<QString>(*blurb);
                      auto composeFn = [self, override](const PromptChoices& c) {
                          return self ? self->compose(c, override) : QString();
                      };
                      return self->promptAndGenerate(coverStoryProposal(*answer, lettering, self->layoutText(override)),
                                                     uiTexts(self).backCardFromStoryTitle(), composeFn, false);
                  })
            .unwrap());
}

QFuture<void> BackCoverCard::openLayout()
{
    if (!env().navigator.offers<BackCoverDesignRoute>() || !editable())
        return QtFuture::makeReadyFuture();
    // Fixed when the design opens, so it does not follow a generation that starts or ends while
    // the dialog is up.
    const bool aiReady = aiButtonsEnabled(access()) && !isGenerating();
    QPointer<BackCoverCard> self(this);
    return env()
        .navigator.open(this, BackCoverDesignRoute{&book(), aiReady})
        .then(QCoreApplication::instance(),
              [self](bool generateNow) {
                  if (!self)
                      return QtFuture::makeReadyFuture();
                  // A wish for a new picture goes through generate, which checks editing and AI
                  // permission again; otherwise the flow just finishes.
                  return generateNow ? self->generate() : self->finished(QtFuture::makeReadyFuture());
              })
        .unwrap();
}

#include "moc_back_cover_card.cpp"
