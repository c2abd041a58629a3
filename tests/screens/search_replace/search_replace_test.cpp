/*
 * Drives the search and replace dialog of an open book as a user would and checks both its labels
 * and the texts that end up stored. The fixture owns a parent widget that hosts the snack bars,
 * and each test first creates a book with openTexts and then calls openDialog. Results are read
 * back through stored() for scenes and through the project for the source story. Undo lives in the
 * snack bar, so the tests reach it through snackOf, with a hand-driven timer source instead of
 * real waiting.
 */
#include "screens/search_replace/search_replace_dialog.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

class SearchReplaceTest : public BookEditorFixture {
protected:
    SearchReplaceTest()
    {
        // The host is installed and given the fixture's timers before the widget is shown, so
        // snack bar time moves only when a test advances it.
        view = std::make_unique<QWidget>();
        view->resize(900, 700);
        SnackHost::install(view.get(), view.get());
        SnackHost::setTimerSource(&timers);
        view->show();
        QCoreApplication::processEvents();
    }
    ~SearchReplaceTest() override
    {
        // The timer source is set through a static call and points into this fixture, so it is
        // cleared before the fixture's members go away.
        SnackHost::setTimerSource(nullptr);
        view.reset();
        QCoreApplication::processEvents();
    }

    // Creates and opens a project whose scenes come from the drafts, the second value of each
    // being the scene text. The optional story becomes the project's source story, which a replace
    // run covers as well.
    void openTexts(std::vector<SceneDraft> drafts, const QString& story = {})
    {
        NewProject args;
        args.title = QStringLiteral("Buch");
        args.sourceStory = story;
        args.drafts = std::move(drafts);
        open(repo.createProject(args).id);
    }
    // Returns null when the book refuses the dialog, so a caller that expects one asserts on the
    // pointer first. The dialog is found as a descendant of view.
    SearchReplaceDialog* openDialog()
    {
        await(openSearchReplace(view.get(), *book));
        QCoreApplication::processEvents();
        return view->findChild<SearchReplaceDialog*>();
    }
    static void type(QLineEdit* field, const QString& text)
    {
        // This focus reason leaves the field's content unselected, where a Tab reason would select
        // it all. Typed keys therefore extend the text already there.
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field, text);
    }
    // Looks up the snack bar by host widget: success and refusal appear on view, while a failed
    // run reports on the dialog itself.
    SnackBarView* snackOf(QWidget* w) { return SnackHost::of(w)->current(); }

    std::unique_ptr<QWidget> view;
};

// Covers both outcomes of opening. A locked book gives no dialog but a message on the parent, and
// an unlocked one has its pending edit stored by the time the dialog is there.
TEST_F(SearchReplaceTest, ALockedBookIsRefusedAndPendingEditsAreWrittenFirst)
{
    openTexts({{"", "Wald", {}}});
    book->texts().updateSceneText(sceneId(0), QStringLiteral("Wald und Wiese"));
    await(book->saving().setLocked(true));
    EXPECT_EQ(openDialog(), nullptr);
    ASSERT_NE(snackOf(view.get()), nullptr);
    EXPECT_EQ(snackOf(view.get())->message(), "Das Buch ist schreibgeschützt.");

    await(book->saving().setLocked(false));
    book->texts().updateSceneText(sceneId(0), QStringLiteral("Wald und Feld"));
    SearchReplaceDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Wald und Feld") << "written before the dialog shows";
    EXPECT_EQ(dialog->windowTitle(), "Suchen & Ersetzen");
    EXPECT_TRUE(dialog->searchField()->hasFocus());
}

// Walks through the states that enable replacing: hits must exist for exactly the current search
// text and case flag, and changing either one discards them.
TEST_F(SearchReplaceTest, ReplacingNeedsASearchWithTheCurrentText)
{
    openTexts({{"", "aaaa", {}}, {"", "Baer und baer", {}}});
    SearchReplaceDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->resultText(), "„Treffer suchen\", um die Fundstellen anzuzeigen.");
    EXPECT_FALSE(dialog->findButton()->isEnabled());
    EXPECT_FALSE(dialog->replaceButton()->isEnabled());
    EXPECT_EQ(dialog->replaceButton()->text(), "⇄ Ersetzen");

    // The find button is disabled for a blank field, but Enter takes its own way and still runs a
    // search, which ends with no hits.
    QTest::keyClick(dialog->searchField(), Qt::Key_Return);
    EXPECT_EQ(dialog->resultText(), "Keine Treffer gefunden.") << "Enter searches a blank field too";

    type(dialog->searchField(), QStringLiteral("aa"));
    EXPECT_TRUE(dialog->findButton()->isEnabled());
    EXPECT_FALSE(dialog->hits().has_value());
    dialog->findButton()->click();
    ASSERT_TRUE(dialog->hits().has_value());
    // Matches do not overlap: in "aaaa" the search for "aa" finds positions 0 and 2, so 2 hits and
    // not 3. The list holds one row per text, hence a count of 1 further down.
    EXPECT_EQ(dialog->resultText(), "2 Treffer in 1 Text(en):");
    EXPECT_EQ(dialog->replaceButton()->text(), "⇄ Alle 2 ersetzen");
    EXPECT_TRUE(dialog->replaceButton()->isEnabled());
    EXPECT_EQ(dialog->hitList()->count(), 1);

    // The field now holds "aax", because the key is added to the earlier text.
    type(dialog->searchField(), QStringLiteral("x"));
    EXPECT_FALSE(dialog->hits().has_value()) << "typing clears the hits";
    EXPECT_FALSE(dialog->replaceButton()->isEnabled());

    // Without the case flag "baer" matches both "Baer" and "baer"; with it only the second
    // remains, so the count falls from 2 to 1.
    dialog->searchField()->setText(QStringLiteral("baer"));
    QTest::keyClick(dialog->searchField(), Qt::Key_Return);
    EXPECT_EQ(dialog->resultText(), "2 Treffer in 1 Text(en):");
    dialog->caseBox()->setChecked(true);
    EXPECT_FALSE(dialog->hits().has_value()) << "the case flag clears the hits";
    dialog->findButton()->click();
    EXPECT_EQ(dialog->resultText(), "1 Treffer in 1 Text(en):");
}

