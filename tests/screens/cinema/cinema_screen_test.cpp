/*
 * Tests the presentation screen from its pure geometry and text rules up to whole user journeys.
 * The pure tests call free functions with worked values; the others build a book, open it through
 * the fixture's show() and act on the screen by mouse, key or direct call. Results are read from
 * the session's index and auto-play, from named controls and from the step pager's log of moves.
 * The cover is view 0, so the first scene is normally reached at index 1. The settings sheet is
 * played by the onSettings callback, which has to be set before openSettings(), and time passes on
 * the manual clock.
 */
#include "screens/cinema/cinema_screen.h"
#include "providers/book_editor/book_details_controller.h"

#include "cinema_screen_fixture.h"
#include "screens/cinema/book_page.h"
#include "screens/cinema/cinema_contents_panel.h"
#include "screens/cinema/cinema_font_sheet.h"
#include "screens/cinema/cinema_screen_parts.h"
#include "screens/cinema/view_frame.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Page texts count from 1 but picture names from 0, so "Seite 1" belongs to bild0.png. Tests that
// paint real pictures rely on these names.
std::vector<SessionScene> screenScenes(int n)
{
    std::vector<SessionScene> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QStringLiteral("Seite %1: Es war einmal ein kleiner Fuchs.").arg(i + 1),
                       QStringLiteral("bild%1.png").arg(i), {}});
    return out;
}

// Each view lasts a flat 2 s because the per-word time is 0, so expected times do not depend on
// the text. Countdown, opening effect and music are off and add no delays or sounds of their own.
CinemaSettings screenSettings()
{
    CinemaSettings s;
    s.autoPlaySeconds = 2;
    s.autoPlaySecondsPerWord = 0;
    s.pageTurnEffect = true;
    s.openingEffect = OpeningEffect::none;
    s.countdown = false;
    s.musicOn = false;
    s.kenBurns = false;
    return s;
}

} // namespace

// ---------------------------------------------------------------- pure rules

TEST(CinemaViewRules, PageAspectsFitAndZoom)
{
    const struct {
        ImageAspect aspect;
        double ratio;
    } aspects[] = {{ImageAspect::square, 1},
                   {ImageAspect::portrait, 0.6666666666666666},
                   {ImageAspect::halfLandscape, 2.8378378378378377},
                   {ImageAspect::dinLandscape, 1.4142},
                   {ImageAspect::dinPortrait, 0.7071135624381276}};
    for (const auto& row : aspects)
        EXPECT_DOUBLE_EQ(cinema_view::pageAspect(row.aspect), row.ratio) << enumName(row.aspect).toStdString();

    EXPECT_EQ(cinema_view::designSize(1.5, false), QSizeF(1080, 720));
    EXPECT_EQ(cinema_view::designSize(1.5, true), QSizeF(2180, 720)) << "two pages and the 20-unit gap";
    // A square page on a wide screen: height-bound inside the 24 margin, centred.
    EXPECT_EQ(cinema_view::fitRect({720, 720}, {1280, 800}), QRectF(264, 24, 752, 752));
    // A wide spread on the same screen: width-bound.
    const QRectF wide = cinema_view::fitRect({2180, 720}, {1280, 800});
    // The width is 1280 - 2 * 24 = 1232, a scale of about 0.565. The height is then about 407,
    // which leaves room above and below, so the spread is centred on y = 400. The square page
    // above is bound the other way: 800 - 48 = 752 high, with (1280 - 752) / 2 = 264 on the left.
    EXPECT_DOUBLE_EQ(wide.left(), 24);
    EXPECT_DOUBLE_EQ(wide.width(), 1232);
    EXPECT_NEAR(wide.center().y(), 400, 1e-9);

    // At 2.8 times, the point (300, 200) scales to (840, 560), so the matrix has to shift by
    // (-200, -160) to bring it to (640, 400). Without a point, the screen's centre stays where it
    // is.
    const QTransform zoom = cinema_view::zoomMatrix(QPointF(300, 200), {1280, 800});
    EXPECT_EQ(zoom.map(QPointF(300, 200)), QPointF(640, 400)) << "the tapped point comes to the centre";
    EXPECT_DOUBLE_EQ(cinema_view::zoomScale(zoom), 2.8);
    EXPECT_EQ(cinema_view::zoomMatrix(std::nullopt, {1280, 800}).map(QPointF(640, 400)), QPointF(640, 400));
}

