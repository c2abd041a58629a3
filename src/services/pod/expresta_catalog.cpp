/*
 * Reads catalogue answers of varying shape, where wrong types and missing members lead to empty
 * results. exprestaIdSet fills the four id sets of a product's options, and entriesOf finds the
 * list of objects in an answer.
 */
#include "services/pod/expresta_catalog.h"

#include "models/pod_json.h"

#include <cmath>

namespace {

/// The ids of a list member: numbers cut to integers, numeric text parsed,
/// everything else skipped.
QSet<qint64> exprestaIdSet(const Json& map, const char* key)
{
    QSet<qint64> out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array())
        return out;
    for (const Json& element : *it) {
        if (element.is_number()) {
            const double d = std::trunc(element.get<double>());
            // The bound lies below the qint64 limit of about 9.22e18, which keeps the cast
            // defined. Integers are read directly, as a double holds each whole number exactly
            // just up to 2^53.
            if (std::isfinite(d) && std::fabs(d) < 9.0e18)
                out.insert(element.is_number_integer() ? element.get<qint64>() : static_cast<qint64>(d));
            continue;
        }
        const QString text = podjson::textOf(element);
        bool ok = false;
        // " 42 " gives 42; "4.5" or an empty text leaves ok false and is skipped.
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (ok)
            out.insert(id);
    }
    return out;
}

} // namespace

ExprestaProductOptions ExprestaProductOptions::fromJson(const Json& map)
{
    ExprestaProductOptions options;
    if (!map.is_object())
        return options;
    const auto known = map.find("known");
    // Just a JSON true counts; 1 or "true" leaves it false.
    options.known = known != map.end() && known->is_boolean() && known->get<bool>();
    options.sizes = exprestaIdSet(map, "sizes");
    options.papers = exprestaIdSet(map, "papers");
    options.coverPapers = exprestaIdSet(map, "cover_papers");
    options.bindings = exprestaIdSet(map, "bindings");
    return options;
}

const ExprestaProductOptions& ExprestaProductOptions::empty()
{
    static const ExprestaProductOptions none;
    return none;
}

namespace exprestacatalog {

QList<Json> entriesOf(const Json& answer)
{
    const Json* list = nullptr;
    if (answer.is_array()) {
        list = &answer;
    } else if (answer.is_object()) {
        // The first key holding a list wins, even an empty one: with an empty "data" list, a
        // filled "items" is not looked at.
        for (const char* key : {"data", "results", "items"}) {
            const auto it = answer.find(key);
            if (it != answer.end() && it->is_array()) {
                list = &*it;
                break;
            }
        }
    }
    QList<Json> out;
    if (!list)
        return out;
    for (const Json& element : *list) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

} // namespace exprestacatalog
