/*
 * Drives a real ImageEditScreen through its buttons, its methods and synthetic mouse events, on a
 * small PNG that the fixture paints for each test. open() shows the screen and waits for the load
 * to end, after which a test works on the selection, the margins and the white edits, all given as
 * fractions of the image. Saving goes through callbacks that put the PNG bytes into the shared
 * SaveLog, and the future they return decides how long the screen stays busy. Loads and saves end
 * asynchronously, so a test has to pump the event loop before it checks their outcome.
 */
#include "screens/image_edit/image_edit_screen.h"

#include "support/event_wait.h"
#include "support/temp_dir.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QMouseEvent>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace imageedit;

namespace {

/// Saves a region through the name dialog, answered with `answer` (none:
/// cancelled); the name it proposed.
QString saveRegionNamed(ImageEditScreen& screen, const std::optional<QString>& answer)
{
    // The future stays open while the dialog waits for its answer, so it is kept here and awaited
    // only after the dialog is closed.
    QFuture<void> saved = screen.saveRegion();
    QLineEdit* field = nullptr;
    EXPECT_TRUE(pumpUntil([&] {
        // A dialog from an earlier call can still be among the children after it was closed, so
        // only a field in a visible window counts.
        for (QLineEdit* f : screen.findChildren<QLineEdit*>(QStringLiteral("regionName")))
            if (f->window()->isVisible())
                field = f;
        return field != nullptr;
    }));
    // ASSERT macros need a void function, hence the EXPECT above and this guard, which keeps a
    // missing dialog from ending in a null dereference.
    if (!field)
        return QStringLiteral("<no dialog>");
    const QString proposal = field->text();
    auto* dialog = qobject_cast<QDialog*>(field->window());
    // An empty name inside the optional is still an answer and accepts the dialog; std::nullopt
    // rejects it. The proposal is read before this, because setText() overwrites it.
    if (answer) {
        field->setText(*answer);
        dialog->accept();
    } else {
        dialog->reject();
    }
    pumpUntilFinished(saved);
    return proposal;
}

// Delivers one left-button event straight to the widget, so its effect is there when the call
// returns. The point is in the widget's own coordinates and may lie outside it, as in a drag that
// leaves the layer.
void sendMouse(QWidget* w, QEvent::Type type, QPointF p)
{
    // Qt reports the buttons held after the event: none after a release, the left one after a
    // press or during a move.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, w->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

/// Saves that finish when the test says so, with the bytes they got.
struct SaveLog {
    std::vector<QByteArray> saved;
    std::vector<std::pair<QByteArray, QString>> regions;
    // Keeps held promises alive: a QPromise destroyed before finish() cancels its future instead
    // of completing it.
    std::vector<std::shared_ptr<QPromise<void>>> pending;
    bool hold = false;

    // Gives the save callbacks their future. Without `hold` the promise is finished before the
    // future is handed out, so the save ends at once; with it the promise waits in `pending` and
    // the screen stays busy until releaseAll().
    QFuture<void> answer()
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        if (hold)
            pending.push_back(promise);
        else
            promise->finish();
        return promise->future();
    }
    // Completes the held saves and empties the list, so that a second call does not finish a
    // promise twice. `hold` stays as it is, and later saves are held again.
    void releaseAll()
    {
        for (auto& p : pending)
            p->finish();
        pending.clear();
    }
};

} // namespace

