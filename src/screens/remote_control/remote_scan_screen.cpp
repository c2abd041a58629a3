/*
 * Shows the live picture of the first camera in a dialog and searches its frames for a QR code.
 * The constructor builds the bar and a stack of message label and preview, then opens the camera
 * and hands it two callbacks: frames go to offerFrame, a failed start to showMessage. The first
 * code with text is stored in m_result before the dialog accepts, and scanRemoteCode passes it on
 * when the dialog finishes.
 */
#include "screens/remote_control/remote_scan_screen.h"

#include "services/remote/qr_code_reader.h"
#include "theme/material_icons.h"
#include "widgets/widget_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Widest frame searched, in pixels: 1920 x 1080 is scaled to 960 x 540, a narrower frame stays as
// it is.
constexpr int kScanFrameWidth = 960;

} // namespace

RemoteScanScreen::RemoteScanScreen(CameraLayer& layer, QWidget* parent) : QDialog(parent), m_layer(layer)
{
    const AppLocalizations& t = uiTexts(parent ? parent : static_cast<QWidget*>(this));
    setObjectName(QStringLiteral("remoteScanScreen"));
    setWindowTitle(t.remoteScanTitle());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // App bar: back (leaves without a code) and the title.
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 8, 16, 8);
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("remoteScanBack"));
    back->setAutoRaise(true);
    back->setToolTip(t.remoteCtrlPrev());
    back->setIcon(materialicons::icon(QStringLiteral("arrow_back"), uicolor::text(this), 22));
    if (back->icon().isNull())
        back->setText(QStringLiteral("←"));
    connect(back, &QToolButton::clicked, this, &QDialog::reject);
    bar->addWidget(back);
    bar->addWidget(dialogHeading(t.remoteScanTitle(), this), 1);
    root->addLayout(bar);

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
    // A failed camera listing ends like an empty one: the message shows and m_camera stays null.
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
    // The callbacks hold a guarded pointer, so a call after the dialog is gone does nothing.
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
    // Null when no camera was found.
    if (m_camera) {
        m_camera->setFrameHandler({});
        m_camera->close();
    }
}

void RemoteScanScreen::offerFrame(const QImage& frame)
{
    // A stored result ends the search, so a later frame can neither replace it nor accept twice.
    if (m_result || frame.isNull())
        return;
    // Live frames come many a second; a smaller copy reads as well and keeps
    // the picture fluid.
    const QImage sample = frame.width() > kScanFrameWidth
                              ? frame.scaledToWidth(kScanFrameWidth, Qt::SmoothTransformation)
                              : frame;
    for (const QString& text : readQrCodeTexts(sample)) {
        if (text.isEmpty())
            continue;
        // Upper case comes first so that a lower-case prefix is removed too: "nuvik-remote:ab12"
        // becomes "AB12".
        QString code = text.toUpper();
        code.remove(QStringLiteral("NUVIK-REMOTE:"));
        m_result = code;
        accept();
        return;
    }
}

QString RemoteScanScreen::message() const
{
    // The label also holds the hint while the preview is in front, so its text counts only when it
    // is the current page.
    return m_body->currentWidget() == m_message ? m_message->text() : QString();
}

void RemoteScanScreen::showMessage(const QString& text)
{
    m_message->setText(text);
    m_body->setCurrentWidget(m_message);
}

void scanRemoteCode(QWidget* parent, CameraLayer& layer, std::function<void(std::optional<QString>)> done)
{
    auto* screen = new RemoteScanScreen(layer, parent);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    if (QWidget* window = parent ? parent->window() : nullptr)
        screen->resize(window->size());
    // Deletion on close is deferred, so the screen still exists here to be asked for its result.
    QObject::connect(screen, &QDialog::finished, screen, [screen, done = std::move(done)](int code) {
        done(code == QDialog::Accepted ? screen->result() : std::nullopt);
    });
    screen->open();
}

#include "moc_remote_scan_screen.cpp"
