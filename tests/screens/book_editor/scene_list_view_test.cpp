/*
 * Drives a SceneListView over a real book and checks what its tiles show, what it lets the user do
 * and what ends up stored. A test opens a book, builds the view with makeView and calls the view's
 * methods; drain then lets the queued writes finish before stored titles or scenes are compared.
 * Questions to the user are answered from fixture fields, so no dialog blocks a test, and messages
 * are read back from the snack host. Three positions must be kept apart throughout: the row in the
 * filtered list, the index in the book, and the index once a scene waiting for its deletion is
 * left out.
 */
#include "screens/book_editor/scene_list_view.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "screens/book_editor/scene_list_model.h"
#include "services/settings/layout_prefs.h"
#include "services/prompts/prompt_builder.h"
#include "support/fake_ai_access.h"
#include "support/fake_image_generator.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QDialog>
#include <QPushButton>
#include <QFileInfo>
#include <QImageReader>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

/// The scene list over a real book state, with answered questions.
class SceneListTest : public BookEditorFixture {
protected:
    // The snack host's timer source is static and shared by all hosts, so it is set to the
    // fixture's timers here and must be taken back in the destructor.
    SceneListTest() : prefs(timers)
    {
        prefs.load(QString());
        SnackHost::setTimerSource(&timers);
    }
    // The view goes first, while the timer source is still set and the book still exists, because
    // closing the list can write a waiting delete. Only then is the static pointer cleared, before
    // the base class destroys the timers.
    ~SceneListTest() override
    {
        view.reset();
        SnackHost::setTimerSource(nullptr);
    }

    /// Scenes: "Der Mond" (text with HUND), "Hund im Garten", "C" (hund only
    /// in the idea), "D" (an image name whose file is gone).
    void openFilterBook()
    {
        // The idea and the image name are written to the repository before the book is opened, so
        // the book loads them as stored data and no picture file is ever needed.
        const QString id = createBook({{QStringLiteral("Der Mond"), QStringLiteral("Ein HUND bellt."), {}},
                                       {QStringLiteral("Hund im Garten"), QStringLiteral("Es regnet."), {}},
                                       {QStringLiteral("C"), QStringLiteral("Nichts."), {}},
                                       {QStringLiteral("D"), QStringLiteral("Auch nichts."), {}}});
        std::vector<Scene> scenes = repo.loadScenes(id);
        scenes[2].illustrationIdea = QStringLiteral("Ein Hund schläft");
        repo.updateScene(scenes[2]);
        scenes[3].imageFile = QStringLiteral("gone.png");
        repo.updateScene(scenes[3]);
        open(id);
    }

    // Needs an open book. Called a second time, it builds the new view before the old one is
    // destroyed, since the assignment releases the old pointer last.
    void makeView()
    {
        SceneListEnv env;
        env.prefs = &prefs;
        env.cloud = &cloud;
        env.access = &access;
        env.questions = &scripted;
        view = std::make_unique<SceneListView>(*book, env);
        view->resize(520, 700);
    }

    // Reads the rows of the model, so scenes filtered out or waiting for deletion do not appear,
    // unlike in the stored titles.
    QStringList shownTitles() const
    {
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->card(r).title;
        return out;
    }
    // Gives the book index behind each shown row. With "C" and "D" left by a filter, rows 0 and 1
    // give 2 and 3.
    QList<int> shownIndices() const
    {
        QList<int> out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->bookIndexAt(r);
        return out;
    }
    // Empty both when no host exists for the view and when no message is showing.
    QString snackText()
    {
        SnackHost* host = SnackHost::of(view.get());
        return host && host->current() ? host->current()->message() : QString();
    }

    LayoutPrefs prefs;
    CloudProvider cloud;
    FakeAiAccess access{true, false};
    bool answer = true;
    // No value stands for a cancelled rename, while an empty string is a real answer that clears
    // the title.
    std::optional<QString> renameAnswer;
    QStringList questions;

    /// Answers from the fields above and notes each yes/no question.
    class ScriptedQuestions final : public SceneListQuestions {
    public:
        explicit ScriptedQuestions(SceneListTest& test) : t(test) {}
        bool confirm(QWidget*, const QString& message, const QString& title, const ConfirmOptions&) override
        {
            // Kept as "title | message", so one comparison checks both parts of the question.
            t.questions << title + QStringLiteral(" | ") + message;
            return t.answer;
        }
        std::optional<QString> askSceneTitle(QWidget*, const QString&) override { return t.renameAnswer; }

