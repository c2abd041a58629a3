/*
 * Draws and drives the controls that lie over the full-screen presentation: a fading layer, round
 * and flat buttons, pills, a seek bar, the end and empty notices, the auto-play ring and two
 * shading overlays. The widgets hold display state only. Values come in through setters that store
 * them and repaint, and user input goes out as signals, so acting on a seek, tap, restart or close
 * is left to whoever connects to them. The two free functions at the top turn a bar fraction into
 * a view index and a progress into remaining seconds. Icons come from the material icon set when
 * it is available, otherwise from a text glyph.
 */
#include "screens/cinema/cinema_screen_parts.h"

#include "services/cinema/animation_clock.h"
#include "theme/material_icons.h"
#include "widgets/status_views.h"
#include "widgets/widget_texts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

// Maps a fraction of the bar to a view index by spreading the views evenly, the first at 0 and the
// last at 1. With 5 views 0.6 gives 2.4 and so view 2, while 0.625 gives 2.5 and rounds up to view
// 3. Fractions outside 0 … 1 land on the first or last view.
int cinemaSeekTarget(double fraction, int views)
{
    // With one view or none there is nothing to seek; this also keeps an empty book from using -1
    // as its last index.
    if (views < 2)
        return 0;
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * (views - 1)));
}

// Seconds still to run, rounded up so that a started second counts in full: 5000 ms at 0.3 leaves
// 3500 ms and shows 4. No value means there is no duration to count, whereas a finished run gives
// 0.
std::optional<int> cinemaSecondsLeft(int durationMs, double progress)
{
    if (durationMs <= 0)
        return std::nullopt;
    // Rounding to whole milliseconds first removes floating-point residue, which the ceil below
    // would otherwise turn into an extra second: 10000 ms at 0.7 must give 3, not 4.
    const double leftMs = std::round(durationMs * (1 - std::clamp(progress, 0.0, 1.0)));
    return int(std::ceil(leftMs / 1000.0));
}

// ---------------------------------------------------------------- fade layer

CinemaFadeLayer::CinemaFadeLayer(TimerSource& timers, QWidget* parent)
    : QWidget(parent)
    , m_clock(std::make_unique<AnimationClock>(std::chrono::milliseconds(kFadeMs), timers))
    , m_effect(new QGraphicsOpacityEffect(this))
{
    // A clock at its end means that no fade is running, so the layer starts settled.
    m_clock->setValue(1);
    m_effect->setOpacity(1);
    setGraphicsEffect(m_effect);
    connect(m_clock.get(), &AnimationClock::valueChanged, this, [this] { apply(); });
}

// Defined here, where AnimationClock is a complete type, as deleting the clock requires.
CinemaFadeLayer::~CinemaFadeLayer() = default;

// Reads the clock forwards while shown and backwards while hidden: at clock value 0.25 a layer
// fading in stands at 0.25, one fading out at 0.75.
double CinemaFadeLayer::opacity() const
{
    return m_shown ? m_clock->value() : 1 - m_clock->value();
}

// Turns the fade round without a jump. Hiding at opacity 0.3 sets the clock to 0.7, which read
// backwards is 0.3 again. Asking for the state already set leaves a running fade alone.
void CinemaFadeLayer::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    // The clock always runs 0 → 1; a fade out reads it backwards, starting
    // from where a running fade in stands.
    const double from = 1 - m_clock->value();
    // The flag changes before the clock does, because opacity() reads both and a value signal must
    // already see the new direction.
    m_shown = shown;
    m_clock->setValue(from);
    m_clock->forward();
    // Called directly so that mouse input switches over at once instead of with the next clock
    // tick.
    apply();
}

// Brings the widget in line with the current fade; runs on each clock change and from setShown().
void CinemaFadeLayer::apply()
{
    const double value = opacity();
    m_effect->setOpacity(value);
    // At full opacity the effect is switched off, which spares rendering the whole layer through
    // an off-screen pixmap on each repaint.
    m_effect->setEnabled(value < 1);
    // Follows the target state, not the opacity: a layer that is still fading out already lets
    // clicks through.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_shown);
    // A fade in from 0 stays hidden until the clock has moved; a finished fade out hides the
    // widget.
    setVisible(value > 0);
}

