#pragma once

#include <QPointF>
#include <QWidget>
#include <array>
#include <memory>

class Timer;
class TimerSource;

/// The narration scene: the mascot hops to and fro across a 280 × 132 box
/// with a microphone on a cable while music notes rise from it.
class PumMicrophone : public QWidget {
    Q_OBJECT
public:
    explicit PumMicrophone(QWidget* parent = nullptr, TimerSource* timers = nullptr);
    ~PumMicrophone() override;

    /// Where everything stands at controller value `v` (0..1), running backwards or not.
    struct Scene {
        double mascotLeft = 0;
        double mascotTop = 0;
        bool mirrored = false;
        QPointF mic;
        /// Turn of the microphone in radians (positive turns clockwise).
        double micTurn = 0;
        std::array<QPointF, 2> noteTopLeft;
        std::array<double, 2> noteOpacity{};
    };
    static Scene sceneAt(double v, bool backwards);

    /// One crossing takes this long; the controller runs forwards, then backwards.
    static constexpr int kCrossingMs = 3200;

    double value() const { return m_value; }
    bool runningBackwards() const { return m_backwards; }
    /// Puts the controller to `v` directly (screenshots).
    void setValue(double v, bool backwards);

    QSize sizeHint() const override { return {280, 132}; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();

    TimerSource& m_timers;
    std::unique_ptr<Timer> m_timer;
    qint64 m_startMs = 0;
    double m_value = 0;
    bool m_backwards = false;
};
