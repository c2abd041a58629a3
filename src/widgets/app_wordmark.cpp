/*
 * Paints the app name as text in two runs of different weight and colour. Splitting the name is
 * separate from drawing it, and both the size hint and the painting go through the same split,
 * fonts and line height, so a change to one of them must be matched in the other or the text is
 * clipped. Colours not given are read from the palette at each paint.
 */
#include "widgets/app_wordmark.h"
#include "theme/font_sizes.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <cmath>

namespace {
const QString displayName = QStringLiteral("Bilvaro");
constexpr double lineHeight = 1.1;
} // namespace

WordmarkRuns wordmarkRuns(const QString& name, bool twoLines)
{
    // "Story Book" on two lines gives "St" and "ory\nBook". A name without a blank after its
    // second letter stays on one line, and a name of up to two letters leaves the ink run empty.
    WordmarkRuns runs{name.left(2), name.mid(2)};
    if (twoLines) {
        const qsizetype blank = runs.inkRun.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            runs.inkRun[blank] = QLatin1Char('\n');
    }
    return runs;
}

AppWordmark::AppWordmark(double size, std::optional<QColor> color, std::optional<QColor> accent, bool twoLines,
                         QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(std::move(color))
    , m_accent(std::move(accent))
    , m_twoLines(twoLines)
{
    setAccessibleName(displayName);
}

QColor AppWordmark::inkColor() const
{
    return m_color.value_or(palette().color(QPalette::WindowText));
}

QColor AppWordmark::accentColor() const
{
    return m_accent.value_or(palette().color(QPalette::Highlight));
}

WordmarkRuns AppWordmark::runs() const
{
    return wordmarkRuns(displayName, m_twoLines);
}

QFont AppWordmark::runFont(int weight) const
{
    QFont f(QStringLiteral("Nunito"));
    f = uifont::sized(f, m_size);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QSize AppWordmark::sizeHint() const
{
    const WordmarkRuns r = runs();
    const QFontMetricsF accent(runFont(900));
    const QFontMetricsF ink(runFont(800));
    const QStringList lines = r.inkRun.split(QLatin1Char('\n'));
    // The first ink line shares its row with the accent run, so their widths add up; later lines
    // start at the left edge and count alone.
    double width = accent.horizontalAdvance(r.accentRun) + ink.horizontalAdvance(lines.first());
    for (qsizetype i = 1; i < lines.size(); ++i)
        width = std::max(width, ink.horizontalAdvance(lines[i]));
    const double height = std::max(accent.height(), ink.height()) * lineHeight * lines.size();
    return QSize(int(std::ceil(width)) + 2, int(std::ceil(height)));
}

void AppWordmark::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const WordmarkRuns r = runs();
    const QFont accentFont = runFont(900);
    const QFont inkFont = runFont(800);
    const QFontMetricsF accent(accentFont);
    const QFontMetricsF ink(inkFont);
    const double line = std::max(accent.height(), ink.height()) * lineHeight;
    // Half of the extra line height goes above the text. With a font height of 20 and an ascent of
    // 15, the line is 22 high and the first baseline lies at 16.
    double baseline = std::max(accent.ascent(), ink.ascent()) + (line - std::max(accent.height(), ink.height())) / 2;

    p.setFont(accentFont);
    p.setPen(accentColor());
    p.drawText(QPointF(0, baseline), r.accentRun);
    double x = accent.horizontalAdvance(r.accentRun);
    p.setFont(inkFont);
    p.setPen(inkColor());
    for (const QString& text : r.inkRun.split(QLatin1Char('\n'))) {
        p.drawText(QPointF(x, baseline), text);
        // The first ink line begins after the accent run, the following ones at the left edge.
        x = 0;
        baseline += line;
    }
}

void AppWordmark::changeEvent(QEvent* event)
{
    // A palette change (a new theme) recolours the default runs.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

#include "moc_app_wordmark.cpp"
