/*
 * Checks how a scene gets its picture, idea and title with AI help, from the composed prompt to
 * the stored image version. Dialogs, image generation and text answers are replaced by fakes that
 * record their input, so the tests compare what was asked, what the book holds in memory and what
 * reached the repository. Most flows return a future that the test awaits; flows started by a
 * click or a tile action are waited for with pumpUntil(). The fixture builds its illustrator at
 * first use on the book open at that time, so changes made straight in the repository need
 * reopen() before it.
 */
#include "screens/scene_editor/scene_illustration.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/settings_provider.h"
#include "screens/book_editor/illustration_progress.h"
#include "screens/book_editor/scene_list_view.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_suggestions.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/prompts/prompt_builder.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/fake_ai_access.h"
#include "support/fake_image_generator.h"
#include "support/fake_scene_editor_host.h"
#include "support/fake_scene_text_ai.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "utils/user_error.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <stdexcept>

namespace {

/// A held answer of a fake AI text call, released by the test.
template <class T>
struct HeldAnswer {
    std::shared_ptr<QPromise<T>> promise = std::make_shared<QPromise<T>>();
    // Replaces the promise on each call, so one holder can serve several requests in turn.
    // answer() belongs to the latest start() and may be called once for it.
    QFuture<T> start()
    {
        promise = std::make_shared<QPromise<T>>();
        promise->start();
        return promise->future();
    }
    void answer(T value)
    {
        promise->addResult(std::move(value));
        promise->finish();
    }
};

// Environments keep the address of this object, so it lives at namespace scope and outlasts each
// test.
const FakeAiAccess sceneIllAllowAll{true, true};

} // namespace

class SceneIllustrationTest : public BookEditorFixture {
protected:
    // The fake generator and the prompt builder are set before any test opens a book. The plain
    // widget stands in for the editor window and gets a snack host, because the flows report
    // through snack bars.
    SceneIllustrationTest() : settingsService(*settingsDb, secure), settings(settingsService)
    {
        imageGenerator = &images;
        promptBuilder = &prompts;
        view = std::make_unique<QWidget>();
        view->resize(900, 700);
        SnackHost::install(view.get(), view.get());
    }
    // Body and list were built on the book and on fixture members, so they go first, then the view
    // with its snack host. The remaining events run while the other members still exist.
    ~SceneIllustrationTest() override
    {
        body.reset();
        list.reset();
        view.reset();
        QCoreApplication::processEvents();
    }

    // One recorded opening of the prompt dialog. The options are kept whole, so a test can inspect
    // them and also call their callbacks as a user's choice in the dialog would.
    struct DialogCall {
        QString prompt;
        QString title;
        PromptDialogOptions options;
    };

    // The style is written to the stored project before open(), so the book is loaded with it and
    // needs no change afterwards.
    void openBook(std::vector<SceneDraft> drafts)
    {
        const QString id = createBook(std::move(drafts));
        Project p = *repo.loadProject(id);
        p.stylePrompt = QStringLiteral("Buchstil Kreide");
        repo.updateProject(p);
        open(id);
    }
    /// A character with a main picture, linked to the first scene or not.
    Character addCharacter(const QString& name, bool linked)
    {
        // Everything here goes straight to the repository and past the open book, which is why the
        // tests call reopen() afterwards. The image file is saved first, because the character
        // stores the name that saving returns.
        const QString bookId = book->project().id;
        Character c = repo.insertCharacter(bookId, CharacterDraft{name, QStringLiteral("klein"), false});
        const QString file = repo.saveImageBytes(bookId, QStringLiteral("ref_") + name, FakeImageGenerator::png());
        c.referenceImageFile = file;
        repo.updateCharacter(c);
        if (linked)
            repo.addSceneRef(bookId, repo.loadScenes(bookId).at(0).id, QStringLiteral("character"), c.id);
        return c;
    }
    /// Reopens the book (after changes made straight in the repository).
    void reopen()
    {
        // The id has to be read before the book is reset. Disposing is awaited and the remaining
        // work drained, so the new book loads a settled state.
        const QString id = book->project().id;
        await(book->dispose());
        book.reset();
        drain();
        open(id);
    }

