/*
 * Takes one photo with the first available camera in a dialog and hands back the path of the
 * picture. capturePhoto opens the dialog, whose constructor starts the camera; the controller sits
 * in m_starting until initialisation ends and then moves to m_camera, or is dropped on an error.
 * showState derives the visible page and the shutter from these members, so it must run after each
 * change to them. The camera answers through callbacks that may arrive after the dialog has gone,
 * so they check a QPointer first.
 */
#include "screens/camera/camera_capture_screen.h"

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_scope.h"
#include "widgets/snack_bar.h"
#include "theme/font_sizes.h"

#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Falls back to German when the lookup throws a logic_error, while other exceptions pass through.
// The fallback is created once and kept, so the returned reference stays valid.
const AppLocalizations& cameraTexts(const QWidget* w)
{
    try {
        return AppLocalizations::of(w);
    } catch (const std::logic_error&) {
        static const std::unique_ptr<AppLocalizations> german = lookupAppLocalizations(QStringLiteral("de"));
        return *german;
    }
}

QWidget* busyIndicator(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    // Equal limits of zero make the bar show endless motion instead of a percentage, as the
    // start-up time is unknown.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    return bar;
}

} // namespace

CameraCaptureScreen::CameraCaptureScreen(CameraLayer& layer, const CameraDescription& camera, QWidget* parent)
    : QDialog(parent), m_layer(layer)
{
    const AppLocalizations& l = cameraTexts(parent ? parent : this);
    setWindowTitle(l.cameraTakePhotoTitle());
    auto* root = new QVBoxLayout(this);
    auto* title = new QLabel(l.cameraTakePhotoTitle(), this);
    title->setObjectName(QStringLiteral("screenTitle"));
    QFont f = title->font();
    f = uifont::scaled(f, 1.4);
    f.setBold(true);
    title->setFont(f);
    root->addWidget(title);

    auto* bodyHost = new QWidget(this);
    m_body = new QStackedLayout(bodyHost);
    auto* spinnerHost = new QWidget(bodyHost);
    auto* spinnerLayout = new QVBoxLayout(spinnerHost);
    m_spinner = busyIndicator(spinnerHost);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // Has to remain the first page, since showState selects the spinner by index 0.
    m_body->addWidget(spinnerHost);
    m_errorLabel = new QLabel(bodyHost);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(24, 24, 24, 24);
    m_body->addWidget(m_errorLabel);
    root->addWidget(bodyHost, 1);

    m_shutter = new QToolButton(this);
    m_shutter->setToolTip(l.cameraShutter());
    m_shutter->setIcon(QIcon::fromTheme(QStringLiteral("camera-photo"), style()->standardIcon(QStyle::SP_DialogApplyButton)));
    m_shutter->setIconSize(QSize(36, 36));
    m_shutter->setFixedSize(72, 72);
    // Half of the fixed 72 px size as radius makes the button round.
    m_shutter->setStyleSheet(QStringLiteral("QToolButton { border-radius: 36px; background: palette(highlight); }"
                                            "QToolButton:disabled { background: palette(mid); }"));
    connect(m_shutter, &QToolButton::clicked, this, &CameraCaptureScreen::capture);
    root->addWidget(m_shutter, 0, Qt::AlignHCenter);
    resize(960, 640);

    // Opening must come before initCamera, which uses m_starting. The start comes last, so its
    // callback finds every widget built.
    m_starting = m_layer.open(camera);
    showState();
    initCamera();
}

CameraCaptureScreen::~CameraCaptureScreen()
{
    // An open camera is closed without waiting. One still starting lives on
    // until its start has finished; its callback then closes and frees it.
    if (m_camera)
        m_camera->close();
    if (m_starting)
        (void)m_starting.release();
}

// Ends in one of three ways: the dialog is gone and the callback frees the controller itself, the
// start failed and the message is kept, or the controller becomes the active camera with a
// preview.
void CameraCaptureScreen::initCamera()
{
    QPointer<CameraCaptureScreen> self(this);
    CameraController* controller = m_starting.get();
    controller->initialize([self, controller](std::optional<QString> error) {
        if (!self) {
            controller->close();
            controller->deleteLater();
            return;
        }
        if (error) {
            controller->close();
            self->m_error = *error;
            // Ownership is released and deletion deferred because this code runs inside a callback
            // of that very controller.
            self->m_starting.release()->deleteLater();
        } else {
            // The move empties m_starting, so the destructor then closes the active camera and has
            // nothing left to release.
            self->m_camera = std::move(self->m_starting);
            self->m_preview = self->m_camera->createPreview(self);
            self->m_body->addWidget(self->m_preview);
        }
        self->showState();
    });
}

// An error outranks the preview, and the spinner covers everything else. The shutter appears only
// with a running camera and is disabled while a picture is being taken.
void CameraCaptureScreen::showState()
{
    const AppLocalizations& l = cameraTexts(this);
    if (m_error) {
        m_errorLabel->setText(l.cameraStartFailed(*m_error));
        m_body->setCurrentWidget(m_errorLabel);
    } else if (m_camera && m_preview) {
        m_body->setCurrentWidget(m_preview);
    } else {
        m_body->setCurrentIndex(0);
    }
    m_shutter->setVisible(m_camera != nullptr);
    m_shutter->setEnabled(!m_taking);
}

void CameraCaptureScreen::capture()
{
    if (!m_camera || m_taking)
        return;
    // Blocks a second shot until the answer arrives. It is reset only on failure, since success
    // closes the dialog.
    m_taking = true;
    showState();
    QPointer<CameraCaptureScreen> self(this);
    m_camera->takePicture([self](std::optional<QString> path, const QString& error) {
        if (!self)
            return;
        if (path) {
            // Must be stored before accept, whose finished signal makes capturePhoto's handler
            // read the path.
            self->m_photo = *path;
            self->accept();
            return;
        }
        self->m_taking = false;
        self->showState();
        showSnack(self, cameraTexts(self).cameraCaptureFailed(error));
    });
}

// Only lists the cameras without opening one. A standard exception from the layer counts as having
// no camera.
bool CameraCapture::isCameraAvailable(CameraLayer& layer)
{
    try {
        return !layer.cameras().isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

// Calls done at once with no value if listing fails or finds nothing, otherwise later when the
// dialog finishes. An empty done is allowed.
void CameraCapture::capturePhoto(QWidget* context, std::function<void(std::optional<QString>)> done,
                                 CameraLayer& layer)
{
    const auto answer = [&done](std::optional<QString> photo) {
        if (done)
            done(std::move(photo));
    };
    QList<CameraDescription> cameras;
    try {
        cameras = layer.cameras();
    } catch (const std::exception&) {
        answer(std::nullopt);
        return;
    }
    if (cameras.isEmpty()) {
        answer(std::nullopt);
        return;
    }
    // The screen closes its camera when it goes, right after it has answered.
    auto* screen = new CameraCaptureScreen(layer, cameras.front(), context ? context->window() : nullptr);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->setWindowState(screen->windowState() | Qt::WindowMaximized);
    // As the connection's context, the calling widget cancels the answer when it is destroyed, so
    // done never runs for a caller that has gone.
    QObject* guard = context ? static_cast<QObject*>(context) : screen;
    QObject::connect(screen, &QDialog::finished, guard, [screen, done = std::move(done)](int code) {
        // The path is read while the dialog still exists, and a dialog closed without a photo
        // gives no value.
        if (done)
            done(code == QDialog::Accepted ? screen->photoPath() : std::nullopt);
    });
    // Returns immediately, so the answer comes only through the finished signal.
    screen->open();
}

#include "moc_camera_capture_screen.cpp"
