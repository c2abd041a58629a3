/*
 * Checks the AI actions offered for a picture: making a colouring page, analysing its drawing
 * style and describing its content. Each test starts one action on a real file and then plays the
 * user, pressing buttons in the dialogs that open. The fakes stand in for the AI: the image
 * generator is scripted by the fixture, while the analyser and the describer are answered from the
 * test, so states in the middle of a wait can be looked at. Results are read from the book, the
 * clipboard and the snack bar. Waiting is done by running the event loop until a condition holds.
 */
#include "widgets/image_ai_actions.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_editor_asset_fixture.h"
#include "services/openai/image_describer.h"
#include "support/fake_ai_access.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/confirm_dialog.h"
#include "widgets/describe_image_dialog.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <memory>

namespace {

/// A describer whose answers the test hands out one by one.
class HeldDescriber : public ImageDescriber {
public:
    struct Call {
        QByteArray image;
        QString knownSubjects;
        BookLanguage language;
        DescribeMode mode;
    };
    // Records the call and returns a future that stays open until answer or fail is called. The
    // promise is started at once, so the caller sees a running request.
    QFuture<QString> describeImage(const QByteArray& image, const QString& knownSubjects, BookLanguage language,
                                   DescribeMode mode) const override
    {
        calls.push_back({image, knownSubjects, language, mode});
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        pending.push_back(promise);
        return promise->future();
    }
    // Answers the oldest open call, so one must be pending: front() on an empty deque is
    // undefined. The entry is removed before finish(), because code waiting on the future may run
    // inside it and ask again.
    void answer(const QString& text)
    {
        auto p = pending.front();
        pending.pop_front();
        p->addResult(text);
        p->finish();
    }
    // Ends the oldest open call with a UserError, which is thrown to whoever reads the future's
    // result.
    void fail(const QString& text)
    {
        auto p = pending.front();
        pending.pop_front();
        p->setException(std::make_exception_ptr(UserError(text)));
        p->finish();
    }
    // Mutable because describeImage is const in the interface but has to record its calls.
    mutable std::vector<Call> calls;
    mutable std::deque<std::shared_ptr<QPromise<QString>>> pending;
};

// Both objects live at namespace scope, so they outlast the windows and actions that are given
// their address.
const FakeAiAccess allowedAi{true, false};
const FakeAiAccess blockedAi{false, true};

/// Answers the next confirmation; remembers its texts.
struct ConfirmAnswer {
    QString title;
    QString confirmLabel;
    bool shown = false;
    // Must be called before the action starts. The timer fires as soon as an event loop runs,
    // which is the dialog's own loop once it is open. It fires once, and if no ConfirmDialog is
    // the active modal window at that moment, nothing is clicked and shown stays false. The object
    // must live until then, as the timer uses it.
    void arm(bool yes)
    {
        QTimer::singleShot(0, [this, yes] {
            auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            // The texts are copied before the click, since the click may close the dialog.
            shown = true;
            title = d->windowTitle();
            confirmLabel = d->confirmButton()->text();
            (yes ? d->confirmButton() : d->cancelButton())->click();
        });
    }
};

template <class T>
T* shownDialog()
{
    // Returns the first visible top-level window of the type, or null. Hidden ones are skipped,
    // because a closed dialog can remain in the list until it is deleted.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<T*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

} // namespace

class ImageAiActionsTest : public BookEditorAssetFixture {
protected:
    void SetUp() override
    {
        new AiAccessScope(allowedAi, &window);
        openBook();
        picture = writeFile(QStringLiteral("bild.png"), FakeImageGenerator::png(16, 12, Qt::green));
        window.resize(900, 640);
        window.setCentralWidget(new QWidget);
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A dialog left open by one test would be found by shownDialog in the next.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(w))
                delete w;
        }
    }
    QWidget* context() { return window.centralWidget(); }
    // Empty when no snack bar is showing, so a missing message fails a comparison with a text
    // instead of crashing.
    QString snackText()
    {
        SnackBarView* v = SnackHost::of(context())->current();
        return v ? v->message() : QString();
    }

    QMainWindow window;
    QString picture;
};

