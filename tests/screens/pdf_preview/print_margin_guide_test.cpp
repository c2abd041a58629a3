/*
 * Checks the print margin guide as a widget: how it is opened and closed, how it adapts to little
 * space, and how it looks. The first test goes through the help button in a real window, while the
 * other two build the guide screen directly and lay it out at a fixed size. The results depend on
 * the event loop, so the tests process events before they measure, and the opening test plans its
 * closing step before it clicks.
 */
#include "screens/pdf_preview/print_margin_guide.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/modal_screen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

TEST(PrintMarginGuide, HelpButtonOpensTheGuideOverItsWindowAndCtrlBackspaceCloses)
{
    ManualTimerSource timers;
    LayoutPrefs prefs{timers};
    QWidget window;
    window.resize(1200, 900);
    auto* button = new PrintMarginHelpButton(&window, &prefs);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Druckränder erklärt"));
    QSize shown;
    bool opened = false;
    // Queued before the click, so it runs once the event loop spins below. The locals it captures
    // by reference stay alive because the test waits for it. A failing ASSERT in here leaves only
    // the lambda, which is why the test checks opened again outside.
    QTimer::singleShot(0, &window, [&] {
        auto* guide = window.findChild<PrintMarginGuideScreen*>();
        ASSERT_NE(guide, nullptr);
        opened = true;
        ModalScreen* modal = ModalScreen::of(guide);
        ASSERT_NE(modal, nullptr);
        shown = modal->shownSize();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier);
        QApplication::sendEvent(guide, &key);
    });
    // The guide opens and the click returns at once; the event loop shows and closes it.
    button->click();
    EXPECT_TRUE(spinEventsUntil([&] { return opened; }));
    QApplication::processEvents();
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, QSize(900, 760));
    // processEvents() does not carry out deferred deletions, so they are flushed by hand. Without
    // this a guide released through deleteLater() would still be found as a child.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<PrintMarginGuideScreen*>(), nullptr);
}

TEST(PrintMarginGuide, DiagramsShrinkToANarrowWidthAndKeepTheirAspect)
{
    PrintMarginGuideScreen guide;
    guide.resize(320, 700);
    guide.show();
    QApplication::processEvents();
    const QList<margin_guide::Diagram*> diagrams = guide.findChildren<margin_guide::Diagram*>();
    ASSERT_EQ(diagrams.size(), 5);
    auto* scroll = guide.findChild<QScrollArea*>(QStringLiteral("marginGuideScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(guide.width(), 320);
    EXPECT_LE(scroll->widget()->width(), 320) << scroll->widget()->minimumSizeHint().width();
    for (margin_guide::Diagram* d : diagrams) {
        const QRectF r = d->drawingRect();
        // The limit comes to 289 pixels, with one pixel of slack for rounding.
        EXPECT_LE(r.width(), 320 - 32 + 1);
        EXPECT_GT(r.width(), 0);
        EXPECT_NEAR(r.width() / r.height(), d->aspect(), 1e-6);
    }
}

TEST(PrintMarginGuide, Screenshot)
{
    uicheck::ThemeScope look;
    PrintMarginGuideScreen guide;
    guide.resize(900, 760);
    saveWidgetShot(guide, "print_margin_guide");
    uicheck::expectUiClean(guide, "print_margin_guide");
    guide.resize(900, 760);
    // The lower half, scrolled, for the cards and the table.
    auto* scroll = guide.findChild<QScrollArea*>(QStringLiteral("marginGuideScroll"));
    ASSERT_NE(scroll, nullptr);
    // Half of the scroll range shows the middle of the content; the full maximum further down
    // shows its end.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    saveWidgetShot(guide, "print_margin_guide_middle");
    uicheck::expectUiClean(guide, "print_margin_guide_middle");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    saveWidgetShot(guide, "print_margin_guide_end");
    uicheck::expectUiClean(guide, "print_margin_guide_end");
}
