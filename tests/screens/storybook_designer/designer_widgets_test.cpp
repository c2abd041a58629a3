/*
 * Runs the designer's batch changes, list view, rows, filmstrip and whole screen on a book in a
 * test repository and checks stored scenes, visible widgets and messages. The fixture is host and
 * question partner at once: env() passes its own address on, so move targets and delete answers
 * come from fixture fields that a test sets beforehand. Tests with scenes call openScenes() first,
 * since it opens the book and creates the window that later views and messages live in.
 * Controllers store asynchronously, so a test awaits the call or settles the queued work before it
 * compares results.
 */
#include "screens/storybook_designer/batch_changes.h"
#include "screens/storybook_designer/designer_context.h"
#include "screens/storybook_designer/designer_list_view.h"
#include "screens/storybook_designer/designer_screen.h"
#include "screens/storybook_designer/filmstrip.h"
#include "screens/storybook_designer/page_row.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/look_check.h"
#include "support/widget_shots.h"
#include "widgets/scene_page_preview.h"
#include "widgets/snack_bar.h"
#include "widgets/status_views.h"
#include "providers/book_editor/book_page_settings_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace designer;

/// The designer's views over a real book state in a shown window.
class DesignerWidgetsTest : public BookEditorFixture, public DesignerHost, public DesignerQuestions {
protected:
    // `timers` comes from a base class. Bases are built before members, so it already exists when
    // `prefs` takes it here.
    DesignerWidgetsTest() : prefs(timers)
    {
        prefs.load(QString());
        // The timer source is set through a static call and would outlast this test. The
        // destructor has to set it back to null, or the snack host would keep a pointer to timers
        // that are gone.
        SnackHost::setTimerSource(&timers);
    }
    ~DesignerWidgetsTest() override
    {
        // The window goes first, together with its remaining child widgets, while `ctx`, `prefs`
        // and the book still exist, because members and bases are destroyed after this body. For a
        // test that opened no window the pointer is null and the delete does nothing.
        delete window;
        SnackHost::setTimerSource(nullptr);
    }