    // Built once and then reused, with the book that is open at the first call. A reopen() after
    // that would leave it holding the old book.
    SceneIllustrator& illustrator()
    {
        if (!ill) {
            ill = new SceneIllustrator(*book, view.get());
            SceneIllustratorEnv e;
            e.settings = &settings;
            e.prefs = &prefs;
            e.access = &sceneIllAllowAll;
            // Stands for the unsaved texts of the editor's fields, idea first and page text
            // second. Empty by default, so the scene's stored values are what is left to use.
            e.fieldTexts = [this](const QString&) { return fields; };
            // The call is recorded before it is answered, and the answer receives the recorded
            // entry by reference. It can thus use the callbacks in the options or return an empty
            // optional to cancel.
            e.promptDialog = [this](QWidget*, const QString& prompt, const QString& title, PromptDialogOptions o) {
                dialogs.push_back(DialogCall{prompt, title, o});
                return answer(dialogs.back());
            };
            e.celebrate = [this](QWidget*, bool big) { bursts << big; };
            e.checkAnatomy = [](const QByteArray&, const QString&) {
                return QtFuture::makeReadyFuture(QList<AnatomyIssue>{});
            };
            // Notes only whether the check was started automatically and finishes at once, so the
            // flow around it can be awaited without a dialog.
            e.runAnatomy = [this](QWidget*, AnatomyCheckRun run) {
                anatomy << run.automatic;
                return QtFuture::makeReadyFuture();
            };
            ill->setEnv(e);
        }
        return *ill;
    }
    Project storedBook() { return *repo.loadProject(book->project().id); }
    void runOn(int index) { await(illustrator().run(sceneId(index))); }
    QString snackText()
    {
        SnackBarView* v = SnackHost::of(view.get())->current();
        return v ? v->message() : QString();
    }

    FakeImageGenerator images;
    PromptBuilder prompts;
    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore secure;
    SettingsService settingsService;
    SettingsProvider settings;
    LayoutPrefs prefs;
    std::unique_ptr<QWidget> view;
    SceneIllustrator* ill = nullptr;
    std::unique_ptr<SceneEditorBody> body;
    std::unique_ptr<SceneListView> list;
    std::optional<std::pair<QString, QString>> fields;
    std::vector<DialogCall> dialogs;
    // By default the prompt is accepted unchanged. Tests replace this to cancel or to return a
    // text of their own.
    std::function<std::optional<QString>(DialogCall&)> answer = [](DialogCall& c) { return c.prompt; };
    // One entry for each celebration; true stands for the big one.
    QList<bool> bursts;
    QList<bool> anatomy;
};

// Three cases: the idea wins over the page text, a blank idea falls back to the page text, and a
// chosen style replaces the book's style.
TEST_F(SceneIllustrationTest, ThePromptIsComposedFromIdeaOrTextAndTheChosenOrBookStyle)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Seitentext vom Wald"), {}}});
    addCharacter(QStringLiteral("Ole"), false);
    reopen();
    struct Row {
        QString idea;
        std::optional<QString> style;
        QString mustHave;
        QString mustNotHave;
        QString styleShown;
    };
    const std::vector<Row> rows = {
        {QStringLiteral("Ein Fuchs im Schnee"), std::nullopt, QStringLiteral("Ein Fuchs im Schnee"),
         QStringLiteral("Seitentext vom Wald"), QStringLiteral("Buchstil Kreide")},
        {QStringLiteral("   "), std::nullopt, QStringLiteral("Seitentext vom Wald"), QString(),
         QStringLiteral("Buchstil Kreide")},
        {QStringLiteral("Ein Fuchs"), QStringLiteral("Aquarell weich"), QStringLiteral("Ein Fuchs"),
         QStringLiteral("Buchstil Kreide"), QStringLiteral("Aquarell weich")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.idea.toStdString());
        fields = std::make_pair(row.idea, QStringLiteral("Seitentext vom Wald"));
        const Scene scene = *book->sceneById(sceneId(0));
        PromptChoices choices;
        choices.style = row.style;
        const QString prompt = illustrator().composePrompt(scene, illustrator().baseText(scene), choices);
        EXPECT_TRUE(prompt.contains(row.mustHave)) << prompt.toStdString();
        // A row without a forbidden text is skipped, because every string contains the empty
        // string and the check would fail.
        if (!row.mustNotHave.isEmpty())
            EXPECT_FALSE(prompt.contains(row.mustNotHave)) << prompt.toStdString();
        EXPECT_TRUE(prompt.contains(row.styleShown));
        // The subject not in the scene is named as absent.
        EXPECT_TRUE(prompt.contains(QStringLiteral("Ole"))) << prompt.toStdString();
    }
}

