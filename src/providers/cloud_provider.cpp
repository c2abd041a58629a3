#include "providers/cloud_provider.h"

#include "data/repository_texts.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/profile_service.h"
#include "services/sync/backend_client.h"
#include "utils/timer_source.h"
#include "utils/user_error_text.h"

#include <QDebug>

/// Cleared first thing in the destructor: a run or load that resumes after
/// the holder went away must not touch it.
struct CloudProvider::Alive {
    bool alive = true;
};

/// The wait between two attempts of a sync run. The holder keeps the timer
/// and the waiting run, so that its end can let the run finish.
struct CloudProvider::RetryDelay {
    CloudProvider* owner;
    int delayMs;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        owner->m_retryWaiter = handle;
        CloudProvider* self = owner;
        owner->m_retryTimer = owner->m_timers->start(std::chrono::milliseconds(delayMs), false, [self] {
            const std::coroutine_handle<> waiter = std::exchange(self->m_retryWaiter, {});
            if (waiter)
                waiter.resume();
        });
    }
    void await_resume() const noexcept {}
};

QString CloudProvider::wifiOnlyText() { return repositoryTexts().cloudSyncWifiOnly(); }
QString CloudProvider::lockedText() { return repositoryTexts().cloudSyncLocked(); }
QString CloudProvider::noConnectionText() { return repositoryTexts().cloudSyncNoConnection(); }

namespace {

QString cloudErrorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloudTextException& e) {
        return e.message();
    } catch (const BackendDbException& e) {
        return e.message();
    } catch (const FunctionException& e) {
        return e.text();
    } catch (...) {
    }
    return userErrorText(error, repositoryTexts().cloudUnknownError());
}

bool isSyncLocked(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncLockedException&) {
        return true;
    } catch (...) {
    }
    return false;
}

/// No connection, a time-out or another device's lock: worth trying again
/// later, and not worth an error in an automatic run.
bool isTransientSyncError(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const SyncLockedException&) {
        return true;
    } catch (const BackendDbException& e) {
        // Status 0: the request never got an answer (socket error or time-out).
        if (e.status() == 0)
            return true;
        text = e.message();
    } catch (const FunctionException& e) {
        if (e.status() == 0)
            return true;
        text = e.text();
    } catch (const CloudTextException& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        return false;
    }
    text = text.toLower();
    for (const char* needle : {"socketexception", "failed host lookup", "timed out", "connection"})
        if (text.contains(QLatin1String(needle)))
            return true;
    return false;
}

QString friendlySyncError(const std::exception_ptr& error)
{
    if (isSyncLocked(error))
        return CloudProvider::lockedText();
    if (isTransientSyncError(error))
        return CloudProvider::noConnectionText();
    return cloudErrorText(error);
}

} // namespace

CloudProvider::CloudProvider(QObject* parent) : CloudProvider(Setup{}, parent) {}

