#pragma once

#include "utils/json.h"
#include "utils/timer_source.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

/// The remembered geometry of the main window, as kept in `window_state.json`.
struct WindowStateData {
    /// Logical pixels; none when no plausible normal bounds are known.
    std::optional<QRectF> bounds;
    bool isMaximized = false;

    /// {x, y, width, height} when bounds are present, and always isMaximized.
    Json toJson() const;
    /// Implausible bounds are dropped (width 640…16000, height 480…16000,
    /// x and y above −8000 and below 16000). None when neither bounds nor
    /// the maximised flag remain, or when a key has the wrong type.
    static std::optional<WindowStateData> fromJson(const Json& object);

    bool operator==(const WindowStateData&) const = default;
};

/// Width of the splash for a display whose visible area is `available`
/// (none when unknown): 40 % of its width within 420…900, else 540; the
/// height follows from `aspect`.
QSize splashSizeFor(const std::optional<QRect>& available, double aspect);

/// The one window of the program: first shaped as the splash, then turned
/// into the main window whose size and maximised state are remembered. While
/// tracking, moves and resizes are saved 500 ms after the last one and a
/// close request is saved at once. The program's entry point owns the one
/// instance; tests build their own over a folder and a manual clock.
class WindowStateService : public QObject {
    Q_OBJECT
public:
    static constexpr int saveDelayMs = 500;
    static constexpr QSize defaultSize{1200, 800};
    /// Below this the editor's three columns and the dialogs no longer fit
    /// with everything reachable.
    static constexpr QSize minimumSize{1024, 700};
    static inline const QString fileName = QStringLiteral("window_state.json");
    static inline const QString windowTitle = QStringLiteral("Bilvaro");

    /// `folder` empty: the application support folder at the time of use.
    explicit WindowStateService(QString folder = {}, TimerSource& timers = TimerSource::system(),
                                QObject* parent = nullptr);
    ~WindowStateService() override;

    /// The window this service shapes and tracks.
    void setWindow(QWidget* window);
    QWidget* window() const { return m_window; }

    /// Frameless, fixed-size, always-on-top and centred, at the splash's
    /// aspect; the window is not shown yet.
    void showSplash(double aspect);
    /// Shows and focuses the window.
    void revealSplash();
    /// Framed, resizable, at the remembered size (1200 × 800 without one),
    /// centred on the primary display, maximised when it was; then tracking.
    void restoreMainWindow();
    void resumeTracking();
    bool isTracking() const { return m_tracking; }

    /// The stored geometry; none when missing or unreadable.
    std::optional<WindowStateData> load() const;
    /// Writes the geometry now; failures are ignored (the next event tries again).
    void save();
    /// Whether a debounced save is waiting.
    bool savePending() const { return m_pending != nullptr; }

    QString filePath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleSave();
    void centerOnPrimaryDisplay(QSize size);

    QString m_folder;
    TimerSource& m_timers;
    QPointer<QWidget> m_window;
    std::unique_ptr<Timer> m_pending;
    bool m_tracking = false;
};