TEST(CinemaViewRules, TransitionFrames)
{
    const QSizeF size(1000, 600);
    // Fade: both neighbours half visible at i + 0.5, neither moves.
    for (int i : {1, 2}) {
        const cinema_view::TransitionFrame f = cinema_view::transitionFrame(PageTransition::fade, i, 1.5, size);
        EXPECT_DOUBLE_EQ(f.opacity, 0.5) << i;
        EXPECT_DOUBLE_EQ(f.offsetX, 0) << i;
        EXPECT_TRUE(f.transform.isIdentity());
    }
    // Slide: plain movement only.
    const cinema_view::TransitionFrame slide = cinema_view::transitionFrame(PageTransition::slide, 2, 1.25, size);
    // The offset is (index - position) * width: (2 - 1.25) * 1000 = 750.
    EXPECT_DOUBLE_EQ(slide.offsetX, 750);
    EXPECT_TRUE(slide.plain());

    // With d = index - position, a page right of the position turns about its left edge and one
    // left of it about its right edge. Curl turns by 1.15 * d and fades to 1 - 0.5 * |d|; cube
    // turns by 1.5708 * d and fades to 1 - 0.6 * |d|. The last row has d = -1.75, which counts as
    // -1 for angle and opacity: a quarter turn at 0.4.
    const struct {
        PageTransition transition;
        int index;
        double position;
        double angle;
        double opacity;
        bool hingeLeft;
    } turns[] = {
        {PageTransition::curl, 2, 1.5, 1.15 * 0.5, 0.75, true},
        {PageTransition::curl, 1, 1.5, -1.15 * 0.5, 0.75, false},
        {PageTransition::cube, 2, 1.75, 1.5708 * 0.25, 0.85, true},
        {PageTransition::cube, 0, 1.75, -1.5708, 0.4, false},
    };
    for (const auto& row : turns) {
        const cinema_view::TransitionFrame f =
            cinema_view::transitionFrame(row.transition, row.index, row.position, size);
        EXPECT_NEAR(f.opacity, row.opacity, 1e-12) << row.index;
        // Unlike the angle, the offset is not limited to one page: index 0 at position 1.75 lies
        // at -1750.
        EXPECT_DOUBLE_EQ(f.offsetX, (row.index - row.position) * 1000) << "the pager still slides";
        const QPointF hinge(row.hingeLeft ? 0 : 1000, 300);
        EXPECT_LT(QLineF(f.transform.map(hinge), hinge).length(), 1e-9) << "the hinge edge stays";
        // A point half a page from the hinge, by the perspective formula.
        const double x = row.hingeLeft ? 500 : -500;
        // x is the signed distance from the hinge and has the same sign as the angle, so w is
        // below 1 on either side and the free edge appears larger. In the first row the angle is
        // 0.575, w is about 0.592, and the point (500, 400) lands near (708.6, 468.9).
        const double w = 1 - 0.0015 * x * std::sin(row.angle);
        const QPointF expected(hinge.x() + x * std::cos(row.angle) / w, 300 + 100 / w);
        EXPECT_LT(QLineF(f.transform.map(QPointF(hinge.x() + x, 400)), expected).length(), 1e-6) << row.index;
    }
    EXPECT_TRUE(cinema_view::transitionFrame(PageTransition::cube, 1, 1.0, size).plain()) << "at rest: unchanged";
}

TEST(CinemaScreenRules, SeekTargetsAndSecondsLeft)
{
    // The target is fraction * (views - 1), rounded and kept inside the book. Of 5 views, 0.6
    // gives 2.4 and so view 2, while 0.63 gives 2.52 and so view 3. Fractions outside 0 to 1 end
    // at the first or last view, and a single view leaves just 0.
    const struct {
        double fraction;
        int views;
        int target;
    } seeks[] = {{0, 5, 0}, {0.49, 5, 2}, {0.6, 5, 2}, {0.63, 5, 3}, {1.7, 5, 4}, {-1, 5, 0}, {0.5, 1, 0}};
    for (const auto& row : seeks)
        EXPECT_EQ(cinemaSeekTarget(row.fraction, row.views), row.target) << row.fraction << " of " << row.views;
    // The time left is rounded up, so 4500 ms shows 5 and the display does not reach 0 while time
    // remains. A total of 0 means that there is no countdown to show, which is nullopt and not 0.
    EXPECT_EQ(cinemaSecondsLeft(2000, 0), 2);
    EXPECT_EQ(cinemaSecondsLeft(2000, 0.6), 1) << "800 ms left shows 1";
    EXPECT_EQ(cinemaSecondsLeft(4500, 0.0), 5);
    EXPECT_EQ(cinemaSecondsLeft(0, 0.3), std::nullopt);
}

TEST(CinemaContentsRules, Snippets)
{
    // The leaf is marked as not blank even when its text is empty, so the rows below test the text
    // itself and not the flag.
    const auto leaf = [](const QString& text) {
        auto l = std::make_shared<CinemaLeaf>();
        l->text = text;
        l->blank = false;
        return CinemaLeafPtr(l);
    };
    // One character over the limit: 61 characters are cut to 60 plus an ellipsis, while exactly 60
    // stay whole. White space is trimmed and folded first, and a left page with nothing left after
    // that gives way to the right one.
    const QString sixtyOne = QString(60, u'a') + u'b';
    const struct {
        CinemaLeafPtr left;
        CinemaLeafPtr right;
        std::optional<QString> snippet;
    } rows[] = {
        {leaf(QStringLiteral("  Hallo\nWelt ")), nullptr, QStringLiteral("Hallo Welt")},
        {leaf(QStringLiteral("   ")), leaf(QStringLiteral("rechts")), QStringLiteral("rechts")},
        {leaf(QString()), nullptr, std::nullopt},
        {leaf(sixtyOne), nullptr, QString(60, u'a') + QStringLiteral("…")},
        {leaf(QString(60, u'x')), nullptr, QString(60, u'x')},
        {leaf(QStringLiteral("**fett**")), nullptr, QStringLiteral("**fett**")},
    };
    for (const auto& row : rows) {
        CinemaSpreadView spread;
        spread.left = row.left;
        spread.right = row.right;
        EXPECT_EQ(cinema_contents::snippet(spread), row.snippet);
    }
}

