#pragma once

#include "utils/json.h"

#include <QList>
#include <QString>
#include <optional>

/// Roles of a cloud account. The numbers are fixed; 4 is not used.
enum class UserRole {
    /// Writes, illustrates and manages books.
    autor = 0,
    /// Only edits the book texts (annotations and corrections).
    lektorat = 1,
    /// Presentation mode: picks a book and has it read aloud, read-only.
    kinomodus = 2,
    /// Views books without changing them.
    nurLesen = 3,
    /// Full access to every function.
    admin = 5,
};

/// The roles in declaration order.
QList<UserRole> allUserRoles();
/// Name in the backend's role column ("nur_lesen" for `nurLesen`).
QString wireName(UserRole role);
/// The role whose wire name equals the text exactly; anything else is `autor`.
UserRole userRoleFromWire(const std::optional<QString>& text);
/// German label (used by the admin console's user export).
QString label(UserRole role);

/// The roles a user may take for a session, by the profile's role (absent: `autor`).
QList<UserRole> allowedSessionRoles(std::optional<UserRole> profileRole);
/// The chosen session role, else the profile's role, else `autor`.
UserRole effectiveRole(std::optional<UserRole> sessionRole, std::optional<UserRole> profileRole);
/// Signed in with effective role `kinomodus` or `nurLesen`: editing is refused.
bool isReadOnlySession(bool signedIn, UserRole effective);
/// Signed in with effective role `lektorat`.
bool isLektoratSession(bool signedIn, UserRole effective);

/// The identity the sign-in service reports.
struct AuthUser {
    QString id;
    /// Empty when the backend reports none.
    QString email;
    bool operator==(const AuthUser&) const = default;
};

/// A user's row of the backend's user_profiles table.
struct UserProfile {
    UserRole role = UserRole::autor;
    /// Megabytes of cloud image storage allowed; 0 or less means no limit.
    qint64 storageQuotaMb = 0;
    qint64 storageUsedMb = 0;
    bool blocked = false;
    /// Takes part in the tester feedback board.
    bool tester = false;

    /// Lenient: numbers are truncated, anything else reads as 0 or false.
    static UserProfile fromJson(const Json& object);
    UserProfile withStorage(qint64 usedMb) const;
    /// The tester flag, or an admin profile.
    bool isTester() const { return tester || role == UserRole::admin; }
    bool operator==(const UserProfile&) const = default;
};
