/*
 * Drives the scene editor's text tools, rewriting and narration, on a real book with the AI and
 * speech calls replaced. Each fake call records its arguments and returns a future that stays open
 * until the test answers or fails it, so tests can act while a request is under way, such as
 * switching scenes. Rewriting then goes through a preview whose answer the test also chooses.
 * Results are checked in the text field, the stored scene, the kept versions, the snack bar and
 * the narration file. A test opens the book first, then makes the editor body, and answers a call
 * only after it has started.
 */
#include "screens/scene_editor/scene_editor_screen.h"
#include "support/fake_scene_text_ai.h"
#include "providers/book_editor/book_details_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "providers/layout_visibility_provider.h"
#include "screens/scene_editor/scene_narration.h"
#include "screens/scene_editor/scene_revision.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/audio/app_audio_player.h"
#include "services/audio/scene_audio.h"
#include "services/openai/openai_exception.h"
#include "services/openai/tts_service.h"
#include "services/settings/layout_prefs.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "support/text_preview_answerer.h"
#include "utils/constants.h"
#include "utils/scene_markup.h"
#include "widgets/snack_bar.h"
#include "widgets/text_preview_dialog.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolButton>

namespace {

/// One held answer of a fake AI call, released by the test.
template <class T>
struct SceneToolsHeld {
    // Only the latest call can be answered. A new start() drops the previous promise, and a
    // QPromise destroyed unfinished cancels its future, so the earlier request ends without a
    // result.
    std::shared_ptr<QPromise<T>> promise;
    QFuture<T> start()
    {
        promise = std::make_shared<QPromise<T>>();
        promise->start();
        return promise->future();
    }
    // Needs a preceding start(), as there is no promise before it. The result goes in before
    // finish(), because a finished future takes no more results.
    void answer(T value)
    {
        promise->addResult(std::move(value));
        promise->finish();
    }
    // The waiting code gets the error when it reads the result, so it passes through the same path
    // as a failed service call.
    void fail(std::exception_ptr error)
    {
        promise->setException(error);
        promise->finish();
    }
};

struct ReviseCall {
    QString instruction;
    BookLanguage language;
    QString text;
};

struct RhymeCall {
    QString text;
    bool playful;
};

struct PreviewCall {
    QString before;
    QString after;
    QString title;
};

struct SpeakCall {
    QString text;
    QString voice;
    double speed;
    QString instructions;
};

} // namespace

class SceneTextToolsTest : public BookEditorFixture {
protected:
    // The visibility provider is built from the preferences, which are declared before it and so
    // already exist. Test mode keeps standard paths away from the user's own folders, and the null
    // output lets playback run without a sound device. Both are set before a body can be made.
    SceneTextToolsTest() : visibility(prefs)
    {
        QStandardPaths::setTestModeEnabled(true);
        AppAudioPlayer::setAudioOutput(QStringLiteral("null"));
    }
    ~SceneTextToolsTest() override
    {
        // The body goes first by hand. Members declared after it, such as the held answers and
        // call lists, would otherwise be destroyed before it, although its callbacks reach them
        // through the fixture. Events queued by its teardown run while the fixture's members still
        // exist.
        body.reset();
        QCoreApplication::processEvents();
    }

