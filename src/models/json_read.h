#pragma once

#include "models/model_json_error.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>

// Readers shared by the records' fromJson functions. "Strict" readers throw
// ModelJsonError on a value of the wrong type; absent and null always count as
// "not given".
namespace jsonread {

/// The member under `key`, or nullptr when `object` is no object, the key is
/// missing or its value is null.
const Json* member(const Json& object, const char* key);

/// Strict text: a string, or the empty text when not given.
QString text(const Json& object, const char* key);
/// Strict text, trimmed.
QString trimmedText(const Json& object, const char* key);
/// Strict text, or nullopt when not given.
std::optional<QString> optionalText(const Json& object, const char* key);

/// Strict number as double, `fallback` when not given.
double real(const Json& object, const char* key, double fallback);
/// Strict number truncated toward zero, `fallback` when not given.
qint64 integer(const Json& object, const char* key, qint64 fallback = 0);
/// Any number truncated toward zero; anything else gives `fallback`.
qint64 lenientInteger(const Json& object, const char* key, qint64 fallback = 0);
/// Any number truncated toward zero; anything else gives nullopt.
std::optional<qint64> lenientOptionalInteger(const Json& object, const char* key);
/// Strict bool, `fallback` when not given.
bool flag(const Json& object, const char* key, bool fallback);
/// True only when the value is JSON true.
bool isTrue(const Json& object, const char* key);

/// A number truncated toward zero, saturated at the qint64 range.
qint64 truncate(double value);

/// The value's plain text form: a string as it is, other values as JSON text.
QString textForm(const Json& value);
/// When the value is an array: every element's text form, trimmed, empty ones
/// dropped; anything else gives the empty list.
QStringList textList(const Json& object, const char* key);

/// An ISO-8601 text parsed; nullopt when missing, not a text or unreadable.
std::optional<DateTime> dateTime(const Json& object, const char* key);

/// The JSON of a text list.
Json fromList(const QStringList& list);

/// Parses stored text as an object and reads it with `read`; nullopt for
/// absent, blank or unreadable text, a non-object, or a ModelJsonError.
template <class Read>
auto decodeObject(const std::optional<QString>& text, Read read) -> std::optional<decltype(read(Json()))>
{
    if (!text)
        return std::nullopt;
    const auto object = json::tryParseObject(*text);
    if (!object)
        return std::nullopt;
    try {
        return read(*object);
    } catch (const ModelJsonError&) {
        return std::nullopt;
    }
}

} // namespace jsonread
