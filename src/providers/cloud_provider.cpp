#include "providers/cloud_provider.h"

CloudProvider::CloudProvider(QObject* parent)
    : QObject(parent)
{
}

UserRole CloudProvider::effectiveRole() const
{
    return ::effectiveRole(m_sessionRole, m_profile ? std::optional<UserRole>(m_profile->role) : std::nullopt);
}

bool CloudProvider::isReadOnlySession() const
{
    return ::isReadOnlySession(isSignedIn(), effectiveRole());
}

bool CloudProvider::isLektoratSession() const
{
    return ::isLektoratSession(isSignedIn(), effectiveRole());
}

bool CloudProvider::isTester() const
{
    return isSignedIn() && m_profile && m_profile->isTester();
}

bool CloudProvider::isAdminProfile() const
{
    return isSignedIn() && m_profile && m_profile->role == UserRole::admin;
}

void CloudProvider::setSignedIn(std::optional<AuthUser> user, std::optional<UserProfile> profile)
{
    m_user = std::move(user);
    m_profile = m_user ? std::move(profile) : std::nullopt;
    if (!m_user)
        m_sessionRole.reset();
    emit changed();
}

void CloudProvider::setSessionRole(std::optional<UserRole> role)
{
    if (m_sessionRole == role)
        return;
    m_sessionRole = role;
    emit changed();
}

void CloudProvider::markDirty()
{
    // No change notification: every keystroke marks, and the views need not rebuild.
    m_dirty = true;
    m_syncDelayMs = kDirtySyncDelayMs;
    emit syncRequested(kDirtySyncDelayMs);
}

void CloudProvider::syncSoon()
{
    m_syncDelayMs = kSoonSyncDelayMs;
    emit syncRequested(kSoonSyncDelayMs);
}

void CloudProvider::reloadProfile()
{
    if (isSignedIn())
        emit profileReloadRequested();
}

bool CloudProvider::isAccountBlocked() const
{
    return m_user.has_value() && m_profile.has_value() && m_profile->blocked;
}
