/*
 * Turns backend JSON into checked local values and date-times back into backend text. A typed
 * reader first looks up the member, treating absent and null alike, and then hands it to the
 * converter of its kind, which checks the JSON kind and throws RemoteValueError naming the column.
 * Three templates supply the required, fallback and optional variants, so a kind needs just one
 * converter. Date-times leave as UTC and arrive as local time.
 */
#include "services/sync/remote_values.h"

#include <cmath>

namespace {

/// The member, or nullptr when it is absent or null: both mean "no value".
const Json* remoteMember(const Json& m, const char* key)
{
    const auto it = m.find(key);
    if (it == m.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Being noreturn, it lets the callers use the value right after their check without an else
// branch.
[[noreturn]] void failRemoteValue(const char* key, const char* what)
{
    throw RemoteValueError(std::string("backend column ") + key + ": " + what);
}

// The reference points into the row passed in and is valid only as long as that row.
const Json& remoteRequiredMember(const Json& m, const char* key)
{
    const Json* v = remoteMember(m, key);
    if (!v)
        failRemoteValue(key, "required value missing");
    return *v;
}

// The kind is checked first because get would otherwise throw the JSON library's own error,
// without the column name.
QString remoteTextOf(const Json& v, const char* key)
{
    if (!v.is_string())
        failRemoteValue(key, "text expected");
    return QString::fromStdString(v.get<std::string>());
}

bool remoteBoolOf(const Json& v, const char* key)
{
    if (!v.is_boolean())
        failRemoteValue(key, "boolean expected");
    return v.get<bool>();
}

qint64 remoteIntegerOf(const Json& v, const char* key)
{
    // The JSON parser stores non-negative integers as unsigned, so 5 takes this branch and -5 the
    // one below. The range check comes before the cast: 9223372036854775808 is one more than
    // qint64 holds and is refused instead of turning negative.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            failRemoteValue(key, "integer out of range");
        return qint64(v.get<std::uint64_t>());
    }
    if (!v.is_number_integer())
        failRemoteValue(key, "integer expected");
    return v.get<qint64>();
}

qint64 remoteAnyIntegerOf(const Json& v, const char* key)
{
    // Whole numbers take the exact path, since a double would round those beyond 2^53.
    if (v.is_number_integer())
        return remoteIntegerOf(v, key);
    if (!v.is_number())
        failRemoteValue(key, "number expected");
    // 3.9 becomes 3 and -3.9 becomes -3. The range test below is written as a negation so that
    // NaN, which fails both comparisons, is refused too.
    const double d = std::trunc(v.get<double>());
    // Outside this range the conversion would be undefined.
    if (!(d > -9.2e18 && d < 9.2e18))
        failRemoteValue(key, "number out of range");
    return qint64(d);
}

// Integers are accepted as well, so 3 reads as 3.0.
double remoteRealOf(const Json& v, const char* key)
{
    if (!v.is_number())
        failRemoteValue(key, "number expected");
    return v.get<double>();
}

} // namespace

Json remoteTimestamp(const std::optional<DateTime>& value)
{
    // None becomes an explicit JSON null, so the column is sent as null and not left out.
    if (!value)
        return nullptr;
    // toIso8601 of a UTC instant writes exactly the backend form.
    return value->toUtc().toIso8601().toStdString();
}

DateTime remoteDateTime(const Json& value)
{
    // Only the value arrives here, so these messages cannot name the column.
    if (!value.is_string())
        throw RemoteValueError("date-time text expected");
    const QString text = QString::fromStdString(value.get<std::string>());
    const auto parsed = DateTime::parseIso8601(text);
    if (!parsed)
        throw RemoteValueError("malformed date-time: " + value.get<std::string>());
    return parsed->toLocal();
}

std::optional<DateTime> remoteDateTimeOrNull(const Json* value)
{
    // Only a missing value gives none; a text that does not parse still throws.
    if (!value || value->is_null())
        return std::nullopt;
    return remoteDateTime(*value);
}

namespace remote {

// Looking up a key in an array or a text finds nothing, so without this check such a row would
// read as one whose columns are all missing, and fallbacks would fill it in.
void requireObject(const Json& map)
{
    if (!map.is_object())
        throw RemoteValueError("backend row is no object");
}

namespace {

// The three ways of reading one column, shared by every kind.
template <class T, T (*read)(const Json&, const char*)>
T remoteRequiredColumn(const Json& m, const char* key)
{
    return read(remoteRequiredMember(m, key), key);
}

template <class T, T (*read)(const Json&, const char*)>
T remoteColumnOr(const Json& m, const char* key, const T& fallback)
{
    const Json* v = remoteMember(m, key);
    // The fallback covers an absent or null column only. A value of the wrong kind throws even
    // here, and the same holds for the optional variant.
    return v ? read(*v, key) : fallback;
}

template <class T, T (*read)(const Json&, const char*)>
std::optional<T> remoteColumnOrNull(const Json& m, const char* key)
{
    const Json* v = remoteMember(m, key);
    return v ? std::optional<T>(read(*v, key)) : std::nullopt;
}

} // namespace

QString text(const Json& m, const char* key) { return remoteRequiredColumn<QString, remoteTextOf>(m, key); }
QString text(const Json& m, const char* key, const QString& fallback) { return remoteColumnOr<QString, remoteTextOf>(m, key, fallback); }
std::optional<QString> textOrNull(const Json& m, const char* key) { return remoteColumnOrNull<QString, remoteTextOf>(m, key); }

bool boolean(const Json& m, const char* key) { return remoteRequiredColumn<bool, remoteBoolOf>(m, key); }
bool boolean(const Json& m, const char* key, bool fallback) { return remoteColumnOr<bool, remoteBoolOf>(m, key, fallback); }
std::optional<bool> booleanOrNull(const Json& m, const char* key) { return remoteColumnOrNull<bool, remoteBoolOf>(m, key); }

qint64 integer(const Json& m, const char* key) { return remoteRequiredColumn<qint64, remoteIntegerOf>(m, key); }
qint64 integer(const Json& m, const char* key, qint64 fallback) { return remoteColumnOr<qint64, remoteIntegerOf>(m, key, fallback); }
std::optional<qint64> integerOrNull(const Json& m, const char* key) { return remoteColumnOrNull<qint64, remoteIntegerOf>(m, key); }

qint64 anyInteger(const Json& m, const char* key) { return remoteRequiredColumn<qint64, remoteAnyIntegerOf>(m, key); }
qint64 anyInteger(const Json& m, const char* key, qint64 fallback)
{
    return remoteColumnOr<qint64, remoteAnyIntegerOf>(m, key, fallback);
}
std::optional<qint64> anyIntegerOrNull(const Json& m, const char* key)
{
    return remoteColumnOrNull<qint64, remoteAnyIntegerOf>(m, key);
}

double real(const Json& m, const char* key) { return remoteRequiredColumn<double, remoteRealOf>(m, key); }
double real(const Json& m, const char* key, double fallback) { return remoteColumnOr<double, remoteRealOf>(m, key, fallback); }
std::optional<double> realOrNull(const Json& m, const char* key) { return remoteColumnOrNull<double, remoteRealOf>(m, key); }

DateTime dateTime(const Json& m, const char* key)
{
    // Written out instead of using the template, because remoteDateTime takes no column name; only
    // the missing case can name the column.
    const Json* v = remoteMember(m, key);
    if (!v)
        failRemoteValue(key, "required date-time missing");
    return remoteDateTime(*v);
}
std::optional<DateTime> dateTimeOrNull(const Json& m, const char* key) { return remoteDateTimeOrNull(remoteMember(m, key)); }

} // namespace remote