    SceneEditorEnv env()
    {
        // The environment points at fixture members and its callbacks capture the fixture, so it
        // must not be used beyond the fixture's life.
        SceneEditorEnv e;
        e.prefs = &prefs;
        e.visibility = &visibility;
        e.cloud = &cloud;
        e.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
        auto textAi = std::make_shared<FakeSceneTextAi>();
        e.textAi = textAi;
        // Rewriting and rhyming share one held answer, so starting either replaces an open request
        // of the other. Narration has its own and can be open at the same time.
        textAi->revise = [this](const QString& instruction, BookLanguage language, const QString& text) {
            revises.push_back({instruction, language, text});
            return held.start();
        };
        textAi->rhyme = [this](BookLanguage, const QString& text, bool playful) {
            rhymes.push_back({text, playful});
            return held.start();
        };
        // The flags are read on each call, not copied when the body is made.
        e.narration.aiAvailable = [this] { return aiOn; };
        e.narration.characterVoices = [this] { return characterVoices; };
        e.narration.speak = [this](const QString& text, const QString& voice, double speed, const QString& ins) {
            speaks.push_back({text, voice, speed, ins});
            return speech.start();
        };
        return e;
    }
    SceneEditorBody& makeBody(int index = 0)
    {
        // Builds the editor on the scene with the given index, replacing an earlier body. The
        // snack host is installed on the body itself, where snackText() looks for messages.
        body = std::make_unique<SceneEditorBody>(*book, sceneId(index), env());
        body->resize(1200, 900);
        SnackHost::install(body.get(), body.get());
        // The environment is fetched, changed and set back, so its other entries stay as the body
        // set them up. The preview records its arguments and asks previewAnswer at call time,
        // which lets a test change the answer after the body exists.
        SceneRevisionEnv r = body->revision()->env();
        r.preview = [this](QWidget*, const QString& before, const QString& after, const QString& title) {
            previews.push_back({before, after, title});
            return previewAnswer(after);
        };
        body->revision()->setEnv(r);
        body->show();
        QCoreApplication::processEvents();
        return *body;
    }
    QString snackText()
    {
        // Gives an empty string when no snack bar is up, so a missing message fails a comparison
        // instead of crashing.
        SnackBarView* v = SnackHost::of(body.get())->current();
        return v ? v->message() : QString();
    }
    std::vector<SceneTextVersion> versions(int index)
    {
        return await(book->texts().loadSceneTextVersions(sceneId(index), QStringLiteral("text"))).result();
    }
    // The field and row are looked up on each use, because switching scenes replaces the row and a
    // kept pointer would dangle.
    QPlainTextEdit* field() { return body->textPane()->textEdit(); }
    SceneNarrationRow* row() { return body->narration()->row(); }

    LayoutPrefs prefs;
    LayoutVisibilityProvider visibility;
    CloudProvider cloud;
    std::unique_ptr<SceneEditorBody> body;
    SceneToolsHeld<QString> held;
    SceneToolsHeld<QByteArray> speech;
    std::vector<ReviseCall> revises;
    std::vector<RhymeCall> rhymes;
    std::vector<PreviewCall> previews;
    std::vector<SpeakCall> speaks;
    // By default the proposal is accepted unchanged. An empty optional stands for discarding it,
    // and a different string for text edited in the preview.
    std::function<std::optional<QString>(const QString& after)> previewAnswer = [](const QString& after) {
        return std::optional<QString>(after);
    };
    bool aiOn = true;
    bool characterVoices = false;
};

// Triggers entries by position and compares the words sent to the AI in full. The separator takes
// a position too: index 5 is the line, 6 the plain rhymes and 7 the playful ones.
TEST_F(SceneTextToolsTest, MenusCarryTheInstructionsExactly)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    const QList<QAction*> revise = b.revisionRow()->reviseChip()->menu()->actions();
    QStringList labels;
    for (QAction* a : revise)
        labels << (a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(labels, (QStringList{"Kindgerechter", "Spannender", "Kürzer", "Ausführlicher", "Einfachere Sprache", "—",
                                   "In Reime umschreiben", "In verspielte Reime (schwungvoll)"}));
    QStringList shorten;
    for (QAction* a : b.revisionRow()->shortenChip()->menu()->actions())
        shorten << a->text();
    EXPECT_EQ(shorten, (QStringList{"Um 10 % kürzen", "Um 20 % kürzen", "Um 30 % kürzen", "Um 40 % kürzen"}));

    // Discarding the preview leaves the page at "Text A", which the last check expects as the text
    // before the change.
    previewAnswer = [](const QString&) { return std::nullopt; };
    revise.at(2)->trigger();
    // Index 2 is "Um 30 % kürzen", and the same 30 must appear in the instruction. The request
    // before it is still unanswered and loses its promise here. The rhyme call below does the same
    // to this one, so a single answer leads to a single preview.
    b.revisionRow()->shortenChip()->menu()->actions().at(2)->trigger();
    ASSERT_EQ(revises.size(), 2u);
    EXPECT_EQ(revises[0].instruction, "Kürze den Text, ohne Inhalt zu verlieren.");
    EXPECT_EQ(revises[0].text, "Text A");
    EXPECT_EQ(revises[0].language, BookLanguage::de);
    EXPECT_EQ(revises[1].instruction,
              "Kürze den folgenden Text um etwa 30 %, damit er besser auf die Buchseite passt. Behalte den Sinn, die "
              "wichtigsten Aussagen sowie Stil und Sprache bei; streiche vor allem Wiederholungen und Füllwörter. Gib "
              "nur den gekürzten Text zurück.");

    revise.at(7)->trigger();
    ASSERT_EQ(rhymes.size(), 1u);
    EXPECT_TRUE(rhymes[0].playful);
    held.answer(QStringLiteral("Reim"));
    drain();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].title, "In verspielte Reime");
    EXPECT_EQ(previews[0].before, "Text A");
}

