/*
 * Drives the restyle runner with a QPromise that the test finishes by hand, so the progress dialog
 * can be inspected while its task is pending. The runner tests call runWithProgress, look the
 * dialog up under a shown context widget, then finish or fail the promise and pump events until
 * future and dialog have settled. The other tests use the preview pager and the image grid
 * directly, without a book, and check positions, texts and popup windows.
 */
#include "screens/image_sets/restyle_progress.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "utils/user_error.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Supplies an open book and a visible parent window. Dialogs are searched below that window, so
// the runner must create them with it as an ancestor.
class RestyleRunnerTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        openBook();
        context.resize(800, 600);
        context.show();
    }
    /// The runner's dialog while it is shown; deferred deletions are delivered first.
    RestyleProgressDialog* shownDialog()
    {
        // A closed dialog may exist until its deferred deletion is delivered. After this flush,
        // null means deleted or hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* dialog = context.findChild<RestyleProgressDialog*>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    static bool noVisibleDialog()
    {
        // Scans top-level windows instead of children of `context`, so a dialog left behind under
        // another parent is noticed too.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w) && w->isVisible())
                return false;
        return true;
    }

    QWidget context;
};

} // namespace

TEST_F(RestyleRunnerTest, ShowsTheDialogWhileTheTaskRunsAndClosesItWithTheResult)
{
    QPromise<int> promise;
    promise.start();
    // The promise has started but not finished, so `run` stays pending and the dialog can be
    // examined before any result exists.
    QFuture<int> run = runWithProgress<int>(&context, *book, [&] { return promise.future(); });
    RestyleProgressDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Before the book sets a total: an endless bar and 0 of 0.
    EXPECT_EQ(dialog->bar()->maximum(), 0);
    EXPECT_EQ(dialog->heading()->text(), "Bilderset wird erzeugt … 0 / 0");
    EXPECT_TRUE(dialog->cancelButton()->isVisibleTo(dialog));
    promise.addResult(7);
    promise.finish();
    EXPECT_EQ(pumpUntilFinished(run).result(), 7);
    EXPECT_TRUE(pumpUntil([&] { return shownDialog() == nullptr; }));
    EXPECT_TRUE(noVisibleDialog());
}

TEST_F(RestyleRunnerTest, AFailingTaskClosesTheDialogAndPassesTheErrorOn)
{
    QPromise<int> promise;
    promise.start();
    QFuture<int> run = runWithProgress<int>(&context, *book, [&] { return promise.future(); });
    // The exception has to be stored before finish(), because a finished promise no longer accepts
    // one.
    promise.setException(std::make_exception_ptr(UserError(QStringLiteral("kaputt"))));
    promise.finish();
    pumpUntilFinished(run);
    EXPECT_THROW(run.result(), std::runtime_error);
    EXPECT_TRUE(pumpUntil([&] { return shownDialog() == nullptr; }));

    // A task that throws before it returns a future.
    EXPECT_THROW(runWithProgress<int>(&context, *book, []() -> QFuture<int> { throw UserError(QStringLiteral("sofort")); }),
                 std::runtime_error);
    // Here the error leaves the call itself, so there is no future to wait for, only the dialog's
    // disappearance.
    EXPECT_TRUE(pumpUntil([&] { return shownDialog() == nullptr; }));
    EXPECT_TRUE(noVisibleDialog());
}

TEST_F(RestyleRunnerTest, TheGridOpenedFromTheDialogGoesWithIt)
{
    QPromise<int> promise;
    promise.start();
    QFuture<int> run = runWithProgress<int>(&context, *book, [&] { return promise.future(); });
    RestyleProgressDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    // QPointer turns null on deletion, so the later `!grid` proves that the grid was deleted and
    // not merely hidden.
    QPointer<QDialog> grid = dialog->pager()->openGrid();
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->isVisible());
    promise.addResult(1);
    promise.finish();
    pumpUntilFinished(run);
    EXPECT_TRUE(pumpUntil([&] { return shownDialog() == nullptr && !grid; }));
    EXPECT_TRUE(noVisibleDialog());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(RestylePreviewPager, StepsWithOneAndThreeImages)
{
    RestylePreviewPager pager;
    pager.setImages({"/nicht/da/a.png"}, {});
    EXPECT_EQ(pager.headerText(), "Zuletzt erstellt:");
    EXPECT_FALSE(pager.backButton()->isEnabled());
    EXPECT_FALSE(pager.forwardButton()->isEnabled());

    pager.setImages({"/nicht/da/a.png", "/nicht/da/b.png", "/nicht/da/c.png"}, {});
    // Without a manual choice the pager sits on the newest picture: three images give index 2.
    EXPECT_EQ(pager.currentIndex(), 2);
    EXPECT_EQ(pager.forwardButton()->toolTip(), "Weiter");
    pager.stepBack();
    pager.stepBack();
    EXPECT_EQ(pager.currentIndex(), 0);
    EXPECT_EQ(pager.headerText(), "Vorschau 1 / 3");
    EXPECT_FALSE(pager.backButton()->isEnabled());
    EXPECT_EQ(pager.forwardButton()->toolTip(), "Weiter (zum neuesten)");
    pager.stepForward();
    EXPECT_EQ(pager.headerText(), "Vorschau 2 / 3");
    // Reaching the last picture drops the manual selection, which is why a fourth picture then
    // moves the index to 3 instead of leaving it at 2.
    pager.stepForward();
    EXPECT_EQ(pager.headerText(), "Zuletzt erstellt:");
    EXPECT_FALSE(pager.selected());
    // Following the newest: a new picture is shown at once.
    pager.setImages({"/nicht/da/a.png", "/nicht/da/b.png", "/nicht/da/c.png", "/nicht/da/d.png"}, {});
    EXPECT_EQ(pager.currentIndex(), 3);
}

TEST(RestylePreviewPager, TheMoreMenuOpensTheGridAfterTheClickHasReturned)
{
    RestylePreviewPager pager;
    pager.setImages({"/nicht/da/a.png", "/nicht/da/b.png"}, {});
    pager.show();
    // The click must return with the menu still open; a menu run through exec() would hold the
    // test here.
    pager.moreButton()->click();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "the menu is open and the click has returned";
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Alle Bilder als Raster (2)");
    QPointer<QMenu> gone(menu);
    menu->actions().first()->trigger();
    // trigger() runs the action without closing the menu, so hide() stands in for the closing that
    // a real click brings.
    menu->hide();
    EXPECT_TRUE(pumpUntil([&] { return !gone; })) << "the menu is deleted once it has closed";
    auto* grid = pager.findChild<QDialog*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->findChild<QLabel*>("gridTitle")->text().startsWith("Alle Bilder"));
    grid->close();
}

TEST(RestyledImageGrid, WithoutGroupsSaysSoAndCountsZero)
{
    QWidget parent;
    // An empty group list still opens a window, with a label in place of pictures.
    QPointer<QDialog> grid = showRestyledImageGrid(&parent, {}, "Alle Bilder");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->findChild<QLabel*>("gridTitle")->text(), "Alle Bilder (0)");
    EXPECT_EQ(grid->findChild<QLabel*>("gridEmpty")->text(), "Dieses Set enthält noch keine Bilder.");
    grid->close();
}
