/*
 * Checks the style by what widgets draw and report: grabbed pictures are judged by their contrast
 * to an expected colour, where a low value means a close match, and sizes are compared with those
 * of a plain Fusion style. All tests but the last begin with a ThemeScope and take the expected
 * colours from activeAppScheme(). The last one clears the theme and checks the style without a
 * scheme. Two helpers photograph a control with and without focus and count the coloured pixels
 * along its edge.
 */
#include "providers/app_palettes.h"
#include "support/look_check.h"
#include "theme/app_style.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// `control` drawn inside a small window, without and with the keyboard focus.
std::pair<QImage, QImage> focusLooks(QWidget* control)
{
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* other = new QLineEdit;
    row->addWidget(other);
    row->addWidget(control);
    window.show();
    // A widget has the keyboard focus only while its window is the active one.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    // The neighbour takes the focus first, so that the plain picture cannot show a control that
    // got it when the window opened.
    other->setFocus();
    QApplication::processEvents();
    const QImage plain = control->grab().toImage();
    control->setFocus();
    QApplication::processEvents();
    const QImage focused = control->grab().toImage();
    // The window deletes its children when this function returns; taking the control out hands it
    // back to the caller.
    control->setParent(nullptr);
    return {plain, focused};
}

// How many pixels of the outer two-pixel ring of `image` are drawn in `colour`.
int ringPixelsNear(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Three pixels deep on each side: in a picture 100 wide, x from 0 to 2 and from 97 to
            // 99.
            const bool ring = x < 3 || y < 3 || x >= image.width() - 3 || y >= image.height() - 3;
            // A contrast limit instead of equality also counts pixels that are slightly blended at
            // the edge of the frame.
            if (ring && uicheck::contrast(QColor(image.pixel(x, y)), colour) < 1.3)
                ++count;
        }
    return count;
}

} // namespace

TEST(AppStyle, TheThemeIsAStyleNotAnApplicationSheet)
{
    uicheck::ThemeScope theme;
    // Any application sheet sends every widget through the sheet machinery.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    // Ends the test when there is no scheme, since it is dereferenced below.
    ASSERT_TRUE(activeAppScheme());
    QPushButton filled(QStringLiteral("Weiter"));
    // The button is never shown in a layout, so it gets its size by hand before it is grabbed.
    filled.resize(filled.sizeHint());
    const QImage face = filled.grab().toImage();
    EXPECT_LT(uicheck::contrast(uicheck::dominantColour(face), activeAppScheme()->primary), 1.2);
}

TEST(AppStyle, TheKeyboardFocusIsAFrameInThePrimaryColour)
{
    uicheck::ThemeScope theme;
    const QColor primary = activeAppScheme()->primary;
    auto* flat = new QPushButton(QStringLiteral("Abbrechen"));
    flat->setFlat(true);
    auto* tool = new QToolButton;
    tool->setText(QStringLiteral("A"));
    tool->setAutoRaise(true);
    auto* field = new QLineEdit;
    auto* area = new QTextEdit;
    // Gives the frame check below fixed numbers for this control: more than (200 + 90) / 2 = 145
    // ring pixels must be primary, while a closed outline one pixel wide has 576.
    area->setFixedSize(200, 90);
    for (QWidget* control : std::initializer_list<QWidget*>{flat, tool, field, area}) {
        SCOPED_TRACE(control->metaObject()->className());
        const auto [plain, focused] = focusLooks(control);
        // With no such pixel in the plain picture, those counted in the focused one come from the
        // focus alone.
        EXPECT_EQ(ringPixelsNear(plain, primary), 0);
        // The frame runs round the control: a good part of its edge.
        EXPECT_GT(ringPixelsNear(focused, primary), (focused.width() + focused.height()) / 2);
        // focusLooks() left the control without a parent, so nothing else deletes it.
        delete control;
    }
}

TEST(AppStyle, FieldsArePaddedButASpinBoxsOwnFieldIsNot)
{
    uicheck::ThemeScope theme;
    // Declared before the widgets and so destroyed after them: setStyle() takes no ownership, and
    // they use the style until they are gone.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QSpinBox spin, plainSpin;
    QLineEdit field, plainField;
    plainSpin.setStyle(fusion.get());
    plainField.setStyle(fusion.get());
    // A spin box holds a line edit of its own; padding added to that would make the box taller
    // than under Fusion.
    EXPECT_EQ(spin.sizeHint().height(), plainSpin.sizeHint().height());
    // A two-pixel border and twelve pixels of padding above and below the text.
    EXPECT_GE(field.sizeHint().height(), field.fontMetrics().height() + 28);
    EXPECT_GT(field.sizeHint().height(), plainField.sizeHint().height() + 20);
    field.resize(field.sizeHint());
    QStyleOptionFrame option;
    option.initFrom(&field);
    // The 14 above and below are the border of 2 plus the padding of 12, so a field 48 high leaves
    // 20 for the text. The sides are inset by 16.
    EXPECT_EQ(field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field),
              field.rect().adjusted(16, 14, -16, -14));
}

