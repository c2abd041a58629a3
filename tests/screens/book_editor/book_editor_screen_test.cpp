/*
 * Tests the book editor from its pure layout rules up to the whole page with scene list, embedded
 * scene editor, menus, dialogs and keys. The page tests run over an in-memory database, a
 * repository executor, timers advanced by hand and route openers that log their calls. A typical
 * test seeds preferences and a book, opens the page, waits for the load, then acts and compares
 * view state, stored data or the log. Repository work runs on the executor, so checks on stored
 * data first drain it, and widget state is read after the event loop has run.
 */
#include "screens/book_editor/book_editor_screen.h"
#include "providers/book_editor/book_details_controller.h"
#include "widgets/navigation/route_registration.h"
#include "support/fake_ai_access.h"
#include "support/recording_pages.h"

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "data/repository_executor.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/open_book_registry.h"
#include "providers/cloud_provider.h"
#include "providers/pod_provider.h"
#include "screens/home/home_widgets.h"
#include "screens/book_editor/book_editor_layout.h"
#include "screens/book_editor/book_editor_title_bar.h"
#include "screens/book_editor/book_editor_view.h"
#include "screens/book_editor/book_load_progress_view.h"
#include "screens/book_editor/scene_list_model.h"
#include "screens/book_editor/scene_list_view.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_illustration.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "support/test_gate.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "l10n/app_localizations_de.h"
#include "widgets/image_cache.h"
#include "widgets/shortcut_scope.h"
#include "widgets/status_views.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The strings are built on the first call and kept until the program ends, so callers may hold on
// to the reference.
const AppLocalizationsDe& bookFrameTexts()
{
    static const AppLocalizationsDe t;
    return t;
}

} // namespace

TEST(BookEditorLayout, ToolbarSlotsFollowTheWindowWidth)
{
    struct Case {
        double width;
        bool phone;
        bool statusMenus;
        int toolbarSlots;
    };
    // The rows sit on both sides of each threshold. 599/600 leaves the phone layout, 635/636 gives
    // the second slot, and each further slot costs 48: 636 + 48 = 684, then 732, then 780. At
    // 1009/1010 the slots stay at 5 and the status menus come in.
    const Case cases[] = {
        {599, true, false, 0},   {600, false, false, 1},  {635, false, false, 1}, {636, false, false, 2},
        {683, false, false, 2},  {684, false, false, 3},  {700, false, false, 3}, {731, false, false, 3},
        {732, false, false, 4},  {779, false, false, 4},  {780, false, false, 5}, {1009, false, false, 5},
        {1010, false, true, 5},  {1400, false, true, 5},
    };
    for (const Case& c : cases) {
        // Adds the width to a failure message; otherwise the loop would not tell which row broke.
        SCOPED_TRACE(c.width);
        const EditorWidthClass wc = editorWidthClass(c.width);
        EXPECT_EQ(wc.phone, c.phone);
        EXPECT_EQ(wc.statusMenus, c.statusMenus);
        EXPECT_EQ(wc.toolbarSlots, c.toolbarSlots);
    }
    // With the first argument true one slot is lost: the table gives 5 at 1009, here it is 4. Far
    // below the first threshold the count stops at 0 and does not turn negative.
    EXPECT_EQ(editorToolbarSlots(true, 1009), 4);
    EXPECT_EQ(editorToolbarSlots(false, 300), 0);
}

TEST(BookEditorLayout, TheSplitNeedsAThousandOrNineHundredInLandscape)
{
    // The second argument is the landscape case. Both limits are inclusive, and 950 lies between
    // them, so the same width splits in landscape and not otherwise.
    EXPECT_FALSE(editorShowsSplit(999, false));
    EXPECT_TRUE(editorShowsSplit(1000, false));
    EXPECT_TRUE(editorShowsSplit(950, true));
    EXPECT_FALSE(editorShowsSplit(950, false));
    EXPECT_TRUE(editorShowsSplit(900, true));
    EXPECT_FALSE(editorShowsSplit(899, true));
}

TEST(BookEditorLayout, SlotsGoByPriorityAndSkipWhatIsNotThere)
{
    // The single false is the reviewer flag: were it true, the list would come out empty, as the
    // lektorat case below shows. The other values make the actions available.
    EditorActionAvailability all{false, true, true, true, true, true};
    EXPECT_EQ(allocateEditorToolbar(3, all),
              (QList<EditorAction>{EditorAction::exportHub, EditorAction::cinema, EditorAction::designer}));
    EditorActionAvailability noCinema = all;
    // A missing action leaves no gap. The next ones by priority move up, so tray takes the third
    // slot that it did not reach before.
    noCinema.cinema = false;
    EXPECT_EQ(allocateEditorToolbar(3, noCinema),
              (QList<EditorAction>{EditorAction::exportHub, EditorAction::designer, EditorAction::tray}));
    EditorActionAvailability lektorat = all;
    lektorat.lektorat = true;
    EXPECT_TRUE(allocateEditorToolbar(5, lektorat).isEmpty());
    // A value-initialised availability offers nothing, so free slots stay unused; in the next
    // check everything is available but there is no slot to put it in.
    EXPECT_EQ(allocateEditorToolbar(5, EditorActionAvailability{}).size(), 0);
    EXPECT_EQ(allocateEditorToolbar(0, all).size(), 0);
}

