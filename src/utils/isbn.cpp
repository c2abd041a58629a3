/*
 * Cleans, checks, repairs and hyphenates ISBNs of 10 and 13 characters. The other public functions
 * start from normalizeIsbn, because the form checks accept neither separators nor a small x.
 * Validation and check digit calculation share the same weighted sums. Hyphenation tries the
 * caller's publisher prefix first, then the range table, and last a split by built-in group
 * ranges.
 */
#include "utils/isbn.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

bool isbnAllDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool isIsbn13Form(const QString& s) { return s.size() == 13 && isbnAllDigits(s); }

// X stands for ten and is accepted in the last place only.
bool isIsbn10Form(const QString& s)
{
    return s.size() == 10 && isbnAllDigits(QStringView(s).left(9))
        && (s.at(9) == QLatin1Char('X') || isbnAllDigits(QStringView(s).right(1)));
}

int isbnDigit(QChar c) { return c == QLatin1Char('X') ? 10 : c.unicode() - '0'; }

// Weights alternate 1 and 3 from the left, so the thirteenth digit counts once and the sum serves
// 12 digits as well as 13.
int isbn13Sum(QStringView digits)
{
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        sum += isbnDigit(digits[i]) * (i % 2 == 0 ? 1 : 3);
    return sum;
}

// Weights fall from 10, so nine characters end at weight 2 and a tenth, the check character, adds
// its plain value.
int isbn10Sum(QStringView chars)
{
    int sum = 0;
    for (qsizetype i = 0; i < chars.size(); ++i)
        sum += isbnDigit(chars[i]) * int(10 - i);
    return sum;
}

// For 978030640615 the sum is 93, giving 7. The outer remainder turns a 10 into 0.
QString isbn13CheckDigit(QStringView first12) { return QString::number((10 - isbn13Sum(first12) % 10) % 10); }

QString isbn10CheckDigit(QStringView first9)
{
    // For 030640615 the sum is 130, remainder 9, so the digit is 2.
    const int d = (11 - isbn10Sum(first9) % 11) % 11;
    return d == 10 ? QStringLiteral("X") : QString::number(d);
}

// Tries short groups before long ones: 6001234567 fits no one- or two-digit range, but 600 makes
// it three. Unknown beginnings count as one digit.
int isbnGroupLength(const QString& prefixElement, const QString& body)
{
    auto lead = [&](int n) { return body.left(n).toInt(); };
    if (prefixElement == QLatin1String("979"))
        return body.startsWith(QLatin1Char('8')) ? 1 : 2;
    const int d1 = lead(1);
    if ((d1 >= 0 && d1 <= 5) || d1 == 7)
        return 1;
    const int d2 = lead(2);
    if (d2 == 65 || (d2 >= 80 && d2 <= 94))
        return 2;
    const int d3 = lead(3);
    if ((d3 >= 600 && d3 <= 649) || (d3 >= 950 && d3 <= 993))
        return 3;
    const int d4 = lead(4);
    if (d4 >= 9940 && d4 <= 9989)
        return 4;
    const int d5 = lead(5);
    if (d5 >= 99900 && d5 <= 99999)
        return 5;
    return 1;
}

QStringList isbnSplitGroupBody(const QString& prefixElement, const QString& body)
{
    // The upper bound keeps three characters behind the group, for the two-digit title and the
    // check character.
    const int g = std::clamp(isbnGroupLength(prefixElement, body), 1, std::max(1, int(body.size()) - 3));
    const QString group = body.left(g);
    const QString rest = body.mid(g);
    if (rest.size() < 3)
        return {group, rest};
    QStringList parts{group};
    // Whatever lies between group and title goes to the publisher: 3161484100 becomes 3, 161484,
    // 10, 0.
    const QString publisher = rest.left(rest.size() - 3);
    if (!publisher.isEmpty())
        parts << publisher;
    parts << rest.mid(rest.size() - 3, 2) << rest.right(1);
    return parts;
}

struct IsbnRangeRow {
    const char* prefix;
    // Comma-separated pairs of equally long digit texts, low-high. Their length is the element's
    // length, so 00-19 would assign two digits.
    const char* ranges;
};

// The International ISBN Agency's ranges: which lengths the registration
// group and the registrant element have, decided by their leading digits.
constexpr IsbnRangeRow kIsbnRanges[] = {
#include "utils/isbn_ranges.inc"
};

