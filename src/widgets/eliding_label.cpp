/*
 * A label that keeps its full text but shows at most a given number of lines, with the full text
 * as tooltip when something was cut. Height and display both rest on shownAt(), so they agree;
 * refresh() applies it after a change of text, size or font.
 */
#include "widgets/eliding_label.h"

#include "widgets/prompt_panel_parts.h"

#include <QEvent>
#include <QFontMetrics>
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

// Works for any width without changing the label. Two line breaks count as three lines; empty text
// counts as one.
QString ElidingLabel::shownAt(int width, int* lines) const
{
    const int room = std::max(1, width - contentsMargins().left() - contentsMargins().right());
    const QString shown = promptElidedLines(m_full, QFontMetrics(font()), room, m_maxLines);
    if (lines)
        *lines = std::max<int>(1, int(shown.count(QLatin1Char('\n'))) + 1);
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
    // A width of 0 lets a layout squeeze the label, which then elides.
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
    // Setting equal text again would trigger needless layout work on every resize.
    if (shown != text())
        setText(shown);
    // Shown whole (only broken into lines): no tooltip needed.
    QString joined = shown;
    // "A\nB" matches a full text of "A  B", as simplified() collapses the spaces.
    joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
    setToolTip(joined == m_full.simplified() ? QString() : m_full);
}

#include "moc_eliding_label.cpp"