    /// A book of `count` scenes "S1" … with text and no picture.
    void openScenes(int count, const std::function<void(std::vector<Scene>&)>& edit = {})
    {
        std::vector<SceneDraft> drafts;
        for (int i = 1; i <= count; ++i)
            drafts.push_back({QStringLiteral("S%1").arg(i), QStringLiteral("Text der Szene %1").arg(i), {}});
        const QString id = createBook(drafts);
        // The edit changes stored scenes directly in the repository, past the controllers. That
        // lets a test store names which no enum value has, such as the layout "kaputt".
        if (edit) {
            std::vector<Scene> scenes = repo.loadScenes(id);
            edit(scenes);
            for (const Scene& s : scenes)
                repo.updateScene(s);
        }
        // Opening comes after the edits, so the book state loads the changed scenes. An edit made
        // after this point would not pass through the book.
        open(id);
        // The window has no parent and belongs to the fixture. Views in the tests take it as
        // parent, and shownSnack() searches it, so it must exist before either is used.
        window = new QWidget;
        window->resize(1000, 760);
        window->show();
    }
    DesignerEnv env()
    {
        // The environment holds plain pointers into the fixture and owns nothing. Host and
        // questions are the same object, seen through two interfaces.
        DesignerEnv e;
        e.prefs = &prefs;
        e.timers = &timers;
        e.host = this;
        e.questions = this;
        return e;
    }
    // Of the program only the scene editor is offered.
    bool offers(Offer offer) const override { return offer == Offer::sceneEditor; }
    std::vector<Project> shelfBooks() const override { return {}; }
    bool useFindGame() const override { return false; }
    void openSceneEditor(QWidget*, BookEditorProvider&, const QString& id) override { openedScenes << id; }
    void openCinema(QWidget*, BookEditorProvider&, const std::optional<QString>&) override {}
    void exportPdf(QWidget*, BookEditorProvider&) override {}
    void sceneListPdf(QWidget*, BookEditorProvider&) override {}
    QFuture<QList<PdfTextCut>> findTextCuts(BookEditorProvider&) override { return {}; }
    // The answer goes back unchecked, so a test can reply 9 or 0 for a book of five pages and see
    // what the caller makes of it. An empty value stands for a question closed without a number.
    std::optional<int> askMoveTarget(QWidget*, int, int) override { return moveAnswer; }
    bool confirmDelete(QWidget*, const QString&, const QString& title) override
    {
        // The title is noted before the answer is given, so a refused deletion leaves its trace
        // too.
        asked << title;
        return confirmAnswer;
    }
    DesignerContext& context()
    {
        // Built on first use, because `*book` can be dereferenced only once a book is open. Later
        // calls return the same object, which is how filters set through context() reach a list
        // that was built from it earlier.
        if (!ctx)
            ctx = std::make_unique<DesignerContext>(*book, env());
        return *ctx;
    }
    QStringList layouts()
    {
        QStringList out;
        // Reads the repository and not the open book, so the result is the stored names as they
        // are, including ones that match no layout.
        for (const Scene& s : repo.loadScenes(book->project().id))
            out << s.layout;
        return out;
    }
    const SnackBarView* shownSnack() const
    {
        const SnackBarView* snack = nullptr;
        // A replaced message can still be a child of the window while it leaves, so leaving ones
        // are skipped. The result is null when no message stands, and callers that need one must
        // check that first.
        for (const SnackBarView* v : window->findChildren<SnackBarView*>())
            if (!v->isLeaving())
                snack = v;
        return snack;
    }
    void settleAll()
    {
        // Draining can post events, and handling those events can start new work, so the two steps
        // alternate. The number of rounds is fixed and the loop does not check whether work is
        // left; a longer chain of steps would need more rounds.
        for (int i = 0; i < 4; ++i) {
            drain();
            QCoreApplication::processEvents();
        }
    }
    /// Answers every choice at once with `value` (the effects with none and
    /// none), noting the question asked.
    struct Chosen : BatchDialogs {
        Chosen(DesignerWidgetsTest& fixture, std::optional<int> answer) : f(&fixture), value(answer) {}
        QFuture<std::optional<int>> pickEnum(QWidget*, const QString& title, const QList<int>&,
                                             const QStringList& labels, const QList<QIcon>&) const override
        {
            // The overridden method is const, but the fixture is reached through a pointer to
            // non-const, so the question can still be recorded there.
            f->pickedTitle = title;
            f->pickedLabels = labels;
            return QtFuture::makeReadyFuture(value);
        }
        QFuture<std::optional<EffectPair>> pickEffects(QWidget*) const override
        {
            // A filled optional holding none and none is a real choice, "no effects". An empty
            // optional would mean that the dialog was dismissed, which the NoEffects type in a
            // later test returns.
            return QtFuture::makeReadyFuture(std::optional<EffectPair>(std::make_pair(IntroEffect::none, IntroEffect::none)));
        }
        DesignerWidgetsTest* f;
        std::optional<int> value;
    };
    Chosen choose(std::optional<int> value) { return Chosen(*this, value); }

    LayoutPrefs prefs;
    QWidget* window = nullptr;
    // Declared after `prefs`, therefore destroyed before it. The context's environment points to
    // `prefs`, so this order must stay.
    std::unique_ptr<DesignerContext> ctx;
    std::optional<int> moveAnswer;
    bool confirmAnswer = true;
    QStringList asked;
    QStringList openedScenes;
    QString pickedTitle;
    QStringList pickedLabels;
};