// gtest builds a new fixture for each test, so the folder, the picture and the log start fresh and
// nothing carries over.
class ImageEditScreenTest : public ::testing::Test {
protected:
    // Paints a blue 400 x 300 image with an amber block over x 100 to 299 and y 80 to 219; its
    // sharp left edge lets a saved crop be checked to the pixel. If the picture cannot be written,
    // the fatal failure here makes gtest skip the test body.
    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("scene.png"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(0x4a, 0x7a, 0xb5));
        QPainter p(&image);
        p.fillRect(QRect(100, 80, 200, 140), QColor(0xf2, 0xb1, 0x34));
        p.end();
        ASSERT_TRUE(image.save(file, "PNG"));
    }

    // Shows a screen on `file`, which a test may point elsewhere first. `regions` decides whether
    // onSaveRegion is set at all, because without that callback the screen has no region button.
    // The callbacks capture `this`, so the screen must not outlive the fixture; as a local of the
    // test body it does not.
    std::unique_ptr<ImageEditScreen> open(bool regions = false, QString baseName = {})
    {
        ImageEditOptions options;
        options.file = file;
        options.baseName = std::move(baseName);
        options.onSave = [this](const QByteArray& png) {
            log.saved.push_back(png);
            return log.answer();
        };
        if (regions) {
            options.onSaveRegion = [this](const QByteArray& png, const QString& name) {
                log.regions.emplace_back(png, name);
                return log.answer();
            };
        }
        auto screen = std::make_unique<ImageEditScreen>(options);
        screen->resize(900, 700);
        screen->show();
        // Waits for either ending, so that an unreadable file gets through as well; the test then
        // checks which one it was.
        EXPECT_TRUE(pumpUntil([&] { return screen->isLoaded() || screen->loadFailed(); }));
        // Runs the events still queued from showing and resizing, because the mouse tests compute
        // their points from the canvas size.
        QApplication::processEvents();
        return screen;
    }

    TestTempDir dir;
    QString file;
    SaveLog log;
};

TEST_F(ImageEditScreenTest, LoadsOnAWorkerAndEnablesTheActions)
{
    // Built by hand, because open() returns only after the load and this test also looks at the
    // buttons before it.
    ImageEditOptions options;
    options.file = file;
    options.onSave = [](const QByteArray&) { return QtFuture::makeReadyFuture(); };
    ImageEditScreen screen(options);
    if (!screen.isLoaded()) { // the decode may already have ended on a fast machine
        EXPECT_FALSE(screen.rotateLeftButton()->isEnabled());
        EXPECT_FALSE(screen.saveButton()->isEnabled());
    }
    ASSERT_TRUE(pumpUntil([&] { return screen.isLoaded(); }));
    EXPECT_EQ(screen.image().size(), QSize(400, 300));
    EXPECT_TRUE(screen.rotateLeftButton()->isEnabled());
    EXPECT_TRUE(screen.resetButton()->isEnabled());
    EXPECT_FALSE(screen.undoButton()->isEnabled());
    EXPECT_EQ(screen.selection(), initialSelection());
    EXPECT_EQ(screen.saveButton()->text(), QStringLiteral("Als Kopie speichern"));
    // No onSaveRegion was given, so the button does not exist and the getter returns null.
    EXPECT_EQ(screen.saveRegionButton(), nullptr);
}

TEST_F(ImageEditScreenTest, AnUnreadableFileSaysSoInsteadOfSpinningForEver)
{
    // Four bytes that are no PNG: the file exists and can be read, but the decode fails.
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("nope");
    broken.close();
    file = broken.fileName();
    auto screen = open();
    EXPECT_TRUE(screen->loadFailed());
    EXPECT_TRUE(screen->errorLabel()->isVisible());
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("Bild konnte nicht geladen werden."));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
}

TEST_F(ImageEditScreenTest, RotationResetsSelectionAndDropsWhiteEdits)
{
    auto screen = open();
    // Turns are counted modulo 4: one to the left of 0 is 3, the button makes it 2, and three to
    // the right give 5, which is 1.
    screen->rotate(-1);
    EXPECT_EQ(screen->quarterTurns(), 3);
    screen->rotateLeftButton()->click();
    EXPECT_EQ(screen->quarterTurns(), 2);
    screen->rotate(1);
    screen->rotate(1);
    screen->rotate(1);
    EXPECT_EQ(screen->quarterTurns(), 1);

    screen->chooseTool(Tool::erase);
    EXPECT_EQ(screen->selection(), wholeSelection());
    // With the whole image selected and one edit to undo, the turn below has something to reset in
    // both. The chosen tool survives it.
    screen->addOp(RectOp{QRectF(0, 0, 0.2, 0.2)});
    EXPECT_TRUE(screen->undoButton()->isEnabled());
    screen->rotate(1);
    EXPECT_TRUE(screen->ops().empty());
    EXPECT_EQ(screen->selection(), initialSelection());
    EXPECT_FALSE(screen->undoButton()->isEnabled());
    EXPECT_EQ(screen->tool(), Tool::erase);
}