// Cancelling is enough here: the test is about what the dialog receives, and the last check
// confirms that no request followed.
TEST_F(SceneIllustrationTest, TheDialogGetsSevenBlocksReferencesAndTheStoredTextSpace)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    const Character mia = addCharacter(QStringLiteral("Mia"), true);
    reopen();
    // The choice is stored in its encoded form with the scene before the run, so finding its
    // phrase in the prompt proves that stored choices are decoded and used again.
    PromptChoices stored;
    stored.textSpace = TextSpace::top;
    book->texts().setScenePromptBlocks(sceneId(0), stored.encode());
    answer = [](DialogCall&) { return std::nullopt; };
    runOn(0);

    ASSERT_EQ(dialogs.size(), 1u);
    const DialogCall& d = dialogs[0];
    EXPECT_EQ(d.title, QStringLiteral("Bild erstellen"));
    ASSERT_TRUE(d.options.composer);
    EXPECT_EQ(d.options.composer->visibleBlocks.size(), 7u);
    // Read without the double negation: the style block is among the visible ones.
    EXPECT_FALSE(d.options.composer->visibleBlocks.count(PromptBlock::style) == 0);
    EXPECT_TRUE(d.prompt.contains(promptPhrase(TextSpace::top))) << d.prompt.toStdString();
    ASSERT_EQ(d.options.references.size(), 1u);
    EXPECT_NE(d.options.excludedReferences, nullptr);
    EXPECT_TRUE(d.options.pageSizeMm.has_value());
    EXPECT_TRUE(d.options.resolution.has_value());
    EXPECT_TRUE(d.options.aspect.has_value());
    EXPECT_FALSE(bool(d.options.onDirectCallChanged)) << "only for administrators";
    EXPECT_TRUE(images.calls().empty());
    Q_UNUSED(mia);
}

// The linked character brings one reference picture. With a reference the request goes out as an
// edit with that file, where a dialog would otherwise have let the user leave it out.
TEST_F(SceneIllustrationTest, QuickGenerateSendsEveryReferenceWithoutADialog)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    addCharacter(QStringLiteral("Mia"), true);
    reopen();
    settings.setQuickGenerate(true);
    runOn(0);

    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("edit"));
    EXPECT_EQ(images.calls()[0].files.size(), 1);
    EXPECT_TRUE(book->sceneById(sceneId(0))->imageFile.has_value());
}

// Resolution and aspect take effect when they are changed, not when the dialog is accepted. The
// resolution belongs to the project and the aspect to the scene, so both are checked in memory
// and, after settle(), in storage.
TEST_F(SceneIllustrationTest, ACancelledDialogKeepsTheChangedResolutionAndAspect)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    answer = [](DialogCall& c) -> std::optional<QString> {
        c.options.onResolutionChanged(ImageResolution::high);
        c.options.onAspectChanged(ImageAspect::landscape);
        return std::nullopt;
    };
    runOn(0);
    settle();

    EXPECT_TRUE(images.calls().empty());
    EXPECT_EQ(book->project().imageResolution, enumName(ImageResolution::high));
    EXPECT_EQ(book->sceneAspect(*book->sceneById(sceneId(0))), ImageAspect::landscape);
    EXPECT_EQ(storedBook().imageResolution, enumName(ImageResolution::high));
    EXPECT_EQ(stored(sceneId(0)).imageAspect, enumName(ImageAspect::landscape));
    EXPECT_FALSE(stored(sceneId(0)).promptBlocks.has_value()) << "nothing stored on cancel";
}

// Composing and accepting can differ: the dialog composes with the cozy mood but returns a text
// written by hand. The picture is made from that text, while the scene keeps the choices of the
// last composition.
TEST_F(SceneIllustrationTest, TheLastComposedChoicesAreStoredEvenAfterAHandEdit)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    answer = [](DialogCall& c) -> std::optional<QString> {
        PromptChoices chosen;
        chosen.mood = Mood::cozy;
        // This call is what marks the choices as the last composed ones; the returned text carries
        // none of them.
        c.options.composer->compose(chosen);
        return QStringLiteral("Von Hand geschrieben");
    };
    runOn(0);

    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].prompt, QStringLiteral("Von Hand geschrieben"));
    const std::optional<PromptChoices> kept = PromptChoices::tryDecode(book->sceneById(sceneId(0))->promptBlocks);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mood, Mood::cozy);
}