// Limits the layer to the rectangles of its children, so that clicks between them reach what lies
// beneath. The mask is a snapshot: it has to be rebuilt after a child moves, resizes, appears or
// disappears, or that child is clipped.
void CinemaFadeLayer::updateMask()
{
    QRegion region;
    for (QObject* child : children()) {
        // isHidden() rather than !isVisible(): children of a layer that is itself hidden still
        // count, so the mask can be built before the layer appears.
        auto* widget = qobject_cast<QWidget*>(child);
        // The mask clips painting too, so the pills that take no input are in it as well.
        if (widget && !widget->isHidden())
            region += widget->geometry();
    }
    // An empty mask would mean "no mask"; one pixel off screen keeps everything passing through.
    setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

// ---------------------------------------------------------------- icon button

CinemaIconButton::CinemaIconButton(const QString& objectName, QWidget* parent) : QToolButton(parent)
{
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    // A click must not take the keyboard focus away from the widget that handles the keys.
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;color:white;padding:4px;}"
                                 "QToolButton:hover{background:rgba(255,255,255,30);border-radius:8px;}"));
}

// Only stores the size; it shows with the next setLook(), so call this first.
void CinemaIconButton::setIconPixels(int pixels)
{
    m_pixels = pixels;
}

// Sets icon, tooltip and shade together. A given colour wins over `bright`; without one the icon
// is white, at 70 % opacity unless bright. The glyph fallback takes its colour from the style
// sheet instead, so neither the shade nor the pixel size affects it.
void CinemaIconButton::setLook(const QString& icon, const QString& glyph, const QString& tooltip, bool bright,
                               std::optional<QColor> colour)
{
    m_icon = icon;
    m_bright = bright;
    QColor shade = colour.value_or(QColor(255, 255, 255));
    if (!colour && !bright)
        shade.setAlphaF(0.7);
    setToolTip(tooltip);
    if (materialicons::available()) {
        setIcon(materialicons::icon(icon, shade, m_pixels));
        setIconSize(QSize(m_pixels, m_pixels));
        setText(QString());
    } else {
        setText(glyph);
    }
    // Icon and glyph can differ in size, so the button is fitted again after each change.
    adjustSize();
}

// Replaces the constructor's style sheet. The radius of 40 is half the minimum side of 80, which
// makes a circle as long as the content does not push the button larger.
void CinemaIconButton::setNavStyle()
{
    setMinimumSize(80, 80);
    setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,89);border:none;border-radius:40px;color:white;}"
                                 "QToolButton:hover{background:rgba(0,0,0,130);}"));
}

void CinemaIconButton::setFloatingStyle()
{
    // The fixed size holds against the adjustSize() in setLook(), so the 28 px radius keeps giving
    // a circle.
    setFixedSize(56, 56);
    setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,140);border:none;border-radius:28px;color:white;}"));
}

// ---------------------------------------------------------------- sheet row

CinemaSheetRow::CinemaSheetRow(QColor hover, QWidget* parent) : QAbstractButton(parent), m_hover(hover)
{
    setCursor(Qt::PointingHandCursor);
}

// The row takes its size from the layout put into it; 300 × 48 serves a row without one.
QSize CinemaSheetRow::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(300, 48);
}

// Paints nothing but the hover background; the visible content comes from child widgets.
void CinemaSheetRow::paintEvent(QPaintEvent*)
{
    if (!underMouse())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_hover);
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
}

// The hover background depends on underMouse(), so entering and leaving each need a repaint.
void CinemaSheetRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void CinemaSheetRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

// ---------------------------------------------------------------- pill label

CinemaPillLabel::CinemaPillLabel(const QString& objectName, int pixelSize, QWidget* parent) : QLabel(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignCenter);
    // Over a bright picture a lighter veil or a see-through text falls below
    // a readable contrast: black at 60 % with opaque white keeps 4.5:1 over
    // white itself.
    setStyleSheet(QStringLiteral("QLabel{background:rgba(0,0,0,153);border-radius:%1px;color:white;"
                                 "font-weight:600;font-size:%2px;padding:6px 16px;}")
                      .arg(pixelSize + 6)
                      .arg(pixelSize));
}