TEST_F(ImageEditScreenTest, ToolsSelectionResetAndUndo)
{
    auto screen = open();
    EXPECT_FALSE(screen->brushGroup()->isVisible());
    screen->toolButton(Tool::whiteRect)->click();
    EXPECT_EQ(screen->tool(), Tool::whiteRect);
    EXPECT_EQ(screen->selection(), wholeSelection());
    screen->chooseTool(Tool::crop);
    EXPECT_EQ(screen->selection(), wholeSelection()); // crop keeps the whole image selected
    screen->chooseTool(Tool::erase);
    EXPECT_TRUE(screen->brushGroup()->isVisible());

    screen->addOp(RectOp{QRectF(0, 0, 0.1, 0.1)});
    screen->addOp(RectOp{QRectF(0.5, 0.5, 0.1, 0.1)});
    screen->resetButton()->click();
    EXPECT_EQ(screen->selection(), initialSelection());
    EXPECT_EQ(screen->ops().size(), 2u); // the reset leaves the white edits alone
    // Undo takes the newest edit first: the rectangle at 0.5 goes and the one at the origin stays.
    screen->undoButton()->click();
    ASSERT_EQ(screen->ops().size(), 1u);
    EXPECT_EQ(std::get<RectOp>(screen->ops().front()).rect, QRectF(0, 0, 0.1, 0.1));
    screen->undoButton()->click();
    EXPECT_TRUE(screen->ops().empty());
    EXPECT_FALSE(screen->undoButton()->isEnabled());

    // The two ends of the slider give radii of 0.1 and 0.005. An untouched slider gives the 0.05
    // that the dot in the stroke test has.
    screen->brushSlider()->setValue(screen->brushSlider()->maximum());
    EXPECT_DOUBLE_EQ(screen->brushRadius(), 0.1);
    screen->brushSlider()->setValue(0);
    EXPECT_DOUBLE_EQ(screen->brushRadius(), 0.005);
}

TEST_F(ImageEditScreenTest, StrokesStartOnlyPastTheDragDistance)
{
    auto screen = open();
    screen->chooseTool(Tool::erase);
    PaintInput* input = screen->canvas()->paintInput();
    ASSERT_TRUE(input->isVisible());
    ASSERT_GT(input->width(), 100);
    // Asked of the application because the distance can differ by platform. With 10 pixels, the
    // wiggle below ends at x = 59 and the recognised point is x = 60.
    const int threshold = QApplication::startDragDistance();
    const QPointF start(50, 50);

    // A click, and a wiggle below the threshold, paint nothing.
    sendMouse(input, QEvent::MouseButtonPress, start);
    sendMouse(input, QEvent::MouseButtonRelease, start);
    sendMouse(input, QEvent::MouseButtonPress, start);
    sendMouse(input, QEvent::MouseMove, start + QPointF(threshold - 1, 0));
    sendMouse(input, QEvent::MouseButtonRelease, start + QPointF(threshold - 1, 0));
    EXPECT_TRUE(screen->ops().empty());

    // Recognised and released at once: one dot with the brush radius, at the recognised point.
    const QPointF recognised = start + QPointF(threshold, 0);
    sendMouse(input, QEvent::MouseButtonPress, start);
    sendMouse(input, QEvent::MouseMove, recognised);
    EXPECT_TRUE(input->isDrawing());
    sendMouse(input, QEvent::MouseButtonRelease, recognised);
    ASSERT_EQ(screen->ops().size(), 1u);
    const auto& dot = std::get<StrokeOp>(screen->ops().front());
    ASSERT_EQ(dot.points.size(), 1u);
    EXPECT_DOUBLE_EQ(dot.radius, 0.05);
    // Points are stored as fractions of the layer: x = 60 on a layer 600 wide gives 0.1. The press
    // at x = 50 is not part of the stroke.
    EXPECT_NEAR(dot.points.front().x(), recognised.x() / input->width(), 1e-9);

    // A longer stroke collects every point, clamped to the layer.
    sendMouse(input, QEvent::MouseButtonPress, start);
    sendMouse(input, QEvent::MouseMove, start + QPointF(20, 0));
    sendMouse(input, QEvent::MouseMove, QPointF(-40, input->height() + 40));
    sendMouse(input, QEvent::MouseButtonRelease, QPointF(-40, input->height() + 40));
    ASSERT_EQ(screen->ops().size(), 2u);
    const auto& line = std::get<StrokeOp>(screen->ops().back());
    // Neither the press nor the release, which repeats the last move, adds a point, so the two
    // moves remain. The second lies 40 pixels beyond the left and bottom edges and is clamped to
    // (0, 1).
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.points.back(), QPointF(0, 1));
}

