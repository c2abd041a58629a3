/*
 * Drives the sketch pad like a user would: synthetic mouse, pen and touch events go straight to
 * its canvas, and the tests read back the strokes, the button states and the finished PNG. A press
 * opens a stroke with its first dab, moves add dabs while that stroke is current, and a release
 * closes it. Applying turns the strokes and the background into the result image, while going back
 * leaves the result empty. The last tests cover the function that opens the pad for a caller and
 * take a screenshot.
 */
#include "screens/sketch/sketch_screen.h"

#include "support/temp_dir.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabletEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

namespace {

// sendEvent delivers at once, so the stroke can be checked on the next line without running the
// event loop.
void press(QWidget* canvas, QPointF at)
{
    QMouseEvent down(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &down);
}

// The last button argument is the state after the event. That is why it is NoButton here, although
// the left button is the one that caused the release.
void release(QWidget* canvas, QPointF at)
{
    QMouseEvent up(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(canvas, &up);
}

// The five zeros are tilt in x and y, tangential pressure, rotation and z; the pressure is what
// varies. As with a mouse, the release reports no button as still held.
void pen(QWidget* canvas, const QPointingDevice& device, QEvent::Type type, QPointF at, double pressure)
{
    QTabletEvent e(type, &device, at, canvas->mapToGlobal(at), pressure, 0, 0, 0, 0, 0, {}, Qt::LeftButton,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(canvas, &e);
}

/// A pad whose drawing area is exactly `area` logical pixels.
std::unique_ptr<SketchScreen> padWithArea(QSize area, const QString& background = {})
{
    auto pad = std::make_unique<SketchScreen>(background);
    // A fixed size on the canvas, not on the dialog, keeps the buttons around it from changing the
    // area. Showing the pad and running the events then applies the layout before a test sends
    // positions.
    pad->canvas()->setFixedSize(area);
    pad->show();
    QApplication::processEvents();
    return pad;
}

} // namespace

TEST(SketchScreenTest, WidthFollowsPressureOnlyWhenThereIsARange)
{
    struct Case {
        double base;
        bool eraser;
        double pressure, minP, maxP;
        double expected;
    };
    // The expected widths follow base × (0.35 + 0.65 × p), with p the place of the pressure
    // between minP and maxP, held within 0 and 1. Base 4 at half pressure gives 4 × 0.675 = 2.7.
    // When minP equals maxP there is no range to divide by, and p counts as 1. The eraser row
    // gives 4 × 4 = 16.
    const QList<Case> cases = {
        {4, false, 0.0, 0, 1, 1.4},   // the lightest touch: 35 %
        {4, false, 1.0, 0, 1, 4.0},
        {4, false, 0.5, 0, 1, 4 * (0.35 + 0.65 * 0.5)},
        {4, false, 0.0, 0, 0, 4.0},   // no range (mouse): full width
        {4, true, 0.0, 0, 0, 16.0},   // the eraser is four times as wide
        {10, false, 2.0, 0, 1, 10.0}, // clamped above
        {10, false, -1.0, 0, 1, 3.5}, // clamped below
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(sketchWidthFor(c.base, c.eraser, c.pressure, c.minP, c.maxP), c.expected);
}

// Three strokes from three devices, each starting at the default width of 4. They are drawn one
// after the other, so their index in strokes() is the order of the presses.
TEST(SketchScreenTest, APenAtMinimumPressureDrawsAt35PercentAMouseAtFull)
{
    auto pad = padWithArea({400, 300});
    // The Pressure capability is what sets this pen apart from the flat one below. Both report 0.0
    // on press, yet this one draws 4 × 0.35 = 1.4 wide and the flat one the full 4.
    const QPointingDevice pressurePen(QStringLiteral("pen"), 4711, QInputDevice::DeviceType::Stylus,
                                      QPointingDevice::PointerType::Pen,
                                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    const QPointingDevice flatPen(QStringLiteral("flat"), 4712, QInputDevice::DeviceType::Stylus,
                                  QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 3);
    pen(pad->canvas(), pressurePen, QEvent::TabletPress, {10, 10}, 0.0);
    pen(pad->canvas(), pressurePen, QEvent::TabletMove, {20, 10}, 1.0);
    // The release adds no dab, so a press and one move leave two. Otherwise its pressure of 0.0
    // would end the line in a thin spot.
    pen(pad->canvas(), pressurePen, QEvent::TabletRelease, {20, 10}, 0.0);
    pen(pad->canvas(), flatPen, QEvent::TabletPress, {30, 30}, 0.0);
    pen(pad->canvas(), flatPen, QEvent::TabletRelease, {30, 30}, 0.0);
    press(pad->canvas(), {50, 50});
    release(pad->canvas(), {50, 50});
    // The sizes are asserted because the lines below index into the lists; a plain EXPECT would
    // carry on and read past the end.
    ASSERT_EQ(pad->strokes().size(), 3u);
    ASSERT_EQ(pad->strokes()[0].dabs.size(), 2u);
    EXPECT_DOUBLE_EQ(pad->strokes()[0].dabs[0].width, 4 * 0.35);
    EXPECT_DOUBLE_EQ(pad->strokes()[0].dabs[1].width, 4.0);
    // A device without pressure counts as pressing fully.
    EXPECT_DOUBLE_EQ(pad->strokes()[1].dabs[0].width, 4.0);
    EXPECT_DOUBLE_EQ(pad->strokes()[2].dabs[0].width, 4.0);
    EXPECT_FALSE(pad->hasCurrentStroke());
}

TEST(SketchScreenTest, TwoPointersShareOneCurrentStroke)
{
    auto pad = padWithArea({400, 300});
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* touch = device.get();
    QWidget* canvas = pad->canvas();
    // Each touchEvent call yields a temporary that sends its event when the statement ends, so one
    // line is one touch event. Fingers that stay down without moving must be named as stationary
    // to remain part of it.
    QTest::touchEvent(canvas, touch).press(0, {10, 10});
    // The second press opens a stroke of its own and takes over as the current one; the first
    // keeps its single dab.
    QTest::touchEvent(canvas, touch).stationary(0).press(1, {100, 100});
    // The first finger's move extends the stroke started last.
    QTest::touchEvent(canvas, touch).move(0, {20, 20}).stationary(1);
    // Lifting finger 0 closes the stroke that finger 1 began, although finger 1 is still down. Its
    // later move to (110, 110) therefore leaves no dab.
    QTest::touchEvent(canvas, touch).release(0, {20, 20}).stationary(1);
    // After any pointer went up nothing is extended.
    QTest::touchEvent(canvas, touch).move(1, {110, 110});
    QTest::touchEvent(canvas, touch).release(1, {110, 110});
    ASSERT_EQ(pad->strokes().size(), 2u);
    EXPECT_EQ(pad->strokes()[0].dabs.size(), 1u);
    ASSERT_EQ(pad->strokes()[1].dabs.size(), 2u);
    EXPECT_EQ(pad->strokes()[1].dabs[0].pos, QPointF(100, 100));
    EXPECT_EQ(pad->strokes()[1].dabs[1].pos, QPointF(20, 20));
    EXPECT_FALSE(pad->hasCurrentStroke());
}

TEST(SketchScreenTest, ToolStatesFollowTheStrokes)
{
    auto pad = padWithArea({400, 300});
    EXPECT_FALSE(pad->applyButton()->isEnabled());
    EXPECT_FALSE(pad->undoButton()->isEnabled());
    press(pad->canvas(), {40, 40});
    // Checked before the release: the press alone already makes the pad non-empty, so applying and
    // clearing are offered while the pointer is still down.
    EXPECT_TRUE(pad->applyButton()->isEnabled());
    EXPECT_TRUE(pad->clearButton()->isEnabled());
    release(pad->canvas(), {40, 40});
    EXPECT_DOUBLE_EQ(pad->strokes()[0].dabs[0].width, 4.0);
    EXPECT_EQ(pad->strokes()[0].color, QColor(0xFF222222));

    // The eraser is a white stroke of four times the width and is stored in the same list as the
    // others. Undo can therefore take it back like a drawn line.
    pad->eraserButton()->click();
    EXPECT_TRUE(pad->isEraser());
    press(pad->canvas(), {60, 60});
    release(pad->canvas(), {60, 60});
    EXPECT_DOUBLE_EQ(pad->strokes()[1].dabs[0].width, 16.0);
    EXPECT_EQ(pad->strokes()[1].color, QColor(Qt::white));
    // Picking a colour also puts the eraser away, so the user does not have to switch it off
    // first.
    pad->colorButton(1)->click();
    EXPECT_FALSE(pad->isEraser());
    EXPECT_EQ(pad->color(), QColor(0xFFD32F2F));

    // Undo takes the newest of the two strokes, here the eraser's, and clearing removes the one
    // left over. The buttons must then be disabled again, as on a fresh pad.
    pad->undoButton()->click();
    EXPECT_EQ(pad->strokes().size(), 1u);
    pad->clearButton()->click();
    EXPECT_TRUE(pad->isEmpty());
    EXPECT_FALSE(pad->undoButton()->isEnabled());
    EXPECT_FALSE(pad->applyButton()->isEnabled());
}

TEST(SketchScreenTest, ApplyCapturesTwiceTheAreaWithWhiteBandsAndSquareCorners)
{
    TestTempDir dir;
    // A square picture on a 4:3 area leaves bands. 300 × 300 grows by 2 to 600 × 600 within 800 ×
    // 600, so (800 − 600) / 2 = 100 logical pixels stay free on either side, 200 in the capture.
    QImage square(300, 300, QImage::Format_RGB32);
    square.fill(QColor(200, 0, 0));
    const QString file = dir.filePath(QStringLiteral("square.png"));
    ASSERT_TRUE(square.save(file));
    // Both rounds expect white corners and bands. The picture may change only what lies between x
    // = 200 and x = 1400 of the capture.
    for (const bool withBackground : {false, true}) {
        auto pad = padWithArea({800, 600}, withBackground ? file : QString());
        // A dark page would show through rounded corners in the capture.
        QPalette dark = pad->palette();
        // With a black palette, a part of the capture left unpainted by the white page would show
        // up as dark pixels in the checks below.
        dark.setColor(QPalette::Window, Qt::black);
        pad->setPalette(dark);
        pad->canvas()->setPalette(dark);
        press(pad->canvas(), {400, 300});
        release(pad->canvas(), {400, 300});
        pad->applyButton()->click();
        ASSERT_TRUE(pad->resultPng().has_value());
        QImage png;
        ASSERT_TRUE(png.loadFromData(*pad->resultPng(), "PNG"));
        // The capture doubles the 800 × 600 area. All pixel positions below are in these doubled
        // units, so the dot pressed at (400, 300) sits at (800, 600).
        EXPECT_EQ(png.size(), QSize(1600, 1200));
        EXPECT_EQ(pad->result(), QDialog::Accepted);
        for (const QPoint corner : {QPoint(0, 0), QPoint(1599, 0), QPoint(0, 1199), QPoint(1599, 1199)})
            EXPECT_EQ(png.pixelColor(corner), QColor(Qt::white)) << corner.x() << "," << corner.y();
        // The square picture is contained: 600 high, 100 wide white bands left and right (×2).
        EXPECT_EQ(png.pixelColor(150, 600), QColor(Qt::white));
        EXPECT_EQ(png.pixelColor(1450, 600), QColor(Qt::white));
        if (withBackground) {
            EXPECT_EQ(png.pixelColor(300, 100), QColor(200, 0, 0));
            EXPECT_EQ(png.pixelColor(1300, 1100), QColor(200, 0, 0));
        }
        // The dot at the middle: 4 logical, 8 device pixels across.
        EXPECT_EQ(png.pixelColor(800, 600), QColor(0x22, 0x22, 0x22));
        // The dot reaches 4 pixels from its centre, so 12 pixels to the right must show what lies
        // below it again.
        EXPECT_EQ(png.pixelColor(812, 600), withBackground ? QColor(200, 0, 0) : QColor(Qt::white));
    }
}

TEST(SketchScreenTest, ApplyOnAnEmptyPadAndBackGiveNothing)
{
    auto pad = padWithArea({200, 200});
    // Saving without a stroke must not produce an empty picture. The second half shows that a
    // drawn stroke is dropped as well when the user goes back.
    pad->save();
    EXPECT_FALSE(pad->resultPng().has_value());
    press(pad->canvas(), {10, 10});
    release(pad->canvas(), {10, 10});
    pad->backButton()->click();
    EXPECT_EQ(pad->result(), QDialog::Rejected);
    EXPECT_FALSE(pad->resultPng().has_value());
}

// The pad opens and the call returns at once; it answers the drawing once
// applied, none on "Zurück", and nothing to a caller gone meanwhile.
TEST(SketchScreenTest, TheOpenerAnswersOnceThePadCloses)
{
    QWidget window;
    window.resize(400, 300);
    // The caller is a child of the window, so it can be deleted on its own later while the window
    // lives on.
    auto* caller = new QWidget(&window);
    window.show();
    // The opener hands out no pointer, so the pad is looked up among the visible top-level
    // widgets. A closed pad that still awaits its deletion is hidden and does not count.
    const auto shownPad = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* pad = qobject_cast<SketchScreen*>(w); pad && pad->isVisible())
                return pad;
        return static_cast<SketchScreen*>(nullptr);
    };
    std::vector<std::optional<QByteArray>> answers;
    const auto record = [&answers](std::optional<QByteArray> png) { answers.push_back(std::move(png)); };

    showSketchScreen(caller, {}, {}, record);
    SketchScreen* pad = shownPad();
    ASSERT_NE(pad, nullptr);
    // No answer yet proves that the call did not wait for the pad to close.
    EXPECT_TRUE(answers.empty());
    pad->resize(200, 200);
    press(pad->canvas(), {10, 10});
    release(pad->canvas(), {10, 10});
    pad->applyButton()->click();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].has_value());
    // Deferred deletions are not run by sending ordinary events, so they are flushed by type.
    // Without this a closed pad could linger into the next round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownPad(), nullptr);

