#pragma once

#include <QList>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

class Timer;
class TimerSource;

/// A shimmering placeholder: a rounded rectangle with a bright band passing
/// over it once every 1200 ms. Without a width or height it fills what it is given.
class Skeleton : public QWidget {
    Q_OBJECT
public:
    Skeleton(std::optional<int> width, std::optional<int> height, double radius, QWidget* parent = nullptr,
             TimerSource* timers = nullptr);
    ~Skeleton() override;

    static constexpr int kPeriodMs = 1200;
    /// Shift of the shimmer gradient at phase `t`, as a fraction of the painted width.
    static double shimmerShift(double t) { return 3 * t - 1.5; }

    /// Shimmer phase 0..1.
    double phase() const { return m_t; }
    void setPhase(double t);
    bool isAnimating() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();

    double m_radius;
    TimerSource& m_timers;
    std::unique_ptr<Timer> m_timer;
    qint64 m_startMs = 0;
    double m_t = 0;
};

/// Placeholder tiles laid out like the shelf's book grid while the books load.
class SkeletonBookGrid : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonBookGrid(int count, QWidget* parent = nullptr, TimerSource* timers = nullptr);

    /// Where `count` tiles go in a grid `width` wide: tiles at most 245 px
    /// wide, 16 px apart, width to height 0.74, margins 20 left and right and 16 on top.
    static QList<QRect> tileRects(int width, int count);
    /// Height of the grid at `width`, with 96 px below the last row.
    static int gridHeight(int width, int count);

    QList<Skeleton*> tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return gridHeight(width, int(m_tiles.size())); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<Skeleton*> m_tiles;
};
