#include "widgets/eliding_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>
#include <algorithm>

ElidingLabel::ElidingLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), m_full(text), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    refresh();
}

void ElidingLabel::setFullText(const QString& text)
{
    m_full = text;
    refresh();
    updateGeometry();
}

QString ElidingLabel::shownAt(int width, int* lines) const
{
    const QFontMetrics fm(font());
    const int room = std::max(1, width - contentsMargins().left() - contentsMargins().right());
    QTextLayout layout(m_full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString shown;
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        ++count;
        if (count == m_maxLines) {
            const QString rest = m_full.mid(line.textStart());
            const QTextLine next = layout.createLine();
            const bool more = next.isValid();
            shown += more ? fm.elidedText(rest.simplified(), Qt::ElideRight, room) : rest;
            break;
        }
        shown += m_full.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines)
        *lines = std::max(1, count);
    return shown;
}

int ElidingLabel::heightForWidth(int width) const
{
    int lines = 1;
    shownAt(width, &lines);
    return QFontMetrics(font()).lineSpacing() * lines + contentsMargins().top() + contentsMargins().bottom() + 1;
}

QSize ElidingLabel::sizeHint() const
{
    const int width = QLabel::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize ElidingLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).lineSpacing() + contentsMargins().top() + contentsMargins().bottom() + 1};
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refresh();
}

void ElidingLabel::refresh()
{
    const QString shown = shownAt(width());
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}
