/*
 * Reduces light markup to styled runs or to plain text. A single regular expression finds the
 * inline marks, and the plain form is built by joining the runs it yields. Line markers are
 * handled separately, line by line, and must be removed before the inline marks.
 */
#include "utils/scene_markup.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression& sceneInlinePattern()
{
    // Groups 2, 4 and 6 hold the text inside the marks. The double star is tried before the single
    // one, and since the inner text may not contain its own mark character, an empty pair such as
    // "****" does not match.
    static const QRegularExpression pattern(QStringLiteral("(\\*\\*([^*]+)\\*\\*)|(\\*([^*]+)\\*)|(_([^_]+)_)"));
    return pattern;
}

} // namespace

QList<TextRun> parseInlineRuns(const QString& text)
{
    QList<TextRun> runs;
    qsizetype cursor = 0;
    auto it = sceneInlinePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text between two matches becomes a plain run: "a *b* c" gives "a ", an italic "b" and "
        // c".
        if (m.capturedStart() > cursor)
            runs.append({text.mid(cursor, m.capturedStart() - cursor), false, false});
        // capturedStart is -1 for a group that took no part in the match, which tells the three
        // kinds apart.
        if (m.capturedStart(2) >= 0)
            runs.append({m.captured(2), true, false});
        else if (m.capturedStart(4) >= 0)
            runs.append({m.captured(4), false, true});
        else
            runs.append({m.captured(6), false, true});
        cursor = m.capturedEnd();
    }
    if (cursor < text.size())
        runs.append({text.mid(cursor), false, false});
    return runs;
}

QString inlinePlain(const QString& text)
{
    QString out;
    for (const TextRun& run : parseInlineRuns(text))
        out += run.text;
    return out;
}

QString stripBlockMarkers(const QString& text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent).isSpace())
            ++indent;
        const QStringView rest = QStringView(line).mid(indent);
        // Changing the line invalidates the view in rest, so this flag also stops it from being
        // read after a heading marker was removed.
        bool done = false;
        for (const QString marker : {QStringLiteral("### "), QStringLiteral("## "), QStringLiteral("# ")}) {
            if (rest.startsWith(marker)) {
                line.remove(indent, marker.size());
                done = true;
                break;
            }
        }
        if (!done && (rest.startsWith(QLatin1String("- ")) || rest.startsWith(QLatin1String("* "))))
            line.replace(indent, 2, QStringLiteral("•  "));
    }
    return lines.join(QLatin1Char('\n'));
}

QString markupToPlain(const QString& text)
{
    // The order matters: in "* a *b*" the list star would otherwise pair with the star before b
    // and make " a " the italic part.
    return inlinePlain(stripBlockMarkers(text));
}