TEST_F(SceneTextToolsTest, ABlankPageIsRefusedWithoutARequest)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    field()->setPlainText(QStringLiteral("   \n  "));
    EXPECT_TRUE(b.revisionRow()->isHidden()) << "the action row hides for a blank page";
    // The hidden row offers no button, so the revision is called directly to reach its own check.
    // Its future must finish by itself: nobody answers a held call here, and a request sent anyway
    // would leave the wait hanging.
    await(b.revision()->revise(sceneId(0), QStringLiteral("x")));
    EXPECT_TRUE(revises.empty());
    EXPECT_EQ(snackText(), "Die Szene hat noch keinen Text zum Überarbeiten.");
}

// A closed preview and an accepted text of blanks only are treated alike: the field, the stored
// scene and the list of versions all stay as they were.
TEST_F(SceneTextToolsTest, DiscardOrEmptyChangesNothing)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    for (const std::optional<QString>& choice : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        previewAnswer = [choice](const QString&) { return choice; };
        QFuture<void> run = b.revision()->revise(sceneId(0), QStringLiteral("Mache es schöner."));
        // The answer comes before the wait, since the run cannot finish without it.
        held.answer(QStringLiteral("Ganz neu"));
        await(run);
        drain();
    }
    settle();
    EXPECT_EQ(field()->toPlainText(), "Text A");
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Text A");
    EXPECT_TRUE(versions(0).empty());
}

TEST_F(SceneTextToolsTest, AcceptingKeepsOneVersionThenReplacesThePageText)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    field()->setPlainText(QStringLiteral("  Alter Text \n"));
    // Through the program's preview dialog, answered as the author would.
    SceneRevisionEnv r = b.revision()->env();
    // An empty callback makes the revision open the real preview dialog. The fixture's recorder is
    // then out of the way, so the answerer fills the preview list itself.
    r.preview = {};
    b.revision()->setEnv(r);
    TextPreviewAnswerer author([this](const TextPreviewRequest& request) {
        previews.push_back({request.before, request.after, request.title});
        // Returns something other than the proposal "Vorschlag". The page must end up with "Neuer
        // Text", which shows that the text coming out of the dialog counts and not the AI's
        // answer.
        return std::optional<QString>(QStringLiteral("Neuer Text"));
    });
    QFuture<void> run = b.revision()->revise(sceneId(0), QStringLiteral("Mache es schöner."));
    EXPECT_EQ(revises.at(0).text, "Alter Text") << "the trimmed field text is sent";
    held.answer(QStringLiteral("Vorschlag"));
    await(run);
    drain();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].before, "Alter Text");
    EXPECT_EQ(previews[0].after, "Vorschlag");
    EXPECT_EQ(previews[0].title, "Überarbeitung durch den Pummelwicht");
    EXPECT_EQ(field()->toPlainText(), "Neuer Text");
    settle();
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Neuer Text");
    const std::vector<SceneTextVersion> kept = versions(0);
    ASSERT_EQ(kept.size(), 1u);
    // The kept version holds the trimmed text that was sent, not the field's raw content with its
    // blanks and line break.
    EXPECT_EQ(kept[0].content, "Alter Text");
    EXPECT_EQ(kept[0].note, "vor Änderung durch den Pummelwicht");
}