TEST(BookEditorLayout, SaveStatusText)
{
    const AppLocalizationsDe& t = bookFrameTexts();
    const QDateTime nineOFive(QDate(2026, 3, 2), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(saveStatusLine(t, false, false, nineOFive).text, QStringLiteral("Gespeichert 09:05"));
    // The same moment given in UTC must still print as local wall time, so the formatter has to
    // convert before it takes hours and minutes.
    EXPECT_EQ(saveStatusLine(t, false, false, nineOFive.toUTC()).text, QStringLiteral("Gespeichert 09:05"));
    EXPECT_EQ(saveStatusLine(t, false, true, nineOFive).text, QStringLiteral("Ungespeicherte Änderungen"));
    // Both flags are set here: a running save outranks the unsaved changes. The saved time shows
    // only when neither flag is set.
    EXPECT_EQ(saveStatusLine(t, true, true, nineOFive).text, QStringLiteral("Speichert …"));
    // A book that is clean but was never saved has no time to name, so the line has its own kind
    // for nothing to show.
    EXPECT_EQ(saveStatusLine(t, false, false, std::nullopt).kind, SaveStatusLine::Kind::none);
}

TEST(BookEditorLayout, TheAddSceneButtonRules)
{
    // The button needs the first four conditions false and the last one true. Each later line
    // flips exactly one argument, so a failing line points at the condition that was ignored.
    EXPECT_TRUE(editorShowsAddSceneButton(false, false, false, false, true));
    EXPECT_FALSE(editorShowsAddSceneButton(true, false, false, false, true));
    EXPECT_FALSE(editorShowsAddSceneButton(false, true, false, false, true));
    EXPECT_FALSE(editorShowsAddSceneButton(false, false, true, false, true));
    EXPECT_FALSE(editorShowsAddSceneButton(false, false, false, true, true));
    EXPECT_FALSE(editorShowsAddSceneButton(false, false, false, false, false));
}

TEST(BookLoadProgress, RowsFollowTheReports)
{
    BookLoadProgressView view;
    // The marks shown, in row order: a check per done row, an empty circle per later one.
    const auto marks = [&view] {
        QString shown;
        for (QLabel* l : view.findChildren<QLabel*>())
            if ((l->text() == QStringLiteral("✔") || l->text() == QStringLiteral("○")) && l->isVisibleTo(&view))
                shown += l->text();
        return shown;
    };
    EXPECT_EQ(view.currentRow(), 0);
    EXPECT_EQ(view.bar()->maximum(), 0) << "endless before the first report";
    // Five rows but four circles: the running row carries neither mark, so it is missing from the
    // string.
    EXPECT_EQ(marks(), QStringLiteral("○○○○")) << "the first row spins";
    // The subjects stage is row 2, so rows 0 and 1 are checked, row 2 spins and rows 3 and 4 keep
    // their circles. The fraction 0.5 lands on a bar that runs to 1000, hence 500.
    view.setProgress(BookLoadProgress{BookLoadStage::subjects, 0.5, 3});
    EXPECT_EQ(view.currentRow(), 2);
    EXPECT_EQ(view.rowLabel(1), QStringLiteral("Szenen laden  (3 Szenen)"));
    EXPECT_EQ(marks(), QStringLiteral("✔✔○○"));
    EXPECT_EQ(view.bar()->value(), 500);
    // This report carries no scene count. The view has to keep the 3 from the earlier report and
    // not clear the label. Four checks and no circle mean that the last row is the running one.
    view.setProgress(BookLoadProgress{BookLoadStage::images, 0.9, std::nullopt});
    EXPECT_EQ(view.rowLabel(1), QStringLiteral("Szenen laden  (3 Szenen)")) << "the count stays";
    EXPECT_EQ(marks(), QStringLiteral("✔✔✔✔"));
    // Row 5 is one past the last index (0 to 4), so no row is left running and all five carry a
    // check.
    view.setProgress(BookLoadProgress{BookLoadStage::done, 1.0, std::nullopt});
    EXPECT_EQ(view.currentRow(), 5);
    EXPECT_EQ(marks(), QStringLiteral("✔✔✔✔✔"));
    BookLoadProgressView empty;
    // A count of 0 is a real count, unlike the absent one above, and must be written out.
    empty.setProgress(BookLoadProgress{BookLoadStage::subjects, 0.5, 0});
    EXPECT_EQ(empty.rowLabel(1), QStringLiteral("Szenen laden  (0 Szenen)"));
}

// Holds what a page depends on, so that a test can close one page, change stored data and open
// another over the same database, preferences and session. Pages are locals of the tests and
// therefore go before these members do.
class BookPageTest : public ::testing::Test {
protected:
    BookPageTest() : db(AppDatabase::inMemory()), repo(*db, temp.filePath(QStringLiteral("images")))
    {
        prefs.load(QString());
    }
    // Closing a page can leave writes on the executor. The empty task is queued behind them, so
    // once it has finished they are done, and only then are the repository and the database
    // destroyed.
    ~BookPageTest() override { pumpUntilFinished(executor.run([] {})); }

    // Most members go in as pointers, so what a test changes later, such as the session role in
    // the cloud object, reaches a page that is already open. The navigator is assigned instead,
    // and the tests register their routes before they open a page.
    BookEditorDeps deps()
    {
        BookEditorDeps d;
        d.repository = &repo;
        d.executor = &executor;
        d.openBooks = &registry;
        d.timers = &timers;
        d.prefs = &prefs;
        d.cloud = &cloud;
        d.navigator = navigator;
        return d;
    }
    // Writes through the repository directly, not through the executor, so the book is stored when
    // this returns. The scenes get the texts "Text 1", "Text 2" and so on, in order.
    Project makeBook(int scenes = 2)
    {
        NewProject args;
        args.title = QStringLiteral("Rasko am See");
        for (int i = 0; i < scenes; ++i)
            args.drafts.push_back({QString(), QStringLiteral("Text %1").arg(i + 1), {}});
        return repo.createProject(args);
    }
    // Loading also ends when it fails, so this works for a missing book too; the caller has to
    // check for a null book or view. The extra round of events delivers what the end of the load
    // has posted.
    static void waitLoaded(BookEditorScreen& page)
    {
        pumpUntil([&] { return !page.isLoading(); });
        QCoreApplication::processEvents();
    }
    // Returns a loaded page that is not shown and has no chosen size. Tests that depend on width
    // or focus resize and show it themselves or use openShown. The two flags select a start in the
    // cinema or in the assistant.
    std::unique_ptr<BookEditorScreen> open(const QString& id, bool cinema = false, bool assistant = false)
    {
        auto page = std::make_unique<BookEditorScreen>(deps(), id, cinema, assistant);
        waitLoaded(*page);
        QCoreApplication::processEvents();
        return page;
    }
    /// The page of the book, shown at `width` × 900.
    std::unique_ptr<BookEditorScreen> openShown(const QString& id, int width)
    {
        auto page = open(id);
        page->resize(width, 900);
        page->show();
        QCoreApplication::processEvents();
        return page;
    }
    /// Every book-level opener set, counting its calls.
    void setAllOpeners()
    {
        // Makes an opener that appends its name to the log. It keeps only the pointer to the name,
        // which works because string literals are passed and these live as long as the program.
        auto count = [this](const char* name) {
            return [this, name](QWidget*, BookEditorProvider&) { calls << QString::fromLatin1(name); };
        };
        registerRoute<ExportHubRoute>(navigator, count("export"));
        registerRoute<DesignerRoute>(navigator, count("designer"));
        registerRoute<AnnotationListRoute>(navigator, count("annotations"));
        registerRoute<SearchReplaceRoute>(navigator, count("search"));
        registerRoute<PdfPreviewRoute>(navigator, count("pdf"));
        // Logs the scene as well: "cinema:" plus its id, or "cinema:-" when the cinema is opened
        // without one.
        registerRoute<CinemaRoute>(navigator, [this](QWidget*, BookEditorProvider&, const std::optional<QString>& scene) {
            calls << (QStringLiteral("cinema:") + scene.value_or(QStringLiteral("-")));
        });
        registerRoute<SubjectManagerRoute>(navigator, [this](QWidget*, BookEditorProvider&, std::optional<int>) { calls << "tray"; });
        // This route must return a future. A finished one lets whoever waits for the assistant go
        // on at once.
        registerRoute<StoryAssistantRoute>(navigator, [this](QWidget*, BookEditorProvider&) {
            calls << "assistant";
            return QtFuture::makeReadyFuture();
        });
    }

    // Members are initialised in this order, and the repository is built from *db and a path
    // inside temp, so both have to stay above it. On destruction the order is reversed and the
    // repository goes first.
    TestTempDir temp;
    ManualTimerSource timers;
    std::unique_ptr<AppDatabase> db;
    RepositoryExecutor executor;
    DriftProjectRepository repo;
    OpenBookRegistry registry;
    LayoutPrefs prefs;
    CloudProvider cloud;
    Navigator navigator;
    RecordingPages pages;
    QStringList calls;
};

TEST_F(BookPageTest, AMissingBookEndsOnTheErrorText)
{
    // The intro dialog comes up on the first ordinary opening of a book. Marking it as seen keeps
    // it out of tests that are about something else.
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    auto page = open(QStringLiteral("fehlt"));
    EXPECT_EQ(page->book(), nullptr);
    EXPECT_EQ(page->view(), nullptr);
    EXPECT_TRUE(page->errorText().startsWith(QStringLiteral("Fehler: "))) << page->errorText().toStdString();
    EXPECT_TRUE(page->errorText().contains(QStringLiteral("Projekt nicht gefunden: fehlt")));
    // A failed load must not leave an entry behind, or the registry would name a book that nobody
    // has open.
    EXPECT_TRUE(registry.openBooks().empty());
}

TEST_F(BookPageTest, ProgressShowsUntilTheBookIsOpen)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    TestGate gate;
    // Occupies the executor until the gate opens, so the page's reads wait behind it and the load
    // stays unfinished for as long as the test needs.
    QFuture<void> held = executor.run([&gate] { gate.pass(); });
    BookEditorScreen page(deps(), book.id, false, false);
    page.resize(900, 700);
    page.show();
    EXPECT_TRUE(page.isLoading());
    EXPECT_EQ(page.progressView(), nullptr) << "no progress for a load that may end at once";
    // The timers are driven by hand, so the delay passes at this line without real waiting, while
    // the load is still held.
    timers.advance(BookEditorScreen::kProgressDelay.count());
    ASSERT_NE(page.progressView(), nullptr) << "a load still running after the delay shows its progress";
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.progressView()->isVisible());
    EXPECT_EQ(page.progressView()->currentRow(), 0);
    gate.open();
    // The held task refers to the local gate, so it has to finish before the gate goes out of
    // scope.
    held.waitForFinished();
    waitLoaded(page);
    ASSERT_NE(page.view(), nullptr);
    EXPECT_EQ(registry.openBooks().size(), 1u);
}