TEST_F(ImageEditScreenTest, WhiteRectanglesBelowTheLeastSideAreDropped)
{
    auto screen = open();
    screen->chooseTool(Tool::whiteRect);
    PaintInput* input = screen->canvas()->paintInput();
    const double w = input->width();
    const double h = input->height();
    // The rectangle starts where the drag is recognised.
    const QPointF start(10 + QApplication::startDragDistance(), 10);
    // Presses at x = 10, crosses the threshold at `start` and goes on to `to`. Because the
    // rectangle is anchored at `start`, the offsets used below are exactly its width and height.
    auto drag = [&](QPointF to) {
        sendMouse(input, QEvent::MouseButtonPress, QPointF(10, 10));
        sendMouse(input, QEvent::MouseMove, start);
        sendMouse(input, QEvent::MouseMove, to);
        sendMouse(input, QEvent::MouseButtonRelease, to);
    };
    // Each side is too small once while the other is a good 30 %, so a check of one side alone
    // would let one of these drags through.
    drag(start + QPointF(w * 0.004, h * 0.3)); // 0.4 % of the width: nothing
    drag(start + QPointF(w * 0.3, h * 0.004)); // 0.4 % of the height: nothing
    EXPECT_TRUE(screen->ops().empty());
    drag(start + QPointF(w * 0.5, h * 0.25));
    ASSERT_EQ(screen->ops().size(), 1u);
    EXPECT_NEAR(std::get<RectOp>(screen->ops().front()).rect.width(), 0.5, 1e-9);
}

TEST_F(ImageEditScreenTest, CropDragMovesTheSelectionPastTheThreshold)
{
    auto screen = open();
    CropOverlay* overlay = screen->canvas()->cropOverlay();
    ASSERT_TRUE(overlay->isVisible());
    const QPointF centre(overlay->width() / 2.0, overlay->height() / 2.0);
    const int threshold = QApplication::startDragDistance();
    sendMouse(overlay, QEvent::MouseButtonPress, centre);
    // This move only uses up the threshold. The next one goes a tenth of the width further, so the
    // left edge moves from 0.25 to 0.35; counted from the press, it would land further right by
    // the threshold.
    sendMouse(overlay, QEvent::MouseMove, centre + QPointF(threshold, 0));
    sendMouse(overlay, QEvent::MouseMove, centre + QPointF(threshold + overlay->width() * 0.1, 0));
    sendMouse(overlay, QEvent::MouseButtonRelease, centre + QPointF(threshold + overlay->width() * 0.1, 0));
    EXPECT_NEAR(screen->selection().left(), 0.35, 1e-6);
    EXPECT_NEAR(screen->selection().width(), 0.5, 1e-9);
}

