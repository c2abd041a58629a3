/*
 * Paints a one-line coloured bar and stacks it above a child widget in a column where only the
 * child stretches. The paint handler replaces the label's own drawing, so the size hints, the
 * elision and the painting share the same icon, gap and padding constants and have to change
 * together.
 */
#include "screens/proofread/lektorat_banner.h"

#include "widgets/widget_texts.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kIcon = 16;
constexpr int kGap = 8;
constexpr int kPad = 12;

QFont barFont(QFont f)
{
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

LektoratBar::LektoratBar(QWidget* parent)
    : QLabel(uiTexts(parent).proofreadBannerText(), parent)
{
    setObjectName(QStringLiteral("lektoratBar"));
    setFont(barFont(font()));
    setWordWrap(false);
}

QSize LektoratBar::sizeHint() const
{
    const QFontMetrics m(font());
    return {kPad * 2 + kIcon + kGap + m.horizontalAdvance(text()), m.height() + 12};
}

QSize LektoratBar::minimumSizeHint() const
{
    // The text width is left out on purpose: a layout may squeeze the bar below its text, and
    // shownText() then cuts it.
    return {kPad * 2 + kIcon, QFontMetrics(font()).height() + 12};
}

QString LektoratBar::shownText() const
{
    // At a width of 100 this leaves 100 - 24 - 16 - 8 = 52 pixels; below 48 it stays at zero.
    const int room = std::max(0, width() - kPad * 2 - kIcon - kGap);
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, room);
}

void LektoratBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(kColor));
    p.setPen(Qt::white);
    const QString shown = shownText();
    const QFontMetrics m(font());
    const int total = kIcon + kGap + m.horizontalAdvance(shown);
    // Symbol and text are centred as one block but never start left of the padding.
    const int left = std::max(kPad, (width() - total) / 2);
    QFont iconFont = font();
    iconFont.setPixelSize(kIcon);
    p.setFont(iconFont);
    p.drawText(QRect(left, 0, kIcon, height()), Qt::AlignCenter, QStringLiteral("✓"));
    p.setFont(font());
    p.drawText(QRect(left + kIcon + kGap, 0, width() - left - kIcon - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft,
               shown);
}

LektoratBanner::LektoratBanner(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_bar(new LektoratBar(this))
    , m_child(child)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_bar);
    if (m_child) {
        m_child->setParent(this);
        column->addWidget(m_child, 1);
    }
}

#include "moc_lektorat_banner.cpp"
