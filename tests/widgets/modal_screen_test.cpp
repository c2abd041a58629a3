/*
 * Drives modal screens and their dialogs with real widgets and synthetic input, checking sizes,
 * dragging, messages, Escape and the way a result is handed back. A size starts as a stored string
 * or a start value and is clamped to the window for showing; a drag changes it in memory, and
 * endResize() writes it to LayoutPrefs. Closing goes through finish(), which sets the result and
 * runs the handler given to openModalScreen. A ModalScreen built directly belongs to the test,
 * while one from openModalScreen is deleted after it closes.
 */
#include "widgets/modal_screen.h"

#include "services/settings/layout_prefs.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ModalScreen, StoredSizeParsingAndFormatting)
{
    // The start size stands in for whatever the stored text does not give. A wrong number of parts
    // rejects the whole text, while one unreadable part is replaced alone, so "breit,500" keeps
    // the width 820 and takes the height 500.
    const QSizeF start(820, 720);
    EXPECT_EQ(parseModalSize("900.0,600.0", start), QSizeF(900, 600));
    EXPECT_EQ(parseModalSize("1,2,3", start), start);
    EXPECT_EQ(parseModalSize("900", start), start);
    EXPECT_EQ(parseModalSize("", start), start);
    EXPECT_EQ(parseModalSize("breit,500", start), QSizeF(820, 500));
    // One decimal is written even for whole numbers, so the stored text has a single form that can
    // be compared as a string.
    EXPECT_EQ(formatModalSize({900, 600}), "900.0,600.0");
    EXPECT_EQ(formatModalSize({820.5, 720}), "820.5,720.0");
}

