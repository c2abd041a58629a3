/*
 * Turns the ISBN pool, the shelf and lines of text into display rows and number lists, keeping no
 * state between calls. Normalised ISBNs are the common key: the shelf map tells groupPool which
 * entries belong to a book, and the known set keeps existing numbers out of a counted-up block.
 * Counting up takes two steps, since countUpPlan needs the base that countUpBase has split off.
 * Check digits are recomputed both for counted-up numbers and for recognised lines.
 */
#include "screens/isbn_admin/isbn_pool_rules.h"

#include "l10n/app_localizations.h"
#include "utils/isbn.h"

namespace isbnpool {

QHash<QString, QString> bookIsbnMap(const std::vector<ProjectSummary>& shelf)
{
    QHash<QString, QString> map;
    for (const ProjectSummary& summary : shelf) {
        const QString key = isbn::normalizeIsbn(summary.project.isbn);
        // Books without an ISBN would otherwise share the empty key and match a pool entry whose
        // number is empty.
        if (!key.isEmpty())
            map.insert(key, summary.project.title);
    }
    return map;
}

PoolGroups groupPool(const std::vector<IsbnPoolData>& pool, const std::vector<ProjectSummary>& shelf,
                     const QString& publisherPrefix, const AppLocalizations& t)
{
    const QHash<QString, QString> books = bookIsbnMap(shelf);
    PoolGroups groups;
    for (const IsbnPoolData& entry : pool) {
        PoolRow row;
        row.entry = entry;
        const QString key = isbn::normalizeIsbn(entry.isbn);
        const auto book = books.constFind(key);
        row.assigned = (entry.assignedProjectId && !entry.assignedProjectId->isEmpty()) || book != books.cend();
        row.valid = isbn::isValidIsbn(entry.isbn);
        row.title = isbn::formatIsbn(entry.isbn, publisherPrefix);
        QStringList parts;
        if (const QString note = entry.note.trimmed(); !note.isEmpty())
            parts << note;
        if (row.assigned) {
            // The shelf book's current title wins over the title stored with the entry; the
            // generic word covers an entry that has neither.
            const QString title = book != books.cend() ? *book
                                  : !entry.assignedTitle.isEmpty() ? entry.assignedTitle
                                                                   : t.isbnAdmBookWord();
            parts << QStringLiteral("→ ") + title;
        }
        if (!row.valid)
            parts << t.isbnAdmInvalidCheckDigit();
        row.subtitle = parts.join(QStringLiteral(" · "));
        (row.assigned ? groups.assigned : groups.free).push_back(std::move(row));
    }
    return groups;
}

QSet<QString> knownIsbns(const std::vector<IsbnPoolData>& pool, const std::vector<ProjectSummary>& shelf)
{
    QSet<QString> known;
    for (const IsbnPoolData& entry : pool)
        known.insert(isbn::normalizeIsbn(entry.isbn));
    for (const ProjectSummary& summary : shelf)
        if (const QString key = isbn::normalizeIsbn(summary.project.isbn); !key.isEmpty())
            known.insert(key);
    return known;
}

std::optional<CountUpBase> countUpBase(const QString& number)
{
    const QString n = isbn::normalizeIsbn(number);
    if (n.size() != 10 && n.size() != 13)
        return std::nullopt;
    CountUpBase base;
    base.stem = n.left(n.size() - 3);
    bool ok = false;
    // 9783161484100 gives the stem 9783161484 and the start 10; the last 0 is the check digit. If
    // the two characters are no number, counting starts at 0.
    const int start = n.mid(n.size() - 3, 2).toInt(&ok, 10);
    base.start = ok && start >= 0 ? start : 0;
    return base;
}

CountUpPlan countUpPlan(const CountUpBase& base, const QString& endText, const QSet<QString>& known)
{
    CountUpPlan plan;
    bool ok = false;
    const int end = endText.trimmed().toInt(&ok, 10);
    // Only two digits are available, so an end of 100 would make the number one character too
    // long.
    if (!ok || end < base.start || end > 99)
        return plan;
    plan.valid = true;
    for (int k = base.start; k <= end; ++k) {
        // The appended 0 only holds the place of the check digit: k = 7 adds "070" to the stem
        // before the recalculation.
        const QString candidate =
            isbn::recalcIsbnChecksum(base.stem + QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')) + u'0');
        plan.candidates << candidate;
        if (!known.contains(isbn::normalizeIsbn(candidate)))
            plan.fresh << candidate;
    }
    return plan;
}

std::vector<RecognisedRow> recognisedRows(const QStringList& lines)
{
    std::vector<RecognisedRow> rows;
    for (const QString& line : lines) {
        RecognisedRow row;
        row.text = isbn::recalcIsbnChecksum(line);
        // The line is normalised first, so that its own hyphens and spaces do not count as a
        // correction.
        row.corrected = row.text != isbn::normalizeIsbn(line);
        rows.push_back(row);
    }
    return rows;
}

QStringList importableRows(const QStringList& rows)
{
    QStringList out;
    for (const QString& row : rows)
        if (const QString text = row.trimmed(); !text.isEmpty() && isbn::isValidIsbn(text))
            out << text;
    return out;
}

} // namespace isbnpool
