#pragma once

#include "services/sync/backend_client.h"
#include "utils/json.h"

#include <QList>
#include <QString>

// The reply rules the backend services share: write procedures and edge
// functions answer an object with `ok`, list procedures a list of row
// objects, and a service call needs a sign-in that carries a user.
namespace backendreply {

/// The client's current sign-in carries a user.
bool signedIn(const BackendClient& client);
/// The signed-in user's id; empty while signed out.
QString userId(const BackendClient& client);

/// True only for an object whose `ok` is JSON true.
bool okFlag(const Json& reply);
/// The object elements of a list reply, in order; no list gives none.
QList<Json> rows(const Json& reply);
/// The reply when it is an object, else an empty object.
Json object(const Json& reply);
/// The member's plain text form (a string as it is, other values as JSON);
/// empty when the object lacks it or holds null.
QString memberText(const Json& object, const char* key);
/// The member when it is a string; none otherwise.
std::optional<QString> memberString(const Json& object, const char* key);

} // namespace backendreply
