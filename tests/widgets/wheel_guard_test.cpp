/*
 * Sends wheel events to a spin box and a combo box inside a scroll area, with the guard installed
 * on the application. Neither may change without the focus, and the spin box must step once it has
 * it.
 */
#include "widgets/wheel_guard.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

/// One notch of the wheel down over the middle of `w`, as the window system delivers it.
void wheelDown(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // An angle delta of 120 eighths of a degree is one notch; the minus sign turns it down.
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST(WheelGuard, TheWheelPassesOverBoxesWithoutFocusAndTurnsAFocusedOne)
{
    installWheelGuard(*qApp);
    installWheelGuard(*qApp); // a second call adds no second filter

    QScrollArea area;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* title = new QLineEdit;
    column->addWidget(title);
    auto* spin = new QSpinBox;
    spin->setRange(0, 100);
    spin->setValue(50);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("DIN A4"), QStringLiteral("DIN A5"), QStringLiteral("Quadrat")});
    column->addWidget(spin);
    column->addWidget(combo);
    // Makes the page far taller than the 300 pixel area, so there is something to scroll.
    column->addSpacing(2000);
    area.setWidget(page);
    area.resize(300, 300);
    area.show();
    area.activateWindow();
    // The line edit takes the focus so that neither box holds it when the first wheel events
    // arrive.
    title->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(spin->hasFocus());

    EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus) << "the wheel gives a box no focus";
    EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);
    wheelDown(spin);
    wheelDown(combo);
    EXPECT_EQ(spin->value(), 50);
    EXPECT_EQ(combo->currentIndex(), 0);

    spin->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(spin->hasFocus());
    wheelDown(spin);
    EXPECT_EQ(spin->value(), 49) << "a box with the focus takes the wheel";
}
