/*
 * Shapes one borrowed QWidget first as a splash and then as the main window, and keeps its
 * geometry in a small JSON file. Control runs from setWindow through showSplash and revealSplash
 * to restoreMainWindow, which reads the file and then turns on tracking. From there the event
 * filter leads moves, resizes and state changes to a delayed save, and a close request to an
 * immediate one. Loading and saving share WindowStateData, whose fromJson decides which stored
 * values are still usable.
 */
#include "app/window_state_service.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr double maxSide = 16000;
constexpr double minPosition = -8000;
constexpr double maxPosition = 16000;

/// A present member that is not a number makes the whole file unreadable.
bool readNumber(const Json& object, const char* key, std::optional<double>& out, bool& wrongType)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return false;
    if (!it->is_number()) {
        wrongType = true;
        return false;
    }
    out = it->get<double>();
    return true;
}

} // namespace

Json WindowStateData::toJson() const
{
    Json out = Json::object();
    if (bounds) {
        out["x"] = bounds->x();
        out["y"] = bounds->y();
        out["width"] = bounds->width();
        out["height"] = bounds->height();
    }
    out["isMaximized"] = isMaximized;
    return out;
}

// All four numbers are read before wrongType is checked, so one wrong type rejects the whole
// object, while a missing or null member only costs the bounds. A stored width of 600 drops the
// bounds too, and the result then survives only if isMaximized is true. The size limits are
// inclusive, the position limits exclusive: a width of 640 passes, an x of -8000 does not.
std::optional<WindowStateData> WindowStateData::fromJson(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    std::optional<double> x, y, w, h;
    bool wrongType = false;
    readNumber(object, "x", x, wrongType);
    readNumber(object, "y", y, wrongType);
    readNumber(object, "width", w, wrongType);
    readNumber(object, "height", h, wrongType);
    WindowStateData data;
    if (const auto it = object.find("isMaximized"); it != object.end() && !it->is_null()) {
        if (!it->is_boolean())
            return std::nullopt;
        data.isMaximized = it->get<bool>();
    }
    if (wrongType)
        return std::nullopt;
    // Stored sizes stay plausible from 640 × 480; the window's own minimum
    // then grows a smaller one.
    if (x && y && w && h && *w >= 640 && *w <= maxSide && *h >= 480 && *h <= maxSide && *x > minPosition
        && *x < maxPosition && *y > minPosition && *y < maxPosition) {
        data.bounds = QRectF(*x, *y, *w, *h);
    }
    if (!data.bounds && !data.isMaximized)
        return std::nullopt;
    return data;
}

// A display 1920 wide gives 768, and with the fallback aspect a height of 658. A width of 1000
// would give 400 and is raised to 420; 2560 would give 1024 and is cut to 900.
QSize splashSizeFor(const std::optional<QRect>& available, double aspect)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values;
    // the division below needs a positive, finite aspect.
    if (!(aspect > 0) || !std::isfinite(aspect))
        aspect = 969.0 / 830.0;
    double width = 540;
    if (available && available->width() > 0)
        width = std::clamp(available->width() * 0.4, 420.0, 900.0);
    return QSize(qRound(width), qRound(width / aspect));
}

WindowStateService::WindowStateService(QString folder, TimerSource& timers, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_timers(timers)
{
}

WindowStateService::~WindowStateService() = default;

void WindowStateService::setWindow(QWidget* window)
{
    // The old window must lose the filter, or its events would still reach this object. Tracking
    // ends here even when the same window is set again, until resumeTracking() is called.
    if (m_window && m_tracking)
        m_window->removeEventFilter(this);
    m_window = window;
    m_tracking = false;
}

// Empty when no folder was given and the platform names none; load() then reports nothing stored
// and save() writes nothing.
QString WindowStateService::filePath() const
{
    const QString folder = m_folder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : m_folder;
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(fileName);
}

void WindowStateService::showSplash(double aspect)
{
    if (!m_window)
        return;
    std::optional<QRect> available;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        available = visible.isValid() && visible.width() > 0 ? visible : screen->geometry();
    }
    const QSize size = splashSizeFor(available, aspect);

    QWidget* w = m_window;
    w->hide();
    // Clears a maximised or full-screen state, which would otherwise compete with the fixed splash
    // size.
    w->setWindowState(Qt::WindowNoState);
    w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setAttribute(Qt::WA_TranslucentBackground, false);
    QPalette white = w->palette();
    white.setColor(QPalette::Window, Qt::white);
    w->setPalette(white);
    w->setAutoFillBackground(true);
    w->setWindowTitle(windowTitle);
    w->setFixedSize(size);
    centerOnPrimaryDisplay(size);
}

