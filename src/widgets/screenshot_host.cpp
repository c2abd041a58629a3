/*
 * Turns a hotkey press into a PNG on disk: the key check leads to a capture, which picks a name
 * from the shown widgets' titles, draws the content and the dialogs above it into an image,
 * encodes it and writes it under an unused file name. One busy flag spans the whole run, including
 * the short white flash after a successful write, and a single closing step clears it and reports
 * the path. The list of dialogs serves both naming and drawing, so its lowest-first order decides
 * which title wins and which window covers another.
 */
#include "widgets/screenshot_host.h"

#include "services/screenshot/screenshot_controller.h"
#include "utils/timer_source.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"
#include "utils/user_error.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <stdexcept>
#include <unistd.h>

namespace {

const char* const kScreenTitleProperty = "screenTitle";

/// The last shown widget carrying a title, depth first in child order: the
/// shown route of a stack and a panel raised above the others come later.
void collectShotTitle(const QWidget* widget, QString& name)
{
    const QString own = screenTitleOf(widget);
    if (!own.isEmpty())
        name = own;
    // Later finds overwrite `name`, so a titled child beats its parent and a later sibling beats
    // an earlier one. Child windows are skipped because screenName() asks the dialogs separately.
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && !child->isHidden())
            collectShotTitle(child, name);
    }
}

/// The first non-blank plain label text in `widget`, depth first.
QString firstShotLabelText(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->textFormat() != Qt::RichText) {
            const QString text = label->text().trimmed();
            if (!text.isEmpty() && !Qt::mightBeRichText(text))
                return text;
        }
    }
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        const QString text = firstShotLabelText(child);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

/// A dialog's name: its own title, its window title, else its first text.
QString dialogShotName(const QWidget* dialog)
{
    QString name;
    collectShotTitle(dialog, name);
    if (name.isEmpty())
        name = dialog->windowTitle().trimmed();
    if (name.isEmpty())
        name = firstShotLabelText(dialog);
    return name;
}

// Counts the windows from `window` down to `root`: 1 for a dialog opened over the root window, 2
// for one opened over that dialog.
int windowDepthBelow(const QWidget* window, const QWidget* root)
{
    int depth = 0;
    for (const QWidget* w = window; w && w != root; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        ++depth;
    return depth;
}

} // namespace

void setScreenTitle(QWidget* widget, const QString& title)
{
    if (widget)
        widget->setProperty(kScreenTitleProperty, title);
}

QString screenTitleOf(const QWidget* widget)
{
    return widget ? widget->property(kScreenTitleProperty).toString().trimmed() : QString();
}

ScreenshotHost::ScreenshotHost(ScreenshotController& controller, QWidget* child, TimerSource& timers,
                               QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_child(child ? child : new QWidget)
    , m_timers(timers)
{
    m_child->setParent(this);
    // setParent() hides a widget, so the child has to be shown again.
    m_child->show();
    m_flashLayer = new QWidget(this);
    m_flashLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without this fill the layer would not paint the Window colour that setFlash() puts into its
    // palette.
    m_flashLayer->setAutoFillBackground(true);
    m_flashLayer->hide();
    m_keys.emplace([this](QKeyEvent& event) { return handleKey(event); });
}

// Out of line: the timer's type is complete only here.
ScreenshotHost::~ScreenshotHost() = default;

void ScreenshotHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages these two, so both are fitted here to the same rectangle.
    m_child->setGeometry(rect());
    m_flashLayer->setGeometry(rect());
}

bool ScreenshotHost::handleKey(QKeyEvent& event)
{
    // Only the press counts, so holding the combination takes one picture.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    if (!m_controller.ready() || m_controller.recording())
        return false;
    const KeyHandlerList& keys = KeyHandlerList::instance();
    if (!m_controller.matches(keys.isControlPressed(), keys.isAltPressed(), keys.isShiftPressed(),
                              LogicalKey::fromQtKey(event.key())))
        return false;
    // The key counts as taken even when capture() returns at once because an earlier picture is
    // still in progress.
    capture();
    return true;
}

QString ScreenshotHost::screenName() const
{
    QString name;
    collectShotTitle(m_child, name);
    const QList<QWidget*> dialogs = dialogWindows();
    // The list runs from lowest to top-most, so the last dialog with a name wins; one without any
    // leaves the name found so far.
    for (QWidget* dialog : dialogs) {
        const QString own = dialogShotName(dialog);
        if (!own.isEmpty())
            name = own;
    }
    return name.isEmpty() ? QStringLiteral("Screenshot") : name;
}