// ---------------------------------------------------------------- the screen

TEST_F(CinemaScreenTest, BookWithoutScenesShowsOnlyTheNotice)
{
    makeBook({{QStringLiteral("x"), {}, {}}}, screenSettings());
    // A book whose scenes are all hidden counts as empty. The change goes through the repository,
    // so the book is opened again before the screen sees it.
    for (Scene scene : book->scenes()) {
        scene.hidden = true;
        repo.updateScene(scene);
    }
    open(book->project().id);
    ASSERT_TRUE(book->bookScenes().empty());
    CinemaScreen& s = show();
    EXPECT_TRUE(shown(QStringLiteral("cinemaEmpty")));
    EXPECT_EQ(s.control(QStringLiteral("cinemaPager")), nullptr);
    EXPECT_EQ(s.control(QStringLiteral("cinemaControls")), nullptr);
    shot("cinema_empty");
    bool closed = false;
    QObject::connect(&s, &CinemaScreen::closed, [&] { closed = true; });
    auto* close = qobject_cast<QAbstractButton*>(s.control(QStringLiteral("cinemaEmptyClose")));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(closed);
}

TEST_F(CinemaScreenTest, LeavingGivesTheWindowBackMaximised)
{
    makeBook(screenScenes(2), screenSettings());
    QWidget window;
    window.resize(1280, 800);
    window.showMaximized();
    host = &window;
    tuneEnv = [](CinemaScreenEnv& env) { env.window = nullptr; };
    CinemaScreen& s = show();
    EXPECT_TRUE(window.isFullScreen());
    s.session().exitCinema();
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_TRUE(window.isMaximized());
    // The local window is the screen's parent and would delete it as a child at the end of the
    // test, while the fixture's unique_ptr still owns it. Resetting here prevents a double delete.
    screen.reset();
}

TEST_F(CinemaScreenTest, FirstAndLastViewControls)
{
    CinemaSettings settings = screenSettings();
    settings.showRemainingTime = true;
    makeBook(screenScenes(3), settings);
    CinemaOpenOptions options;
    options.startAtCover = true;
    CinemaScreen& s = show(options);
    ASSERT_EQ(s.session().index(), 0);
    EXPECT_FALSE(shown(QStringLiteral("cinemaFirstPage")));
    EXPECT_FALSE(shown(QStringLiteral("cinemaPrev")));
    EXPECT_TRUE(shown(QStringLiteral("cinemaNext")));
    EXPECT_FALSE(shown(QStringLiteral("cinemaEndPanel")));
    EXPECT_TRUE(shown(QStringLiteral("cinemaContents")));
    EXPECT_TRUE(shown(QStringLiteral("cinemaTime")));
    auto* time = qobject_cast<QLabel*>(s.control(QStringLiteral("cinemaTime")));
    ASSERT_NE(time, nullptr);
    // Four views of 2 s each (cover and three single pages).
    EXPECT_EQ(time->text(), QStringLiteral("0:00 / 0:08"));
    EXPECT_EQ(tooltip(QStringLiteral("cinemaExit")), QStringLiteral("Kinomodus beenden (Esc)"));
    EXPECT_EQ(tooltip(QStringLiteral("cinemaAutoPlay")), QStringLiteral("Automatisch blättern"));

    // View 3 is the last of four, so three views of 2 s lie behind it and the time reads 0:06.
    s.session().userMoveTo(3, 350);
    ASSERT_EQ(s.session().index(), 3);
    EXPECT_TRUE(shown(QStringLiteral("cinemaFirstPage")));
    EXPECT_TRUE(shown(QStringLiteral("cinemaPrev")));
    EXPECT_FALSE(shown(QStringLiteral("cinemaNext")));
    EXPECT_TRUE(shown(QStringLiteral("cinemaEndPanel")));
    EXPECT_EQ(time->text(), QStringLiteral("0:06 / 0:08"));
    shot("cinema_last_view");

    // The end panel's restart goes back to the cover, animated.
    s.session().toggleAutoPlay();
    auto* restart = s.control(QStringLiteral("cinemaEndPanel"))->findChild<QAbstractButton*>(
        QStringLiteral("cinemaEndRestart"));
    ASSERT_NE(restart, nullptr);
    restart->click();
    EXPECT_EQ(s.session().index(), 0);
    EXPECT_FALSE(s.session().autoPlay());
    EXPECT_EQ(pager->moves.last(), QStringLiteral("animate 0 350"));
}