    private:
        SceneListTest& t;
    };
    // Holds a reference to the fixture and reads the answers at call time, so a test may change
    // them after the view is built. It stands above the view because members are destroyed in
    // reverse order and the view points to it.
    ScriptedQuestions scripted{*this};
    std::unique_ptr<SceneListView> view;
};

namespace {

/// A part of the list that makes a scene edit on its way out, as a flow does
/// that stores the chosen picture blocks when it ends.
class LastEditOnTeardown : public QObject {
public:
    LastEditOnTeardown(BookEditorProvider& book, QString sceneId, QObject* parent)
        : QObject(parent), m_book(book), m_sceneId(std::move(sceneId))
    {
    }
    // Runs from the QObject destructor of the parent, after the SceneListView part of that object
    // has been destroyed. The edit still goes through the live book, so whoever listens to the
    // book is told at this late point.
    ~LastEditOnTeardown() override
    {
        PromptChoices chosen;
        chosen.mood = Mood::cozy;
        m_book.texts().setScenePromptBlocks(m_sceneId, chosen.encode());
    }

private:
    BookEditorProvider& m_book;
    QString m_sceneId;
};

} // namespace

TEST_F(SceneListTest, AnEditWhileTheListIsTakenApartDoesNotReachItsModel)
{
    openBook();
    makeView();
    const QString id = sceneId(0);
    // Made after the model, so it goes after it.
    new LastEditOnTeardown(*book, id, view.get());
    view.reset(); // the sanitizer build stops here when the edit reaches the freed model
    // The edit itself must not be lost: the book outlives the view, and the stored blocks have to
    // decode to the mood set during teardown.
    const std::optional<PromptChoices> kept = PromptChoices::tryDecode(book->sceneById(id)->promptBlocks);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->mood, Mood::cozy);
}

TEST_F(SceneListTest, FiltersOnTitleOrTextAndStoredImageNameKeepingBookIndices)
{
    openFilterBook();
    makeView();
    struct Case {
        QString query;
        bool onlyMissing;
        QStringList titles;
        QList<int> indices;
    };
    const std::vector<Case> cases = {
        {QString(), false, {"Der Mond", "Hund im Garten", "C", "D"}, {0, 1, 2, 3}},
        // Blanks do not filter.
        {QStringLiteral("   "), false, {"Der Mond", "Hund im Garten", "C", "D"}, {0, 1, 2, 3}},
        // Title capitalised, text in capitals; the idea is never searched.
        {QStringLiteral("hund"), false, {"Der Mond", "Hund im Garten"}, {0, 1}},
        {QStringLiteral("GARTEN"), false, {"Hund im Garten"}, {1}},
        // A stored name counts as illustrated although the file is gone.
        {QString(), true, {"Der Mond", "Hund im Garten", "C"}, {0, 1, 2}},
        {QStringLiteral("nichts"), true, {"C"}, {2}},
        {QStringLiteral("schläft"), false, {}, {}},
    };
    // One view runs through all cases, so both settings are set each time and nothing carries over
    // from the case before. For "nichts" with the filter on, the texts of "C" and "D" both match,
    // "D" drops out for its image name, and "C" keeps book index 2 although it is row 0.
    for (const Case& c : cases) {
        view->setSearchText(c.query);
        view->setOnlyMissing(c.onlyMissing);
        EXPECT_EQ(shownTitles(), c.titles) << c.query.toStdString() << " " << c.onlyMissing;
        EXPECT_EQ(shownIndices(), c.indices) << c.query.toStdString();
    }
    // The last case switched the filter off. The fallback is the opposite of the expected value
    // here and below, so the checks pass only if the view really stored the preference.
    EXPECT_FALSE(prefs.flag(QStringLiteral("bookEditor.onlyMissing"), true));
    view->setOnlyMissing(true);
    EXPECT_TRUE(prefs.flag(QStringLiteral("bookEditor.onlyMissing"), false));
    EXPECT_TRUE(view->isFiltered());
}

TEST_F(SceneListTest, NothingMatchingShowsTheNoMatchText)
{
    openBook();
    makeView();
    // A child of a window that was never shown reports itself as not visible, so the label check
    // needs the view on screen.
    view->show();
    view->setSearchText(QStringLiteral("zzz"));
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("Keine Szene passt zu Suche/Filter."));
    view->setSearchText(QString());
    EXPECT_FALSE(view->emptyLabel()->isVisible());
}

