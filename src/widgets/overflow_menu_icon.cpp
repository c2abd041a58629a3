/*
 * Draws three stacked dots with an optional count badge and works out that count from the
 * providers. The function and the widget share nothing but an int, so a caller has to pass the sum
 * to setBadge, which stores it and schedules the repaint.
 */
#include "widgets/overflow_menu_icon.h"

#include "providers/cloud_provider.h"
#include "providers/feedback_badge_provider.h"
#include "providers/pod_provider.h"
#include "widgets/widget_texts.h"

#include <QPainter>

#include <algorithm>

OverflowMenuIcon::OverflowMenuIcon(QWidget* parent)
    : QWidget(parent)
{
    // Clicks go to the widget beneath, so the icon can lie over a button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OverflowMenuIcon::setBadge(int count)
{
    m_count = std::max(0, count);
    update();
}

void OverflowMenuIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(uicolor::text(this));
    const double cx = width() / 2.0;
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(cx, height() / 2.0 + i * 6), 2.2, 2.2);
    if (m_count < 1)
        return;
    const QRectF badge(width() - 16, 0, 16, 16);
    p.setBrush(QColor(0xE6, 0x51, 0x00));
    p.drawEllipse(badge);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    // 9 shows as "9" and 10 already as "9+", so the text stays within two characters.
    p.drawText(badge, Qt::AlignCenter, m_count > 9 ? QStringLiteral("9+") : QString::number(m_count));
}

int overflowMenuBadge(const FeedbackBadgeProvider* feedback, const CloudProvider* cloud, const PodProvider* pod)
{
    int badge = 0;
    if (feedback && cloud && cloud->isTester())
        badge += feedback->count();
    if (pod && pod->isEnabled())
        badge += pod->unseenOrderChanges();
    return badge;
}

#include "moc_overflow_menu_icon.cpp"
