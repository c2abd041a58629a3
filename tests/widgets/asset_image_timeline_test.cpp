/*
 * Drives the version history strip of a book's cover slots, with scripted dialogs and a fake image
 * generator standing in for the user and the service. A test stores versions and names the current
 * file, opens the book and then builds a strip, which fills its tiles once the list has loaded.
 * Refining, upscaling and reformatting run through free functions on the same book. A change to
 * the book makes the strip read its list again, so checks wait for the queued work to settle
 * before they look at tiles, stored rows, prompts or snack bar texts.
 */
#include "widgets/asset_image_timeline.h"

#include "data/app_database.h"
#include "providers/book_editor/book_editor_asset_fixture.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "services/settings/layout_prefs.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/fake_ai_access.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/confirm_dialog.h"
#include "widgets/image_timeline.h"
#include "widgets/prompt_dialog.h"
#include "widgets/resizable_views.h"
#include "widgets/snack_bar.h"
#include "widgets/upscale_asset_action.h"

#include <QApplication>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Kept at namespace level because its address is handed out and it has to outlive the windows that
// use it. The refused access in the reformat test differs in the first flag alone.
const FakeAiAccess stripAllowedAi{true, true};

} // namespace

namespace {

/// Answers the delete question yes at once (or holds it open), keeps what
/// the viewer was opened with, and fails the test on a reported error.
class ScriptedStripDialogs : public AssetTimelineDialogs {
public:
    // Version numbers passed to askDelete, recorded just for questions answered at once; a held
    // question leaves no entry here.
    std::vector<int> asked;
    bool holdAnswer = false;
    // Null until a held question arrives, so a non-null value proves that the strip got as far as
    // asking. It has to stay a member: destroying an unfinished QPromise cancels its future.
    std::shared_ptr<QPromise<bool>> pending;
    QString viewerFile;
    ImageViewerOptions viewer;

    QFuture<bool> askDelete(QWidget*, int number) override
    {
        if (!holdAnswer) {
            asked.push_back(number);
            return QtFuture::makeReadyFuture(true);
        }
        // A new promise for each held question. The test finishes it later by adding the result
        // and calling finish().
        pending = std::make_shared<QPromise<bool>>();
        pending->start();
        return pending->future();
    }
    void openViewer(QWidget*, const QString& file, ImageViewerOptions o) override
    {
        viewerFile = file;
        // The options hold callbacks, so they are kept beyond this call and a test can invoke
        // isBusy() or currentFile() afterwards. The next opening replaces them.
        viewer = std::move(o);
    }
    void reportError(std::exception_ptr e) override
    {
        // Rethrowing is how the text gets out of an exception_ptr. ADD_FAILURE marks the test as
        // failed but lets it run on.
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            ADD_FAILURE() << ex.what();
        }
    }
};

} // namespace

// Surrounds the strip with settings, layout prefs, scripted dialogs and a visible window. The
// helpers cover the usual path: addVersion, makeCurrent, open, strip, an action, then settle
// before checking.
class AssetStripTest : public BookEditorAssetFixture {
protected:
    void SetUp() override
    {
        prefs.load(QString());
        // Managed AI counts as available by default. The viewer test binds other answers while it
        // runs, to see which actions disappear.
        settings.bindManagedAi([] { return std::optional<bool>(true); });
        new AiAccessScope(stripAllowedAi, &window);
        window.resize(900, 700);
        window.show();
        // The environment holds pointers, so a setting changed later through the fixture's own
        // members reaches the code under test without building it anew.
        env.prefs = &prefs;
        env.settings = &settings;
    }

