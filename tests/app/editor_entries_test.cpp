// The book editor's entries as the composed program offers them: the view is
// built with the openers the root view installs, never with test hooks.
#include "app/app_context.h"
#include "app/root_view.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "screens/book_editor/book_editor_view.h"
#include "screens/proofread/proofreading_screen.h"
#include "screens/book_editor/scene_list_view.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "screens/text_tools/prompt_coach_dialog.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"
#include "support/fake_image_generator.h"
#include "support/loopback_http.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "support/test_gate.h"
#include "widgets/modal_screen.h"
#include "widgets/preview_guide_dialog.h"
#include "utils/json.h"
#include "utils/timer_source.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QApplication>
#include <QDialog>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

/// Polls for the next modal dialog, notes its title and closes it unanswered.
void closeNextDialog(QString* title)
{
    // The timer hangs on the application and goes on after this function returns, so `title` must
    // stay valid until the dialog has been seen or the tries run out.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // The count is shared because it has to survive from one timeout to the next.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, title, tries] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog) {
            *title = dialog->windowTitle();
            // The title is taken first; rejecting counts as no answer, so the job behind the
            // question does not start.
            dialog->reject();
        }
        // Stops after the first dialog, or after 500 tries of 10 ms, about 5 seconds, so that a
        // dialog that never comes does not leave the timer running. `deleteLater` is used because
        // the timer is still inside its own timeout here.
        if (dialog || ++*tries >= 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace

// Gives each test an open book and a way to build the editor view from the app's own dependencies.
// A RootView must have been built on the same context before `editorOf` is called, because it
// installs the openers the entries depend on.
class EditorEntriesTest : public BookEditorFixture {
protected:

    /// The editor page's view as the shelf would build it from the app's deps.
    std::unique_ptr<BookEditorView> editorOf(AppContext& context)
    {
        BookEditorDeps deps = homeDepsOf(context).bookEditor;
        deps.cloud = context.cloud.get();
        auto view = std::make_unique<BookEditorView>(*book, deps, false, false);
        // Wide enough for the scene list and the scene editor side by side, which the coach test
        // relies on.
        view->resize(1500, 950);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
};

TEST_F(EditorEntriesTest, TheSearchBarRunsTheBookJobsAndTheSceneListPdf)
{
    uicheck::ThemeScope look;
    openBook();
    // A picture far below print resolution: the upscale button is offered.
    await(book->sceneImages().setSceneImageFromBytes(sceneId(0), FakeImageGenerator::png(20, 10), QStringLiteral("paste")));
    AppContext context;
    // Built for its effect on the context: the openers are installed here, before the view asks
    // for them.
    RootView root(context);
    auto view = editorOf(context);
    auto* list = view->findChild<SceneListView*>();
    ASSERT_NE(list, nullptr);
    // The button may appear only after further events, so its visibility is waited for.
    EXPECT_TRUE(pumpUntil([list] { return list->upscaleButton()->isVisible(); }));
    EXPECT_EQ(list->upscaleButton()->toolTip(), QStringLiteral("Alle Bilder auf 300 dpi hochrechnen"));
    EXPECT_TRUE(list->printQualityButton()->isVisible());
    EXPECT_EQ(list->printQualityButton()->toolTip(), QStringLiteral("Bilder in Druckqualität berechnen"));
    EXPECT_TRUE(list->sceneListPdfButton()->isVisible());
    EXPECT_EQ(list->sceneListPdfButton()->toolTip(), QStringLiteral("Szenenliste als PDF"));
    saveWidgetShot(*list->searchBar(), "scene_search_bar");
    uicheck::expectUiClean(*list->searchBar(), "scene_search_bar");

    QString asked;
    // Armed before the click, so the poll is already running whenever the question appears.
    closeNextDialog(&asked);
    list->upscaleButton()->click();
    pumpUntil([&asked] { return !asked.isEmpty(); });  // the click returns with the question open
    EXPECT_EQ(asked, QStringLiteral("Auf 300 dpi hochrechnen?"));
    // The old title has to go, or the next wait would end at once without a second dialog.
    asked.clear();
    closeNextDialog(&asked);
    list->sceneListPdfButton()->click();
    pumpUntil([&asked] { return !asked.isEmpty(); });  // the options open once the click has returned
    EXPECT_FALSE(asked.isEmpty()) << "the scene list's options come first";

    // A locked book holds the picture jobs back.
    await(book->saving().setLocked(true));
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->upscaleButton()->isEnabled());
    EXPECT_FALSE(list->printQualityButton()->isEnabled());
    // The PDF only reads the book, so the lock does not hold it back.
    EXPECT_TRUE(list->sceneListPdfButton()->isEnabled());
}

TEST_F(EditorEntriesTest, TheEmbeddedSceneEditorOffersTheCoach)
{
    uicheck::ThemeScope look;
    openBook();
    AppContext context;
    RootView root(context);
    auto view = editorOf(context);
    // Without the split there would be no embedded editor to look into.
    ASSERT_TRUE(view->showsSplit());
    ASSERT_NE(view->sceneEditor(), nullptr);
    auto* coach = view->sceneEditor()->findChild<QAbstractButton*>(QStringLiteral("sceneIdeaCoach"));
    ASSERT_NE(coach, nullptr);
    EXPECT_TRUE(pumpUntil([coach] { return coach->isVisible(); }));
    saveWidgetShot(*view, "editor_with_coach");
    uicheck::expectUiClean(*view, "editor_with_coach");

    // The coach opens without waiting: the click returns with it open.
    coach->click();
    bool opened = false;
    // The wait doubles as the clean-up: the first coach found is noted and closed. Once `opened`
    // is set later calls return early, so no dialog is closed twice.
    pumpUntil([&opened] {
        if (opened)
            return true;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<PromptCoachDialog*>(w)) {
                opened = true;
                // The coach may sit in a modal screen inside the window or in a dialog of its own,
                // and each is closed in its own way.
                if (ModalScreen* modal = ModalScreen::of(dialog))
                    modal->finish();
                else if (auto* d = qobject_cast<QDialog*>(dialog->window()))
                    d->reject();
                return true;
            }
        return false;
    });
    EXPECT_TRUE(opened);
}