// With two scenes the first run leaves one picture missing and gives the small celebration, and
// the second completes the book and gives the big one. Redrawing scene 1 afterwards is small
// again, since the book was complete before that run.
TEST_F(SceneIllustrationTest, TheBigCelebrationComesOnceOnTheRunThatCompletesTheBook)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}, {QStringLiteral("B"), QStringLiteral("Text B"), {}}});
    settings.setAutoAnatomyCheck(true);
    runOn(0);
    EXPECT_EQ(bursts, QList<bool>{false});
    runOn(1);
    EXPECT_EQ(bursts, (QList<bool>{false, true}));
    EXPECT_EQ(snackText(), QStringLiteral("Alle Szenen illustriert! 🎉"));
    runOn(1);
    EXPECT_EQ(bursts, (QList<bool>{false, true, false}));
    EXPECT_EQ(anatomy, (QList<bool>{true, true, true})) << "automatic check after each new picture";

    // A refused request (locked book) changes no picture: no celebration, no check.
    await(book->saving().setLocked(true));
    // Both lists keep their three entries, so a run that ends without a new picture must not count
    // as a success.
    runOn(0);
    EXPECT_EQ(bursts.size(), 3);
    EXPECT_EQ(anatomy.size(), 3);
}

// The effects setting may only silence the celebration. The figure check follows the same
// successful run but depends on its own setting.
TEST_F(SceneIllustrationTest, WithoutPlayfulEffectsTheFigureCheckStillRuns)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    settings.setPlayfulEffects(false);
    settings.setAutoAnatomyCheck(true);
    runOn(0);
    EXPECT_TRUE(bursts.isEmpty());
    EXPECT_EQ(anatomy, QList<bool>{true});
}

TEST_F(SceneIllustrationTest, RetryResendsTheSamePromptAndContinuesTheFlow)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    // Only the first request is scripted to fail; the repeated one below gets the fake's normal
    // picture.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Server überlastet")));
    answer = [](DialogCall&) { return std::optional<QString>(QStringLiteral("Ein Fuchs")); };
    runOn(0);
    EXPECT_TRUE(bursts.isEmpty());
    SnackBarView* snack = SnackHost::of(view.get())->current();
    ASSERT_NE(snack, nullptr);
    ASSERT_NE(snack->actionButton(), nullptr);
    EXPECT_EQ(snack->actionButton()->text(), QStringLiteral("Wiederholen"));

    snack->actionButton()->click();
    // The click returns no future, so the test waits for the celebration, the sign that the flow
    // went on past the request. With a single scene this picture completes the book, which makes
    // the celebration the big one.
    ASSERT_TRUE(pumpUntil([&] { return !bursts.isEmpty(); }));
    EXPECT_EQ(dialogs.size(), 1u) << "no second dialog";
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].prompt, QStringLiteral("Ein Fuchs"));
    EXPECT_EQ(bursts, QList<bool>{true});
}

// The guard takes a call and a continuation. A service failure ends in a snack bar with a retry
// button and the continuation does not run; a program fault is passed on through the returned
// future.
TEST_F(SceneIllustrationTest, TheGuardRetriesServiceFailuresOnlyAndPassesProgramFaults)
{
    int calls = 0;
    QStringList answers;
    // Fails on the first call and answers on the second, so the retry button has to call the
    // function again and not reuse its first future.
    std::function<QFuture<QString>()> flaky = [&calls]() -> QFuture<QString> {
        if (++calls == 1)
            return QtFuture::makeExceptionalFuture<QString>(
                std::make_exception_ptr(UserError(QStringLiteral("Zeitüberschreitung"))));
        return QtFuture::makeReadyFuture(QStringLiteral("Antwort"));
    };
    await(guardAiCall<QString>(view.get(), flaky, [&answers](QString a) {
        answers << a;
        return QtFuture::makeReadyFuture();
    }));
    EXPECT_TRUE(answers.isEmpty());
    SnackBarView* snack = SnackHost::of(view.get())->current();
    ASSERT_TRUE(snack && snack->actionButton());
    snack->actionButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !answers.isEmpty(); }));
    EXPECT_EQ(answers, QStringList{QStringLiteral("Antwort")}) << "the retry continues as a first answer";

    // Removes the earlier message before the next case starts on the same host.
    SnackHost::of(view.get())->hideCurrent();
    // The exception is thrown by the call itself before any future exists. The guard still has to
    // deliver it through the future it returns.
    QFuture<void> fault = guardAiCall<QString>(view.get(), []() -> QFuture<QString> {
        throw std::logic_error("kaputt");
    });
    await(fault);
    // Waiting on a future that holds an exception throws it again, which shows that the type
    // std::logic_error was kept.
    EXPECT_THROW(fault.waitForFinished(), std::logic_error);

    EXPECT_TRUE(isServiceFailure(std::make_exception_ptr(UserError(QStringLiteral("x")))));
    EXPECT_FALSE(isServiceFailure(std::make_exception_ptr(std::out_of_range("x"))));
    EXPECT_FALSE(isServiceFailure(std::make_exception_ptr(std::bad_alloc())));
}

