#pragma once

#include "models/user_profile.h"

#include <QObject>
#include <optional>

/// The app-wide holder of the cloud session: who is signed in, the profile's
/// role and the role chosen for this session, and what that allows. Until
/// the cloud sign-in exists nobody is signed in, so every session may edit;
/// the sign-in feeds it through setSignedIn() and setSessionRole().
/// UI thread only.
class CloudProvider : public QObject {
    Q_OBJECT
public:
    explicit CloudProvider(QObject* parent = nullptr);

    bool isSignedIn() const { return m_user.has_value(); }
    const std::optional<AuthUser>& user() const { return m_user; }
    const std::optional<UserProfile>& profile() const { return m_profile; }
    /// The role chosen for this session; none until chosen.
    const std::optional<UserRole>& sessionRole() const { return m_sessionRole; }

    /// The session role, else the profile's role, else `autor`.
    UserRole effectiveRole() const;
    /// Signed in with the effective role `kinomodus` or `nurLesen`.
    bool isReadOnlySession() const;
    bool canEdit() const { return !isReadOnlySession(); }
    /// Signed in with the effective role `lektorat` (proofreading only).
    bool isLektoratSession() const;
    /// The profile's tester flag, or an admin profile.
    bool isTester() const;
    /// The signed-in profile's own role is `admin` (whatever the session role).
    bool isAdminProfile() const;
    /// A signed-in user whose profile is marked blocked: the book's own
    /// exports (PDF, e-book, audiobook, film) are refused for them.
    bool isAccountBlocked() const;

    /// A signed-in user with the profile read for them; none signs out
    /// (which also forgets the session role).
    void setSignedIn(std::optional<AuthUser> user, std::optional<UserProfile> profile = std::nullopt);
    void setSessionRole(std::optional<UserRole> role);

    /// Local changes wait for the cloud: flags them and asks for an automatic
    /// sync in 30 s (a later mark moves it out again).
    void markDirty();
    /// Asks for an automatic sync in 3 s (leaving a book).
    void syncSoon();
    bool hasUnsyncedChanges() const { return m_dirty; }
    /// The delay of the last sync request, none before the first.
    std::optional<int> requestedSyncDelayMs() const { return m_syncDelayMs; }
    /// Reloads the signed-in user's profile (nothing while nobody is signed in).
    void reloadProfile();

    static constexpr int kDirtySyncDelayMs = 30000;
    static constexpr int kSoonSyncDelayMs = 3000;

signals:
    void changed();
    /// The sync engine (once there is one) starts a sync after `delayMs`.
    void syncRequested(int delayMs);
    /// The account service (once there is one) reads the profile anew.
    void profileReloadRequested();

private:
    std::optional<AuthUser> m_user;
    std::optional<UserProfile> m_profile;
    std::optional<UserRole> m_sessionRole;
    bool m_dirty = false;
    std::optional<int> m_syncDelayMs;
};