TEST_F(SceneTextToolsTest, TheResultReachesTheSceneItWasStartedForAfterASwitch)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    previewAnswer = [](const QString&) { return std::optional<QString>(QStringLiteral("Neu für A")); };
    QFuture<void> run = b.revision()->revise(sceneId(0), QStringLiteral("Mache es schöner."));
    // The switch happens while the request is open. The result belongs to the scene id given at
    // the start, so the new text and the version holding "Text A" both go to scene 0, although the
    // editor shows scene 1 by then.
    b.showScene(sceneId(1));
    held.answer(QStringLiteral("Neu für A"));
    await(run);
    drain();
    EXPECT_EQ(field()->toPlainText(), "Text B") << "the field of the other scene is left alone";
    settle();
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Neu für A");
    EXPECT_EQ(stored(sceneId(1)).sceneText, "Text B");
    ASSERT_EQ(versions(0).size(), 1u);
    EXPECT_EQ(versions(0)[0].content, "Text A");
    EXPECT_TRUE(versions(1).empty());
}

TEST_F(SceneTextToolsTest, AFailedRequestOffersARetryThatContinuesToThePreview)
{
    openBook();
    SceneEditorBody& b = makeBody(0);
    previewAnswer = [](const QString&) { return std::nullopt; };
    b.revision()->rhyme(sceneId(0));
    // The message of the exception is what the snack bar shows, word for word.
    held.fail(std::make_exception_ptr(OpenAiException(500, QStringLiteral("Der Dienst antwortet nicht."))));
    drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(), "Der Dienst antwortet nicht.");
    SnackBarView* snack = SnackHost::of(body.get())->current();
    ASSERT_NE(snack, nullptr);
    ASSERT_NE(snack->actionButton(), nullptr);
    // The retry starts a new call and with it a new promise, so the second answer can only be
    // given after this click. It repeats the original request with the same text and without the
    // playful style, then goes on to the preview as a first attempt would.
    snack->actionButton()->click();
    ASSERT_EQ(rhymes.size(), 2u);
    EXPECT_EQ(rhymes[1].text, "Text A");
    EXPECT_FALSE(rhymes[1].playful);
    held.answer(QStringLiteral("Zweiter Versuch"));
    drain();
    QCoreApplication::processEvents();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].after, "Zweiter Versuch");
    EXPECT_EQ(previews[0].title, "In Reime umschreiben");
}

// Narration row.

TEST_F(SceneTextToolsTest, NarrationIsMadeWithTheDefaultVoiceStoredAndPlayed)
{
    openBook();
    // The markup is stored and settled before the body is made, so the editor opens with it. The
    // spoken text must be the plain form, without the asterisks.
    book->texts().updateSceneText(sceneId(0), QStringLiteral("# Kapitel\nDer **Fuchs** schläft."));
    settle();
    makeBody(0);
    ASSERT_NE(row(), nullptr);
    EXPECT_EQ(row()->player(), nullptr) << "the sound library loads on the first play, not with the page";
    EXPECT_EQ(row()->objectName(), "narration-" + sceneId(0));
    EXPECT_EQ(row()->voice(), "fable");
    EXPECT_EQ(row()->voiceChip()->text(), QStringLiteral("〰 ") + SceneNarrationRow::voiceLabel("fable"));
    EXPECT_TRUE(row()->makeButton()->isVisibleTo(body.get()));
    EXPECT_TRUE(row()->makeButton()->isEnabled());
    EXPECT_EQ(row()->makeButton()->text(), QStringLiteral("🗣 Vorlesen (Pummelwicht)"));

    row()->makeButton()->click();
    EXPECT_TRUE(row()->isBusy());
    EXPECT_TRUE(row()->spinner()->isVisibleTo(body.get()));
    EXPECT_FALSE(row()->voiceChip()->isEnabled());
    ASSERT_EQ(speaks.size(), 1u);
    EXPECT_EQ(speaks[0].text, markupToPlain(QStringLiteral("# Kapitel\nDer **Fuchs** schläft.")).trimmed());
    EXPECT_FALSE(speaks[0].text.contains(QLatin1Char('*')));
    const TtsVoiceOption& fable = AppConstants::ttsVoiceOption("fable");
    EXPECT_EQ(speaks[0].voice, fable.voice);
    EXPECT_EQ(speaks[0].instructions,
              SceneNarrationRow::instructionsFor("fable", false));
    // The instructions begin with the voice's own text, or with the standard instruction if the
    // voice has none.
    EXPECT_TRUE(speaks[0].instructions.startsWith(fable.instructions.value_or(TtsService::standardInstruction())));

    // Real sound data is needed here because the new narration is played and has to reach its end.
    speech.answer(soundEffectWav(SceneSound::chime));
    drain();
    drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(row()->isBusy());
    const std::optional<QString> file = book->sceneImages().sceneAudio(sceneId(0));
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(QFileInfo::exists(*file));
    EXPECT_EQ(snackText(), "Vorlesen erzeugt.");
    EXPECT_TRUE(row()->isPlaying()) << "a new narration plays at once";
    EXPECT_EQ(row()->playButton()->text(), QStringLiteral("⏹ Stopp"));
    // The player exists only after the first play, so the spy cannot be set up earlier. The wait
    // ends when the chime has run through, and the button then returns from stop to play.
    QSignalSpy done(row()->player(), &AppAudioPlayer::completed);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(row()->isPlaying());
    EXPECT_EQ(row()->playButton()->text(), QStringLiteral("▶ Abspielen"));
}