// The idea counts as different when the last prompt does not contain it. Surrounding spaces are
// ignored but case is not: " Ein Fuchs im Schnee " matches, "ein Fuchs im Schnee" does not.
TEST_F(SceneIllustrationTest, TheIdeaDiffersFromTheImageByCaseSensitiveContainment)
{
    Scene s{};
    s.imageFile = QStringLiteral("a.png");
    s.lastImagePrompt = QStringLiteral("Bild: Ein Fuchs im Schnee, Aquarell");
    struct Row {
        std::optional<QString> image;
        std::optional<QString> prompt;
        QString idea;
        bool differs;
    };
    // Without a picture or with a blank idea there is nothing to compare, so the result is false.
    // With a picture but a missing or blank prompt, any real idea counts as different.
    const std::vector<Row> rows = {
        {std::nullopt, s.lastImagePrompt, QStringLiteral("Ein Hase"), false},
        {s.imageFile, s.lastImagePrompt, QStringLiteral("  "), false},
        {s.imageFile, s.lastImagePrompt, QStringLiteral(" Ein Fuchs im Schnee "), false},
        {s.imageFile, s.lastImagePrompt, QStringLiteral("ein Fuchs im Schnee"), true},
        {s.imageFile, std::nullopt, QStringLiteral("Ein Fuchs"), true},
        {s.imageFile, QStringLiteral("  "), QStringLiteral("Ein Fuchs"), true},
    };
    for (const Row& r : rows) {
        Scene scene = s;
        scene.imageFile = r.image;
        scene.lastImagePrompt = r.prompt;
        EXPECT_EQ(SceneSuggestions::ideaDiffersFromImage(scene, r.idea), r.differs) << r.idea.toStdString();
    }
    // No scene at all is accepted too and gives false.
    EXPECT_FALSE(SceneSuggestions::ideaDiffersFromImage(std::nullopt, QStringLiteral("x")));
}

// The answer is held back while the editor moves on to the other scene. The flow must keep to the
// scene id it was started with, both for the text it sends and for the place where the idea is
// stored.
TEST_F(SceneIllustrationTest, AnIdeaLandsOnTheSceneItWasAskedForAfterASwitch)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}, {QStringLiteral("B"), QStringLiteral("Text B"), {}}});
    HeldAnswer<QString> held;
    int asked = 0;
    SceneEditorEnv e;
    e.prefs = &prefs;
    e.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
    auto textAi = std::make_shared<FakeSceneTextAi>();
    e.textAi = textAi;
    textAi->idea = [&](const QString&, const QString&, BookLanguage, const QString&,
                                            const QString& text, const QString&, const QString&, const QString&) {
        ++asked;
        EXPECT_EQ(text, QStringLiteral("Text A"));
        return held.start();
    };
    body = std::make_unique<SceneEditorBody>(*book, sceneId(0), e);
    body->resize(1200, 800);
    body->show();
    book->texts().updateIllustrationIdea(sceneId(0), QStringLiteral("Alte Idee"));
    body->showScene(sceneId(1));
    body->showScene(sceneId(0));
    // Reads the body's own environment, changes only the preview and sets it back, so the text AI
    // that the body passed on stays in place.
    SceneSuggestionsEnv se = body->suggestions()->env();
    QStringList previews;
    se.previewSuggestion = [&previews](QWidget*, const QString& text) {
        previews << text;
        return true;
    };
    body->suggestions()->setEnv(se);

    // The future stays open, because the fake returns the held promise's future. That leaves room
    // to switch scenes before the answer arrives.
    QFuture<void> flow = body->suggestions()->suggestIdea(sceneId(0));
    body->showScene(sceneId(1));
    // The spaces around the answer must be gone by the time the preview sees it, so the preview,
    // the book and the later checks all work with the trimmed text.
    held.answer(QStringLiteral("  Neue Idee  "));
    await(flow);
    drain();

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(previews, QStringList{QStringLiteral("Neue Idee")});
    EXPECT_EQ(book->sceneById(sceneId(0))->illustrationIdea, QStringLiteral("Neue Idee"));
    EXPECT_EQ(body->textPane()->ideaEdit()->toPlainText(), book->sceneById(sceneId(1))->illustrationIdea)
        << "the shown scene's field stays untouched";
    // Overwriting an idea first saves the old one as a version of kind "idea". Exactly one version
    // must exist, holding the text from before the change.
    const std::vector<SceneTextVersion> versions =
        await(book->texts().loadSceneTextVersions(sceneId(0), QStringLiteral("idea"))).result();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].content, QStringLiteral("Alte Idee"));
    EXPECT_EQ(versions[0].note, QStringLiteral("vor Änderung durch den Pummelwicht"));
}

