#include "screens/camera/camera_layer.h"

#include "screens/camera/camera_device.h"
#include "utils/loadable_module.h"

#include <QWidget>

#include <mutex>
#include <stdexcept>

namespace {

/// The module's cameras (Qt Multimedia), loaded when a camera is first
/// listed or opened; null when the module is missing, with the reason.
CameraBackend* cameraBackend(QString* failure)
{
    static std::once_flag once;
    static CameraBackend* backend = nullptr;
    static QString reason;
    std::call_once(once, [] {
        const auto entry = reinterpret_cast<CameraBackendEntry>(
            loadablemodule::entry(QString::fromLatin1(kCameraModule), kCameraBackendEntry, &reason));
        // The screens put the reason into their own message.
        backend = entry ? entry() : nullptr;
    });
    if (!backend && failure)
        *failure = reason;
    return backend;
}

/// The controller the screens hold, around the module's device (or, with
/// the module missing, one that reports why nothing works).
class ModuleCameraController final : public CameraController {
public:
    ModuleCameraController(std::unique_ptr<CameraDevice> device, QString failure)
        : m_device(std::move(device)), m_failure(std::move(failure))
    {
    }

    void initialize(Done done) override
    {
        if (m_device)
            m_device->initialize(std::move(done));
        else
            done(m_failure);
    }

    QWidget* createPreview(QWidget* parent) override
    {
        return m_device ? m_device->createPreview(parent) : new QWidget(parent);
    }

    void takePicture(Taken taken) override
    {
        if (m_device)
            m_device->takePicture(std::move(taken));
        else
            taken(std::nullopt, m_failure);
    }

    void close() override
    {
        if (m_device)
            m_device->close();
    }

    void setFrameHandler(std::function<void(const QImage&)> handler) override
    {
        if (m_device)
            m_device->setFrameHandler(std::move(handler));
    }

private:
    std::unique_ptr<CameraDevice> m_device;
    QString m_failure;
};

class QtCameraLayer : public CameraLayer {
public:
    QList<CameraDescription> cameras() override
    {
        QString failure;
        CameraBackend* backend = cameraBackend(&failure);
        if (!backend)
            throw std::runtime_error(failure.toStdString());
        return backend->cameras();
    }

    std::unique_ptr<CameraController> open(const CameraDescription& camera) override
    {
        QString failure;
        CameraBackend* backend = cameraBackend(&failure);
        std::unique_ptr<CameraDevice> device(backend ? backend->open(camera) : nullptr);
        return std::make_unique<ModuleCameraController>(std::move(device), failure);
    }
};

} // namespace

CameraLayer& CameraLayer::system()
{
    static QtCameraLayer layer;
    return layer;
}
