#pragma once

#include "models/book_setup.h"
#include "models/cinema_settings.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

struct Project;

/// Geometry and transition rules of the presentation's views (pure).
namespace cinema_view {

constexpr double kDesignHeight = 720;
constexpr double kSpreadGap = 20;
constexpr double kMargin = 24;
constexpr double kZoomFactor = 2.8;
constexpr double kMinZoom = 1;
constexpr double kMaxZoom = 4;
/// The perspective entry of the 3-D tilts.
constexpr double kPerspective = 0.0015;

/// Page width to height of one book page by the book's illustration aspect.
double pageAspect(ImageAspect aspect);
double pageAspect(const Project& project);
/// The design size of a view: 720 high, aspect × 720 wide, or two pages and the gap.
QSizeF designSize(double aspect, bool doubleWidth);
/// Where a view of `design` size sits on a screen of `screen` size: scaled
/// uniformly to fit inside the margin and centred.
QRectF fitRect(QSizeF design, QSizeF screen);
/// The double tap's zoom: the tapped point (the screen centre when none) to
/// the centre at 2.8 times its size.
QTransform zoomMatrix(std::optional<QPointF> tap, QSizeF screen);
/// The scale a zoom matrix applies.
double zoomScale(const QTransform& matrix);
/// Rotation about the vertical axis through `pivot` with the perspective
/// entry 0.0015, as a projective 2-D transform.
QTransform tiltY(double radians, QPointF pivot);

/// How view `index` is drawn at pager position `position` (fractional
/// during a move): its horizontal offset from its resting place, its
/// transform inside its own box and its opacity.
struct TransitionFrame {
    double offsetX = 0;
    QTransform transform;
    double opacity = 1;
    bool plain() const { return transform.isIdentity() && opacity >= 1; }
};
TransitionFrame transitionFrame(PageTransition transition, int index, double position, QSizeF size);

} // namespace cinema_view

/// One framed view: its pages laid out at the design height of 720 units
/// (one page aspect × 720 wide, or two side by side with a gap) and scaled
/// to fit the frame inside a 24-unit margin, centred. While zoomed the pages
/// are placed through the zoom matrix instead.
class ViewFrame : public QWidget {
    Q_OBJECT
public:
    /// `pages`: one page, or two (left and right); `gapUnits` between them.
    ViewFrame(QList<QWidget*> pages, double aspect, bool doubleWidth, double gapUnits, int index,
              QWidget* parent = nullptr);

    int index() const { return m_index; }
    double aspect() const { return m_aspect; }
    bool doubleWidth() const { return m_doubleWidth; }
    const QList<QPointer<QWidget>>& pages() const { return m_pages; }
    /// Sets the zoom of this frame (off: identity and false).
    void setZoom(bool zoomed, const QTransform& matrix);
    bool zoomed() const { return m_zoomed; }
    /// The rectangle the pages fill, in frame pixels.
    QRectF contentRect() const;
    /// A signature of what the frame shows; a frame whose signature changes is built anew.
    QString signature() const { return m_signature; }
    void setSignature(QString signature) { m_signature = std::move(signature); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<QPointer<QWidget>> m_pages;
    double m_aspect;
    bool m_doubleWidth;
    double m_gap;
    int m_index;
    bool m_zoomed = false;
    QTransform m_zoom;
    QString m_signature;
};
