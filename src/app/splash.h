#pragma once

#include "utils/timer_source.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

/// Aspect used when the splash picture cannot be read.
inline constexpr double fallbackSplashAspect = 969.0 / 830.0;

/// The splash picture as PNG bytes: the program's own artwork, painted once.
const QByteArray& splashAssetBytes();

/// The program's splash artwork at `size`.
QImage paintSplashArtwork(QSize size);

/// Width / height of the encoded picture, read from its header without
/// decoding the pixels; 969/830 for unreadable bytes or a zero size.
double readSplashAspect(const QByteArray& encoded);

/// The white splash page: the splash picture centred and scaled to fit,
/// or an orange box with "Bilvaro" when the picture cannot be decoded.
/// Once its shape matches `aspect` (within 5 %) it signals that the window
/// may be revealed, and after 2 seconds at the latest.
class SplashView : public QWidget {
    Q_OBJECT
public:
    static constexpr int revealFallbackMs = 2000;

    SplashView(double aspect, QByteArray encoded, TimerSource& timers = TimerSource::system(),
               QWidget* parent = nullptr);

    bool isRevealed() const { return m_revealed; }
    bool hasPicture() const { return !m_picture.isNull(); }

signals:
    /// Once: the window may be shown (never during construction).
    void revealed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void checkShape();
    void reveal();

    double m_aspect;
    QImage m_picture;
    std::unique_ptr<Timer> m_fallback;
    bool m_revealed = false;
    bool m_revealScheduled = false;
};

/// The least time the splash stays up, counted from start(). Callbacks given
/// to whenElapsed run once that time has passed (at once when it has).
class SplashMinimum {
public:
    static constexpr int minimumMs = 3500;

    explicit SplashMinimum(TimerSource& timers = TimerSource::system(), int minimumMs = SplashMinimum::minimumMs);

    void start();
    bool elapsed() const;
    void whenElapsed(std::function<void()> callback);

private:
    TimerSource& m_timers;
    int m_minimumMs;
    QDateTime m_startedAt;
    std::unique_ptr<Timer> m_timer;
    std::vector<std::function<void()>> m_waiting;
    bool m_done = false;
};