    /// A stored cover version (oldest first when called in order).
    AssetImageVersion addVersion(const QString& bookId, QColor colour, const QString& source = "generate",
                                 int side = 64)
    {
        // The picture is a square in one colour. The side matters where pixels are measured: 1024
        // for the upscale and 200 for the reformat test, while 64 does elsewhere.
        return repo.addAssetImageVersion(bookId, QStringLiteral("cover"), FakeImageGenerator::png(side, side, colour),
                                         source);
    }
    // The current picture is recorded by file name, not by version id. That is why a book can
    // point at a file that has no version row, the case of the adoption test.
    void makeCurrent(const QString& bookId, const QString& fileName)
    {
        changeBook(bookId, [&](Project& p) { p.coverImageFile = fileName; });
    }
    // The strip is a child of the window, which deletes it at the end; a test that needs it gone
    // sooner deletes it itself. It comes back with its first list already loaded, so tiles can be
    // read at once.
    AssetImageTimeline* strip(const QString& slot = "cover")
    {
        auto* s = new AssetImageTimeline(*book, slot, env, &dialogs, &window);
        s->resize(600, 320);
        s->show();
        waitLoaded(s);
        return s;
    }
    // Has to be called before the signal it waits for is sent, since an earlier one goes
    // unnoticed. The connection is cut at the end because the lambda refers to a local variable
    // that is gone after the return.
    void waitLoaded(AssetImageTimeline* s)
    {
        bool done = false;
        QMetaObject::Connection c = QObject::connect(s, &AssetImageTimeline::loaded, [&] { done = true; });
        pumpUntil([&] { return done; });
        QObject::disconnect(c);
    }
    /// Lets the book's queued work and the strip's reload settle.
    void settle(AssetImageTimeline*)
    {
        // The write, the change it announces, then the list read it starts.
        drain();
        drain();
        drain();
        QApplication::processEvents();
    }
    /// A 300 wide strip over `count` cover versions, the newest current.
    AssetImageTimeline* narrowStripOf(int count)
    {
        const QString id = createBook();
        AssetImageVersion last;
        // Hues are 30 apart, so eight versions reach 210. The count must stay at 12 or below,
        // because a thirteenth would ask for hue 360, beyond what fromHsv accepts.
        for (int i = 0; i < count; ++i)
            last = addVersion(id, QColor::fromHsv(30 * i, 200, 200));
        makeCurrent(id, last.fileName);
        open(id);
        AssetImageTimeline* s = strip();
        // strip() leaves a width of 600. Narrowing it and running the event loop lets the layout
        // and the scroll range follow before a test reads them.
        s->resize(300, 320);
        QApplication::processEvents();
        return s;
    }
    QString snackText()
    {
        // Without a snack bar on show the text is empty, so a test can compare it without a null
        // check.
        SnackBarView* v = SnackHost::of(&window)->current();
        return v ? v->message() : QString();
    }

    // Declared in order of use: the service is built on the database and the store, and the
    // provider on the service.
    std::unique_ptr<AppDatabase> settingsDb = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settingsService{*settingsDb, store};
    SettingsProvider settings{settingsService};
    LayoutPrefs prefs;
    CoverActionEnv env;
    ScriptedStripDialogs dialogs;
    // Declared after the dialogs, environment, prefs and settings, hence destroyed before them.
    // Strips still alive as its children go while the objects they were given exist.
    QWidget window;
    // Short names for the dialog's fields. They have to follow the dialogs member, which they are
    // bound to.
    std::vector<int>& asked = dialogs.asked;
    QString& viewerFile = dialogs.viewerFile;
    ImageViewerOptions& viewer = dialogs.viewer;
};

// Tile indexes run from the newest, numbers from the oldest: with three versions tile 0 is v3 and
// tile 2 is v1. The tile also shows a label for the stored source, here for "paste" and
// "generate".
TEST_F(AssetStripTest, NumbersNewestFirstAndATapMakesAVersionCurrent)
{
    const QString id = createBook();
    const AssetImageVersion v1 = addVersion(id, Qt::red);
    addVersion(id, Qt::green);
    const AssetImageVersion v3 = addVersion(id, Qt::blue, "paste");
    makeCurrent(id, v3.fileName);
    open(id);
    AssetImageTimeline* s = strip();
    ASSERT_EQ(s->count(), 3);
    EXPECT_EQ(s->tile(0)->numberLabel()->text(), "v3");
    EXPECT_EQ(s->tile(1)->numberLabel()->text(), "v2");
    EXPECT_EQ(s->tile(2)->numberLabel()->text(), "v1");
    EXPECT_TRUE(s->tile(0)->flags().active);
    EXPECT_FALSE(s->tile(2)->flags().active);
    EXPECT_EQ(s->tile(0)->sourceLabel()->text(), "Datei/Einfügen");
    EXPECT_EQ(s->tile(1)->sourceLabel()->text(), "Generiert");
    EXPECT_EQ(s->countLabel()->text(), "3");
    EXPECT_FALSE(s->adoptionDone()) << "the current picture has its row";

    // Tile 2 is v1, the oldest. Making it current moves the active mark but not the tile, so the
    // same index is checked afterwards.
    s->tapTile(2);
    settle(s);
    EXPECT_EQ(book->project().coverImageFile, v1.fileName);
    EXPECT_TRUE(s->tile(2)->flags().active);
}