// The picker returns the last title, so "Zwei" in the book shows that the user's choice is used
// and not simply the first offer.
TEST_F(SceneIllustrationTest, TitlesAreOfferedAndABlankTextAsksNothing)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}, {QStringLiteral("B"), QStringLiteral("   "), {}}});
    SceneSuggestions s(*book, view.get());
    int asked = 0;
    QStringList offered;
    SceneSuggestionsEnv e;
    auto textAi = std::make_shared<FakeSceneTextAi>();
    e.ai = textAi;
    textAi->titles = [&asked](BookLanguage, const QString&) {
        ++asked;
        return QtFuture::makeReadyFuture(QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")});
    };
    e.pickSuggestion = [&offered](QWidget*, const QStringList& titles) -> std::optional<QString> {
        offered = titles;
        return titles.last();
    };
    s.setEnv(e);
    await(s.suggestTitle(sceneId(0)));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")}));
    EXPECT_EQ(book->sceneById(sceneId(0))->title, QStringLiteral("Zwei"));
    EXPECT_EQ(snackText(), QStringLiteral("Szenenname vorgeschlagen."));

    // Scene 1 holds only spaces. The counter stays at 1, so the text is checked before the AI is
    // asked and a hint appears instead.
    await(s.suggestTitle(sceneId(1)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(snackText(), QStringLiteral("Bitte zuerst den Szenentext eingeben."));
}

// No pickSuggestion is set here, so the real dialog opens. The suggestion flow must stay pending
// while it is open and finish after either way of closing it.
TEST_F(SceneIllustrationTest, TheOwnTitlePickerAnswersOnceItClosesAndCancelKeepsTheTitle)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    SceneSuggestions s(*book, view.get());
    SceneSuggestionsEnv e;
    auto textAi = std::make_shared<FakeSceneTextAi>();
    e.ai = textAi;
    textAi->titles = [](BookLanguage, const QString&) {
        return QtFuture::makeReadyFuture(QStringList{QStringLiteral("Eins"), QStringLiteral("Zwei")});
    };
    s.setEnv(e);
    // Runs the event loop until a visible dialog with the picker's title exists under the view,
    // and returns null if none appears in time. The callers therefore assert on the result before
    // using it.
    const auto picker = [&]() -> QDialog* {
        QDialog* shown = nullptr;
        pumpUntil([&] {
            for (QDialog* d : view->findChildren<QDialog*>())
                if (d->isVisible() && d->windowTitle() == QStringLiteral("Titel wählen"))
                    shown = d;
            return shown != nullptr;
        });
        return shown;
    };
    QFuture<void> cancelled = s.suggestTitle(sceneId(0));
    QDialog* d = picker();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(cancelled.isFinished()) << "the flow waits for the picker";
    // Closing without a choice has to finish the future as well, otherwise the await below would
    // not end.
    d->reject();
    await(cancelled);
    EXPECT_EQ(book->sceneById(sceneId(0))->title, QStringLiteral("A"));
    // Delivers pending deferred deletions now, so a dialog closed with deleteLater() is gone
    // before the second search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QFuture<void> picked = s.suggestTitle(sceneId(0));
    d = picker();
    ASSERT_NE(d, nullptr);
    QPushButton* second = nullptr;
    // Compares only the end of the label, so a number or sign in front of the title does not
    // matter.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text().endsWith(QStringLiteral("Zwei")))
            second = b;
    ASSERT_NE(second, nullptr);
    second->click();
    await(picked);
    EXPECT_EQ(book->sceneById(sceneId(0))->title, QStringLiteral("Zwei"));
    EXPECT_EQ(snackText(), QStringLiteral("Szenenname vorgeschlagen."));
}

// A redraw needs an existing picture, so one is pasted in first. Declining must send no request,
// and both questions must carry the same key for not being asked again.
TEST_F(SceneIllustrationTest, TheDraftRedrawAsksUnderItsSkipKey)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    await(book->sceneImages().setSceneImageFromBytes(sceneId(0), FakeImageGenerator::png(), QStringLiteral("paste")));
    SceneSuggestions s(*book, view.get());
    SceneSuggestionsEnv e;
    e.access = &sceneIllAllowAll;
    QStringList keys;
    // Captured by reference, so the same confirm function declines the first time and agrees the
    // second time.
    bool yes = false;
    e.confirm = [&](QWidget*, LayoutPrefs*, const QString&, const QString& title, ConfirmOptions o) {
        keys << o.dontAskAgainKey;
        EXPECT_EQ(title, QStringLiteral("Als Entwurf neu berechnen?"));
        EXPECT_FALSE(o.destructive);
        return yes;
    };
    s.setEnv(e);
    await(s.draftRedraw(sceneId(0), true));
    EXPECT_TRUE(images.calls().empty());
    yes = true;
    await(s.draftRedraw(sceneId(0), true));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("draftRedraw"), QStringLiteral("draftRedraw")}));
    EXPECT_EQ(images.calls().size(), 1u);
}

