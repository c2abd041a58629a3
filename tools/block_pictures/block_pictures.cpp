// Draws the example pictures of the prompt building blocks at build time:
// one small JPEG per value, named after its wire name, in the folders the
// app reads (perspectives, moods, shots, daytimes, expressions, weather).
// Usage: block_pictures <output assets folder>
#include "models/prompt_choices.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cstdio>

namespace {

// Paints small scenes with QPainter and saves one JPEG for each value of six enums. main calls
// writeAll once per enum; writeAll makes the folder, gives each value a fresh white image and
// painter, and hands both to that enum's drawing function. Those functions build their scenes from
// the shared helpers for sky, tree and figure, painting from back to front because later shapes
// cover earlier ones. The helpers leave their last pen and brush set on the painter, so a caller
// must choose its own colours after each helper call.
constexpr int kW = 500;
constexpr int kH = 375;

// Colours of one backdrop: the sky fades from top to bottom, and ground fills the part below the
// horizon. Callers build it inline with braces, so the order of the fields matters.
struct Sky {
    QColor top, bottom, ground;
};

// The horizon is a y position in pixels, counted downwards. With horizon equal to kH the gradient
// fills the whole picture and the ground strip has no height, though the hill tops still show
// along the lower edge.
void drawSky(QPainter& p, const Sky& sky, double horizon)
{
    QLinearGradient g(0, 0, 0, horizon);
    g.setColorAt(0, sky.top);
    g.setColorAt(1, sky.bottom);
    p.fillRect(QRectF(0, 0, kW, horizon), g);
    p.fillRect(QRectF(0, horizon, kW, kH - horizon), sky.ground);
    // Soft hills along the horizon.
    p.setPen(Qt::NoPen);
    p.setBrush(sky.ground.darker(112));
    // Centre 10 below the horizon with a half height of 40, so this hill rises 30 pixels above the
    // horizon; the next one rises 32.
    p.drawEllipse(QPointF(kW * 0.2, horizon + 10), kW * 0.35, 40);
    p.drawEllipse(QPointF(kW * 0.8, horizon + 14), kW * 0.4, 46);
}

/// A round little fox-like figure standing at `feet`, `height` tall.
void drawFigure(QPainter& p, QPointF feet, double height, QColor fur = QColor(0xE0, 0x7A, 0x2E))
{
    // All parts are measured in tenths of the height, upwards from the feet, so the figure scales
    // as a whole. The ear tips lie at 10 u, which makes height the full size including the ears.
    const double u = height / 10.0;
    p.setPen(Qt::NoPen);
    p.setBrush(fur.darker(130));
    p.drawRoundedRect(QRectF(feet.x() - 2.2 * u, feet.y() - 1.2 * u, 1.6 * u, 1.2 * u), 0.5 * u, 0.5 * u);
    p.drawRoundedRect(QRectF(feet.x() + 0.6 * u, feet.y() - 1.2 * u, 1.6 * u, 1.2 * u), 0.5 * u, 0.5 * u);
    p.setBrush(fur);
    p.drawEllipse(QRectF(feet.x() - 2.6 * u, feet.y() - 6.2 * u, 5.2 * u, 5.4 * u));
    p.setBrush(QColor(0xFF, 0xF4, 0xE6));
    p.drawEllipse(QRectF(feet.x() - 1.5 * u, feet.y() - 5.0 * u, 3.0 * u, 3.6 * u));
    // Head with ears.
    p.setBrush(fur);
    // Two separate open triangles; filling closes each of them. They are drawn before the head,
    // whose ellipse reaches up to 9.2 u and hides their lower edges at 8.2 to 8.6 u.
    QPainterPath ears;
    ears.moveTo(feet.x() - 2.2 * u, feet.y() - 8.2 * u);
    ears.lineTo(feet.x() - 1.6 * u, feet.y() - 10.0 * u);
    ears.lineTo(feet.x() - 0.6 * u, feet.y() - 8.6 * u);
    ears.moveTo(feet.x() + 2.2 * u, feet.y() - 8.2 * u);
    ears.lineTo(feet.x() + 1.6 * u, feet.y() - 10.0 * u);
    ears.lineTo(feet.x() + 0.6 * u, feet.y() - 8.6 * u);
    p.drawPath(ears);
    p.drawEllipse(QRectF(feet.x() - 2.4 * u, feet.y() - 9.2 * u, 4.8 * u, 3.6 * u));
    p.setBrush(QColor(0x2B, 0x22, 0x1C));
    p.drawEllipse(QPointF(feet.x() - 0.9 * u, feet.y() - 7.6 * u), 0.3 * u, 0.35 * u);
    p.drawEllipse(QPointF(feet.x() + 0.9 * u, feet.y() - 7.6 * u), 0.3 * u, 0.35 * u);
    p.drawEllipse(QPointF(feet.x(), feet.y() - 6.9 * u), 0.25 * u, 0.2 * u);
}

// The crown spans 0.3 to 1.0 of the height and is painted after the trunk, which ends at 0.4, so
// the joint is hidden. As in drawFigure, the given point is the bottom of the shape.
void drawTree(QPainter& p, QPointF base, double height)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7A, 0x52, 0x30));
    p.drawRect(QRectF(base.x() - height * 0.05, base.y() - height * 0.4, height * 0.1, height * 0.4));
    p.setBrush(QColor(0x3F, 0x8F, 0x4A));
    p.drawEllipse(QPointF(base.x(), base.y() - height * 0.65), height * 0.3, height * 0.35);
}

