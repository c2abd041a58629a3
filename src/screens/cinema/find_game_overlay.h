#pragma once

#include "utils/timer_source.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnimationClock;
class QToolButton;

/// Whether a tap at `tap` (pixels) on a box of `size` finds the spot at
/// (x, y) with `radius`, all three fractions of the width and height: the
/// distance is measured in those fractions, the edge counts as a hit.
bool findGameHit(QSizeF size, QPointF tap, double x, double y, double radius);

/// The find-the-object game over a page: the viewer taps where the object
/// is; a miss is marked, a hint ring pulses after 12 s or on "Tipp zeigen",
/// and the find is celebrated once. The overlay lets every tap through to
/// the views beneath; it only watches them.
class FindGameOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHintDelay{12000};
    static constexpr std::chrono::milliseconds kPulse{1100};
    static constexpr std::chrono::milliseconds kStarPop{900};
    static constexpr std::chrono::milliseconds kPromptFade{300};
    static constexpr double kDefaultRadius = 0.12;

    FindGameOverlay(const QString& label, double x, double y, double radius, TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~FindGameOverlay() override;

    /// The tap handler: a tap released at `pos` (overlay pixels).
    void tapAt(QPointF pos);
    /// Shows the hint ring at once.
    void showHint();

    bool found() const { return m_found; }
    bool hintShown() const { return m_hint && !m_found; }
    std::optional<QPointF> missAt() const { return m_found ? std::nullopt : m_miss; }
    bool hintTimerRunning() const;
    /// The ring's circle before its pulse: centre (x W, y H), radius radius × W.
    QRectF hintRingRect() const;
    /// Null until the hint is first shown.
    AnimationClock* pulse() const { return m_pulse.get(); }
    AnimationClock& starClock() const { return *m_star; }
    /// The star's scale and opacity at its clock value.
    static std::pair<double, double> starPose(double clockValue);
    QString promptText() const;
    QToolButton* hintButton() const { return m_hintButton; }

signals:
    /// The target was tapped (once per game).
    void targetFound();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void placeHintButton();
    void paintPrompt(QPainter& painter);
    void paintMiss(QPainter& painter);
    void paintRing(QPainter& painter);
    void paintStar(QPainter& painter);

    QString m_label;
    double m_x, m_y, m_radius;
    TimerSource& m_timers;
    bool m_found = false;
    bool m_hint = false;
    std::optional<QPointF> m_miss;
    std::unique_ptr<Timer> m_hintTimer;
    std::unique_ptr<AnimationClock> m_pulse;
    std::unique_ptr<AnimationClock> m_star;
    std::unique_ptr<AnimationClock> m_promptFade;
    QPointer<QToolButton> m_hintButton;
    QImage m_ringShadow;
    QImage m_starGlow;
};