TEST_F(CinemaScreenTest, UserMovesEndAutoPlayOwnMovesDoNot)
{
    makeBook(screenScenes(4), screenSettings());
    // Each case starts at view 2 of 0 to 4 with auto-play running. The moves that end it are the
    // user's page turns; the first-page button and a contents row jump without ending it.
    const struct {
        const char* what;
        std::function<void(CinemaScreen&)> act;
        int index;
        bool keepsPlaying;
    } cases[] = {
        {"seek", [](CinemaScreen& s) { s.seekTo(1.0); }, 4, false},
        {"filmstrip", [](CinemaScreen& s) { s.selectFromFilmstrip(3); }, 3, false},
        {"swipe", [](CinemaScreen& s) { s.swipe(+1); }, 3, false},
        {"first page button",
         [](CinemaScreen& s) { qobject_cast<QAbstractButton*>(s.control(QStringLiteral("cinemaFirstPage")))->click(); },
         0, true},
        {"contents row",
         [](CinemaScreen& s) {
             s.openTableOfContents();
             s.contentsPanel()->row(1)->click();
         },
         1, true},
    };
    for (const auto& c : cases) {
        CinemaOpenOptions options;
        options.initialSceneId = book->bookScenes().at(1).id;
        options.autoPlay = true;
        CinemaScreen& s = show(options);
        ASSERT_EQ(s.session().index(), 2) << c.what;
        ASSERT_TRUE(s.session().autoPlay()) << c.what;
        c.act(s);
        EXPECT_EQ(s.session().index(), c.index) << c.what;
        EXPECT_EQ(s.session().autoPlay(), c.keepsPlaying) << c.what;
        // Assigning the next screen would build it while this one still exists. The reset makes
        // each case start after the previous presentation has gone.
        screen.reset();
    }
}

TEST_F(CinemaScreenTest, SeekToTheCurrentViewDoesNothing)
{
    makeBook(screenScenes(4), screenSettings());
    CinemaOpenOptions options;
    options.startAtCover = true;
    options.autoPlay = true;
    CinemaScreen& s = show(options);
    // Forgets moves made while opening, so that the list holds what the seek causes. With five
    // views, 0.1 * 4 = 0.4 rounds to view 0, the one already showing, and auto-play goes on.
    pager->moves.clear();
    s.seekTo(0.1);
    EXPECT_TRUE(pager->moves.isEmpty());
    EXPECT_TRUE(s.session().autoPlay());
    // A tap on the bar seeks by the tapped fraction, animated over 300 ms.
    QWidget* bar = s.control(QStringLiteral("cinemaProgress"));
    ASSERT_NE(bar, nullptr);
    // Half the bar is about 0.5 * 4 = 2. The rounding of an odd width does not matter, since
    // anything from 1.5 up to 2.5 leads to view 2.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 3));
    EXPECT_EQ(pager->moves, QStringList{QStringLiteral("animate 2 300")});
    EXPECT_FALSE(s.session().autoPlay());
}