const Sky kDaySky{QColor(0x8C, 0xC8, 0xF0), QColor(0xE4, 0xF3, 0xFB), QColor(0x8F, 0xC0, 0x6A)};

// The usual daytime scene; the default horizon lies at y = 232.5.
void drawDayScene(QPainter& p, double figureHeight, double horizon = kH * 0.62)
{
    drawSky(p, kDaySky, horizon);
    drawTree(p, {kW * 0.15, horizon + 20}, 150);
    drawTree(p, {kW * 0.86, horizon + 26}, 120);
    // The feet stand below the horizon by 35% of the figure's height, so larger figures seem
    // nearer, but at most at y = 365. A figure of 150 stands at 232.5 + 52.5 = 285; one of 300
    // with the horizon at 281.25 would reach 386.25 and is held at 365. The cast gives std::min
    // two doubles, as it needs equal types.
    drawFigure(p, {kW / 2.0, std::min(double(kH) - 10, horizon + figureHeight * 0.35)}, figureHeight);
}

void perspective(QPainter& p, Perspective v)
{
    switch (v) {
    case Perspective::normal: drawDayScene(p, 150); break;
    case Perspective::portrait:
        drawSky(p, kDaySky, kH * 0.8);
        // The feet lie far below the picture, at y = 581.25, so the edge cuts the figure at the
        // belly. The ear tips end at 581.25 - 560 = 21.25, just inside the top.
        drawFigure(p, {kW / 2.0, kH * 1.55}, 560);
        break;
    case Perspective::closeUpDetail:
        drawSky(p, {QColor(0xDD, 0xEE, 0xD0), QColor(0xF4, 0xFA, 0xEE), QColor(0x9C, 0xC8, 0x7A)}, kH);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            p.setBrush(QColor(0xE8, 0x5C, 0x7A));
            // Each petal is turned about the picture's centre by its full angle, so the transform
            // must be restored every time; otherwise the turns and shifts would add up.
            p.save();
            p.translate(kW / 2.0, kH / 2.0);
            p.rotate(i * 45);
            p.drawEllipse(QRectF(20, -32, 120, 64));
            p.restore();
        }
        p.setBrush(QColor(0xF5, 0xC8, 0x3C));
        // Painted after the petals, which begin 20 pixels from the centre, so that this disc of
        // radius 42 covers their inner ends.
        p.drawEllipse(QPointF(kW / 2.0, kH / 2.0), 42, 42);
        break;
    case Perspective::mediumShot: drawDayScene(p, 300, kH * 0.75); break;
    case Perspective::wideAngle:
        drawSky(p, kDaySky, kH * 0.55);
        for (int i = 0; i < 6; ++i)
            drawTree(p, {40.0 + i * 85, kH * 0.55 + 20 + (i % 2) * 12}, 90);
        drawFigure(p, {kW / 2.0, kH * 0.82}, 110);
        break;
    case Perspective::totale:
        drawSky(p, kDaySky, kH * 0.5);
        for (int i = 0; i < 9; ++i)
            drawTree(p, {20.0 + i * 58, kH * 0.5 + 14 + (i % 3) * 8}, 60);
        drawFigure(p, {kW / 2.0, kH * 0.78}, 45);
        break;
    case Perspective::frogsEye:
        drawSky(p, kDaySky, kH * 0.92);
        p.save();
        // With the origin at the bottom centre, the vertical stretch grows upwards from the feet.
        // The figure becomes 270 * 1.25 = 337.5 tall and still stands on the lower edge.
        p.translate(kW / 2.0, kH);
        p.scale(1.0, 1.25);
        drawFigure(p, {0, 0}, 270);
        p.restore();
        break;
    case Perspective::birdsEye:
        p.fillRect(QRect(0, 0, kW, kH), kDaySky.ground);
        p.setPen(QPen(QColor(0xD8, 0xC0, 0x90), 26, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, kH * 0.7), QPointF(kW, kH * 0.3));
        // The wide path pen has to be dropped here, or the treetops and the figure would get a
        // thick outline in the path's colour.
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 7; ++i) {
            p.setBrush(QColor(0x3F, 0x8F, 0x4A));
            p.drawEllipse(QPointF(60.0 + i * 65, (i % 2) ? 70 : 300), 34, 34);
        }
        p.setBrush(QColor(0xE0, 0x7A, 0x2E));
        // Seen from above, the figure is just a disc in its fur colour. The path's midpoint is the
        // picture's centre, so the disc lies on the path.
        p.drawEllipse(QPointF(kW / 2.0, kH / 2.0), 22, 22);
        break;
    case Perspective::dutchAngle:
        p.save();
        // Moving the origin to the centre and back makes the scene turn about the middle of the
        // picture and not about its top left corner.
        p.translate(kW / 2.0, kH / 2.0);
        p.rotate(-14);
        p.translate(-kW / 2.0, -kH / 2.0);
        p.scale(1.2, 1.2);
        // Makes up for the enlargement, which grows from the top left: the scene's centre (250,
        // 187.5) ends up at (210 * 1.2, 157.5 * 1.2) = (252, 189), almost where it was.
        p.translate(-40, -30);
        drawDayScene(p, 180);
        p.restore();
        break;
    case Perspective::overShoulder:
        drawDayScene(p, 110, kH * 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9A, 0x4E, 0x1C));
        // Shoulder and head of a near onlooker, painted last so that they stand in front of the
        // scene. They stay at the left and leave the figure in the middle visible.
        p.drawEllipse(QPointF(40, kH + 40), 190, 200);
        p.drawEllipse(QPointF(90, kH - 150), 90, 100);
        break;
    }
}

