/*
 * Tests the tiles, the spreads and grid views and the page dialog of the storybook designer, plus
 * the arithmetic for preview size, column count and zoom. The widget tests share one fixture:
 * openSixScenes stores a book with one special case per scene, opens it and builds the
 * DesignerContext that the views are then made from. Tests mostly find a tile by its visible
 * label, send it Qt events directly or change the book through its controllers, and then read the
 * labels, order or preview back. Changes that finish later have to be awaited or drained before
 * the result is read.
 */
#include "screens/storybook_designer/designer_context.h"
#include "providers/book_editor/book_details_controller.h"
#include "screens/storybook_designer/grid_view.h"
#include "screens/storybook_designer/leaf_tile.h"
#include "screens/storybook_designer/page_dialog.h"
#include "screens/storybook_designer/page_row.h"
#include "screens/storybook_designer/spreads_view.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "services/settings/layout_prefs.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/scene_page_preview.h"
#include "screens/storybook_designer/extra_pages_env.h"
#include "providers/book_editor/book_details_update.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>
#include <gtest/gtest.h>

using designer::Leaf;
using designer::LeafKind;

namespace {

// The preview doubles the tile, then shrinks both sides by one factor if either exceeds 90% of the
// window, so the page keeps its proportions.
TEST(LeafHoverPreview, TwiceTheTileWithinNinetyPercentOfTheWindow)
{
    struct Case {
        QSizeF tile, window, expected;
    };
    // Worked through: 100x140 doubles to 200x280, which fits 1000x800. In a window 150 wide the
    // limit is 135, and 135 * 140 / 100 gives 189. In a window 200 high the limit is 180, and 180
    // * 100 / 140 gives 128.571. A tile without height must come out as 200x0 and not divide by
    // zero. 400x300 doubles to 800x600, and the limit of 450 brings the height to 337.5.
    for (const Case c : {Case{{100, 140}, {1000, 800}, {200, 280}}, Case{{100, 140}, {150, 800}, {135, 189}},
                         Case{{100, 140}, {1000, 200}, {128.571, 180}}, Case{{100, 0}, {1000, 800}, {200, 0}},
                         Case{{400, 300}, {500, 2000}, {450, 337.5}}}) {
        const QSizeF s = leafHoverPreviewSize(c.tile, c.window);
        EXPECT_NEAR(s.width(), c.expected.width(), 0.01) << c.tile.width() << "x" << c.tile.height();
        EXPECT_NEAR(s.height(), c.expected.height(), 0.01) << c.tile.width() << "x" << c.tile.height();
    }
}

TEST(DesignerGridMath, ColumnsAndStoredZoom)
{
    struct Cols {
        double width, maxTile;
        int expected;
    };
    // The column count is the smallest that keeps each tile within maxTile, and at least 1 even at
    // width 0. The expected values fit a gap of 14 between tiles: five tiles of 220 and four gaps
    // fill 1100 + 56 = 1156 exactly, so one more unit of width needs a sixth column. Likewise 150
    // holds one tile of 150, and 151 already needs two.
    for (const Cols c : {Cols{1000, 150, 7}, Cols{150, 150, 1}, Cols{151, 150, 2}, Cols{0, 110, 1}, Cols{1156, 220, 5},
                         Cols{1157, 220, 6}})
        EXPECT_EQ(designerGridColumns(c.width, c.maxTile), c.expected) << c.width << " / " << c.maxTile;
    struct Zoom {
        double stored;
        int expected;
    };
    // A stored zoom is rounded to the nearest step and then held within 0 to 2: 1.4 becomes 1, 1.5
    // becomes 2, while 2.6 and 7 end at 2 and -1 at 0.
    for (const Zoom z : {Zoom{2.6, 2}, Zoom{-1, 0}, Zoom{1.4, 1}, Zoom{1.5, 2}, Zoom{7, 2}, Zoom{0, 0}})
        EXPECT_EQ(designerZoomFromPref(z.stored), z.expected) << z.stored;
}

/// The designer's views over a real book of six scenes.
class DesignerTilesTest : public BookEditorFixture {
protected:
    DesignerTilesTest()
        : prefs(timers)
    {
        prefs.load(QString());
    }
    // The views were built on a reference to the context, so they go first. All three go before
    // the base fixture, whose book the context was made from.
    ~DesignerTilesTest() override
    {
        spreads.reset();
        grid.reset();
        context.reset();
    }

