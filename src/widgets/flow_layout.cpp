/*
 * Places items in wrapping rows. One pass, arrange, does both the measuring for heightForWidth and
 * the placing for setGeometry, so the reported height follows the same row breaks as the placed
 * items. The layout owns its items until takeAt hands one to the caller.
 */
#include "widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // Not through takeAt: a layout going away lays nothing out again.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    // As Qt's own layouts do: an item added to a shown row is laid out.
    invalidate();
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Collects a row and places it only once it is complete, since centring needs its full width. With
// width 100, gap 10 and hints of 40, 40 and 30, the first two take 90; the third would reach 130
// and starts a new row.
int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const bool centred = alignment() & Qt::AlignHCenter;
    int y = rect.y();
    int lineHeight = 0;
    int lineWidth = 0;
    QList<QLayoutItem*> line;
    const auto place = [&] {
        if (!apply)
            return;
        int x = rect.x() + (centred ? std::max(0, (rect.width() - lineWidth) / 2) : 0);
        for (QLayoutItem* item : line) {
            const QSize hint = item->sizeHint();
            item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_gap;
        }
    };
    for (QLayoutItem* item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // An item wider than the whole width still gets a row, because an empty row never wraps.
        // QRect::right() is x + width - 1, hence the + 1.
        if (!line.isEmpty() && rect.x() + lineWidth + m_gap + hint.width() > rect.right() + 1) {
            place();
            y += lineHeight + m_gap;
            line.clear();
            lineHeight = 0;
            lineWidth = 0;
        }
        lineWidth += (line.isEmpty() ? 0 : m_gap) + hint.width();
        line.append(item);
        lineHeight = std::max(lineHeight, hint.height());
    }
    // The loop places a row only when the next one starts, so the last row is still open here.
    place();
    return y + lineHeight - rect.y();
}