TEST_F(BookPageTest, ABookThatOpensBeforeTheDelayNeverBuildsTheProgress)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    auto page = open(book.id);
    ASSERT_NE(page->view(), nullptr);
    // Goes well past the delay, so a timer left running after the load would fire here and build
    // the progress view.
    timers.advance(BookEditorScreen::kProgressDelay.count() * 2);
    EXPECT_EQ(page->progressView(), nullptr);
}

TEST_F(BookPageTest, AProgressMadeLateShowsTheReportThatCameBeforeIt)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    TestGate gate;
    QFuture<void> held = executor.run([&gate] { gate.pass(); });
    // The first report ("Buch öffnen" at 5 %) comes as the load starts; the
    // reads then wait behind the gate.
    BookEditorScreen page(deps(), book.id, false, false);
    // The view is created only now, after the first report was already sent. The page has to
    // remember that report and hand it to the new view.
    timers.advance(BookEditorScreen::kProgressDelay.count());
    ASSERT_NE(page.progressView(), nullptr);
    auto* bar = page.progressView()->findChild<QProgressBar*>(QStringLiteral("loadBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 1000) << "a report came: the bar is no longer indeterminate";
    // The 5 % of the first report on a scale of 1000: 0.05 × 1000 = 50.
    EXPECT_EQ(bar->value(), 50);
    gate.open();
    held.waitForFinished();
    waitLoaded(page);
    ASSERT_NE(page.view(), nullptr);
}

TEST_F(BookPageTest, LeavingWritesPendingTextsAndAsksForASoonSync)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    {
        // The page lives only in this block. Its destruction at the closing brace is the act of
        // leaving that the later checks are about.
        auto page = open(book.id);
        ASSERT_NE(page->book(), nullptr);
        const QString first = page->book()->scenes().front().id;
        page->book()->texts().updateSceneText(first, QStringLiteral("Neu geschrieben"));
        EXPECT_TRUE(cloud.hasUnsyncedChanges()) << "each change marks the cloud";
        // An edit alone asks for the sync after the ordinary delay; leaving the page has to
        // replace this with the soon delay.
        EXPECT_EQ(cloud.requestedSyncDelayMs(), CloudProvider::kDirtySyncDelayMs);
    }
    EXPECT_EQ(cloud.requestedSyncDelayMs(), CloudProvider::kSoonSyncDelayMs);
    // Leaving only queues the text. Draining the executor makes sure that the write has happened
    // before the repository is read directly.
    pumpUntilFinished(executor.run([] {}));
    EXPECT_EQ(repo.loadScenes(book.id).front().sceneText, QStringLiteral("Neu geschrieben"));
    EXPECT_TRUE(registry.openBooks().empty());
}

TEST_F(BookPageTest, TheIntroShowsOnceAndNotWhenStartingInTheCinema)
{
    setAllOpeners();
    const Project book = makeBook();
    {
        // A start in the cinema opens it without a scene, hence the "-". The intro is neither
        // shown nor marked as seen, so the next ordinary opening still brings it.
        auto page = open(book.id, true, false);
        EXPECT_EQ(calls, QStringList{QStringLiteral("cinema:-")});
        EXPECT_EQ(page->view()->findChild<QDialog*>(QStringLiteral("bookIntro")), nullptr);
        EXPECT_FALSE(prefs.flag(QStringLiteral("seen.bookIntro"), false));
    }
    {
        auto page = open(book.id);
        auto* intro = page->view()->findChild<QDialog*>(QStringLiteral("bookIntro"));
        ASSERT_NE(intro, nullptr);
        // The flag is set as soon as the intro appears, not when it is closed, so leaving the page
        // with the dialog open would count as seen too.
        EXPECT_TRUE(prefs.flag(QStringLiteral("seen.bookIntro"), false));
        intro->reject();
    }
    {
        auto page = open(book.id);
        EXPECT_EQ(page->view()->findChild<QDialog*>(QStringLiteral("bookIntro")), nullptr);
    }
}

