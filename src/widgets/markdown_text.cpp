/*
 * Turns marked-up text into a column of labels, one for a line with content and extra spacing for
 * a blank one. The text is split into lines, a line's kind is read from its prefix, and the rest
 * passes through inlineHtml(), which escapes it and adds the tags for bold and italic. classify()
 * uses the same splitting and line rules as the constructor, so both agree on the kinds.
 */
#include "widgets/markdown_text.h"

#include "utils/scene_markup.h"
#include "theme/font_sizes.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

struct ClassifiedLine {
    MarkdownText::LineKind kind;
    QString rest;
};

// Trailing space goes first, so a marker with nothing after it is a paragraph: "# " becomes "#".
// The space is part of the prefix, which is why "## a" cannot match "# " and "#### a" stays a
// paragraph with its signs. Leading space is kept and also makes a paragraph.
ClassifiedLine classifyLine(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    using K = MarkdownText::LineKind;
    if (line.isEmpty())
        return {K::gap, {}};
    if (line.startsWith(QLatin1String("### ")))
        return {K::heading3, line.mid(4)};
    if (line.startsWith(QLatin1String("## ")))
        return {K::heading2, line.mid(3)};
    if (line.startsWith(QLatin1String("# ")))
        return {K::heading1, line.mid(2)};
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")))
        return {K::listItem, line.mid(2)};
    return {K::paragraph, line};
}

// An empty text still yields one empty line, and so one gap.
QStringList markdownLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return normalised.split(QLatin1Char('\n'));
}

} // namespace

QList<MarkdownText::LineKind> MarkdownText::classify(const QString& text)
{
    QList<LineKind> kinds;
    for (const QString& line : markdownLines(text))
        kinds.append(classifyLine(line).kind);
    return kinds;
}

QString MarkdownText::inlineHtml(const QString& text)
{
    QString html;
    for (const TextRun& run : parseInlineRuns(text)) {
        // Escaped after the runs are parsed and before the tags are added, so that "<" in the text
        // shows as a character while the tags here take effect. A run that is both bold and italic
        // comes out bold.
        const QString escaped = run.text.toHtmlEscaped();
        if (run.bold)
            html += QStringLiteral("<span style=\"font-weight:800\">") + escaped + QStringLiteral("</span>");
        else if (run.italic)
            html += QStringLiteral("<i>") + escaped + QStringLiteral("</i>");
        else
            html += escaped;
    }
    return html;
}

MarkdownText::MarkdownText(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const double base = uifont::pixelSize(font());
    for (const QString& raw : markdownLines(text)) {
        const ClassifiedLine line = classifyLine(raw);
        if (line.kind == LineKind::gap) {
            column->addSpacing(8);
            continue;
        }
        auto* label = new QLabel(this);
        // Set explicitly because automatic detection could take a line with an escaped ampersand
        // for plain text and show the entity itself.
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont f = font();
        int above = 0;
        QString html = inlineHtml(line.rest);
        switch (line.kind) {
        case LineKind::heading3:
        case LineKind::heading2:
        case LineKind::heading1: {
            // With a base of 14 the headings ask for 16, 18 and 21, from the third level up to the
            // first.
            const double extra = line.kind == LineKind::heading3 ? 2 : line.kind == LineKind::heading2 ? 4 : 7;
            f = uifont::sized(f, base + extra);
            f.setWeight(QFont::ExtraBold);
            above = 6;
            break;
        }
        case LineKind::listItem:
            html = QStringLiteral("•&nbsp;&nbsp;") + html;
            label->setContentsMargins(4, 0, 0, 0);
            break;
        default:
            break;
        }
        label->setFont(f);
        label->setText(html);
        // Adds to the 2 pixels left below the previous label, so a heading after a paragraph
        // stands 8 pixels away from it.
        if (above)
            column->addSpacing(above);
        column->addWidget(label);
        column->addSpacing(2);
    }
}

#include "moc_markdown_text.cpp"