TEST_F(SceneListTest, OnlyMissingStartsFromThePreference)
{
    // Set before the view exists and never passed to it by the test, so the button and the rows
    // can only follow from the preference.
    prefs.setFlag(QStringLiteral("bookEditor.onlyMissing"), true);
    openFilterBook();
    makeView();
    EXPECT_TRUE(view->onlyMissing());
    EXPECT_TRUE(view->onlyMissingButton()->isChecked());
    EXPECT_EQ(shownTitles(), (QStringList{"Der Mond", "Hund im Garten", "C"}));
}

TEST_F(SceneListTest, InsertAfterAFilteredTileUsesTheWholeBookPosition)
{
    openFilterBook();
    makeView();
    view->setSearchText(QStringLiteral("nichts"));
    ASSERT_EQ(shownTitles(), (QStringList{"C", "D"}));
    // "C" is row 0 of the filtered list but index 2 in the book. The new scene must land at index
    // 3, between "C" and "D"; counting from the row would put it at 1, behind "Der Mond".
    view->runTileAction(sceneId(2), SceneCardAction::insertAfter);
    drain();
    EXPECT_EQ(titles(), (QStringList{"Der Mond", "Hund im Garten", "C", "", "D"}));
}

// The second argument of dropTile names a gap, counted while the dragged tile is still in place:
// for three scenes 0 lies before the first and 3 after the last. Moving "C" to gap 0 gives C, A,
// B; sceneId(0) is then "C", and gap 3 takes it back to the end.
TEST_F(SceneListTest, DropReordersTheBookAndIsRefusedWhileFiltered)
{
    openBook();
    makeView();
    EXPECT_TRUE(view->tilesReorderable());
    EXPECT_TRUE(view->model()->flags(view->model()->index(0)) & Qt::ItemIsDragEnabled);
    // "C" dropped into the gap before the first row.
    view->dropTile(sceneId(2), 0);
    drain();
    EXPECT_EQ(titles(), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(storedTitles(), (QStringList{"C", "A", "B"}));
    // "C" dropped below the last row.
    view->dropTile(sceneId(0), 3);
    drain();
    EXPECT_EQ(storedTitles(), (QStringList{"A", "B", "C"}));

    view->setSearchText(QStringLiteral("text"));
    EXPECT_FALSE(view->tilesReorderable());
    EXPECT_FALSE(view->model()->flags(view->model()->index(0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(view->listView()->dragEnabled());
    // The call bypasses the disabled dragging on purpose: dropTile has to refuse by itself while a
    // search is set, or a gap between filtered rows would be taken for a place in the book.
    view->dropTile(sceneId(2), 0);
    drain();
    EXPECT_EQ(storedTitles(), (QStringList{"A", "B", "C"}));
}

// Each state is entered and left in turn, so that a refusal can be put down to one cause. Leaving
// the selection restores reordering before the review session starts, and the sign-out comes
// before the lock.
TEST_F(SceneListTest, NoDragOnLockedBookInSelectionOrReviewSession)
{
    openBook();
    makeView();
    view->toggleSceneSelection(sceneId(0));
    EXPECT_FALSE(view->tilesReorderable());
    view->exitSceneSelection();
    EXPECT_TRUE(view->tilesReorderable());

    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}});
    cloud.setSessionRole(UserRole::lektorat);
    EXPECT_FALSE(view->tilesReorderable());
    const SceneCardActions review = view->tileActions(sceneId(0));
    EXPECT_FALSE(review.offers(SceneCardAction::longPress));
    EXPECT_TRUE(review.offers(SceneCardAction::toggleReviewed));
    EXPECT_FALSE(view->model()->card(0).menuShown);

    cloud.setSignedIn(std::nullopt);
    lock();
    EXPECT_FALSE(view->tilesReorderable());
    const SceneCardActions locked = view->tileActions(sceneId(0));
    EXPECT_FALSE(locked.offers(SceneCardAction::longPress));
    EXPECT_FALSE(locked.offers(SceneCardAction::rename));
    EXPECT_FALSE(locked.offers(SceneCardAction::toggleHidden));
    EXPECT_FALSE(view->model()->card(0).bookUnlocked);
    // Adding is refused in the view's own method, not just by hiding a button, so the book still
    // has its three scenes.
    view->addScene();
    drain();
    EXPECT_EQ(book->scenes().size(), 3u);
}

TEST_F(SceneListTest, ReadOnlySessionActsAsLockedWithoutTouchingTheLock)
{
    openBook();
    makeView();
    // A read-only role is offered only to a read-only account.
    UserProfile readOnly;
    readOnly.role = UserRole::nurLesen;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, readOnly);
    cloud.setSessionRole(UserRole::nurLesen);
    EXPECT_FALSE(view->canEditBook());
    EXPECT_FALSE(view->tileActions(sceneId(0)).offers(SceneCardAction::remove));
    view->insertSceneAt(0);
    drain();
    EXPECT_EQ(book->scenes().size(), 3u);
    // The refusals above come from the session role alone; the book's own lock flag must stay off.
    EXPECT_FALSE(book->saving().isLocked());
}