TEST_F(DesignerWidgetsTest, BatchLayoutChangesHiddenScenesAndUndoRestoresBogusNamesAsImageTop)
{
    // The second scene is hidden and the third has a layout name that no enum value carries.
    // Together they show whom the batch reaches and what the undo can give back.
    openScenes(3, [](std::vector<Scene>& s) {
        s[1].hidden = true;
        s[1].layout = QStringLiteral("imageOnly");
        s[2].layout = QStringLiteral("kaputt");
    });
    await(runBatch(window, *book, QStringLiteral("layout"), choose(enumIndex(SceneLayout::textOnly))));
    settleAll();
    EXPECT_EQ(pickedTitle, QStringLiteral("Layout für alle Seiten"));
    // Stops the test on a wrong size, because the next line reads the first label by index.
    ASSERT_EQ(pickedLabels.size(), 9);
    EXPECT_EQ(pickedLabels[0], QStringLiteral("Bild oben, Text unten"));
    EXPECT_EQ(layouts(), (QStringList{QStringLiteral("textOnly"), QStringLiteral("textOnly"),
                                      QStringLiteral("textOnly")}))
        << "the hidden scene changes too";

    const SnackBarView* snack = shownSnack();
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->message(), QStringLiteral("Auf alle Seiten angewendet."));
    ASSERT_TRUE(snack->actionButton());
    EXPECT_EQ(snack->actionButton()->text(), QStringLiteral("Rückgängig"));
    snack->actionButton()->click();
    settleAll();
    // The undo returns the layout as it was understood, not the raw text. "imageOnly" comes back
    // exactly, while the unreadable "kaputt" comes back as the default "imageTopTextBottom".
    EXPECT_EQ(layouts(), (QStringList{QStringLiteral("imageTopTextBottom"), QStringLiteral("imageOnly"),
                                      QStringLiteral("imageTopTextBottom")}));
}

TEST_F(DesignerWidgetsTest, TheChoiceDialogAnswersWhenItClosesAndNeverToAGoneParent)
{
    // This local list of futures hides the fixture's `asked`, which holds question titles.
    std::vector<QFuture<std::optional<int>>> asked;
    // The answers given so far, in the order asked.
    std::vector<std::optional<int>> answers;
    const auto collect = [&] {
        answers.clear();
        // A future can finish without a result, which is what a question with a deleted parent may
        // leave. Calling result() on it would be wrong, so the count is checked too. A dismissed
        // dialog differs: it does deliver a result, an empty optional.
        for (const auto& f : asked)
            if (f.isFinished() && f.resultCount() > 0)
                answers.push_back(f.result());
    };
    // No book is opened in this test, so `window` is still null and `parent` is a top-level
    // widget. The test deletes it itself further down.
    auto* parent = new QWidget(window);
    const auto ask = [&] {
        // The values 3 and 5 differ from the positions 0 and 1 on purpose for the check below:
        // clicking "zwei" must answer 5, the value, and not 1, the index.
        asked.push_back(pickEnum(parent, QStringLiteral("Layout für alle Seiten"), {3, 5},
                                 {QStringLiteral("eins"), QStringLiteral("zwei")}, {}));
        // pickEnum() returns while its dialog is open, so the dialog can be fetched as the active
        // modal widget. The cast gives null if none is open.
        return qobject_cast<QDialog*>(QApplication::activeModalWidget());
    };
    QDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    collect();
    EXPECT_TRUE(answers.empty()) << "open() returns before the choice";
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("zwei"))
            b->click();
    collect();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], 5);

    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    collect();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt) << "Escape chooses nothing";

    ASSERT_NE(ask(), nullptr);
    // Deleting the parent has to take the open dialog along. The event round afterwards gives a
    // late answer the chance to arrive, and the count must stay at the two answers given before.
    delete parent; // the row goes while its question is open
    QCoreApplication::processEvents();
    collect();
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DesignerWidgetsTest, DismissedDialogChangesNothingAndShowsNoMessage)
{
    openScenes(2);
    for (const char* key : {"layout", "align", "split", "sound", "particle"}) {
        await(runBatch(window, *book, QString::fromLatin1(key), choose(std::nullopt)));
        settleAll();
    }
    // Chosen answers the effects question with a pair whatever its value is, so a dismissed
    // effects dialog needs a type of its own.
    struct NoEffects : BatchDialogs {
        QFuture<std::optional<EffectPair>> pickEffects(QWidget*) const override
        {
            return QtFuture::makeReadyFuture(std::optional<EffectPair>());
        }
    };
    await(runBatch(window, *book, QStringLiteral("effects"), NoEffects()));
    // Here the dialogs would give a real answer, 1, but the key belongs to no batch change, so
    // nothing may be stored either.
    await(runBatch(window, *book, QStringLiteral("gibtsnicht"), choose(1)));
    settleAll();
    // One check after the loop is enough, since the write log would still hold a store from an
    // earlier run.
    EXPECT_TRUE(repo.writes().empty());
    EXPECT_EQ(shownSnack(), nullptr);
}