// Looks up colours and extras in a table and paints the same layout for every mood.
void mood(QPainter& p, Mood v)
{
    struct Look {
        QColor top, bottom, ground;
        bool moon;
        int sparkles;
    };
    // Read by enumIndex, so the rows must follow the order of those indices, and a new mood needs
    // a row at its own place.
    static const Look looks[] = {
        {QColor(0x7F, 0xD0, 0xFF), QColor(0xFF, 0xF1, 0xB8), QColor(0x9C, 0xD4, 0x6A), false, 0},  // happy
        {QColor(0x6C, 0x7A, 0x8C), QColor(0xA8, 0xB4, 0xC0), QColor(0x6E, 0x80, 0x76), false, 0},  // sad
        {QColor(0x14, 0x12, 0x2A), QColor(0x3A, 0x2C, 0x50), QColor(0x22, 0x2A, 0x24), true, 0},   // spooky
        {QColor(0xF4, 0xC8, 0xE4), QColor(0xD8, 0xE4, 0xFF), QColor(0xC8, 0xE8, 0xD0), false, 8},  // dreamy
        {QColor(0xFF, 0x70, 0x40), QColor(0xFF, 0xD0, 0x30), QColor(0x60, 0xC0, 0x40), false, 0},  // excited
        {QColor(0x26, 0x34, 0x5A), QColor(0x6E, 0x7C, 0x9E), QColor(0x3C, 0x4C, 0x48), false, 14}, // mysterious
        {QColor(0xE8, 0x9C, 0x50), QColor(0xFF, 0xD8, 0x98), QColor(0xA8, 0x8A, 0x50), false, 0},  // cozy
        {QColor(0x4A, 0x90, 0xD0), QColor(0xF0, 0xC0, 0x80), QColor(0x8A, 0x7A, 0x50), false, 0},  // adventurous
        {QColor(0x40, 0xE0, 0xD0), QColor(0xFF, 0x80, 0xC0), QColor(0xF0, 0xE0, 0x30), false, 0},  // funny
        {QColor(0x3A, 0x20, 0x70), QColor(0xB0, 0x70, 0xE0), QColor(0x40, 0x30, 0x60), false, 24}, // magical
        {QColor(0xF0, 0xA0, 0x90), QColor(0xFF, 0xE0, 0xC8), QColor(0xB8, 0xC8, 0x88), false, 0},  // heartwarming
        {QColor(0xC8, 0xD8, 0xF0), QColor(0xF8, 0xF0, 0xF8), QColor(0xB8, 0xD8, 0xC8), false, 4},  // graceful
    };
    const Look& look = looks[enumIndex(v)];
    drawSky(p, {look.top, look.bottom, look.ground}, kH * 0.62);
    p.setPen(Qt::NoPen);
    // The moon flag changes only the colour of the disc; its place and size stay the same.
    p.setBrush(look.moon ? QColor(0xF0, 0xF0, 0xD8) : QColor(0xFF, 0xE8, 0x70));
    p.drawEllipse(QPointF(kW * 0.8, kH * 0.2), 34, 34);
    // A fixed seed per mood puts the sparkles in the same places on every run, while different
    // moods get different patterns.
    QRandomGenerator rng(quint32(enumIndex(v)) + 7);
    for (int i = 0; i < look.sparkles; ++i) {
        p.setBrush(QColor(255, 255, 220, 200));
        // The y value stays below 225 and so above the horizon at 232.5, which keeps the sparkle
        // centres in the sky.
        p.drawEllipse(QPointF(rng.bounded(kW), rng.bounded(int(kH * 0.6))), 4, 4);
    }
    drawFigure(p, {kW / 2.0, kH * 0.9}, 170);
}