TEST_F(SceneListTest, OneSceneChangeRepaintsItsTileAlone)
{
    openBook();
    makeView();
    // The spies are attached after the view is built, so they count only the signals caused by the
    // edits below.
    QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(view->model(), &QAbstractItemModel::modelReset);
    // A keystroke in the title: no changed() from the book, still the tile follows.
    book->texts().updateSceneTitle(sceneId(1), QStringLiteral("Neu"));
    ASSERT_EQ(changed.count(), 1);
    // The two arguments are the first and last changed index. Both being row 1 shows that the
    // range covers a single tile.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    EXPECT_EQ(view->model()->card(1).title, QStringLiteral("Neu"));

    changed.clear();
    await(book->sceneList().setSceneReviewed(sceneId(2), true));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(reset.count(), 0);
}

// An empty answer is stored as the title, and the tile falls back to its number: row 1 is shown as
// "Szene 2". A cancelled question afterwards must leave the title as it was.
TEST_F(SceneListTest, RenameTakesEvenTheEmptyTitle)
{
    openBook();
    makeView();
    renameAnswer = QString();
    view->renameScene(sceneId(1));
    EXPECT_EQ(book->sceneById(sceneId(1))->title, QString());
    EXPECT_EQ(scenecard::displayTitle(view->model()->card(1)), QStringLiteral("Szene 2"));
    renameAnswer.reset();
    view->renameScene(sceneId(1));
    EXPECT_EQ(book->sceneById(sceneId(1))->title, QString());
}

TEST_F(SceneListTest, TheRenameDialogAnswersOnceItClosesAndNeverAfterItsParentWent)
{
    auto parent = std::make_unique<QWidget>();
    parent->show();
    std::vector<std::optional<QString>> answers;
    // Returns the dialog that is visible now. A closed one may still be a child of the parent
    // until its deferred deletion runs, so taking just the first match could return the wrong one.
    const auto open = [&] {
        showRenameSceneDialog(parent.get(), QStringLiteral("Alt")).then([&](std::optional<QString> title) {
            answers.push_back(title);
        });
        QDialog* shown = nullptr;
        for (QDialog* d : parent->findChildren<QDialog*>())
            if (d->isVisible())
                shown = d;
        return shown;
    };
    QDialog* d = open();
    ASSERT_NE(d, nullptr) << "the dialog is open once the call returned";
    EXPECT_TRUE(answers.empty());
    d->findChild<QLineEdit*>(QStringLiteral("sceneTitleField"))->setText(QStringLiteral("  Neu  "));
    d->reject();
    // Deferred deletions do not run by themselves without an event loop, so they are sent by hand
    // to remove the rejected dialog before the next one opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d = open();
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>(QStringLiteral("sceneTitleField"))->setText(QStringLiteral("  Neu  "));
    // The field holds "  Neu  " and the answer is "Neu": blanks at both ends are cut off on
    // accepting.
    d->accept();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], std::nullopt) << "Abbrechen gives no title";
    EXPECT_EQ(answers[1], std::optional<QString>(QStringLiteral("Neu")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(open(), nullptr);
    // Destroys the parent while the third dialog is open. The callback must not run then, so the
    // count stays at the two answers from before.
    parent.reset();
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(SceneListTest, TapSelectsRemembersAndActivates)
{
    openBook();
    makeView();
    QSignalSpy activated(view.get(), &SceneListView::sceneActivated);
    view->tapScene(sceneId(1));
    EXPECT_EQ(view->currentSceneId(), sceneId(1));
    EXPECT_TRUE(view->model()->card(1).current);
    EXPECT_FALSE(view->model()->card(0).current);
    // The key carries the project id, so each book remembers its own last scene.
    EXPECT_EQ(prefs.string(QStringLiteral("book.") + book->project().id + QStringLiteral(".lastScene")), sceneId(1));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), sceneId(1));

    // A new list of the same book starts at the remembered scene.
    makeView();
    EXPECT_EQ(view->currentSceneId(), sceneId(1));
}