// ---------------------------------------------------------------- progress bar

CinemaProgressBar::CinemaProgressBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cinemaProgress"));
    // The widget is taller than the bar it draws: the extra band below stays unpainted but takes
    // presses, which makes the thin bar easier to hit.
    setFixedHeight(kBarHeight + kTouchBand);
    setCursor(Qt::PointingHandCursor);
}

void CinemaProgressBar::setValue(double value)
{
    m_value = std::clamp(value, 0.0, 1.0);
    update();
}

void CinemaProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), kBarHeight), QColor(255, 255, 255, 31));
    painter.fillRect(QRectF(0, 0, width() * m_value, kBarHeight), QColor(255, 255, 255, 179));
}

// Reports where the press fell as a fraction of the width and leaves the bar's own value alone;
// the fill moves only when setValue() is called. The width check prevents a division by zero
// before layout.
void CinemaProgressBar::mousePressEvent(QMouseEvent* event)
{
    if (width() > 0)
        emit seekRequested(event->position().x() / width());
    event->accept();
}

void CinemaProgressBar::mouseMoveEvent(QMouseEvent* event)
{
    // During a drag the pointer can leave the bar, so the fraction can fall below 0 or exceed 1;
    // cinemaSeekTarget() clamps such values.
    if ((event->buttons() & Qt::LeftButton) && width() > 0)
        emit seekRequested(event->position().x() / width());
    event->accept();
}

// ---------------------------------------------------------------- end panel

CinemaEndPanel::CinemaEndPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cinemaEndPanel"));
    const AppLocalizations& t = uiTexts(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 10, 12, 10);
    row->setSpacing(14);
    auto* mark = new QLabel(t.cinemaScrEndMark(), this);
    mark->setStyleSheet(QStringLiteral("color:#E8C15A;font-weight:700;letter-spacing:3px;font-size:15px;"));
    row->addWidget(mark);
    auto* restart = new QPushButton(t.cinemaScrRestart(), this);
    restart->setObjectName(QStringLiteral("cinemaEndRestart"));
    if (materialicons::available())
        restart->setIcon(materialicons::icon(QStringLiteral("replay"), Qt::white, 18));
    restart->setCursor(Qt::PointingHandCursor);
    restart->setStyleSheet(QStringLiteral("QPushButton{background:rgba(255,255,255,46);color:white;border:none;"
                                          "border-radius:16px;padding:6px 14px;font-weight:600;}"
                                          "QPushButton:hover{background:rgba(255,255,255,70);}"));
    row->addWidget(restart);
    auto* close = new CinemaIconButton(QStringLiteral("cinemaEndClose"), this);
    close->setIconPixels(20);
    close->setLook(QStringLiteral("close"), QStringLiteral("✕"), t.cinemaScrClose(), true);
    row->addWidget(close);
    m_restart = restart;
    m_close = close;
    connect(restart, &QPushButton::clicked, this, &CinemaEndPanel::restartRequested);
    connect(close, &QToolButton::clicked, this, &CinemaEndPanel::closeRequested);
}

void CinemaEndPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so that the 1 px outline lies wholly inside the widget and is not cut
    // at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(232, 193, 90, 150), 1));
    // Black at 72 %: the gold mark keeps 4.5:1 even over a white page.
    painter.setBrush(QColor(0, 0, 0, 184));
    // A radius of half the height rounds both ends into semicircles.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

// ---------------------------------------------------------------- empty notice

