/*
 * Runs the AI picture tools and the lightbox edits with a fake image service that records its
 * requests, so that no real service is asked. A test stores a picture, scripts the answers to the
 * questions, awaits the action and lets the queued work finish. It then compares the recorded
 * calls, the number of stored versions and the snack bar text. The fixture sets the fake service
 * before it opens the book, and the window it creates carries both the lightbox and the messages.
 */
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_image_pane.h"
#include "screens/scene_editor/scene_image_tools.h"
#include "screens/scene_editor/scene_lightbox.h"

#include "models/book_setup.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/fake_ai_access.h"
#include "support/fake_image_generator.h"
#include "support/fake_scene_editor_host.h"
#include "support/scripted_scene_image_questions.h"
#include "widgets/snack_bar.h"
#include "widgets/text_fields.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Keeps the last match in child order, which stands for the newest message, and gives null when
// the window holds no snack bar.
const SnackBarView* lastSnackOf(QWidget* window)
{
    const SnackBarView* found = nullptr;
    for (const SnackBarView* view : window->findChildren<SnackBarView*>())
        found = view;
    return found;
}

} // namespace

/// The image tools and the lightbox edits against a counting fake image service.
class SceneImageAiTest : public BookEditorFixture {
protected:
    SceneImageAiTest()
    {
        imageGenerator = &images;
        openBook();
        window = new QWidget;
        window->resize(900, 700);
        window->show();
    }
    // This body runs before the members and the base fixture are destroyed, so the widgets under
    // the window go while the preferences, the access object and the book they point to still
    // exist.
    ~SceneImageAiTest() override
    {
        delete window;
        QCoreApplication::processEvents();
    }
    FakeAiAccess access{true, false};
    // Each call makes a fresh question script. It is held by shared pointer, so answers scripted
    // after the call also reach copies of these hooks.
    SceneImageHooks hooks()
    {
        SceneImageHooks h;
        h.access = &access;
        h.questions = std::make_shared<ScriptedSceneImageQuestions>();
        return h;
    }
    // On a scene without a picture this makes version 1, which is why the tests expect 2 after one
    // successful edit.
    void givePicture(int index = 0)
    {
        await(book->sceneImages().setSceneImageFromBytes(sceneId(index), FakeImageGenerator::png(40, 30), QStringLiteral("paste")));
        drain();
    }
    int versions(int index = 0) { return int(await(book->sceneImages().sceneImageVersions(sceneId(index))).result().size()); }
    /// Waits until the fake's answers and the book's writes are through.
    void settleAll()
    {
        // One pass may not be enough: an answer delivered by the event loop can start a write, and
        // a finished write can post new events.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            drain();
        }
    }
    QString snackText()
    {
        const SnackBarView* v = lastSnackOf(window);
        return v ? v->message() : QString();
    }

    FakeImageGenerator images;
    LayoutPrefs prefs;
    QWidget* window = nullptr;
};

TEST_F(SceneImageAiTest, ColouringAsksFirstAndAStoredPageIsANewVersion)
{
    givePicture();
    SceneImageHooks h = hooks();
    bool answer = false;
    // The reply is captured by reference, so setting the flag later changes the answer without
    // building new hooks.
    scriptedQuestions(h).coloring = [&answer](QWidget*) { return answer; };
    await(sceneimagetools::createColoringPage(window, *book, sceneId(0), h));
    EXPECT_TRUE(images.calls().empty()) << "a cancelled question makes no request";
    answer = true;
    await(sceneimagetools::createColoringPage(window, *book, sceneId(0), h));
    settleAll();
    // Two runs but one call: only the confirmed run reached the service. The assertion also guards
    // the index access below.
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, QStringLiteral("edit"));
    EXPECT_EQ(versions(), 2);
    EXPECT_EQ(snackText(), QStringLiteral("Ausmalbild erstellt."));
}

TEST_F(SceneImageAiTest, DrawingOnThePictureStoresOnlyAnAppliedResult)
{
    givePicture();
    SceneImageHooks h = hooks();
    // An empty value stands for a sketch that was left without applying it. The host reads it by
    // reference at each call, so the second run below gets a picture.
    std::optional<QByteArray> drawn;
    auto pad = std::make_shared<FakeSceneEditorHost>(std::set{SceneEditorHost::Screen::sketch});
    pad->drawing = [&] { return drawn; };
    h.host = pad;
    await(sceneimagetools::annotate(window, *book, sceneId(0), h));
    EXPECT_EQ(pad->sketchTitles.value(0), QStringLiteral("Bild annotieren"));
    EXPECT_EQ(versions(), 1);
    EXPECT_TRUE(snackText().isEmpty());
    drawn = FakeImageGenerator::png(40, 30, Qt::green);
    await(sceneimagetools::annotate(window, *book, sceneId(0), h));
    settleAll();
    EXPECT_EQ(versions(), 2);
    EXPECT_EQ(snackText(), QStringLiteral("Annotiertes Bild gespeichert."));
}