    /// Six scenes: "Eins" blank after, "Zwei" without title, "Drei" two pages,
    /// "Vier" hidden, "Fünf" textOnly without image, "Sechs" imageOnly.
    void openSixScenes(bool dedication = false)
    {
        const QString id = createBook({{QStringLiteral("Eins"), QStringLiteral("Am Morgen erwacht die Eule."), {}},
                                       {QStringLiteral("  "), QStringLiteral("Sie fliegt los."), {}},
                                       {QStringLiteral("Drei"), QStringLiteral("Der Wald ist groß."), {}},
                                       {QStringLiteral("Vier"), QStringLiteral("Versteckt."), {}},
                                       {QStringLiteral("Fünf"), QStringLiteral("Nur Worte."), {}},
                                       {QStringLiteral("Sechs"), QStringLiteral(" "), {}}});
        std::vector<Scene> scenes = repo.loadScenes(id);
        scenes[0].blankAfter = true;
        // Only the name is stored; no picture is written here.
        scenes[0].imageFile = QStringLiteral("eins.png");
        scenes[2].pageMode = QStringLiteral("textThenImage");
        scenes[2].imageFile = QStringLiteral("drei.png");
        scenes[3].hidden = true;
        scenes[4].layout = QStringLiteral("textOnly");
        scenes[5].layout = QStringLiteral("imageOnly");
        for (const Scene& s : scenes)
            repo.updateScene(s);
        if (dedication) {
            Project p = *repo.loadProject(id);
            p.showDedication = true;
            p.dedicationText = QStringLiteral("Für Mia");
            p.dedicationPageSide = QStringLiteral("even");
            repo.updateProject(p);
        }
        // The scene and dedication changes are all in the repository by now, so the opened book
        // starts out with them.
        open(id);
        DesignerEnv env;
        env.prefs = &prefs;
        // Taken over at this point, so a test that wants its own special pages must set the member
        // before it calls openSixScenes.
        env.specialPages = specialPages;
        context = std::make_unique<DesignerContext>(*book, env);
    }

    // Returns the first tile with this label. Null entries are skipped because spreads have empty
    // places. A missing label records a failure but does not stop the test, so a caller gets
    // nullptr and should assert before relying on the tile.
    LeafTile* tileLabelled(const QList<LeafTile*>& tiles, const QString& label)
    {
        for (LeafTile* t : tiles)
            if (t && t->label() == label)
                return t;
        ADD_FAILURE() << "no tile " << label.toStdString();
        return nullptr;
    }

    // Joins the rows in reading order and keeps the null entries, so that labels() can show an
    // empty place as "_".
    QList<LeafTile*> spreadTilesFlat()
    {
        QList<LeafTile*> out;
        for (const auto& row : spreads->spreadTiles())
            for (LeafTile* t : row)
                out << t;
        return out;
    }

    static QStringList labels(const QList<LeafTile*>& tiles)
    {
        QStringList out;
        for (LeafTile* t : tiles)
            out << (t ? t->label() : QStringLiteral("_"));
        return out;
    }

