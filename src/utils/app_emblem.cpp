/*
 * Paints the emblem with plain painter calls, back to front: the badge disc, the two white pages,
 * then the sun and the hill on the left and right page.
 */
#include "utils/app_emblem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

void paintAppEmblem(QPainter& p, const QColor& badge)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(badge);
    p.drawEllipse(QRectF(-15, -15, 30, 30));
    p.setBrush(Qt::white);
    QPainterPath left;
    left.moveTo(-1, -6);
    left.cubicTo(-5, -8.5, -9, -8.5, -11, -7);
    left.lineTo(-11, 7);
    left.cubicTo(-9, 5.5, -5, 5.5, -1, 8);
    left.closeSubpath();
    p.drawPath(left);
    // Negating x turns the page's span −11 … −1 into 1 … 11, leaving a gap of 2 for the fold.
    p.drawPath(QTransform::fromScale(-1, 1).map(left));
    p.setBrush(QColor(0xF5, 0x7C, 0x00));
    p.drawEllipse(QPointF(-6, -2), 2.2, 2.2);
    p.setBrush(QColor(0x43, 0xA0, 0x47));
    QPolygonF hill;
    hill << QPointF(10, 5) << QPointF(6, -1) << QPointF(3, 2) << QPointF(2, 5.5);
    p.drawPolygon(hill);
    p.restore();
}