// Scene and tray actions run from the list without a scene editor. The scene has no title of its
// own, so the dialog's heading ends in the general word "Szene".
TEST_F(SceneIllustrationTest, TheListGeneratesWithItsOwnTitleAndTakesTrayPictures)
{
    openBook({{QString(), QStringLiteral("Text A"), {}}});
    SceneListEnv e;
    e.prefs = &prefs;
    e.settings = &settings;
    const FakeAiAccess listAi{true, false};
    e.access = &listAi;
    QStringList titles;
    e.promptDialog = [&titles](QWidget*, const QString& prompt, const QString& title, PromptDialogOptions o) {
        titles << title;
        EXPECT_EQ(o.composer->visibleBlocks.size(), 7u);
        return std::optional<QString>(prompt);
    };
    const QString trayFile = temp.filePath(QStringLiteral("ablage.png"));
    {
        // The inner block closes the file at its end, so the bytes are written out before the tray
        // action reads them.
        QFile f(trayFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FakeImageGenerator::png(6, 6));
    }
    e.pickTrayImage = [trayFile](QWidget*) { return QtFuture::makeReadyFuture(std::optional<QString>(trayFile)); };
    list = std::make_unique<SceneListView>(*book, e);
    list->resize(400, 600);
    list->show();
    const SceneCardActions a = list->tileActions(sceneId(0));
    ASSERT_TRUE(a.offers(SceneCardAction::generate));
    // Tile actions return nothing to await. The test watches the scene's image file instead, which
    // changes when the new picture has been taken over.
    list->runTileAction(sceneId(0), SceneCardAction::generate);
    ASSERT_TRUE(pumpUntil([&] { return book->sceneById(sceneId(0))->imageFile.has_value(); }));
    EXPECT_EQ(titles, QStringList{QStringLiteral("Bild generieren – Szene")});
    EXPECT_EQ(images.calls().size(), 1u);

    // The tray picture replaces an existing one, so the test needs the old file name to notice the
    // change. The replaced picture stays as a version, which makes two.
    const std::optional<QString> before = book->sceneById(sceneId(0))->imageFile;
    ASSERT_TRUE(a.offers(SceneCardAction::ablage));
    list->runTileAction(sceneId(0), SceneCardAction::ablage);
    ASSERT_TRUE(pumpUntil([&] { return book->sceneById(sceneId(0))->imageFile != before; }));
    EXPECT_EQ(repo.loadImageVersions(sceneId(0)).size(), 2u);
}

// 3 of 8 is 37.5 percent and must show as 38, so the value is rounded and not cut off. A total of
// zero must give 0 percent and an empty bar without dividing by it.
TEST_F(SceneIllustrationTest, TheProgressShowsCountsAndRoundedPercent)
{
    IllustrationProgressView p(3, 8);
    EXPECT_EQ(p.label(), QStringLiteral("Fortschritt"));
    EXPECT_EQ(p.progressText(), QStringLiteral("3/8 · 38 %"));
    p.setCounts(0, 0);
    EXPECT_EQ(p.progressText(), QStringLiteral("0/0 · 0 %"));
    EXPECT_EQ(p.bar()->value(), 0);
    p.setCounts(8, 8);
    EXPECT_EQ(p.bar()->value(), p.bar()->maximum());
}