TEST_F(SceneListTest, DeleteWaitsForUndoAndUndoBringsTheSceneBackWhole)
{
    openBook();
    const QString b = sceneId(1);
    await(book->subjects().addCharacter(CharacterDraft{QStringLiteral("Rasko")}));
    // The reference is added before the delete so that the end of the test can tell a scene
    // brought back whole from one merely created again under the same title.
    await(book->sceneList().toggleSceneRef(b, QStringLiteral("character"), book->characters().at(0).id));
    makeView();
    view->deleteSceneWithUndo(b);
    ASSERT_EQ(questions.size(), 1);
    // The question names the scene by its position, index 1 plus one, although its title is "B".
    EXPECT_EQ(questions.first(),
              QStringLiteral("Szene löschen? | Szene 2 wird gelöscht. Du kannst das direkt wieder rückgängig machen."));
    EXPECT_EQ(snackText(), QStringLiteral("Szene 2 gelöscht."));
    EXPECT_EQ(shownTitles(), (QStringList{"A", "C"}));
    // "C" already counts as index 1 while the delete is still waiting: the model numbers the book
    // as if the scene were gone.
    EXPECT_EQ(shownIndices(), (QList<int>{0, 1}));

    // "Rückgängig" on the message.
    ASSERT_TRUE(SnackHost::of(view.get())->current()->actionButton());
    SnackHost::of(view.get())->current()->actionButton()->click();
    drain();
    EXPECT_EQ(shownTitles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(storedTitles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(book->sceneById(sceneId(1))->id, b);
    EXPECT_TRUE(book->sceneList().sceneHasRefs(b));
}

TEST_F(SceneListTest, DeleteIsWrittenWhenTheMessageGoesOrTheListCloses)
{
    openBook();
    makeView();
    // Two ways to end the wait are covered. The first commits explicitly and leaves A and C; the
    // second deletes "A" and then destroys the view, whose destructor has to start the write.
    view->deleteSceneWithUndo(sceneId(1));
    view->commitPendingDelete();
    drain();
    EXPECT_EQ(storedTitles(), (QStringList{"A", "C"}));
    EXPECT_EQ(shownTitles(), (QStringList{"A", "C"}));

    view->deleteSceneWithUndo(sceneId(0));
    view.reset();
    // The write started by the closing view runs on the book, which is still open, so it can be
    // waited for after the view is gone.
    drain();
    EXPECT_EQ(storedTitles(), (QStringList{"C"}));
}

TEST_F(SceneListTest, CancelledDeleteChangesNothing)
{
    openBook();
    makeView();
    answer = false;
    view->deleteSceneWithUndo(sceneId(1));
    // No pending id means that nothing will be written later either, neither on commit nor when
    // the view closes.
    EXPECT_TRUE(view->pendingDeleteId().isEmpty());
    EXPECT_EQ(shownTitles(), (QStringList{"A", "B", "C"}));
}

TEST_F(SceneListTest, SelectionModeStartsAndEndsWithTheSet)
{
    openBook();
    makeView();
    view->show();
    EXPECT_TRUE(view->searchBar()->isVisible());
    EXPECT_EQ(view->selectionBar(), nullptr) << "the selection bar is made when first needed";
    // Measured while only the search bar exists, to compare with the height once the selection bar
    // has taken its place; a difference would make the tiles jump.
    const int barsHeight = view->searchBar()->parentWidget()->height();
    view->toggleSceneSelection(sceneId(0));
    EXPECT_TRUE(view->isSelectionMode());
    QCoreApplication::processEvents();
    EXPECT_EQ(view->searchBar()->parentWidget()->height(), barsHeight) << "both bars take the same room";
    EXPECT_TRUE(view->selectionBar()->isVisible());
    EXPECT_EQ(view->selectionCount()->text(), QStringLiteral("1"));
    // A tap in selection mode toggles.
    view->tapScene(sceneId(2));
    EXPECT_EQ(view->selectedIds(), (QStringList{sceneId(0), sceneId(2)}));
    EXPECT_TRUE(view->model()->card(2).selected);
    // Taking out the last selected scene is what ends the mode; no separate exit call is made.
    view->tapScene(sceneId(0));
    view->tapScene(sceneId(2));
    EXPECT_FALSE(view->isSelectionMode());
    EXPECT_TRUE(view->searchBar()->isVisible());
}

TEST_F(SceneListTest, SelectAllTakesHiddenByTheSearchAndThenClears)
{
    openBook();
    makeView();
    view->setSearchText(QStringLiteral("Text B"));
    view->toggleSceneSelection(sceneId(1));
    EXPECT_EQ(view->selectAllButton()->toolTip(), QStringLiteral("Alle auswählen"));
    // Just "B" is shown, yet all three scenes are selected, because select all works on the whole
    // book. The button then changes to clearing, and clearing empties the set and so ends the
    // mode.
    view->toggleSelectAll();
    EXPECT_EQ(view->selectedIds().size(), 3);
    EXPECT_EQ(view->selectAllButton()->toolTip(), QStringLiteral("Auswahl aufheben"));
    // The search stays in force under the selection bar.
    EXPECT_EQ(shownTitles(), QStringList{"B"});
    view->toggleSelectAll();
    EXPECT_FALSE(view->isSelectionMode());
    EXPECT_TRUE(view->selectedIds().isEmpty());
}

TEST_F(SceneListTest, BulkMarkingReportsTheSelectedCount)
{
    openBook();
    await(book->sceneList().setSceneReviewed(sceneId(0), true));
    makeView();
    // Scene 0 was marked as reviewed beforehand and is selected again here. The message still says
    // 3, since it counts the selected scenes and not the ones that changed.
    for (int i = 0; i < 3; ++i)
        view->toggleSceneSelection(sceneId(i));
    view->bulkSetReviewed(true);
    drain();
    EXPECT_FALSE(view->isSelectionMode());
    EXPECT_EQ(snackText(), QStringLiteral("3 Szene(n) als erledigt markiert."));
    EXPECT_TRUE(stored(sceneId(1)).reviewed && stored(sceneId(2)).reviewed);

    view->toggleSceneSelection(sceneId(1));
    view->bulkSetHidden(true);
    drain();
    EXPECT_EQ(snackText(), QStringLiteral("1 Szene(n) ausgeblendet – nicht im Buchblock."));
    EXPECT_TRUE(stored(sceneId(1)).hidden);
    EXPECT_TRUE(view->model()->card(1).hidden);
}

TEST_F(SceneListTest, LockedBookOffersOnlyMarkingAndMarkingWorks)
{
    openBook();
    lock();
    makeView();
    view->toggleSceneSelection(sceneId(0));
    // Of the bulk buttons only the two for marking remain on a locked book, since marking a scene
    // as reviewed is still allowed there. The order matters to the checks that follow.
    const QList<QToolButton*> buttons = view->bulkButtons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(0)->toolTip(), QStringLiteral("Als erledigt markieren"));
    EXPECT_EQ(buttons.at(1)->toolTip(), QStringLiteral("Als offen markieren"));
    view->bulkSetReviewed(true);
    drain();
    EXPECT_TRUE(stored(sceneId(0)).reviewed);
}

TEST_F(SceneListTest, BulkDeleteAsksAndHasNoUndo)
{
    openBook();
    makeView();
    view->toggleSceneSelection(sceneId(0));
    view->toggleSceneSelection(sceneId(2));
    answer = false;
    view->bulkDelete();
    // A refused question keeps the selection, so the same two scenes can be deleted by the second
    // call without selecting them again.
    EXPECT_TRUE(view->isSelectionMode());
    EXPECT_EQ(questions.last(),
              QStringLiteral("Szenen löschen? | 2 Szene(n) werden gelöscht. Das lässt sich nicht rückgängig machen."));
    answer = true;
    view->bulkDelete();
    drain();
    EXPECT_EQ(storedTitles(), QStringList{"B"});
    EXPECT_FALSE(view->isSelectionMode());
    EXPECT_EQ(snackText(), QStringLiteral("2 Szene(n) gelöscht."));
    // The message has no button because the question already said that a bulk delete cannot be
    // undone.
    EXPECT_FALSE(SnackHost::of(view.get())->current()->actionButton());
}

TEST_F(SceneListTest, BulkGenerateNeedsAiAndReportsARefusedBatch)
{
    openBook();
    makeView();
    view->toggleSceneSelection(sceneId(0));
    // The view holds a pointer to this object, so the change takes effect without building a new
    // view. Access is checked before the question, so none is asked, and the selection stays for
    // another try.
    access.available = false;
    view->bulkGenerate();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Für KI-Bilder bitte zuerst einen OpenAI API-Key hinterlegen."));
    EXPECT_TRUE(view->isSelectionMode());

    access.available = true;
    lock();
    // A locked book has no generate button; the book state refuses anyway.
    view->bulkGenerate();
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(SceneListTest, ScreenshotOfTilesInTheirStates)
{
    uicheck::ThemeScope look;
    const QString id = createBook({{QStringLiteral("Rasko entdeckt den Regenbogen"),
                                    QStringLiteral("Rasko läuft über die Wiese.\nDann sieht er den Bogen."), {}},
                                   {QString(), QString(), {}},
                                   {QStringLiteral("Ein Versteck"), QStringLiteral("Die Höhle ist dunkel."), {}}});
    open(id);
    QImage picture(900, 600, QImage::Format_RGB32);
    picture.fill(QColor(0x4f, 0x9d, 0xd9));
    const QString file = temp.filePath(QStringLiteral("bild.png"));
    ASSERT_TRUE(picture.save(file));
    // The first scene gathers a picture, a reviewed mark, a character and a note, the second has
    // neither title nor text, and the third is hidden, so one image shows the tiles in quite
    // different states.
    await(book->sceneImages().setSceneImageFromFile(sceneId(0), file));
    await(book->sceneList().setSceneReviewed(sceneId(0), true));
    await(book->sceneList().setSceneHidden(sceneId(2), true));
    await(book->subjects().addCharacter(CharacterDraft{QStringLiteral("Rasko")}));
    await(book->sceneList().toggleSceneRef(sceneId(0), QStringLiteral("character"), book->characters().at(0).id));
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("Kürzer"), QString(), -1);
    makeView();
    view->setCurrentScene(sceneId(0));
    view->show();
    // The thumbnail arrives in the cache some time after the view is shown, so the picture is
    // taken only once it is there.
    ASSERT_TRUE(pumpUntil([&] {
        return scenethumbs::cached(*view->model()->card(0).imageFile, view->model()->card(0).imageRevision).has_value();
    }));
    QCoreApplication::processEvents();
    // The dpi badge reads the stored file's own size.
    const QString shown = *view->model()->card(0).imageFile;
    EXPECT_EQ(scenethumbs::originalSize(shown), QImageReader(shown).size());
    saveWidgetShot(*view, "scene_list");
    uicheck::expectUiClean(*view, "scene_list");
    view->toggleSceneSelection(sceneId(1));
    saveWidgetShot(*view, "scene_list_selection");
    uicheck::expectUiClean(*view, "scene_list_selection");
}

TEST_F(SceneListTest, UndoneDeleteKeepsThePictureAndTheCurrentSceneMovesOn)
{
    openBook();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString file = temp.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(picture.save(file));
    await(book->sceneImages().setSceneImageFromFile(sceneId(1), file));
    // The path is noted before the delete. After the undo both the file and the scene's link to it
    // must be unchanged, which shows that the picture is not removed while the delete waits.
    const QString stored = *book->sceneImage(*book->sceneById(sceneId(1)));
    makeView();
    QSignalSpy activated(view.get(), &SceneListView::sceneActivated);
    view->tapScene(sceneId(1));
    view->deleteSceneWithUndo(sceneId(1));
    // The next tile takes the place of the current one.
    EXPECT_EQ(view->currentSceneId(), sceneId(2));
    EXPECT_EQ(activated.last().at(0).toString(), sceneId(2));
    view->undoPendingDelete();
    drain();
    EXPECT_TRUE(QFileInfo::exists(stored));
    EXPECT_EQ(book->sceneImage(*book->sceneById(sceneId(1))), stored);
    EXPECT_EQ(shownTitles(), (QStringList{"A", "B", "C"}));
}

// With "A" waiting for its deletion, "C" is row 1 and the new scene belongs at index 2. The
// waiting delete is written along with the action, so the stored order is B, C and the new
// untitled scene, and nothing is left to undo.
TEST_F(SceneListTest, ActionsWhileADeleteWaitsUseTheBookWithoutIt)
{
    openBook();
    makeView();
    view->deleteSceneWithUndo(sceneId(0));
    // "Szene danach einfügen" on "C", now shown second.
    ASSERT_EQ(shownIndices(), (QList<int>{0, 1}));
    view->runTileAction(sceneId(2), SceneCardAction::insertAfter);
    drain();
    EXPECT_EQ(storedTitles(), (QStringList{"B", "C", ""}));
    EXPECT_TRUE(view->pendingDeleteId().isEmpty());
}

TEST_F(SceneListTest, BulkGenerateEndsSelectionFirstAndReportsMadeOrTheError)
{
    FakeImageGenerator images;
    PromptBuilder prompts;
    // Both fakes are set before the book is opened, and they are locals of this test, which is why
    // the book is closed by hand at the end.
    imageGenerator = &images;
    promptBuilder = &prompts;
    openBook();
    makeView();
    view->toggleSceneSelection(sceneId(0));
    view->toggleSceneSelection(sceneId(2));
    view->bulkGenerate();
    EXPECT_EQ(questions.last(), QStringLiteral("Bilder erzeugen? | Für 2 ausgewählte Szene(n) werden Illustrationen "
                                               "erzeugt. Das kann je nach Anzahl etwas dauern und verbraucht Guthaben."));
    // The selection has ended as soon as the call returns, while the pictures are still being
    // made; the result message is therefore waited for separately.
    EXPECT_FALSE(view->isSelectionMode());
    ASSERT_TRUE(pumpUntil([&] { return snackText() == QStringLiteral("2 Bild(er) erzeugt."); })) << snackText().toStdString();
    drain();
    EXPECT_TRUE(stored(sceneId(0)).imageFile && stored(sceneId(2)).imageFile);
    EXPECT_FALSE(stored(sceneId(1)).imageFile);

    // Every picture failing: the batch's error instead of "0 Bild(er) erzeugt.".
    images.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Kein Guthaben")));
    view->toggleSceneSelection(sceneId(1));
    view->bulkGenerate();
    ASSERT_TRUE(pumpUntil([&] { return snackText().contains(QStringLiteral("Kein Guthaben")); }))
        << snackText().toStdString();
    // The fakes live in this test: list and book go before them.
    view.reset();
    // The order is fixed: the view refers to the book, and the book uses the fakes. Waiting for
    // dispose lets the book finish its work before it is deleted, and the fakes go only when the
    // test body ends.
    await(book->dispose());
    book.reset();
    drain();
}

namespace {

/// Sends a drag move and a drop of `mime` at `pos` to the list's viewport; whether the drop was taken.
bool dropOnTiles(QListView* list, QMimeData* mime, const QPoint& pos)
{
    // The events follow the order of a real drag: enter, move, drop. They go to the viewport,
    // which receives the drag events of an item view. The mime data stays owned by the caller, so
    // it can live on the stack.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

TEST_F(SceneListTest, DroppedTilesAndPicturesReachTheBook)
{
    openBook();
    makeView();
    view->show();
    QCoreApplication::processEvents();
    QListView* list = view->listView();
    // Lays the tiles out at once, since the rectangles read below would otherwise depend on a
    // layout that may still be waiting.
    list->doItemsLayout();
    EXPECT_TRUE(list->viewport()->acceptDrops());
    const QRect first = list->visualRect(view->model()->index(0));
    const QRect third = list->visualRect(view->model()->index(2));

    // "C" dropped on the upper half of the first tile goes in front of it.
    QMimeData tile;
    tile.setData(SceneListModel::sceneMimeType(), sceneId(2).toUtf8());
    // Twenty pixels above the centre is the upper half of the tile, which stands for the gap
    // before it, here gap 0. The same height in the lower half would mean the gap after it.
    EXPECT_TRUE(dropOnTiles(list, &tile, first.center() - QPoint(0, 20)));
    drain();
    EXPECT_EQ(storedTitles(), (QStringList{"C", "A", "B"}));

    // A picture file dropped on the third tile becomes that scene's picture.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QString file = temp.filePath(QStringLiteral("drop.png"));
    ASSERT_TRUE(picture.save(file));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file)});
    list->doItemsLayout();
    // After the first drop the order is C, A, B, so the third tile and sceneId(2) both stand for
    // "B". The drop uses the rectangle measured before the reorder, as the tile in third place
    // still covers that spot.
    EXPECT_TRUE(dropOnTiles(list, &files, third.center()));
    drain();
    EXPECT_TRUE(stored(sceneId(2)).imageFile.has_value());

    // While a search filters, a dragged tile is refused.
    view->setSearchText(QStringLiteral("Text"));
    QMimeData again;
    again.setData(SceneListModel::sceneMimeType(), sceneId(2).toUtf8());
    // The same move succeeded above without a search. Here the drop event itself comes back not
    // accepted, and the stored order stays C, A, B.
    EXPECT_FALSE(dropOnTiles(list, &again, first.center() - QPoint(0, 20)));
    drain();
    EXPECT_EQ(storedTitles(), (QStringList{"C", "A", "B"}));
}
