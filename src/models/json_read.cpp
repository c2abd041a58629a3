/*
 * Reads typed values out of JSON objects for the records. Keyed lookups go through member(), which
 * turns a non-object, a missing key and a null into the same nullptr, so the readers handle "not
 * given" alike. They differ after that: strict readers throw through typeError on a wrong type,
 * lenient ones return their fallback, none or an empty list. Both integer readers end in
 * numberAsInteger, which keeps whole numbers exact and hands fractions to truncate.
 */
#include "models/json_read.h"

#include <cmath>
#include <limits>

namespace jsonread {

namespace {

// Never returns, so the strict readers can go straight on to the typed get after the check without
// an else branch.
[[noreturn]] void typeError(const char* key, const char* expected)
{
    throw ModelJsonError(std::string("JSON value \"") + key + "\" is not " + expected);
}

} // namespace

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object` itself, so the result must not outlive the object or a change to it.
    return &*it;
}

QString text(const Json& object, const char* key)
{
    return optionalText(object, key).value_or(QString());
}

QString trimmedText(const Json& object, const char* key) { return text(object, key).trimmed(); }

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        typeError(key, "a text");
    return QString::fromStdString(v->get<std::string>());
}

double real(const Json& object, const char* key, double fallback)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        typeError(key, "a number");
    return v->get<double>();
}

qint64 truncate(double value)
{
    // Casting NaN or an out-of-range double to an integer is undefined in C++, so these cases are
    // settled before the cast at the end.
    if (std::isnan(value))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<qint64>::min());
    // The largest qint64, 2^63 - 1, has no exact double and rounds up to 2^63. A value equal to
    // `hi` is therefore already too large, which is why the test below is >= and not >.
    constexpr double hi = static_cast<double>(std::numeric_limits<qint64>::max());
    if (value <= lo)
        return std::numeric_limits<qint64>::min();
    if (value >= hi)
        return std::numeric_limits<qint64>::max();
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<qint64>(value);
}

namespace {

qint64 numberAsInteger(const Json& v)
{
    // Whole numbers avoid the detour through double, which would lose digits above 2^53. An
    // unsigned value beyond the signed range is capped at the maximum instead of turning negative.
    if (v.is_number_integer())
        return v.is_number_unsigned() && v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : v.get<qint64>();
    return truncate(v.get<double>());
}

} // namespace

qint64 integer(const Json& object, const char* key, qint64 fallback)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        typeError(key, "a number");
    return numberAsInteger(*v);
}

qint64 lenientInteger(const Json& object, const char* key, qint64 fallback)
{
    return lenientOptionalInteger(object, key).value_or(fallback);
}

std::optional<qint64> lenientOptionalInteger(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return numberAsInteger(*v);
}

bool flag(const Json& object, const char* key, bool fallback)
{
    const Json* v = member(object, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        typeError(key, "a bool");
    return v->get<bool>();
}

bool isTrue(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    // No conversion takes place: the number 1 and the text "true" both give false.
    return v && v->is_boolean() && v->get<bool>();
}

QString textForm(const Json& value)
{
    // Returned directly because dumping a string as JSON would add quotes and escapes.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return json::dump(value);
}

QStringList textList(const Json& object, const char* key)
{
    QStringList out;
    const Json* v = member(object, key);
    if (!v || !v->is_array())
        return out;
    for (const Json& element : *v) {
        // Trimming comes before the test, so blank elements go too: [" a ", 7, " "] gives "a" and
        // "7".
        const QString t = textForm(element).trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

std::optional<DateTime> dateTime(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return DateTime::parseIso8601(QString::fromStdString(v->get<std::string>()));
}

Json fromList(const QStringList& list)
{
    Json array = Json::array();
    for (const QString& s : list)
        array.push_back(s.toStdString());
    return array;
}

} // namespace jsonread
