#pragma once

#include "screens/camera/camera_layer.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QToolButton;

/// A full-window page with the camera's live preview and a shutter; ends
/// with the photo's path, or without one when the user leaves.
class CameraCaptureScreen : public QDialog {
    Q_OBJECT
public:
    CameraCaptureScreen(CameraLayer& layer, const CameraDescription& camera, QWidget* parent = nullptr);
    ~CameraCaptureScreen() override;

    /// The photo file after the screen closed with one.
    std::optional<QString> photoPath() const { return m_photo; }
    bool isTaking() const { return m_taking; }
    bool hasCamera() const { return m_camera != nullptr; }
    std::optional<QString> startError() const { return m_error; }
    QToolButton* shutterButton() const { return m_shutter; }
    QLabel* errorLabel() const { return m_errorLabel; }

    /// The shutter: one picture at a time.
    void capture();

private:
    void initCamera();
    void showState();

    CameraLayer& m_layer;
    std::unique_ptr<CameraController> m_starting;
    std::unique_ptr<CameraController> m_camera;
    std::optional<QString> m_error;
    std::optional<QString> m_photo;
    bool m_taking = false;
    QStackedLayout* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_preview = nullptr;
    QToolButton* m_shutter = nullptr;
};

/// Entry points for screens that offer a photo.
namespace CameraCapture {
/// True when the layer lists at least one camera.
bool isCameraAvailable(CameraLayer& layer = CameraLayer::system());
/// Opens the screen with the first camera and returns at once; `done` gets
/// the photo's path, or nothing, once the screen closes (at once when there
/// is no camera). Nothing is called when `context` is gone by then.
void capturePhoto(QWidget* context, std::function<void(std::optional<QString>)> done,
                  CameraLayer& layer = CameraLayer::system());
} // namespace CameraCapture
