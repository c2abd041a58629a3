#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QImage;
class QWidget;

/// One camera the layer lists.
struct CameraDescription {
    QString id;
    QString name;
};

/// An opened camera: start it, show its preview, take stills into files.
/// Callbacks run on the UI thread; none runs after the controller is gone.
class CameraController : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString> error)>;
    using Taken = std::function<void(std::optional<QString> path, QString error)>;

    /// Starts the camera (about 720p, no audio).
    virtual void initialize(Done done) = 0;
    /// A live preview for `parent`.
    virtual QWidget* createPreview(QWidget* parent) = 0;
    virtual void takePicture(Taken taken) = 0;
    /// Stops the camera; safe to call more than once.
    virtual void close() = 0;
    /// Hands every frame of the live preview to `handler` (UI thread), for
    /// code scanners; a camera without a frame stream never calls it.
    virtual void setFrameHandler(std::function<void(const QImage& frame)> handler) { Q_UNUSED(handler); }
};

/// The platform's cameras, behind an interface so screens can be tested.
class CameraLayer {
public:
    virtual ~CameraLayer() = default;
    /// Throws std::runtime_error when the list cannot be read.
    virtual QList<CameraDescription> cameras() = 0;
    virtual std::unique_ptr<CameraController> open(const CameraDescription& camera) = 0;

    /// Qt Multimedia; one per process.
    static CameraLayer& system();
};