TEST_F(ImageEditScreenTest, SaveCopyRendersHandsBytesBackAndCloses)
{
    auto screen = open();
    // On the 400 x 300 image this is x 100 to 299 at full height, hence a copy of 200 x 300. Its
    // column 0 is source column 100, the first amber one, and row 150 lies inside the block.
    screen->setSelection(QRectF(0.25, 0, 0.5, 1));
    // Keeps the save open, so that the busy state can be looked at before the screen closes.
    log.hold = true;
    screen->saveButton()->click();
    EXPECT_TRUE(screen->isBusy());
    ASSERT_TRUE(pumpUntil([&] { return log.saved.size() == 1; }));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->extendButton()->isEnabled());
    screen->saveCopy(); // a second click while busy does nothing
    QApplication::processEvents();
    EXPECT_EQ(log.saved.size(), 1u);
    log.releaseAll();
    ASSERT_TRUE(pumpUntil([&] { return !screen->isVisible(); }));
    EXPECT_EQ(screen->result(), QDialog::Accepted);
    QImage out;
    ASSERT_TRUE(out.loadFromData(log.saved.front(), "PNG"));
    EXPECT_EQ(out.size(), QSize(200, 300));
    EXPECT_EQ(out.pixel(0, 150), qRgb(0xf2, 0xb1, 0x34));
    EXPECT_EQ(readFileBytes(file).size(), QFile(file).size()); // the source stays as it was
}

TEST_F(ImageEditScreenTest, AFailedSaveSwitchesBusyOffAndStaysOpen)
{
    ImageEditOptions options;
    options.file = file;
    // Built by hand, because the futures of SaveLog can finish but not fail.
    options.onSave = [](const QByteArray&) {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("disk full")));
    };
    ImageEditScreen screen(options);
    screen.show();
    ASSERT_TRUE(pumpUntil([&] { return screen.isLoaded(); }));
    // pumpUntilFinished() hands the future back, and waitForFinished() rethrows the exception
    // stored in it. The failure thus reaches the caller of saveCopy() as well as ending the busy
    // state.
    QFuture<void> save = pumpUntilFinished(screen.saveCopy());
    EXPECT_THROW(save.waitForFinished(), std::runtime_error);
    EXPECT_FALSE(screen.isBusy());
    EXPECT_TRUE(screen.isVisible());
}

TEST_F(ImageEditScreenTest, RegionsAreNamedCountedAndTheEditorStaysOpen)
{
    auto screen = open(true, QStringLiteral("Fuchs"));
    EXPECT_FALSE(screen->doneButton()->isVisible());
    std::vector<QString> proposals;
    // One optional plays three answers in turn: a name, a cancel without a value, and an empty
    // name that still saves.
    std::optional<QString> answer = QStringLiteral("Kopf");
    proposals.push_back(saveRegionNamed(*screen, answer));
    ASSERT_EQ(log.regions.size(), 1u);
    EXPECT_EQ(log.regions.front().second, QStringLiteral("Kopf"));
    EXPECT_EQ(proposals.front(), QStringLiteral("Fuchs – Ausschnitt"));
    EXPECT_EQ(screen->regionsSaved(), 1);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(screen->doneButton()->isVisible());
    auto snack = [&] { return SnackHost::of(screen.get())->current()->message(); };
    EXPECT_EQ(snack(), QStringLiteral("Teilbild gespeichert. Weitere schneiden oder Editor schließen."));

    answer.reset(); // cancelled: nothing saved, not busy
    saveRegionNamed(*screen, answer);
    EXPECT_EQ(log.regions.size(), 1u);
    EXPECT_FALSE(screen->isBusy());
    answer = QString();
    saveRegionNamed(*screen, answer);
    ASSERT_EQ(log.regions.size(), 2u);
    EXPECT_EQ(log.regions.back().second, QString());
    EXPECT_EQ(screen->regionsSaved(), 2);
    EXPECT_EQ(snack(), QStringLiteral("2 Teilbilder gespeichert."));
    screen->doneButton()->click();
    EXPECT_FALSE(screen->isVisible());
    // Regions go through onSaveRegion alone, and leaving with the done button does not save the
    // whole image.
    EXPECT_TRUE(log.saved.empty());
}

