#pragma once

#include "models/user_profile.h"
#include "services/sync/sync_service.h"
#include "utils/future_task.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class AuthService;
class ProfileService;
class Timer;
class TimerSource;

/// What the sync views show of the synchronisation.
enum class SyncStatus { idle, syncing, success, error };

/// The app-wide holder of the cloud session and of the synchronisation:
/// who is signed in, the profile's role and the role chosen for this
/// session, whether the backend is reachable, and when and how syncs run
/// (at the first sign-in, 2 s after a start with a restored session, 30 s
/// after the last local change, 3 s after a book was closed). Views observe
/// `changed()`, emitted once per state change. UI thread only.
///
/// Made without services it stands by: nobody signs in and no sync runs;
/// setSignedIn() then feeds a user and profile directly.
class CloudProvider : public QObject {
    Q_OBJECT
public:
    using AsyncCheck = std::function<QFuture<bool>()>;

    /// What start-up hands over. Null services stand by; the services are
    /// not owned and must outlive the holder.
    struct Setup {
        AuthService* auth = nullptr;
        ProfileService* profile = nullptr;
        SyncService* sync = nullptr;
        /// Answers whether the backend answers its health check; empty: not checked.
        AsyncCheck probe;
        /// All backend services were built at start-up.
        bool backendReady = false;
        /// The backend is configured but could not be reached.
        bool offline = false;
        /// The preference "sync.enabled".
        bool syncEnabled = true;
        /// Whether the current network may carry a sync; empty: always.
        AsyncCheck networkAllowed;
        /// Null: the system timers.
        TimerSource* timers = nullptr;
    };

    explicit CloudProvider(QObject* parent = nullptr);
    explicit CloudProvider(Setup setup, QObject* parent = nullptr);
    ~CloudProvider() override;

    // --- session ---
    bool isSignedIn() const { return m_user.has_value(); }
    const std::optional<AuthUser>& user() const { return m_user; }
    const std::optional<UserProfile>& profile() const { return m_profile; }
    /// A profile load for the signed-in user is under way.
    bool isProfileLoading() const { return m_profileLoads > 0; }
    /// The role chosen for this session; none until chosen.
    const std::optional<UserRole>& sessionRole() const { return m_sessionRole; }

    /// The session role, else the profile's role, else `autor`.
    UserRole effectiveRole() const;
    /// Signed in with the effective role `kinomodus` or `nurLesen`.
    bool isReadOnlySession() const;
    bool canEdit() const { return !isReadOnlySession(); }
    /// Signed in with the effective role `lektorat` (proofreading only).
    bool isLektoratSession() const;
    /// Signed in with the effective role `admin`.
    bool isAdminSession() const;
    /// The profile's tester flag, or an admin profile.
    bool isTester() const;
    /// The signed-in profile's own role is `admin` (whatever the session role).
    bool isAdminProfile() const;
    /// A signed-in user whose profile is marked blocked: the book's own
    /// exports (PDF, e-book, audiobook, film) are refused for them.
    bool isAccountBlocked() const;
    /// The session roles the profile's role (absent: `autor`) may choose.
    QList<UserRole> allowedSessionRoles() const;

    /// Sets a signed-in user with the profile read for them directly (no
    /// load, no sync); none signs out and forgets the session role, and so
    /// does a user with another id.
    void setSignedIn(std::optional<AuthUser> user, std::optional<UserProfile> profile = std::nullopt);
    /// Only none or one of allowedSessionRoles() is taken; anything else is ignored.
    void setSessionRole(std::optional<UserRole> role);

    /// Loads the signed-in user's profile again (nothing while signed out).
    QFuture<void> refreshProfile();
    /// The earlier name of refreshProfile(); also tells `profileReloadRequested`.
    void reloadProfile();

    // --- account actions (fail with the auth service's error) ---
    QFuture<void> signIn(const QString& email, const QString& password);
    QFuture<void> signUp(const QString& email, const QString& password);
    QFuture<void> requestPasswordReset(const QString& email);
    QFuture<void> resetPassword(const QString& email, const QString& code, const QString& newPassword);
    QFuture<void> signOut();
    QFuture<void> deleteAccount();

    // --- backend ---
    bool backendReady() const { return m_backendReady; }
    bool isOffline() const { return m_offline; }
    /// The backend was built and has not been found unreachable.
    bool isBackendReachable() const { return m_backendReady && !m_offline; }
    bool offlineNoticeShown() const { return m_offlineNoticeShown; }
    /// Notes that the offline notice was shown (no notification); answers true.
    bool markOfflineNoticeShown();

    // --- synchronisation ---
    bool syncEnabled() const { return m_syncEnabled; }
    /// Switching on while signed in starts a manual sync; the caller stores
    /// the preference itself.
    void setSyncEnabled(bool enabled);
    SyncStatus status() const { return m_status; }
    /// A sync run or an account action is under way.
    bool isBusy() const { return m_busy; }
    bool isSyncing() const { return m_status == SyncStatus::syncing; }
    /// The running sync's progress (0 … 1); none while no sync runs.
    std::optional<double> syncProgress() const;
    /// The running sync's step label (kept after the run).
    const QString& progressLabel() const { return m_progressLabel; }
    /// Local end time of the last successful run.
    std::optional<QDateTime> lastSyncedAt() const { return m_lastSyncAt; }
    std::optional<SyncResult> lastResult() const { return m_lastResult; }
    /// User text of the last failed sync run or account action; empty when none.
    QString lastSyncError() const { return m_lastError; }
    /// A manual sync run; see syncNow(bool).
    QFuture<void> syncNow() { return syncNow(false); }
    /// Runs a sync unless switched off, unavailable or busy; an automatic one
    /// also not when nothing changed within 90 s of the last success, nor on
    /// a network the Wi-Fi rule refuses. Errors end in the status fields;
    /// only a failing network check reaches the caller.
    QFuture<void> syncNow(bool automatic);
    /// The run under way (finished when none), for waiting on it at the end.
    QFuture<void> runningSync() const;

