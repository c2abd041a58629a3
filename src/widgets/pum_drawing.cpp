/*
 * Draws a green figure with a red crest from vector paths placed as fractions of the given area.
 * Later shapes cover earlier ones, so the order from body through arms, eyes and mouth to crest
 * matters. The pose affects the arms, eyes and mouth; body and crest stay fixed. The painter's
 * state is saved at the start and restored at the end.
 */
#include "widgets/pum_drawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

void paintPumMascot(QPainter& p, const QRectF& area, const PumPose& pose)
{
    const double w = area.width();
    const double h = area.height();
    // Maps 0 to 1 onto the area. Pen widths and eye radii scale with the width alone, so the eyes
    // stay round in an area that is not square.
    auto pt = [&](double x, double y) { return QPointF(area.left() + x * w, area.top() + y * h); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath body(pt(0.50, 0.24));
    body.cubicTo(pt(0.86, 0.30), pt(0.88, 0.78), pt(0.50, 0.94));
    body.cubicTo(pt(0.12, 0.78), pt(0.14, 0.30), pt(0.50, 0.24));
    QLinearGradient bodyFill(pt(0.18, 0.28), pt(0.18, 0.92));
    bodyFill.setColorAt(0, QColor(0xFFA8D95E));
    bodyFill.setColorAt(1, QColor(0xFF84C030));
    p.fillPath(body, bodyFill);

    // Pen and brush stay set until changed again, so a filled shape after this needs its own
    // brush.
    auto stroke = [&](QRgb colour, double width) {
        QPen pen{QColor(colour)};
        pen.setWidthF(width);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    stroke(0xFF84C030, 0.05 * w);
    // An arm turns about its shoulder; positive angles lift it.
    auto arm = [&](QPointF shoulder, QPointF hand, double lift) {
        const QPointF d = hand - shoulder;
        const double c = std::cos(lift), s = std::sin(lift);
        // The sign mirrors the rotation, so a positive lift, in radians, raises either hand. In a
        // 100 × 100 area the left hand lies at (-10, 10) from its shoulder, and a quarter turn
        // takes it to (-10, -10).
        const double side = d.x() < 0 ? 1 : -1;
        p.drawLine(shoulder, shoulder + QPointF(d.x() * c - side * d.y() * s, side * d.x() * s + d.y() * c));
    };
    arm(pt(0.22, 0.60), pt(0.12, 0.70), pose.leftArmLift);
    arm(pt(0.78, 0.60), pt(0.88, 0.70), pose.rightArmLift);

    p.setPen(Qt::NoPen);
    for (double x : {0.40, 0.60}) {
        if (pose.eyesClosed) {
            stroke(0xFF3D2B14, 0.025 * w);
            QPainterPath lid(pt(x - 0.06, 0.52));
            lid.quadTo(pt(x, 0.57), pt(x + 0.06, 0.52));
            p.drawPath(lid);
            p.setPen(Qt::NoPen);
            continue;
        }
        p.setBrush(Qt::white);
        p.drawEllipse(pt(x, 0.52), 0.085 * w, 0.085 * w);
        p.setBrush(QColor(0xFF3D2B14));
        // lookX is a fraction of the width and moves the pupil and its highlight together; the
        // white stays in place.
        p.drawEllipse(pt(x + pose.lookX, 0.53), 0.042 * w, 0.042 * w);
        p.setBrush(Qt::white);
        p.drawEllipse(pt(x - 0.015 + pose.lookX, 0.51), 0.015 * w, 0.015 * w);
    }

    stroke(0xFF3D2B14, 0.03 * w);
    QPainterPath mouth(pt(0.43, 0.66));
    mouth.quadTo(pt(0.50, 0.73), pt(0.57, 0.66));
    // At 1 the control point moves from 0.73 to 0.83, but the lip drops half as far, since a
    // quadratic curve passes midway towards its control point. At 0 the mouth stays an unfilled
    // line.
    if (pose.mouthOpen > 0) {
        // The smile opened into a laugh: the lower lip drops, the mouth is filled.
        mouth.quadTo(pt(0.50, 0.73 + 0.10 * pose.mouthOpen), pt(0.43, 0.66));
        p.setBrush(QColor(0xFF3D2B14));
    }
    p.drawPath(mouth);
    p.setBrush(Qt::NoBrush);

    QPainterPath crest(pt(0.26, 0.38));
    // Tips and dips alternate from left to right. Naming std::pair in the first entry gives the
    // whole list its element type.
    for (auto [x, y] : {std::pair{0.30, 0.15}, {0.37, 0.29}, {0.43, 0.09}, {0.50, 0.26}, {0.57, 0.08},
                        {0.63, 0.27}, {0.70, 0.14}, {0.74, 0.38}})
        crest.lineTo(pt(x, y));
    crest.quadTo(pt(0.50, 0.29), pt(0.26, 0.38));
    crest.closeSubpath();
    QLinearGradient crestFill(pt(0.24, 0.06), pt(0.24, 0.40));
    crestFill.setColorAt(0, QColor(0xFFFF6B4A));
    crestFill.setColorAt(1, QColor(0xFFD63031));
    p.fillPath(crest, crestFill);

    // Each line starts just above a dip and runs towards the tip on its right.
    stroke(0xFFB02718, 0.012 * w);
    p.drawLine(pt(0.37, 0.28), pt(0.41, 0.14));
    p.drawLine(pt(0.50, 0.25), pt(0.54, 0.12));
    p.drawLine(pt(0.63, 0.26), pt(0.67, 0.17));
    p.restore();
}