    // The context's environment holds a plain pointer to this. Being declared before the context,
    // it is also destroyed after it.
    LayoutPrefs prefs;
    /// What the next opened designer's special pages use; none: nothing of the program.
    std::shared_ptr<const SpecialPagesEnv> specialPages;
    // Null until openSixScenes has run, so that call has to come before any view is made.
    std::unique_ptr<DesignerContext> context;
    std::unique_ptr<SpreadsView> spreads;
    std::unique_ptr<GridView> grid;
};

TEST_F(DesignerTilesTest, LabelsAndPageNumbersAgreeInSpreadsGridAndPaging)
{
    openSixScenes(true);
    grid = std::make_unique<GridView>(*context);
    spreads = std::make_unique<SpreadsView>(*context);
    // The cover, the blank endpaper and the dedication carry no number; counting starts at the
    // first scene. "Vier" is absent because it is hidden. The spreads must give the same sequence,
    // with an empty place only after the cover and after the last page.
    const QStringList expected = {"Cover",          "Leerseite (Vorsatz)", "Widmung",        "Seite 1 · Eins",
                                  "Leerseite · Seite 2", "Seite 3",        "Seite 4 · Drei", "Seite 5 · Drei",
                                  "Seite 6 · Fünf", "Seite 7 · Sechs"};
    EXPECT_EQ(labels(grid->tiles()), expected) << "a title of blanks reads \"Seite\" and the number";
    EXPECT_EQ(labels(spreadTilesFlat()),
              QStringList({"Cover", "_", "Leerseite (Vorsatz)", "Widmung", "Seite 1 · Eins", "Leerseite · Seite 2",
                           "Seite 3", "Seite 4 · Drei", "Seite 5 · Drei", "Seite 6 · Fünf", "Seite 7 · Sechs", "_"}));
    EXPECT_EQ(context->pagingOf(sceneId(2)).firstPage, 4);
    EXPECT_EQ(context->pagingOf(sceneId(5)).firstPage, 7);
}

TEST_F(DesignerTilesTest, MissingImageBadgeFollowsTheLayout)
{
    openSixScenes();
    grid = std::make_unique<GridView>(*context);
    grid->resize(900, 700);
    // The grid is never shown in this test, so isVisible() would be false for every badge.
    // isHidden() asks only whether the badge itself was hidden, and a tile without a badge counts
    // as not showing one.
    auto badgeShown = [](LeafTile* t) {
        auto* badge = t->findChild<QLabel*>(QStringLiteral("leafMissingImageBadge"));
        return badge && !badge->isHidden();
    };
    EXPECT_FALSE(badgeShown(tileLabelled(grid->tiles(), "Seite 6 · Fünf"))) << "textOnly never misses an image";
    EXPECT_TRUE(badgeShown(tileLabelled(grid->tiles(), "Seite 7 · Sechs"))) << "imageOnly without image file";
    EXPECT_FALSE(badgeShown(tileLabelled(grid->tiles(), "Seite 1 · Eins"))) << "a stored name counts";
    EXPECT_FALSE(badgeShown(tileLabelled(grid->tiles(), "Cover")));
}

TEST_F(DesignerTilesTest, TilesAreUpdatedInPlaceOnANotification)
{
    openSixScenes();
    grid = std::make_unique<GridView>(*context);
    LeafTile* before = tileLabelled(grid->tiles(), "Seite 1 · Eins");
    // Showing "Vier" gives it page 6 and pushes the two scenes behind it to 7 and 8. With the
    // cover that makes 9 tiles. The tile of "Eins" lies before the change and must be the very
    // same object afterwards.
    await(book->sceneList().setSceneHidden(sceneId(3), false));
    const QList<LeafTile*> after = grid->tiles();
    EXPECT_EQ(tileLabelled(after, "Seite 1 · Eins"), before) << "same scene page, same tile";
    EXPECT_EQ(labels(after).size(), 9) << "the shown scene adds its page";
    EXPECT_NE(labels(after).indexOf("Seite 6 · Vier"), -1);
}

TEST_F(DesignerTilesTest, DroppingASceneReordersByItsPlaceAmongAllScenes)
{
    openSixScenes();
    grid = std::make_unique<GridView>(*context);
    LeafTile* first = tileLabelled(grid->tiles(), "Seite 1 · Eins");
    LeafTile* third = tileLabelled(grid->tiles(), "Seite 4 · Drei");
    ASSERT_TRUE(first && third);
    EXPECT_TRUE(first->isReorderable());

    // Plays a drag in the order Qt delivers it: the drop follows only if the target accepted the
    // enter event. sendEvent returns after the handler has run, so the mime data may live on the
    // stack. The payload is the scene id as UTF-8.
    auto drag = [](LeafTile* target, const QString& id) {
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-bilvaro-scene-id"), id.toUtf8());
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        }
        return accepted;
    };
    const QString eins = sceneId(0);
    EXPECT_FALSE(drag(first, eins)) << "a page is not dropped onto itself";
    EXPECT_TRUE(drag(third, eins));
    drain();
    // The moved scene takes the index its target had. "Eins" goes from 0 to the 2 of "Drei" and so
    // lands behind it; below, "Sechs" goes from 5 to the 3 of "Vier" and lands in front.
    EXPECT_EQ(titles(), QStringList({"  ", "Drei", "Eins", "Vier", "Fünf", "Sechs"})) << "behind the later page";
    // Onto an earlier page: in front of it; the hidden scene counts for the place.
    EXPECT_TRUE(reorderByScene(*book, sceneId(5), sceneId(3)));
    drain();
    EXPECT_EQ(titles(), QStringList({"  ", "Drei", "Eins", "Sechs", "Vier", "Fünf"}));
    // An unknown id and a scene moved onto itself are both refused with false.
    EXPECT_FALSE(reorderByScene(*book, QStringLiteral("gone"), sceneId(0)));
    EXPECT_FALSE(reorderByScene(*book, sceneId(0), sceneId(0)));
}

TEST_F(DesignerTilesTest, LockedBookTilesTakeNoDragButStillOpenTheirPage)
{
    openSixScenes();
    // The lock is set before the grid is built, so the tiles are created for a locked book.
    lock();
    grid = std::make_unique<GridView>(*context);
    LeafTile* page = tileLabelled(grid->tiles(), "Seite 3");
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isReorderable());
    EXPECT_FALSE(page->acceptDrops());
    EXPECT_TRUE(page->hasClickAction());
    LeafTile* blank = tileLabelled(grid->tiles(), "Leerseite · Seite 2");
    EXPECT_FALSE(blank->hasClickAction()) << "a blank does nothing";
    EXPECT_FALSE(tileLabelled(grid->tiles(), "Cover")->hasClickAction()) << "no cover file";
}