// deleteVersion takes a tile index while the question gets the version number: index 0 of three
// asks about 3. Once v3 is gone, v2 moves up to index 0, keeps its number and becomes the current
// picture.
TEST_F(AssetStripTest, DeletingTheCurrentNewestMakesTheNextCurrent)
{
    const QString id = createBook();
    addVersion(id, Qt::red);
    const AssetImageVersion v2 = addVersion(id, Qt::green);
    const AssetImageVersion v3 = addVersion(id, Qt::blue);
    makeCurrent(id, v3.fileName);
    open(id);
    AssetImageTimeline* s = strip();
    s->deleteVersion(0);
    settle(s);
    EXPECT_EQ(asked, std::vector<int>{3});
    ASSERT_EQ(s->count(), 2);
    EXPECT_EQ(book->project().coverImageFile, v2.fileName);
    EXPECT_EQ(s->tile(0)->numberLabel()->text(), "v2");
}

// The answer arrives after its strip was destroyed. The promise lives in the dialogs object, so it
// can still be fulfilled, and the continuation must then leave rows and project alone.
TEST_F(AssetStripTest, AYesAfterTheStripWentAwayDeletesNothing)
{
    const QString id = createBook();
    addVersion(id, Qt::red);
    const AssetImageVersion v2 = addVersion(id, Qt::green);
    makeCurrent(id, v2.fileName);
    dialogs.holdAnswer = true;
    open(id);
    AssetImageTimeline* s = strip();
    s->deleteVersion(0);
    ASSERT_TRUE(dialogs.pending) << "the question is open";
    delete s;
    dialogs.pending->addResult(true);
    dialogs.pending->finish();
    // Gives work queued by the late answer a chance to run; without it a wrong deletion could slip
    // past the checks below.
    QApplication::processEvents();
    EXPECT_EQ(repo.loadAssetImageVersions(id, QStringLiteral("cover")).size(), 2u);
    EXPECT_EQ(book->project().coverImageFile, v2.fileName);
}

