// The demo book as an author uses it: the presentation from the shelf and
// from the editor, a scene illustrated with and without building blocks and
// the picture in the pane and the lightbox.

#include "journeys/journey_fixture.h"

#include "screens/book_editor/book_editor_screen.h"
#include "screens/cinema/book_page.h"
#include "screens/cinema/cinema_extra_pages.h"
#include "screens/cinema/cinema_pager_view.h"
#include "screens/cinema/cinema_screen.h"
#include "screens/cinema/cinema_session.h"
#include "screens/cinema/view_frame.h"
#include "screens/home/home_screen.h"
#include "screens/home/home_widgets.h"
#include "screens/scene_editor/scene_image_pane.h"
#include "services/cinema/cinema_audio.h"
#include "widgets/image_panel.h"
#include "widgets/mascot_animation.h"
#include "widgets/resizable_views.h"
#include "widgets/image_timeline.h"
#include "widgets/prompt_composer.h"
#include "widgets/prompt_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QToolButton>

using namespace journey;

namespace {

/// How much of `w` is ink: the pixels of its picture darker than mid-grey.
int inkOf(QWidget* w)
{
    // grab() renders the widget itself, children included, so the count does not depend on what
    // covers it on screen. The picture is in device pixels, so a scaled display yields more dark
    // pixels for the same text.
    const QImage picture = w->grab().toImage();
    int dark = 0;
    // qGray weighs the channels as (11 r + 16 g + 5 b) / 32, so colour counts as well as
    // brightness: pure red gives 87 and is ink, pure green gives 127 and is not.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qGray(picture.pixel(x, y)) < 100)
                ++dark;
    return dark;
}

/// What a reader sees once the opening fade is over: the title on the title
/// page, and after "Weiter" the text of the first spread.
void expectTitleAndText(CinemaScreen* screen)
{
    settle(1000);
    ViewFrame* cover = screen->pagerView()->frame(0);
    // An ASSERT that fails in this helper leaves only the helper. The caller carries on with its
    // next step, so the presentation is still closed afterwards.
    ASSERT_TRUE(cover && !cover->pages().isEmpty());
    // The cast gives null both for a page of another type and for a page widget that has already
    // been deleted.
    auto* coverPage = qobject_cast<CinemaCoverPage*>(cover->pages().first().data());
    ASSERT_NE(coverPage, nullptr) << "the presentation does not start at the title page";
    ASSERT_FALSE(coverPage->scaffold()->text().empty());
    EXPECT_EQ(coverPage->scaffold()->text()[0].text, QStringLiteral("Rasko und die freche Ente"));
    click(shown<QAbstractButton>(screen, QStringLiteral("cinemaNext")));
    settle(1500);
    // The frame is looked up by the session's own index after the turn, so the check follows the
    // presentation to wherever "Weiter" has taken it.
    ViewFrame* spread = screen->pagerView()->frame(screen->session().index());
    ASSERT_NE(spread, nullptr);
    // Counts the pages really examined. Without it a spread of pictures alone would pass, since
    // the loop below would then check nothing.
    int pages = 0;
    for (const QPointer<QWidget>& page : spread->pages())
        if (auto* book = qobject_cast<BookPage*>(page.data()); book && book->autoFitText()) {
            ++pages;
            EXPECT_TRUE(seen(book->autoFitText()));
            // A blank light page gives an ink count of 0, so more than 300 dark pixels means that
            // letters were painted and not merely that the text widget exists.
            EXPECT_GT(inkOf(book->autoFitText()), 300) << "a page of the first spread shows no text";
        }
    EXPECT_GT(pages, 0) << "the first spread has no page with text";
}

/// The presentation's own sounds as an author turns them on: the music
/// button plays a track the program ships, the settings offer exactly the
/// tracks that ship, and with the page sound switched on a turn is heard.
void hearTheSounds(App& app, CinemaScreen* screen)
{
    // The shared audio object is the one place to ask whether something plays: the music player
    // answers for the button, the page player for the turn at the end.
    CinemaAudio& audio = CinemaAudio::shared();
    click(shown<QAbstractButton>(screen, QStringLiteral("cinemaMusic")));
    EXPECT_TRUE(waitUntil([&] { return audio.musicPlayer().isPlaying(); }, 10000)) << "the music button plays nothing";

    // Written inside the sheet's callback and read after it, so the callback captures it by
    // reference and the wait on *sheetSeen has to come before the read.
    bool switched = false;
    auto sheetSeen = whenLayer(
        &app.window(), [](QWidget* w) { return w->objectName() == QLatin1String("cinemaSettingsSheetDialog"); },
        [&](QWidget* sheet) {
            // Scrolls a settings group into view and unfolds it. It returns null when the group or
            // the scroll area is missing, but a group that fails to unfold is returned all the
            // same; the seen() checks on its controls catch that case.
            const auto openGroup = [&](const QString& key) -> CollapsibleCard* {
                auto* group = sheet->findChild<CollapsibleCard*>(key);
                auto* scroll = sheet->findChild<QScrollArea*>();
                if (!group || !scroll)
                    return nullptr;
                scroll->ensureWidgetVisible(group, 0, 0);
                settle(100);
                // The header is recognised by its hand cursor among the card's direct children,
                // which keeps deeper buttons out of the search. The loop stops after one click,
                // because a second click would fold the group again.
                if (!group->isExpanded())
                    for (QWidget* part : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                        if (part->cursor().shape() == Qt::PointingHandCursor) {
                            clickOn(part);
                            break;
                        }
                // Waits for the body as well as the flag, because the callers search the group for
                // its controls straight away.
                waitUntil([group] { return group->isExpanded() && group->body(); }, 3000);
                settle(300);
                return group;
            };
            CollapsibleCard* effects = openGroup(QStringLiteral("cinemaSettings.effects"));
            // Passes its argument through, null included, so the result of a findChild can be
            // handed in unchecked and tested once at the end.
            const auto scrolledTo = [&](QWidget* w) {
                if (auto* scroll = sheet->findChild<QScrollArea*>(); w && scroll) {
                    scroll->ensureWidgetVisible(w);
                    settle(100);
                }
                return w;
            };
            auto* pageSound = effects ? qobject_cast<QCheckBox*>(scrolledTo(
                                            effects->findChild<QCheckBox*>(QStringLiteral("pageTurnSound"))))
                                      : nullptr;
            // A control that exists but cannot be seen is treated as missing, so the expectation
            // below fails and no click is sent to a hidden box.
            if (pageSound && !seen(pageSound))
                pageSound = nullptr;
            // These are EXPECTs and not ASSERTs on purpose: an ASSERT would return from the
            // callback before closeLayer, and the sheet would stay open over the presentation.
            EXPECT_NE(pageSound, nullptr) << textsIn(sheet).toStdString();
            // On its label, where an author clicks a switch.
            if (pageSound && !pageSound->isChecked())
                QTest::mouseClick(pageSound, Qt::LeftButton, {}, QPoint(12, pageSound->height() / 2));
            // Takes the box's state after the click, so it is also true when the page sound was
            // already on and no click was needed.
            switched = pageSound && pageSound->isChecked();
            CollapsibleCard* playback = openGroup(QStringLiteral("cinemaSettings.playback"));
            auto* music = playback ? qobject_cast<QComboBox*>(
                                         scrolledTo(playback->findChild<QComboBox*>(QStringLiteral("music"))))
                                   : nullptr;
            if (music && !seen(music))
                music = nullptr;
            EXPECT_NE(music, nullptr) << textsIn(sheet).toStdString();
            if (music)
                EXPECT_EQ(music->count(), 6) << "the music list offers tracks that do not ship";
            app.shot(QStringLiteral("50c_cinema_settings_sounds"));
            closeLayer(sheet);
        },
        15000);
    // The watcher for the sheet is set up before this click, so it is in place whenever the sheet
    // appears.
    click(shown<QAbstractButton>(screen, QStringLiteral("cinemaSettings")));
    ASSERT_TRUE(waitUntil([&] { return *sheetSeen; }, 15000)) << "the presentation's settings did not open";
    ASSERT_TRUE(switched) << "the page sound could not be switched on";
    // The turn has to come after the sheet is closed and the page sound is on; it is the event
    // whose sound is awaited next.
    click(shown<QAbstractButton>(screen, QStringLiteral("cinemaNext")));
    EXPECT_TRUE(waitFor([&] { return audio.pagePlayer().isPlaying(); }, 3000)) << "no sound at the turn of the page";
}

/// How the presentation is left: Escape, or a close of the main window,
/// which leaves only the presentation and keeps the program running.
enum class Leave { escape, closeWindow };

/// Opens the presentation by `opener` and leaves it as the author does:
/// Escape, sent where the keyboard is, or a close of the window. The
/// presentation runs its own loop, so it is answered from inside it.
void presentAndLeave(App& app, QAbstractButton* opener, const QString& shotName,
                     const std::function<void(CinemaScreen*)>& look = {}, Leave how = Leave::escape)
{
    // A guarded pointer, because the screen may be deleted once it is left. The last wait below
    // accepts either outcome, gone or hidden.
    QPointer<QWidget> cinema;
    // Registered before the click on the opener: that click may not return until the
    // presentation's loop ends, so all looking and leaving has to happen in this callback.
    auto left = whenLayer(&app.window(), isA("CinemaScreen"), [&](QWidget* layer) {
        cinema = layer;
        // Allows two pixels of difference: in a window 1280 wide, a layer of 1278 passes and one
        // of 1277 fails.
        EXPECT_GE(layer->width(), app.window().width() - 2) << "the presentation does not cover the window";
        settle(300);
        // Taken before `look` runs, which may turn pages, so the shot shows the presentation as it
        // opened.
        app.shot(shotName);
        if (look)
            look(qobject_cast<CinemaScreen*>(layer));
        // Read after `look`, whose clicks and dialogs can move the focus. The failed check below
        // does not return, so the presentation is still left, with the key going to the layer
        // itself if nothing has the focus.
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == layer || layer->isAncestorOf(focus)))
            << "the keyboard is not in the presentation: " << (focus ? focus->metaObject()->className() : "nobody");
        // QWidget::close() returns false when the window refuses the close event, which is what is
        // wanted while the presentation is running.
        if (how == Leave::closeWindow)
            EXPECT_FALSE(app.window().close()) << "closing the window during the presentation quits the program";
        else
            QTest::keyClick(focus ? focus : layer, Qt::Key_Escape);
        // The presentation ends its loop once this answer returns.
        auto* screen = qobject_cast<CinemaScreen*>(layer);
        // Asks the screen's own closed flag, because it may still be visible at this point; its
        // disappearance is awaited after the click has returned.
        EXPECT_TRUE(screen && screen->isClosed()) << "the presentation is not left";
    });
    click(opener);
    ASSERT_TRUE(waitUntil([left] { return *left; }, 30000)) << "the presentation did not open";
    ASSERT_TRUE(waitUntil([&] { return (!cinema || !cinema->isVisible()) && openModals(&app.window()).isEmpty(); },
                          10000));
}

} // namespace

