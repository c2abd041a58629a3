#pragma once

#include "data/project_repository.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class AppLocalizations;

/// The derived views of the ISBN pool screen: groups, row texts, counting up
/// a block and the rows recognised on a photo. All comparisons use the
/// normalised form (no whitespace or hyphens, upper case).
namespace isbnpool {

/// Normalised ISBN → book title for every shelf book with an ISBN; of two
/// books with one ISBN the later one in the shelf's order wins.
QHash<QString, QString> bookIsbnMap(const std::vector<ProjectSummary>& shelf);

struct PoolRow {
    IsbnPoolData entry;
    bool assigned = false;
    bool valid = false;
    /// formatIsbn with the publisher prefix.
    QString title;
    QString subtitle;
};

struct PoolGroups {
    std::vector<PoolRow> assigned;
    std::vector<PoolRow> free;
};

/// Every entry once, in the pool's order within each group. An entry is
/// assigned when it names a book or a shelf book carries its number.
PoolGroups groupPool(const std::vector<IsbnPoolData>& pool, const std::vector<ProjectSummary>& shelf,
                     const QString& publisherPrefix, const AppLocalizations& t);

/// The normalised numbers of the pool and of every shelf book.
QSet<QString> knownIsbns(const std::vector<IsbnPoolData>& pool, const std::vector<ProjectSummary>& shelf);

/// Where a block is counted up from: the number without its last three
/// characters and the two-digit title number before the check digit.
struct CountUpBase {
    QString stem;
    int start = 0;
};
/// None unless the normalised number has 10 or 13 characters.
std::optional<CountUpBase> countUpBase(const QString& isbn);

struct CountUpPlan {
    /// The end number parses and lies in start..99.
    bool valid = false;
    QStringList candidates;
    /// The candidates not yet known, ascending.
    QStringList fresh;
};
/// The numbers stem + kk + check digit for kk = start..end.
CountUpPlan countUpPlan(const CountUpBase& base, const QString& endText, const QSet<QString>& known);

/// One recognised line after the check digit was recomputed.
struct RecognisedRow {
    QString text;
    /// The recomputed check digit differs from the one read.
    bool corrected = false;
};
std::vector<RecognisedRow> recognisedRows(const QStringList& lines);
/// The trimmed texts of the valid rows, in order.
QStringList importableRows(const QStringList& rows);

} // namespace isbnpool
