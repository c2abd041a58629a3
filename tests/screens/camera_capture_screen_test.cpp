/*
 * Drives the photo capture against a fake camera layer, so that starting, taking a picture and
 * failing happen at the moment a test runs the stored callback. FakeLayer builds a FakeController
 * on every open, keeps a raw pointer to the latest one and owns the counter that close() raises,
 * so closes can still be counted once a controller is gone. The tests run no event loop of their
 * own, so they flush deferred deletions by hand with sendPostedEvents before they end or check the
 * final answer.
 */
#include "screens/camera/camera_capture_screen.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

/// A camera that starts and takes pictures when the test says so.
class FakeController : public CameraController {
public:
    // The counter belongs to the layer, so a FakeLayer has to outlive the screens opened on it.
    explicit FakeController(int* closes) : m_closes(closes) {}
    // Keeps the callback instead of running it, which leaves the screen in its starting state. A
    // test later passes nullopt for success or a text for the error.
    void initialize(Done done) override { pendingStart = std::move(done); }
    QWidget* createPreview(QWidget* parent) override
    {
        auto* l = new QLabel(QStringLiteral("Vorschau"), parent);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("background: #335;color: white"));
        return l;
    }
    void takePicture(Taken taken) override
    {
        // Counts requests rather than finished pictures, so a second press that got through would
        // show even though it overwrites the pending callback.
        ++pictures;
        pendingPicture = std::move(taken);
    }
    void close() override { ++*m_closes; }

    Done pendingStart;
    Taken pendingPicture;
    int pictures = 0;

private:
    int* m_closes;
};

class FakeLayer : public CameraLayer {
public:
    QList<CameraDescription> cameras() override
    {
        // Lets a test tell an empty camera list from a listing that throws; both must end as "no
        // camera".
        if (listFails)
            throw std::runtime_error("no bus");
        return list;
    }
    std::unique_ptr<CameraController> open(const CameraDescription& camera) override
    {
        opened << camera.id;
        auto c = std::make_unique<FakeController>(&closes);
        // Taken before ownership moves to the caller. The pointer does not keep the controller
        // alive, and the next open() replaces it.
        last = c.get();
        return c;
    }
    QList<CameraDescription> list{{"cam0", "Erste"}, {"cam1", "Zweite"}};
    bool listFails = false;
    QStringList opened;
    FakeController* last = nullptr;
    int closes = 0;
};

/// The capture's answer; none while it has not answered.
using Answer = std::optional<std::optional<QString>>;

// The outer optional says whether the capture has answered, the inner one whether there is a
// photo. The callback holds the answer by reference, so the variable must live until the capture
// has answered or is gone.
Answer* capture(Answer& answer, FakeLayer& layer, QWidget* context = nullptr)
{
    CameraCapture::capturePhoto(context, [&answer](std::optional<QString> photo) { answer = photo; }, layer);
    return &answer;
}

// Finds the screen among the top-level widgets. The visibility check leaves out one that is closed
// but still waits for its deletion.
CameraCaptureScreen* shownCaptureScreen()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* screen = qobject_cast<CameraCaptureScreen*>(w); screen && screen->isVisible())
            return screen;
    return nullptr;
}

} // namespace

TEST(CameraCapture, AvailabilityAndNoScreenWithoutCamera)
{
    FakeLayer layer;
    EXPECT_TRUE(CameraCapture::isCameraAvailable(layer));
    layer.list.clear();
    EXPECT_FALSE(CameraCapture::isCameraAvailable(layer));
    Answer none;
    // No events run in between, so without a camera the answer has to arrive during the call
    // itself.
    ASSERT_TRUE(capture(none, layer)->has_value());
    EXPECT_EQ(*none, std::nullopt);
    layer.listFails = true;
    EXPECT_FALSE(CameraCapture::isCameraAvailable(layer));
    Answer failed;
    ASSERT_TRUE(capture(failed, layer)->has_value());
    EXPECT_EQ(*failed, std::nullopt);
    EXPECT_TRUE(layer.opened.isEmpty());
}

