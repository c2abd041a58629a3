/*
 * Checks two hover effects: a larger copy drawn beside a widget, and a card that grows under the
 * pointer and shrinks while pressed. The copy's position is tested as arithmetic, its life through
 * enter and leave events. The card tests use ManualTimerSource, so an animation moves only when
 * the test advances the time.
 */
#include "widgets/hover_overlay.h"
#include "widgets/hover_widget_zoom.h"
#include "widgets/hover_zoom.h"

#include "support/manual_timers.h"
#include "support/widget_shots.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void sendEnter(QWidget* w)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(w, &event);
}

void sendLeave(QWidget* w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// The height runs from the view's top to 8 above the window's bottom: 800 - 100 - 8 = 692. On the
// left side the copy ends 12 before the view: 900 - 12 - 416 = 472.
TEST(HoverWidgetZoomPlacement, RightOfTheViewElseLeftWithinTheEdges)
{
    // Room on the right: 12 beside the view, width w0 × scale + 16.
    EXPECT_EQ(hoverzoom::placeCopy({1200, 800}, QRect(100, 100, 200, 100), 2), QRect(312, 100, 416, 692));
    // Near the right edge: to the left of the view.
    EXPECT_EQ(hoverzoom::placeCopy({1200, 800}, QRect(900, 300, 200, 100), 2), QRect(472, 300, 416, 492));
    // Wider than the window: limited to W − 16 and kept at 8.
    EXPECT_EQ(hoverzoom::placeCopy({400, 800}, QRect(0, 0, 200, 100), 5).left(), 8);
    // 200 × 5 + 16 = 1016 does not fit, so 400 - 16 = 384 is left.
    EXPECT_EQ(hoverzoom::placeCopy({400, 800}, QRect(0, 0, 200, 100), 5).width(), 384);
}

TEST(HoverWidgetZoom, ShowsACopyOnlyBelowTheWidthLimitAndNeverTakesThePointer)
{
    QWidget window;
    window.resize(1000, 700);
    auto* child = new QLabel("Cover");
    auto* zoom = new HoverWidgetZoom(child, 2, &window);
    zoom->setGeometry(100, 100, 200, 140);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    sendEnter(zoom);
    ASSERT_TRUE(zoom->copyEntry());
    EXPECT_TRUE(zoom->copyEntry()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(zoom->copyEntry()->x(), 100 + 200 + 12);
    // New content in the child: the copy is drawn again after the next frame.
    const int draws = zoom->copyDraws();
    child->setText("Cover mit Titel");
    child->repaint();
    QCoreApplication::processEvents();
    EXPECT_GT(zoom->copyDraws(), draws);
    sendLeave(zoom);
    EXPECT_FALSE(zoom->copyEntry());

    // The view is exactly 200 wide, so a width equal to the limit already gets no copy.
    zoom->setMaxChildWidth(200);
    sendEnter(zoom);
    EXPECT_FALSE(zoom->copyEntry());
    // The limit goes back up first, so that only the switch below can keep the copy away.
    zoom->setMaxChildWidth(560);
    zoom->setEnabledZoom(false);
    sendEnter(zoom);
    EXPECT_FALSE(zoom->copyEntry());
}

TEST(HoverZoom, HoverGrowsPressShrinksAndClicksStillArrive)
{
    ManualTimerSource timers;
    QWidget window;
    window.resize(400, 300);
    auto* button = new QPushButton("Buch");
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* card = new HoverZoom(button, 1.03, 20, &window, &timers);
    card->setGeometry(100, 100, 160, 80);
    window.show();
    sendEnter(card);
    EXPECT_TRUE(card->isHovered());
    timers.advance(160);
    EXPECT_DOUBLE_EQ(card->currentScale(), 1.03);
    EXPECT_DOUBLE_EQ(card->shadowLevel(), 1);

    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(card->isPressed());
    timers.advance(70);
    // Part of the way through the press animation; the next 90 bring it to 160 and to its end.
    EXPECT_LT(card->currentScale(), 1.03);
    timers.advance(90);
    EXPECT_DOUBLE_EQ(card->currentScale(), HoverPressScale::kPressedScale);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_FALSE(card->isPressed());
    EXPECT_EQ(clicks, 1);
    timers.advance(160);
    // No leave event has come, so the release leads back to the hover size and not to 1.
    EXPECT_DOUBLE_EQ(card->currentScale(), 1.03);

    sendLeave(card);
    timers.advance(160);
    EXPECT_DOUBLE_EQ(card->currentScale(), 1);
    EXPECT_DOUBLE_EQ(card->shadowLevel(), 0);
}

TEST(HoverScale, OffItPassesThePointerWithoutScaling)
{
    ManualTimerSource timers;
    auto* button = new QPushButton("Szene");
    HoverScale card(button, 1.02, false, nullptr, &timers);
    card.resize(120, 60);
    card.show();
    EXPECT_EQ(card.graphicsEffect(), nullptr);
    sendEnter(&card);
    timers.advance(200);
    // The hover is not even remembered while the effect is off, so the pointer has to enter again
    // after it is switched on.
    EXPECT_FALSE(card.isHovered());
    EXPECT_DOUBLE_EQ(card.currentScale(), 1);

    card.setEnabledEffect(true);
    sendEnter(&card);
    timers.advance(160);
    EXPECT_DOUBLE_EQ(card.currentScale(), 1.02);
    // HoverScale grows without a shadow, unlike HoverZoom above.
    EXPECT_DOUBLE_EQ(card.shadowLevel(), 0);
}

} // namespace
