// The hooks the app fills, each reached through the app's own filler.
#include "app/annotation_list_opener.h"
#include "app/book_jobs_openers.h"
#include "app/cover_design_openers.h"
#include "app/image_set_openers.h"
#include "app/subject_manager_openers.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/cloud_provider.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/book_editor/book_editor_screen.h"
#include "screens/cover_design/spine_design.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/subject_manager/style_ref_recompute.h"
#include "services/pdf/pdf_export_service.h"
#include "services/sync/backend_client.h"
#include "services/cinema/active_cinema_exit.h"
#include "support/loopback_backend.h"
#include "app/root_view.h"
#include "running_app.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_tray_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

TEST(AppHooks, ReplacedImagesLeaveTheCloudThroughEveryFiller)
{
    // The user and the refresh token exist on the local server before the app starts, so the
    // session can be restored without a sign-in.
    LoopbackBackend backend(QStringLiteral("publishable"));
    const QString userId = backend.addUser(QStringLiteral("ana@example.org"), QStringLiteral("pw"));
    const QString refresh = backend.issueRefreshToken(userId);
    // Both variables have to be set while RunningApp is constructed. They are unset straight
    // afterwards, because the environment belongs to the whole test process and later tests would
    // inherit them.
    qputenv("BILVARO_SUPABASE_URL", backend.baseUrl().toString().toUtf8());
    qputenv("BILVARO_SUPABASE_ANON_KEY", "publishable");
    RunningApp app([&](TestStartupPlatform& platform) {
        // The factory builds a store that already holds the refresh token under the key the client
        // uses, so the app finds a signed-in session.
        platform.secureStore = [refresh] {
            auto store = std::make_unique<InMemorySecureStore>();
            store->write(HttpBackendClient::refreshTokenKey(), refresh);
            return store;
        };
    });
    qunsetenv("BILVARO_SUPABASE_URL");
    qunsetenv("BILVARO_SUPABASE_ANON_KEY");
    ASSERT_TRUE(app.running());
    AppContext& ctx = app.context();
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return ctx.cloud->user().has_value(); }));
    // The restored session's first sync runs before anything else.
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return !ctx.cloud->isBusy(); }));
    const QString bookId = app.createBook(QStringLiteral("Wolke"));
    BookEditorProvider::Ptr book = app.openBook(bookId);
    ASSERT_TRUE(book);

    // The clean-up screen, the whole-book JPEG job and the lightbox each get the cloud removal.
    const std::vector<std::function<QFuture<void>(const QString&, const QStringList&)>> removals{
        imageCleanupDepsOf(ctx, *book).removeCloudImages,
        [host = imageJobServicesOf(ctx).host](const QString& id, const QStringList& names) {
            // The init capture takes `host` out of the services object, which is a temporary and
            // gone by the time this runs.
            return host->removeCloudImages(id, names);
        },
        appSceneEditorEnv(ctx, *book).imageHooks.lightbox.removeCloudImages};
    // Counting starts from what the server has already seen, so earlier deletions do not matter.
    // With 0 at the start the three removals must bring the count to 1, 2 and 3.
    int expected = backend.countRequests("DELETE", "/storage/v1/object");
    for (const auto& remove : removals) {
        ASSERT_TRUE(remove);
        QFuture<void> done = remove(bookId, {QStringLiteral("alt.png")});
        // Waiting for each removal before counting ties a missing or doubled DELETE to the one
        // filler that caused it.
        ASSERT_TRUE(RunningApp::pumpUntil([&] { return done.isFinished(); }));
        ++expected;
        EXPECT_EQ(backend.countRequests("DELETE", "/storage/v1/object"), expected);
    }
    book->dispose();
    // Disposing the book may leave cloud work running; the app is torn down only once that has
    // ended.
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return !ctx.cloud->isBusy(); }));
}

TEST(AppHooks, SpineEstimateCountsTheRealInteriorPages)
{
    RunningApp app;
    ASSERT_TRUE(app.running());
    BookEditorProvider::Ptr book = app.openBook(app.createBook(QStringLiteral("Rücken")));
    ASSERT_TRUE(book);
    const CoverDesignEnv env = coverDesignEnvFor(app.context());
    ASSERT_TRUE(env.interiorPageCount);
    const std::vector<Scene> scenes = book->bookScenes();
    const int pages = PdfExportService::interiorPageCount(book->project(), QList<Scene>(scenes.begin(), scenes.end()));
    // The hook must give the same count as the export service for the same project and scenes,
    // here for a newly created book.
    EXPECT_EQ(env.interiorPageCount(book->project(), scenes), pages);
    // A 300-page stand-in would give a thicker spine: the estimate follows the count it gets.
    Project project = book->project();
    // Without a stored width the spine has to be worked out from the page count.
    project.spineWidthMm.reset();
    // Two pages share a leaf, so an odd count rounds up through the integer division. 41 pages
    // give 21 leaves and 21 × 0.12 = 2.52, while 32 pages give 1.92 and are lifted to the minimum
    // of 2.0.
    EXPECT_DOUBLE_EQ(spinedesign::spineMm(project, scenes, env.interiorPageCount),
                     std::max(2.0, ((pages + 1) / 2) * 0.12));
    book->dispose();
}

