// Draws the mascot's frame animations at build time from the program's own
// mascot drawing: for each animation a folder assets/pum/anim/<name>/ with its
// frame pictures and its "frames.json" (fps, frames, pingpong).
// Usage: mascot_frames <output assets folder>
#include "widgets/pum_drawing.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSide = 240;
constexpr double kPi = 3.14159265358979323846;

/// One frame: `phase` runs from 0 to 1 over the animation.
using FramePainter = std::function<void(QPainter&, double phase)>;

struct Animation {
    const char* name;
    int frames;
    int fps;
    bool pingpong;
    FramePainter paint;
};

/// The mascot in a square of `size` whose bottom centre stands at `feet`,
/// squashed by `squash` (1: as drawn) and turned by `tilt` degrees about its feet.
void mascotAt(QPainter& p, QPointF feet, double size, const PumPose& pose, double squash = 1, double tilt = 0)
{
    p.save();
    p.translate(feet);
    p.rotate(tilt);
    p.scale(1 / std::sqrt(squash), squash);
    paintPumMascot(p, QRectF(-size / 2, -size, size, size), pose);
    p.restore();
}

void sheet(QPainter& p, const QRectF& r, double tilt = 0)
{
    p.save();
    p.translate(r.center());
    p.rotate(tilt);
    p.setPen(QPen(QColor(0xFFB8B0A0), 2));
    p.setBrush(QColor(0xFFFFFDF6));
    p.drawRect(QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()));
    p.restore();
}

void waiting(QPainter& p, double phase)
{
    // A calm breath: the body rises and settles, the eyes wander and blink once.
    const double s = std::sin(phase * kPi);
    PumPose pose;
    pose.lookX = 0.02 * (2 * phase - 1);
    pose.eyesClosed = phase > 0.99;
    mascotAt(p, {kSide / 2.0, kSide - 14 - 8 * s}, 200, pose, 1.0 + 0.03 * s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QPointF(kSide / 2.0, kSide - 10), 60 - 8 * s, 7);
}

void printer(QPainter& p, double phase)
{
    // Beside a little printer whose sheet slides out; the mascot bobs with the rhythm.
    const QRectF box(118, 120, 110, 70);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF7F8C99));
    p.drawRoundedRect(box, 10, 10);
    p.setBrush(QColor(0xFF55606B));
    p.drawRect(QRectF(box.left() + 15, box.top() - 6, box.width() - 30, 10));
    p.setBrush(QColor(0xFF9FE870));
    p.drawEllipse(QPointF(box.right() - 14, box.top() + 14), 5, 5);
    sheet(p, QRectF(box.left() + 22, box.bottom() - 10 + 40 * phase - 36, box.width() - 44, 40 + 40 * phase));
    const double bob = std::abs(std::sin(phase * 2 * kPi));
    PumPose pose;
    pose.rightArmLift = 0.6 + 0.4 * bob;
    pose.lookX = 0.02;
    mascotAt(p, {72, kSide - 12 - 6 * bob}, 140, pose);
}

void checker(QPainter& p, double phase)
{
    // The mascot looks through a magnifying glass that travels from one side to the other.
    const double x = 2 * phase - 1;
    PumPose pose;
    pose.lookX = 0.025 * x;
    pose.rightArmLift = 1.3;
    mascotAt(p, {kSide / 2.0, kSide - 10.0}, 210, pose, 1.0, 4 * x);
    const QPointF lens(kSide / 2.0 + 55 * x, 110);
    QPen handle(QColor(0xFF6D4C2F), 10);
    handle.setCapStyle(Qt::RoundCap);
    p.setPen(handle);
    p.drawLine(lens + QPointF(18, 18), lens + QPointF(48, 52));
    p.setPen(QPen(QColor(0xFF37474F), 7));
    p.setBrush(QColor(200, 230, 255, 90));
    p.drawEllipse(lens, 28, 28);
}