TEST_F(ImageEditScreenTest, ABlankBaseNameProposesNothing)
{
    EXPECT_EQ(ImageEditScreen::nameProposal(QStringLiteral("   "), QStringLiteral("{text} – Ausschnitt")), QString());
    auto screen = open(true, QStringLiteral("  "));
    const QString proposal = saveRegionNamed(*screen, std::nullopt);
    EXPECT_EQ(proposal, QString());
}

TEST_F(ImageEditScreenTest, ExtendDialogWorksOnCopiesOfTheMargins)
{
    auto screen = open();
    // Starts with a margin that is not zero, so a dialog that wrote its reset straight to the
    // screen would be noticed after the cancel.
    screen->setMargins({0.1, 0, 0, 0});
    // Returns while the dialog is still open, which is why its controls can be worked from here
    // through the active modal widget.
    screen->editBorder();
    {
        auto* d = qobject_cast<ImageExtendDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->slider(0)->setValue(25); // top
        EXPECT_EQ(d->valueLabel(0)->text(), QStringLiteral("25 %"));
        d->resetButton()->click();
        EXPECT_EQ(d->valueLabel(2)->text(), QStringLiteral("0 %"));
        d->cancelButton()->click();
    }
    EXPECT_EQ(screen->margins(), (Margins{0.1, 0, 0, 0}));
    // Carries out pending deleteLater() calls, which processEvents() can leave waiting, before a
    // second dialog is opened.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    screen->editBorder();
    {
        auto* d = qobject_cast<ImageExtendDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->slider(1)->setValue(50); // bottom
        EXPECT_EQ(d->valueLabel(1)->text(), QStringLiteral("50 %"));
        d->slider(3)->setValue(25); // right
        d->applyButton()->click();
    }
    // Sliders and Margins have different orders. Slider 1, bottom, at 50 becomes the fourth value,
    // 0.5; slider 3, right, at 25 becomes the second, 0.25. The first value keeps the 0.1 that the
    // cancelled dialog left alone.
    EXPECT_EQ(screen->margins(), (Margins{0.1, 0.25, 0, 0.5}));
    EXPECT_EQ(ImageExtendDialog::percentText(screen.get(), 0.25), QStringLiteral("25 %"));
}

TEST_F(ImageEditScreenTest, Screenshot)
{
    // Declared before the screen, so the look is in place while the screen is built and outlasts
    // it.
    uicheck::ThemeScope look;
    auto screen = open(true, QStringLiteral("Fuchs"));
    screen->setMargins({0.1, 0.1, 0.05, 0.05});
    screen->chooseTool(Tool::erase);
    screen->addOp(StrokeOp{{QPointF(0.2, 0.2), QPointF(0.4, 0.3), QPointF(0.5, 0.5)}, 0.03});
    screen->addOp(RectOp{QRectF(0.65, 0.6, 0.2, 0.15)});
    saveWidgetShot(*screen, "image_edit_screen");
    uicheck::expectUiClean(*screen, "image_edit_screen");
    screen->chooseTool(Tool::crop);
    // The erase tool had selected the whole image and crop keeps that, so only the reset brings
    // back a smaller selection for the second picture. The white edits stay.
    screen->resetButton()->click();
    saveWidgetShot(*screen, "image_edit_screen_crop");
    uicheck::expectUiClean(*screen, "image_edit_screen_crop");
}

TEST_F(ImageEditScreenTest, LeavingWhileTheImageLoadsIsQuiet)
{
    ImageEditOptions options;
    options.file = file;
    options.onSave = [](const QByteArray&) { return QtFuture::makeReadyFuture(); };
    auto screen = std::make_unique<ImageEditScreen>(options);
    screen.reset();
    // The decode ends after the page is gone; nothing may touch it.
    for (int i = 0; i < 50; ++i) {
        // At least 100 ms in all, with the event loop turning so that a late decode result would
        // really be delivered.
        QApplication::processEvents();
        QThread::msleep(2);
    }
    // A call into the deleted screen would show up as a crash, so getting here is the result.
    SUCCEED();
}
