#pragma once

#include "models/user_profile.h"
#include "services/backend/cloud_exceptions.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <optional>

/// The gateway to the backend's user accounts: sign-in, registration,
/// sign-out, the password reset by an e-mailed code, the current user and
/// the deletion of the account. Failures the user should read are
/// CloudUnavailableException with a German or the backend's own message.
/// UI thread only.
class AuthService : public QObject {
    Q_OBJECT
public:
    ~AuthService() override = default;

    virtual QFuture<AuthUser> signIn(const QString& email, const QString& password) = 0;
    virtual QFuture<AuthUser> signUp(const QString& email, const QString& password) = 0;
    virtual QFuture<void> signOut() = 0;
    virtual QFuture<void> requestPasswordReset(const QString& email) = 0;
    virtual QFuture<AuthUser> resetPassword(const QString& email, const QString& code, const QString& newPassword) = 0;
    /// The user of the current session, none while signed out.
    virtual std::optional<AuthUser> currentUser() const = 0;
    virtual QFuture<void> deleteAccount() = 0;

signals:
    /// One event per change of the backend sign-in (none: signed out).
    void authState(const std::optional<AuthUser>& user);
};

/// The stand-by without a backend: nobody is ever signed in, `authState`
/// never fires, and every account action fails with the "not set up" message.
class UnavailableAuthService final : public AuthService {
    Q_OBJECT
public:
    QFuture<AuthUser> signIn(const QString&, const QString&) override { return refused<AuthUser>(); }
    QFuture<AuthUser> signUp(const QString&, const QString&) override { return refused<AuthUser>(); }
    QFuture<void> signOut() override { return QtFuture::makeReadyFuture(); }
    QFuture<void> requestPasswordReset(const QString&) override { return refused<void>(); }
    QFuture<AuthUser> resetPassword(const QString&, const QString&, const QString&) override
    {
        return refused<AuthUser>();
    }
    std::optional<AuthUser> currentUser() const override { return std::nullopt; }
    QFuture<void> deleteAccount() override { return refused<void>(); }

private:
    template <class T>
    static QFuture<T> refused()
    {
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(CloudUnavailableException()));
    }
};