TEST_F(DesignerWidgetsTest, SoundUndoStoresNoneAsEmptyField)
{
    openScenes(2, [](std::vector<Scene>& s) { s[1].soundEffect = QStringLiteral("drum"); });
    await(runBatch(window, *book, QStringLiteral("sound"), choose(enumIndex(SceneSound::magic))));
    settleAll();
    EXPECT_EQ(stored(sceneId(0)).soundEffect, QStringLiteral("magic"));
    shownSnack()->actionButton()->click();
    settleAll();
    // The first scene had no sound before. The undo must bring back the missing value and not
    // store a name such as "none", while the second scene gets its "drum" again.
    EXPECT_EQ(stored(sceneId(0)).soundEffect, std::nullopt);
    EXPECT_EQ(stored(sceneId(1)).soundEffect, QStringLiteral("drum"));
}

TEST_F(DesignerWidgetsTest, FailedBatchStoreOffersUndoOfThePagesAlreadyChanged)
{
    openScenes(3);
    // The first page's store goes through and the next one fails, as the two checks after the run
    // show.
    repo.failAfter(1, 1);
    await(runBatch(window, *book, QStringLiteral("align"), choose(enumIndex(SceneTextAlign::center))));
    settleAll();
    EXPECT_EQ(stored(sceneId(0)).textAlign, QStringLiteral("center"));
    EXPECT_EQ(stored(sceneId(1)).textAlign, QStringLiteral("left")) << "the failing store ends the run";
    const SnackBarView* snack = shownSnack();
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->kind(), SnackKind::error);
    EXPECT_TRUE(snack->message().contains(QStringLiteral("Schreiben fehlgeschlagen")));
    // Although the run failed, the message carries an undo, because the first page was already
    // changed and would otherwise stay centred.
    ASSERT_TRUE(snack->actionButton());
    EXPECT_EQ(snack->actionButton()->text(), QStringLiteral("Rückgängig"));
    snack->actionButton()->click();
    settleAll();
    EXPECT_EQ(stored(sceneId(0)).textAlign, QStringLiteral("left"));
}

TEST_F(DesignerWidgetsTest, FailedUndoReportsAndRetries)
{
    openScenes(2);
    await(runBatch(window, *book, QStringLiteral("split"), choose(enumIndex(ScenePageMode::textThenImage))));
    settleAll();
    // Set after the batch has been stored, so the failure hits the first store of the undo and not
    // the batch itself.
    repo.failNext(1);
    shownSnack()->actionButton()->click();
    settleAll();
    // Fetched again, because the failed undo puts up a new message and the one clicked above may
    // be leaving.
    const SnackBarView* failed = shownSnack();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), SnackKind::error);
    EXPECT_EQ(stored(sceneId(1)).pageMode, QStringLiteral("textThenImage")) << "the failure ends the undo";
    ASSERT_TRUE(failed->actionButton());
    EXPECT_EQ(failed->actionButton()->text(), QStringLiteral("Wiederholen"));
    failed->actionButton()->click();
    settleAll();
    // The retry covers both pages, including the second one, which the broken undo never reached.
    EXPECT_EQ(stored(sceneId(0)).pageMode, QStringLiteral("combined"));
    EXPECT_EQ(stored(sceneId(1)).pageMode, QStringLiteral("combined"));
}