TEST_F(AssetStripTest, AnOrphanCurrentPictureIsAdoptedOnceAfterTheFrame)
{
    const QString id = createBook();
    // A current cover that no version row carries.
    const QString dir = repo.imagesDirectory(id);
    // QFile creates a missing file but not a missing directory.
    QDir().mkpath(dir);
    QFile f(dir + "/cover_alt.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FakeImageGenerator::png(32, 32, Qt::yellow));
    f.close();
    makeCurrent(id, "cover_alt.png");
    open(id);

    // Built by hand instead of through strip(), which would use up the first loaded signal. The
    // lambda below has to be connected before that signal to see how many rows exist at that
    // moment.
    auto* first = new AssetImageTimeline(*book, "cover", env, &dialogs, &window);
    // 99 means not recorded yet. Loads after the first leave the value alone, so the row added by
    // the adoption cannot overwrite the 0.
    size_t rowsAtLoad = 99;
    QObject::connect(first, &AssetImageTimeline::loaded, [&] {
        if (rowsAtLoad == 99)
            rowsAtLoad = versions("cover").size();
    });
    waitLoaded(first);
    EXPECT_EQ(rowsAtLoad, 0u) << "adoption waits for the frame";
    EXPECT_TRUE(first->adoptionDone());
    // The new row reaches the tiles by a later load, so the count is waited for rather than read
    // directly.
    pumpUntil([&] { return first->count() == 1; });
    ASSERT_EQ(versions("cover").size(), 1u);
    EXPECT_EQ(versions("cover")[0].source, "import");
    // Compared with the file name in the row instead of the literal used above, so the check holds
    // whichever name the adopted version carries.
    EXPECT_EQ(book->project().coverImageFile, versions("cover")[0].fileName);

    // A second strip state on the slot finds the row and adds none.
    AssetImageTimeline* second = strip();
    // Leaves time for a second adoption, had one been started, before its absence is checked.
    drain();
    QApplication::processEvents();
    // The flag belongs to one strip, not to the slot: the second strip found a matching row and
    // had nothing to adopt.
    EXPECT_FALSE(second->adoptionDone());
    EXPECT_EQ(versions("cover").size(), 1u);
    EXPECT_EQ(second->count(), 1);
}

// The project holds a single template id, so pinning v1 replaces v2 without an unpin step. A
// further toggle on the pinned version clears the id to nullopt.
TEST_F(AssetStripTest, ThePinMovesAndATapOnThePinnedOneRemovesIt)
{
    const QString id = createBook();
    const AssetImageVersion v1 = addVersion(id, Qt::red);
    const AssetImageVersion v2 = addVersion(id, Qt::green);
    makeCurrent(id, v2.fileName);
    open(id);
    AssetImageTimeline* s = strip();
    s->toggleTemplate(0); // v2
    settle(s);
    EXPECT_EQ(book->project().coverTemplateVersionId, v2.id);
    EXPECT_TRUE(s->tile(0)->flags().templ);
    EXPECT_EQ(s->tile(0)->templateButton()->toolTip(),
              "Inhalts-Vorlage (die nächste Erzeugung hält sich hauptsächlich an dieses Bild)");
    s->toggleTemplate(1); // v1 takes the pin
    settle(s);
    EXPECT_EQ(book->project().coverTemplateVersionId, v1.id);
    EXPECT_FALSE(s->tile(0)->flags().templ);
    s->toggleTemplate(1);
    settle(s);
    EXPECT_EQ(book->project().coverTemplateVersionId, std::nullopt);
    // Checks the stored book as well, since the open project alone would not show that the removal
    // was saved.
    EXPECT_EQ(storedBook().coverTemplateVersionId, std::nullopt);

    // The style reference is looked up by file name, whereas the pin above is a version id. The
    // tile reports it in another flag too.
    s->toggleStyleReference(1);
    settle(s);
    EXPECT_TRUE(book->references().isStyleReference(v1.fileName));
    EXPECT_TRUE(s->tile(1)->flags().original);
}

// Both conditions have to hold. The pair 229 and 230 with two versions pins the exact width limit,
// and a single version at 400 shows that width alone is not enough.
TEST_F(AssetStripTest, ArrowsNeedTwoVersionsAndAWideEnoughHeader)
{
    struct Case {
        int versions;
        int width;
        bool arrows;
    };
    for (const Case c : {Case{1, 400, false}, Case{2, 229, false}, Case{2, 230, true}, Case{3, 600, true}}) {
        const QString id = createBook();
        AssetImageVersion last;
        for (int i = 0; i < c.versions; ++i)
            last = addVersion(id, QColor::fromHsv(40 * i, 200, 200));
        makeCurrent(id, last.fileName);
        // From the second case on a book is still open and is disposed of before the next one
        // takes its place. In the first case there is none.
        if (book)
            await(book->dispose());
        open(id);
        AssetImageTimeline* s = strip();
        s->resize(c.width, 320);
        QApplication::processEvents();
        // isVisibleTo asks whether the arrows would show if the strip did, so the answer does not
        // depend on the window.
        EXPECT_EQ(s->arrows()->isVisibleTo(s), c.arrows) << c.versions << " / " << c.width;
        // The strip was built on this case's book, so it goes before the next round disposes of
        // that book.
        delete s;
    }
}

TEST_F(AssetStripTest, TheVerticalWheelScrollsSidewaysWithinTheRange)
{
    uicheck::ThemeScope look;
    AssetImageTimeline* s = narrowStripOf(8);
    QWidget* viewport = s->scrollArea()->viewport();
    // Sends an event with an angle delta and no pixel delta straight to the viewport. sendEvent
    // returns after delivery, so the scroll value can be read on the next line.
    const auto wheel = [&](QPoint angle) {
        QWheelEvent e(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    // The range must reach past 170, the largest value expected below, or clamping at the far end
    // would distort the sums.
    ASSERT_GT(s->scrollBar()->maximum(), 200);
    // A negative delta scrolls forward by its own amount: 0 + 120 = 120, then 120 + 50 = 170. The
    // last step would give 170 - 1200 = -1030 and stops at 0.
    wheel(QPoint(0, -120));
    EXPECT_EQ(s->scrollBar()->value(), 120);
    wheel(QPoint(-50, 0)); // the horizontal delta when there is no vertical one
    EXPECT_EQ(s->scrollBar()->value(), 170);
    wheel(QPoint(0, 1200));
    EXPECT_EQ(s->scrollBar()->value(), 0) << "clamped";
    saveWidgetShot(*s, "asset_image_timeline");
    uicheck::expectUiClean(*s, "asset_image_timeline");
}

// An action is offered when its callback is set, so an empty function means not offered. For the
// current version upscaling stays available without AI and on a locked book, while refining and
// reformatting need AI and an unlocked book.
TEST_F(AssetStripTest, TheViewerOffersItsActionsOnlyForTheCurrentVersion)
{
    const QString id = createBook();
    const AssetImageVersion v1 = addVersion(id, Qt::red);
    const AssetImageVersion v2 = addVersion(id, Qt::green);
    makeCurrent(id, v2.fileName);
    changeBook(id, [](Project& p) { p.pageFormat = "a4"; });
    open(id);
    AssetImageTimeline* s = strip();
    s->openViewer(0);
    EXPECT_EQ(viewerFile, *book->fileForName(v2.fileName));
    EXPECT_TRUE(viewer.onUpscale && viewer.onRefine && viewer.onReformat);
    EXPECT_EQ(viewer.busyLabel, "Bild wird verfeinert …");
    // The portrait a4 page set above is 210 by 297 mm; the viewer gets the print size from the
    // book's page format.
    EXPECT_EQ(viewer.printWidthMm, 210);
    EXPECT_EQ(viewer.printHeightMm, 297);
    EXPECT_FALSE(viewer.isBusy());
    EXPECT_EQ(viewer.currentFile(), book->fileForName(v2.fileName));

    s->openViewer(1);
    EXPECT_EQ(viewerFile, *book->fileForName(v1.fileName));
    EXPECT_FALSE(viewer.onUpscale || viewer.onRefine || viewer.onReformat) << "an older version is only looked at";

    settings.bindManagedAi([] { return std::optional<bool>(false); });
    s->openViewer(0);
    EXPECT_TRUE(viewer.onUpscale);
    EXPECT_FALSE(viewer.onRefine || viewer.onReformat) << "without AI";

    // AI is switched on again first, so that the lock alone accounts for the missing actions.
    settings.bindManagedAi([] { return std::optional<bool>(true); });
    await(book->saving().setLocked(true));
    settle(s);
    s->openViewer(0);
    EXPECT_TRUE(viewer.onUpscale);
    EXPECT_FALSE(viewer.onRefine || viewer.onReformat) << "on a locked book";
    // On a locked book the tile has no such buttons at all; they are null, not disabled.
    EXPECT_EQ(s->tile(0)->deleteButton(), nullptr);
    EXPECT_EQ(s->tile(0)->templateButton(), nullptr);
}

TEST_F(AssetStripTest, RefineShowsThePromptDialogUnlessQuickGenerationIsOn)
{
    const QString id = createBook();
    const AssetImageVersion v1 = addVersion(id, Qt::red);
    makeCurrent(id, v1.fileName);
    open(id);
    const QString built = prompts.editInstructionPrompt("mehr Schnee");

    QString title, confirmLabel, shownPrompt;
    // Queued before the call because the dialog opens inside it, and the test itself is stuck in
    // await until someone answers. The timer fires once the event loop runs.
    QTimer::singleShot(0, [&] {
        PromptDialog* d = window.findChild<PromptDialog*>();
        // A failed ASSERT inside a lambda leaves the lambda alone; the test body carries on after
        // it.
        ASSERT_TRUE(d);
        title = d->title();
        confirmLabel = d->confirmButton()->text();
        shownPrompt = d->text();
        // The replaced text lets the check below tell the edited prompt from the built one.
        d->field()->setPlainText("Ein geänderter Wunsch");
        d->confirm();
    });
    await(refineCoverAsset(&window, *book, "cover", "mehr Schnee", env));
    EXPECT_EQ(title, "Detail bearbeiten");
    EXPECT_TRUE(confirmLabel.endsWith("Anwenden")) << confirmLabel.toStdString();
    EXPECT_EQ(shownPrompt, built);
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].kind, "edit");
    EXPECT_EQ(images.calls()[0].prompt, "Ein geänderter Wunsch");
    ASSERT_EQ(versions("cover").size(), 2u);
    EXPECT_EQ(versions("cover")[0].source, "edit");

    // Cancelled: nothing is sent.
    QTimer::singleShot(0, [&] {
        if (PromptDialog* d = window.findChild<PromptDialog*>())
            d->cancel();
    });
    await(refineCoverAsset(&window, *book, "cover", "mehr Schnee", env));
    EXPECT_EQ(images.calls().size(), 1u);

    settings.setQuickGenerate(true);
    // A closed dialog can stay a child of the window until its deferred deletion runs. Flushing
    // those deletions makes sure that a dialog found after the next call would be a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.findChild<PromptDialog*>(), nullptr);
    await(refineCoverAsset(&window, *book, "cover", "mehr Schnee", env));
    EXPECT_EQ(window.findChild<PromptDialog*>(), nullptr) << "no dialog with quick generation";
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].kind, "edit");
    EXPECT_EQ(images.calls()[1].prompt, built);
    EXPECT_EQ(versions("cover").size(), 3u);

    // The back cover has no picture yet: the edit makes one.
    await(refineCoverAsset(&window, *book, "back", "mehr Schnee", env));
    // The slots keep separate histories: the new row belongs to "back", and the three versions of
    // "cover" stay as they were.
    EXPECT_EQ(versions("back").size(), 1u);
    EXPECT_EQ(versions("cover").size(), 3u);
}