CinemaEmptyNotice::CinemaEmptyNotice(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cinemaEmpty"));
    const AppLocalizations& t = uiTexts(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* state = new EmptyState(QStringLiteral("🎬"), t.cinemaScrEmptyTitle(), t.cinemaScrEmptyText(),
                                 QStringLiteral("assets/ui/leer-kino.webp"), this);
    // The notice stands on the black presentation: light texts.
    const QList<QLabel*> labels = state->findChildren<QLabel*>();
    // The first label found gets full white and the rest 70 %, so the emphasis depends on the
    // order in which EmptyState creates its labels.
    for (int i = 0; i < labels.size(); ++i) {
        QPalette p = labels[i]->palette();
        p.setColor(QPalette::WindowText, i == 0 ? QColor(Qt::white) : QColor(255, 255, 255, 179));
        labels[i]->setPalette(p);
    }
    column->addWidget(state, 1);
    // Kept out of the column layout so that it can float over the notice; resizeEvent() places it.
    auto* close = new CinemaIconButton(QStringLiteral("cinemaEmptyClose"), this);
    close->setIconPixels(28);
    close->setLook(QStringLiteral("close"), QStringLiteral("✕"), t.cinemaScrClose(), true);
    m_close = close;
    connect(close, &QToolButton::clicked, this, &CinemaEmptyNotice::closeRequested);
}

// Pins the close button 16 px from the top right corner: in an 800 px wide notice a 36 px button
// starts at x = 748. Raising it keeps the notice, which fills the whole area, from covering it.
void CinemaEmptyNotice::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_close->adjustSize();
    m_close->move(width() - m_close->width() - 16, 16);
    m_close->raise();
}

// ---------------------------------------------------------------- auto-play ring

CinemaAutoPlayRing::CinemaAutoPlayRing(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cinemaAutoRing"));
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
}

void CinemaAutoPlayRing::setState(double progress, int durationMs, bool paused)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    m_durationMs = durationMs;
    m_paused = paused;
    update();
}

// Empty while paused, where the play symbol takes the centre, and when there is no positive
// duration to count down.
QString CinemaAutoPlayRing::centreText() const
{
    if (m_paused)
        return {};
    const std::optional<int> left = cinemaSecondsLeft(m_durationMs, m_progress);
    return left ? QString::number(*left) : QString();
}

void CinemaAutoPlayRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 115));
    painter.drawEllipse(rect());
    const QRectF ring = QRectF(rect()).adjusted(6, 6, -6, -6);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 61), 3));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. Starting at
    // 90 × 16 puts the beginning at the top, and the minus sign runs it clockwise: progress 0.25
    // gives -1440, a quarter turn.
    painter.drawArc(ring, 90 * 16, -int(std::lround(m_progress * 360 * 16)));
    if (m_paused) {
        if (materialicons::available()) {
            painter.drawPixmap(QRect(12, 12, 24, 24), materialicons::pixmap(QStringLiteral("play_arrow"), Qt::white, 24));
        } else {
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("▶"));
        }
        // Ends here so that no countdown is drawn over the play symbol.
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, centreText());
}

// Reacts to the press itself, not to the release.
void CinemaAutoPlayRing::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit tapped();
}

// ---------------------------------------------------------------- vignette, tint

CinemaVignette::CinemaVignette(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cinemaVignette"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CinemaVignette::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Radius 1.1 of the half diagonal's shorter side, as a radial gradient from the centre.
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The longer side sets the radius. At 1000 × 600 it is 550, so the picture stays clear up to
    // about 302 px from the centre, and the corners, 583 px away, take the darkest last stop.
    const double radius = 1.1 * std::max(width(), height()) / 2.0;
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0.55, QColor(0, 0, 0, 0));
    gradient.setColorAt(0.82, QColor(0, 0, 0, 26));
    gradient.setColorAt(1.0, QColor(0, 0, 0, 140));
    painter.fillRect(rect(), gradient);
    // Two dark bands of fixed height lie over the gradient at the top and bottom, whatever the
    // window size.
    painter.fillRect(QRect(0, 0, width(), 22), QColor(0, 0, 0, 217));
    painter.fillRect(QRect(0, height() - 22, width(), 22), QColor(0, 0, 0, 217));
}

CinemaTint::CinemaTint(QColor colour, QWidget* parent) : QWidget(parent), m_colour(colour)
{
    setObjectName(QStringLiteral("cinemaNightTint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CinemaTint::paintEvent(QPaintEvent*)
{
    // Blends over what lies beneath, so the alpha of the colour sets the strength of the tint.
    QPainter(this).fillRect(rect(), m_colour);
}

#include "moc_cinema_screen_parts.cpp"