TEST_F(DesignerWidgetsTest, MenuEntriesAndMoveClamping)
{
    openScenes(5);
    // The list lives on the stack but has `window` as parent. It is destroyed at the end of the
    // test and leaves its parent then, before the fixture deletes the window; the other views
    // built this way rely on the same order.
    DesignerListView list(context(), window);
    list.resize(900, 700);
    list.show();
    ASSERT_EQ(list.rows().size(), 5);
    PageRow* first = list.rows().first();
    PageRow* last = list.rows().last();
    EXPECT_FALSE(first->menuEntryEnabled(QStringLiteral("up")));
    EXPECT_TRUE(first->menuEntryEnabled(QStringLiteral("down")));
    EXPECT_FALSE(last->menuEntryEnabled(QStringLiteral("down")));

    // Position 9 lies beyond the five pages and is clamped to the last one, so S1 ends up behind
    // S5.
    moveAnswer = 9;
    first->runMenuAction(QStringLiteral("moveTo"));
    settleAll();
    EXPECT_EQ(titles(), (QStringList{"S2", "S3", "S4", "S5", "S1"}));
    // Position 0 lies below the first page and is clamped to it. The last row is S1 after the
    // first move, so the original order returns.
    moveAnswer = 0;
    list.rows().last()->runMenuAction(QStringLiteral("moveTo"));
    settleAll();
    EXPECT_EQ(titles(), (QStringList{"S1", "S2", "S3", "S4", "S5"}));
    moveAnswer.reset();
    list.rows()[2]->runMenuAction(QStringLiteral("moveTo"));
    settleAll();
    EXPECT_EQ(titles(), (QStringList{"S1", "S2", "S3", "S4", "S5"})) << "no number: no move";

    confirmAnswer = false;
    list.rows()[1]->runMenuAction(QStringLiteral("delete"));
    settleAll();
    // Checked before the second deletion, which asks again and would add another title to the
    // list.
    EXPECT_EQ(asked, QStringList{QStringLiteral("Seite löschen?")});
    EXPECT_EQ(book->scenes().size(), 5u);
    confirmAnswer = true;
    list.rows()[1]->runMenuAction(QStringLiteral("delete"));
    settleAll();
    EXPECT_EQ(titles(), (QStringList{"S1", "S3", "S4", "S5"}));
    EXPECT_EQ(list.rows().size(), 4);

    lock();
    settleAll();
    // The rows are now S1, S3, S4 and S5. Row 1 lies in the middle, so both "up" and "down" would
    // be possible without the lock, and a disabled entry can be put down to the lock alone.
    for (const char* entry : {"up", "down", "moveTo", "duplicate", "layoutToAll", "delete"})
        EXPECT_FALSE(list.rows()[1]->menuEntryEnabled(QString::fromLatin1(entry))) << entry;
}

TEST_F(DesignerWidgetsTest, SingleSceneBookDisablesMoveAndShowsNoFilmstrip)
{
    openScenes(1);
    DesignerListView list(context(), window);
    list.show();
    EXPECT_FALSE(list.rows().first()->menuEntryEnabled(QStringLiteral("moveTo")));
    // The frame around the filmstrip is what gets hidden. The window and the list are both shown
    // here, so a false result comes from that frame.
    EXPECT_FALSE(list.filmstrip()->parentWidget()->isVisible());
}

TEST_F(DesignerWidgetsTest, LayoutToAllAndUndoFromARow)
{
    openScenes(3, [](std::vector<Scene>& s) {
        s[0].layout = QStringLiteral("textOverlay");
        s[2].layout = QStringLiteral("nichtda");
    });
    DesignerListView list(context(), window);
    list.show();
    // No dialog is involved: the row's own layout, "textOverlay", is the value that goes to the
    // other pages.
    list.rows().first()->runMenuAction(QStringLiteral("layoutToAll"));
    settleAll();
    EXPECT_EQ(layouts(), (QStringList{"textOverlay", "textOverlay", "textOverlay"}));
    ASSERT_TRUE(shownSnack());
    shownSnack()->actionButton()->click();
    settleAll();
    // The first page keeps its layout, since it was the source. The third held the unknown name
    // "nichtda" and comes back as the default layout.
    EXPECT_EQ(layouts(), (QStringList{"textOverlay", "imageTopTextBottom", "imageTopTextBottom"}));
}