// The sounds are plain words, since only the handling of the files matters. Remaking writes a file
// under a new name and removes the old one, so the scene never keeps two. Deleting goes through
// with a single click: no confirmation is answered, yet the file and its entry are gone.
TEST_F(SceneTextToolsTest, RemakingLeavesOneFileAndDeletingAsksNothing)
{
    openBook();
    makeBody(0);
    row()->setVoice(QStringLiteral("gibt-es-nicht"));
    QFuture<void> first = row()->generate();
    EXPECT_EQ(speaks.back().voice, AppConstants::ttsVoiceOption("fable").voice) << "an unknown voice narrates as fable";
    speech.answer(QByteArray("eins"));
    await(first);
    const QString firstFile = *book->sceneImages().sceneAudio(sceneId(0));
    QFuture<void> second = row()->generate();
    speech.answer(QByteArray("zwei"));
    await(second);
    drain();
    const QString secondFile = *book->sceneImages().sceneAudio(sceneId(0));
    EXPECT_NE(firstFile, secondFile);
    EXPECT_FALSE(QFileInfo::exists(firstFile));
    EXPECT_TRUE(QFileInfo::exists(secondFile));
    EXPECT_TRUE(row()->remakeButton()->isVisibleTo(body.get()));

    row()->deleteButton()->click();
    drain();
    drain();
    QCoreApplication::processEvents();
    EXPECT_FALSE(book->sceneImages().sceneAudio(sceneId(0)).has_value());
    EXPECT_FALSE(QFileInfo::exists(secondFile));
    EXPECT_TRUE(row()->makeButton()->isVisibleTo(body.get()));
}

TEST_F(SceneTextToolsTest, AMarkupOnlyTextIsRefusedAndAFailureKeepsTheOldNarration)
{
    openBook();
    // Without its markup this text is blank, so the row refuses it before a speech request is
    // made.
    book->texts().updateSceneText(sceneId(0), QStringLiteral("**  **\n# "));
    makeBody(0);
    row()->makeButton()->click();
    EXPECT_TRUE(speaks.empty());
    EXPECT_EQ(snackText(), "Diese Szene hat keinen Text zum Vorlesen.");

    body->showScene(sceneId(1));
    // The failure has to end the busy state and show the error's message. Nothing is stored for
    // it, so scene 1 still has no narration. The wait itself completes normally because the row
    // handles the error.
    QFuture<void> run = row()->generate();
    speech.fail(std::make_exception_ptr(OpenAiException(401, QStringLiteral("Kein gültiger API-Key."))));
    await(run);
    QCoreApplication::processEvents();
    EXPECT_EQ(snackText(), "Kein gültiger API-Key.");
    EXPECT_FALSE(row()->isBusy());
    EXPECT_FALSE(book->sceneImages().sceneAudio(sceneId(1)).has_value());
}

