/*
 * Works out where a view's pages lie on the screen and how a view is shifted, tilted and faded
 * during a page change, and provides the widget that applies the page geometry. The functions in
 * cinema_view keep no state: designSize gives the unscaled size, fitRect places it on the screen,
 * and zoomMatrix enlarges it around a tap. ViewFrame chains these in contentRect(), and place()
 * turns the result into page geometry after each resize or zoom change. transitionFrame is
 * separate from that path: it returns values for a caller to draw with and moves no widget.
 */
#include "screens/cinema/view_frame.h"

#include "models/enum_names.h"
#include "records/tables.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace cinema_view {

double pageAspect(ImageAspect aspect)
{
    switch (aspect) {
    case ImageAspect::square:
        return 1;
    case ImageAspect::portrait:
        return 0.6666666666666666;
    case ImageAspect::landscape:
        return 1.5;
    case ImageAspect::widescreen:
        return 1.7777777777777777;
    case ImageAspect::cinematic:
        return 2.3333333333333335;
    case ImageAspect::halfLandscape:
        return 2.8378378378378377;
    case ImageAspect::halfPortrait:
        return 0.7094594594594594;
    case ImageAspect::luluLandscape:
        return 1.2857142857142858;
    case ImageAspect::dinLandscape:
        return 1.4142;
    case ImageAspect::dinPortrait:
        return 0.7071135624381276;
    }
    // Reached for a value outside the listed enumerators; the page then counts as square.
    return 1;
}

double pageAspect(const Project& project)
{
    return pageAspect(enumFromName<ImageAspect>(project.imageAspect));
}

QSizeF designSize(double aspect, bool doubleWidth)
{
    // An aspect of 1.5 gives 1080 × 720 for one page and 2180 × 720 for two with the gap of 20.
    const double single = aspect * kDesignHeight;
    return {doubleWidth ? single * 2 + kSpreadGap : single, kDesignHeight};
}