// Mostly the framing ideas of perspective with other sizes; the detail shot reuses its flower
// picture outright.
void shot(QPainter& p, ShotSize v)
{
    switch (v) {
    case ShotSize::closeUp:
        drawSky(p, kDaySky, kH * 0.8);
        drawFigure(p, {kW / 2.0, kH * 1.5}, 520);
        break;
    case ShotSize::medium: drawDayScene(p, 280, kH * 0.75); break;
    case ShotSize::wide: drawDayScene(p, 70, kH * 0.55); break;
    case ShotSize::detail: perspective(p, Perspective::closeUpDetail); break;
    }
}

void dayTime(QPainter& p, DayTime v)
{
    // This table and suns are both read with the same index, so their rows must stay in step and
    // in the order of enumIndex.
    static const Sky skies[] = {
        {QColor(0xA8, 0xC8, 0xF0), QColor(0xFF, 0xD8, 0xA0), QColor(0x90, 0xB8, 0x70)}, // morning
        {QColor(0x50, 0xA8, 0xF0), QColor(0xD0, 0xEC, 0xFF), QColor(0x80, 0xC0, 0x58)}, // noon
        {QColor(0x70, 0x50, 0x90), QColor(0xFF, 0x90, 0x50), QColor(0x5A, 0x70, 0x48)}, // evening
        {QColor(0x0A, 0x10, 0x30), QColor(0x28, 0x34, 0x60), QColor(0x1C, 0x2C, 0x24)}, // night
        {QColor(0xF0, 0xA8, 0x50), QColor(0xFF, 0xE0, 0x90), QColor(0xA0, 0x98, 0x50)}, // golden hour
    };
    // Positions as fractions of the picture's width and height: {0.5, 0.14} becomes (250, 52.5).
    // At night the same disc serves as the moon.
    static const QPointF suns[] = {{0.15, 0.5}, {0.5, 0.14}, {0.85, 0.55}, {0.8, 0.2}, {0.2, 0.45}};
    drawSky(p, skies[enumIndex(v)], kH * 0.62);
    const QPointF sun(suns[enumIndex(v)].x() * kW, suns[enumIndex(v)].y() * kH);
    p.setPen(Qt::NoPen);
    p.setBrush(v == DayTime::night ? QColor(0xF0, 0xF0, 0xD8) : QColor(0xFF, 0xE0, 0x60));
    p.drawEllipse(sun, 30, 30);
    if (v == DayTime::night) {
        p.setBrush(QColor(0xFF, 0xFF, 0xFF, 200));
        // The fixed seed keeps the stars the same on every run. They are painted before the tree
        // and the figure, which therefore cover them.
        QRandomGenerator rng(3);
        for (int i = 0; i < 30; ++i)
            p.drawEllipse(QPointF(rng.bounded(kW), rng.bounded(int(kH * 0.55))), 1.6, 1.6);
    }
    drawTree(p, {kW * 0.35, kH * 0.62 + 24}, 130);
    drawFigure(p, {kW * 0.6, kH * 0.9}, 150, v == DayTime::night ? QColor(0x90, 0x58, 0x30) : QColor(0xE0, 0x7A, 0x2E));
}