TEST_F(DesignerTilesTest, HoverShowsTheFullPageInTheOverlayAndBlanksShowNothing)
{
    openSixScenes();
    QWidget window;
    window.resize(1000, 800);
    grid = std::make_unique<GridView>(*context, &window);
    grid->resize(1000, 800);
    // The window must really be shown and its pending events handled, so that the tiles have their
    // places and visibility before the pointer enters one.
    window.show();
    QApplication::processEvents();
    LeafTile* page = tileLabelled(grid->tiles(), "Seite 3");
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(page, &enter);
    ASSERT_TRUE(page->isHoverPreviewShown());
    QWidget* preview = page->hoverPreview();
    // The preview can appear under the pointer. If it took mouse events, the tile would get a
    // leave event, hide the preview and start over.
    EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* full = preview->findChild<ScenePagePreview*>();
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->input().compact) << "the preview is the full form";
    EXPECT_EQ(full->input().pageNumber, 3);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(page, &leave);
    EXPECT_FALSE(page->isHoverPreviewShown());

    LeafTile* blank = tileLabelled(grid->tiles(), "Leerseite · Seite 2");
    QApplication::sendEvent(blank, &enter);
    EXPECT_FALSE(blank->isHoverPreviewShown());
    // The grid is also a child of the window. Left in place, it would be deleted by the window's
    // destructor and then a second time through the unique_ptr.
    grid.reset(); // before the window that holds it
}

TEST_F(DesignerTilesTest, SpecialPagesHoverAsThePresentationDrawsThemWhenItIsThere)
{
    // The presentation draws the imprint only.
    struct ImprintOnly : DesignerCinemaPeers {
        int made = 0;
        void recordNarration(QWidget*, BookEditorProvider&, const QString&) override {}
        void showIntroEffectPreview(QWidget*, IntroEffect, bool, const QString&) override {}
        QWidget* particleLayer(SceneParticle, QWidget*) override { return nullptr; }
        QWidget* dedicationPage(BookEditorProvider&, QWidget*) override { return nullptr; }
        QWidget* imprintPage(BookEditorProvider&, QWidget* parent) override
        {
            // Counts from the start of the test, so the later value of 1 covers building the grid
            // as well as the hover.
            ++made;
            return new QWidget(parent);
        }
        QWidget* authorPage(BookEditorProvider&, QWidget*) override { return nullptr; }
    } cinema;
    auto pages = std::make_shared<SpecialPagesEnv>();
    pages->cinema = &cinema;
    specialPages = pages;
    openSixScenes(true);
    BookDetailsUpdate show;
    // The imprint page is switched on and awaited before the grid is made, so the grid already has
    // a tile for it.
    show.showImprint = true;
    await(book->details().updateBookDetails(show));
    const int& made = cinema.made;
    QWidget window;
    window.resize(1000, 800);
    grid = std::make_unique<GridView>(*context, &window);
    grid->resize(1000, 800);
    window.show();
    QApplication::processEvents();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    LeafTile* imprint = tileLabelled(grid->tiles(), "Impressum");
    ASSERT_TRUE(imprint);
    QApplication::sendEvent(imprint, &enter);
    ASSERT_TRUE(imprint->isHoverPreviewShown());
    QWidget* cinemaPage = imprint->hoverPreview()->findChild<QWidget*>(QStringLiteral("leafHoverCinemaPage"));
    ASSERT_TRUE(cinemaPage);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(cinemaPage->isVisible());
    // Both pages can exist in the preview, but only one may be visible. isVisible() is meaningful
    // here because the window is shown.
    EXPECT_FALSE(imprint->hoverPreview()->findChild<QWidget*>(QStringLiteral("leafHoverPage"))->isVisible());
    // Without the presentation's page the designer's own miniature stays.
    LeafTile* dedication = tileLabelled(grid->tiles(), "Widmung");
    ASSERT_TRUE(dedication);
    QApplication::sendEvent(dedication, &enter);
    ASSERT_TRUE(dedication->isHoverPreviewShown());
    EXPECT_FALSE(dedication->hoverPreview()->findChild<QWidget*>(QStringLiteral("leafHoverCinemaPage")));
    EXPECT_TRUE(dedication->hoverPreview()->findChild<QWidget*>(QStringLiteral("leafHoverPage"))->isVisible());
    grid.reset();
}