    showSketchScreen(caller, {}, {}, record);
    ASSERT_NE(shownPad(), nullptr);
    shownPad()->backButton()->click();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].has_value());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    showSketchScreen(caller, {}, {}, record);
    ASSERT_NE(shownPad(), nullptr);
    // The pad has to outlive its caller, since its back button is clicked afterwards. The count
    // stays at 2, so not even an empty answer arrives.
    delete caller;
    shownPad()->backButton()->click();
    EXPECT_EQ(answers.size(), 2u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(SketchScreenTest, Screenshot)
{
    auto pad = std::make_unique<SketchScreen>(QString(), QStringLiteral("Bild annotieren"));
    pad->resize(960, 720);
    pad->show();
    QApplication::processEvents();
    QWidget* canvas = pad->canvas();
    pad->chooseColor(QColor::fromRgba(SketchScreen::sketchColors[2]));
    press(canvas, {100, 100});
    // Forty dabs along a sine wave, x from 110 to 500, with the second argument rising from 2.3 to
    // 14. They are added directly, between press and release, because they need a current stroke
    // to extend.
    for (int i = 1; i <= 40; ++i)
        pad->extendStroke(QPointF(100 + i * 10, 100 + 60 * std::sin(i / 5.0)), 2 + i * 0.3);
    release(canvas, {500, 100});
    pad->chooseColor(QColor::fromRgba(SketchScreen::sketchColors[1]));
    press(canvas, {300, 300});
    release(canvas, {300, 300});
    QApplication::processEvents();
    // The picture is written only when the variable names a directory; a normal run merely checks
    // that grabbing the pad works.
    const QByteArray dir = qgetenv("BILVARO_SHOT_DIR");
    const QImage shot = pad->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (!dir.isEmpty())
        shot.save(QString::fromUtf8(dir) + "/sketch_screen.png");
}
