#pragma once

#include <QList>
#include <QString>

/// One stretch of inline text of a marked-up scene or memo text; never both
/// bold and italic.
struct TextRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool operator==(const TextRun&) const = default;
};

/// The runs of one text: **bold**, *italic* and _italic_ marks (not nested);
/// unmatched marks stay in the text.
QList<TextRun> parseInlineRuns(const QString& text);
/// The text with every matched inline mark removed.
QString inlinePlain(const QString& text);
/// Headings ("# ", "## ", "### ") lose their marker and list items ("- ",
/// "* ") become "•  ", after any leading white space of the line.
QString stripBlockMarkers(const QString& text);
/// Plain text for print, narration and previews.
QString markupToPlain(const QString& text);