// Goes through the presentation twice, by two entrances and two exits: from the editor with
// Escape, then from the shelf by closing the window. Only the first round looks at pages and
// sounds.
TEST_F(JourneyFixture, ThePresentationOpensFromTheEditorAndTheShelfAndGivesTheWindowBack)
{
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";
    app.expectCalmPage("the demo book");
    // Kept from before the first presentation, to compare once the window has been given back.
    const QSize windowSize = app.window().size();

    QAbstractButton* present = buttonContaining(editor, QStringLiteral("Kinomodus"));
    ASSERT_NE(present, nullptr) << textsIn(editor).toStdString();
    presentAndLeave(app, present, QStringLiteral("50_cinema_from_editor"), [&](CinemaScreen* screen) {
        // Has to run first, as it expects the title page in frame 0. It leaves the first spread
        // showing, and hearTheSounds turns on from there.
        expectTitleAndText(screen);
        app.shot(QStringLiteral("50b_cinema_first_spread"));
        hearTheSounds(app, screen);
    });
    app.expectCalmPage("the editor after the presentation");
    EXPECT_TRUE(seen(editor)) << "the editor is gone after the presentation";
    EXPECT_EQ(app.window().size(), windowSize) << "the window changed its size";
    app.shot(QStringLiteral("51_editor_after_cinema"));

    leaveEditor(app, editor);
    HomeScreen* home = app.root()->home();
    ProjectCard* card = nullptr;
    // The shelf may still be filling when the editor closes, so the search is repeated until a
    // card is visible. With several visible cards the last one found is taken.
    ASSERT_TRUE(waitUntil([&] {
        for (ProjectCard* c : home->cards())
            if (seen(c))
                card = c;
        return card != nullptr;
    }));
    // The card's play button shows under the pointer.
    QTest::mouseMove(card, card->rect().center());
    // Gives the card time to react to the pointer, since the play button is looked up only among
    // what the card then shows.
    settle(100);
    QAbstractButton* play = button(card, QStringLiteral("Im Kinomodus ansehen"));
    ASSERT_NE(play, nullptr) << textsIn(card).toStdString();
    // Closing the window while the presentation runs only leaves it.
    presentAndLeave(app, play, QStringLiteral("52_cinema_from_shelf"), {}, Leave::closeWindow);
    EXPECT_TRUE(app.window().isVisible()) << "the window closed with the presentation";
    app.shot(QStringLiteral("53_after_closing_the_window_in_cinema"));
    app.expectCalmPage("after the presentation from the shelf");
    expectCleanRun(support.path());
}