CloudProvider::CloudProvider(Setup setup, QObject* parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_alive(std::make_shared<Alive>())
{
    if (!m_setup.auth)
        m_ownAuth = std::make_unique<UnavailableAuthService>();
    if (!m_setup.profile)
        m_ownProfile = std::make_unique<UnavailableProfileService>();
    if (!m_setup.sync)
        m_ownSync = std::make_unique<UnavailableSyncService>();
    m_auth = m_setup.auth ? m_setup.auth : m_ownAuth.get();
    m_profileService = m_setup.profile ? m_setup.profile : m_ownProfile.get();
    m_sync = m_setup.sync ? m_setup.sync : m_ownSync.get();
    m_timers = m_setup.timers ? m_setup.timers : &TimerSource::system();
    m_backendReady = m_setup.backendReady;
    m_offline = m_setup.offline;
    m_syncEnabled = m_setup.syncEnabled;
    start();
}

CloudProvider::~CloudProvider()
{
    m_alive->alive = false;
    m_autoTimer.reset();
    m_startTimer.reset();
    m_retryTimer.reset();
    // A run waiting between two attempts ends now instead of never.
    if (const std::coroutine_handle<> waiter = std::exchange(m_retryWaiter, {}))
        waiter.resume();
    if (m_runDone) {
        m_runDone->finish();
        m_runDone.reset();
    }
}

void CloudProvider::start()
{
    m_user = m_auth->currentUser();
    if (m_user)
        m_firstSyncFor = m_user->id;
    if (m_backendReady && !m_offline && m_setup.probe)
        runProbe();
    if (m_user) {
        loadProfile(false);
        // A restored session syncs shortly after start, if it is still there then.
        m_startTimer = m_timers->start(std::chrono::milliseconds(kStartSyncDelayMs), false, [this] {
            if (m_user)
                syncNow(true);
        });
    }
    connect(m_auth, &AuthService::authState, this, &CloudProvider::onAuthState);
}

FutureTask<void> CloudProvider::runProbe()
{
    const std::shared_ptr<Alive> alive = m_alive;
    bool reachable = false;
    try {
        reachable = co_await awaitSettled(m_setup.probe());
    } catch (...) {
        reachable = false;
    }
    if (!alive->alive || m_disposed)
        co_return;
    if (!reachable && !m_offline) {
        m_offline = true;
        emit changed();
    }
}

// --- session ---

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

bool CloudProvider::isAdminSession() const
{
    return isSignedIn() && effectiveRole() == UserRole::admin;
}

bool CloudProvider::isTester() const
{
    return isSignedIn() && m_profile && m_profile->isTester();
}

bool CloudProvider::isAdminProfile() const
{
    return isSignedIn() && m_profile && m_profile->role == UserRole::admin;
}

bool CloudProvider::isAccountBlocked() const
{
    return m_user.has_value() && m_profile.has_value() && m_profile->blocked;
}

QList<UserRole> CloudProvider::allowedSessionRoles() const
{
    return ::allowedSessionRoles(m_profile ? std::optional<UserRole>(m_profile->role) : std::nullopt);
}

void CloudProvider::forgetSessionRoleFor(const std::optional<AuthUser>& user)
{
    // A role chosen by one account must never carry over to the next one.
    if (user && m_sessionRole && m_sessionRoleOwner != user->id) {
        m_sessionRole.reset();
        m_sessionRoleOwner.clear();
    }
}

void CloudProvider::setSignedIn(std::optional<AuthUser> user, std::optional<UserProfile> profile)
{
    if (!user) {
        m_sessionRole.reset();
        m_sessionRoleOwner.clear();
    }
    forgetSessionRoleFor(user);
    m_user = std::move(user);
    m_profile = m_user ? std::move(profile) : std::nullopt;
    if (m_user)
        m_firstSyncFor = m_user->id;
    else
        m_firstSyncFor.reset();
    emit changed();
}

void CloudProvider::setSessionRole(std::optional<UserRole> role)
{
    if (role && !allowedSessionRoles().contains(*role)) {
        qWarning().noquote() << QStringLiteral("Sitzungsrolle %1 ist für dieses Konto nicht erlaubt.").arg(wireName(*role));
        return;
    }
    const QString owner = m_user ? m_user->id : QString();
    if (m_sessionRole == role && m_sessionRoleOwner == owner)
        return;
    m_sessionRole = role;
    m_sessionRoleOwner = role ? owner : QString();
    emit changed();
}

void CloudProvider::onAuthState(const std::optional<AuthUser>& user)
{
    if (m_disposed)
        return;
    acceptUser(user, true);
}

void CloudProvider::acceptUser(const std::optional<AuthUser>& user, bool fromEvent)
{
    const std::optional<AuthUser> previous = m_user;
    const bool otherUser = user && (!previous || previous->id != user->id);
    forgetSessionRoleFor(user);
    m_user = user;
    if (!user) {
        m_profile.reset();
        m_firstSyncFor.reset();
        m_firstSyncDeferred = false;
        emit changed();
        return;
    }
    // The previous account's profile must not answer role questions for this one.
    if (otherUser)
        m_profile.reset();
    const bool load = fromEvent || otherUser;
    if (load)
        ++m_profileLoads;
    emit changed();
    if (load)
        loadProfile(true);
    // One sync per sign-in, whether the event or the action's answer comes first.
    if (m_firstSyncFor != user->id) {
        m_firstSyncFor = user->id;
        // The sign-in's own event comes while its action still holds `busy`,
        // which would drop the run: it starts once the action has ended.
        if (m_busy)
            m_firstSyncDeferred = true;
        else
            syncNow(false);
    }
}

void CloudProvider::runDeferredFirstSync()
{
    if (std::exchange(m_firstSyncDeferred, false) && m_user && !m_busy)
        syncNow(false);
}

QFuture<void> CloudProvider::loadProfile(bool counted)
{
    if (!m_user) {
        if (counted)
            --m_profileLoads;
        return QtFuture::makeReadyFuture();
    }
    if (!counted)
        ++m_profileLoads;
    return runProfileLoad(m_user->id);
}

FutureTask<void> CloudProvider::runProfileLoad(QString userId)
{
    const std::shared_ptr<Alive> alive = m_alive;
    std::optional<UserProfile> profile;
    try {
        profile = co_await awaitSettled(m_profileService->loadProfile());
    } catch (...) {
        // Unreadable: every role question works with `autor`.
        profile.reset();
    }
    if (!alive->alive)
        co_return;
    --m_profileLoads;
    if (!m_user || m_user->id != userId) {
        // The answer belongs to an account that is no longer signed in.
        emit changed();
        co_return;
    }
    m_profile = profile;
    emit profileLoaded(profile);
    emit changed();
}

QFuture<void> CloudProvider::refreshProfile()
{
    if (!m_user)
        return QtFuture::makeReadyFuture();
    ++m_profileLoads;
    emit changed();
    return loadProfile(true);
}

void CloudProvider::reloadProfile()
{
    if (!isSignedIn())
        return;
    emit profileReloadRequested();
    refreshProfile();
}

// --- account actions ---

FutureTask<void> CloudProvider::runAccountAction(std::function<QFuture<void>()> action,
                                                 std::function<void()> onSuccess)
{
    const std::shared_ptr<Alive> alive = m_alive;
    m_busy = true;
    m_lastError.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        co_await awaitSettled(action());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive->alive) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_busy = false;
    if (failure) {
        m_lastError = cloudErrorText(failure);
        emit changed();
        // A reset whose code signed in keeps that sign-in, and its first sync.
        runDeferredFirstSync();
        std::rethrow_exception(failure);
    }
    onSuccess();
    runDeferredFirstSync();
}