TEST_F(AssetStripTest, AFailedRefineOffersARetryWithTheSamePrompt)
{
    const QString id = createBook();
    const AssetImageVersion v1 = addVersion(id, Qt::red);
    makeCurrent(id, v1.fileName);
    open(id);
    settings.setQuickGenerate(true);
    // The scripted failure is used up by the first call, so the retry gets a picture and the
    // version count can reach 2.
    images.script(FakeImageGenerator::Outcome::failed("Server überlastet"));
    await(refineCoverAsset(&window, *book, "cover", "rote Mütze", env));
    SnackBarView* snack = SnackHost::of(&window)->current();
    ASSERT_TRUE(snack);
    EXPECT_TRUE(snack->message().contains("Server überlastet")) << snack->message().toStdString();
    ASSERT_TRUE(snack->actionButton());
    ASSERT_EQ(snack->actionButton()->text(), "Wiederholen");
    snack->actionButton()->click();
    // A click returns no future to await, so the test pumps events until the second version is
    // stored.
    pumpUntil([&] { return versions("cover").size() == 2; });
    ASSERT_EQ(images.calls().size(), 2u);
    EXPECT_EQ(images.calls()[1].prompt, images.calls()[0].prompt);
}

// The long side of a4 is 297 mm, and 297 / 25.4 × 300 = 3507.9, rounded to 3508 px. The square
// picture gets that length on both sides.
TEST_F(AssetStripTest, UpscaleOfASquareCoverOnA4ThenTheInfoMessage)
{
    const QString id = createBook();
    const AssetImageVersion v1 = addVersion(id, Qt::red, "generate", 1024);
    makeCurrent(id, v1.fileName);
    changeBook(id, [](Project& p) { p.pageFormat = "a4"; });
    open(id);

    // The first time asks, with the texts of the question.
    QString title, confirmLabel;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        title = d->windowTitle();
        confirmLabel = d->confirmButton()->text();
        // The ticked box is remembered in the prefs handed to the call, which is why the second
        // upscale runs with no timer to answer a question.
        d->dontAskBox()->setChecked(true);
        d->confirmButton()->click();
    });
    await(confirmAndUpscaleAsset(&window, *book, "cover", &prefs));
    EXPECT_EQ(title, "Auf 300 dpi hochrechnen?");
    EXPECT_EQ(confirmLabel, "Hochrechnen");
    EXPECT_EQ(snackText(), "Bild auf 3508×3508 px hochgerechnet (300 dpi).");
    ASSERT_EQ(versions("cover").size(), 2u);
    EXPECT_EQ(versions("cover")[0].source, "upscale");
    EXPECT_EQ(QImageReader(*book->fileForName(book->project().coverImageFile)).size(), QSize(3508, 3508));

    // Remembered: no question, and the sharp picture stays as it is.
    await(confirmAndUpscaleAsset(&window, *book, "cover", &prefs));
    EXPECT_EQ(snackText(), "Das Bild hat bei dieser Druckgröße bereits mindestens 300 dpi.");
    EXPECT_EQ(versions("cover").size(), 2u);

    // No back-cover picture: nothing happens and nothing is said.
    SnackHost::of(&window)->hideCurrent();
    QApplication::processEvents();
    await(confirmAndUpscaleAsset(&window, *book, "back", &prefs));
    EXPECT_TRUE(versions("back").empty());
}

