/*
 * Wraps the nlohmann parser and serialiser so that bad input comes back as an empty optional or a
 * fallback instead of an exception. QString text is turned into UTF-8 and passed to the
 * string_view parser, and the object variant filters that result. The member readers check for an
 * object, then for the key, then for the JSON type, because a lookup or conversion on the wrong
 * type would throw.
 */
#include "utils/json.h"

namespace json {

std::optional<Json> tryParse(std::string_view text)
{
    // With exceptions off, a syntax error yields a discarded value, which must not leave this
    // function as if it were data.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

std::optional<Json> tryParse(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // The view below points into this array, so it has to be a named local that outlives the
    // parse.
    const QByteArray utf8 = text.toUtf8();
    return tryParse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::optional<Json> tryParseObject(const QString& text)
{
    auto parsed = tryParse(text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

std::string dumpUtf8(const Json& value)
{
    // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw;
    // indent -1 keeps everything on one line.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

QString dump(const Json& value) { return QString::fromStdString(dumpUtf8(value)); }

QString dumpPretty(const Json& value)
{
    return QString::fromStdString(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

QString stringOr(const Json& object, const char* key, const QString& fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> integer(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    // 4 passes and 4.0 does not, since the parser stores the latter as a float.
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<double> number(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::optional<bool> boolean(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<QString> asString(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

Json fromOptional(const std::optional<QString>& value)
{
    // Only a missing value becomes JSON null; a present but empty string stays a string.
    if (!value)
        return nullptr;
    return value->toStdString();
}

} // namespace json
