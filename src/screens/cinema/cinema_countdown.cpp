#include "screens/cinema/cinema_countdown.h"

#include "widgets/widget_texts.h"
#include "screens/cinema/opening_effect_view.h"
#include "services/cinema/animation_clock.h"
#include "services/cinema/cinema_audio.h"
#include "services/cinema/cinema_synth.h"
#include "theme/material_icons.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

const QColor kCountdownGold(0xFF, 0xD7, 0x00);

const QByteArray& countdownTick()
{
    static const QByteArray wav = cinema_synth::countdownTickWav();
    return wav;
}

const QByteArray& countdownGo()
{
    static const QByteArray wav = cinema_synth::countdownGoWav();
    return wav;
}

/// Keeps the countdown's own player for a moment after the view is gone
/// (the go tone may still sound), then releases it.
struct CountdownPlayerRelease {
    std::unique_ptr<CinemaPlayer> player;
    std::unique_ptr<Timer> timer;
};

void countdownIcon(QPainter& painter, const QString& name, const QString& fallback, int size, QPointF centre,
                   int glow)
{
    if (materialicons::available()) {
        const QPixmap glowPix = materialicons::pixmap(name, QColor(0xFF, 0xD7, 0x00, 90), size + glow);
        const QPixmap pix = materialicons::pixmap(name, kCountdownGold, size);
        painter.drawPixmap(QRectF(centre.x() - (size + glow) / 2.0, centre.y() - (size + glow) / 2.0, size + glow,
                                  size + glow),
                           glowPix, glowPix.rect());
        painter.drawPixmap(QRectF(centre.x() - size / 2.0, centre.y() - size / 2.0, size, size), pix, pix.rect());
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(kCountdownGold);
    painter.drawText(QRectF(centre.x() - size, centre.y() - size, 2 * size, 2 * size), Qt::AlignCenter, fallback);
}

} // namespace