TEST_F(SceneTextToolsTest, AnotherSceneGetsAFreshRowAndTheOldPlayerStops)
{
    openBook();
    await(book->details().setTtsVoice(QStringLiteral("nova")));
    makeBody(0);
    EXPECT_EQ(row()->voice(), "nova");
    QFuture<void> run = row()->generate();
    speech.answer(soundEffectWav(SceneSound::chime));
    await(run);
    drain();
    QPointer<SceneNarrationRow> first = row();
    ASSERT_TRUE(first->isPlaying());
    // Changes the voice of this row only. The book's own voice stays "nova", and the new row made
    // on returning to scene 0 starts from that.
    first->setVoice(QStringLiteral("onyx"));
    body->showScene(sceneId(1));
    // No events run between the switch and this check, so the old row must be deleted within
    // showScene and not later.
    EXPECT_TRUE(first.isNull()) << "the row goes with its scene, and its player with it";
    body->showScene(sceneId(0));
    EXPECT_EQ(row()->voice(), "nova") << "the chosen voice is not remembered";
    EXPECT_FALSE(row()->isPlaying());
    EXPECT_EQ(book->project().ttsVoice.value_or(QString()), "nova");
}

TEST_F(SceneTextToolsTest, TheVoiceMenuListsTheVoicesWhenItOpensWithTheCurrentOneTicked)
{
    openBook();
    makeBody(0);
    QMenu* menu = row()->voiceChip()->menu();
    ASSERT_NE(menu, nullptr);
    auto ticked = [menu] {
        QStringList ids;
        // The actions are read anew on each call, as the menu fills its list when it is about to
        // open. The ids sit in the data of the actions, apart from the visible labels.
        for (QAction* a : menu->actions())
            if (a->isChecked())
                ids << a->data().toString();
        return ids;
    };
    // The signal is sent by hand, which fills the menu without putting it on screen. The expected
    // list has one entry, so exactly one voice may be ticked.
    emit menu->aboutToShow();
    EXPECT_EQ(ticked(), QStringList{QStringLiteral("fable")});
    QAction* onyx = nullptr;
    for (QAction* a : menu->actions())
        if (a->data().toString() == QStringLiteral("onyx"))
            onyx = a;
    ASSERT_NE(onyx, nullptr);
    // Sends the menu's own signal with the chosen action, the route by which the row learns of a
    // choice.
    emit menu->triggered(onyx);
    EXPECT_EQ(row()->voice(), "onyx");
    EXPECT_EQ(row()->voiceChip()->text(), QStringLiteral("〰 ") + SceneNarrationRow::voiceLabel("onyx"));
    emit menu->aboutToShow();
    EXPECT_EQ(ticked(), QStringList{QStringLiteral("onyx")}) << "opened again, the menu ticks the new voice";
}

TEST_F(SceneTextToolsTest, ALockedBookHidesAnEmptyRowAndKeepsPlayForANarration)
{
    openBook();
    // The narration is saved before the book is locked, so that one scene has a narration and the
    // other has none. Locking blocks changes but not listening: play stays enabled while delete
    // and remake do not.
    QFuture<void> made = book->sceneImages().saveSceneNarrationBytes(sceneId(0), soundEffectWav(SceneSound::chime));
    await(made);
    await(book->saving().setLocked(true));
    makeBody(1);
    EXPECT_TRUE(row()->isHidden()) << "no narration, locked: no row";
    body->showScene(sceneId(0));
    EXPECT_TRUE(row()->playButton()->isVisibleTo(body.get()));
    EXPECT_TRUE(row()->playButton()->isEnabled());
    EXPECT_FALSE(row()->deleteButton()->isEnabled());
    EXPECT_FALSE(row()->remakeButton()->isEnabled());
}

TEST_F(SceneTextToolsTest, ScreenshotOfTheNarrationRow)
{
    // The look is set before any widget is made and stays in force until the picture has been
    // taken and checked.
    uicheck::ThemeScope look;
    openBook();
    // Saved before the body is made, so the row appears with its play controls instead of the
    // button for making a narration.
    await(book->sceneImages().saveSceneNarrationBytes(sceneId(0), soundEffectWav(SceneSound::chime)));
    makeBody(0);
    body->resize(900, 700);
    QWidget* card = body->textPane();
    saveWidgetShot(*card, "scene_text_tools");
    uicheck::expectUiClean(*card, "scene_text_tools");
}
