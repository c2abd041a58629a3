#pragma once

#include "utils/json.h"

#include <QList>
#include <QSet>

/// The options Expresta allows for one product. `known` false means that no
/// restriction is known (and then all sets are empty).
struct ExprestaProductOptions {
    bool known = false;
    QSet<qint64> sizes;
    QSet<qint64> papers;
    QSet<qint64> coverPapers;
    QSet<qint64> bindings;

    /// Read from the answer of the "options" action; never fails.
    static ExprestaProductOptions fromJson(const Json& map);
    /// No restriction known.
    static const ExprestaProductOptions& empty();

    bool operator==(const ExprestaProductOptions&) const = default;
};

namespace exprestacatalog {

/// The catalogue entries of an answer: the objects of a list, or of the
/// "data", "results" or "items" list of an object; anything else none.
QList<Json> entriesOf(const Json& answer);

} // namespace exprestacatalog