TEST(CameraCapture, FirstCameraAndDoublePressTakesOnePicture)
{
    FakeLayer layer;
    Answer result;
    capture(result, layer);
    auto* screen = shownCaptureScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(result.has_value()) << "the screen answers once it closes";
    // isVisibleTo looks at the button's own state relative to the screen, so it works even for a
    // screen that is not shown.
    EXPECT_FALSE(screen->shutterButton()->isVisibleTo(screen));
    layer.last->pendingStart(std::nullopt);
    EXPECT_TRUE(screen->shutterButton()->isVisibleTo(screen));
    screen->capture();
    screen->capture();
    EXPECT_EQ(layer.last->pictures, 1);
    EXPECT_FALSE(screen->shutterButton()->isEnabled());
    // A failed picture: the shutter is back for another try.
    layer.last->pendingPicture(std::nullopt, QStringLiteral("Sensor"));
    EXPECT_TRUE(screen->shutterButton()->isEnabled());
    screen->capture();
    EXPECT_EQ(layer.last->pictures, 2);
    // A path with an empty error text is the success case; the call above with nullopt and
    // "Sensor" is the failure.
    layer.last->pendingPicture(QStringLiteral("/tmp/foto.jpg"), QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(layer.opened, QStringList{"cam0"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QStringLiteral("/tmp/foto.jpg"));
    EXPECT_EQ(layer.closes, 1);
}

// Closing without a photo answers none and frees the camera; a caller gone
// meanwhile hears nothing.
TEST(CameraCapture, ClosingAnswersNoneAndAGoneCallerNothing)
{
    FakeLayer layer;
    Answer result;
    capture(result, layer);
    auto* screen = shownCaptureScreen();
    ASSERT_NE(screen, nullptr);
    layer.last->pendingStart(std::nullopt);
    screen->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(layer.closes, 1);
    EXPECT_EQ(shownCaptureScreen(), nullptr);

    QWidget window;
    auto* caller = new QWidget(&window);
    Answer late;
    capture(late, layer, caller);
    screen = shownCaptureScreen();
    ASSERT_NE(screen, nullptr);
    layer.last->pendingStart(std::nullopt);
    // Only the caller goes. The screen must live on, because the picture still arrives below and
    // the camera must be closed a second time (1 + 1 = 2).
    delete caller;
    screen->capture();
    layer.last->pendingPicture(QStringLiteral("/tmp/spaet.jpg"), QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(late.has_value());
    EXPECT_EQ(layer.closes, 2);
}

TEST(CameraCapture, FailedStartShowsTheErrorOnTheScreen)
{
    FakeLayer layer;
    // Built directly, without capturePhoto. The constructor already opens the camera, which is why
    // layer.last can be used on the next line.
    CameraCaptureScreen screen(layer, layer.list.front());
    layer.last->pendingStart(QStringLiteral("Gerät belegt"));
    EXPECT_EQ(screen.startError(), QStringLiteral("Gerät belegt"));
    EXPECT_EQ(screen.errorLabel()->text(), QStringLiteral("Kamera konnte nicht gestartet werden.\nGerät belegt"));
    EXPECT_FALSE(screen.shutterButton()->isVisibleTo(&screen));
    EXPECT_FALSE(screen.hasCamera());
    EXPECT_EQ(layer.closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CameraCapture, ClosedWhileStartingClosesTheCameraOnceStarted)
{
    FakeLayer layer;
    CameraController::Done start;
    {
        CameraCaptureScreen screen(layer, layer.list.front());
        // Copied out because the screen is gone after this block, while its start callback is
        // still to come.
        start = layer.last->pendingStart;
    }
    EXPECT_EQ(layer.closes, 0);
    start(std::nullopt);
    EXPECT_EQ(layer.closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CameraCapture, ScreenshotsOfTheScreen)
{
    // Declared before the screens and so destroyed after them, as their controllers count into it.
    FakeLayer layer;
    const QString out = qEnvironmentVariable("BILVARO_SCREENSHOT_DIR");
    CameraCaptureScreen screen(layer, layer.list.front());
    screen.resize(800, 560);
    screen.show();
    // Without the directory variable no picture is written, but the screens still go through all
    // their states.
    if (!out.isEmpty())
        screen.grab().save(out + "/camera_starting.png");
    layer.last->pendingStart(std::nullopt);
    QApplication::processEvents();
    if (!out.isEmpty())
        screen.grab().save(out + "/camera_ready.png");
    CameraCaptureScreen failed(layer, layer.list.front());
    failed.resize(800, 560);
    failed.show();
    // From here on layer.last is the second screen's controller, so the first start had to be
    // answered before this screen was built.
    layer.last->pendingStart(QStringLiteral("Gerät belegt"));
    QApplication::processEvents();
    if (!out.isEmpty())
        failed.grab().save(out + "/camera_failed.png");
    EXPECT_TRUE(screen.hasCamera());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