QFuture<void> CloudProvider::runGuarded(std::function<QFuture<AuthUser>()> action)
{
    auto user = std::make_shared<std::optional<AuthUser>>();
    return runAccountAction([action = std::move(action), user] { return action().then([user](AuthUser u) { *user = u; }); },
                            [this, user] { acceptUser(*user, false); });
}

QFuture<void> CloudProvider::signIn(const QString& email, const QString& password)
{
    AuthService* auth = m_auth;
    return runGuarded([auth, email, password] { return auth->signIn(email, password); });
}

QFuture<void> CloudProvider::signUp(const QString& email, const QString& password)
{
    AuthService* auth = m_auth;
    return runGuarded([auth, email, password] { return auth->signUp(email, password); });
}

QFuture<void> CloudProvider::resetPassword(const QString& email, const QString& code, const QString& newPassword)
{
    AuthService* auth = m_auth;
    return runGuarded(
        [auth, email, code, newPassword] { return auth->resetPassword(email, code, newPassword); });
}

QFuture<void> CloudProvider::requestPasswordReset(const QString& email)
{
    return m_auth->requestPasswordReset(email);
}

void CloudProvider::clearAfterAccountEnd()
{
    m_user.reset();
    m_profile.reset();
    m_sessionRole.reset();
    m_sessionRoleOwner.clear();
    m_lastResult.reset();
    m_firstSyncFor.reset();
    m_firstSyncDeferred = false;
    m_status = SyncStatus::idle;
}

FutureTask<void> CloudProvider::runSignOut()
{
    const std::shared_ptr<Alive> alive = m_alive;
    co_await awaitSettled(m_auth->signOut());
    if (!alive->alive)
        co_return;
    clearAfterAccountEnd();
    emit changed();
}

QFuture<void> CloudProvider::signOut()
{
    return runSignOut();
}

QFuture<void> CloudProvider::deleteAccount()
{
    AuthService* auth = m_auth;
    return runAccountAction([auth] { return auth->deleteAccount(); },
                            [this] {
                                clearAfterAccountEnd();
                                emit changed();
                            });
}

bool CloudProvider::markOfflineNoticeShown()
{
    m_offlineNoticeShown = true;
    return true;
}

// --- synchronisation ---

bool CloudProvider::syncAvailable() const
{
    return m_sync && m_sync->isAvailable();
}

std::optional<double> CloudProvider::syncProgress() const
{
    if (m_status != SyncStatus::syncing)
        return std::nullopt;
    return m_progress;
}

QFuture<void> CloudProvider::runningSync() const
{
    if (m_runDone)
        return m_runDone->future();
    return QtFuture::makeReadyFuture();
}

void CloudProvider::setSyncEnabled(bool enabled)
{
    if (enabled == m_syncEnabled)
        return;
    m_syncEnabled = enabled;
    emit changed();
    if (enabled && m_user)
        syncNow(false);
}