void weather(QPainter& p, Weather v)
{
    // Seeded by the weather's index, so drops, flakes and leaves fall in the same places on every
    // run but differ between kinds of weather.
    QRandomGenerator rng(quint32(enumIndex(v)) + 11);
    switch (v) {
    case Weather::sunny:
        drawDayScene(p, 150);
        // No pen is set here because drawDayScene ends with drawFigure, which leaves the painter
        // without one.
        p.setBrush(QColor(0xFF, 0xE0, 0x50));
        p.drawEllipse(QPointF(kW * 0.82, kH * 0.18), 36, 36);
        break;
    case Weather::cloudy:
    // Rain is the cloudy picture with streaks added, so any change to the clouds shows in both.
    case Weather::rainy:
        drawSky(p, {QColor(0x80, 0x8C, 0x98), QColor(0xC0, 0xC8, 0xD0), QColor(0x70, 0x98, 0x60)}, kH * 0.62);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE8, 0xEC, 0xF0));
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(70.0 + i * 120, 60.0 + (i % 2) * 20), 80, 34);
        drawFigure(p, {kW / 2.0, kH * 0.9}, 150);
        if (v == Weather::rainy) {
            p.setPen(QPen(QColor(0x50, 0x70, 0xC0, 200), 2));
            for (int i = 0; i < 90; ++i) {
                const QPointF a(rng.bounded(kW), rng.bounded(kH));
                // Each streak runs 16 pixels down and 5 to the left. The streaks come after the
                // figure, so the rain also falls in front of it.
                p.drawLine(a, a + QPointF(-5, 16));
            }
        }
        break;
    case Weather::snowy:
        drawSky(p, {QColor(0xB8, 0xC8, 0xD8), QColor(0xE8, 0xF0, 0xF8), QColor(0xF4, 0xF8, 0xFC)}, kH * 0.62);
        drawFigure(p, {kW / 2.0, kH * 0.9}, 150);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 120; ++i)
            p.drawEllipse(QPointF(rng.bounded(kW), rng.bounded(kH)), 3, 3);
        break;
    case Weather::foggy:
        drawDayScene(p, 150);
        // Five half-transparent bands of height 90, set 80 apart, veil the whole picture, figure
        // included. Where two overlap by 10 pixels the fog is denser; the last band runs past the
        // lower edge and is clipped.
        for (int i = 0; i < 5; ++i)
            p.fillRect(QRect(0, i * 80, kW, 90), QColor(0xF0, 0xF0, 0xF0, 90));
        break;
    case Weather::autumn:
    case Weather::spring: {
        drawDayScene(p, 150);
        const QColor leaf = v == Weather::autumn ? QColor(0xD8, 0x70, 0x20) : QColor(0xF8, 0xB8, 0xD0);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 60; ++i) {
            // Every third leaf, starting with the first, is darker, which gives 20 of the 60.
            p.setBrush(i % 3 ? leaf : leaf.darker(125));
            p.drawEllipse(QPointF(rng.bounded(kW), rng.bounded(kH)), 6, 4);
        }
        break;
    }
    }
}