QList<QWidget*> ScreenshotHost::dialogWindows() const
{
    const QWidget* root = window();
    QList<QWidget*> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == root || !top->isVisible() || !top->parentWidget())
            continue;
        // Only windows opened over this window (directly or over one of its dialogs).
        const QWidget* w = top;
        while (w && w != root)
            w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        if (w == root)
            out.append(top);
    }
    // Nested dialogs lie above the one they were opened from; the active
    // modal dialog is the top-most of all.
    const QWidget* modal = QApplication::activeModalWidget();
    // Returning `bTop` puts the modal window behind all others in the list, whatever its depth;
    // windows of equal depth keep their order from topLevelWidgets().
    std::stable_sort(out.begin(), out.end(), [&](const QWidget* a, const QWidget* b) {
        const bool aTop = a == modal;
        const bool bTop = b == modal;
        if (aTop != bTop)
            return bTop;
        return windowDepthBelow(a, root) < windowDepthBelow(b, root);
    });
    return out;
}

double ScreenshotHost::captureRatio() const
{
    const QWindow* handle = window()->windowHandle();
    const double ratio = handle ? handle->devicePixelRatio() : devicePixelRatioF();
    // A ratio of 1.0 becomes 1.5 and one of 4.0 becomes 3.0, while 2.0 stays as it is.
    return std::clamp(ratio, 1.5, 3.0);
}

QImage ScreenshotHost::render(double ratio) const
{
    // At ratio 2 a host of 800 by 600 gives 1600 by 1200 pixels; with the ratio set on the image,
    // the painter keeps working in the host's logical coordinates.
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The child alone: the flash layer never shows in a picture.
    m_child->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    for (QWidget* dialog : dialogWindows()) {
        // A dialog at global 300,200 over a host at 100,50 is drawn at 200,150; whatever reaches
        // past the host's edges is cut off by the image.
        const QPoint at = dialog->mapToGlobal(QPoint(0, 0)) - origin;
        dialog->render(&painter, at, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    painter.end();
    return image;
}

void ScreenshotHost::capture()
{
    if (m_busy)
        return;
    // Stays set until finish() runs, so every way out from here has to reach finish(), or no later
    // capture would start.
    m_busy = true;
    const AppLocalizations& texts = uiTexts(this);
    QString path;
    try {
        const QString name = screenName();
        QByteArray png;
        {
            // The enclosing block frees the uncompressed picture before the file work begins.
            const QImage image = render(captureRatio());
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            if (!writer.write(image))
                png.clear();
        }
        if (png.isEmpty()) {
            // A failed encoding shows no message; listeners only get the empty path.
            finish({});
            return;
        }
        const QString dir = m_controller.dir().value_or(QString());
        if (!QFileInfo(dir).isDir())
            throw UserError(texts.screenshotNoFolder(QDir::toNativeSeparators(dir)));
        // NewOnly: a file that appeared since the name was chosen is never
        // overwritten; the next free number is taken instead.
        QFile file;
        // If opening fails and the name now exists, another file took it and the next round asks
        // for a fresh name. If it does not exist, the cause is not a name clash, so the loop stops
        // and the error below is raised.
        for (int attempt = 0; attempt < 100; ++attempt) {
            file.setFileName(ScreenshotController::uniqueFile(dir, name));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                break;
            if (!QFileInfo::exists(file.fileName()))
                break;
        }
        if (!file.isOpen())
            throw UserError(texts.screenshotWriteFailed(QDir::toNativeSeparators(file.fileName())));
        // Checked from left to right: all bytes accepted, Qt's buffer handed to the system, then
        // the data forced to disk. A write error may surface only in a later step, so success is
        // claimed after the last one.
        const bool written = file.write(png) == png.size() && file.flush() && ::fsync(file.handle()) == 0;
        file.close();
        if (!written) {
            // A partly written picture is not left behind in the folder.
            QFile::remove(file.fileName());
            throw UserError(texts.screenshotWriteFailed(QDir::toNativeSeparators(file.fileName())));
        }
        path = file.fileName();
    } catch (const std::exception& error) {
        if (isVisible())
            showSnack(this, texts.screenshotFailed(QString::fromStdString(error.what())), SnackKind::error);
        finish({});
        return;
    }
    if (!isVisible()) {
        finish(path);
        return;
    }
    // The picture is already taken, so the flash never shows in it.
    setFlash(0.9);
    // The lambda carries its own copy of `path`, as the local one is gone when the timer fires;
    // the capture stays busy until then.
    m_flashTimer = m_timers.start(std::chrono::milliseconds(130), false, [this, path] {
        setFlash(0);
        if (isVisible())
            showSnack(this, uiTexts(this).screenshotSaved(QFileInfo(path).fileName()), SnackKind::success,
                      std::chrono::milliseconds(1500));
        finish(path);
    });
}

void ScreenshotHost::finish(const QString& path)
{
    // Cleared before the signal, so a directly connected slot already sees busy() as false.
    m_busy = false;
    emit captured(path);
}

void ScreenshotHost::setFlash(double opacity)
{
    m_flash = opacity;
    if (opacity <= 0) {
        m_flashLayer->hide();
        return;
    }
    QPalette palette = m_flashLayer->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, float(opacity)));
    m_flashLayer->setPalette(palette);
    m_flashLayer->setGeometry(rect());
    // Raised on each flash, so the layer covers the child whatever the stacking order has become.
    m_flashLayer->raise();
    m_flashLayer->show();
}

#include "moc_screenshot_host.cpp"