// The picture replaced is 200 px square and the generator returns 90 by 120. The result is brought
// to a long side of 200, which at the same ratio means 150 by 200.
TEST_F(AssetStripTest, ReformatKeepsTheResolutionAndFailsWithoutRetry)
{
    const QString id = createBook();
    const AssetImageVersion v1 = addVersion(id, Qt::red, "generate", 200);
    makeCurrent(id, v1.fileName);
    open(id);
    images.setDefaultBytes(FakeImageGenerator::png(90, 120, Qt::blue));
    await(reformatAssetAspect(&window, *book, "cover", 3, 4, &stripAllowedAi));
    ASSERT_EQ(images.calls().size(), 1u);
    EXPECT_EQ(images.calls()[0].prompt, prompts.aspectChangePrompt(3, 4));
    EXPECT_EQ(images.calls()[0].size, apiSizeString(3, 4));
    const QSize size = QImageReader(*book->fileForName(book->project().coverImageFile)).size();
    EXPECT_EQ(std::max(size.width(), size.height()), 200) << "the long side of the picture it replaces";

    images.script(FakeImageGenerator::Outcome::failed("kaputt"));
    await(reformatAssetAspect(&window, *book, "cover", 4, 3, &stripAllowedAi));
    SnackBarView* snack = SnackHost::of(&window)->current();
    ASSERT_TRUE(snack);
    // The failure is reported like that of a refine, but without a button to repeat it.
    EXPECT_EQ(snack->actionButton(), nullptr);

    const FakeAiAccess refused{false, true};
    await(reformatAssetAspect(&window, *book, "cover", 4, 3, &refused));
    // The two calls are the success and the scripted failure; the refused access stops the third
    // attempt before it reaches the generator.
    EXPECT_EQ(images.calls().size(), 2u);
}