TEST(ModalScreen, ShownSizeIsClampedToTheWindow)
{
    struct Case {
        QSizeF size;
        QSize window;
        QSizeF shown;
    };
    // The upper limit is the window minus 48 in each direction, the lower one 360. For a 1000x700
    // window 1200x860 becomes 952x652. In a 300x300 window the upper limit 252 is below 360 and
    // wins, so the modal still fits.
    const std::vector<Case> cases{
        {{1200, 860}, {1000, 700}, {952, 652}},
        {{100, 100}, {1000, 700}, {360, 360}},
        {{500, 400}, {300, 300}, {252, 252}},
        {{820, 720}, {1600, 1000}, {820, 720}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownModalSize(c.size, c.window), c.shown) << c.size.width();
}

TEST(ModalScreen, ResizeStoresAtDragEndAndTheNextOpeningUsesIt)
{
    LayoutPrefs prefs;
    QWidget window;
    window.resize(1000, 700);
    window.show();
    {
        ModalScreen modal(&window, new QWidget, "storybookDesigner", &prefs, {1200, 860});
        EXPECT_EQ(modal.shownSize(), QSize(952, 652));
        EXPECT_EQ(modal.dialog()->size(), QSize(952, 652));
        // Opening clamps the start size but stores nothing; otherwise a small window would
        // overwrite the size meant for larger ones.
        EXPECT_TRUE(prefs.string("modal.storybookDesigner").isEmpty());
        // The drag strip ends 56 px before the right edge.
        EXPECT_EQ(modal.dragStrip(), QRect(0, 0, 952 - 56, 48));
        // The far overshoot stops at the minimum 360x360. The next drag adds to that clamped size,
        // not to the overshoot: 360 + 540 = 900 and 360 + 240 = 600.
        modal.resizeBy({-5000, -5000});
        EXPECT_EQ(modal.size2(), QSizeF(360, 360));
        modal.resizeBy({540, 240});
        // Still empty after two movements, because only the end of the drag writes.
        EXPECT_TRUE(prefs.string("modal.storybookDesigner").isEmpty());
        modal.endResize();
        EXPECT_EQ(prefs.string("modal.storybookDesigner"), "900.0,600.0");
    }
    ModalScreen again(&window, new QWidget, "storybookDesigner", &prefs, {1200, 860});
    EXPECT_EQ(again.shownSize(), QSize(900, 600));
    // Another key does not see the size stored above. Its own start size is clamped per axis: 760
    // is under 952 and stays, 840 is cut to 652.
    ModalScreen other(&window, new QWidget, "settings", &prefs, {760, 840});
    EXPECT_EQ(other.shownSize(), QSize(760, 652));
    // Shown clamped, stored unchanged.
    prefs.setString("modal.big", "3000.0,3000.0");
    ModalScreen big(&window, new QWidget, "big", &prefs, {760, 840});
    EXPECT_EQ(big.shownSize(), QSize(952, 652));
    EXPECT_EQ(prefs.string("modal.big"), "3000.0,3000.0");
}

TEST(MovableDialog, OffsetKeepsTheMiddleInsideTheWindow)
{
    MovableDialog dialog(new QWidget);
    // The offset is limited to half the window minus 48 on each axis: 500 - 48 = 452 and 350 - 48
    // = 302. The following move counts from these limits, giving 352 and -292.
    dialog.moveBy({5000, -5000}, QSize(1000, 700));
    EXPECT_EQ(dialog.offset(), QPointF(452, -302));
    dialog.moveBy({-100, 10}, QSize(1000, 700));
    EXPECT_EQ(dialog.offset(), QPointF(352, -292));
    // Half of 60 minus 48 would be -18; the limit is raised to 0, which forces the dialog back to
    // the centre.
    dialog.moveBy({10, 10}, QSize(60, 60));  // limits at least 0
    EXPECT_EQ(dialog.offset(), QPointF(0, 0));
}

TEST(MovableDialog, HandleMovesOnlyAfterSixPixelsAndLetsClicksThrough)
{
    QWidget window;
    window.resize(1000, 700);
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    auto* headerButton = new QPushButton("Schließen", screen);
    layout->addWidget(headerButton);
    layout->addStretch(1);
    int clicks = 0;
    QObject::connect(headerButton, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    // Without prefs the modal works from its start size alone.
    ModalScreen modal(&window, screen, "settings", nullptr, {600, 500});
    QApplication::processEvents();

    QWidget* frame = modal.frame();
    const QPoint start(100, 20);
    QTest::mousePress(frame, Qt::LeftButton, {}, start);
    // A movement of (4, 3) is 5 px long in a straight line, below the threshold of six, so the
    // press and release leave the offset at zero.
    QMouseEvent small(QEvent::MouseMove, QPointF(start + QPoint(4, 3)), frame->mapToGlobal(QPointF(start + QPoint(4, 3))),
                      Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(frame, &small);
    QTest::mouseRelease(frame, Qt::LeftButton, {}, start + QPoint(4, 3));
    EXPECT_EQ(modal.dialog()->offset(), QPointF(0, 0));

    QTest::mousePress(frame, Qt::LeftButton, {}, start);
    // The global position is computed afresh on each call, since the frame may have moved since
    // the last one.
    auto moveTo = [&](QPoint p) {
        const QPoint global = frame->mapToGlobal(p);
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(global), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(frame, &e);
    };
    moveTo(start + QPoint(8, 0));   // becomes a drag; this movement is not applied
    moveTo(start + QPoint(28, 10)); // frame moved with the dialog, so map each step
    QTest::mouseRelease(frame, Qt::LeftButton);
    // Only the movement after the threshold counts: from (8, 0) to (28, 10) is (20, 10). The
    // release, sent without a position, adds nothing.
    EXPECT_EQ(modal.dialog()->offset(), QPointF(20, 10));

    // A click on a button under the strip still works.
    QTest::mouseClick(headerButton, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(ModalScreen, InputBeneathIsBlockedAndFinishReturnsTheResult)
{
    QWidget window;
    window.resize(800, 600);
    auto* beneath = new QPushButton("Unten", &window);
    beneath->setGeometry(0, 0, 100, 30);
    int beneathClicks = 0;
    QObject::connect(beneath, &QPushButton::clicked, [&] { ++beneathClicks; });
    window.show();
    auto* screen = new QPushButton("OK");
    // The outer optional tells whether the handler ran, the inner one whether it was given a
    // value. A single optional could not tell "not closed yet" from "closed without a result".
    std::optional<std::optional<QVariant>> closed;
    openModalScreen(&window, screen, "isbnAdmin", nullptr, nullptr,
                    [&closed](std::optional<QVariant> value) { closed = value; });
    QTest::mouseClick(beneath, Qt::LeftButton);
    // The modal is looked up from its content. The handler has run by the time finish() returns,
    // so the check below needs no event loop.
    ModalScreen::of(screen)->finish(42);
    ASSERT_TRUE(closed.has_value());
    const std::optional<QVariant> result = *closed;
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 42);
    EXPECT_EQ(beneathClicks, 0);
    QApplication::processEvents();
}

TEST(ResizableDialogContent, ReadsClampedOnceAndStoresAtDragEnd)
{
    LayoutPrefs prefs;
    // Both stored values lie outside the limits passed below: the width 1500 is cut to the maximum
    // 1000, the height 100 is raised to the minimum 440.
    prefs.setFraction("dialog.author.w", 1500);
    prefs.setFraction("dialog.author.h", 100);
    ResizableDialogContent content("dialog.author", new QWidget, &prefs, 560, 520, 320, 440, 1000, 900);
    EXPECT_EQ(content.contentSize(), QSizeF(1000, 440));
    content.resizeBy({-2000, 2000});
    EXPECT_EQ(content.contentSize(), QSizeF(320, 900));
    // Width and height go to two keys, the dialog's key with ".w" and ".h" added, and hold the
    // clamped values 320 and 900 rather than the overshoot.
    content.endResize();
    EXPECT_EQ(prefs.fraction("dialog.author.w", 0), 320);
    EXPECT_EQ(prefs.fraction("dialog.author.h", 0), 900);
    ResizableDialogContent fresh("dialog.characterEdit", new QWidget, &prefs, 460, 560);
    EXPECT_EQ(fresh.contentSize(), QSizeF(460, 560));
}

TEST(DialogWidth, NarrowsOnlyForSmallWindows)
{
    // The limit is the window width minus 80, so 500 gives 420. For a width of 70 that would be
    // negative, and the wanted 460 is kept instead.
    EXPECT_EQ(dialogWidthFor(460, 500), 420);
    EXPECT_EQ(dialogWidthFor(460, 70), 460);
    EXPECT_EQ(dialogWidthFor(460, 1200), 460);
}

#include "support/manual_timers.h"
#include "widgets/snack_bar.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>

TEST(ModalScreen, SnackFromInsideShowsInsideTheModalAboveItsContent)
{
    ManualTimerSource timers;
    // The timer source is shared by all hosts and points at a local object, so it is set back to
    // nullptr at the end of the test.
    SnackHost::setTimerSource(&timers);
    QMainWindow window;
    window.resize(1000, 700);
    window.setCentralWidget(new QWidget(&window));
    window.show();
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    auto* deep = new QLabel("Seiten des Bilderbuchs", screen);
    layout->addWidget(deep);
    {
        ModalScreen modal(&window, screen, "storybookDesigner", nullptr, {700, 500});
        // The lookup starts at a label deep in the content and must stop at the modal's host
        // before it reaches the window's.
        SnackHost* inside = SnackHost::of(deep);
        SnackHost* outside = SnackHost::of(window.centralWidget());
        ASSERT_NE(inside, nullptr);
        EXPECT_NE(inside, outside);
        // The modal itself and everything in it find the same host; the window keeps its own.
        EXPECT_EQ(SnackHost::of(&modal), inside);
        EXPECT_EQ(SnackHost::of(modal.messageHost()), inside);
        EXPECT_EQ(SnackHost::of(&window), outside);

        showSnack(deep, QStringLiteral("Seite gespeichert"), SnackKind::success);
        // Lets pending layout work run before the geometry is read.
        QApplication::processEvents();
        SnackBarView* snack = inside->current();
        ASSERT_NE(snack, nullptr);
        EXPECT_EQ(outside->current(), nullptr);
        EXPECT_EQ(snack->parentWidget(), modal.messageHost());
        // At the foot of the modal's content, and what the window shows at its middle is the message.
        const QRect hostRect = modal.messageHost()->rect();
        EXPECT_TRUE(hostRect.contains(snack->geometry())) << snack->geometry().y();
        // Both bottoms are inclusive QRect edges, so the difference is exactly the 16 px margin.
        EXPECT_EQ(snack->geometry().bottom(), hostRect.bottom() - 16);
        // The message and the window have different coordinate systems, so the point goes through
        // global coordinates. childAt() then names the topmost widget there, which proves the
        // stacking order and not just the position.
        const QPoint centre = window.mapFromGlobal(snack->mapToGlobal(snack->rect().center()));
        QWidget* top = window.childAt(centre);
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top == snack || snack->isAncestorOf(top)) << top->metaObject()->className();

        EXPECT_TRUE(window.grab().save(QDir::temp().filePath("bilvaro_modal_snack.png")));

        // A message of the window while the modal is open stays the window's.
        showSnack(window.centralWidget(), QStringLiteral("Im Fenster"));
        // Two hosts hold their messages side by side; the new one must not replace the one in the
        // modal.
        EXPECT_EQ(inside->current(), snack);
        EXPECT_EQ(outside->current()->parentWidget(), &window);
    }
    // After the modal is gone its messages are gone with it; the window's host still works.
    showSnack(window.centralWidget(), QStringLiteral("Danach"));
    EXPECT_EQ(SnackHost::of(window.centralWidget())->current()->message(), QStringLiteral("Danach"));
    SnackHost::setTimerSource(nullptr);
}

TEST(ModalScreen, EscapeClosesOnlyTheFrontModalThroughItsMarkedCloseButton)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The back modal's screen asks before it closes: Escape must go through its button.
    auto* backScreen = new QWidget;
    auto* backClose = new QPushButton("Schließen", backScreen);
    markModalCloseButton(backClose);
    int asked = 0;
    QObject::connect(backClose, &QPushButton::clicked, [&] {
        ++asked;
        ModalScreen::of(backClose)->finish(QStringLiteral("gefragt"));
    });
    auto* back = new ModalScreen(&window, backScreen, "back", nullptr, {800, 600});
    // A plain screen in front, with no button of its own marked.
    auto* frontScreen = new QPushButton("Vorne");
    auto* front = new ModalScreen(&window, frontScreen, "front", nullptr, {600, 400});

    // The front modal has no marked button, so Escape closes it directly. The counter shows that
    // the key did not travel on to the modal behind.
    QTest::keyClick(frontScreen, Qt::Key_Escape);
    EXPECT_FALSE(front->isVisible()) << "the front modal closes";
    EXPECT_TRUE(back->isVisible()) << "the one behind stays";
    EXPECT_EQ(asked, 0);

    QTest::keyClick(backScreen, Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(back->isVisible());
    // The result can still be read because finishing hides a directly built modal without deleting
    // it.
    EXPECT_EQ(back->result(), QVariant(QStringLiteral("gefragt")));
    // A disabled close button means the screen cannot be left now: Escape waits too.
    auto* busyScreen = new QWidget;
    auto* busyClose = new QPushButton("Schließen", busyScreen);
    markModalCloseButton(busyClose);
    // Escape acts as a click on the marked button, and a disabled button ignores clicks, so the
    // modal stays open.
    busyClose->setEnabled(false);
    auto* busy = new ModalScreen(&window, busyScreen, "busy", nullptr, {600, 400});
    QTest::keyClick(busyScreen, Qt::Key_Escape);
    EXPECT_TRUE(busy->isVisible());
    delete busy;
    delete front;
    delete back;
}

TEST(OpenModalScreen, ReturnsAtOnceAndAnswersOnceWhenFinishedOrDestroyed)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    std::vector<std::optional<QVariant>> results;
    const auto record = [&](std::optional<QVariant> r) { results.push_back(r); };

    auto* screen = new QPushButton("OK");
    // QPointer turns null when the modal is destroyed, which makes the later deletion visible.
    QPointer<ModalScreen> modal = openModalScreen(&window, screen, "isbnAdmin", nullptr, &window, record);
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(modal);
    EXPECT_TRUE(modal->isVisible());
    modal->finish(7);
    modal->finish(8);  // a second close is not a second answer
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(results[0]->toInt(), 7);
    QApplication::processEvents();
    // Deferred deletes are not handled by a plain processEvents() outside a running event loop, so
    // they are sent explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(modal);

    // The window goes first: the answer is "none", given once.
    auto* other = new QWidget;
    auto* closing = new QWidget;
    closing->resize(800, 600);
    closing->show();
    openModalScreen(closing, other, "isbnAdmin", nullptr, nullptr, record);
    // Deleting the window destroys its modal, which still owes an answer and gives an empty one.
    // The count of 2 also shows that the first modal did not answer again when it was deleted.
    delete closing;
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].has_value());
}
