#pragma once

#include "screens/camera/camera_layer.h"

#include <QDialog>
#include <QImage>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

/// "QR-Code scannen": the live picture of the first camera; every frame is
/// searched for QR codes and the first code with text closes the screen
/// with that text, upper-cased and without "NUVIK-REMOTE:".
class RemoteScanScreen : public QDialog {
    Q_OBJECT
public:
    RemoteScanScreen(CameraLayer& layer, QWidget* parent = nullptr);
    ~RemoteScanScreen() override;

    /// The code text after the screen closed with one.
    const std::optional<QString>& result() const { return m_result; }
    /// Searches one camera frame; closes the screen when a code has text.
    void offerFrame(const QImage& frame);
    /// The message shown instead of the picture (no camera, start failed); empty otherwise.
    QString message() const;

private:
    void showMessage(const QString& text);

    CameraLayer& m_layer;
    std::unique_ptr<CameraController> m_camera;
    std::optional<QString> m_result;
    QStackedLayout* m_body = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_preview = nullptr;
};

/// Opens the scan screen over `parent` and returns at once; `done` gets the
/// code text, or none when the user left it.
void scanRemoteCode(QWidget* parent, CameraLayer& layer, std::function<void(std::optional<QString>)> done);
