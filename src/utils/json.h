#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

/// The project's JSON type: members keep their order, and integers stay
/// apart from reals (`4` is not `4.0`), which stored formats depend on.
using Json = nlohmann::ordered_json;

namespace json {

/// Parses text; nullopt for blank or unreadable text (never throws).
std::optional<Json> tryParse(const QString& text);
std::optional<Json> tryParse(std::string_view text);

/// Parses text and keeps it only when it is an object.
std::optional<Json> tryParseObject(const QString& text);

/// Compact text, UTF-8 kept as is.
QString dump(const Json& value);
std::string dumpUtf8(const Json& value);
/// Indented text (two spaces).
QString dumpPretty(const Json& value);

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString toQ(const std::string& s) { return QString::fromStdString(s); }

/// The string member `key` of an object, or `fallback` when absent or not a string.
QString stringOr(const Json& object, const char* key, const QString& fallback = {});
/// The integer member (a real is not accepted), or `fallback`.
std::optional<qint64> integer(const Json& object, const char* key);
/// A number member, integer or real, as double.
std::optional<double> number(const Json& object, const char* key);
std::optional<bool> boolean(const Json& object, const char* key);

/// A string value, or nullopt when `value` is not a string.
std::optional<QString> asString(const Json& value);

/// JSON value for an optional string: the text or null.
Json fromOptional(const std::optional<QString>& value);

} // namespace json
