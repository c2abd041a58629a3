#pragma once

#include "utils/timer_source.h"
#include "widgets/fade_in_image.h"

#include <QImage>
#include <QWidget>
#include <chrono>
#include <memory>

class AnimationClock;
class QPainter;

/// Wipe position of the before/after view at clock value t (0 … 1 over
/// 3600 ms): 0 for the first 2 s, then an ease-in-out wipe over 1.6 s.
double beforeAfterWipe(double t);

/// A scene's first picture, then its second wiped in from the left with a
/// glowing divider on the edge; plays once when created.
class BeforeAfterImage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{3600};
    static constexpr int kDecodeWidth = 1400;

    BeforeAfterImage(const QString& first, const QString& second, ImageFit fit,
                     TimerSource& timers = TimerSource::system(), QWidget* parent = nullptr);
    ~BeforeAfterImage() override;

    const QString& first() const { return m_firstPath; }
    const QString& second() const { return m_secondPath; }
    AnimationClock& clock() const { return *m_clock; }
    /// Current wipe position (0 … 1).
    double wipe() const;
    /// The divider shows while the wipe runs.
    bool dividerShown() const;
    /// Width of the second picture's visible strip from the left edge.
    double revealWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPicture(QPainter& painter, const QImage& image, bool failed);

    QString m_firstPath;
    QString m_secondPath;
    ImageFit m_fit;
    std::unique_ptr<AnimationClock> m_clock;
    QImage m_first;
    QImage m_second;
    bool m_firstFailed = false;
    bool m_secondFailed = false;
    QImage m_glow;
    int m_glowHeight = -1;
};