TEST_F(SceneImageAiTest, LightboxDetailEditSendsTheConfirmedPromptAndRetriesAFailure)
{
    givePicture();
    SceneImageHooks h = hooks();
    // The added mark shows that the text returned by the question is sent, not the prompt that was
    // offered to it.
    scriptedQuestions(h).detailPrompt = [](QWidget*, const QString& prompt) { return std::optional<QString>(prompt + " !"); };
    SceneLightbox* box = SceneLightbox::open(window, *book, sceneId(0), &prefs, nullptr, h);
    QCoreApplication::processEvents();
    // Scripts a failure for the first request only; the retry further down goes through and stores
    // version 2.
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Server überlastet")));
    box->detailBar()->setText(QStringLiteral("mehr Schnee"));
    await(box->applyEdit());
    settleAll();
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_TRUE(images.calls()[0].prompt.endsWith(QStringLiteral(" !")));
    // The detail is remembered and the field emptied although the request failed, so the retry
    // cannot depend on the text in the bar.
    EXPECT_EQ(box->detailHistory(), QStringList{QStringLiteral("mehr Schnee")});
    EXPECT_TRUE(box->detailBar()->text().isEmpty());
    EXPECT_EQ(versions(), 1) << "a failure changes the picture not";
    const SnackBarView* snack = lastSnackOf(window);
    ASSERT_TRUE(snack && snack->actionButton());
    snack->actionButton()->click();
    settleAll();
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].prompt, images.calls()[0].prompt) << "the retry sends the same prompt";
    EXPECT_EQ(versions(), 2);
}

TEST_F(SceneImageAiTest, LightboxAspectChangeAsksForTheApiSize)
{
    givePicture();
    SceneImageHooks h = hooks();
    scriptedQuestions(h).aspect = [](QWidget*) { return std::optional<std::pair<int, int>>(std::make_pair(16, 9)); };
    SceneLightbox* box = SceneLightbox::open(window, *book, sceneId(0), &prefs, nullptr, h);
    QCoreApplication::processEvents();
    await(box->reformatAspect());
    settleAll();
    ASSERT_EQ(images.calls().size(), 1u);
    // The expected size comes from the same helper with 16 and 9, so this checks that the chosen
    // ratio arrives and not how the size is spelled.
    EXPECT_EQ(images.calls()[0].size, apiSizeString(16, 9));
    EXPECT_EQ(versions(), 2);
}

TEST_F(SceneImageAiTest, LightboxFollowsTheBookAndOpensOnTheFirstSceneForAnUnknownId)
{
    SceneLightbox* box = SceneLightbox::open(window, *book, QStringLiteral("gone"), &prefs, nullptr, hooks());
    QCoreApplication::processEvents();
    EXPECT_EQ(box->index(), 0);
    EXPECT_TRUE(box->emptyLabel()->isVisibleTo(box));
    // The picture is stored while the lightbox is already open, so the box has to pick up the
    // change from the book by itself.
    givePicture();
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->emptyLabel()->isVisibleTo(box)) << "a new picture shows at once";
    EXPECT_TRUE(box->upscaleButton()->isVisibleTo(box));
    lock();
    QCoreApplication::processEvents();
    EXPECT_FALSE(box->upscaleButton()->isVisibleTo(box));
    EXPECT_FALSE(box->detailBar()->isVisibleTo(box));
}

TEST_F(SceneImageAiTest, TheEditorWiresItsPictureColumnToItsIllustrationFlow)
{
    SceneEditorEnv env;
    env.prefs = &prefs;
    env.spellDictionaryDir = temp.filePath(QStringLiteral("no-dictionaries"));
    // The environment is given no picture hooks here, so both flows checked below must be set by
    // the editor body.
    SceneEditorBody body(*book, sceneId(0), env);
    ASSERT_TRUE(body.imagePane());
    EXPECT_TRUE(bool(body.imagePane()->hooks().generate));
    EXPECT_TRUE(bool(body.imagePane()->hooks().draftRedraw));
}
