#pragma once

#include "providers/cloud_provider.h"
#include "services/cloud/auth_service.h"
#include "services/sync/sync_service.h"
#include "support/manual_timers.h"

#include <QPromise>
#include <functional>
#include <memory>

/// An auth service whose account actions wait until the test ends them;
/// each call is recorded with its arguments.
class HeldAuthService final : public AuthService {
public:
    struct Call {
        QString action;
        QStringList args;
    };
    QList<Call> calls;
    std::shared_ptr<QPromise<AuthUser>> pendingUser;
    std::shared_ptr<QPromise<void>> pendingVoid;

    QFuture<AuthUser> signIn(const QString& email, const QString& password) override
    {
        return holdUser("signIn", {email, password});
    }
    QFuture<AuthUser> signUp(const QString& email, const QString& password) override
    {
        return holdUser("signUp", {email, password});
    }
    QFuture<void> signOut() override { return QtFuture::makeReadyFuture(); }
    QFuture<void> requestPasswordReset(const QString& email) override
    {
        calls.append({"requestPasswordReset", {email}});
        pendingVoid = std::make_shared<QPromise<void>>();
        pendingVoid->start();
        return pendingVoid->future();
    }
    QFuture<AuthUser> resetPassword(const QString& email, const QString& code, const QString& password) override
    {
        return holdUser("resetPassword", {email, code, password});
    }
    std::optional<AuthUser> currentUser() const override { return m_current; }
    QFuture<void> deleteAccount() override { return QtFuture::makeReadyFuture(); }

    /// Ends the held user action as a success for `user` (no sign-in event:
    /// the holder stores the user itself, and no first sync starts).
    void succeed(const AuthUser& user)
    {
        m_current = user;
        pendingUser->addResult(user);
        pendingUser->finish();
    }
    void fail(const QString& message)
    {
        pendingUser->setException(std::make_exception_ptr(CloudTextException(message)));
        pendingUser->finish();
    }
    void succeedVoid() { pendingVoid->finish(); }
    void failVoid(const QString& message)
    {
        pendingVoid->setException(std::make_exception_ptr(CloudTextException(message)));
        pendingVoid->finish();
    }

private:
    QFuture<AuthUser> holdUser(const char* action, QStringList args)
    {
        calls.append({action, args});
        pendingUser = std::make_shared<QPromise<AuthUser>>();
        pendingUser->start();
        return pendingUser->future();
    }
    std::optional<AuthUser> m_current;
};

/// A sync service whose runs wait until the test ends them; the test moves
/// the progress through the callback the holder gave.
class HeldSyncService final : public SyncService {
public:
    Progress progress;
    std::shared_ptr<QPromise<SyncResult>> pending;
    int runs = 0;
    /// False: every run ends at once with nothing to do.
    bool hold = true;

    bool isAvailable() const override { return true; }
    QFuture<SyncResult> syncAll(Progress onProgress) override
    {
        ++runs;
        if (!hold)
            return QtFuture::makeReadyFuture(SyncResult{});
        progress = std::move(onProgress);
        pending = std::make_shared<QPromise<SyncResult>>();
        pending->start();
        return pending->future();
    }
    QFuture<void> removeStorageObjects(const QStringList&, const QString&) override
    {
        return QtFuture::makeReadyFuture();
    }
    void finish(SyncResult result)
    {
        pending->addResult(result);
        pending->finish();
    }
    void fail(const QString& message)
    {
        pending->setException(std::make_exception_ptr(CloudTextException(message)));
        pending->finish();
    }
};

/// A cloud state holder over held auth and sync services and manual timers.
struct ScriptedCloud {
    ManualTimerSource timers;
    HeldAuthService auth;
    HeldSyncService sync;
    std::unique_ptr<CloudProvider> cloud;

    ScriptedCloud()
    {
        CloudProvider::Setup setup;
        setup.auth = &auth;
        setup.sync = &sync;
        setup.backendReady = true;
        setup.timers = &timers;
        cloud = std::make_unique<CloudProvider>(setup);
    }
    ~ScriptedCloud() { cloud->dispose(); }

    void signIn(const QString& id = QStringLiteral("u-1"))
    {
        cloud->setSignedIn(AuthUser{id, id + QStringLiteral("@example.org")});
    }
};
