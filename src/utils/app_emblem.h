#pragma once

#include <QColor>

class QPainter;

/// The program's own emblem, an open picture book with a sun and a hill on
/// a round badge of `badge` colour, drawn into the box −15 … 15 on both axes
/// of `p`'s current coordinates (the app bar logo and the logo asset).
void paintAppEmblem(QPainter& p, const QColor& badge);
