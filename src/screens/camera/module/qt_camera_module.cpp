// The cameras through Qt Multimedia, built as a module of its own (see
// src/CMakeLists.txt): Qt Multimedia is loaded only when a camera is first
// listed. It links nothing of the program.
#include "screens/camera/camera_device.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QStandardPaths>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <climits>
#include <cmath>

namespace {

/// Qt Multimedia behind the camera layer.
class QtCameraDevice final : public CameraDevice {
public:
    explicit QtCameraDevice(const QCameraDevice& device) : m_camera(device), m_capture()
    {
        // Closest format to 1280 × 720: enough for a page photo, light on USB.
        QCameraFormat best;
        int bestScore = INT_MAX;
        // The score adds the distances in width and height: 1920 × 1080 gives 640 + 360 = 1000 and
        // 640 × 480 gives 640 + 240 = 880, so of these two the smaller wins. Of equal scores the
        // first listed stays.
        for (const QCameraFormat& f : device.videoFormats()) {
            const int score = std::abs(f.resolution().width() - 1280) + std::abs(f.resolution().height() - 720);
            if (score < bestScore) {
                bestScore = score;
                best = f;
            }
        }
        // With no formats listed, best is still null and the camera keeps its default.
        if (!best.isNull())
            m_camera.setCameraFormat(best);
        m_session.setCamera(&m_camera);
        m_session.setImageCapture(&m_capture);
    }

    void initialize(CameraController::Done done) override
    {
        // Both handlers share this flag, so done runs at most once, for whichever comes first: the
        // camera turning active or an error. Later errors are not passed on here.
        auto fired = std::make_shared<bool>(false);
        QObject::connect(&m_camera, &QCamera::activeChanged, &m_camera, [done, fired](bool active) {
            if (active && !*fired) {
                *fired = true;
                done(std::nullopt);
            }
        });
        QObject::connect(&m_camera, &QCamera::errorOccurred, &m_camera, [done, fired](QCamera::Error, const QString& text) {
            if (!*fired) {
                *fired = true;
                done(text);
            }
        });
        // Started after both connections, so a signal sent from within start() is not missed.
        m_camera.start();
    }

    QWidget* createPreview(QWidget* parent) override
    {
        auto* view = new QVideoWidget(parent);
        m_session.setVideoOutput(view);
        // The frames the preview shows also go to a scanner, when one listens.
        if (QVideoSink* sink = view->videoSink()) {
            // The handler is looked up at each frame, so it may be set before or after the preview
            // is made. Without one, the conversion to QImage is skipped.
            QObject::connect(sink, &QVideoSink::videoFrameChanged, &m_camera, [this](const QVideoFrame& frame) {
                if (m_frameHandler && frame.isValid())
                    m_frameHandler(frame.toImage());
            });
        }
        return view;
    }

    // Each call makes its own pair of connections and uses the request id to recognise its answer.
    // The first matching signal removes both connections before taken runs, so one call gets one
    // answer.
    void takePicture(CameraController::Taken taken) override
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        const QString path = QDir(folder).filePath(
            QStringLiteral("bilvaro_photo_%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
        auto pending = std::make_shared<int>(-1);
        auto conn = std::make_shared<QList<QMetaObject::Connection>>();
        auto finish = [conn] {
            for (const auto& c : *conn)
                QObject::disconnect(c);
        };
        conn->append(QObject::connect(&m_capture, &QImageCapture::imageSaved, &m_capture,
                             [taken, pending, finish](int id, const QString& file) {
                                 if (id != *pending)
                                     return;
                                 finish();
                                 taken(file, QString());
                             }));
        conn->append(QObject::connect(&m_capture, &QImageCapture::errorOccurred, &m_capture,
                             [taken, pending, finish](int id, QImageCapture::Error, const QString& text) {
                                 // An error may arrive while captureToFile() is still running and
                                 // *pending is still -1. Id -1 also marks an error without a
                                 // started request, which counts as this call's failure.
                                 if (id != *pending && id != -1)
                                     return;
                                 finish();
                                 taken(std::nullopt, text);
                             }));
        *pending = m_capture.captureToFile(path);
    }

    void close() override { m_camera.stop(); }

    void setFrameHandler(std::function<void(const QImage&)> handler) override { m_frameHandler = std::move(handler); }

private:
    std::function<void(const QImage&)> m_frameHandler;
    QCamera m_camera;
    QImageCapture m_capture;
    // Declared last so that it is destroyed first, while the camera and the capture it points to
    // still exist.
    QMediaCaptureSession m_session;
};

class QtCameraBackend final : public CameraBackend {
public:
    QList<CameraDescription> cameras() override
    {
        QList<CameraDescription> out;
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            out.append({QString::fromUtf8(d.id()), d.description()});
        return out;
    }

    CameraDevice* open(const CameraDescription& camera) override
    {
        // Ids are converted as in cameras(), so an entry from that list matches while its device
        // is present; otherwise the default input is opened.
        for (const QCameraDevice& d : QMediaDevices::videoInputs())
            if (QString::fromUtf8(d.id()) == camera.id)
                return new QtCameraDevice(d);
        return new QtCameraDevice(QMediaDevices::defaultVideoInput());
    }
};

} // namespace

// C linkage keeps the name unmangled, so it can be looked up as the text in kCameraBackendEntry.
// The static object stays the module's own: callers share it and must not delete it.
extern "C" Q_DECL_EXPORT CameraBackend* bilvaroCameraBackend()
{
    static QtCameraBackend backend;
    return &backend;
}
