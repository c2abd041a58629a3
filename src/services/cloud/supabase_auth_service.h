#pragma once

#include "services/cloud/auth_service.h"

#include <QStringList>

class BackendClient;

/// The account gateway over the one backend client: password sign-in and
/// registration, the reset by an e-mailed code, sign-out and the deletion of
/// the whole account. The session itself (tokens, renewal, storage) lives in
/// the client. E-mail addresses and codes go out trimmed, passwords exactly
/// as typed. The backend's refusals become CloudUnavailableException with
/// the backend's own message; connection failures pass through unchanged.
class SupabaseAuthService final : public AuthService {
    Q_OBJECT
public:
    /// The bucket whose folder `<user id>` holds the user's files.
    static inline const QString imagesBucket = QStringLiteral("book-images");
    /// Folder depth below the user folder that account deletion still searches.
    static constexpr int maxFolderDepth = 8;
    /// Entries per listing page and paths per removal request.
    static constexpr int pageSize = 100;

    explicit SupabaseAuthService(BackendClient& client);

    QFuture<AuthUser> signIn(const QString& email, const QString& password) override;
    QFuture<AuthUser> signUp(const QString& email, const QString& password) override;
    QFuture<void> signOut() override;
    QFuture<void> requestPasswordReset(const QString& email) override;
    QFuture<AuthUser> resetPassword(const QString& email, const QString& code, const QString& newPassword) override;
    std::optional<AuthUser> currentUser() const override;
    /// Deletes the account first, then (only once the backend agreed) the
    /// user's stored files while the session still holds, then signs out.
    QFuture<void> deleteAccount() override;

private:
    BackendClient& m_client;
};