TEST_F(AssetStripTest, TheOpenStateIsKeptPerSlot)
{
    const QString id = createBook();
    open(id);
    AssetImageTimeline* cover = strip("cover");
    EXPECT_TRUE(cover->isExpanded());
    EXPECT_TRUE(cover->emptyLabel()->isVisibleTo(cover));
    EXPECT_EQ(cover->emptyLabel()->text(),
              "Noch keine Bildhistorie. Sobald du das Bild erzeugst, bearbeitest oder einfügst, erscheint hier sein "
              "Verlauf.");
    cover->card()->toggle();
    delete cover;
    // A new strip, so the closed state can come from nowhere but the prefs.
    EXPECT_FALSE(strip("cover")->isExpanded());
    EXPECT_TRUE(strip("back")->isExpanded());
    // The fallback is true, so a false result proves that the value was stored under this slot's
    // key.
    EXPECT_FALSE(prefs.flag("editor.assetTimeline.cover.expanded", true));
}

// Dropping the file from the book's cache with evict starts a new image revision, and the next
// change then clears the list at once. An ordinary change keeps the old list on show while the new
// one is read.
TEST_F(AssetStripTest, ANewImageRevisionStartsAFreshListAndTheArrowsPage)
{
    AssetImageTimeline* s = narrowStripOf(6);
    ASSERT_EQ(s->count(), 6);
    const QString lastFile = *book->project().coverImageFile;

    // Another change under the same revision keeps the shown list until the answer.
    emit book->changed(bookchanges::all());
    // Checked before settle(), while the answer to the new read is still outstanding.
    EXPECT_TRUE(s->versions().has_value());
    settle(s);
    book->evict(lastFile);
    emit book->changed(bookchanges::all());
    EXPECT_FALSE(s->versions().has_value()) << "a rewritten file: the old list no longer counts";
    EXPECT_TRUE(s->emptyLabel()->isVisibleTo(s));
    settle(s);
    ASSERT_EQ(s->count(), 6);

    // One page is 80 percent of the viewport: from 0, a viewport 300 wide would scroll to 240.
    s->page(+1);
    const int viewport = s->scrollArea()->viewport()->width();
    EXPECT_EQ(s->scrollAnimation()->duration(), 250);
    EXPECT_NEAR(s->scrollAnimation()->endValue().toDouble(), 0.8 * viewport, 0.5);
    // Moves the animation to its end without waiting in real time.
    s->scrollAnimation()->setCurrentTime(250);
    EXPECT_EQ(s->scrollBar()->value(), int(std::lround(0.8 * viewport)));
    s->page(-1);
    EXPECT_EQ(s->scrollAnimation()->endValue().toDouble(), 0.0) << "clamped to the start";
}

