/*
 * Lays a click-through layer over a view and lets the user find a circular target, whose position
 * and radius are fractions of the layer's size. Mouse releases are picked up by an
 * application-wide event filter, mapped to local coordinates and tested in tapAt(), which either
 * records a miss or ends the game. A timer or the button turns on a pulsing hint ring. The found
 * flag governs everything: once it is set, later taps and hints are ignored, and painting switches
 * from prompt, cross and ring to the success text and the star. Animation clocks drive the
 * repaints.
 */
#include "screens/cinema/find_game_overlay.h"

#include "l10n/app_localizations.h"
#include "services/cinema/animation_clock.h"
#include "theme/material_icons.h"
#include "utils/image_blur.h"
#include "widgets/confetti.h"
#include "widgets/widget_texts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kFindGold = 0xFFFFD700;

/// Flutter-style blur radius to a Gaussian sigma.
double findBlurSigma(double blurRadius)
{
    // A radius of 18 gives a sigma of about 10.9, and 30 gives about 17.8.
    return blurRadius * 0.57735 + 0.5;
}

QPainterPath findStarPath(const QRectF& box)
{
    // A five-pointed star filling most of its box, point up.
    const QPointF c = box.center();
    const double outer = box.width() * 0.45;
    const double inner = outer * 0.42;
    QPainterPath path;
    // Ten corners, 36 degrees apart, alternate between the tips and the notches, beginning with a
    // tip straight up. For a 120 pixel box the radii are 54 and 22.68, and the centre is moved
    // down 9.6 pixels because a star reaches less far below its centre than above it.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF p(c.x() + r * std::cos(a), c.y() + 0.08 * box.height() + r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// The image is larger than the box by three sigmas on each side, so that the blur can run out
// before the edge. Callers must draw it at the box's top left minus the same pad, or the glow will
// sit off centre.
QImage findGlowImage(const QPainterPath& shape, QRectF box, double sigma)
{
    const int pad = qCeil(3 * sigma);
    QImage image(qCeil(box.width()) + 2 * pad, qCeil(box.height()) + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(pad - box.left(), pad - box.top());
    p.fillPath(shape, QColor::fromRgba(kFindGold));
    p.end();
    return blurredImage(image, sigma);
}

} // namespace

bool findGameHit(QSizeF size, QPointF tap, double x, double y, double radius)
{
    // A widget without a size would cause a division by zero below, so it counts as a miss.
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    // The tap becomes a fraction of each side: (100, 50) in a 400 × 200 view is (0.25, 0.25). With
    // a target at (0.25, 0.3) and radius 0.1, the squared distance 0.0025 is below 0.01, which is
    // a hit.
    const double dx = tap.x() / size.width() - x;
    const double dy = tap.y() / size.height() - y;
    // Compared squared, so a tap exactly on the edge is not lost to rounding of the root.
    return dx * dx + dy * dy <= radius * radius * (1 + 1e-12);
}

FindGameOverlay::FindGameOverlay(const QString& label, double x, double y, double radius, TimerSource& timers,
                                 QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_x(x)
    , m_y(y)
    , m_radius(radius)
    , m_timers(timers)
    , m_star(std::make_unique<AnimationClock>(kStarPop, timers))
    , m_promptFade(std::make_unique<AnimationClock>(kPromptFade, timers))
{
    // Taps go to the views beneath; the overlay watches them on the application.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    qApp->installEventFilter(this);
    m_promptFade->setValue(1);
    connect(m_star.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_promptFade.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));

    // The button must take clicks, so it sits beside the overlay in its parent.
    m_hintButton = new QToolButton(parent ? parent : this);
    m_hintButton->setObjectName(QStringLiteral("findGameHint"));
    m_hintButton->setToolTip(uiTexts(this).cinemaFindHintTooltip());
    m_hintButton->setFixedSize(40, 40);
    m_hintButton->setCursor(Qt::PointingHandCursor);
    if (materialicons::available()) {
        m_hintButton->setIcon(materialicons::icon(QStringLiteral("lightbulb"), Qt::white, 22));
        m_hintButton->setIconSize(QSize(22, 22));
    } else {
        m_hintButton->setText(QStringLiteral("💡"));
    }
    m_hintButton->setStyleSheet(
        QStringLiteral("QToolButton{background:rgba(0,0,0,138);border:none;border-radius:20px;color:white;}"));
    connect(m_hintButton, &QToolButton::clicked, this, [this] { showHint(); });
    m_hintButton->show();
    m_hintButton->raise();

    // The hint comes by itself after the delay if the target is still hidden; tapAt() drops this
    // timer on a hit.
    m_hintTimer = m_timers.start(kHintDelay, false, [this] {
        if (!m_found)
            showHint();
    });
}

FindGameOverlay::~FindGameOverlay()
{
    m_hintTimer.reset();
    // As a sibling, the button is not deleted along with the overlay, so it must be removed here.
    // When the overlay is its parent, Qt's child cleanup does it.
    if (m_hintButton && m_hintButton->parent() != this)
        delete m_hintButton.data();
    m_pulse.reset();
}

bool FindGameOverlay::hintTimerRunning() const
{
    return m_hintTimer && m_hintTimer->isActive();
}

QRectF FindGameOverlay::hintRingRect() const
{
    const double r = m_radius * width();
    const QPointF c(m_x * width(), m_y * height());
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
}

std::pair<double, double> FindGameOverlay::starPose(double clockValue)
{
    const double v = cinema_easing::easeOutBack().valueForProgress(std::clamp(clockValue, 0.0, 1.0));
    // The star is opaque up to v = 0.7 and then fades out: 0.85 gives 0.5, and 1 gives 0. The
    // curve overshoots 1, and the clamp keeps the opacity at 0 there instead of letting it go
    // negative.
    const double opacity = 1 - std::clamp(v - 0.7, 0.0, 0.3) / 0.3;
    return {v, opacity};
}

QString FindGameOverlay::promptText() const
{
    const AppLocalizations& t = uiTexts(this);
    return m_found ? t.cinemaFindFound() : t.cinemaFindLabel(m_label);
}

// Reached from both the button and the timer. The pulse clock is created on the first call, so a
// second call leaves the running pulse undisturbed.
void FindGameOverlay::showHint()
{
    if (m_found)
        return;
    m_hint = true;
    if (!m_pulse) {
        m_pulse = std::make_unique<AnimationClock>(kPulse, m_timers);
        connect(m_pulse.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
        m_pulse->repeat(false);
    }
    update();
}

void FindGameOverlay::tapAt(QPointF pos)
{
    if (m_found)
        return;
    if (!findGameHit(QSizeF(size()), pos, m_x, m_y, m_radius)) {
        // Just the latest miss is kept; its cross stays until another miss moves it or the target
        // is found.
        m_miss = pos;
        update();
        return;
    }
    m_hintTimer.reset();
    // Set before the signal goes out, so anything a listener triggers already sees a finished
    // game.
    m_found = true;
    m_hint = false;
    // A pulse left running would keep asking for repaints with no ring to draw.
    if (m_pulse)
        m_pulse->stop();
    if (m_hintButton)
        m_hintButton->hide();
    m_promptFade->forward(0.0);
    m_star->forward(0.0);
    update();
    // The overlay is still used after this signal, so a directly connected slot must not delete
    // it; deleteLater() is the way.
    emit targetFound();
    celebrate(this, true);
}

// Returns false on every path, so the overlay only listens and the view beneath still receives its
// release.
bool FindGameOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease || !isVisible())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Objects that are not widgets, such as the native window object that sees the event first,
    // are passed over before the release is remembered. Releases in other windows, for example a
    // dialog on top, are no guesses.
    if (!widget || widget->window() != window())
        return false;
    // Asking for a hint must not count as a tap on the picture.
    if (m_hintButton && (widget == m_hintButton || m_hintButton->isAncestorOf(widget)))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A release that a view ignores travels up to its parents; handle it once.
    static thread_local std::pair<quint64, QPointF> lastRelease{~0ull, {}};
    const std::pair<quint64, QPointF> key{mouse->timestamp(), mouse->globalPosition()};
    if (key == lastRelease)
        return false;
    lastRelease = key;
    const QPointF local = mapFromGlobal(mouse->globalPosition());
    if (rect().contains(local.toPoint()))
        tapAt(local);
    return false;
}

void FindGameOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHintButton();
}

// A button that is a sibling does not travel with the overlay, so a move has to reposition it as
// well as a resize.
void FindGameOverlay::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeHintButton();
}

void FindGameOverlay::placeHintButton()
{
    if (!m_hintButton)
        return;
    // In a 400 × 300 overlay the 40 pixel button lands at (348, 248). If it lives in the parent,
    // the overlay's own position is added, because move() takes parent coordinates.
    QPoint corner(width() - 12 - m_hintButton->width(), height() - 12 - m_hintButton->height());
    if (m_hintButton->parent() != this)
        corner += pos();
    m_hintButton->move(corner);
    m_hintButton->raise();
}

void FindGameOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Later calls paint over earlier ones, so the star ends up on top.
    paintPrompt(painter);
    paintMiss(painter);
    paintRing(painter);
    paintStar(painter);
}

void FindGameOverlay::paintPrompt(QPainter& painter)
{
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    const AppLocalizations& t = uiTexts(this);
    auto pill = [&](const QString& text, QColor background, double opacity) {
        if (opacity <= 0)
            return;
        const QSizeF box(metrics.horizontalAdvance(text) + 32, metrics.height() + 16);
        const QRectF r((width() - box.width()) / 2, 8, box.width(), box.height());
        painter.save();
        painter.setOpacity(opacity);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(r, 20, 20);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(r, Qt::AlignCenter, text);
        painter.restore();
    };
    // After a hit the two texts cross-fade: at f = 0.25 the label has opacity 0.75 and the success
    // text 0.25. Before that, f is not used.
    const double f = m_promptFade->value();
    if (m_found) {
        pill(t.cinemaFindLabel(m_label), QColor(0, 0, 0, 153), 1 - f);
        pill(t.cinemaFindFound(), QColor(0x4C, 0xAF, 0x50, 153), f);
    } else {
        pill(t.cinemaFindLabel(m_label), QColor(0, 0, 0, 153), 1);
    }
}