// Draws one large face whose eyes, brows and mouth are chosen separately from the expression. A
// new expression that is named nowhere below gets medium eyes, slightly tilted brows and a smile.
void expression(QPainter& p, FaceExpression v)
{
    const int i = enumIndex(v);
    drawSky(p, {QColor(0xF8, 0xE8, 0xD0), QColor(0xFF, 0xF6, 0xEA), QColor(0xF0, 0xDC, 0xC0)}, kH);
    const QPointF c(kW / 2.0, kH / 2.0 + 10);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x7A, 0x2E));
    p.drawEllipse(c, 150, 130);
    p.setBrush(QColor(0xFF, 0xF4, 0xE6));
    p.drawEllipse(c + QPointF(0, 45), 80, 60);
    // Eyes: bigger when amazed, excited or overwhelmed, narrow when thinking.
    const bool wide = v == FaceExpression::amazed || v == FaceExpression::joyfullyExcited
                      || v == FaceExpression::overwhelmed || v == FaceExpression::scared;
    const bool narrow = v == FaceExpression::thoughtful || v == FaceExpression::concentrated
                        || v == FaceExpression::analyzing;
    p.setBrush(QColor(0x2B, 0x22, 0x1C));
    // Half the eye's height; the half width stays 13, so 7 gives a flat slit and 22 a tall oval.
    const double eyeH = wide ? 22 : narrow ? 7 : 14;
    p.drawEllipse(c + QPointF(-55, -25), 13, eyeH);
    p.drawEllipse(c + QPointF(55, -25), 13, eyeH);
    // Brows.
    p.setPen(QPen(QColor(0x6A, 0x30, 0x10), 7, Qt::SolidLine, Qt::RoundCap));
    const double tilt = (v == FaceExpression::sad || v == FaceExpression::scared || v == FaceExpression::comforting) ? -10
                        : (v == FaceExpression::concentrated || v == FaceExpression::analyzing)                      ? 10
                        : v == FaceExpression::questioning                                                           ? 0
                                                                                                                      : -3;
    p.drawLine(c + QPointF(-80, -60 + tilt), c + QPointF(-35, -60 - tilt));
    // For questioning, tilt is 0 and the left brow stays level, while the inner end of this one
    // rises by 14, from -60 to -74.
    p.drawLine(c + QPointF(35, -60 - (v == FaceExpression::questioning ? 14 : tilt)), c + QPointF(80, -60 + tilt));
    // Mouth.
    p.setPen(QPen(QColor(0x5A, 0x20, 0x10), 6, Qt::SolidLine, Qt::RoundCap));
    // Without this the open mouths and the later shapes would be filled with the brush last used
    // for the eyes; only the laughing mouth sets a fill again.
    p.setBrush(Qt::NoBrush);
    const QRectF mouth(c.x() - 40, c.y() + 25, 80, 40);
    switch (v) {
    case FaceExpression::laughing:
    case FaceExpression::joyfullyExcited:
        p.setBrush(QColor(0x9A, 0x30, 0x30));
        // Qt counts these angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // From 180 over 180 degrees is the lower half of the ellipse, and the chord closes it with
        // a straight upper edge.
        p.drawChord(mouth, 180 * 16, 180 * 16);
        break;
    case FaceExpression::amazed:
    case FaceExpression::overwhelmed:
    case FaceExpression::scared: p.drawEllipse(c + QPointF(0, 50), 16, 20); break;
    // From 20 to 160 degrees is the upper part of the ellipse, so the mouth curves down at its
    // ends. The default case takes 200 to 340 degrees, the lower part, which makes a smile.
    case FaceExpression::sad: p.drawArc(mouth.translated(0, 25), 20 * 16, 140 * 16); break;
    case FaceExpression::thoughtful:
    case FaceExpression::concentrated:
    case FaceExpression::analyzing:
    // The left end is fixed at 48 while the right end is at 44, 47 or 50, depending on the
    // remainder of the index, so the slant varies a little.
    case FaceExpression::questioning: p.drawLine(c + QPointF(-25, 48), c + QPointF(25, 44 + (i % 3) * 3)); break;
    default: p.drawArc(mouth, 200 * 16, 140 * 16); break;
    }
    if (v == FaceExpression::hasIdea) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xE0, 0x40));
        p.drawEllipse(QPointF(kW * 0.85, kH * 0.15), 26, 30);
    }
}