void drawing(QPainter& p, double phase)
{
    // The mascot scribbles a wavy line onto a sheet; the pencil follows the line's end.
    sheet(p, QRectF(20, 150, 200, 70), -3);
    QPainterPath line;
    QPointF tip;
    for (int i = 0; i <= 60; ++i) {
        const double u = i / 60.0 * phase;
        const QPointF q(40 + 160 * u, 185 + 12 * std::sin(u * 5 * kPi));
        if (i == 0)
            line.moveTo(q);
        else
            line.lineTo(q);
        tip = q;
    }
    QPen ink(QColor(0xFF3F6FD8), 4);
    ink.setCapStyle(Qt::RoundCap);
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    PumPose pose;
    pose.lookX = 0.03 * (2 * phase - 1);
    pose.rightArmLift = 0.3;
    mascotAt(p, {70 + 40 * phase, 150}, 130, pose);
    p.save();
    p.translate(tip);
    p.rotate(-40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFF2B531));
    p.drawRect(QRectF(4, -4, 46, 8));
    p.setBrush(QColor(0xFFF6D7A7));
    QPainterPath point;
    point.moveTo(0, 0);
    point.lineTo(4, -4);
    point.lineTo(4, 4);
    point.closeSubpath();
    p.drawPath(point);
    p.restore();
}

void cheering(QPainter& p, double phase)
{
    // A jump of joy, arms up, with sparks around.
    const double up = std::sin(phase * kPi);
    PumPose pose;
    pose.leftArmLift = 1.2 + 0.9 * up;
    pose.rightArmLift = 1.2 + 0.9 * up;
    pose.eyesClosed = up > 0.8;
    pose.mouthOpen = up;
    const double squash = phase < 0.1 || phase > 0.9 ? 0.93 : 1.0 + 0.04 * up;
    mascotAt(p, {kSide / 2.0, kSide - 12 - 40 * up}, 180, pose, squash);
    const QColor colours[] = {QColor(0xFFFFC93C), QColor(0xFFFF6B4A), QColor(0xFF4FC3F7), QColor(0xFF9FE870)};
    p.setPen(Qt::NoPen);
    for (int k = 0; k < 8; ++k) {
        const double a = k * kPi / 4 + phase;
        const double r = 70 + 40 * up;
        p.setBrush(colours[k % 4]);
        p.drawEllipse(QPointF(kSide / 2.0 + r * std::cos(a), 110 - 40 * up + 0.7 * r * std::sin(a)), 4 + 3 * up,
                      4 + 3 * up);
    }
}

void oops(QPainter& p, double phase)
{
    // A startled wobble from side to side with a drop of sweat.
    const double x = 2 * phase - 1;
    PumPose pose;
    pose.leftArmLift = 0.9 + 0.3 * x;
    pose.rightArmLift = 0.9 - 0.3 * x;
    pose.mouthOpen = 0.4;
    mascotAt(p, {kSide / 2.0, kSide - 10.0}, 200, pose, 1.0, 8 * x);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF6EC6FF));
    QPainterPath drop;
    const QPointF top(175 + 8 * x, 60 + 10 * phase);
    drop.moveTo(top);
    drop.cubicTo(top + QPointF(12, 18), top + QPointF(8, 28), top + QPointF(0, 28));
    drop.cubicTo(top + QPointF(-8, 28), top + QPointF(-12, 18), top);
    p.drawPath(drop);
}

const Animation kAnimations[] = {
    {"warten", 8, 6, true, waiting},    {"drucker", 10, 8, false, printer}, {"pruefer", 9, 6, true, checker},
    {"zeichnen", 12, 8, false, drawing}, {"jubel", 8, 10, true, cheering}, {"hoppla", 7, 8, true, oops},
};

bool writeAnimation(const QDir& root, const Animation& a)
{
    const QString folder = root.filePath(QStringLiteral("pum/anim/") + QLatin1String(a.name));
    if (!QDir().mkpath(folder))
        return false;
    QJsonArray frames;
    for (int i = 0; i < a.frames; ++i) {
        QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            // A loop ends one step before its start, so that the first frame is not shown twice.
            const double phase = a.pingpong ? double(i) / (a.frames - 1) : double(i) / a.frames;
            a.paint(p, phase);
        }
        const QString file = QStringLiteral("frame_%1.png").arg(i, 2, 10, QLatin1Char('0'));
        if (!img.save(QDir(folder).filePath(file), "PNG"))
            return false;
        frames.append(file);
    }
    QJsonObject frameSet{{QStringLiteral("fps"), a.fps}, {QStringLiteral("frames"), frames},
                         {QStringLiteral("pingpong"), a.pingpong}};
    QSaveFile json(QDir(folder).filePath(QStringLiteral("frames.json")));
    if (!json.open(QIODevice::WriteOnly))
        return false;
    json.write(QJsonDocument(frameSet).toJson());
    return json.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: mascot_frames <assets-Ordner>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const Animation& a : kAnimations) {
        if (!writeAnimation(root, a)) {
            std::fprintf(stderr, "Animation %s kann nicht geschrieben werden\n", a.name);
            return 1;
        }
    }
    return 0;
}
