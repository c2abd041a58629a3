#pragma once

#include "widgets/key_handlers.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class ScreenshotController;
class Timer;
class TimerSource;

/// The name a screen or dialog gives its screenshots. Screens and dialogs
/// set it on their top widget; the top-most shown one names the picture.
void setScreenTitle(QWidget* widget, const QString& title);
QString screenTitleOf(const QWidget* widget);

/// Wraps the whole route stack: while the controller is ready its hotkey
/// saves a PNG of the window (with the dialogs open above it, each at its
/// place) into the chosen folder, named after the top-most screen title.
class ScreenshotHost : public QWidget {
    Q_OBJECT
public:
    ScreenshotHost(ScreenshotController& controller, QWidget* child, TimerSource& timers,
                   QWidget* parent = nullptr);
    ~ScreenshotHost() override;

    QWidget* child() const { return m_child; }
    ScreenshotController& controller() const { return m_controller; }
    /// The opacity of the white flash layer (0 while none is shown).
    double flash() const { return m_flash; }
    bool busy() const { return m_busy; }

    /// The key handling of the hotkey; answers whether the key was taken.
    bool handleKey(QKeyEvent& event);
    /// Saves one picture unless one is being saved.
    void capture();

    /// The name of the top-most titled screen or dialog, else "Screenshot".
    QString screenName() const;
    /// The picture at `ratio`: the content and every shown dialog window of
    /// this window drawn at its place.
    QImage render(double ratio) const;
    /// The window's pixel ratio, held to 1.5 … 3.0.
    double captureRatio() const;

signals:
    /// After each capture: the file written, or empty when none was.
    void captured(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setFlash(double opacity);
    void finish(const QString& path);
    /// Shown dialog windows above this window, lowest first.
    QList<QWidget*> dialogWindows() const;

    ScreenshotController& m_controller;
    QWidget* m_child;
    QWidget* m_flashLayer;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_flashTimer;
    std::optional<KeyHandlerRegistration> m_keys;
    double m_flash = 0;
    bool m_busy = false;
};
