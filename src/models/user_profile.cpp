/*
 * Maps user roles to their stored names and German labels through one table, and derives from them
 * what a session may do. A profile is read from JSON, its role narrows the choice of session
 * roles, and the effective role then decides between read-only, text editing and other sessions.
 * Missing or unknown roles end up as `autor` throughout.
 */
#include "models/user_profile.h"
#include "models/json_read.h"

namespace {

struct RoleRow {
    UserRole role;
    const char* wire;
    const char* label;
};

// Row order is the order allUserRoles returns, and the first row is also the fallback of rowOf, so
// `autor` has to stay on top.
constexpr RoleRow kRoles[] = {
    {UserRole::autor, "autor", "Autor"},
    {UserRole::lektorat, "lektorat", "Lektorat"},
    {UserRole::kinomodus, "kinomodus", "Kinomodus"},
    {UserRole::nurLesen, "nur_lesen", "Nur Lesen"},
    {UserRole::admin, "admin", "Admin"},
};

const RoleRow& rowOf(UserRole role)
{
    for (const RoleRow& r : kRoles) {
        if (r.role == role)
            return r;
    }
    // Reached only for a number without a row, such as 4 cast to UserRole.
    return kRoles[0];
}

} // namespace

QList<UserRole> allUserRoles()
{
    QList<UserRole> out;
    for (const RoleRow& r : kRoles)
        out << r.role;
    return out;
}

QString wireName(UserRole role) { return QString::fromLatin1(rowOf(role).wire); }

UserRole userRoleFromWire(const std::optional<QString>& text)
{
    if (text) {
        for (const RoleRow& r : kRoles) {
            // Neither case nor blanks are evened out: "Admin" finds no row and gives `autor`.
            if (*text == QLatin1String(r.wire))
                return r.role;
        }
    }
    return UserRole::autor;
}

QString label(UserRole role) { return QString::fromUtf8(rowOf(role).label); }

QList<UserRole> allowedSessionRoles(std::optional<UserRole> profileRole)
{
    // The profile's own role comes first in every list. Without a default branch the compiler can
    // warn about a new role not handled here; the return below the switch covers numbers outside
    // the enum.
    switch (profileRole.value_or(UserRole::autor)) {
    case UserRole::autor:
        return {UserRole::autor, UserRole::lektorat, UserRole::kinomodus};
    case UserRole::admin:
        return {UserRole::admin, UserRole::autor, UserRole::lektorat, UserRole::kinomodus};
    case UserRole::lektorat:
        return {UserRole::lektorat};
    case UserRole::kinomodus:
        return {UserRole::kinomodus};
    case UserRole::nurLesen:
        return {UserRole::nurLesen};
    }
    return {UserRole::autor};
}

UserRole effectiveRole(std::optional<UserRole> sessionRole, std::optional<UserRole> profileRole)
{
    // The session role takes precedence, so an admin who chose `kinomodus` is treated as
    // `kinomodus` and the session is read-only.
    return sessionRole.value_or(profileRole.value_or(UserRole::autor));
}

bool isReadOnlySession(bool signedIn, UserRole effective)
{
    return signedIn && (effective == UserRole::kinomodus || effective == UserRole::nurLesen);
}

bool isLektoratSession(bool signedIn, UserRole effective) { return signedIn && effective == UserRole::lektorat; }

UserProfile UserProfile::fromJson(const Json& o)
{
    const Json* role = jsonread::member(o, "role");
    // An absent role and one that is not a text both arrive as no text and give `autor`. Values go
    // to the fields by position; quota and used, like blocked and tester, share a type, so their
    // order matters.
    return {userRoleFromWire(role ? json::asString(*role) : std::nullopt), jsonread::lenientInteger(o, "storage_quota_mb"),
            jsonread::lenientInteger(o, "storage_used_mb"), jsonread::isTrue(o, "blocked"), jsonread::isTrue(o, "tester")};
}

UserProfile UserProfile::withStorage(qint64 usedMb) const
{
    UserProfile copy = *this;
    copy.storageUsedMb = usedMb;
    return copy;
}