QRectF fitRect(QSizeF design, QSizeF screen)
{
    // A screen narrower or lower than both margins together leaves 0 here instead of a negative
    // size, so the scale becomes 0 and the rectangle empty, which ViewFrame::place() skips.
    const double availW = std::max(0.0, screen.width() - 2 * kMargin);
    const double availH = std::max(0.0, screen.height() - 2 * kMargin);
    if (design.width() <= 0 || design.height() <= 0)
        return {};
    // The tighter direction decides. A design of 1080 × 720 on 1920 × 1080 has 1872 × 1032
    // available, so the height wins with about 1.433 and the view is 1548 × 1032 at (186, 24).
    const double scale = std::min(availW / design.width(), availH / design.height());
    const QSizeF shown = design * scale;
    return {(screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

QTransform zoomMatrix(std::optional<QPointF> tap, QSizeF screen)
{
    // QTransform multiplies row vectors, so the leftmost factor below acts first. On a 1000 × 600
    // screen a tap at (200, 100) lands on (500, 300), and a point 100 to its right lands 280 to
    // the right of the centre.
    const QPointF point = tap.value_or(QPointF(screen.width() / 2, screen.height() / 2));
    // Applied right to left: the tapped point to the origin, scaled, then to the centre.
    return QTransform::fromTranslate(-point.x(), -point.y()) * QTransform::fromScale(kZoomFactor, kZoomFactor)
        * QTransform::fromTranslate(screen.width() / 2, screen.height() / 2);
}

double zoomScale(const QTransform& matrix)
{
    // The length of the transformed x unit vector, which a rotation would not change: 2.8 for a
    // zoomMatrix result, 1 for the identity.
    return std::hypot(matrix.m11(), matrix.m12());
}

QTransform tiltY(double radians, QPointF pivot)
{
    // Rotation about Y of the plane z = 0 followed by the perspective row:
    // x' = x cos / w, y' = y / w, w = 1 − 0.0015 · x · sin.
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // The third entry feeds w, by which Qt divides both coordinates. On the vertical line through
    // the pivot x is 0 and w is 1, so that line stays where it is.
    const QTransform tilt(c, 0, -kPerspective * s, 0, 1, 0, 0, 0, 1);
    return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * tilt * QTransform::fromTranslate(pivot.x(), pivot.y());
}

TransitionFrame transitionFrame(PageTransition transition, int index, double position, QSizeF size)
{
    TransitionFrame frame;
    // Positive for views to the right of the current position. View 3 at position 2.25 has d =
    // 0.75: at width 1000 it sits 750 to the right, and a fade draws it in place at opacity 0.25.
    const double d = index - position;
    frame.offsetX = d * size.width();
    switch (transition) {
    case PageTransition::slide:
        break;
    case PageTransition::fade:
        // Every view stays in place and cross-fades.
        frame.offsetX = 0;
        frame.opacity = std::clamp(1 - std::abs(d), 0.0, 1.0);
        break;
    case PageTransition::curl:
    case PageTransition::cube: {
        // Limits the tilt to one full step, while offsetX keeps the unlimited distance. For d =
        // 0.75 a curl turns by 0.8625 radians at opacity 0.625.
        const double t = std::clamp(d, -1.0, 1.0);
        if (t == 0)
            break;
        const bool curl = transition == PageTransition::curl;
        const double angle = (curl ? 1.15 : 1.5708) * t;
        // A view coming from the right turns about its left edge, one leaving to the left about
        // its right edge. With the offsets above, two neighbours thus turn about the edge they
        // share.
        const QPointF hinge(t >= 0 ? 0 : size.width(), size.height() / 2);
        frame.transform = tiltY(angle, hinge);
        frame.opacity = std::clamp(1 - (curl ? 0.5 : 0.6) * std::abs(t), 0.0, 1.0);
        break;
    }
    }
    return frame;
}

} // namespace cinema_view

ViewFrame::ViewFrame(QList<QWidget*> pages, double aspect, bool doubleWidth, double gapUnits, int index,
                     QWidget* parent)
    : QWidget(parent), m_aspect(aspect), m_doubleWidth(doubleWidth), m_gap(gapUnits), m_index(index)
{
    // The frame becomes the Qt parent and so the owner of the pages, which must not be null here.
    // A page deleted elsewhere later turns its QPointer null, which place() checks.
    for (QWidget* page : pages) {
        page->setParent(this);
        // Shown with the frame; a frame that is drawn before it was ever
        // shown (a transition's snapshot) draws its pages too.
        page->setVisible(true);
        m_pages << page;
    }
}

void ViewFrame::setZoom(bool zoomed, const QTransform& matrix)
{
    m_zoomed = zoomed;
    // Switching off drops the passed matrix. The widget's size does not change with the zoom, so
    // no resize event would move the pages and place() is called directly.
    m_zoom = zoomed ? matrix : QTransform();
    place();
}

QRectF ViewFrame::contentRect() const
{
    const QRectF fitted = cinema_view::fitRect(cinema_view::designSize(m_aspect, m_doubleWidth), size());
    return m_zoomed ? m_zoom.mapRect(fitted) : fitted;
}

void ViewFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ViewFrame::place()
{
    const QRectF box = contentRect();
    if (m_pages.isEmpty() || box.isEmpty())
        return;
    // The gap is given in design units, so it is scaled by the height actually shown and grows
    // with the zoom: at a box height of 1080, a gap of 20 becomes 30 pixels. The pages share the
    // remaining width equally.
    const double unit = box.height() / cinema_view::kDesignHeight;
    if (m_pages.size() == 1) {
        if (m_pages[0])
            m_pages[0]->setGeometry(box.toAlignedRect());
        return;
    }
    const double gap = m_gap * unit;
    const double half = (box.width() - gap) / 2;
    if (m_pages[0])
        m_pages[0]->setGeometry(QRectF(box.left(), box.top(), half, box.height()).toAlignedRect());
    if (m_pages[1])
        m_pages[1]->setGeometry(QRectF(box.left() + half + gap, box.top(), half, box.height()).toAlignedRect());
}

#include "moc_view_frame.cpp"