namespace {

/// Taps a building block's chip in the dialog's panel by its German label.
void tapBlock(PromptDialog* dialog, const QString& label)
{
    // The panel is unfolded only when it is folded, because its button is a toggle. The chip is
    // looked up after that. A failed ASSERT returns to the caller's callback, which still confirms
    // the dialog.
    PromptComposerPanel* panel = dialog->composerPanel();
    ASSERT_NE(panel, nullptr) << "the dialog offers no building blocks";
    if (!panel->isExpanded())
        if (QAbstractButton* open = buttonContaining(panel, QStringLiteral("Bausteine")))
            click(open);
    ASSERT_TRUE(waitUntil([panel] { return panel->isExpanded(); }, 3000)) << textsIn(panel).toStdString();
    QAbstractButton* chip = button(panel, label);
    ASSERT_NE(chip, nullptr) << textsIn(panel).toStdString();
    click(chip);
}

} // namespace

TEST_F(JourneyFixture, AnIllustratedSceneShowsItsPictureWithAndWithoutBlocksAndInTheLightbox)
{
    App& app = startApp();
    BookEditorScreen* editor = demoBookAtFirstStart(app);
    ASSERT_NE(editor, nullptr) << "the demo book did not open";

    ImagePanel* pane = illustrate(app, editor, [&](PromptDialog* dialog) {
        app.shot(QStringLiteral("60_prompt_dialog"));
        tapBlock(dialog, QStringLiteral("Fröhlich"));
        tapBlock(dialog, QStringLiteral("Morgens"));
        // The comparison is case-sensitive: the chip is labelled "Fröhlich", so finding "fröhlich"
        // shows that the block's own wording reached the prompt.
        EXPECT_TRUE(dialog->text().contains(QStringLiteral("fröhlich"))) << dialog->text().toStdString();
        app.shot(QStringLiteral("61_prompt_dialog_blocks"));
        click(dialog->confirmButton());
    });
    ASSERT_NE(pane, nullptr);
    app.expectCalmPage("a scene illustrated with blocks");
    app.shot(QStringLiteral("62_scene_illustrated"));
    // A picture may be requested through either endpoint, so the two counts are added. The sum is
    // the baseline for the second picture: if it is 1 here, it has to be at least 2 later.
    const int afterBlocks = openAi.count("/v1/images/generations") + openAi.count("/v1/images/edits");
    EXPECT_GE(afterBlocks, 1) << "no picture was asked of the AI";

    // The same scene again, without blocks.
    pane = illustrate(app, editor, [&](PromptDialog* dialog) {
        // Clears blocks that the panel may still hold from the first picture. The button is
        // pressed only if it is visible and enabled, so a panel with nothing to reset goes
        // straight to the confirmation.
        if (QToolButton* reset = dialog->composerPanel() ? dialog->composerPanel()->resetButton() : nullptr)
            if (seen(reset) && reset->isEnabled())
                click(reset);
        click(dialog->confirmButton());
    });
    ASSERT_NE(pane, nullptr);
    EXPECT_GT(openAi.count("/v1/images/generations") + openAi.count("/v1/images/edits"), afterBlocks);
    app.expectCalmPage("a scene illustrated without blocks");

    // The history shows both versions; the newest opens in the lightbox.
    QList<TimelineTile*> tiles;
    ASSERT_TRUE(waitUntil([&] {
        // Emptied on each pass. Otherwise a single tile seen in two passes would count as two, and
        // pointers to tiles deleted meanwhile would stay in the list.
        tiles.clear();
        for (TimelineTile* t : editor->findChildren<TimelineTile*>())
            if (seen(t))
                tiles << t;
        return tiles.size() >= 2;
    })) << "the history does not show both pictures: " << [&] {
        // Runs only when the wait has failed. It lists the state of each card and the tile counts,
        // which tells a folded history (tiles there, none visible) from one that was never filled.
        QStringList out;
        for (CollapsibleCard* c : editor->findChildren<CollapsibleCard*>())
            out << QStringLiteral("%1 open=%2 reveal=%3 seen=%4").arg(c->title()).arg(c->isExpanded()).arg(c->reveal()).arg(seen(c));
        int all = 0, vis = 0;
        for (TimelineTile* t : editor->findChildren<TimelineTile*>()) {
            ++all;
            vis += t->isVisible();
        }
        out << QStringLiteral("tiles %1 visible %2").arg(all).arg(vis);
        return out.join(QStringLiteral("; ")).toStdString();
    }();
    auto closed = whenModal(&app.window(), [&](QWidget* box) {
        EXPECT_TRUE(box->inherits("ImageLightbox")) << box->metaObject()->className();
        EXPECT_GE(box->width(), app.window().width() / 2);
        app.shot(QStringLiteral("63_lightbox"));
        // Escape may delete the lightbox, so the wait below goes through a guarded pointer and
        // takes deletion as closed.
        QPointer<QWidget> b = box;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([b] { return !b || !b->isVisible(); }, 5000)) << "Escape does not close the lightbox";
    });
    // The tile's corner buttons show under the pointer; the strip may be
    // rebuilt meanwhile, so the newest tile is looked up again each time.
    const auto newestTile = [editor]() -> TimelineTile* {
        // The newest tile is the last visible one in the order findChildren returns them, so this
        // relies on the strip adding its tiles from oldest to newest.
        TimelineTile* last = nullptr;
        for (TimelineTile* t : editor->findChildren<TimelineTile*>())
            if (seen(t))
                last = t;
        return last;
    };
    QAbstractButton* enlarge = nullptr;
    ASSERT_TRUE(waitFor([&] {
        TimelineTile* newest = newestTile();
        if (!newest)
            return false;
        QTest::mouseMove(newest, newest->rect().center());
        settle(50);
        // Looked up a second time because the pointer's arrival and the pause may have rebuilt the
        // strip, leaving the first pointer stale. `enlarge` comes from the pass that succeeded and
        // is clicked at once.
        newest = newestTile();
        enlarge = newest ? newest->enlargeButton() : nullptr;
        return seen(enlarge);
    }, 5000)) << "the tile's enlarge button does not show under the pointer";
    click(enlarge);
    ASSERT_TRUE(waitUntil([closed] { return *closed; })) << "the lightbox did not open";
    app.expectCalmPage("after the lightbox");

    // The figure check from the picture's menu: the counting mascot moves
    // while the AI looks at the picture.
    openAi.setChatDelay(2500);
    bool animated = false;
    auto counted = whenLayer(
        &app.window(), isA("AnatomyProgressDialog"),
        [&](QWidget* dialog) {
            // Guarded, because the dialog can close and take the mascot with it as soon as the
            // delayed answer arrives. Each later access checks it first.
            QPointer<MascotAnimation> mascot = dialog->findChild<MascotAnimation*>();
            ASSERT_FALSE(mascot.isNull()) << "the check shows no mascot";
            // With a single frame the index could not change, so the movement check waits until
            // there are at least two. It also stops waiting if the mascot is gone.
            ASSERT_TRUE(waitUntil([&] { return !mascot || mascot->frameCount() > 1; }, 2000))
                << "the mascot has no frames to move";
            const int first = mascot ? mascot->frameIndex() : -1;
            // One change of frame within 1.5 seconds is enough. If the mascot disappears before
            // moving, `animated` stays false and the expectation after the check fails.
            animated = waitUntil([&] { return mascot && mascot->frameIndex() != first; }, 1500);
            app.shot(QStringLiteral("63b_anatomy_check"));
        },
        15000);
    QToolButton* more = nullptr;
    // Narrows the search to a visible panel that holds a picture, then finds its menu button by
    // the tooltip.
    for (ImagePanel* p : editor->findChildren<ImagePanel*>())
        if (seen(p) && p->inputs().image)
            for (QToolButton* b : p->findChildren<QToolButton*>())
                if (seen(b) && b->toolTip() == QStringLiteral("Weitere Aktionen"))
                    more = b;
    ASSERT_NE(more, nullptr) << "the picture has no menu";
    // Set up before the click, so that the menu entry can be picked while the menu is open.
    auto picked = whenMenu(QStringLiteral("Anatomie prüfen"));
    click(more);
    ASSERT_TRUE(waitUntil([picked] { return *picked; }, 10000)) << "the picture's menu offers no figure check";
    ASSERT_TRUE(waitUntil([counted] { return *counted; }, 15000)) << "the figure check showed no progress";
    EXPECT_TRUE(animated) << "the counting mascot stands still";
    EXPECT_TRUE(waitUntil([&] { return openModals(&app.window()).isEmpty(); }, 15000));
    // Takes the delay away again, so that later chat answers in this run come without waiting.
    openAi.setChatDelay(0);
    app.expectCalmPage("after the figure check");

    const QString title = QStringLiteral("Rasko und die freche Ente");
    leaveEditor(app, editor);

    // A new start on the same machine: the book shows its picture and both versions.
    App& again = startApp();
    // The old editor pointer belongs to the first start, so it is replaced here before anything is
    // read through it.
    editor = openFromShelf(again, title);
    ASSERT_NE(editor, nullptr) << "the illustrated book did not open after a new start";
    ImagePanel* shownPane = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Reset on each pass, so success means that a pane shows a picture now. The file has to
        // exist on disk too, since a stored path alone would not prove that the picture was kept.
        shownPane = nullptr;
        for (ImagePanel* p : editor->findChildren<ImagePanel*>())
            if (seen(p) && p->inputs().image && QFile::exists(*p->inputs().image))
                shownPane = p;
        return shownPane != nullptr;
    })) << "the picture is gone after a new start: " << textsIn(editor).toStdString();
    // Two versions are expected, one for each call of illustrate above: the picture with blocks
    // and the one without.
    EXPECT_TRUE(waitUntil([&] { return showsText(editor, QStringLiteral("Bildhistorie (2)")); }))
        << textsIn(editor).toStdString();
    again.shot(QStringLiteral("64_illustrated_after_restart"));
    again.expectCalmPage("the illustrated book after a new start");
    expectCleanRun(support.path());
}