TEST_F(EditorEntriesTest, TheCoverDialogsImageMoodRowsOpenTheBlockGuides)
{
    uicheck::ThemeScope look;
    openBook();
    AppContext context;
    RootView root(context);
    root.resize(1400, 950);
    root.show();
    ASSERT_TRUE(context.navigator.offers<CoverDesignRoute>());
    bool picked = false;
    // Queued before the route is opened, so it runs from the event loop while the awaited call
    // below is still waiting for the dialog to close.
    QTimer::singleShot(0, [&picked] {
        QWidget* dialog = nullptr;
        // The dialog is found through its visible scene panel, whose window is taken as the root
        // for the searches that follow.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName().endsWith(QStringLiteral("ScenePanel")) && w->isVisible())
                dialog = w->window();
        ASSERT_NE(dialog, nullptr);
        auto* toggle = dialog->findChild<QToolButton*>(QStringLiteral("coverSceneToggle"));
        ASSERT_NE(toggle, nullptr);
        // The image mood rows, and with them the help button, are reached through this toggle.
        toggle->click();
        auto* help = dialog->findChild<QToolButton*>(QStringLiteral("coverScenePerspective_Help"));
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->text(), QStringLiteral("?"));
        if (auto* panel = dialog->findChild<QWidget*>(QStringLiteral("coverScenePanel"))) {
            saveWidgetShot(*panel, "cover_image_mood_help");
            uicheck::expectUiClean(*panel, "cover_image_mood_help");
        }
        // The guide runs over the dialog; its second card is "portrait".
        QTimer::singleShot(0, [] {
            // Queued before the help button is clicked, so the choice is made whether the click
            // blocks on the guide or returns with it open. `choose` counts from 0, so 1 is the
            // second card.
            for (QWidget* w : QApplication::allWidgets())
                if (auto* guide = qobject_cast<PreviewGuideScreen*>(w))
                    guide->choose(1);
        });
        help->click();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        auto* chip = dialog->findChild<QToolButton*>(QStringLiteral("coverScenePerspective_portrait"));
        ASSERT_NE(chip, nullptr);
        // Noted before the dialog closes, since its chips may go with it.
        picked = chip->isChecked();
        // Closing the modal screens ends the cover dialog, which the awaited call below is waiting
        // for.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* modal = qobject_cast<ModalScreen*>(w))
                modal->finish(false);
    });
    await(context.navigator.open(&root, CoverDesignRoute{book.get(), false}));
    EXPECT_TRUE(picked);
}