TEST(AppHooks, TrayOffersTheSketchPad)
{
    RunningApp app;
    ASSERT_TRUE(app.running());
    BookEditorProvider::Ptr book = app.openBook(app.createBook(QStringLiteral("Ablage")));
    ASSERT_TRUE(book);
    book->tray().ensureAssetsLoaded();
    BookAssetsView view(*book, bookAssetsEnvOf(app.context(), *book));
    view.resize(900, 600);
    view.show();
    QStringList texts;
    // Only buttons that show within the view count; the tooltips are collected so that a failure
    // can list what was offered instead.
    for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&view))
            texts << button->toolTip();
    // Exactly one match: the entry must neither be missing nor appear twice.
    EXPECT_TRUE(texts.filter(QStringLiteral("Skizze")).size() == 1) << texts.join(" | ").toStdString();
    book->dispose();
}

TEST(AppHooks, NextBookOfAPresentationOpensThatBooksPageWithItsCinema)
{
    RunningApp app;
    ASSERT_TRUE(app.running());
    const QString first = app.createBook(QStringLiteral("Erstes"));
    const QString second = app.createBook(QStringLiteral("Zweites"));
    RouteHost* routes = app.startup->rootView()->routes();
    // Routes already open stay out of the count; the new book must add exactly one on top.
    const int base = routes->count();
    ASSERT_TRUE(app.context().cinemaEnv && app.context().cinemaEnv->host
                && app.context().cinemaEnv->host->offersNextBook());
    // The second book is asked for while the first exists too, so the id check below shows that
    // the right one was opened.
    app.context().cinemaEnv->host->openBookInCinema(second);
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return routes->count() == base + 1; }));
    auto* page = routes->frames().last()->findChild<BookEditorScreen*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->bookId(), second);
    EXPECT_TRUE(page->startsCinema());
    // Once the book is loaded its presentation opens; the test leaves it at once.
    bool presented = false;
    QTimer leave;
    // `exit()` hands back an empty function while no presentation is open, so the timer keeps
    // asking every 50 ms until there is one to leave.
    QObject::connect(&leave, &QTimer::timeout, [&] {
        if (const std::function<void()> exit = app.context().cinemaExit->exit()) {
            presented = true;
            exit();
        }
    });
    leave.start(50);
    // Both conditions are needed: before the presentation opens `isOpen()` is false as well, and
    // without `presented` the wait would end at once.
    EXPECT_TRUE(RunningApp::pumpUntil([&] { return presented && !app.context().cinemaExit->isOpen(); }));
    leave.stop();
    QCoreApplication::processEvents();
    Q_UNUSED(first);
}

TEST(AppHooks, RecomputingASetsStyleReferencesAsksWithTheCostFirst)
{
    RunningApp app;
    ASSERT_TRUE(app.running());
    BookEditorProvider::Ptr book = app.openBook(app.createBook(QStringLiteral("Stil")));
    ASSERT_TRUE(book);
    TestTempDir files;
    const QString reference = files.path() + QStringLiteral("/stil.png");
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(reference));
    // The reference is added before the new image set is made. It is the one picture the question
    // later names as its source.
    QFuture<void> added = book->references().addStyleReferenceFromFile(reference);
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return added.isFinished(); }));
    QFuture<std::optional<ImageSet>> made = book->sets().createImageSet(ColorMode::blackWhite, QStringLiteral("Malbuch"),
                                                                 QStringLiteral("malbuch"), QStringLiteral("Linien"));
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return made.isFinished(); }));
    ASSERT_TRUE(made.result().has_value());
    // Switches only if creating the set has not already made it the active one.
    if (book->sets().activeImageSetId() != made.result()->id) {
        QFuture<void> switched = book->sets().switchImageSet(made.result()->id);
        ASSERT_TRUE(RunningApp::pumpUntil([&] { return switched.isFinished(); }));
    }
    // With nothing to recompute, the check on the question below would prove nothing.
    ASSERT_GT(book->tray().styleRefRecomputeSourceCount(), 0);

    QWidget host;
    host.resize(640, 480);
    host.show();
    QStringList asked;
    QTimer answer;
    // The question is answered from a timer, so it does not matter whether the call below blocks
    // while the dialog is open or returns first. The timer has to be running before that call.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<StyleRefConfirmDialog*>(top); dialog && dialog->isVisible()) {
                // The points are read before the dialog is rejected, while it is certainly still
                // there.
                asked = dialog->points();
                dialog->reject();
            }
    });
    answer.start(20);
    const ImageSetsScreen::Deps deps = imageSetsDepsOf(app.context(), *book);
    ASSERT_TRUE(deps.recomputeStyleRefs);
    QFuture<void> run = deps.recomputeStyleRefs(&host, *book);
    // The future finishes only after the question has been answered, so `asked` is filled by then.
    ASSERT_TRUE(RunningApp::pumpUntil([&] { return run.isFinished(); }));
    answer.stop();
    // The question names what is redrawn and what it costs; declined, nothing runs.
    ASSERT_FALSE(asked.isEmpty());
    // One reference was added above, hence "1 Bild".
    EXPECT_TRUE(asked.contains(QStringLiteral("Vorlage ist die Stil-Referenz des Standard-Sets (1 Bild).")))
        << asked.join(" | ").toStdString();
    EXPECT_FALSE(asked.filter(QStringLiteral("Qualität: ")).isEmpty());
    // A batch total of 0 shows that declining started no image job.
    EXPECT_EQ(book->imageJobs().batchTotal(), 0);
    book->dispose();
}
