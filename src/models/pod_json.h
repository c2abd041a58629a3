#pragma once

#include "utils/date_time.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>

/// Strict member readers of the print records: an absent or null member is
/// none, a member of another JSON type throws WrongType.
namespace podjson {

struct WrongType {};

std::optional<QString> optionalText(const Json& object, const char* key);
std::optional<bool> optionalBool(const Json& object, const char* key);
/// Any JSON number.
std::optional<double> optionalReal(const Json& object, const char* key);
/// Any JSON number, cut toward zero.
std::optional<qint64> optionalInteger(const Json& object, const char* key);
/// ISO-8601 text; text that does not parse counts as none.
std::optional<DateTime> optionalDate(const Json& object, const char* key);
/// An array; each element in its text form.
std::optional<QStringList> optionalTextList(const Json& object, const char* key);

/// The member of an object when present and not null; null otherwise
/// (also for a value that is no object).
const Json* member(const Json& object, const char* key);
/// A text as it stands, null as empty, any other value in its JSON form.
QString textOf(const Json& value);

} // namespace podjson