TEST_F(EditorEntriesTest, AProofreadingFindingOpensItsSceneAtTheQuote)
{
    openBook();
    // The AI's answer to every page: one spelling finding in the first scene.
    LoopbackHttpServer server;
    // The findings are JSON carried as text inside the reply's `content`, so they are parsed
    // separately from the reply around them. The scene index counts from 1, which makes this
    // finding belong to "Szene 1".
    const QByteArray answer = QByteArray::fromStdString(json::dumpUtf8(Json{
        {"choices", Json::array({Json{{"message", Json{{"content", R"({"findings":[{"scene_index":1,"category":"spelling",
            "severity":"high","quote":"ext A","comment":"Tippfehler","suggestion":""}]})"}}}}})}}));
    server.setHandler([answer](const RecordedHttpRequest&, QTcpSocket* socket) {
        LoopbackHttpServer::answer(socket, 200, answer);
    });
    AppContext context;
    // The client talks to the local server, and it is in place before the RootView is built on
    // this context.
    context.openAi = std::make_unique<OpenAiClient>([] { return std::make_unique<QNetworkAccessManager>(); },
                                                    server.baseUrl(), TimerSource::system());
    // The key comes as a future that is already finished, so a request need not wait for a key
    // store.
    context.openAi->setApiKeyProvider(
        [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("sk-test"))); });
    context.storyTools = std::make_unique<StoryToolsService>(*context.openAi);
    RootView root(context);
    root.resize(1400, 950);
    root.show();
    // -1 cannot be a real position, so a callback that ends early is not mistaken for a selection
    // at the start.
    int selectionStart = -1;
    QString selected;
    bool finished = false;
    QTimer::singleShot(0, [&] {
        ProofreadingScreen* screen = root.window()->findChild<ProofreadingScreen*>();
        ASSERT_NE(screen, nullptr);
        // Leaves only spelling switched on, the category of the prepared finding.
        for (ProofCategory c : screen->categories())
            if (c != ProofCategory::spelling)
                screen->toggleCategory(c);
        screen->run();
        // The result arrives over HTTP, so the event loop has to run before the findings show.
        ASSERT_TRUE(pumpUntil([screen] { return screen->view() == ProofreadingScreen::View::results; }));
        QPushButton* open = nullptr;
        for (QPushButton* b : screen->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Szene 1"))
                open = b;
        ASSERT_NE(open, nullptr);
        // The scene opens over the findings and the click returns at once.
        open->click();
        auto* page = root.window()->findChild<SceneEditorScreen*>();
        ASSERT_NE(page, nullptr);
        // The quote is selected some time after the page appears; reading the cursor at once could
        // miss it.
        pumpUntil([page] { return page->body()->textPane()->textEdit()->textCursor().hasSelection(); });
        const QTextCursor cursor = page->body()->textPane()->textEdit()->textCursor();
        selectionStart = cursor.selectionStart();
        selected = cursor.selectedText();
        // The scene lies over the findings, so it is closed first.
        ModalScreen::of(page)->finish();
        ModalScreen::of(screen)->finish();
        // Set last, so an assertion that leaves the callback early also makes the wait below fail.
        finished = true;
    });
    // The findings open and the call returns at once; the event loop runs them.
    context.navigator.open(&root, ProofreadingRoute{book.get()});
    ASSERT_TRUE(spinEventsUntil([&] { return finished; }));
    // Delivers the pending deletions now, while the root view, the context and the book they may
    // refer to still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(selected, QStringLiteral("ext A"));
    // The quote leaves out the first letter of "Text A", so the selection starts at 1, not 0.
    EXPECT_EQ(selectionStart, 1);
}