TEST_F(BookPageTest, TheAssistantStartOpensOnlyTheAssistant)
{
    setAllOpeners();
    const Project book = makeBook();
    auto page = open(book.id, false, true);
    EXPECT_EQ(calls, QStringList{QStringLiteral("assistant")});
    // The intro is not used up by this start and stays due for the next ordinary opening.
    EXPECT_FALSE(prefs.flag(QStringLiteral("seen.bookIntro"), false));
}

TEST_F(BookPageTest, PublishingSetsStatusThenDateThenLock)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    auto page = open(book.id);
    BookEditorView* view = page->view();
    BookEditorProvider& holder = *page->book();

    // Cancelling changes nothing.
    view->changeStatus(BookStatus::published);
    ASSERT_NE(view->publishDialog(), nullptr);
    // The accessor returns a more general type, so the cast is needed to reach the dialog's own
    // buttons and boxes.
    static_cast<PublishDialog*>(view->publishDialog())->cancelButton()->click();
    // Lets the cancelled flow run to its end before the status is read, so a change that came late
    // would be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(holder.details().bookStatus(), BookStatus::draft);

    // Created after the cancelled attempt, so the count covers only the flow that is really
    // carried out.
    QSignalSpy finished(view, &BookEditorView::flowFinished);
    view->changeStatus(BookStatus::published);
    auto* dialog = static_cast<PublishDialog*>(view->publishDialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->dateBox(), nullptr);
    ASSERT_NE(dialog->lockBox(), nullptr);
    // Neither box is touched: their initial state has to stand for setting the date and locking
    // the book.
    dialog->publishButton()->click();
    // Status, date and lock are set one after another in an asynchronous flow, so the results are
    // read only after it reports its end.
    ASSERT_TRUE(pumpUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(holder.details().bookStatus(), BookStatus::published);
    EXPECT_TRUE(holder.project().publishedAt.has_value());
    EXPECT_TRUE(holder.saving().isLocked());

    // Dated and locked: nothing left to offer.
    view->changeStatus(BookStatus::done);
    // Going back to done leaves date and lock in place. That is why the next publish dialog has
    // neither box.
    ASSERT_TRUE(pumpUntil([&] { return holder.details().bookStatus() == BookStatus::done; }));
    view->changeStatus(BookStatus::published);
    dialog = static_cast<PublishDialog*>(view->publishDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->dateBox(), nullptr);
    EXPECT_EQ(dialog->lockBox(), nullptr);
    dialog->reject();
}

TEST_F(BookPageTest, ALockedBookWithoutDateStillGetsTheChosenDate)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    Project book = makeBook();
    book.locked = true;
    // The lock is stored before the page opens, so the page loads the book as already locked.
    repo.updateProject(book);
    auto page = open(book.id);
    BookEditorView* view = page->view();
    QSignalSpy finished(view, &BookEditorView::flowFinished);
    view->changeStatus(BookStatus::published);
    auto* dialog = static_cast<PublishDialog*>(view->publishDialog());
    ASSERT_NE(dialog, nullptr);
    // Date and lock are offered separately: a locked book has no lock box, but the missing date
    // can still be chosen, and the lock must not stop it from being written.
    EXPECT_EQ(dialog->lockBox(), nullptr);
    dialog->publishButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return finished.count() > 0; }));
    EXPECT_TRUE(page->book()->project().publishedAt.has_value());
    EXPECT_TRUE(page->book()->saving().isLocked());
}

TEST_F(BookPageTest, TheStatusMenuMarksTheSuggestion)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    Project book = makeBook();
    book.status = QStringLiteral("done");
    // A book that has a publication date while its status is only done should be led towards
    // published.
    book.publishedAt = DateTime::now();
    repo.updateProject(book);
    auto page = open(book.id);
    // The built menu belongs to the caller, so the smart pointer takes it over.
    std::unique_ptr<QMenu> menu(page->view()->statusMenu()->buildMenu());
    QStringList suggested;
    // Qt menus draw the text after a tab in the shortcut column, so the mark is part of the
    // action's text. Exactly one entry may carry it.
    for (QAction* a : menu->actions())
        if (a->text().endsWith(QStringLiteral("\tVorschlag")))
            suggested << a->text();
    ASSERT_EQ(suggested.size(), 1);
    EXPECT_TRUE(suggested.front().contains(QStringLiteral("Veröffentlicht")));
}

TEST_F(BookPageTest, ToolbarAndPhoneBarFollowWidthAndOpeners)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    {
        // No opener set: no action buttons, and the phone bar has only "Mehr".
        auto page = open(book.id);
        // The window is wide enough for five slots, so the empty toolbar comes from the missing
        // openers and not from lack of space.
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page->view()->shownActions().isEmpty());
        page->resize(599, 900);
        QCoreApplication::processEvents();
        EXPECT_EQ(page->view()->phoneBarEntries(), QStringList{QStringLiteral("Mehr")});
        EXPECT_TRUE(page->view()->phoneSheetEntries().isEmpty());
    }
    setAllOpeners();
    auto page = open(book.id);
    BookEditorView* view = page->view();
    // 700 falls into the three-slot range, so the first three by priority are shown and the tray
    // button exists but is hidden.
    page->resize(700, 900);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->shownActions(),
              (QList<EditorAction>{EditorAction::exportHub, EditorAction::cinema, EditorAction::designer}));
    EXPECT_FALSE(view->actionButton(EditorAction::exportHub)->isHidden());
    EXPECT_TRUE(view->actionButton(EditorAction::tray)->isHidden());
    EXPECT_TRUE(view->statusMenu()->isHidden());
    EXPECT_FALSE(view->showsSplit());
    EXPECT_EQ(view->phoneBar(), nullptr) << "the phone bar is made when a narrow window first needs it";
    // 1009 and 1010 are neighbours on purpose: the number of actions stays at five, and only the
    // status menu appears with the extra pixel.
    page->resize(1009, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->shownActions().size(), 5);
    EXPECT_TRUE(view->statusMenu()->isHidden());
    page->resize(1010, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->shownActions().size(), 5);
    EXPECT_FALSE(view->statusMenu()->isHidden());
    EXPECT_TRUE(view->showsSplit());
    // One below the phone limit of 600. The toolbar, its menu button and the save status give way
    // to the bottom bar, which now has to exist.
    page->resize(599, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->shownActions().isEmpty());
    EXPECT_TRUE(view->moreButton()->isHidden());
    EXPECT_TRUE(view->saveStatusLabel()->isHidden());
    EXPECT_FALSE(view->phoneBar()->isHidden());
    EXPECT_EQ(view->phoneBarEntries(),
              (QStringList{QStringLiteral("Storybook-Designer"), QStringLiteral("Kinomodus"),
                           QStringLiteral("Exportieren (PDF, E-Book, Film)"), QStringLiteral("Mehr")}));
}