TEST_F(DesignerTilesTest, CoversSwitchAndZoomAreSharedAndRemembered)
{
    openSixScenes();
    // Stored before the views exist, since they take their starting zoom from the preferences. The
    // raw values are out of range on purpose: 2.6 must arrive as 2 and -1 as 0.
    prefs.setFraction(QStringLiteral("designer.gridZoom"), 2.6);
    prefs.setFraction(QStringLiteral("designer.spreadZoom"), -1);
    grid = std::make_unique<GridView>(*context);
    spreads = std::make_unique<SpreadsView>(*context);
    EXPECT_EQ(grid->zoom(), 2);
    EXPECT_EQ(spreads->zoom(), 0);
    grid->controls()->zoomButton(0)->click();
    EXPECT_EQ(grid->zoom(), 0);
    // 9 is no valid zoom step, so reading 0 shows that the click was really stored. The covers
    // flag below is asked for with true in the same way and must read false.
    EXPECT_DOUBLE_EQ(prefs.fraction(QStringLiteral("designer.gridZoom"), 9), 0);
    EXPECT_EQ(spreads->zoom(), 0) << "each view has its own zoom";

    grid->controls()->coversToggle()->click();
    EXPECT_FALSE(prefs.flag(QStringLiteral("designer.showCovers"), true));
    EXPECT_EQ(labels(grid->tiles()).first(), "Seite 1 · Eins");
    EXPECT_EQ(labels(spreadTilesFlat()).first(), "Seite 1 · Eins") << "the open spreads follow at once";
    DesignerEnv env;
    env.prefs = &prefs;
    // A second context on the same book and preferences stands for reopening the designer. It
    // shares nothing else with the first, so the setting can only have come through the
    // preferences.
    DesignerContext next(*book, env);
    SpreadsView later(next);
    EXPECT_FALSE(later.showCovers()) << "and so does the next opening";
}

TEST_F(DesignerTilesTest, PageDialogFollowsItsSceneAndEmptiesWhenItIsGone)
{
    openSixScenes();
    // The dialog takes the window less 48 in each direction, up to 760x820. For 700x600 that gives
    // 652x552; 1600x1200 reaches both limits.
    EXPECT_EQ(PageDialog::sizeIn({1600, 1200}), QSize(760, 820));
    EXPECT_EQ(PageDialog::sizeIn({700, 600}), QSize(652, 552));
    PageDialog titled(*context, sceneId(0));
    EXPECT_EQ(titled.headerText(), "Eins");
    PageDialog untitled(*context, sceneId(1));
    EXPECT_EQ(untitled.headerText(), "Seite 3") << "the pages' label stands in for a blank title";
    PageDialog twoPages(*context, sceneId(2));
    EXPECT_EQ(twoPages.body()->findChildren<ScenePagePreview*>().size(), 2) << "both pages side by side";
    auto* row = qobject_cast<PageRow*>(titled.body());
    ASSERT_NE(row, nullptr) << "the dialog shows the scene's page row";
    EXPECT_EQ(row->inputs().thumbWidth, 150);
    EXPECT_FALSE(row->inputs().reorderable);

    book->texts().updateSceneTitle(sceneId(0), QStringLiteral("Neu"));
    settle();
    // Unhiding another scene is a change that does not touch this dialog's scene. The dialog must
    // still keep its new title and the same row object.
    await(book->sceneList().setSceneHidden(sceneId(3), false));
    EXPECT_EQ(titled.headerText(), "Neu") << "looked up again on every change";
    EXPECT_EQ(titled.body(), row) << "the row is updated in place, not rebuilt";
    // Deletion comes last because the dialog then drops its content, so the row pointer taken
    // above is not used after this.
    await(book->sceneList().deleteScene(sceneId(0)));
    EXPECT_TRUE(titled.isEmpty());
    EXPECT_EQ(titled.headerText(), QString());
}

TEST_F(DesignerTilesTest, ScreenshotsOfSpreadsAndGrid)
{
    uicheck::ThemeScope look;
    openSixScenes(true);
    QCursor::setPos(-50, -50); // no tile under the pointer: no hover preview in the pictures
    spreads = std::make_unique<SpreadsView>(*context);
    spreads->resize(900, 760);
    saveWidgetShot(*spreads, "designer_spreads");
    uicheck::expectUiClean(*spreads, "designer_spreads");
    grid = std::make_unique<GridView>(*context);
    grid->resize(900, 760);
    saveWidgetShot(*grid, "designer_grid");
    uicheck::expectUiClean(*grid, "designer_grid");
    EXPECT_GT(grid->columns(), 3);
}

} // namespace