TEST_F(ImageAiActionsTest, KnownSubjectsAreCharactersPlacesThenObjectsTrimmed)
{
    // A book without subjects gives an empty text.
    EXPECT_EQ(imageai::knownSubjectsOf(*book), QString());
    await(book->subjects().addCharacter(CharacterDraft{QStringLiteral("  Fuchs "), QStringLiteral("rot")}));
    await(book->subjects().addCharacter(CharacterDraft{QStringLiteral("   "), QStringLiteral("namenlos")}));
    await(book->subjects().addCharacter(CharacterDraft{QStringLiteral("Hase"), QStringLiteral("grau")}));
    await(book->subjects().addEntity(EntityKind::element, QStringLiteral("rund"), QStringLiteral("Ball")));
    await(book->subjects().addEntity(EntityKind::place, QStringLiteral("dunkel"), QStringLiteral(" Wald")));
    await(book->subjects().addEntity(EntityKind::element, QStringLiteral("rot"), QStringLiteral("Fuchs")));
    drain();
    // The character with a blank name is left out, and Wald comes before Ball although it was
    // added later. Fuchs appears twice, once as character and once as object: equal names are not
    // merged.
    EXPECT_EQ(imageai::knownSubjectsOf(*book), QStringLiteral("Fuchs, Hase, Wald, Ball, Fuchs"));
}

TEST_F(ImageAiActionsTest, CancellingTheColouringPageMakesNoRequest)
{
    ConfirmAnswer confirm;
    confirm.arm(false);
    await(imageai::createColoringPageFromFile(context(), *book, picture));
    EXPECT_TRUE(confirm.shown);
    EXPECT_EQ(confirm.title, QStringLiteral("Ausmalbild erstellen"));
    EXPECT_EQ(confirm.confirmLabel, QStringLiteral("Erstellen"));
    // The dialog comes before the request, so a refusal costs no call to the generator.
    EXPECT_TRUE(images.calls().empty());
}

TEST_F(ImageAiActionsTest, AColouringPageLandsInTheTray)
{
    // The tray is loaded first, so the count of one below is taken on a list that has been read.
    await(book->tray().ensureAssetsLoaded());
    ConfirmAnswer confirm;
    confirm.arm(true);
    await(imageai::createColoringPageFromFile(context(), *book, picture));
    ASSERT_EQ(images.calls().size(), 1u);
    // The page is made as an edit, with the picture as its only input file.
    EXPECT_EQ(images.calls().front().kind, QStringLiteral("edit"));
    EXPECT_EQ(images.calls().front().files, QStringList{picture});
    ASSERT_EQ(book->tray().assets().size(), 1u);
    EXPECT_EQ(book->tray().assets().front().title, QStringLiteral("Ausmalbild erstellen (Malbuch)"));
    EXPECT_EQ(snackText(), QStringLiteral("Ausmalbild erstellt."));
}

TEST_F(ImageAiActionsTest, ALockedBookGetsNoWordOfSuccess)
{
    // The confirmation is armed with yes, so it is the lock and not a refusal that stops the
    // request.
    lock();
    ConfirmAnswer confirm;
    confirm.arm(true);
    await(imageai::createColoringPageFromFile(context(), *book, picture));
    EXPECT_TRUE(images.calls().empty());
    // Some other message, or none, is accepted here; only the word of success is ruled out.
    EXPECT_NE(snackText(), QStringLiteral("Ausmalbild erstellt."));
}

TEST_F(ImageAiActionsTest, AFailedColouringPageShowsTheErrorText)
{
    // Sets the outcome of the request in advance; the error text has to travel from there to the
    // snack bar.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Inhalt abgelehnt")));
    ConfirmAnswer confirm;
    confirm.arm(true);
    await(imageai::createColoringPageFromFile(context(), *book, picture));
    EXPECT_TRUE(snackText().contains(QStringLiteral("Inhalt abgelehnt")));
    EXPECT_EQ(SnackHost::of(context())->current()->kind(), SnackKind::error);
    EXPECT_TRUE(book->tray().assets().empty());
}

TEST_F(ImageAiActionsTest, WithoutAiNothingIsAsked)
{
    ConfirmAnswer confirm;
    confirm.arm(true);
    await(imageai::createColoringPageFromFile(context(), *book, picture, &blockedAi));
    // Lets the armed timer fire while confirm still exists. It would press yes on an open dialog,
    // so shown staying false proves that none was there.
    QApplication::processEvents();
    EXPECT_FALSE(confirm.shown);
    EXPECT_TRUE(images.calls().empty());
}