// One run must reach a visible scene, a hidden scene and the source story, which gives 3 hits in 3
// texts, and one undo must restore all three.
TEST_F(SearchReplaceTest, ReplaceAllClosesAndOffersUndoForEightSeconds)
{
    openTexts({{"", "Der Wald.", {}}, {"Versteckt", "Im Wald", {}}}, QStringLiteral("Wald!"));
    await(book->sceneList().setSceneHidden(sceneId(1), true));
    SearchReplaceDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The guarded pointer turns null once the dialog is destroyed, so the test can check for
    // closing without touching a dead object.
    QPointer<SearchReplaceDialog> alive = dialog;
    dialog->searchField()->setText(QStringLiteral("Wald"));
    dialog->replacementField()->setText(QStringLiteral("$1\\"));
    dialog->findButton()->click();
    EXPECT_EQ(dialog->resultText(), "3 Treffer in 3 Text(en):");
    dialog->replaceButton()->click();
    drain();
    QCoreApplication::processEvents();
    // Processing events outside a running event loop does not reliably carry out deleteLater, so
    // deferred deletions are flushed explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the dialog closes after replacing";
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Der $1\\.");
    EXPECT_EQ(stored(sceneId(1)).sceneText, "Im $1\\");
    EXPECT_EQ(book->project().sourceStory, "$1\\!");

    SnackBarView* snack = snackOf(view.get());
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message(), "3 Ersetzung(en) durchgeführt.");
    ASSERT_NE(snack->actionButton(), nullptr);
    EXPECT_EQ(snack->actionButton()->text(), "Rückgängig");
    // One millisecond short of eight seconds the snack bar must still be on offer, so the undo
    // click comes at the last moment.
    timers.advance(7999);
    EXPECT_FALSE(snack->isLeaving());
    snack->actionButton()->click();
    drain();
    drain();
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Der Wald.");
    EXPECT_EQ(stored(sceneId(1)).sceneText, "Im Wald");
    EXPECT_EQ(book->project().sourceStory, "Wald!");
}

// Covers a run that breaks off halfway: the text already replaced stays replaced, the dialog stays
// open, and the error snack bar offers an undo for just that part.
TEST_F(SearchReplaceTest, AFailingWriteShowsTheErrorAndUndoesWhatWasReplaced)
{
    openTexts({{"", "Wald eins", {}}, {"", "Wald zwei", {}}});
    SearchReplaceDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QPointer<SearchReplaceDialog> alive = dialog;
    dialog->searchField()->setText(QStringLiteral("Wald"));
    dialog->replacementField()->setText(QStringLiteral("Baum"));
    dialog->findButton()->click();
    // Lets the first write through and fails the next one, which is why scene 0 ends up changed
    // and scene 1 does not. The undo's own write succeeds again later.
    repo.failAfter(1, 1);
    // Awaiting the run directly, instead of clicking the button, means the failure has been
    // handled when the checks begin.
    await(dialog->runReplace());
    QCoreApplication::processEvents();
    ASSERT_FALSE(alive.isNull()) << "the dialog stays open";
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Baum eins");
    EXPECT_EQ(stored(sceneId(1)).sceneText, "Wald zwei");
    EXPECT_FALSE(dialog->replaceButton()->isEnabled()) << "the texts changed; a new search comes first";
    SnackBarView* snack = snackOf(dialog);
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->kind(), SnackKind::error);
    EXPECT_EQ(snack->message(), "Ersetzen abgebrochen: Schreiben fehlgeschlagen – 1 Text(e) waren schon ersetzt; "
                                "„Rückgängig\" stellt sie wieder her.");
    ASSERT_NE(snack->actionButton(), nullptr);
    snack->actionButton()->click();
    drain();
    drain();
    EXPECT_EQ(stored(sceneId(0)).sceneText, "Wald eins");
}

// The scene texts contain the word twice, not at all and once, and the source story contains it
// once more, so the picture shows several kinds of hit next to a text that is left out.
TEST_F(SearchReplaceTest, ScreenshotOfTheHitList)
{
    uicheck::ThemeScope theme;
    openTexts({{"Im Wald", "Der kleine Fuchs läuft durch den Wald. Im Wald ist es still.", {}},
               {"", "Kein Treffer hier.", {}},
               {"Am Bach", "Hinter dem Wald rauscht der Bach.", {}}},
              QStringLiteral("Es war einmal ein Wald."));
    SearchReplaceDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->searchField()->setText(QStringLiteral("Wald"));
    dialog->replacementField()->setText(QStringLiteral("Forst"));
    dialog->findButton()->click();
    saveWidgetShot(*dialog, "search_replace");
    uicheck::expectUiClean(*dialog, "search_replace");
}