void paintGlowNumber(QPainter& painter, const QString& text, QPointF centre)
{
    QFont font = painter.font();
    font.setPixelSize(140);
    font.setWeight(QFont::Black);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    path.translate(centre - box.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Two glows (blur 24 and 48) approximated by wide soft strokes.
    for (const auto& [width, alpha] : {std::pair{48.0, 0x22}, std::pair{24.0, 0x44}, std::pair{12.0, 0x66}}) {
        painter.setPen(QPen(QColor(0xFF, 0xD7, 0x00, alpha), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.setPen(QPen(Qt::black, 4 * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCountdownGold);
    painter.drawPath(path);
    painter.restore();
}

void paintCurtainPanel(QPainter& painter, const QRectF& rect)
{
    QLinearGradient gradient(rect.left(), rect.center().y(), rect.right(), rect.center().y());
    gradient.setColorAt(0.0, QColor(0x5A, 0x0E, 0x0E));
    gradient.setColorAt(0.5, QColor(0x7E, 0x13, 0x13));
    gradient.setColorAt(1.0, QColor(0x4A, 0x0A, 0x0A));
    painter.fillRect(rect, gradient);
}

CinemaCountdown::CinemaCountdown(CountdownStyle style, CinemaAudio& audio,
                                 TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_style(style), m_timers(timers), m_player(audio.makePlayer())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    try {
        m_player->setLooping(false);
    } catch (const std::exception&) {
    }
    playTone(countdownTick());
    if (style == CountdownStyle::numbers) {
        m_numberClock = std::make_unique<AnimationClock>(std::chrono::milliseconds(kNumberMs), timers);
        connect(m_numberClock.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
        m_numberClock->forward(0.0);
        m_timer = timers.start(std::chrono::milliseconds(kTickMs), true, [this] { tick(); });
    } else {
        m_clock = std::make_unique<AnimationClock>(std::chrono::milliseconds(kClockMs), timers);
        connect(m_clock.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
        connect(m_clock.get(), &AnimationClock::completed, this, &CinemaCountdown::finish);
        m_clock->forward(0.0);
    }
}

CinemaCountdown::~CinemaCountdown()
{
    m_disposed = true;
    m_timer.reset();
    m_clock.reset();
    m_numberClock.reset();
    try {
        m_player->stop();
    } catch (const std::exception&) {
    }
    auto* job = new CountdownPlayerRelease;
    job->player = std::move(m_player);
    job->timer = m_timers.start(std::chrono::milliseconds(kReleaseMs), false, [job] {
        try {
            job->player->dispose();
        } catch (const std::exception&) {
        }
        delete job;
    });
}

void CinemaCountdown::tick()
{
    if (m_count > 1) {
        --m_count;
        m_numberClock->forward(0.0);
        update();
        playTone(countdownTick());
    } else {
        finish();
    }
}

void CinemaCountdown::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.reset();
    if (m_clock)
        m_clock->stop();
    playTone(countdownGo());
    emit ended();
}

void CinemaCountdown::playTone(const QByteArray& wav)
{
    if (m_disposed || !m_player)
        return;
    try {
        m_player->stop();
        if (m_disposed)
            return;
        m_player->playBytes(wav, 1.0);
    } catch (const std::exception&) {
        // The countdown finishes on time without its tones.
    }
}

void CinemaCountdown::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    finish();
}

void CinemaCountdown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    switch (m_style) {
    case CountdownStyle::numbers:
        paintNumbers(painter);
        break;
    case CountdownStyle::book:
        paintBook(painter);
        break;
    case CountdownStyle::curtain:
        paintCurtain(painter);
        break;
    }
    const AppLocalizations& texts = uiTexts(this);
    QFont soon = font();
    soon.setPixelSize(18);
    soon.setWeight(QFont::DemiBold);
    soon.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    painter.setFont(soon);
    painter.setPen(QColor(255, 255, 255, int(255 * 0.7)));
    const QFontMetricsF soonMetrics(soon);
    painter.drawText(QRectF(0, height() - 80 - soonMetrics.height(), width(), soonMetrics.height()), Qt::AlignCenter,
                     texts.cinemaCountdownSoon());
    QFont skip = font();
    skip.setPixelSize(13);
    painter.setFont(skip);
    painter.setPen(QColor(255, 255, 255, int(255 * 0.38)));
    const QFontMetricsF skipMetrics(skip);
    painter.drawText(QRectF(0, height() - 28 - skipMetrics.height(), width(), skipMetrics.height()), Qt::AlignCenter,
                     texts.cinemaCountdownSkip());
}

void CinemaCountdown::paintNumbers(QPainter& painter)
{
    const double v = cinema_easing::easeOut().valueForProgress(m_numberClock ? m_numberClock->value() : 1);
    const double scale = 2.2 - 1.2 * cinema_easing::easeOutBack().valueForProgress(v);
    const double opacity = v < 0.85 ? 1.0 : std::clamp(1 - (v - 0.85) / 0.15, 0.0, 1.0);
    const QPointF centre = rect().center();
    painter.save();
    painter.setOpacity(opacity);
    painter.translate(centre);
    painter.scale(scale, scale);
    paintGlowNumber(painter, QString::number(m_count), QPointF(0, 0));
    painter.restore();
}

void CinemaCountdown::paintBook(QPainter& painter)
{
    const double e = cinema_easing::easeOutCubic().valueForProgress(m_clock ? m_clock->value() : 1);
    const QPointF centre = rect().center();
    const double scale = 0.6 + 0.6 * e;
    painter.save();
    QTransform outer = QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(scale, scale)
        * QTransform::fromTranslate(centre.x(), centre.y());
    painter.setTransform(cinemaTiltX((1 - e) * 1.2, centre) * outer);
    painter.setOpacity(std::clamp(0.4 + 0.6 * e, 0.0, 1.0));
    countdownIcon(painter, QStringLiteral("menu_book"), QStringLiteral("📖"), 150, centre, 30);
    painter.restore();
}

void CinemaCountdown::paintCurtain(QPainter& painter)
{
    const double e = cinema_easing::easeInOutCubic().valueForProgress(m_clock ? m_clock->value() : 1);
    const double w = width();
    painter.save();
    painter.setOpacity(std::clamp(e, 0.0, 1.0));
    countdownIcon(painter, QStringLiteral("auto_awesome"), QStringLiteral("✦"), 90, rect().center(), 0);
    painter.restore();
    paintCurtainPanel(painter, QRectF(-(w / 2) * e, 0, w / 2, height()));
    paintCurtainPanel(painter, QRectF(w / 2 + (w / 2) * e, 0, w / 2, height()));
}

#include "moc_cinema_countdown.cpp"
