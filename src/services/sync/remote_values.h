#pragma once

#include "utils/date_time.h"
#include "utils/json.h"

#include <QString>
#include <optional>
#include <stdexcept>

/// A backend value that cannot become a local one: a required key missing, a
/// value of the wrong kind or a malformed date-time. Kinds are checked, never
/// converted, so a bad row fails instead of landing half-guessed.
class RemoteValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// `_ts`: UTC ISO-8601 text "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z"; none gives null.
Json remoteTimestamp(const std::optional<DateTime>& value);
/// `_dt`: text parsed as ISO-8601 ("Z" or an offset as UTC, neither as local
/// time), converted to local time. Null, another kind or bad text throws.
DateTime remoteDateTime(const Json& value);
/// `_dtOrNull`: none for null (or a missing value), otherwise as remoteDateTime.
std::optional<DateTime> remoteDateTimeOrNull(const Json* value);

/// Readers and writers of the generated column maps (remote_columns.cpp).
namespace remote {

void requireObject(const Json& map);

inline Json send(const QString& v) { return v.toStdString(); }
inline Json send(qint64 v) { return v; }
inline Json send(double v) { return v; }
inline Json send(bool v) { return v; }
inline Json send(const DateTime& v) { return remoteTimestamp(v); }
template <class T>
Json send(const std::optional<T>& v)
{
    return v ? send(*v) : Json(nullptr);
}

// Required (missing or null throws), with a fallback, or null when missing.
QString text(const Json& m, const char* key);
QString text(const Json& m, const char* key, const QString& fallback);
std::optional<QString> textOrNull(const Json& m, const char* key);

bool boolean(const Json& m, const char* key);
bool boolean(const Json& m, const char* key, bool fallback);
std::optional<bool> booleanOrNull(const Json& m, const char* key);

/// Strict integers: a JSON integer only (3.0 fails).
qint64 integer(const Json& m, const char* key);
qint64 integer(const Json& m, const char* key, qint64 fallback);
std::optional<qint64> integerOrNull(const Json& m, const char* key);

/// Integers that take any number, a fraction truncated toward zero.
qint64 anyInteger(const Json& m, const char* key);
qint64 anyInteger(const Json& m, const char* key, qint64 fallback);
std::optional<qint64> anyIntegerOrNull(const Json& m, const char* key);

double real(const Json& m, const char* key);
double real(const Json& m, const char* key, double fallback);
std::optional<double> realOrNull(const Json& m, const char* key);

DateTime dateTime(const Json& m, const char* key);
std::optional<DateTime> dateTimeOrNull(const Json& m, const char* key);

} // namespace remote