TEST_F(AssetStripTest, TheDeleteQuestionNamesTheVersionAndLAnswersYes)
{
    QString title, text;
    std::vector<bool> answers;
    // The continuation runs as part of finishing the answer, so the list is filled as soon as the
    // key press or reject() returns.
    const auto collect = [&](QFuture<bool> answer) {
        answer.then([&](bool yes) { answers.push_back(yes); });
    };
    collect(AssetTimelineDialogs::standard().askDelete(&window, 3));
    EXPECT_TRUE(answers.empty()) << "the question is open, nothing waits for it";
    {
        auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        title = d->windowTitle();
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().startsWith("Version"))
                text = l->text();
        EXPECT_EQ(d->confirmButton()->text(), "Löschen");
        QTest::keyClick(d, Qt::Key_L);
    }
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(title, "Bildversion löschen?");
    EXPECT_EQ(text, "Version v3 wird endgültig aus der Bildhistorie entfernt.");

    collect(AssetTimelineDialogs::standard().askDelete(&window, 2));
    if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget()))
        d->reject();
    EXPECT_EQ(answers, (std::vector<bool>{true, false})) << "dismissing counts as no";
}

TEST_F(AssetStripTest, AdministratorsGetTheDirectCallSwitchOfTheImageService)
{
    const QString id = createBook();
    makeCurrent(id, addVersion(id, Qt::red).fileName);
    open(id);
    CloudProvider cloud;
    UserProfile profile;
    profile.role = UserRole::admin;
    cloud.setSignedIn(AuthUser{"u1", "a@b.de"}, profile);
    // Lets the refine see who is signed in. The other tests leave this pointer alone.
    env.cloud = &cloud;
    bool offered = false;
    QTimer::singleShot(0, [&] {
        PromptDialog* d = window.findChild<PromptDialog*>();
        ASSERT_TRUE(d);
        offered = d->directCallOffered();
        d->setDirectCall(true);
        d->confirm();
    });
    await(refineCoverAsset(&window, *book, "cover", "rote Mütze", env));
    EXPECT_TRUE(offered);
    // The choice made in the dialog has to arrive at the image service, not just be offered.
    EXPECT_TRUE(images.forceDirect());
}