TEST_F(DesignerWidgetsTest, RowsUpdateInPlaceAndKeepAnOpenChoice)
{
    // Text made of blanks only must count as no text, which the checks on the second row rely on.
    openScenes(3, [](std::vector<Scene>& s) { s[1].sceneText = QStringLiteral("  "); });
    DesignerListView list(context(), window);
    list.resize(900, 700);
    list.show();
    PageRow* row = list.rowFor(sceneId(0));
    auto* layout = row->findChild<QComboBox*>(QStringLiteral("rowLayout"));
    ASSERT_TRUE(layout);
    // The focus stands in for a choice in progress. The change that follows concerns another
    // scene, so this row and its drop-down must survive as the same objects and keep the focus.
    layout->setFocus();
    await(book->pageSettings().setSceneTextAlign(sceneId(2), SceneTextAlign::right));
    settleAll();
    EXPECT_EQ(list.rowFor(sceneId(0)), row) << "kept, not rebuilt";
    EXPECT_EQ(row->findChild<QComboBox*>(QStringLiteral("rowLayout")), layout);
    EXPECT_TRUE(layout->hasFocus());

    // A scene without text offers image-only and its own layout, and no split or alignment.
    PageRow* textless = list.rowFor(sceneId(1));
    auto* offered = textless->findChild<QComboBox*>(QStringLiteral("rowLayout"));
    ASSERT_EQ(offered->count(), 2);
    // isVisibleTo() tells whether the field would show if its row did, so the result does not
    // depend on the row being on screen.
    EXPECT_FALSE(textless->findChild<QComboBox*>(QStringLiteral("rowSplit"))->isVisibleTo(textless));

    // Text-only with text: the split is shown but disabled, the alignment enabled.
    await(book->pageSettings().setSceneLayout(sceneId(0), SceneLayout::textOnly));
    settleAll();
    auto* split = row->findChild<QComboBox*>(QStringLiteral("rowSplit"));
    EXPECT_TRUE(split->isVisibleTo(row));
    EXPECT_FALSE(split->isEnabled());
    EXPECT_TRUE(row->findChild<QComboBox*>(QStringLiteral("rowAlign"))->isEnabled());

    // Choosing in the drop-down stores it.
    const int overlay = layout->findData(enumIndex(SceneLayout::textOverlay));
    ASSERT_GE(overlay, 0);
    layout->setCurrentIndex(overlay);
    // Setting the index in code does not emit activated(); Qt sends that signal only when a user
    // chooses. The test therefore emits it by hand to start the store.
    emit layout->activated(overlay);
    settleAll();
    EXPECT_EQ(stored(sceneId(0)).layout, QStringLiteral("textOverlay"));
}

TEST_F(DesignerWidgetsTest, TwoPageSceneShowsImageThenTextWithNumbers)
{
    openScenes(2, [](std::vector<Scene>& s) {
        s[0].blankBefore = true;
        s[1].imageFile = QStringLiteral("bild.png");
        s[1].pageMode = QStringLiteral("imageThenText");
        s[1].hidden = false;
    });
    DesignerListView list(context(), window);
    list.show();
    PageRow* row = list.rowFor(sceneId(1));
    const QList<ScenePagePreview*> pages = row->preview()->pages();
    ASSERT_EQ(pages.size(), 2);
    // Both previews belong to the same scene. Each half gets a layout of its own, replacing the
    // scene's, and a page number of its own: 3 for the picture and 4 for the text.
    EXPECT_EQ(pages[0]->input().layout, SceneLayout::imageOnly);
    EXPECT_EQ(pages[1]->input().layout, SceneLayout::textOnly);
    EXPECT_EQ(pages[0]->input().pageNumber, 3);
    EXPECT_EQ(pages[1]->input().pageNumber, 4);
    auto* title = row->findChild<QWidget*>(QStringLiteral("rowTitle"));
    ASSERT_TRUE(title);
}