TEST_F(BookPageTest, ARunningBatchShowsItsBarUnderTheBodyUntilItEnds)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    auto page = open(book.id);
    BookEditorProvider& holder = *page->book();
    page->resize(1200, 800);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("bookJobStop")), nullptr)
        << "the job bar is made when a job first runs";
    // A batch of three with one item done gives the bar 1 of 3 and the label "1/3".
    holder.imageJobs().beginBatch(3);
    holder.imageJobs().batchItemDone();
    // The page shows the jobs' state on its next refresh; a resize brings one.
    page->resize(1210, 800);
    QCoreApplication::processEvents();
    auto* stop = page->findChild<QToolButton*>(QStringLiteral("bookJobStop"));
    ASSERT_NE(stop, nullptr);
    // The bar and the label have no names to search for, so they are reached through the parent
    // they share with the stop button.
    QWidget* row = stop->parentWidget();
    EXPECT_TRUE(row->isVisible());
    auto* bar = row->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_TRUE(row->findChild<QLabel*>()->text().startsWith(QStringLiteral("Illustrationen werden gezeichnet … 1/3")))
        << row->findChild<QLabel*>()->text().toStdString();
    // Right under the page's body (the list and the editor).
    const QLayout* column = row->parentWidget()->layout();
    // The row must not be the first item, or there would be nothing above it and the index - 1
    // below would be out of range.
    ASSERT_GT(column->indexOf(row), 0);
    const QWidget* above = column->itemAt(column->indexOf(row) - 1)->widget();
    ASSERT_NE(above, nullptr);
    // Identifies the widget above by its content: it has to contain the scene tiles, which makes
    // it the body.
    EXPECT_TRUE(above->isAncestorOf(page->findChild<QWidget*>(QStringLiteral("sceneTiles"))));
    // The job row is hidden and not deleted when the batch ends, so it can still be asked for its
    // visibility after the next refresh.
    holder.imageJobs().endBatch();
    page->resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
}

TEST_F(BookPageTest, ReviewAndReadOnlySessionsWithholdEditing)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    setAllOpeners();
    const Project book = makeBook();
    UserProfile profile;
    profile.role = UserRole::lektorat;
    // Signed in before the page opens, so the review role applies from the first layout on.
    cloud.setSignedIn(AuthUser{QStringLiteral("u"), {}}, profile);
    auto page = open(book.id);
    BookEditorView* view = page->view();
    page->resize(1400, 900);
    page->show();
    QCoreApplication::processEvents();
    // All openers are set and the window is at its widest, so only the role can have emptied the
    // toolbar. Locking stays open to a reviewer, whereas the read-only session below loses that
    // button too.
    EXPECT_TRUE(view->shownActions().isEmpty());
    EXPECT_TRUE(view->addSceneButton()->isHidden());
    EXPECT_FALSE(view->lockButton()->isHidden());
    page->resize(599, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->phoneBarEntries(), (QStringList{QStringLiteral("Lektoratsliste"), QStringLiteral("Mehr")}));

    // A read-only role is offered only to a read-only account.
    UserProfile readOnly;
    readOnly.role = UserRole::nurLesen;
    cloud.setSignedIn(AuthUser{QStringLiteral("u"), {}}, readOnly);
    cloud.setSessionRole(UserRole::nurLesen);
    page->resize(1400, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->lockButton()->isHidden());
    EXPECT_TRUE(view->addSceneButton()->isHidden());
    const std::size_t before = page->book()->scenes().size();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    // Adding a scene may finish later than the key press. Draining first makes an unchanged count
    // mean that nothing was started.
    pumpUntilFinished(executor.run([] {}));
    EXPECT_EQ(page->book()->scenes().size(), before) << "Ctrl+N is off in a read-only session";
}

TEST_F(BookPageTest, KeysOfThePage)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    setAllOpeners();
    const Project book = makeBook();
    auto page = open(book.id);
    BookEditorView* view = page->view();
    page->resize(1400, 900);
    page->show();
    QCoreApplication::processEvents();
    // Page keys are handled by way of the focused widget, so the view gets the focus before keys
    // are sent.
    view->setFocus();
    const std::size_t before = page->book()->scenes().size();
    // Held down: one scene per repeat.
    QTest::sendKeyEvent(QTest::Press, view, Qt::Key_N, QString(), Qt::ControlModifier);
    // Built by hand because the last argument marks the event as an auto-repeat, as a held key
    // would send it. The press and this repeat each add a scene, hence before + 2.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(view, &repeat);
    QTest::sendKeyEvent(QTest::Release, view, Qt::Key_N, QString(), Qt::ControlModifier);
    ASSERT_TRUE(pumpUntil([&] { return page->book()->scenes().size() == before + 2; }));
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_F9);
    // Gives a scene wrongly added by Ctrl+Shift+N the time to turn up before the count is
    // compared.
    pumpUntilFinished(executor.run([] {}));
    EXPECT_EQ(page->book()->scenes().size(), before + 2) << "Ctrl+Shift+N is no binding";
    ASSERT_TRUE(view->selectedSceneId().has_value());
    // Two R presses leave only one search entry, so Ctrl+Alt+R and Ctrl+R must not both be bound.
    // F9 passes on the selected scene, not the "-" of a start without one.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("search"), QStringLiteral("cinema:") + *view->selectedSceneId()}));
}

