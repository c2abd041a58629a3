/*
 * Literal counting, excerpting and replacing within one text, with no state kept between calls.
 * Blank queries are turned away before any search. Counting and replacing walk the text in the
 * same steps, so for equal arguments the count is the number of replacements made.
 */
#include "providers/book_editor/book_text_search.h"

namespace textsearch {

namespace {

/// Start of the first occurrence at or after `from`, -1 when none. Comparing
/// case-insensitively in place (rather than on lower-cased copies) keeps the
/// positions those of the original text.
qsizetype findOccurrence(const QString& text, const QString& query, qsizetype from, bool caseSensitive)
{
    return text.indexOf(query, from, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

} // namespace

bool isBlankQuery(const QString& query)
{
    return query.trimmed().isEmpty();
}

int countOccurrences(const QString& text, const QString& query, bool caseSensitive)
{
    // An empty query would match at position 0 without ever moving on, and the loop below would
    // not end.
    if (isBlankQuery(query))
        return 0;
    int count = 0;
    qsizetype at = findOccurrence(text, query, 0, caseSensitive);
    while (at >= 0) {
        ++count;
        // Resuming behind the whole match keeps matches apart: "aa" in "aaaa" counts 2, not 3.
        at = findOccurrence(text, query, at + query.size(), caseSensitive);
    }
    return count;
}

QString snippet(const QString& text, const QString& query, bool caseSensitive)
{
    if (isBlankQuery(query))
        return {};
    const qsizetype at = findOccurrence(text, query, 0, caseSensitive);
    if (at < 0)
        return {};
    constexpr qsizetype context = 25;
    const qsizetype start = std::max<qsizetype>(0, at - context);
    // A 5-character match at 40 in a text of 100 gives the range 15 to 70.
    const qsizetype end = std::min<qsizetype>(text.size(), at + query.size() + context);
    QString cut = text.mid(start, end - start);
    // Pairs go first, or each would leave two blanks.
    cut.replace(QLatin1String("\r\n"), QLatin1String(" "));
    cut.replace(QLatin1Char('\n'), QLatin1Char(' '));
    cut.replace(QLatin1Char('\r'), QLatin1Char(' '));
    cut = cut.trimmed();
    if (start > 0)
        cut.prepend(QChar(0x2026));
    if (end < text.size())
        cut.append(QChar(0x2026));
    return cut;
}

QString replaceAll(const QString& text, const QString& query, const QString& replacement, bool caseSensitive)
{
    if (isBlankQuery(query))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    qsizetype at = findOccurrence(text, query, 0, caseSensitive);
    while (at >= 0) {
        out += QStringView(text).mid(from, at - from);
        out += replacement;
        // Positions stay in the source text, so a replacement containing the query is not searched
        // again.
        from = at + query.size();
        at = findOccurrence(text, query, from, caseSensitive);
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace textsearch