void FindGameOverlay::paintMiss(QPainter& painter)
{
    if (!m_miss || m_found)
        return;
    painter.save();
    painter.setPen(QPen(QColor(255, 255, 255, 179), 3.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = *m_miss;
    const double h = 8.5; // the cross of a 28-pixel close icon
    painter.drawLine(c + QPointF(-h, -h), c + QPointF(h, h));
    painter.drawLine(c + QPointF(-h, h), c + QPointF(h, -h));
    painter.restore();
}

void FindGameOverlay::paintRing(QPainter& painter)
{
    if (!hintShown())
        return;
    const QRectF ring = hintRingRect();
    if (ring.width() <= 0)
        return;
    const double pulse = m_pulse ? m_pulse->value() : 0.0;
    // Maps the sine to 0 … 1. A pulse of 0.25 gives a = 1, so scale 1.15 and border alpha 0.9;
    // 0.75 gives a = 0, so scale 1, alpha 0.4 and no shadow. Clock values 0 and 1 give the same a,
    // so a restart of the cycle shows no jump.
    const double a = (std::sin(2 * M_PI * pulse) + 1) / 2;
    const QPointF c = ring.center();
    painter.save();
    // Moving the centre to the origin and back makes the ring grow around its own middle.
    painter.translate(c);
    painter.scale(1 + 0.15 * a, 1 + 0.15 * a);
    painter.translate(-c);
    // The gold shadow: the circle grown by its spread of 2, blurred once per size.
    const QRectF shadowBox = ring.adjusted(-2, -2, 2, 2);
    const double sigma = findBlurSigma(18);
    const int pad = qCeil(3 * sigma);
    // The width identifies the cached image: a ring of 80 pixels has a shadow box of 84 and, with
    // a pad of 33 per side, an image of 150. The pulse scales the painter instead of the ring, so
    // it does not trigger a new blur.
    if (m_ringShadow.isNull() || m_ringShadow.width() != qCeil(shadowBox.width()) + 2 * pad) {
        QPainterPath disc;
        disc.addEllipse(shadowBox);
        m_ringShadow = findGlowImage(disc, shadowBox, sigma);
    }
    painter.setOpacity(0.5 * a);
    painter.drawImage(shadowBox.topLeft() - QPointF(pad, pad), m_ringShadow);
    // The border carries its own alpha, which the shadow's opacity would otherwise dim further.
    painter.setOpacity(1);
    QColor border = QColor::fromRgba(kFindGold);
    border.setAlphaF(float(0.4 + 0.5 * a));
    painter.setPen(QPen(border, 3));
    painter.setBrush(Qt::NoBrush);
    // Half of the 3 pixel pen falls outside the path, so the inset keeps the stroke within the
    // ring.
    painter.drawEllipse(ring.adjusted(1.5, 1.5, -1.5, -1.5));
    painter.restore();
}

void FindGameOverlay::paintStar(QPainter& painter)
{
    if (!m_found)
        return;
    const auto [scale, opacity] = starPose(m_star->value());
    if (opacity <= 0 || scale <= 0)
        return;
    const QPointF c(m_x * width(), m_y * height());
    const QRectF box(c.x() - 60, c.y() - 60, 120, 120);
    const QPainterPath star = findStarPath(box);
    const double sigma = findBlurSigma(30);
    const int pad = qCeil(3 * sigma);
    // The box is 120 pixels whatever the overlay's size, and the glow is drawn relative to the
    // box, so one image serves the overlay's whole life.
    if (m_starGlow.isNull())
        m_starGlow = findGlowImage(star, box, sigma);
    painter.save();
    painter.translate(c);
    painter.scale(scale, scale);
    painter.translate(-c);
    painter.setOpacity(opacity);
    painter.drawImage(box.topLeft() - QPointF(pad, pad), m_starGlow);
    painter.fillPath(star, QColor::fromRgba(kFindGold));
    painter.restore();
}

#include "moc_find_game_overlay.cpp"