TEST(ShortcutScopes, TheInnermostLiveBindingWins)
{
    QWidget outer;
    auto* layout = new QVBoxLayout(&outer);
    auto* inner = new QWidget(&outer);
    layout->addWidget(inner);
    auto* innerLayout = new QVBoxLayout(inner);
    auto* title = new QLineEdit(inner);
    auto* pageText = new QPlainTextEdit(inner);
    innerLayout->addWidget(title);
    innerLayout->addWidget(pageText);
    auto* beside = new QLineEdit(&outer);
    layout->addWidget(beside);
    int outerSaves = 0;
    int innerSaves = 0;
    bool innerLive = true;
    auto* outerScope = new ShortcutScope(&outer);
    QObject::connect(outerScope->bind(Qt::Key_S, Qt::ControlModifier), &ShortcutBinding::activated,
                     [&] { ++outerSaves; });
    auto* innerScope = new ShortcutScope(inner);
    // The third argument is asked at the time of the key press. It refers to the local flag, so
    // changing the flag later switches the binding off without unbinding it.
    QObject::connect(innerScope->bind(Qt::Key_S, Qt::ControlModifier, [&] { return innerLive; }),
                     &ShortcutBinding::activated, [&] { ++innerSaves; });
    QObject::connect(innerScope->bind(Qt::Key_Z, Qt::ControlModifier), &ShortcutBinding::activated,
                     [&] { pageText->undo(); });
    outer.show();
    // Focus and key handling depend on the active window, which a shown test window need not be by
    // itself.
    QApplication::setActiveWindow(&outer);

    title->setFocus();
    QTest::keyClick(title, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(innerSaves, 1);
    EXPECT_EQ(outerSaves, 0);
    // This field is a child of the outer widget only, so the inner scope is not on its way up.
    QTest::keyClick(beside, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(outerSaves, 1) << "outside the inner view only the outer binding is there";
    innerLive = false;
    QTest::keyClick(title, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(outerSaves, 2) << "a binding that is not live leaves the key to the outer one";
    QTest::keyClick(title, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // The total is still 2 outer + 1 inner = 3: modifiers must match exactly, and an extra Shift
    // triggers neither scope.
    EXPECT_EQ(outerSaves + innerSaves, 3) << "Ctrl+Shift is no Ctrl binding";

    // Ctrl+Z while the title has the focus undoes the page text, not the title.
    pageText->setFocus();
    // Typed with key events, since setting the text directly would clear the undo history that
    // Ctrl+Z needs.
    QTest::keyClicks(pageText, QStringLiteral("Seite"));
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("Titel"));
    QTest::keyClick(title, Qt::Key_Z, Qt::ControlModifier);
    // A line edit has its own undo on Ctrl+Z. The unchanged title shows that the scope's binding
    // got the key first.
    EXPECT_EQ(title->text(), QStringLiteral("Titel"));
    EXPECT_NE(pageText->toPlainText(), QStringLiteral("Seite"));
}

TEST_F(BookPageTest, ScreenshotsAtThreeWidths)
{
    uicheck::ThemeScope theme;
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    setAllOpeners();
    const Project book = makeBook(4);
    auto page = open(book.id);
    // The widths cover three layouts: with status menus, the widest one without them, and the
    // phone layout.
    for (const auto& [w, name] : {std::pair{1400, "book_editor_1400"}, std::pair{1009, "book_editor_1009"},
                                  std::pair{599, "book_editor_599"}}) {
        page->resize(w, 800);
        QCoreApplication::processEvents();
        saveWidgetShot(*page, name);
    }
    // Runs after the loop, so it checks the page at the last width, 599.
    uicheck::expectUiClean(*page, "book_editor");
}

TEST_F(BookPageTest, SaveStatusLockAndManualSave)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    auto page = open(book.id);
    BookEditorView* view = page->view();
    BookEditorProvider& holder = *page->book();
    page->resize(1200, 800);
    page->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->saveStatusLabel()->isHidden()) << "nothing saved yet";
    holder.texts().updateSceneText(holder.scenes().front().id, QStringLiteral("Neu"));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->saveStatusLabel()->text(), QStringLiteral("Ungespeicherte Änderungen"));
    // Fires the automatic save by hand. The write itself runs on the executor, so the next line
    // waits until the changes are cleared and a save time exists.
    timers.advance(BookEditorProvider::kSaveDelayMs);
    ASSERT_TRUE(pumpUntil([&] { return !holder.saving().hasUnsavedChanges() && holder.saving().lastSavedAt().has_value(); }));
    QCoreApplication::processEvents();
    // Only the beginning is compared, because the time that follows depends on the clock.
    EXPECT_TRUE(view->saveStatusLabel()->text().startsWith(QStringLiteral("Gespeichert ")))
        << view->saveStatusLabel()->text().toStdString();

    // Ctrl+S shows the busy overlay while the save runs.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(holder.saving().isSaving());
    EXPECT_TRUE(view->busyOverlay()->isBusy());
    // A second press during a running save must not prolong it: one minimum time, advanced below,
    // has to be enough to end the saving state.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    // The saving state lasts for a minimum time on the manual timers, so the busy overlay would
    // stay until this advance.
    timers.advance(BookEditorProvider::kMinSavingMs);
    ASSERT_TRUE(pumpUntil([&] { return !holder.saving().isSaving(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->busyOverlay()->isBusy());

    // Locking takes the add-scene button and Ctrl+N away.
    QSignalSpy finished(view, &BookEditorView::flowFinished);
    view->lockButton()->click();
    // The spy counts on through the test: locking brings it to 1, unlocking later to 2.
    ASSERT_TRUE(pumpUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(holder.saving().isLocked());
    // The tooltip names what the next click does, so a locked book offers to lift the protection.
    EXPECT_EQ(view->lockButton()->toolTip(), QStringLiteral("Schreibschutz aufheben"));
    EXPECT_TRUE(view->addSceneButton()->isHidden());
    const std::size_t before = holder.scenes().size();
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
    pumpUntilFinished(executor.run([] {}));
    EXPECT_EQ(holder.scenes().size(), before);
    view->lockButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return finished.count() == 2; }));
    EXPECT_FALSE(holder.saving().isLocked());
    EXPECT_FALSE(view->addSceneButton()->isHidden());
}

TEST_F(BookPageTest, ARemovedLastSceneFallsBackToTheFirst)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook(3);
    // Stores an id that no scene of the book has, as if the last scene had been deleted. It has to
    // be there before the page opens and reads it.
    prefs.setString(QStringLiteral("book.") + book.id + QStringLiteral(".lastScene"), QStringLiteral("weg"));
    auto page = open(book.id);
    // The selection keeps the stale id as it was stored, while the shown scene resolves to the
    // first one. Code that needs an existing scene has to use the shown id.
    EXPECT_EQ(page->view()->selectedSceneId(), QStringLiteral("weg"));
    EXPECT_EQ(page->view()->shownSceneId(), page->book()->scenes().front().id);
    const QString second = page->book()->scenes()[1].id;
    page->view()->selectScene(second);
    // Selecting writes the preference at once, which replaces the stale id.
    EXPECT_EQ(prefs.string(QStringLiteral("book.") + book.id + QStringLiteral(".lastScene")), second);
    EXPECT_EQ(page->view()->shownSceneId(), second);
}

