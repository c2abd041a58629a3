/*
 * Checks when an edit to a book's scenes reaches the repository and what survives on the way. An
 * edit changes the book in memory at once and then waits; the timer, a flush, saveNow(), a change
 * of application state, dispose() or the quit signal gets it written. The clock is driven by hand:
 * drain() lets started work finish but leaves waiting edits alone, while settle() gets those
 * stored too. Several tests start a flush and change something before the event loop turns, then
 * compare the book with the stored row. The last test kills a child process and reads the file it
 * left.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

// A scene is queued once however often it is edited, so the one write carries the last title. The
// first edit notifies because the book turns from saved to unsaved, the next two leave that state
// as it is, and the finished save notifies again: 1 + 1 = 2.
TEST_F(BookEditorFixture, ThreeTitleEditsMakeOneWriteAndTwoNotifications)
{
    openBook();
    const QString a = sceneId(0);
    book->texts().updateSceneTitle(a, "A1");
    book->texts().updateSceneTitle(a, "A12");
    book->texts().updateSceneTitle(a, "A123");
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(book->saving().hasUnsavedChanges());
    EXPECT_TRUE(repo.writes().empty());
    settle();
    EXPECT_EQ(repo.writes(), std::vector<QString>{a});
    EXPECT_EQ(notifications, 2);
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
    EXPECT_EQ(stored(a).title, "A123");
    EXPECT_TRUE(book->saving().lastSavedAt().has_value());
}

TEST_F(BookEditorFixture, AnEqualValueIsNoEdit)
{
    openBook();
    book->texts().updateSceneTitle(sceneId(0), "A");
    book->texts().updateSceneText(sceneId(1), "Text B");
    // Blanks alone must compare equal to what the scene already holds, or opening and leaving the
    // field would make the book dirty.
    book->texts().setScenePromptBlocks(sceneId(2), QStringLiteral("   "));
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(timers.pending(), 0);
}

TEST_F(BookEditorFixture, ScenesAreWrittenInTheOrderFirstEdited)
{
    openBook();
    book->texts().updateSceneText(sceneId(2), "c");
    book->texts().updateSceneText(sceneId(0), "a");
    // Editing scene 2 again replaces its text but keeps its place in the queue, so it is still
    // written before scene 0.
    book->texts().updateSceneText(sceneId(2), "cc");
    settle();
    EXPECT_EQ(repo.writes(), (std::vector<QString>{sceneId(2), sceneId(0)}));
    EXPECT_EQ(stored(sceneId(2)).sceneText, "cc");
}

TEST_F(BookEditorFixture, AnEditMadeDuringAFlushSurvives)
{
    openBook();
    const QString a = sceneId(0);
    book->texts().updateSceneTitle(a, "erste");
    auto flushing = book->saving().flushPendingSaves();
    // The flush has already taken "erste" here. When it ends it may clear just what it took;
    // clearing the scene's mark outright would lose "zweite".
    book->texts().updateSceneTitle(a, "zweite");
    drain();
    await(flushing);
    EXPECT_EQ(book->sceneById(a)->title, "zweite");
    EXPECT_TRUE(book->saving().hasUnsavedChanges());
    settle();
    EXPECT_EQ(stored(a).title, "zweite");
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
}

TEST_F(BookEditorFixture, AFailedFlushPutsItsScenesBackForTheNextOne)
{
    openBook();
    book->texts().updateSceneTitle(sceneId(0), "a");
    book->texts().updateSceneTitle(sceneId(1), "b");
    repo.failNext(1);
    // await() hands back the finished future without throwing; the stored exception comes out at
    // waitForFinished(). That is why other tests chain that call where a failure must show.
    auto failed = await(book->saving().flushPendingSaves());
    EXPECT_THROW(failed.waitForFinished(), RepositoryException);
    EXPECT_TRUE(book->saving().hasUnsavedChanges());
    await(book->saving().flushPendingSaves()).waitForFinished();
    EXPECT_EQ(storedTitles(), (QStringList{"a", "b", "C"}));
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
}

// Deleting must also drop the scene's waiting edit, otherwise the next save would try to write a
// row that no longer exists.
TEST_F(BookEditorFixture, ADeletedSceneIsNotWritten)
{
    openBook();
    const QString b = sceneId(1);
    book->texts().updateSceneTitle(b, "weg");
    await(book->sceneList().deleteScene(b)).waitForFinished();
    settle();
    EXPECT_TRUE(repo.writes().empty());
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
}

TEST_F(BookEditorFixture, AWriteThroughKeepsATypedTitleAndTheFlushKeepsTheWrite)
{
    openBook();
    const QString a = sceneId(0);
    book->texts().updateSceneTitle(a, "getippt");
    await(book->sceneList().setSceneHidden(a, true)).waitForFinished();
    EXPECT_EQ(book->sceneById(a)->title, "getippt");
    EXPECT_TRUE(book->sceneById(a)->hidden);
    // Hiding is stored at once but does not carry the typed title along, so the row still says
    // "A". The later save must in turn not put the old hidden flag back.
    EXPECT_EQ(stored(a).title, "A");
    settle();
    EXPECT_EQ(stored(a).title, "getippt");
    EXPECT_TRUE(stored(a).hidden);
}

TEST_F(BookEditorFixture, AReloadKeepsTheEditsWaitingForTheSave)
{
    openBook();
    book->texts().updateSceneText(sceneId(1), "getippt");
    await(book->sceneList().insertEmptySceneAt(0)).waitForFinished();
    // The insertion at 0 moves the edited scene from index 1 to 2. Its row still holds the old
    // text, so the reload has to lay the waiting edit over what it read.
    EXPECT_EQ(book->scenes().at(2).sceneText, "getippt");
    settle();
    EXPECT_EQ(stored(book->scenes().at(2).id).sceneText, "getippt");
}

TEST_F(BookEditorFixture, SaveNowShowsSavingForASecondAndASecondCallReturns)
{
    openBook();
    book->texts().updateSceneTitle(sceneId(0), "x");
    auto saving = book->saving().saveNow();
    EXPECT_TRUE(book->saving().isSaving());
    auto second = book->saving().saveNow();
    EXPECT_TRUE(second.isFinished());
    drain();
    EXPECT_EQ(stored(sceneId(0)).title, "x");
    // The row is stored by now, but the saving state lasts until the clock has moved by
    // kMinSavingMs.
    EXPECT_TRUE(book->saving().isSaving());
    EXPECT_FALSE(saving.isFinished());
    timers.advance(BookEditorProvider::kMinSavingMs);
    await(saving).waitForFinished();
    EXPECT_FALSE(book->saving().isSaving());
    EXPECT_TRUE(book->saving().lastSavedAt().has_value());
    EXPECT_EQ(repo.writes().size(), 1u);
}

TEST_F(BookEditorFixture, HidingTheApplicationWritesAndResumingDoesNot)
{
    openBook();
    book->texts().updateSceneTitle(sceneId(0), "x");
    book->applicationStateChanged(Qt::ApplicationActive);
    drain();
    EXPECT_TRUE(repo.writes().empty());
    book->applicationStateChanged(Qt::ApplicationHidden);
    drain();
    EXPECT_EQ(stored(sceneId(0)).title, "x");
}

TEST_F(BookEditorFixture, DisposeWritesWhatIsPending)
{
    openBook();
    const QString a = sceneId(0);
    book->texts().updateSceneText(a, "zuletzt");
    auto done = book->dispose();
    book.reset(); // the flush keeps the holder
    await(done).waitForFinished();
    for (const Scene& s : repo.loadScenes(repo.loadProjectSummaries().front().project.id)) {
        if (s.id == a) {
            EXPECT_EQ(s.sceneText, "zuletzt");
        }
    }
}

TEST_F(BookEditorFixture, AnnotationsNotifyAtOnceAndAreSavedOnALockedBook)
{
    openBook();
    lock();
    const QString a = sceneId(0);
    book->texts().addAnnotation(a, ProofCategory::style, "  zu lang  ", "Text", 0);
    EXPECT_EQ(notifications, 1);
    ASSERT_EQ(book->texts().annotationsFor(a).size(), 1);
    EXPECT_EQ(book->texts().annotationsFor(a)[0].note, "zu lang");
    // A note of blanks is dropped after trimming, so the count stays at one.
    book->texts().addAnnotation(a, ProofCategory::style, "   ", "", 0);
    EXPECT_EQ(book->texts().annotationsFor(a).size(), 1);
    settle();
    EXPECT_EQ(SceneAnnotation::decode(stored(a).editorNotes).size(), 1);
    book->texts().deleteAnnotation(a, book->texts().annotationsFor(a)[0].id);
    settle();
    // Removing the last annotation clears the column instead of storing an empty list.
    EXPECT_EQ(stored(a).editorNotes, std::nullopt);
}

TEST_F(BookEditorFixture, AReloadBetweenTwoFlushesKeepsTheTextTheLaterOneCarries)
{
    openBook();
    const QString a = sceneId(0);
    book->texts().updateSceneText(a, "eins");
    auto first = book->saving().flushPendingSaves();
    book->texts().updateSceneText(a, "zwei");
    auto inserting = book->sceneList().insertEmptySceneAt(3); // reads the rows before "zwei" is stored
    // From here "zwei" is no longer waiting but on its way to the store. The reload may have read
    // "eins", so it must respect edits in flight as well as waiting ones.
    auto second = book->saving().flushPendingSaves();
    await(first);
    await(inserting);
    await(second);
    EXPECT_EQ(book->sceneById(a)->sceneText, "zwei");
    EXPECT_EQ(stored(a).sceneText, "zwei");
}

/// The book listens to the application itself: leaving the foreground in
/// any way writes the pending edits, coming back writes nothing.
class BookEditorLeavingTest : public BookEditorFixture,
                              public ::testing::WithParamInterface<Qt::ApplicationState> {};

TEST_P(BookEditorLeavingTest, LeavingTheForegroundWritesThePendingEdit)
{
    ASSERT_NE(qGuiApp, nullptr);
    openBook();
    book->texts().updateSceneTitle(sceneId(0), "x");
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    drain();
    EXPECT_TRUE(repo.writes().empty());
    EXPECT_TRUE(book->saving().hasUnsavedChanges());
    emit qGuiApp->applicationStateChanged(GetParam());
    drain();
    EXPECT_EQ(repo.writes().size(), 1u);
    EXPECT_EQ(stored(sceneId(0)).title, "x");
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
}

INSTANTIATE_TEST_SUITE_P(States, BookEditorLeavingTest,
                         ::testing::Values(Qt::ApplicationInactive, Qt::ApplicationHidden,
                                           Qt::ApplicationSuspended));

// aboutToQuit is a private signal that a test cannot emit, hence the call by name. The direct
// connection runs the book's slot before invokeMethod() returns, and the clock is never advanced.
TEST_F(BookEditorFixture, QuittingWithADirtySceneStoresIt)
{
    openBook();
    book->texts().updateSceneText(sceneId(1), "bis zuletzt");
    // The application announces the quit; the book must not wait for its timer.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    drain();
    EXPECT_EQ(stored(sceneId(1)).sceneText, "bis zuletzt");
    EXPECT_FALSE(book->saving().hasUnsavedChanges());
}

// The disposed object still exists and still takes the edit; what must be gone is its connection
// to the application, or the hide signal would start a write.
TEST_F(BookEditorFixture, ADisposedBookNoLongerListensToTheApplication)
{
    openBook();
    await(book->dispose());
    book->texts().updateSceneTitle(sceneId(0), "danach");
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    drain();
    EXPECT_TRUE(repo.writes().empty());
}

namespace {

// Typing at four keys a second, by the hand-driven clock.
constexpr int kKeyGapMs = 250;
constexpr int kTypingKeys = 40; // ten seconds

/// In a child process: opens the book stored at `dbPath`, types
/// kTypingKeys keys into its first scene without a pause, and is killed with
/// SIGKILL right after the last one. Only the file it wrote is left.
[[noreturn]] void typeAndBeKilled(const QString& dbPath, const QString& imagesRoot, const QString& bookId)
{
    alarm(120); // a hung child must not hang the test run
    // The child opens its own connection after the fork, since an SQLite connection must not be
    // carried over from the parent.
    auto db = AppDatabase::openFile(dbPath);
    DriftProjectRepository repo(*db, imagesRoot);
    RepositoryExecutor executor;
    ManualTimerSource timers;
    auto book = pumpUntilFinished(BookEditorProvider::load(repo, executor, nullptr, nullptr, bookId, {}, &timers))
                    .result();
    const QString scene = book->scenes().at(0).id;
    QString typed;
    for (int key = 0; key < kTypingKeys; ++key) {
        typed += QChar(u'a' + key % 26);
        book->texts().updateSceneText(scene, typed);
        // No gap between keys exceeds 250 ms, so a save that waited for a longer pause, starting
        // over at each key, would never come.
        timers.advance(kKeyGapMs);
        // Whatever the clock handed to the worker has landed before the clock moves on.
        pumpUntilFinished(executor.run([] {}));
        // The second empty job catches work handed to the worker while the first was being waited
        // for.
        pumpUntilFinished(executor.run([] {}));
    }
    // SIGKILL cannot be caught, so no destructor, dispose() or quit signal gets a chance to write
    // the rest.
    raise(SIGKILL);
    _exit(1);
}

} // namespace

TEST(BookEditorSavingCrash, SteadyTypingIsStoredUpToTwoAndAHalfSecondsBeforeAKill)
{
    TestTempDir temp;
    const QString dbPath = temp.filePath(QStringLiteral("nuvik.sqlite"));
    const QString images = temp.filePath(QStringLiteral("images"));
    QString bookId;
    {
        // The inner scope closes the database before the fork, so the child inherits no open
        // connection.
        auto db = AppDatabase::openFile(dbPath);
        DriftProjectRepository repo(*db, images);
        NewProject args;
        args.title = QStringLiteral("Buch");
        args.drafts = {{QStringLiteral("A"), QString(), {}}};
        bookId = repo.createProject(args).id;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        typeAndBeKilled(dbPath, images, bookId);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by alarm() dies of another signal, and one that reaches _exit() of none; both
    // fail here.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    QString all;
    for (int key = 0; key < kTypingKeys; ++key)
        all += QChar(u'a' + key % 26);
    // Key k is typed at k * 250 ms; the kill comes at 10 s.
    const int keysByTwoAndAHalfSecondsBefore = (kTypingKeys * kKeyGapMs - 2500) / kKeyGapMs + 1;
    auto db = AppDatabase::openFile(dbPath);
    DriftProjectRepository repo(*db, images);
    const QString stored = repo.loadScenes(bookId).at(0).sceneText;
    // An empty text is a prefix too, so this rules out garbled text and the length check below
    // sets the minimum.
    EXPECT_TRUE(all.startsWith(stored)) << stored.toStdString();
    EXPECT_GE(stored.size(), keysByTwoAndAHalfSecondsBefore) << stored.toStdString();
}