TEST_F(ImageAiActionsTest, StyleAnalysisShowsTheSectionsAndAdoptsTheStyle)
{
    uicheck::ThemeScope look;
    std::vector<QByteArray> seen;
    auto promise = std::make_shared<QPromise<StyleAnalysis>>();
    // The future stays open until the test finishes the promise, which gives time to look at the
    // waiting dialog.
    imageai::StyleAnalyzer analyze = [&](const QByteArray& bytes) {
        seen.push_back(bytes);
        promise->start();
        return promise->future();
    };
    // Returns although the analysis is still open: the action's own future covers the reading of
    // the file and the start, not the result.
    await(imageai::analyzeImageStyleFile(context(), *book, analyze, picture));
    ASSERT_EQ(seen.size(), 1u);
    // The analyser gets the bytes of the file unchanged.
    EXPECT_EQ(seen.front(), FakeImageGenerator::png(16, 12, Qt::green));
    auto* progress = shownDialog<StyleAnalysisProgressDialog>();
    ASSERT_NE(progress, nullptr);
    // reject() is also what the Escape key calls on a dialog.
    progress->reject(); // the wait cannot be dismissed
    EXPECT_TRUE(progress->isVisible());

    promise->addResult(StyleAnalysis{QStringLiteral("Weiche Aquarelltöne, feine Tuschelinien."), QStringLiteral("  ")});
    promise->finish();
    ASSERT_TRUE(pumpUntil([] { return shownDialog<ImageStyleResultDialog>() != nullptr; }));
    // The waiting dialog must be gone by the time the result is shown.
    EXPECT_EQ(shownDialog<StyleAnalysisProgressDialog>(), nullptr);
    auto* result = shownDialog<ImageStyleResultDialog>();
    EXPECT_EQ(result->windowTitle(), QStringLiteral("Zeichenstil-Analyse"));
    EXPECT_EQ(result->sectionCount(), 1); // the blank short text is left out
    saveWidgetShot(*result, "image_style_result");
    uicheck::expectUiClean(*result, "image_style_result");

    result->copyButton(0)->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Weiche Aquarelltöne, feine Tuschelinien."));
    result->adoptButton(0)->click();
    ASSERT_TRUE(pumpUntil([] { return shownDialog<ImageStyleResultDialog>() == nullptr; }));
    // Adopting the style changes the book, and that work has to finish before the project is read.
    drain();
    EXPECT_EQ(book->project().stylePrompt, QStringLiteral("Weiche Aquarelltöne, feine Tuschelinien."));
    EXPECT_EQ(snackText(), QStringLiteral("Als Zeichenstil übernommen."));
}

TEST_F(ImageAiActionsTest, AFailedAnalysisClosesTheWaitAndOffersARetry)
{
    int calls = 0;
    imageai::StyleAnalyzer analyze = [&](const QByteArray&) {
        ++calls;
        // The future has failed before it is even returned, so the action must cope with an
        // analysis that ends at once.
        return QtFuture::makeExceptionalFuture<StyleAnalysis>(
            std::make_exception_ptr(UserError(QStringLiteral("Zeitüberschreitung"))));
    };
    await(imageai::analyzeImageStyleFile(context(), *book, analyze, picture));
    ASSERT_TRUE(pumpUntil([&] { return SnackHost::of(context())->current() != nullptr; }));
    EXPECT_EQ(shownDialog<StyleAnalysisProgressDialog>(), nullptr);
    SnackBarView* snack = SnackHost::of(context())->current();
    EXPECT_TRUE(snack->message().contains(QStringLiteral("Zeitüberschreitung")));
    ASSERT_NE(snack->actionButton(), nullptr);
    EXPECT_EQ(snack->actionButton()->text(), QStringLiteral("Wiederholen"));
    snack->actionButton()->click();
    // A second call shows that the button repeats the analysis and does not merely close the
    // message. The lambda holds calls by reference, so the wait also keeps the repeat inside the
    // test.
    ASSERT_TRUE(pumpUntil([&] { return calls == 2; }));
}

TEST_F(ImageAiActionsTest, AnUnreadableFileOpensNoDialog)
{
    HeldDescriber describer;
    // This name was not written to the folder, so reading fails before a dialog or a request can
    // start.
    await(imageai::describeImageFile(context(), *book, describer, temp.filePath(QStringLiteral("fehlt.png"))));
    EXPECT_TRUE(describer.calls.empty());
    EXPECT_EQ(shownDialog<DescribeImageDialog>(), nullptr);
    EXPECT_EQ(snackText(), QStringLiteral("Die Bilddatei konnte nicht gelesen werden."));
}