TEST_F(BookPageTest, TheEmbeddedEditorsKeysWinInsideIt)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    setAllOpeners();
    QList<QWidget*> annotationContexts;
    // Registered after setAllOpeners to take the place of the logging opener. It records the
    // context widget, which tells whose binding fired.
    registerRoute<AnnotationListRoute>(navigator, [&](QWidget* context, BookEditorProvider&) { annotationContexts << context; });
    const Project book = makeBook();
    auto page = open(book.id);
    BookEditorView* view = page->view();
    page->resize(1400, 900);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->showsSplit());
    auto* editor = qobject_cast<SceneEditorBody*>(view->sceneEditor());
    ASSERT_NE(editor, nullptr);
    QPlainTextEdit* idea = editor->textPane()->ideaEdit();
    QPlainTextEdit* text = editor->textPane()->textEdit();

    // The field lies inside the editor, and both the editor and the page answer Ctrl+L. The inner
    // one has to win and pass a context from within the editor.
    QTest::keyClick(idea, Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(annotationContexts.size(), 1) << "one binding fires, not both and not none";
    EXPECT_TRUE(annotationContexts.front() == editor || editor->isAncestorOf(annotationContexts.front()));
    // Sent to the page itself, the key never passes through the editor, so the context is the
    // page's view.
    QTest::keyClick(view, Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(annotationContexts.size(), 2);
    EXPECT_EQ(annotationContexts.back(), view);

    // Ctrl+Z in the idea field undoes the page text.
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("Neu"));
    const QString typed = text->toPlainText();
    QTest::keyClicks(idea, QStringLiteral("Idee"));
    const QString ideaText = idea->toPlainText();
    // The key goes to the idea field, but the binding of the editor undoes the page text; the idea
    // must stay as typed.
    QTest::keyClick(idea, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(idea->toPlainText(), ideaText);
    EXPECT_NE(text->toPlainText(), typed);
}

TEST_F(BookPageTest, ANarrowWindowOpensTheSceneAsItsOwnPage)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    // Takes ownership of the pages that the navigator pushes and keeps them alive for the checks.
    std::vector<std::unique_ptr<QWidget>> pushed;
    int closed = 0;
    pages.push = [&](QWidget* page) { pushed.emplace_back(page); };
    pages.close = [&](QWidget*) { ++closed; };
    navigator.setPages(&pages);
    const Project book = makeBook(3);
    // 800 is below both split limits (900 in landscape, 1000 otherwise), so a scene can only open
    // as its own page.
    auto page = openShown(book.id, 800);
    BookEditorView* view = page->view();
    ASSERT_FALSE(view->showsSplit());
    const QString second = page->book()->scenes()[1].id;
    view->activateScene(second);
    ASSERT_EQ(pushed.size(), 1u);
    auto* screen = qobject_cast<SceneEditorScreen*>(pushed.front().get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->sceneId(), second);
    EXPECT_EQ(view->selectedSceneId(), second);
    // Stands in for the back button. The host answers by calling close, which here only counts, so
    // the page object remains in the vector.
    emit screen->closeRequested();
    EXPECT_EQ(closed, 1);

    // Wide: the same choice shows the scene beside the list instead.
    page->resize(1400, 900);
    QCoreApplication::processEvents();
    view->activateScene(page->book()->scenes()[2].id);
    // Still the one page from before: with the split visible nothing new is pushed.
    EXPECT_EQ(pushed.size(), 1u);
    EXPECT_EQ(qobject_cast<SceneEditorBody*>(view->sceneEditor())->sceneId(), page->book()->scenes()[2].id);
    // The vector was declared before the book page and would be destroyed after it. Clearing it
    // here makes the scene page go first, while the open book still exists.
    pushed.clear();
}

TEST_F(BookPageTest, IllustratingWithChosenBlocksKeepsTheSceneListWhole)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook(2);
    auto page = openShown(book.id, 1400);
    BookEditorView* view = page->view();
    ASSERT_TRUE(view->showsSplit());
    auto* editor = qobject_cast<SceneEditorBody*>(view->sceneEditor());
    ASSERT_NE(editor, nullptr);
    SceneIllustrator* illustrator = editor->illustrator();
    // Takes the present environment and changes only access and dialog, so the rest of the wiring
    // to the page stays as it was.
    SceneIllustratorEnv env = illustrator->env();
    const FakeAiAccess access{true, true};
    env.access = &access;
    // The author picks two blocks in the dialog and asks for the picture.
    env.promptDialog = [](QWidget*, const QString&, const QString&, PromptDialogOptions o) -> std::optional<QString> {
        PromptChoices chosen;
        chosen.mood = Mood::cozy;
        chosen.dayTime = DayTime::morning;
        return o.composer->compose(chosen);
    };
    illustrator->setEnv(env);
    // Copied beforehand, so that the run and the later lookup use the same scene even if the
    // editor moved on.
    const QString sceneId = editor->sceneId();
    QFuture<void> run = illustrator->run(sceneId);
    pumpUntil([&] { return run.isFinished(); });
    // The chosen blocks are stored with the scene in encoded form. Decoding gives an empty result
    // when there is nothing valid, so this is checked before the mood is read.
    const std::optional<PromptChoices> kept =
        PromptChoices::tryDecode(page->book()->sceneById(sceneId)->promptBlocks);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mood, Mood::cozy);
    auto* list = view->findChild<SceneListView*>();
    ASSERT_NE(list, nullptr);
    // Storing the blocks changes the scene while the list is showing it; both rows must still be
    // there afterwards.
    EXPECT_EQ(list->listView()->model()->rowCount(), 2);
}

TEST_F(BookPageTest, TheMenuButtonCountsUnseenOrderChanges)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    // Declared before the page, which gets only its address, so that it is destroyed after it.
    PodProvider pod;
    const Project book = makeBook();
    BookEditorDeps d = deps();
    d.pod = &pod;
    // Built directly, because open() uses the default dependencies, which have no pod provider.
    BookEditorScreen page(d, book.id, false, false);
    waitLoaded(page);
    auto* icon = page.view()->moreButton()->findChild<OverflowMenuIcon*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->badge(), 0);
    // The badge has to follow the provider while the page is open, with no reload or resize in
    // between.
    pod.setState(true, 3);
    EXPECT_EQ(icon->badge(), 3);
    pod.setState(false, 3);
    EXPECT_EQ(icon->badge(), 0) << "without a print service nothing counts";
}

TEST_F(BookPageTest, TheImageSetChipShowsFromTwoSetsAndFallsBackToTheFirst)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    {
        auto page = open(book.id);
        EXPECT_TRUE(page->view()->imageSetMenu()->isHidden());
        // The standard set is made sure of first, so the created one is at least the second and
        // the chip has something to choose between.
        pumpUntilFinished(page->book()->sets().ensureStandardSet());
        pumpUntilFinished(page->book()->sets().createImageSet(ColorMode::color, QStringLiteral("Malbuch"), QString(), QString()));
        QCoreApplication::processEvents();
        ASSERT_GE(page->book()->sets().imageSets().size(), 2u);
        EXPECT_FALSE(page->view()->imageSetMenu()->isHidden());
    }
    // The page has just closed and may have writes queued. They have to land first, or they could
    // overwrite the project stored below.
    pumpUntilFinished(executor.run([] {}));
    Project stored = *repo.loadProject(book.id);
    // An id that no set has: the chip must then show the first set and not an empty name.
    stored.activeImageSetId = QStringLiteral("weg");
    repo.updateProject(stored);
    auto page = open(book.id);
    const std::vector<ImageSet> sets = page->book()->sets().imageSets();
    // Sets without a usable name appear as "Set", so the expected text follows the same rule.
    const QString first = sets.front().name.trimmed().isEmpty() ? QStringLiteral("Set") : sets.front().name;
    EXPECT_EQ(page->view()->imageSetMenu()->shownName(), first);
}

