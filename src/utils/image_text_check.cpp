/*
 * Decides which wanted texts occur in the lines read from an image, and finds the closest wording
 * for the others. Both sides go through the same normalisation, so case, punctuation, hyphens and
 * line breaks make no difference. A whole-word search comes first, and only texts that fail it
 * reach the slower edit-distance comparison.
 */
#include "utils/image_text_check.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace imagetext {

QString normalized(const QString& text)
{
    QString s = text.toLower();
    static const QRegularExpression foreign(QStringLiteral("[^a-z0-9äöüß\\s-]"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    s.replace(foreign, QStringLiteral(" "));
    // The pattern above lets hyphens through, so they become blanks here, before runs of blanks
    // are merged.
    s.replace(QLatin1Char('-'), QLatin1Char(' '));
    s.replace(whitespace, QStringLiteral(" "));
    return s.trimmed();
}

int levenshtein(const QString& a, const QString& b)
{
    const qsizetype m = b.size();
    std::vector<int> previous(static_cast<std::size_t>(m) + 1);
    std::vector<int> current(static_cast<std::size_t>(m) + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[j] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        // After the swap `previous` holds the row just finished, which is why the result is read
        // from it, even when `a` is empty.
        std::swap(previous, current);
    }
    return previous[static_cast<std::size_t>(m)];
}

} // namespace imagetext

ImageTextCheck checkImageTexts(const QStringList& expected, const QStringList& readLines)
{
    const QStringList words =
        imagetext::normalized(readLines.join(QLatin1Char(' '))).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Blanks at both ends let the first and last word match too, while "art" is not found inside
    // "party".
    const QString padded = QLatin1Char(' ') + words.join(QLatin1Char(' ')) + QLatin1Char(' ');
    ImageTextCheck result;
    for (const QString& text : expected) {
        const QString norm = imagetext::normalized(text);
        // A text with no letters or digits left lands in neither list.
        if (norm.isEmpty())
            continue;
        if (padded.contains(QLatin1Char(' ') + norm + QLatin1Char(' '))) {
            result.matched << text;
            continue;
        }
        const auto n = norm.count(QLatin1Char(' ')) + 1;
        double best = 0;
        std::optional<QString> bestCandidate;
        // One word fewer or more allows for lost or added blanks: "guten tag" also meets
        // "gutentag", distance 1 over 9 characters, similarity 0.89.
        for (qsizetype size = std::max<qsizetype>(1, n - 1); size <= n + 1; ++size) {
            for (qsizetype start = 0; start + size <= words.size(); ++start) {
                const QString candidate = words.mid(start, size).join(QLatin1Char(' '));
                const auto longer = std::max(norm.size(), candidate.size());
                const double similarity = longer == 0
                    ? 1.0
                    : 1.0 - double(imagetext::levenshtein(norm, candidate)) / double(longer);
                // On a tie the earlier, shorter window stays.
                if (similarity > best) {
                    best = similarity;
                    bestCandidate = candidate;
                }
            }
        }
        result.mismatches << TextMismatch{text, best >= 0.5 ? bestCandidate : std::nullopt};
    }
    return result;
}
