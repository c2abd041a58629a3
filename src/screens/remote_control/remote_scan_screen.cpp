#include "screens/remote_control/remote_scan_screen.h"

#include "services/remote/qr_code_reader.h"
#include "widgets/widget_texts.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <stdexcept>

RemoteScanScreen::RemoteScanScreen(CameraLayer& layer, QWidget* parent) : QDialog(parent), m_layer(layer)
{
    const AppLocalizations& t = uiTexts(parent ? parent : static_cast<QWidget*>(this));
    setObjectName(QStringLiteral("remoteScanScreen"));
    setWindowTitle(t.remoteScanTitle());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* title = dialogHeading(t.remoteScanTitle(), this);
    title->setContentsMargins(16, 12, 16, 12);
    root->addWidget(title);

    auto* host = new QWidget(this);
    m_body = new QStackedLayout(host);
    m_message = new QLabel(host);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(24, 24, 24, 24);
    m_body->addWidget(m_message);
    root->addWidget(host, 1);
    resize(720, 560);

    QList<CameraDescription> cameras;
    try {
        cameras = m_layer.cameras();
    } catch (const std::exception&) {
        cameras.clear();
    }
    if (cameras.isEmpty()) {
        showMessage(t.remoteScanNoCamera());
        return;
    }
    m_camera = m_layer.open(cameras.front());
    m_message->setText(t.remoteScanHint());
    m_preview = m_camera->createPreview(host);
    m_body->addWidget(m_preview);
    m_body->setCurrentWidget(m_preview);
    QPointer<RemoteScanScreen> self(this);
    m_camera->setFrameHandler([self](const QImage& frame) {
        if (self)
            self->offerFrame(frame);
    });
    m_camera->initialize([self](std::optional<QString> error) {
        if (self && error)
            self->showMessage(uiTexts(self).cameraStartFailed(*error));
    });
}

RemoteScanScreen::~RemoteScanScreen()
{
    if (m_camera) {
        m_camera->setFrameHandler({});
        m_camera->close();
    }
}

void RemoteScanScreen::offerFrame(const QImage& frame)
{
    if (m_result || frame.isNull())
        return;
    for (const QString& text : readQrCodeTexts(frame)) {
        if (text.isEmpty())
            continue;
        QString code = text.toUpper();
        code.remove(QStringLiteral("NUVIK-REMOTE:"));
        m_result = code;
        accept();
        return;
    }
}

QString RemoteScanScreen::message() const
{
    return m_body->currentWidget() == m_message ? m_message->text() : QString();
}

void RemoteScanScreen::showMessage(const QString& text)
{
    m_message->setText(text);
    m_body->setCurrentWidget(m_message);
}

std::optional<QString> scanRemoteCode(QWidget* parent, CameraLayer& layer)
{
    RemoteScanScreen screen(layer, parent);
    if (QWidget* window = parent ? parent->window() : nullptr)
        screen.resize(window->size());
    if (screen.exec() != QDialog::Accepted)
        return std::nullopt;
    return screen.result();
}