void WindowStateService::revealSplash()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void WindowStateService::restoreMainWindow()
{
    if (!m_window)
        return;
    // Only the size and the maximised flag are taken from the file; the stored position is not
    // used, since the window is centred again.
    const std::optional<WindowStateData> stored = load();
    QSize size = defaultSize;
    if (stored && stored->bounds)
        size = stored->bounds->size().toSize();

    QWidget* w = m_window;
    w->hide();
    w->setWindowFlags(Qt::Window);
    // The splash's white page gives way to the theme's colours.
    w->setPalette(QPalette());
    // The splash's setFixedSize() pinned both limits, so both are replaced before resize(), which
    // would otherwise be held to the splash size. A stored 640 × 480 is accepted by fromJson() but
    // grows to this minimum.
    w->setMinimumSize(minimumSize);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(size);
    w->setWindowTitle(windowTitle);
    centerOnPrimaryDisplay(size);
    // Set after the normal size and position, so that leaving the maximised state has a normal
    // geometry to return to.
    if (stored && stored->isMaximized)
        w->setWindowState(Qt::WindowMaximized);
    w->show();
    w->raise();
    w->activateWindow();
    resumeTracking();
}

void WindowStateService::resumeTracking()
{
    if (!m_window)
        return;
    if (!m_tracking)
        m_window->installEventFilter(this);
    m_tracking = true;
}

void WindowStateService::centerOnPrimaryDisplay(QSize size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !m_window)
        return;
    QRect visible = screen->availableGeometry();
    if (!visible.isValid() || visible.isEmpty())
        visible = screen->geometry();
    // A visible area of 1920 × 1040 at the origin and a size of 1200 × 800 give the point (360,
    // 120). Adding the area's own x and y keeps the window clear of a taskbar or menu bar at the
    // left or top.
    const QPoint topLeft(visible.x() + (visible.width() - size.width()) / 2,
                         visible.y() + (visible.height() - size.height()) / 2);
    m_window->move(topLeft);
}

// Only observes: the base class's result is returned, so the window still handles each event
// itself.
bool WindowStateService::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_tracking) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            scheduleSave();
            break;
        case QEvent::Close:
            save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowStateService::scheduleSave()
{
    // Assigning replaces the Timer held for an earlier event, so a drag with many moves leads to
    // one save after the last of them.
    m_pending = m_timers.start(std::chrono::milliseconds(saveDelayMs), false, [this] { save(); });
}

std::optional<WindowStateData> WindowStateService::load() const
{
    const QString path = filePath();
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto parsed = json::tryParseObject(QString::fromUtf8(file.readAll()));
    if (!parsed)
        return std::nullopt;
    return WindowStateData::fromJson(*parsed);
}

void WindowStateService::save()
{
    // Dropped before any early return, so savePending() is false after every save, including one
    // made at once by a close request.
    m_pending.reset();
    if (!m_window)
        return;
    try {
        const Qt::WindowStates state = m_window->windowState();
        const bool maximized = state.testFlag(Qt::WindowMaximized);
        WindowStateData data;
        data.isMaximized = maximized;
        // Only a normal window's geometry is worth remembering. In the other states the bounds
        // already on file are carried over: a window saved at 1200 × 800 and then maximised keeps
        // those bounds beside isMaximized = true.
        if (!maximized && !state.testFlag(Qt::WindowMinimized) && !state.testFlag(Qt::WindowFullScreen)) {
            data.bounds = QRectF(m_window->geometry());
        } else if (const auto stored = load()) {
            data.bounds = stored->bounds;
        }
        const QString path = filePath();
        if (path.isEmpty())
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and replaces the target in commit(), so an
        // interrupted write leaves the previous state readable.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(json::dumpUtf8(data.toJson()).c_str());
        file.commit();
    } catch (...) {
        // A failed save is retried by the next move or resize.
    }
}

#include "moc_window_state_service.cpp"
