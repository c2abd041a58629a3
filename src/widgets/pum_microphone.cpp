/*
 * Animates a mascot that carries a microphone to and fro, with a cable and two notes following it.
 * A timer started at the first showing calls advance(), which turns the elapsed time into a
 * position from 0 to 1 and a direction and stores them through setValue(). Painting then asks
 * sceneAt() for the whole geometry of that moment; since it depends on its two arguments alone, a
 * given position gives the same picture however it was reached.
 */
#include "widgets/pum_microphone.h"

#include "utils/timer_source.h"
#include "widgets/pum_mascot.h"
#include "widgets/widget_texts.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kMicMascotSize = 76;
constexpr QPointF kMicPlug(14, 112);

/// The standard ease-in-out curve (cubic Bézier 0.42, 0, 0.58, 1).
double micEaseInOut(double v)
{
    // Built once and shared by later calls. The segment starts at the implied point (0, 0) and
    // ends at (1, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(v, 0.0, 1.0));
}

/// A microphone icon drawn into a 24 × 24 box at the origin.
void paintMicIcon(QPainter& p, const QColor& colour)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(9, 2, 6, 12), 3, 3);
    QPen pen(colour);
    pen.setWidthF(2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath holder(QPointF(6, 11));
    holder.cubicTo(QPointF(6, 19), QPointF(18, 19), QPointF(18, 11));
    p.drawPath(holder);
    p.drawLine(QPointF(12, 17), QPointF(12, 21));
    p.drawLine(QPointF(9, 21), QPointF(15, 21));
    p.restore();
}

/// The notes take the scheme's accent beside the primary colour, as the other mascot views do.
QColor micNoteColour(const QWidget* w)
{
    // A grey primary colour has hue -1, which counts as 0 here. The modulo keeps the turned hue on
    // the circle: 330 becomes 30.
    const QColor primary = uicolor::primary(w);
    return QColor::fromHsl((std::max(0, primary.hslHue()) + 60) % 360, 160, 120);
}

} // namespace

// The source is kept by reference, so one passed in must outlive this widget.
PumMicrophone::PumMicrophone(QWidget* parent, TimerSource* timers)
    : QWidget(parent)
    , m_timers(timers ? *timers : TimerSource::system())
{
    setFixedSize(280, 132);
    setAttribute(Qt::WA_TranslucentBackground);
}

PumMicrophone::~PumMicrophone() = default;

PumMicrophone::Scene PumMicrophone::sceneAt(double v, bool backwards)
{
    Scene s;
    const double t = micEaseInOut(v);
    // Six hops per crossing: the sine is zero at both ends and at each sixth between, and at t =
    // 1/12 the mascot is at its full 4 pixels of height.
    const double hop = std::abs(std::sin(6 * std::numbers::pi * t));
    // Runs from 8 to 196, which with the 76 pixel mascot leaves 8 pixels free at either side of
    // the 280 pixel box.
    s.mascotLeft = 188 * t + 8;
    s.mascotTop = -4 * hop;
    s.mirrored = backwards;
    // The hand in front: 0.84 of the mascot's width going right, 0.16 going left.
    s.mic = QPointF(s.mascotLeft + (backwards ? 0.16 : 0.84) * kMicMascotSize, 38 - 4 * hop);
    s.micTurn = backwards ? 0.6 : -0.6;
    for (int i = 0; i < 2; ++i) {
        // The notes follow the plain v, not the eased t, and are half a cycle apart. At v = 0.3
        // the phases are 0.6 and 0.1, giving opacities of 0.32 and 0.72.
        const double raw = 2 * v + 0.5 * i;
        const double phase = raw - std::floor(raw);
        s.noteOpacity[i] = 0.8 * (1 - phase);
        s.noteTopLeft[i] = QPointF(s.mic.x() + 8 + 6 * i, s.mic.y() - 10 - 26 * phase);
    }
    return s;
}

void PumMicrophone::setValue(double v, bool backwards)
{
    m_value = std::clamp(v, 0.0, 1.0);
    m_backwards = backwards;
    update();
}

void PumMicrophone::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_timer)
        return;
    // The controller starts at the first showing and runs as long as the view lives.
    m_startMs = m_timers.now().toMSecsSinceEpoch();
    m_timer = m_timers.start(std::chrono::milliseconds(16), true, [this] { advance(); });
}

void PumMicrophone::advance()
{
    // Measured from the start instead of counting ticks, so a late tick skips ahead and does not
    // slow the motion. After 8000 ms the cycle stands at 1600, halfway forwards; after 4800 ms it
    // is halfway back.
    const qint64 elapsed = m_timers.now().toMSecsSinceEpoch() - m_startMs;
    const qint64 inCycle = elapsed % (2 * kCrossingMs);
    if (inCycle < kCrossingMs)
        setValue(double(inCycle) / kCrossingMs, false);
    else
        setValue(1.0 - double(inCycle - kCrossingMs) / kCrossingMs, true);
}

void PumMicrophone::paintEvent(QPaintEvent*)
{
    const Scene s = sceneAt(m_value, m_backwards);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    p.fillRect(QRectF(0, 126, width(), 2), uicolor::withAlpha(uicolor::outlineVariant(this), 0.6));

    const QColor cable = uicolor::muted(this);
    QPen pen(cable);
    pen.setWidthF(2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Both control points under the middle, so that the cable sags 26 px below its lower end.
    const QPointF sag((kMicPlug.x() + s.mic.x()) / 2, std::max(kMicPlug.y(), s.mic.y()) + 26);
    QPainterPath path(kMicPlug);
    path.cubicTo(sag, sag, QPointF(s.mic.x(), s.mic.y() + 6));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(uicolor::withAlpha(cable, 0.85));
    p.drawRoundedRect(QRectF(kMicPlug.x() - 6, kMicPlug.y() - 8, 12, 16), 3, 3);

    const QColor noteColour = micNoteColour(this);
    for (int i = 0; i < 2; ++i) {
        const int size = 14 + 2 * i;
        QFont f = font();
        f.setPixelSize(size);
        p.setFont(f);
        p.setOpacity(s.noteOpacity[i]);
        p.setPen(noteColour);
        p.drawText(QRectF(s.noteTopLeft[i], QSizeF(size, size)), Qt::AlignCenter, QStringLiteral("♪"));
    }
    // Without this reset the mascot and the microphone would be drawn with the last note's
    // opacity.
    p.setOpacity(1);

    p.save();
    p.translate(s.mascotLeft, s.mascotTop);
    if (s.mirrored) {
        // Flipping alone would put the mascot to the left of its place; moving by its width first
        // keeps it in the same box.
        p.translate(kMicMascotSize, 0);
        p.scale(-1, 1);
    }
    paintPumMascot(p, QRectF(0, 0, kMicMascotSize, kMicMascotSize));
    p.restore();

    p.save();
    // Moves the origin to the centre of the 24 × 24 icon, so that the rotation turns it about its
    // middle; the next translation goes back to its corner. The turn is held in radians but
    // QPainter takes degrees: 0.6 becomes about 34.
    p.translate(s.mic.x() - 9 + 12, s.mic.y() - 9 + 12);
    p.rotate(s.micTurn * 180 / std::numbers::pi);
    p.translate(-12, -12);
    paintMicIcon(p, uicolor::primary(this));
    p.restore();
}

#include "moc_pum_microphone.cpp"