TEST_F(CinemaScreenTest, DoubleTapZoomMatrix)
{
    makeBook(screenScenes(3), screenSettings());
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().at(0).id;
    CinemaScreen& s = show(options);
    ASSERT_EQ(s.session().index(), 1);
    ViewFrame* frame = s.pagerView()->frame(1);
    ASSERT_NE(frame, nullptr);
    // Taken before the zoom, because the frame's content rectangle grows with it and is compared
    // with this one below.
    const QRectF rest = frame->contentRect();

    // Double tap on a point: that point to the centre at 2.8 times.
    QTest::mouseDClick(s.pagerView(), Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_TRUE(s.zoomed());
    EXPECT_EQ(s.zoomMatrix().map(QPointF(400, 300)), QPointF(640, 400));
    EXPECT_TRUE(frame->zoomed());
    EXPECT_NEAR(frame->contentRect().width(), rest.width() * 2.8, 1e-6);

    // A swipe while zoomed does not turn the page; it pans.
    pager->moves.clear();
    const QTransform before = s.zoomMatrix();
    QTest::mousePress(s.pagerView(), Qt::LeftButton, {}, QPoint(900, 400));
    // The event is built by hand so that it carries the left button as held, which marks the
    // movement as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(600, 400), QPointF(600, 400), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(s.pagerView(), &move);
    QTest::mouseRelease(s.pagerView(), Qt::LeftButton, {}, QPoint(600, 400));
    EXPECT_TRUE(pager->moves.isEmpty());
    EXPECT_EQ(s.session().index(), 1);
    // The drag from x = 900 to 600 shifts the picture by -300 at any scale. The double tap had
    // left dx at 640 - 400 * 2.8 = -480, so it is now -780.
    EXPECT_DOUBLE_EQ(s.zoomMatrix().dx(), before.dx() - 300);

    // Pinch stays within 1 … 4.
    s.scaleZoom(10, QPointF(640, 400));
    EXPECT_NEAR(cinema_view::zoomScale(s.zoomMatrix()), 4, 1e-9);
    s.scaleZoom(0.01, QPointF(640, 400));
    EXPECT_NEAR(cinema_view::zoomScale(s.zoomMatrix()), 1, 1e-9);

    // A single tap while zoomed ends it once the double tap's time is over.
    s.doubleTapZoom(std::nullopt);
    s.doubleTapZoom(QPointF(100, 100));
    ASSERT_TRUE(s.zoomed());
    QTest::mouseClick(s.pagerView(), Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_TRUE(s.zoomed()) << "it may still become a double tap";
    // The wait runs on the manual clock, so the zoom ends exactly when the double-click interval
    // has been advanced and not by real time.
    timers.advance(QApplication::doubleClickInterval());
    EXPECT_FALSE(s.zoomed());
    EXPECT_TRUE(s.zoomMatrix().isIdentity());

    // A second double tap ends the zoom; a change of view ends it too.
    s.doubleTapZoom(QPointF(200, 200));
    s.doubleTapZoom(QPointF(200, 200));
    EXPECT_FALSE(s.zoomed());
    s.doubleTapZoom(QPointF(200, 200));
    s.session().go(+1);
    EXPECT_EQ(s.session().index(), 2);
    EXPECT_FALSE(s.zoomed());
    EXPECT_TRUE(s.zoomMatrix().isIdentity());

    // Unzoomed, a swipe turns the page (a user move).
    QTest::mousePress(s.pagerView(), Qt::LeftButton, {}, QPoint(900, 400));
    // The press at x = 900 and release at 700 make a leftward swipe, which turns forward from view
    // 2 to 3. The drift of 10 in y does not spoil it.
    QTest::mouseRelease(s.pagerView(), Qt::LeftButton, {}, QPoint(700, 410));
    EXPECT_EQ(s.session().index(), 3);
}

TEST_F(CinemaScreenTest, FadeShowsBothNeighboursHalfMidTurn)
{
    CinemaSettings settings = screenSettings();
    settings.transition = PageTransition::fade;
    makeBook(screenScenes(3), settings);
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().at(0).id;
    CinemaScreen& s = show(options);
    // Halfway between views 1 and 2 the step pager rests at a fractional position, so the middle
    // of a turn can be examined without an animation running.
    pager->setPosition(1.5);
    const auto frames = s.pagerView()->shownFrames();
    ASSERT_EQ(frames.size(), 2);
    for (const auto& [index, frame] : frames) {
        EXPECT_DOUBLE_EQ(frame.opacity, 0.5) << index;
        EXPECT_DOUBLE_EQ(frame.offsetX, 0) << index;
        ASSERT_NE(s.pagerView()->frame(index), nullptr) << "both are built";
    }
    EXPECT_TRUE(s.pagerView()->drawingSnapshots());
    pager->setPosition(2);
    EXPECT_FALSE(s.pagerView()->drawingSnapshots()) << "at rest the live view shows";
    EXPECT_TRUE(s.pagerView()->frame(2)->isVisible());
}

TEST_F(CinemaScreenTest, SpreadFramesSingleForCombinedElseDouble)
{
    // One combined leaf alone: single width. A text-only leaf pairs into a double spread.
    makeBook({{QStringLiteral("Bild und Text"), QStringLiteral("a.png"), {}},
              {QStringLiteral("Nur Text"), {}, {}, QStringLiteral("text"), QStringLiteral("textOnly")}},
             screenSettings());
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().at(0).id;
    CinemaScreen& s = show(options);
    const std::vector<CinemaView> views = s.session().views();
    // Starts at 1 to skip the cover. std::get throws if a view is not a spread, so the loop relies
    // on this book having no imprint, author page or back cover view.
    for (int i = 1; i < int(views.size()); ++i) {
        s.session().userMoveTo(i, 0);
        ViewFrame* frame = s.pagerView()->frame(i);
        ASSERT_NE(frame, nullptr);
        const auto& spread = std::get<CinemaSpreadView>(views[size_t(i)]);
        // A missing right page is not enough for single width: a lone leaf that is not combined
        // still gets a double frame with two page slots.
        const bool combinedAlone = !spread.right && cinema_flow::isCombinedLeaf(*spread.left);
        EXPECT_EQ(frame->doubleWidth(), !combinedAlone) << i;
        EXPECT_EQ(frame->pages().size(), combinedAlone ? 1 : 2) << i;
    }
}

TEST_F(CinemaScreenTest, RecordModeReplacesControlsAndEndPanel)
{
    makeBook(screenScenes(1), screenSettings());
    CinemaOpenOptions options;
    options.recordSceneId = book->bookScenes().at(0).id;
    // Both ids name the same scene: one asks for recording and the other opens the presentation at
    // that view.
    options.initialSceneId = options.recordSceneId;
    CinemaScreen& s = show(options);
    ASSERT_TRUE(s.session().recordMode());
    // On the last view the end panel would normally show, so its absence below is due to record
    // mode and not to the position.
    ASSERT_EQ(s.session().index(), int(s.session().views().size()) - 1) << "the scene is the last view";
    EXPECT_TRUE(shown(QStringLiteral("cinemaRecording")));
    EXPECT_FALSE(shown(QStringLiteral("cinemaTopRight")));
    EXPECT_FALSE(shown(QStringLiteral("cinemaBottomLeft")));
    EXPECT_FALSE(shown(QStringLiteral("cinemaEndPanel")));
    EXPECT_TRUE(shown(QStringLiteral("cinemaLabel")));
    EXPECT_TRUE(s.session().recording());
    shot("cinema_record_mode");
}

TEST_F(CinemaScreenTest, ControlsFadeAfterTenSecondsAndArrowsStayWithoutAutoPlay)
{
    makeBook(screenScenes(3), screenSettings());
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().at(0).id;
    CinemaScreen& s = show(options);
    auto* controls = qobject_cast<CinemaFadeLayer*>(s.control(QStringLiteral("cinemaControls")));
    auto* arrows = qobject_cast<CinemaFadeLayer*>(s.control(QStringLiteral("cinemaArrows")));
    ASSERT_TRUE(controls && arrows);
    // 10 s without input start the fade, and the further 300 ms let it finish, so the opacity is
    // exactly 0 and not somewhere on the way.
    timers.advance(10000 + 300);
    EXPECT_FALSE(controls->shown());
    EXPECT_DOUBLE_EQ(controls->opacity(), 0);
    EXPECT_TRUE(arrows->shown()) << "without auto-play the arrows stay";
    // The controls are already idle, so the arrows lose their reason to stay as soon as auto-play
    // runs and do not wait another 10 s.
    s.session().toggleAutoPlay();
    EXPECT_FALSE(arrows->shown());
    // A pointer movement over the screen brings them back.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(s.pagerView(), &move);
    EXPECT_TRUE(controls->shown());
    EXPECT_TRUE(arrows->shown());
}

TEST_F(CinemaScreenTest, ContentsListsEveryViewAndFollowsThePager)
{
    // The picture-only leaf and the text-only leaf share one spread, which gives a row whose
    // snippet has to come from the right page. The third scene's 61 characters test the cut in the
    // row after it.
    makeBook({{QString(), QStringLiteral("a.png"), {}, QStringLiteral("combined"), QStringLiteral("imageOnly")},
              {QStringLiteral("Rechts steht der Text"), {}, {}, QStringLiteral("text"), QStringLiteral("textOnly")},
              {QString(60, u'a') + u'b', QStringLiteral("c.png"), {}}},
             screenSettings(), [](Project& p) {
                 p.showImprint = true;
                 p.showAuthorPage = true;
                 p.summary = QStringLiteral("Klappentext");
             });
    paintImage(QStringLiteral("a.png"), QColor(0x2E7D32), QColor(0xA5D6A7));
    paintImage(QStringLiteral("c.png"), QColor(0x1565C0), QColor(0x90CAF9));
    CinemaOpenOptions options;
    options.startAtCover = true;
    options.autoPlay = true;
    CinemaScreen& s = show(options);
    const std::vector<CinemaView> views = s.session().views();
    s.openTableOfContents();
    CinemaContentsPanel* panel = s.contentsPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->rowCount(), int(views.size()));
    const int n = panel->rowCount();
    // The tail is counted from the end because the number of spreads depends on pairing. The
    // imprint is third from last and the back cover last; the contents call it "Rückseite", while
    // the filmstrip labels it "Ende".
    EXPECT_EQ(panel->rowLabel(n - 3), QStringLiteral("Impressum"));
    EXPECT_TRUE(panel->rowDrawsPage(n - 3)) << "the imprint is drawn as a small page";
    EXPECT_EQ(panel->rowLabel(n - 1), QStringLiteral("Rückseite"));
    int spreadWithRightText = -1;
    for (int i = 0; i < n; ++i)
        if (const auto* spread = std::get_if<CinemaSpreadView>(&views[size_t(i)]))
            if (spread->right && spread->right->text.startsWith(QStringLiteral("Rechts")))
                spreadWithRightText = i;
    ASSERT_GE(spreadWithRightText, 0);
    EXPECT_EQ(panel->rowSnippet(spreadWithRightText), QStringLiteral("Rechts steht der Text"));
    EXPECT_EQ(panel->rowSnippet(spreadWithRightText + 1), QString(60, u'a') + QStringLiteral("…"));
    // The panel slides in on the manual clock. Advancing its full time puts it at rest before the
    // picture is taken.
    timers.advance(CinemaContentsPanel::kSlideMs);
    EXPECT_DOUBLE_EQ(panel->slide(), 1);
    shot("cinema_contents");

    panel->row(2)->click();
    EXPECT_EQ(s.session().index(), 2);
    EXPECT_EQ(panel->currentIndex(), 2) << "the highlight follows";
    EXPECT_TRUE(s.session().autoPlay()) << "a row is the presentation's own move";
    // Moves the pager without a session move, which shows that the highlight follows the pager
    // itself: 0.6 rounds to view 1.
    pager->setPosition(0.6);
    EXPECT_EQ(panel->currentIndex(), 1) << "the rounded pager position";
    pager->setPosition(2);
    qobject_cast<QAbstractButton*>(panel->closeButton())->click();
    timers.advance(CinemaContentsPanel::kSlideMs + 20);
    // A widget released with deleteLater() is not destroyed by ordinary event processing outside
    // an event loop, so the deferred deletions are delivered explicitly before the panel is
    // expected to be gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.contentsPanel(), nullptr);
    EXPECT_FALSE(s.isClosed()) << "only the panel closes";
}

TEST_F(CinemaScreenTest, FontSheetChangesThisPresentationOnly)
{
    makeBook(screenScenes(2), screenSettings());
    paintImage(QStringLiteral("bild0.png"), QColor(0xEF6C00), QColor(0xFFE0B2));
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().at(0).id;
    CinemaScreen& s = show(options);
    // A copy from before the choice, compared at the end to show that picking a font does not
    // reach the stored book.
    const QString bookFont = book->project().fontFamily;
    s.pickFont();
    CinemaFontSheet* sheet = s.fontSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->current(), book->details().bookFont());
    for (BookFont font : cinemaFontChoices())
        ASSERT_NE(sheet->row(font), nullptr) << enumName(font).toStdString();
    EXPECT_EQ(cinemaFontChoices().size(), 12);
    EXPECT_EQ(cinemaFontChoices().first(), BookFont::nunito);
    EXPECT_EQ(cinemaFontChoices().last(), BookFont::cutiveMono);
    shot("cinema_font_sheet");
    sheet->row(BookFont::patrickHand)->click();
    EXPECT_EQ(s.fontOverride(), BookFont::patrickHand);
    ViewFrame* frame = s.pagerView()->frame(1);
    ASSERT_NE(frame, nullptr);
    // value(0) yields null for an empty page list, so a frame without pages fails the assertion
    // below instead of reading past the list.
    auto* page = qobject_cast<BookPage*>(frame->pages().value(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->input().fontFamily, family(BookFont::patrickHand));
    EXPECT_EQ(book->project().fontFamily, bookFont) << "the book keeps its font";
    screen.reset();
    // Opened with the same options, so a font that had been kept anywhere beyond the closed screen
    // would show up here.
    CinemaScreen& again = show(options);
    EXPECT_EQ(again.fontOverride(), std::nullopt) << "forgotten when the presentation closes";
}

TEST_F(CinemaScreenTest, SettingsPauseWhileOpenAndStoreWhereTheyBelong)
{
    makeBook(screenScenes(3), screenSettings());
    CinemaOpenOptions options;
    options.startAtCover = true;
    options.autoPlay = true;
    CinemaScreen& s = show(options);
    ASSERT_TRUE(s.session().usesBookSettings());
    // The fixture runs this callback and then the closing one inside openSettings(), so the whole
    // visit to the sheet is over when that call returns. The fixture notes the paused state just
    // before the callback.
    onSettings = [&](const CinemaScreenEnv::SettingsHandlers& h) {
        EXPECT_TRUE(h.perBook);
        EXPECT_TRUE(h.perBookEditable);
        CinemaSettings next = h.settings;
        next.transition = PageTransition::cube;
        h.onChanged(next);
    };
    s.openSettings();
    // Pending work is drained before the book is read back, since the change is stored on the book
    // as well as applied to the running session.
    drain();
    EXPECT_TRUE(pausedDuringSettings);
    EXPECT_FALSE(s.session().paused()) << "running before: resumed after";
    EXPECT_EQ(s.session().settings().transition, PageTransition::cube);
    EXPECT_EQ(s.pagerView()->transition(), PageTransition::cube);
    EXPECT_EQ(CinemaSettings::decode(book->project().cinemaSettings)->transition, PageTransition::cube)
        << "the book's own settings";

    // Opened while paused, it stays paused.
    s.session().togglePause();
    // With no callback the sheet opens and closes without a change, which leaves the pause state
    // as the one thing tested: a pause from before the visit is not lifted by closing it.
    onSettings = {};
    s.openSettings();
    EXPECT_TRUE(s.session().paused());
    s.session().togglePause();

    // The per-book box off: the book's settings go, the app-wide defaults take over.
    CinemaSettings defaults = screenSettings();
    defaults.transition = PageTransition::fade;
    // Saved before the box is cleared, because the session takes its settings from these defaults
    // at that moment. Fade differs from the book's cube, so the source of the new value can be
    // told.
    defaults.save(prefs);
    onSettings = [&](const CinemaScreenEnv::SettingsHandlers& h) { h.onPerBookChanged(false); };
    s.openSettings();
    drain();
    EXPECT_FALSE(s.session().usesBookSettings());
    EXPECT_FALSE(book->project().cinemaSettings.has_value());
    EXPECT_EQ(s.session().settings().transition, PageTransition::fade);
    // Now a change is a default for every book.
    onSettings = [&](const CinemaScreenEnv::SettingsHandlers& h) {
        CinemaSettings next = h.settings;
        // Flipping the value guarantees a real change. It is read back from the preferences, and
        // the book has to stay without settings of its own.
        next.vignette = !next.vignette;
        h.onChanged(next);
    };
    s.openSettings();
    drain();
    EXPECT_EQ(CinemaSettings::load(prefs).vignette, s.session().settings().vignette);
    EXPECT_FALSE(book->project().cinemaSettings.has_value());
}

TEST_F(CinemaScreenTest, ReadOnlySessionsNeverWriteTheBooksSettings)
{
    makeBook(screenScenes(2), screenSettings());
    // Set before show(), as the screen may read the edit right while it opens.
    canEdit = false;
    const std::optional<QString> stored = book->project().cinemaSettings;
    CinemaScreen& s = show();
    onSettings = [&](const CinemaScreenEnv::SettingsHandlers& h) {
        EXPECT_FALSE(h.perBookEditable);
        CinemaSettings next = h.settings;
        next.nightMode = true;
        // A reader's change applies to the running session, while clearing the per-book box has no
        // effect at all. The stored text is compared with the copy taken at the start.
        h.onChanged(next);
        h.onPerBookChanged(false);
    };
    s.openSettings();
    EXPECT_TRUE(s.session().settings().nightMode) << "for this presentation";
    EXPECT_TRUE(s.session().usesBookSettings()) << "the box cannot be changed";
    EXPECT_EQ(book->project().cinemaSettings, stored);
    EXPECT_TRUE(shown(QStringLiteral("cinemaNightTint")));
}

TEST_F(CinemaScreenTest, MusicPreviewPausesAndResumesTheMusic)
{
    CinemaSettings settings = screenSettings();
    settings.musicOn = true;
    makeBook(screenScenes(2), settings);
    CinemaScreen& s = show();
    timers.advance(10);
    ASSERT_TRUE(s.session().sound().playingMusic().has_value());
    // Drops the entries from starting the music. The exact match below then also shows that
    // opening and closing the settings adds no pause or resume of its own.
    audio.music.log.clear();
    onSettings = [&](const CinemaScreenEnv::SettingsHandlers& h) {
        h.onMusicPreview(true);
        h.onMusicPreview(false);
    };
    s.openSettings();
    EXPECT_EQ(audio.music.log, (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));
}

TEST_F(CinemaScreenTest, EscapeLeavesAndThePresentationExitEmpties)
{
    makeBook(screenScenes(2), screenSettings());
    CinemaScreen& s = show();
    EXPECT_TRUE(activeExit->isOpen());
    bool closed = false;
    QObject::connect(&s, &CinemaScreen::closed, [&] { closed = true; });
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_TRUE(closed);
    // The registered exit is checked after the screen is destroyed; the closed signal alone does
    // not yet stand for an empty registration.
    screen.reset();
    EXPECT_FALSE(activeExit->isOpen());
}

// ---------------------------------------------------------------- pictures

TEST_F(CinemaScreenTest, ShotsOfTransitionsMidTurnAndControls)
{
    CinemaSettings settings = screenSettings();
    settings.vignette = true;
    makeBook(screenScenes(3), settings);
    const QColor colours[][2] = {{QColor(0xC62828), QColor(0xFFCDD2)},
                                 {QColor(0x2E7D32), QColor(0xC8E6C9)},
                                 {QColor(0x1565C0), QColor(0xBBDEFB)}};
    for (int i = 0; i < 3; ++i)
        paintImage(QStringLiteral("bild%1.png").arg(i), colours[i][0], colours[i][1]);
    const struct {
        PageTransition transition;
        const char* name;
    } kinds[] = {{PageTransition::slide, "cinema_turn_slide"},
                 {PageTransition::fade, "cinema_turn_fade"},
                 {PageTransition::curl, "cinema_turn_curl"},
                 {PageTransition::cube, "cinema_turn_cube"}};
    for (const auto& kind : kinds) {
        CinemaSettings own = settings;
        own.transition = kind.transition;
        // The screen takes its transition from the book's settings, so the change has to be stored
        // before the next show(). Each kind therefore gets a new screen.
        await(book->details().setBookCinemaSettings(own));
        CinemaOpenOptions options;
        options.initialSceneId = book->bookScenes().at(0).id;
        CinemaScreen& s = show(options);
        pager->setPosition(1.4);
        // A slide just moves the live views, while the other kinds draw snapshots that can be
        // faded or turned.
        ASSERT_EQ(s.pagerView()->drawingSnapshots(), kind.transition != PageTransition::slide);
        // The picture is saved at 1.4, in the middle of the turn. The callback then brings the
        // pager back to view 1 and lets running timers finish before the look is checked.
        shot(kind.name, [&] {
            pager->setPosition(1);
            timers.advance(1000);
        });
        // The pager belongs to the screen, so the fixture's pointer to it must not be used again
        // until the next show() sets a new one.
        screen.reset();
    }
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().at(1).id;
    options.autoPlay = true;
    CinemaScreen& s = show(options);
    s.toggleFilmstrip();
    EXPECT_TRUE(shown(QStringLiteral("cinemaFilmstrip")));
    EXPECT_EQ(tooltip(QStringLiteral("cinemaStrip")), QStringLiteral("Seitenübersicht ausblenden"));
    shot("cinema_controls");
}

TEST_F(CinemaScreenTest, NextBookWithoutAnOpenerEndsAutoPlayAtTheLastView)
{
    CinemaSettings settings = screenSettings();
    // The fixture's host offers no next book, so this end behaviour has nothing to open.
    settings.endBehavior = CinemaEndBehavior::nextBook;
    makeBook(screenScenes(1), settings);
    CinemaOpenOptions options;
    options.initialSceneId = book->bookScenes().at(0).id;
    options.autoPlay = true;
    CinemaScreen& s = show(options);
    ASSERT_EQ(s.session().index(), 1);
    ASSERT_TRUE(s.session().autoPlay());
    // Advancing by the session's own delay reaches the moment when the page would turn. View 1 is
    // the last of the two views, so auto-play ends there and its ring disappears.
    timers.advance(s.session().autoPlayDelayMs());
    EXPECT_FALSE(s.session().autoPlay()) << "nothing to turn to: auto-play stops";
    EXPECT_FALSE(shown(QStringLiteral("cinemaAutoRing")));
}
