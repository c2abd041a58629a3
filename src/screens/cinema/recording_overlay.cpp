/*
 * Lays a recording interface over its parent: a status pill with a cancel button on top, a round
 * stop button and a hint pill at the bottom. setRecording is the one switch between preparing and
 * recording; it updates the status text, enables the stop button and places everything again. The
 * overlay records nothing itself and only emits cancelRequested and stopRequested for its owner to
 * act on. Positions are computed by hand in place(), which has to run after each change of size or
 * text.
 */
#include "screens/cinema/recording_overlay.h"

#include "widgets/widget_texts.h"
#include "theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

namespace {

constexpr int kStopDiameter = 84;
constexpr int kGlowMargin = 26; // blur 24 + spread 2

/// A dark translucent pill; painted by hand so that no style sheet of the
/// screen behind it changes its look.
class RecordingPill final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// The style sheet addresses labels only, so the pill's hand-painted background is unaffected and
// buttons inside need a style of their own.
QWidget* recordingPill(QWidget* parent)
{
    auto* pill = new RecordingPill(parent);
    pill->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 14px; background: transparent; }"));
    return pill;
}

} // namespace

// Starts disabled; setRecording(true) is what makes it clickable.
RecordStopButton::RecordStopButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setEnabled(false);
    setFixedSize(sizeHint());
}

void RecordStopButton::setRecording(bool recording)
{
    m_recording = recording;
    // Taps count only while the microphone runs.
    setEnabled(recording);
    update();
}

void RecordStopButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle is inset by the glow margin, so the full glow needs 84 + 2 · 26 = 136 px each
    // way.
    const QRectF circle(kGlowMargin, kGlowMargin, kStopDiameter, kStopDiameter);
    if (m_recording) {
        // Builds the glow from stacked ellipses, largest first. Alpha grows inwards, from 0 at i =
        // 26 through 20 at i = 14 to 41 at i = 2, and the overlaps add up towards the circle.
        for (int i = kGlowMargin; i > 0; i -= 2) {
            const int alpha = int(128.0 * (1.0 - double(i) / kGlowMargin) * 0.35);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xE5, 0x39, 0x35, alpha));
            painter.drawEllipse(circle.adjusted(-i, -i, i, i));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE5, 0x39, 0x35, m_recording ? int(255 * 0.95) : int(255 * 0.4)));
    painter.drawEllipse(circle);
    if (materialicons::available()) {
        const QPixmap mic = materialicons::pixmap(QStringLiteral("mic"), Qt::white, 40);
        // The whole pixmap is fitted into a 40 × 40 square, whatever its size in pixels.
        painter.drawPixmap(QRectF(circle.center().x() - 20, circle.center().y() - 20, 40, 40), mic, mic.rect());
    } else {
        QFont f = font();
        f.setPixelSize(34);
        painter.setFont(f);
        painter.setPen(Qt::white);
        painter.drawText(circle, Qt::AlignCenter, QStringLiteral("🎤"));
    }
}

// Begins in the preparing state. Cancel works in both states, while stop is passed on only during
// recording. The hint pill is created after the stop button and so stacks above the glow that
// reaches under it.
RecordingOverlay::RecordingOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const AppLocalizations& texts = uiTexts(parent ? static_cast<QObject*>(parent) : this);

    m_topPill = recordingPill(this);
    auto* top = new QHBoxLayout(m_topPill);
    top->setContentsMargins(16, 6, 8, 6);
    top->setSpacing(10);
    auto* dot = new QLabel(m_topPill);
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(QStringLiteral("background: #E53935; border-radius: 5px;"));
    top->addWidget(dot);
    m_status = new QLabel(texts.cinemaRecordingPreparing(), m_topPill);
    top->addWidget(m_status);
    m_cancel = new QPushButton(texts.cinemaRecordingCancel(), m_topPill);
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { color: white; font-weight: 600; padding: 4px 10px; border: none; background: transparent; }"));
    top->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &RecordingOverlay::cancelRequested);

    m_stop = new RecordStopButton(this);
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        // A second guard behind the button's disabled state, using the overlay's own flag.
        if (m_recording)
            emit stopRequested();
    });

    m_hintPill = recordingPill(this);
    auto* hint = new QHBoxLayout(m_hintPill);
    hint->setContentsMargins(14, 6, 16, 6);
    hint->setSpacing(8);
    auto* micIcon = new QLabel(m_hintPill);
    if (materialicons::available())
        micIcon->setPixmap(materialicons::pixmap(QStringLiteral("mic"), Qt::white, 16));
    hint->addWidget(micIcon);
    hint->addWidget(new QLabel(texts.cinemaRecordingStopHint(), m_hintPill));
    place();
}

// The two status texts can differ in width, so the top pill has to be resized and centred again
// after the change.
void RecordingOverlay::setRecording(bool recording)
{
    m_recording = recording;
    const AppLocalizations& texts = uiTexts(this);
    m_status->setText(recording ? texts.cinemaRecordingRuns() : texts.cinemaRecordingPreparing());
    m_stop->setRecording(recording);
    place();
}

QString RecordingOverlay::statusText() const
{
    return m_status->text();
}

void RecordingOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Each pill is fitted to its contents before its width or height is used. The stop button is
// placed by its visible circle, not its widget edge: adding kGlowMargin cancels the empty margin
// below. With a height of 800, a 30 px hint and a 136 px button, the hint sits at 742 and the
// button at 624, so the circle ends at 734, 8 px above the hint.
void RecordingOverlay::place()
{
    m_topPill->adjustSize();
    m_topPill->move((width() - m_topPill->width()) / 2, 12);
    m_hintPill->adjustSize();
    const int hintY = height() - 28 - m_hintPill->height();
    m_hintPill->move((width() - m_hintPill->width()) / 2, hintY);
    m_stop->move((width() - m_stop->width()) / 2, hintY - 8 - m_stop->height() + kGlowMargin);
}

#include "moc_recording_overlay.cpp"
