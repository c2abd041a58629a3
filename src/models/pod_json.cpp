/*
 * Reads typed members out of JSON objects for the print records. The optional readers fetch
 * through member, directly or by way of optionalText, which folds absent and null into one case;
 * they then check the type and throw WrongType on a mismatch.
 */
#include "models/pod_json.h"

#include <cmath>

namespace podjson {

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into the caller's object, so it is valid only while that object lives unchanged.
    return &*it;
}

QString textOf(const Json& value)
{
    // Strings are taken directly because dump would add quotes and escapes.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(value.dump());
}

std::optional<QString> optionalText(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw WrongType{};
    return QString::fromStdString(v->get<std::string>());
}

std::optional<bool> optionalBool(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw WrongType{};
    return v->get<bool>();
}

std::optional<double> optionalReal(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw WrongType{};
    return v->get<double>();
}

std::optional<qint64> optionalInteger(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    // Integers skip the double route below, which would round values beyond 2^53.
    if (v->is_number_integer())
        return v->get<qint64>();
    if (!v->is_number_float())
        throw WrongType{};
    const double d = std::trunc(v->get<double>());
    // The bound lies just under the qint64 limit of about 9.22e18, so the cast cannot overflow.
    // For example, -2.7 gives -2, while 1e19 throws.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
        throw WrongType{};
    return static_cast<qint64>(d);
}

std::optional<DateTime> optionalDate(const Json& object, const char* key)
{
    const auto text = optionalText(object, key);
    if (!text)
        return std::nullopt;
    return DateTime::parseIso8601(*text);
}

std::optional<QStringList> optionalTextList(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (!v)
        return std::nullopt;
    if (!v->is_array())
        throw WrongType{};
    QStringList out;
    for (const auto& element : *v) {
        // ["a", 5, null] gives "a", "5" and "null"; unlike in textOf, null does not become empty.
        if (element.is_string())
            out.append(QString::fromStdString(element.get<std::string>()));
        else
            out.append(QString::fromStdString(element.dump()));
    }
    return out;
}

} // namespace podjson