TEST(AppStyle, AWidgetsOwnSheetStillWins)
{
    uicheck::ThemeScope theme;
    QPushButton danger(QStringLiteral("Löschen"));
    danger.setStyleSheet(QStringLiteral("QPushButton { background: #c00000; color: white; border: none; }"));
    danger.resize(160, 48);
    EXPECT_LT(uicheck::contrast(uicheck::dominantColour(danger.grab().toImage()), QColor(0xc0, 0, 0)), 1.1);
    // A colour of its own is kept on a checked chip too.
    QPushButton chip(QStringLiteral("Rot"));
    chip.setCheckable(true);
    chip.setChecked(true);
    chip.setStyleSheet(QStringLiteral("color: #00ff00;"));
    chip.resize(chip.sizeHint());
    const QImage face = chip.grab().toImage();
    bool green = false;
    // The label covers too little of the chip to be its dominant colour, so one nearly green pixel
    // is enough, and both loops stop at it.
    for (int y = 0; y < face.height() && !green; ++y)
        for (int x = 0; x < face.width() && !green; ++x)
            green = uicheck::contrast(QColor(face.pixel(x, y)), QColor(0, 255, 0)) < 1.2;
    EXPECT_TRUE(green);
}

TEST(AppStyle, APartWithAStyleOfItsOwnKeepsItsColours)
{
    uicheck::ThemeScope theme(false);
    const ColorScheme dark = ColorScheme::fromSeed(defaultPalette().seedColor, true);
    // Must outlive the button that uses it, as a widget does not own its style.
    AppStyle darkStyle(dark);
    QPushButton inLight(QStringLiteral("Weiter"));
    QPushButton inDark(QStringLiteral("Weiter"));
    inDark.setStyle(&darkStyle);
    for (QPushButton* b : {&inLight, &inDark})
        b->resize(b->sizeHint());
    // Each button is held against the primary colour of its own scheme, so a style that read the
    // active scheme instead would fail on the dark one.
    EXPECT_LT(uicheck::contrast(uicheck::dominantColour(inLight.grab().toImage()), activeAppScheme()->primary), 1.2);
    EXPECT_LT(uicheck::contrast(uicheck::dominantColour(inDark.grab().toImage()), dark.primary), 1.2);
}

TEST(AppStyle, ListItemsArePaddedAndTheSelectionShows)
{
    uicheck::ThemeScope theme;
    QListWidget list;
    list.addItems({QStringLiteral("Erste Szene"), QStringLiteral("Zweite Szene")});
    list.resize(240, 160);
    list.show();
    QApplication::processEvents();
    QListWidget plain;
    // The list does not take ownership of this style, hence the delete at the end of the test.
    plain.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    plain.addItem(QStringLiteral("Erste Szene"));
    // Both rows hold the same text, so the difference is what the style adds: a Fusion row of 20
    // must be 36 here.
    EXPECT_EQ(list.sizeHintForRow(0), plain.sizeHintForRow(0) + 16);
    const QImage before = list.viewport()->grab().toImage();
    list.setCurrentRow(1);
    QApplication::processEvents();
    const QImage after = list.viewport()->grab().toImage();
    // The rectangle is in viewport coordinates, which is why the viewport and not the whole list
    // is grabbed.
    const QRect row = list.visualItemRect(list.item(1));
    EXPECT_LT(uicheck::contrast(uicheck::dominantColour(after.copy(row)), activeAppScheme()->primary), 1.2);
    // The same row before the selection must be far from the primary colour; otherwise the check
    // above would pass for a list that always draws it so.
    EXPECT_GT(uicheck::contrast(uicheck::dominantColour(before.copy(row)), activeAppScheme()->primary), 2.0);
    delete plain.style();
}

TEST(AppStyle, SurfacesFollowANewThemeButOnesTheCodeGaveStay)
{
    uicheck::ThemeScope light(false);
    QDialog dialog;
    QListWidget list(&dialog);
    QDialog black;
    // Only the window colour is replaced in this copy, and setting it makes the colour the
    // dialog's own.
    QPalette own = black.palette();
    own.setColor(QPalette::Window, Qt::black);
    black.setPalette(own);
    // Polishing normally waits until a widget is first shown, and these never are.
    for (QWidget* w : std::initializer_list<QWidget*>{&dialog, &black})
        w->ensurePolished();
    EXPECT_EQ(dialog.palette().color(QPalette::Window), activeAppScheme()->surfaceContainerLow);
    {
        // The theme changes while the widgets live, so the checks below need the existing objects
        // to take the new colours.
        uicheck::ThemeScope dark(true);
        const ColorScheme& s = *activeAppScheme();
        EXPECT_EQ(dialog.palette().color(QPalette::Window), s.surfaceContainerLow);
        EXPECT_EQ(list.palette().color(QPalette::Base), s.surface);
        EXPECT_EQ(black.palette().color(QPalette::Window), QColor(Qt::black));
    }
}

TEST(AppStyle, WithoutAThemeItDrawsAsFusion)
{
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Comes before the style is made, so that it is built and used without a scheme.
    clearAppTheme(*app);
    EXPECT_FALSE(activeAppScheme());
    AppStyle style;
    QPushButton ours(QStringLiteral("Weiter"));
    ours.setStyle(&style);
    // Has no style set on it and so uses the application's, which is the reference here.
    QPushButton fusion(QStringLiteral("Weiter"));
    EXPECT_EQ(ours.sizeHint(), fusion.sizeHint());
}