QFuture<void> CloudProvider::syncNow(bool automatic)
{
    if (!m_syncEnabled || !syncAvailable() || m_busy)
        return QtFuture::makeReadyFuture();
    if (automatic && !m_dirty && m_lastSyncAt && m_lastSyncAt->msecsTo(m_timers->now()) < kRecentSyncMs)
        return QtFuture::makeReadyFuture();
    return runSync(automatic);
}

FutureTask<void> CloudProvider::runSync(bool automatic)
{
    const std::shared_ptr<Alive> alive = m_alive;
    if (m_setup.networkAllowed) {
        // Only a failing check itself reaches the caller.
        const bool allowed = co_await awaitSettled(m_setup.networkAllowed());
        if (!alive->alive)
            co_return;
        if (!allowed) {
            if (!automatic) {
                m_lastError = wifiOnlyText();
                m_status = SyncStatus::error;
                emit changed();
            }
            co_return;
        }
        // Another run or an account action may have started meanwhile.
        if (!m_syncEnabled || !syncAvailable() || m_busy)
            co_return;
    }

    m_autoTimer.reset();
    m_busy = true;
    m_status = SyncStatus::syncing;
    m_lastError.clear();
    m_progress = 0;
    m_progressLabel = QStringLiteral("Verbinde …");
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_runDone = done;
    const quint64 marksAtStart = m_dirtyMarks;
    emit changed();

    const SyncService::Progress onProgress = [this, alive](double fraction, const QString& label) {
        if (!alive->alive)
            return;
        m_progress = fraction;
        m_progressLabel = label;
        emit changed();
    };
    std::optional<SyncResult> result;
    std::exception_ptr failure;
    for (int attempt = 1;; ++attempt) {
        failure = nullptr;
        try {
            result = co_await awaitSettled(m_sync->syncAll(onProgress));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive->alive) {
            done->finish();
            co_return;
        }
        if (!failure || attempt >= 3 || isSyncLocked(failure) || !isTransientSyncError(failure))
            break;
        co_await RetryDelay{this, attempt == 1 ? 2000 : 4000};
        if (!alive->alive) {
            done->finish();
            co_return;
        }
    }

    if (!failure && result) {
        m_lastResult = result;
        m_lastSyncAt = m_timers->now().toLocalTime();
        if (m_dirtyMarks == marksAtStart) {
            m_dirty = false;
        } else {
            // Changes made while the run was under way still wait for the cloud.
            scheduleAuto(kDirtySyncDelayMs);
        }
        m_status = SyncStatus::success;
        emit synced();
    } else {
        if (!failure)
            failure = std::make_exception_ptr(Cancelled());
        if (automatic && isTransientSyncError(failure)) {
            m_status = SyncStatus::idle;
            m_lastError.clear();
        } else {
            m_lastError = friendlySyncError(failure);
            m_status = SyncStatus::error;
        }
    }
    m_busy = false;
    if (m_runDone == done)
        m_runDone.reset();
    emit changed();
    done->finish();
}

void CloudProvider::scheduleAuto(int delayMs)
{
    m_syncDelayMs = delayMs;
    emit syncRequested(delayMs);
    if (m_disposed || !syncAvailable())
        return;
    m_autoTimer = m_timers->start(std::chrono::milliseconds(delayMs), false, [this] {
        if (syncAvailable() && !m_busy)
            syncNow(true);
    });
}

void CloudProvider::markDirty()
{
    ++m_dirtyMarks;
    if (!m_dirty) {
        m_dirty = true;
        emit changed();
    }
    scheduleAuto(kDirtySyncDelayMs);
}

void CloudProvider::syncSoon()
{
    scheduleAuto(kSoonSyncDelayMs);
}

QFuture<void> CloudProvider::removeCloudImages(const QString& projectId, const QStringList& names)
{
    if (!syncAvailable() || names.isEmpty())
        return QtFuture::makeReadyFuture();
    QFuture<void> removal;
    try {
        removal = m_sync->removeStorageObjects(names, projectId);
    } catch (...) {
        return QtFuture::makeReadyFuture();
    }
    // Storage errors stay here: a file left behind only costs space.
    return [](QFuture<void> pending) -> FutureTask<void> {
        try {
            co_await awaitSettled(pending);
        } catch (...) {
        }
    }(removal);
}

void CloudProvider::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_autoTimer.reset();
    m_startTimer.reset();
    disconnect(m_auth, &AuthService::authState, this, &CloudProvider::onAuthState);
}

#include "moc_cloud_provider.cpp"
