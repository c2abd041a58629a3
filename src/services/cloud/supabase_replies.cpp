/*
 * Small readers that let the cloud services examine the session and loosely shaped replies without
 * throwing on a missing member or an unexpected type.
 */
#include "services/cloud/supabase_replies.h"

#include "models/json_read.h"

namespace backendreply {

bool signedIn(const BackendClient& client)
{
    const auto session = client.session();
    return session && !session->userId.isEmpty();
}

QString userId(const BackendClient& client)
{
    const auto session = client.session();
    return session ? session->userId : QString();
}

bool okFlag(const Json& reply) { return reply.is_object() && jsonread::isTrue(reply, "ok"); }

// Elements that are not objects are skipped: [{"a": 1}, 5, null] gives one row.
QList<Json> rows(const Json& reply)
{
    QList<Json> out;
    if (!reply.is_array())
        return out;
    for (const Json& element : reply) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

// Lets callers look up members without checking the shape first.
Json object(const Json& reply) { return reply.is_object() ? reply : Json::object(); }

// Accepts values of any type in their text form, whereas `memberString` takes only real strings.
QString memberText(const Json& object, const char* key)
{
    const Json* value = jsonread::member(object, key);
    return value ? jsonread::textForm(*value) : QString();
}

std::optional<QString> memberString(const Json& object, const char* key)
{
    const Json* value = jsonread::member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace backendreply