/// Length of the element that begins `digits` right after `prefix`
/// ("978", or "978-3" for the registrants of a group), by the range table;
/// 0 when the table assigns no range there.
int isbnRangeLength(const QString& prefix, QStringView digits)
{
    for (const IsbnRangeRow& row : kIsbnRanges) {
        if (prefix != QLatin1String(row.prefix))
            continue;
        const QLatin1String ranges(row.ranges);
        qsizetype at = 0;
        while (at < ranges.size()) {
            qsizetype end = ranges.indexOf(QLatin1Char(','), at);
            if (end < 0)
                end = ranges.size();
            const QLatin1String range = ranges.sliced(at, end - at);
            const qsizetype dash = range.indexOf(QLatin1Char('-'));
            const QLatin1String lo = range.first(dash);
            const QLatin1String hi = range.sliced(dash + 1);
            // Equal-length digit texts compare like their numbers.
            if (digits.size() >= lo.size()) {
                const QStringView lead = digits.first(lo.size());
                if (lead.compare(lo) >= 0 && lead.compare(hi) <= 0)
                    return int(lo.size());
            }
            at = end + 1;
        }
        // The first row with this prefix decides; later rows are not consulted.
        return 0;
    }
    return 0;
}

/// [group, registrant, publication, check] of a 10-character body by the
/// range table; empty when the table does not cover it.
QStringList isbnSplitByRanges(const QString& prefixElement, const QString& body)
{
    // The check character stays out of the lookup, as it belongs to no range and may be X.
    const QStringView digits = QStringView(body).first(body.size() - 1);
    const int g = isbnRangeLength(prefixElement, digits);
    if (g == 0)
        return {};
    const QString group = body.left(g);
    const int r = isbnRangeLength(prefixElement + QLatin1Char('-') + group, digits.sliced(g));
    // At least one digit must remain for the publication.
    if (r == 0 || g + r >= digits.size())
        return {};
    return {group, body.mid(g, r), body.mid(g + r, digits.size() - g - r), body.right(1)};
}

} // namespace

namespace isbn {

QString normalizeIsbn(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s-]"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    QString s = text;
    s.remove(separators);
    return s.toUpper();
}

bool isValidIsbn(const QString& text)
{
    const QString s = normalizeIsbn(text);
    // The form is tested before the sum, which would turn any character into a number.
    if (s.size() == 10)
        return isIsbn10Form(s) && isbn10Sum(s) % 11 == 0;
    if (s.size() == 13)
        return isIsbn13Form(s) && isbn13Sum(s) % 10 == 0;
    return false;
}

QString recalcIsbnChecksum(const QString& text)
{
    const QString s = normalizeIsbn(text);
    if (isIsbn13Form(s))
        return s.left(12) + isbn13CheckDigit(QStringView(s).left(12));
    if (isIsbn10Form(s))
        return s.left(9) + isbn10CheckDigit(QStringView(s).left(9));
    // Without a complete ISBN form, a 12-digit text for instance, only the normalised text comes
    // back.
    return s;
}

QString formatIsbn(const QString& isbnText, const QString& publisherPrefix)
{
    const QString n = normalizeIsbn(isbnText);
    const QString p = normalizeIsbn(publisherPrefix);
    // The last condition leaves room for one title digit and the check character.
    if (!p.isEmpty() && (n.size() == 10 || n.size() == 13) && n.startsWith(p)
        && p.size() + 2 <= n.size()) {
        static const QRegularExpression trailing(QStringLiteral("[-\\s]+$"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
        // The prefix keeps the caller's own hyphens, less any trailing one, which would be
        // doubled: 978-3-16- and 9783161484100 give 978-3-16-148410-0.
        QString written = publisherPrefix.trimmed();
        written.remove(trailing);
        return written + QLatin1Char('-') + n.mid(p.size(), n.size() - p.size() - 1)
            + QLatin1Char('-') + n.right(1);
    }
    // The range table knows each element's length; a range it does not
    // assign yet falls back to a two-digit title element.
    const auto split = [](const QString& prefixElement, const QString& body) {
        const QStringList byRanges = isbnSplitByRanges(prefixElement, body);
        return byRanges.isEmpty() ? isbnSplitGroupBody(prefixElement, body) : byRanges;
    };
    if (isIsbn13Form(n))
        return (QStringList{n.left(3)} + split(n.left(3), n.mid(3))).join(QLatin1Char('-'));
    // The ten-character form is looked up under 978, but the result does not show that prefix.
    if (isIsbn10Form(n))
        return split(QStringLiteral("978"), n).join(QLatin1Char('-'));
    return isbnText.trimmed();
}

} // namespace isbn