TEST_F(ImageAiActionsTest, DescribeDialogRunsOnOpenAndOnEachNewMode)
{
    uicheck::ThemeScope look;
    await(book->subjects().addCharacter(CharacterDraft{QStringLiteral(" Fuchs "), QStringLiteral("rot")}));
    await(book->subjects().addEntity(EntityKind::place, QStringLiteral("dunkel"), QStringLiteral("Wald")));
    drain();
    HeldDescriber describer;
    // The flow is kept and not awaited here, because it ends only when the dialog is closed;
    // waiting now would block the steps below.
    QFuture<void> flow = imageai::describeImageFile(context(), *book, describer, picture);
    ASSERT_TRUE(pumpUntil([&] { return describer.calls.size() == 1; }));
    auto* dialog = shownDialog<DescribeImageDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Bildinhalt beschreiben"));
    // Names only, without their descriptions, and trimmed.
    EXPECT_EQ(describer.calls[0].knownSubjects, QStringLiteral("Fuchs, Wald"));
    EXPECT_EQ(describer.calls[0].language, BookLanguage::de);
    EXPECT_EQ(describer.calls[0].mode, DescribeMode::content);
    EXPECT_EQ(describer.calls[0].image, FakeImageGenerator::png(16, 12, Qt::green));
    EXPECT_TRUE(dialog->spinner()->isVisible());
    EXPECT_FALSE(dialog->copyButton()->isVisible());
    // This mode exists in the code but is not offered as a button.
    EXPECT_EQ(dialog->modeButton(DescribeMode::contentLoose), nullptr);

    // While loading a new choice is refused, and the marker stays.
    dialog->modeButton(DescribeMode::styleOnly)->click();
    EXPECT_EQ(describer.calls.size(), 1u);
    EXPECT_TRUE(dialog->modeButton(DescribeMode::content)->isChecked());

    describer.answer(QStringLiteral("Ein Fuchs sitzt im Wald."));
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isLoading(); }));
    EXPECT_EQ(dialog->resultLabel()->text(), QStringLiteral("Ein Fuchs sitzt im Wald."));
    EXPECT_TRUE(dialog->copyButton()->isVisible());
    saveWidgetShot(*dialog, "describe_image_dialog");
    uicheck::expectUiClean(*dialog, "describe_image_dialog");

    dialog->chooseMode(DescribeMode::content); // the current mode: nothing
    EXPECT_EQ(describer.calls.size(), 1u);
    dialog->modeButton(DescribeMode::contentDetailed)->click();
    // Checked without running events: choosing a new mode sends its request within the click.
    ASSERT_EQ(describer.calls.size(), 2u);
    EXPECT_EQ(describer.calls[1].mode, DescribeMode::contentDetailed);
    // Copying is hidden while a new answer is under way, even though an older one is held.
    EXPECT_FALSE(dialog->copyButton()->isVisible());
    describer.fail(QStringLiteral("Netz weg"));
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isLoading(); }));
    // The error takes the place of the text on screen but not of the answer kept for copying.
    EXPECT_EQ(dialog->resultLabel()->text(), QStringLiteral("Fehler: Netz weg"));
    // The last good answer is still the one copied.
    EXPECT_TRUE(dialog->copyButton()->isVisible());
    dialog->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ein Fuchs sitzt im Wald."));

    dialog->closeButton()->click();
    // Closing the dialog is what completes the flow.
    await(flow);
    EXPECT_TRUE(flow.isFinished());
}

TEST_F(ImageAiActionsTest, ClosingTheDescriptionWhileItRunsDiscardsTheAnswer)
{
    HeldDescriber describer;
    QFuture<void> shown = showDescribeImageDialog(context(), describer, QByteArray("bild"));
    ASSERT_TRUE(pumpUntil([&] { return describer.calls.size() == 1; }));
    // The caller gave no subjects here, so the describer receives an empty text.
    EXPECT_EQ(describer.calls[0].knownSubjects, QString());
    // A QPointer turns null when the dialog is deleted, which a plain pointer could not show.
    QPointer<DescribeImageDialog> dialog = shownDialog<DescribeImageDialog>();
    ASSERT_TRUE(dialog);
    dialog->closeButton()->click();
    await(shown);
    // The future ends on closing, but the deletion may come only with later events, so it is
    // waited for on its own.
    ASSERT_TRUE(pumpUntil([&] { return dialog.isNull(); }));
    describer.answer(QStringLiteral("zu spät")); // must not touch the closed dialog
    // Runs whatever the late answer has queued, so that a use of the deleted dialog would show up
    // inside this test.
    QApplication::processEvents();
}
