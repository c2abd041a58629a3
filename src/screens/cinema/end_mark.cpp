/*
 * Paints a centred closing line that fades in while it rises, and stacks it under a paragraph
 * widget. A start timer runs first, then drives an animation clock, and every clock value asks for
 * a repaint, which reads the eased value as opacity and offset. The view around it decides when
 * the line may show: typing reports and page activation both end in updateMark(), which passes one
 * boolean to the mark.
 */
#include "screens/cinema/end_mark.h"

#include "services/cinema/animation_clock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtMath>

EndMark::EndMark(bool visible, const EffectTextStyle& style, TimerSource& timers, QWidget* parent)
    : QWidget(parent)
    , m_visible(visible)
    , m_style(style)
    , m_timers(timers)
    , m_ctrl(std::make_unique<AnimationClock>(kRise, timers))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_ctrl.get(), &AnimationClock::valueChanged, this, qOverload<>(&QWidget::update));
    // setMarkVisible() returns early when the value is unchanged, so a mark that is born visible
    // has to be started here.
    if (m_visible)
        start();
}

EndMark::~EndMark()
{
    // The timer goes first because its callback uses the clock; the clock is then cut off from
    // this widget before it is destroyed.
    m_startTimer.reset();
    m_ctrl->disconnect(this);
    m_ctrl.reset();
}

QString EndMark::text()
{
    return QStringLiteral("– ENDE –");
}

void EndMark::setMarkVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible)
        start();
    else
        reset();
}

double EndMark::progress() const
{
    return m_ctrl->value();
}

double EndMark::eased() const
{
    return cinema_easing::easeOutCubic().valueForProgress(m_ctrl->value());
}

bool EndMark::startPending() const
{
    return m_startTimer && m_startTimer->isActive();
}

// Each call replaces the previous timer, and forward(0.0) begins the rise at 0 whatever value the
// clock held.
void EndMark::start()
{
    // The timer belongs to the mark, so it cannot fire once the mark is gone.
    m_startTimer = m_timers.start(kStartDelay, false, [this] { m_ctrl->forward(0.0); });
}

void EndMark::reset()
{
    m_startTimer.reset();
    m_ctrl->setValue(0);
}

QSize EndMark::sizeHint() const
{
    const QFontMetricsF m(m_style.font);
    // The 12 extra pixels are room for the rise: a 20 pixel high font with line height 1.5 gives
    // 30 + 12 = 42.
    return QSize(qCeil(m.horizontalAdvance(text())), qCeil(m.height() * std::max(1.0, m_style.lineHeight)) + 12);
}

void EndMark::paintEvent(QPaintEvent*)
{
    const double e = eased();
    if (e <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(std::clamp(e, 0.0, 1.0));
    painter.setFont(m_style.font);
    painter.setPen(m_style.color);
    const QFontMetricsF m(m_style.font);
    // With e = 0.25 the line sits 9 pixels down at quarter opacity; at 1 it rests at the top.
    const QRectF line(0, (1 - e) * 12, width(), m.height() * std::max(1.0, m_style.lineHeight));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, text());
}

EndStory::EndStory(ParagraphBuilder paragraph, const EffectTextStyle& markStyle, bool active, bool typewriter,
                   TypingCallback onTyping, TimerSource& timers, QWidget* parent)
    : QWidget(parent), m_active(active), m_typewriter(typewriter), m_onTyping(std::move(onTyping))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TypingCallback forParagraph = m_onTyping;
    if (m_typewriter) {
        QPointer<EndStory> self(this);
        TypingCallback outer = m_onTyping;
        // The typewriter's last report may come after this view is gone; the page still hears it.
        forParagraph = [self, outer](bool typing) {
            if (self)
                self->handleStatus(typing);
            else if (outer)
                outer(typing);
        };
    }
    if (paragraph)
        m_paragraph = paragraph(forParagraph, this);
    if (m_paragraph)
        column->addWidget(m_paragraph, 1);
    column->addSpacing(20);
    // The mark starts hidden, and updateMark() below decides from the page state whether its delay
    // begins now.
    m_mark = new EndMark(false, markStyle, timers, this);
    column->addWidget(m_mark);
    updateMark();
}

void EndStory::setActive(bool active)
{
    // Only the change from inactive to active clears the flag; a repeated setActive(true) leaves a
    // finished mark standing.
    if (active && !m_active && m_typewriter)
        m_done = false; // the mark waits for this run of typing
    m_active = active;
    updateMark();
}

// Passes on every report, repeated ones included, but touches the mark only when the state flips.
// A report that typing has resumed hides the mark again.
void EndStory::handleStatus(bool typing)
{
    if (m_onTyping)
        m_onTyping(typing);
    const bool done = !typing;
    if (done == m_done)
        return;
    m_done = done;
    updateMark();
}

void EndStory::updateMark()
{
    m_mark->setMarkVisible(m_active && (!m_typewriter || m_done));
}

#include "moc_end_mark.cpp"