    /// Local changes wait for the cloud: flags them and asks for an automatic
    /// sync in 30 s (a later mark moves it out again).
    void markDirty();
    /// Asks for an automatic sync in 3 s (leaving a book).
    void syncSoon();
    bool hasUnsyncedChanges() const { return m_dirty; }
    /// Signed in with changes not yet synchronised.
    bool hasPendingChanges() const { return isSignedIn() && m_dirty; }
    /// The delay of the last sync request, none before the first.
    std::optional<int> requestedSyncDelayMs() const { return m_syncDelayMs; }
    /// Removes replaced files of a book from the cloud storage; never fails.
    QFuture<void> removeCloudImages(const QString& projectId, const QStringList& names);

    /// Stops the timers and the sign-in subscription; later events are ignored.
    void dispose();

    static constexpr int kDirtySyncDelayMs = 30000;
    static constexpr int kSoonSyncDelayMs = 3000;
    static constexpr int kStartSyncDelayMs = 2000;
    /// An automatic request within this time of the last success, with nothing changed, is dropped.
    static constexpr int kRecentSyncMs = 90000;
    static QString wifiOnlyText();
    static QString lockedText();
    static QString noConnectionText();

signals:
    void changed();
    /// An automatic sync was asked for in `delayMs`.
    void syncRequested(int delayMs);
    /// The profile is read anew (reloadProfile()).
    void profileReloadRequested();
    /// After every profile load for the signed-in user, with its result (none included).
    void profileLoaded(const std::optional<UserProfile>& profile);
    /// After every successful sync run.
    void synced();

private:
    struct Alive;
    void start();
    void onAuthState(const std::optional<AuthUser>& user);
    void acceptUser(const std::optional<AuthUser>& user, bool fromEvent);
    void forgetSessionRoleFor(const std::optional<AuthUser>& user);
    void runDeferredFirstSync();
    /// Starts a profile load for the signed-in user; `counted`: the loading flag was raised already.
    QFuture<void> loadProfile(bool counted);
    void clearAfterAccountEnd();
    void scheduleAuto(int delayMs);
    bool syncAvailable() const;
    FutureTask<void> runSync(bool automatic);
    FutureTask<void> runProfileLoad(QString userId);
    /// Runs an account action behind `busy`; its failure lands in `lastError` and is passed on.
    FutureTask<void> runAccountAction(std::function<QFuture<void>()> action, std::function<void()> onSuccess);
    QFuture<void> runGuarded(std::function<QFuture<AuthUser>()> action);
    FutureTask<void> runSignOut();
    FutureTask<void> runProbe();
    struct RetryDelay;

    Setup m_setup;
    std::unique_ptr<AuthService> m_ownAuth;
    std::unique_ptr<ProfileService> m_ownProfile;
    std::unique_ptr<SyncService> m_ownSync;
    AuthService* m_auth = nullptr;
    ProfileService* m_profileService = nullptr;
    SyncService* m_sync = nullptr;
    TimerSource* m_timers = nullptr;
    std::shared_ptr<Alive> m_alive;

    std::optional<AuthUser> m_user;
    std::optional<UserProfile> m_profile;
    std::optional<UserRole> m_sessionRole;
    /// The user the session role was chosen for (empty: chosen while signed out).
    QString m_sessionRoleOwner;
    /// The user whose sign-in already asked for its first sync.
    std::optional<QString> m_firstSyncFor;
    /// That sync came while an account action held `busy`; it runs when the action ends.
    bool m_firstSyncDeferred = false;
    int m_profileLoads = 0;
    bool m_backendReady = false;
    bool m_offline = false;
    bool m_offlineNoticeShown = false;
    bool m_syncEnabled = true;
    SyncStatus m_status = SyncStatus::idle;
    bool m_busy = false;
    QString m_lastError;
    std::optional<SyncResult> m_lastResult;
    double m_progress = 0;
    QString m_progressLabel;
    std::optional<QDateTime> m_lastSyncAt;
    bool m_dirty = false;
    /// Counts markDirty() calls: a run clears `dirty` only when none came while it ran.
    quint64 m_dirtyMarks = 0;
    std::optional<int> m_syncDelayMs;
    std::unique_ptr<Timer> m_autoTimer;
    std::unique_ptr<Timer> m_startTimer;
    /// The wait between two attempts of a run, and the run that waits on it.
    std::unique_ptr<Timer> m_retryTimer;
    std::coroutine_handle<> m_retryWaiter;
    /// Ends when the run under way ends.
    std::shared_ptr<QPromise<void>> m_runDone;
    bool m_disposed = false;
};
