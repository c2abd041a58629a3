/*
 * Draws the mascot at a fixed square size and runs a card around it that shows one of eight tips.
 * The decision whether the card shows is made in refresh(), from the tip setting and the width of
 * the top-level window; it runs at the end of construction, on showing, on a settings change and
 * when the watched window is resized. Its result in m_shown drives both the visibility of the body
 * widget and the background in paintEvent(). Hiding works on the body inside, so the card's own
 * visibility stays with whoever placed it.
 */
#include "widgets/pum_mascot.h"

#include "providers/settings_provider.h"
#include "widgets/widget_texts.h"
#include "theme/font_sizes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

PumMascot::PumMascot(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
{
    // Rounded up so that a fractional size is not cut off: 52.5 gives a 53 pixel widget, while
    // paintEvent() still draws at 52.5.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize PumMascot::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void PumMascot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPumMascot(p, QRectF(0, 0, m_size, m_size));
}

QStringList pumTips(const AppLocalizations& l)
{
    return {l.pumTip1(), l.pumTip2(), l.pumTip3(), l.pumTip4(),
            l.pumTip5(), l.pumTip6(), l.pumTip7(), l.pumTip8()};
}

PumTipCard::PumTipCard(int seed, SettingsProvider* settings, QWidget* parent)
    : QWidget(parent)
    , m_seed(seed)
    , m_settings(settings)
{
    const AppLocalizations& l = uiTexts(parent ? static_cast<QObject*>(parent) : this);
    m_body = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(new PumMascot(52, m_body), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    auto* name = new QLabel(l.pumTipName(), m_body);
    QFont nf = name->font();
    nf.setWeight(QFont::ExtraBold);
    name->setFont(nf);
    QPalette np = name->palette();
    // The card's tint lightens the ground: the name is deepened to stay readable on it.
    const QColor ground =
        uicolor::onto(uicolor::surface(this), uicolor::withAlpha(uicolor::primary(this).lighter(170), 0.45));
    // `ground` repeats the tint that paintEvent() fills the card with. Change both together, or
    // the name's colour is computed for a background that is not there.
    np.setColor(QPalette::WindowText, uicolor::readableOn(uicolor::primary(this), ground, 4.6));
    name->setPalette(np);
    auto* sub = new QLabel(l.pumTipSubtitle(), m_body);
    QFont sf = sub->font();
    sf = uifont::scaled(sf, 0.85);
    sub->setFont(sf);
    QPalette sp = sub->palette();
    sp.setColor(QPalette::WindowText, uicolor::muted(this));
    sub->setPalette(sp);
    heading->addWidget(name);
    heading->addWidget(sub, 1);
    texts->addLayout(heading);
    m_tip = new QLabel(m_body);
    m_tip->setTextFormat(Qt::PlainText);
    m_tip->setWordWrap(true);
    texts->addWidget(m_tip);
    row->addLayout(texts, 1);
    auto* buttons = new QVBoxLayout;
    auto* next = new QToolButton(m_body);
    next->setObjectName(QStringLiteral("pumTipNext"));
    next->setText(QStringLiteral("↻"));
    next->setToolTip(l.pumTipNext());
    next->setAutoRaise(true);
    auto* close = new QToolButton(m_body);
    close->setObjectName(QStringLiteral("pumTipHide"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(l.pumTipHide());
    close->setAutoRaise(true);
    buttons->addWidget(next);
    buttons->addWidget(close);
    row->addLayout(buttons);
    connect(next, &QToolButton::clicked, this, &PumTipCard::nextTip);
    connect(close, &QToolButton::clicked, this, &PumTipCard::hideForGood);
    if (m_settings)
        connect(m_settings, &SettingsProvider::changed, this, &PumTipCard::refresh);
    // Must come last: refresh() uses m_body and m_tip.
    refresh();
}

QString PumTipCard::tipText() const
{
    return pumTips(uiTexts(this)).value(m_index);
}

void PumTipCard::nextTip()
{
    // Wraps from 7 to 0. The 8 has to match the length of pumTips(); beyond it tipText() would
    // return an empty string.
    m_index = (m_index + 1) % 8;
    m_tip->setText(tipText());
}

void PumTipCard::hideForGood()
{
    if (m_settings)
        m_settings->setPumTips(false);
    refresh();
}

void PumTipCard::showEvent(QShowEvent* event)
{
    QWidget* win = window();
    // The top-level window can differ from the one seen during construction, so it is looked up at
    // each showing and the filter moves along. A card that is itself the window installs none.
    if (win != m_watchedWindow && win != this) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = win;
        win->installEventFilter(this);
    }
    QWidget::showEvent(event);
    refresh();
}

bool PumTipCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        refresh();
    return QWidget::eventFilter(watched, event);
}

void PumTipCard::refresh()
{
    const int windowWidth = window()->width();
    const bool on = !m_settings || m_settings->pumTips();
    m_shown = on && windowWidth >= 600;
    if (m_shown && !m_indexSet) {
        // The seed picks the tip once, when the card first shows; later refreshes keep what
        // nextTip() reached. The double modulo handles negative seeds: -3 % 8 is -3, plus 8 is 5.
        m_index = ((m_seed % 8) + 8) % 8;
        m_indexSet = true;
    }
    m_body->setVisible(m_shown);
    m_tip->setText(tipText());
    update();
}

void PumTipCard::paintEvent(QPaintEvent*)
{
    if (!m_shown)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(uicolor::withAlpha(uicolor::primary(this), 0.25));
    pen.setWidthF(1);
    p.setPen(pen);
    p.setBrush(uicolor::withAlpha(uicolor::primary(this).lighter(170), 0.45));
    // The pen is centred on the outline, so half a pixel of inset keeps the 1 pixel stroke inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

#include "moc_pum_mascot.cpp"
