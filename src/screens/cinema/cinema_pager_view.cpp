/*
 * Shows the views around the pager's fractional position and turns pointer input into signals.
 * Changes of position, count, transition, builder or size end in sync(), which drops frames no
 * longer needed, builds missing ones and places them. The frames are either live child widgets
 * shifted sideways or, while another transition than slide is under way, hidden widgets that
 * paintEvent() draws from snapshots. Input is only reported: nothing here moves the pager or
 * changes the zoom.
 */
#include "screens/cinema/cinema_pager_view.h"

#include "services/cinema/cinema_pager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <cmath>

namespace {

// A position this close to a whole number counts as at rest, so a tiny rounding error does not
// bring in a second view.
constexpr double kRestEpsilon = 1e-6;

} // namespace

// The pager and the timer source are kept by reference, so both must outlive this widget.
CinemaPagerView::CinemaPagerView(CinemaPager& pager, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_pager(pager), m_timers(timers)
{
    setObjectName(QStringLiteral("cinemaPager"));
    connect(&pager, &CinemaPager::positionChanged, this, [this] { sync(); });
}

CinemaPagerView::~CinemaPagerView() = default;

void CinemaPagerView::setBuilder(Builder builder)
{
    m_builder = std::move(builder);
    rebuildAll();
}

void CinemaPagerView::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    // Views past the end went away.
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        if (it.key() >= count) {
            delete it.value().data();
            it = m_frames.erase(it);
        } else {
            ++it;
        }
    }
    sync();
}

void CinemaPagerView::setTransition(PageTransition transition)
{
    if (transition == m_transition)
        return;
    m_transition = transition;
    sync();
}

double CinemaPagerView::position() const
{
    return m_pager.position();
}

ViewFrame* CinemaPagerView::frame(int index) const
{
    return m_frames.value(index);
}

QList<int> CinemaPagerView::shownIndices() const
{
    QList<int> shown;
    if (m_count <= 0)
        return shown;
    // With five views, position 1.4 shows views 1 and 2, 2.0000001 shows only 2, and 7 is held at
    // 4.
    const double p = std::clamp(position(), 0.0, double(m_count - 1));
    const double rounded = std::round(p);
    if (std::abs(p - rounded) < kRestEpsilon) {
        shown << int(rounded);
        return shown;
    }
    const int below = int(std::floor(p));
    shown << below;
    if (below + 1 < m_count)
        shown << below + 1;
    return shown;
}

QList<std::pair<int, cinema_view::TransitionFrame>> CinemaPagerView::shownFrames() const
{
    QList<std::pair<int, cinema_view::TransitionFrame>> frames;
    // With no views the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    const double p = std::clamp(position(), 0.0, double(std::max(0, m_count - 1)));
    for (int i : shownIndices())
        frames.append({i, cinema_view::transitionFrame(m_transition, i, p, size())});
    return frames;
}

bool CinemaPagerView::drawingSnapshots() const
{
    if (m_transition == PageTransition::slide)
        return false;
    // Between moves the frames are plain and the live widgets are shown again; a single frame that
    // is not plain switches all of them to snapshots.
    for (const auto& [index, frame] : shownFrames())
        if (!frame.plain())
            return true;
    return false;
}

void CinemaPagerView::rebuildAll()
{
    // The map does not own the frames alone: they are also children of this widget. A frame
    // destroyed elsewhere leaves a null pointer here, and deleting that does nothing.
    for (const QPointer<ViewFrame>& frame : m_frames)
        delete frame.data();
    m_frames.clear();
    sync();
}

void CinemaPagerView::rebuild(int index)
{
    // Taking the entry out leaves a gap that sync() fills again if the view is shown or next to a
    // shown one.
    if (const QPointer<ViewFrame> frame = m_frames.take(index))
        delete frame.data();
    sync();
}

