#pragma once

#include <QRectF>

class QPainter;

/// A pose of the Pummelwicht for its animation frames; the default pose is
/// its still drawing.
struct PumPose {
    /// Turn of each arm about its shoulder in radians; positive lifts it.
    double leftArmLift = 0;
    double rightArmLift = 0;
    /// Sideways shift of both pupils, in fractions of the width.
    double lookX = 0;
    bool eyesClosed = false;
    /// 0: the smile; up to 1: the mouth opened wide.
    double mouthOpen = 0;
};

/// Draws the Pummelwicht into the square `area` (vector form, any size).
void paintPumMascot(QPainter& painter, const QRectF& area, const PumPose& pose = {});