TEST_F(DesignerWidgetsTest, DragByHandleReordersAndLockOrFilterHidesHandles)
{
    openScenes(5);
    DesignerListView list(context(), window);
    // The height and the event round give the rows a real layout, because their geometry is read
    // for the drop point.
    list.resize(900, 2400);
    list.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(list.rows().size(), 5);
    for (PageRow* r : list.rows())
        EXPECT_TRUE(r->dragHandle()) << "unlocked and unfiltered rows have a handle";

    PageRow* first = list.rows()[0];
    PageRow* third = list.rows()[2];
    PageRow* fourth = list.rows()[3];
    // The middle between the centres of the third and fourth row lies behind S3 and before S4.
    // With S1 taken from the front, the order becomes S2, S3, S1, S4, S5.
    const int between = (third->geometry().center().y() + fourth->geometry().center().y()) / 2;
    QWidget* content = first->parentWidget();
    // Drag positions are global coordinates, while the row geometry is relative to the parent of
    // the rows, so the point is mapped first.
    const QPoint drop = content->mapToGlobal(QPoint(40, between));
    list.beginDrag(first, first->dragHandle()->mapToGlobal(QPoint(2, 2)));
    EXPECT_TRUE(list.isDragging());
    list.moveDrag(drop);
    list.endDrag(drop);
    settleAll();
    EXPECT_EQ(titles(), (QStringList{"S2", "S3", "S1", "S4", "S5"}));

    DesignerFilters f;
    // The search ignores case and finds "Szene" in the text of all five scenes. The list is
    // complete, yet an active filter alone must take the handles away.
    f.searchText = QStringLiteral("szene");
    context().setFilters(f);
    settleAll();
    EXPECT_TRUE(list.filterNotice()->isVisible());
    EXPECT_EQ(list.filterNotice()->text(),
              QStringLiteral("5 Seite(n) gefiltert. Zum Umsortieren bitte den Filter zurücksetzen."));
    for (PageRow* r : list.rows())
        EXPECT_FALSE(r->dragHandle());
    // Starts a drag without a handle, directly through the method, which must refuse it as well.
    list.beginDrag(list.rows()[0], QPoint());
    EXPECT_FALSE(list.isDragging()) << "no drag while filtered";

    // The filter is reset before locking, so the missing handles can only come from the lock.
    context().setFilters({});
    lock();
    settleAll();
    for (PageRow* r : list.rows())
        EXPECT_FALSE(r->dragHandle()) << "a locked book shows no handles";
    EXPECT_TRUE(list.filmstrip()->parentWidget()->isVisibleTo(&list)) << "the filmstrip still scrolls";
}

TEST_F(DesignerWidgetsTest, FilterWithoutMatchesShowsOnlyTheNotice)
{
    openScenes(3, [](std::vector<Scene>& s) { s[2].hidden = true; });
    DesignerListView list(context(), window);
    list.show();
    EXPECT_EQ(list.rows().size(), 3) << "hidden scenes are listed";
    // The hidden scene keeps its row but gets a fixed paging value for hidden scenes in place of a
    // position in the book.
    EXPECT_EQ(list.rowFor(sceneId(2))->inputs().paging, kHiddenScenePaging);
    const QList<QWidget*> thumbs = list.filmstrip()->thumbnails();
    ASSERT_EQ(thumbs.size(), 3);
    EXPECT_EQ(thumbs[2]->toolTip(), QStringLiteral("S3"));

    DesignerFilters f;
    // Neither the titles, such as "S1", nor the texts, such as "Text der Szene 1", contain this
    // word, so no row is left.
    f.searchText = QStringLiteral("drache");
    context().setFilters(f);
    settleAll();
    EXPECT_TRUE(list.rows().isEmpty());
    EXPECT_TRUE(list.filterNotice()->text().startsWith(QStringLiteral("0 Seite(n)")));
    EXPECT_FALSE(list.filmstrip()->parentWidget()->isVisibleTo(&list));
}

TEST_F(DesignerWidgetsTest, JumpTargetsFirstAndLast)
{
    openScenes(6);
    DesignerListView list(context(), window);
    // The list is kept low so that six rows do not fit. Without a scroll range both jumps would
    // aim at 0 and the test would prove nothing, hence the check on the extent.
    list.resize(900, 400);
    list.show();
    QCoreApplication::processEvents();
    const int extent = list.scrollArea()->verticalScrollBar()->maximum();
    ASSERT_GT(extent, 0);
    list.jumpTo(5);
    // The target is compared and not the bar's current value, so the test need not wait until the
    // scrolling has arrived. Index 5 is the last of the six rows, counted from 0.
    EXPECT_EQ(list.jumpTarget(), double(extent));
    list.jumpTo(0);
    EXPECT_EQ(list.jumpTarget(), 0.0);
}