TEST_F(SceneIllustrationTest, TheTextPaneShowsItsAiControlsAndTheLastPrompt)
{
    uicheck::ThemeScope look;
    openBook({{QStringLiteral("Der Fuchs"), QStringLiteral("Ein Fuchs läuft durch den Wald."), {}},
              {QStringLiteral("B"), QStringLiteral("Text B"), {}}});
    // Lets run() go straight to the image request; this body uses its own illustrator, which has
    // no fake dialog.
    settings.setQuickGenerate(true);
    SceneEditorEnv e;
    e.prefs = &prefs;
    e.settings = &settings;
    e.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
    // The host offers the coach screen, and the pane shows its coach button with it.
    e.host = std::make_shared<FakeSceneEditorHost>(std::set{SceneEditorHost::Screen::coach});
    body = std::make_unique<SceneEditorBody>(*book, sceneId(0), e);
    body->resize(1200, 800);
    body->show();
    // The access object is set on the existing environment, so whatever the body configured for
    // its illustrator is kept.
    SceneIllustratorEnv ie = body->illustrator()->env();
    ie.access = &sceneIllAllowAll;
    body->illustrator()->setEnv(ie);
    SceneTextPane* pane = body->textPane();
    EXPECT_EQ(pane->lastPromptTile(), nullptr);
    // Visibility is asked relative to the body, so only the state of the button and the widgets
    // between counts, not whether the window is really on screen.
    EXPECT_FALSE(pane->redrawButton()->isVisibleTo(body.get()));
    EXPECT_TRUE(pane->coachButton()->isVisibleTo(body.get()));

    pane->ideaEdit()->setPlainText(QStringLiteral("Ein Fuchs im Mondlicht"));
    await(body->illustrator()->run(sceneId(0)));
    QCoreApplication::processEvents();
    // Setting the same scene again makes the pane take up the prompt that the run has just stored.
    pane->setScene(sceneId(0));
    ASSERT_NE(pane->lastPromptTile(), nullptr);
    EXPECT_FALSE(pane->lastPromptTile()->isExpanded());
    EXPECT_TRUE(pane->lastPromptTile()->prompt().contains(QStringLiteral("Ein Fuchs im Mondlicht")));
    EXPECT_FALSE(pane->redrawButton()->isVisibleTo(body.get())) << "the idea is in the prompt";
    // The stored prompt names a "Fuchs", so an idea with "Hase" is no longer contained in it.
    // Editing the field alone must bring up the redraw button.
    pane->ideaEdit()->setPlainText(QStringLiteral("Ein Hase im Mondlicht"));
    EXPECT_TRUE(pane->redrawButton()->isVisibleTo(body.get()));
    pane->lastPromptTile()->header()->click();
    EXPECT_TRUE(pane->lastPromptTile()->isExpanded());
    saveWidgetShot(*body, "scene_text_pane_ai_controls");
    uicheck::expectUiClean(*body, "scene_text_pane_ai_controls");

    // Another scene starts with its own, collapsed tile (or none).
    body->showScene(sceneId(1));
    EXPECT_EQ(pane->lastPromptTile(), nullptr);
}

// A figure check may take several passes, so it gets functions to load and to fix the picture
// instead of fixed bytes. Red and green pictures tell the passes apart.
TEST_F(SceneIllustrationTest, EveryFigureCheckPassReadsTheNewestPictureAndFixesByEdits)
{
    openBook({{QStringLiteral("A"), QStringLiteral("Text A"), {}}});
    images.setDefaultBytes(FakeImageGenerator::png(8, 8, Qt::red));
    runOn(0);
    SceneIllustratorEnv e = illustrator().env();
    QList<QByteArray> seen;
    // Plays a check with one correction: load, fix, load again. It waits for each step, because
    // the second load must not start before the corrected picture is in place.
    e.runAnatomy = [this, &seen](QWidget*, AnatomyCheckRun run) {
        EXPECT_FALSE(run.automatic);
        seen << *await(run.loadImage()).result();
        // From here on the fake delivers the green picture, so only a fix that really requests a
        // new image can change what the next load returns.
        images.setDefaultBytes(FakeImageGenerator::png(8, 8, Qt::green));
        await(run.applyFix(QStringLiteral("Die linke Hand hat fünf Finger.")));
        seen << *await(run.loadImage()).result();
        return QtFuture::makeReadyFuture();
    };
    illustrator().setEnv(e);
    await(illustrator().checkAnatomy(sceneId(0), false));

    ASSERT_EQ(seen.size(), 2);
    EXPECT_NE(seen[0], seen[1]) << "the second pass sees the corrected picture";
    // The first call is the picture from runOn(), the second the correction. That one is an edit
    // of the existing picture, and the earlier state stays as a version, giving two.
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].kind, QStringLiteral("edit"));
    EXPECT_EQ(repo.loadImageVersions(sceneId(0)).size(), 2u);
}
