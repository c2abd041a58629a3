#pragma once

#include "models/cinema_settings.h"
#include "utils/timer_source.h"

#include <QWidget>
#include <functional>
#include <memory>

class AnimationClock;
class CinemaAudio;
class CinemaPlayer;

/// The countdown before a presentation: 3, 2, 1 with ticks (`numbers`) or a
/// 2.2 s book or curtain animation, then the go tone. A tap anywhere ends it
/// at once; `done` is called exactly once. It plays its tones on a player of
/// its own, released 600 ms after the view is gone.
class CinemaCountdown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kClockMs = 2200;
    static constexpr int kNumberMs = 800;
    static constexpr int kReleaseMs = 600;

    CinemaCountdown(CountdownStyle style, CinemaAudio& audio,
                    TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~CinemaCountdown() override;

    int count() const { return m_count; }
    bool isFinished() const { return m_finished; }
    CountdownStyle style() const { return m_style; }
    /// Ends the countdown (as a tap does); nothing when it has ended.
    void finish();

signals:
    /// Once, when the countdown has run out or was tapped away.
    void ended();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void tick();
    void playTone(const QByteArray& wav);
    void paintNumbers(QPainter& painter);
    void paintBook(QPainter& painter);
    void paintCurtain(QPainter& painter);

    CountdownStyle m_style;
    TimerSource& m_timers;
    std::unique_ptr<CinemaPlayer> m_player;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<AnimationClock> m_clock;
    std::unique_ptr<AnimationClock> m_numberClock;
    int m_count = 3;
    bool m_finished = false;
    bool m_disposed = false;
};

/// The number of the countdown: a black outline under gold with a soft glow.
void paintGlowNumber(QPainter& painter, const QString& text, QPointF centre);
/// One half of the curtain (dark red horizontal gradient).
void paintCurtainPanel(QPainter& painter, const QRectF& rect);