TEST_F(BookPageTest, TheOpenBookDropsRewrittenPicturesFromTheDecodedCache)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook();
    auto page = open(book.id);
    ASSERT_NE(page->book(), nullptr);
    // A new book may not have its picture folder yet, and saving an image does not create
    // directories.
    QDir().mkpath(page->book()->imagesDir());
    const QString path = QDir(page->book()->imagesDir()).filePath(QStringLiteral("bild_a.png"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    ImageCache& cache = ImageCache::instance();
    cache.request(path, 0, nullptr, {});
    // Decoding runs in the background, so the cache is asked only after it has come to rest.
    cache.waitForIdle();
    ASSERT_TRUE(cache.cached(path, 0));
    // The book is told the bare file name, while the cache was filled under the full path;
    // evicting has to join it with the book's images folder.
    page->book()->evict(QStringLiteral("bild_a.png"));
    EXPECT_FALSE(cache.cached(path, 0));
    // The remembered size has to go as well, since a rewritten picture can have other dimensions.
    EXPECT_FALSE(cache.originalSize(path));
}

TEST_F(BookPageTest, ANeighbourMoveReplacesTheScenePageInsteadOfClosingIt)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    std::vector<std::unique_ptr<QWidget>> shown;
    QStringList steps;
    navigator.setPages(&pages);
    pages.push = [&](QWidget* page) {
        steps << QStringLiteral("push");
        shown.emplace_back(page);
    };
    pages.close = [&](QWidget*) { steps << QStringLiteral("close"); };
    pages.replace = [&](QWidget* page, QWidget* next) {
        steps << QStringLiteral("replace");
        ASSERT_EQ(shown.back().get(), page);
        // The old page is still on the stack while it asks; it goes afterwards.
        shown.back().release()->deleteLater();
        // The entry was emptied by the release above, so this takes over the new page without
        // deleting the old one a second time.
        shown.back().reset(next);
    };
    const Project book = makeBook(3);
    auto page = openShown(book.id, 800);
    BookEditorView* view = page->view();
    view->activateScene(page->book()->scenes()[0].id);
    ASSERT_EQ(shown.size(), 1u);
    auto* first = qobject_cast<SceneEditorScreen*>(shown.back().get());
    ASSERT_NE(first, nullptr);
    first->body()->goToNeighbor(1);
    // Plain event processing may leave deferred deletions pending. Sending them explicitly makes
    // sure that the old page is gone before the new one is examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* second = qobject_cast<SceneEditorScreen*>(shown.back().get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->sceneId(), page->book()->scenes()[1].id);
    // The move inside the scene page also has to move the selection in the list behind it, so that
    // closing returns to the right scene.
    EXPECT_EQ(view->selectedSceneId(), second->sceneId());
    // The new page is wired as well: its own move and its back button reach the host.
    second->body()->goToNeighbor(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* third = qobject_cast<SceneEditorScreen*>(shown.back().get());
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->sceneId(), page->book()->scenes()[2].id);
    emit third->closeRequested();
    // From scene 0 to 1 to 2 there is one push and two replacements. The only close comes from the
    // back button; a move must not close anything in between.
    EXPECT_EQ(steps, QStringList({"push", "replace", "replace", "close"}));
    // As the vector outlives the book page, the last scene page is destroyed here, while the book
    // is still open.
    shown.clear();
}

TEST_F(BookPageTest, TheSceneListGetsThePreferencesAndTheSessionOfThePage)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    prefs.setFlag(QStringLiteral("bookEditor.onlyMissing"), true);
    const Project book = makeBook(3);
    const QString third = repo.loadScenes(book.id).at(2).id;
    // Both preferences are stored before opening, because the list takes its starting filter and
    // current scene from them.
    prefs.setString(QStringLiteral("book.") + book.id + QStringLiteral(".lastScene"), third);
    auto page = openShown(book.id, 1400);
    auto* list = qobject_cast<SceneListView*>(page->view()->sceneList());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->onlyMissing()) << "the only-missing filter starts from the preference";
    EXPECT_EQ(list->currentSceneId(), third) << "the remembered scene is current";
    list->setOnlyMissing(false);
    EXPECT_FALSE(prefs.flag(QStringLiteral("bookEditor.onlyMissing"), true));
    // A tap goes through the page's selection and therefore stores the last scene, just as
    // selecting through the view does.
    list->tapScene(page->book()->scenes()[1].id);
    EXPECT_EQ(prefs.string(QStringLiteral("book.") + book.id + QStringLiteral(".lastScene")),
              page->book()->scenes()[1].id);

    EXPECT_TRUE(list->canEditBook());
    EXPECT_FALSE(list->isReviewSession());
    cloud.setSignedIn(AuthUser{QStringLiteral("u"), {}});
    cloud.setSessionRole(UserRole::lektorat);
    // The role changes while the page is open, and the list has to answer by the new session
    // without being rebuilt.
    EXPECT_TRUE(list->isReviewSession());
    EXPECT_FALSE(list->tilesReorderable());
    UserProfile readOnly;
    readOnly.role = UserRole::nurLesen;
    cloud.setSignedIn(AuthUser{QStringLiteral("u"), {}}, readOnly);
    cloud.setSessionRole(UserRole::nurLesen);
    EXPECT_FALSE(list->canEditBook()) << "a read-only session acts as a locked book";
    // The restriction belongs to the session alone: the book's own lock stays off, so nothing
    // about it is stored with the book.
    EXPECT_FALSE(page->book()->saving().isLocked());
}

namespace {

// A new book opens on its first scene before the author has picked one; the
// list beside the editor marks that scene as the one shown.
TEST_F(BookPageTest, TheListMarksTheSceneTheEditorShowsBeforeAnyIsPicked)
{
    prefs.setFlag(QStringLiteral("seen.bookIntro"), true);
    const Project book = makeBook(3);
    auto page = openShown(book.id, 1600);
    auto* list = static_cast<SceneListView*>(page->view()->sceneList());
    // The mark can arrive after the page is shown, so it is awaited. No last scene is stored for
    // this book, which leaves the editor's fallback to the first scene as the only source.
    ASSERT_TRUE(pumpUntil([&] { return list->model()->card(0).current; }));
    EXPECT_FALSE(list->model()->card(1).current);
    EXPECT_FALSE(list->model()->card(2).current);
}

} // namespace