void CinemaPagerView::sync()
{
    const QList<int> shown = shownIndices();
    // The neighbours of the shown views are kept built, so a turn starts at once.
    QList<int> keep;
    // At rest on view 2 of five this keeps 1, 2 and 3; between 2 and 3 it keeps 1 to 4. At either
    // end the range check drops the neighbour that does not exist.
    if (!shown.isEmpty())
        for (int i = shown.first() - 1; i <= shown.last() + 1; ++i)
            if (i >= 0 && i < m_count)
                keep << i;
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        // An entry whose frame was destroyed elsewhere goes too, otherwise contains() below would
        // keep it from being built again.
        if (!keep.contains(it.key()) || !it.value()) {
            delete it.value().data();
            it = m_frames.erase(it);
        } else {
            ++it;
        }
    }
    if (m_builder) {
        for (int i : keep) {
            if (m_frames.contains(i))
                continue;
            ViewFrame* built = m_builder(i, this);
            // No entry is stored for a null result, so the next sync() asks the builder again.
            if (!built)
                continue;
            // Makes this widget the owner even if the builder did not use the parent it was given.
            built->setParent(this);
            built->setGeometry(rect());
            // Shown once, so that every part of it is drawn into a
            // transition's snapshot even before it was ever on screen.
            built->show();
            m_frames.insert(i, built);
        }
    }
    const bool snapshots = drawingSnapshots();
    const QList<std::pair<int, cinema_view::TransitionFrame>> frames = shownFrames();
    // Frames kept only as neighbours are not among the shown ones, so they stay hidden at the
    // plain rectangle.
    for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
        ViewFrame* frame = it.value();
        bool visible = false;
        QRect geometry = rect();
        for (const auto& [index, how] : frames) {
            if (index != it.key())
                continue;
            // Child widgets are drawn above their parent's own painting, so live frames would
            // cover the snapshots.
            visible = !snapshots;
            geometry.translate(int(std::lround(how.offsetX)), 0);
        }
        frame->setGeometry(geometry);
        frame->setVisible(visible);
    }
    // In snapshot mode the picture depends on the position alone, and the hidden frames cause no
    // repaint when it changes.
    update();
}

void CinemaPagerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sync();
}

void CinemaPagerView::paintEvent(QPaintEvent*)
{
    if (!drawingSnapshots())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& [index, how] : shownFrames()) {
        ViewFrame* frame = m_frames.value(index);
        if (!frame || how.opacity <= 0)
            continue;
        frame->resize(size());
        // The pixmap is sized in device pixels: a view of 800 × 600 at ratio 2 is rendered at 1600
        // × 1200 and drawn at 800 × 600, so it stays sharp.
        QPixmap snapshot(size() * devicePixelRatioF());
        snapshot.setDevicePixelRatio(devicePixelRatioF());
        snapshot.fill(Qt::transparent);
        // With DrawChildren alone the frame's window background is left out, and what it does not
        // paint stays transparent.
        frame->render(&snapshot, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.save();
        painter.setOpacity(how.opacity);
        // Qt applies the left factor first, so the frame is transformed in its own coordinates and
        // then shifted sideways.
        painter.setTransform(how.transform * QTransform::fromTranslate(how.offsetX, 0));
        painter.drawPixmap(0, 0, snapshot);
        painter.restore();
    }
}

void CinemaPagerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A set m_pressAt marks a press in progress; the move and release handlers pass events on to
    // the base class without it.
    m_pressAt = event->position();
    m_lastMove = event->position();
    m_dragged = false;
    event->accept();
}

void CinemaPagerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF delta = event->position() - m_lastMove;
    m_lastMove = event->position();
    // Once set, this stays set until the next press, so a drag that returns to its start is still
    // no tap.
    if ((event->position() - *m_pressAt).manhattanLength() > QApplication::startDragDistance())
        m_dragged = true;
    if (m_zoomed)
        emit panned(delta);
    event->accept();
}

void CinemaPagerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressAt || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPointF travel = event->position() - *m_pressAt;
    m_pressAt.reset();
    event->accept();
    if (m_zoomed) {
        if (m_dragged)
            return;
        // A tap while zoomed waits for the double tap it may begin.
        QPointer<CinemaPagerView> self(this);
        // Storing the new timer replaces an earlier one. The zoom may have ended while it ran, so
        // that is checked again when it fires.
        m_tapTimer = m_timers.start(std::chrono::milliseconds(QApplication::doubleClickInterval()), false, [self] {
            if (self && self->m_zoomed)
                emit self->tappedWhileZoomed();
        });
        return;
    }
    // A swipe must be long enough and more sideways than vertical. A travel of (-60, 20) emits +1,
    // (60, -80) and (-40, 0) emit nothing.
    if (std::abs(travel.x()) >= kSwipeDistance && std::abs(travel.x()) > std::abs(travel.y()))
        emit swiped(travel.x() < 0 ? +1 : -1);
}

void CinemaPagerView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The first release of the pair has already started the tap timer, so it is cancelled here.
    // Clearing the press keeps the second release from counting as another tap or a swipe.
    m_tapTimer.reset();
    m_pressAt.reset();
    event->accept();
    emit doubleTapped(event->position());
}

void CinemaPagerView::wheelEvent(QWheelEvent* event)
{
    // Ctrl + wheel is the desktop's pinch.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QWidget::wheelEvent(event);
        return;
    }
    // One notch of 120 gives the factor 1.15, two notches back give about 0.756. As a power, equal
    // turns in and out cancel each other.
    const double steps = event->angleDelta().y() / 120.0;
    emit scaled(std::pow(1.15, steps), event->position());
    event->accept();
}

bool CinemaPagerView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports the change since its last event, so a value of 0.1 becomes the
            // factor 1.1.
            emit scaled(1 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

#include "moc_cinema_pager_view.cpp"