TEST_F(DesignerWidgetsTest, ScreenTitleBarStatusAndSearchSeed)
{
    openScenes(3, [](std::vector<Scene>& s) {
        // Without a title the search field is seeded from the scene text, cut after five words: of
        // the eight words "eins" to "acht" it takes "eins zwei drei vier fünf".
        s[0].title = QString();
        s[0].sceneText = QStringLiteral("eins zwei drei vier fünf sechs sieben acht");
        s[2].hidden = true;
    });
    // Must be stored before the screen is built, because the screen starts in the view it finds in
    // the preferences.
    prefs.setString(QStringLiteral("designer.view"), QStringLiteral("list"));
    StorybookDesignerScreen screen(*book, env(), sceneId(0), window);
    screen.resize(1000, 760);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.view(), DesignerView::list);
    auto* search = screen.findChild<QLineEdit*>(QStringLiteral("designerSearch"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->text(), QStringLiteral("eins zwei drei vier fünf"));
    EXPECT_EQ(screen.context().filters().searchText, QStringLiteral("eins zwei drei vier fünf"));
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("designerStatusPages"))->text(), QStringLiteral("3 Seiten"))
        << "two visible pages and the cover";
    // None of the three scenes has a picture, but the hidden one is left out of the count, which
    // gives 2.
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("designerStatusImages"))->text(),
              QStringLiteral("2 ohne Bild"));
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("designerStatusReadTime"))->text(),
              QStringLiteral("< 1 Min. Vorlesezeit"));

    // Removing the filters keeps the search text.
    screen.findChild<QPushButton*>(QStringLiteral("designerChipNoImage"))->click();
    auto* clear = screen.findChild<QToolButton*>(QStringLiteral("designerClearFilters"));
    ASSERT_TRUE(clear->isVisibleTo(&screen));
    clear->click();
    EXPECT_FALSE(screen.context().filters().withoutImage);
    EXPECT_EQ(screen.context().filters().searchText, QStringLiteral("eins zwei drei vier fünf"));
    EXPECT_FALSE(screen.findChild<QPushButton*>(QStringLiteral("designerChipFindGame"))->isVisibleTo(&screen))
        << "no find game chip while the setting is off";

    EXPECT_TRUE(screen.findChild<QToolButton*>(QStringLiteral("designerBatchMenu"))->isVisibleTo(&screen));
    lock();
    settleAll();
    EXPECT_FALSE(screen.findChild<QToolButton*>(QStringLiteral("designerBatchMenu"))->isVisibleTo(&screen));
    EXPECT_FALSE(screen.findChild<QToolButton*>(QStringLiteral("designerSpecialPages"))->isVisibleTo(&screen));
    EXPECT_FALSE(screen.findChild<QToolButton*>(QStringLiteral("designerAppearance"))->isEnabled());

    // The book is still locked here. View and compact mode are preferences and not part of the
    // book, so they can still be changed and are stored at once.
    screen.setView(DesignerView::grid);
    EXPECT_EQ(prefs.string(QStringLiteral("designer.view")), QStringLiteral("grid"));
    screen.setCompact(true);
    EXPECT_TRUE(prefs.flag(QStringLiteral("designer.compact"), false));
}

TEST_F(DesignerWidgetsTest, BookWithoutScenesShowsTheEmptyState)
{
    open(createBook({}));
    // openScenes() is not used, so the window is made here. It is never shown, which is why the
    // check below asks for visibility relative to the screen.
    window = new QWidget;
    StorybookDesignerScreen screen(*book, env(), std::nullopt, window);
    screen.resize(900, 700);
    screen.show();
    auto* empty = screen.findChild<EmptyState*>();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisibleTo(&screen));
}

TEST_F(DesignerWidgetsTest, ScreenshotsOfListSpreadsAndGrid)
{
    uicheck::ThemeScope theme;
    // The scenes vary in layout, blank page, page type, missing text and review state, so that one
    // shot covers several looks.
    openScenes(6, [](std::vector<Scene>& s) {
        s[1].layout = QStringLiteral("textOnly");
        s[2].blankAfter = true;
        s[3].pageType = QStringLiteral("chapter");
        s[4].sceneText = QString();
        s[5].reviewed = true;
    });
    for (const DesignerView view : {DesignerView::list, DesignerView::spreads, DesignerView::grid}) {
        // Every view gets a fresh screen, which is destroyed at the end of the round, so nothing
        // carries over from the previous picture except the stored preferences.
        StorybookDesignerScreen screen(*book, env(), std::nullopt, window);
        screen.setView(view);
        screen.resize(1100, 820);
        // Lets pending loads and layout work finish before the picture is taken.
        settleAll();
        saveWidgetShot(screen, ("designer_" + viewName(view).toStdString()).c_str());
        uicheck::expectUiClean(screen, ("designer_" + viewName(view).toStdString()).c_str());
    }
}
