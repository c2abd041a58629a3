#pragma once

#include "screens/camera/camera_layer.h"

/// An opened camera as the module "bilvaro_camera" drives it (Qt
/// Multimedia): CameraController's work without its QObject, which stays in
/// the program. Callbacks run on the UI thread and never after the device
/// is gone.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;
    virtual void initialize(CameraController::Done done) = 0;
    virtual QWidget* createPreview(QWidget* parent) = 0;
    virtual void takePicture(CameraController::Taken taken) = 0;
    virtual void close() = 0;
    virtual void setFrameHandler(std::function<void(const QImage& frame)> handler) = 0;
};

/// The module's cameras; it lives as long as the process.
class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    virtual QList<CameraDescription> cameras() = 0;
    /// A new device the caller owns.
    virtual CameraDevice* open(const CameraDescription& camera) = 0;
};

/// The module's one exported function.
using CameraBackendEntry = CameraBackend* (*)();
inline constexpr const char* kCameraModule = "bilvaro_camera";
inline constexpr const char* kCameraBackendEntry = "bilvaroCameraBackend";