// Returns false at the first folder or picture that cannot be written; pictures saved before that
// stay on disk. The draw function must accept a painter and a value of E.
template <NamedEnum E, class Draw>
bool writeAll(const QDir& root, const QString& folder, Draw draw)
{
    if (!root.mkpath(folder))
        return false;
    for (E v : enumValues<E>()) {
        QImage image(kW, kH, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it is filled before anything is drawn.
        image.fill(Qt::white);
        // A painter for each picture means that pens, brushes and transforms left over from one
        // value cannot affect the next.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, v);
        // Painting has to be finished before the image is saved.
        p.end();
        const QString path = root.filePath(folder + QLatin1Char('/') + enumName(v) + QStringLiteral(".jpg"));
        if (!image.save(path, "JPEG", 85))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is created, since Qt picks its platform plugin
    // there. With offscreen the program also runs on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application object exists, because QGuiApplication removes the options it
    // knows from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: block_pictures <assets folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // The && chain stops at the first group that fails, so later folders are then not written. The
    // exit code is 1 in that case and 2 for a wrong call.
    const bool ok = writeAll<Perspective>(root, QStringLiteral("perspectives"), perspective)
                    && writeAll<Mood>(root, QStringLiteral("moods"), mood)
                    && writeAll<ShotSize>(root, QStringLiteral("shots"), shot)
                    && writeAll<DayTime>(root, QStringLiteral("daytimes"), dayTime)
                    && writeAll<FaceExpression>(root, QStringLiteral("expressions"), expression)
                    && writeAll<Weather>(root, QStringLiteral("weather"), weather);
    if (!ok) {
        std::fprintf(stderr, "block_pictures: could not write the pictures below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
