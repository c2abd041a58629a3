#pragma once

#include "models/cinema_settings.h"
#include "screens/cinema/view_frame.h"
#include "utils/timer_source.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CinemaPager;

/// The presentation's horizontal pager on screen: one page per view, built
/// on demand around the pager's (fractional) position and drawn with the
/// chosen transition while a move runs. It turns pointer input into swipes,
/// double taps, taps while zoomed, panning and pinching; swipes are ignored
/// while zoomed.
class CinemaPagerView : public QWidget {
    Q_OBJECT
public:
    /// Minimum horizontal travel of a swipe, pixels.
    static constexpr int kSwipeDistance = 48;

    using Builder = std::function<ViewFrame*(int index, QWidget* parent)>;

    CinemaPagerView(CinemaPager& pager, TimerSource& timers, QWidget* parent = nullptr);
    ~CinemaPagerView() override;

    void setBuilder(Builder builder);
    void setCount(int count);
    int count() const { return m_count; }
    void setTransition(PageTransition transition);
    PageTransition transition() const { return m_transition; }
    void setZoomed(bool zoomed) { m_zoomed = zoomed; }
    bool zoomed() const { return m_zoomed; }

    /// The pager's position.
    double position() const;
    /// The built frame of view `index`, or null.
    ViewFrame* frame(int index) const;
    /// The views drawn now, with how each is drawn.
    QList<std::pair<int, cinema_view::TransitionFrame>> shownFrames() const;
    /// True while the frames are drawn from snapshots (fade, curl, cube mid-move).
    bool drawingSnapshots() const;

    /// Drops every built frame; the shown ones are built anew.
    void rebuildAll();
    /// Drops the frame of `index` (built anew when shown).
    void rebuild(int index);
    /// Builds and places the frames for the current position.
    void sync();

signals:
    /// A horizontal swipe while not zoomed: -1 back, +1 on.
    void swiped(int direction);
    void doubleTapped(QPointF at);
    /// A single tap while zoomed (once no double tap followed it).
    void tappedWhileZoomed();
    /// A drag while zoomed, by `delta` since the last move.
    void panned(QPointF delta);
    /// Ctrl + wheel or a pinch: scale by `factor` about `at`.
    void scaled(double factor, QPointF at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    QList<int> shownIndices() const;

    CinemaPager& m_pager;
    TimerSource& m_timers;
    Builder m_builder;
    int m_count = 0;
    PageTransition m_transition = PageTransition::slide;
    bool m_zoomed = false;
    QMap<int, QPointer<ViewFrame>> m_frames;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastMove;
    bool m_dragged = false;
    std::unique_ptr<Timer> m_tapTimer;
};
