/*
 * Implements sign-in, registration, password reset and account deletion on top of the backend
 * client, which holds the session. The public methods trim the input and start a coroutine that
 * waits for the client, checks that a usable user came back and turns backend refusals into
 * messages for the user. Changes of the sign-in state come from the client's signal and are passed
 * on as the current user. The coroutines work on the client pointer and not on the service, so the
 * client must live until they finish.
 */
#include "services/cloud/supabase_auth_service.h"

#include "services/sync/backend_client.h"
#include "utils/future_task.h"

namespace {

/// A refusal of the backend's auth endpoints in the user's words: an answer
/// without a usable user gets `noUserText`, any other answer the backend's
/// own message; no answer at all (status 0) passes through unchanged.
[[noreturn]] void rethrowAuthFailure(const BackendDbException& error, const QString& noUserText)
{
    // Status 0 keeps its original exception type, so callers can still recognise a missing
    // connection. A 2xx status here means an answer arrived without a usable user and gets the
    // caller's text; a 401, say, shows the backend's message.
    if (error.status() == 0)
        throw error;
    if (error.status() >= 200 && error.status() <= 299)
        throw CloudUnavailableException(noUserText);
    throw CloudUnavailableException(error.message());
}

// Prefers the address the client knows and falls back to the typed one if that is empty. The id is
// empty without a session, which is why both callers overwrite it with the id from the answer they
// just received.
AuthUser signedInUser(BackendClient& client, const QString& fallbackEmail)
{
    const std::optional<BackendSessionInfo> session = client.session();
    const QString email = client.currentEmail();
    return AuthUser{session ? session->userId : QString(), email.isEmpty() ? fallbackEmail : email};
}

FutureTask<AuthUser> authSignIn(BackendClient* client, QString email, QString password)
{
    BackendSessionInfo session;
    try {
        session = co_await awaitSettled(client->signInWithPassword(email, password));
    } catch (const BackendDbException& e) {
        rethrowAuthFailure(e, QStringLiteral("Anmeldung fehlgeschlagen."));
    }
    // An answer without a user id counts as a failed sign-in even though the request itself raised
    // no error.
    if (session.userId.isEmpty())
        throw CloudUnavailableException(QStringLiteral("Anmeldung fehlgeschlagen."));
    AuthUser user = signedInUser(*client, email);
    user.id = session.userId;
    co_return user;
}

FutureTask<AuthUser> authSignUp(BackendClient* client, QString email, QString password)
{
    // One text serves both failure paths below: a 2xx answer the client rejected, and a result
    // with an empty user id.
    const QString refused = QStringLiteral("Registrierung fehlgeschlagen. Bitte E-Mail bestätigen.");
    BackendSignUpResult result;
    try {
        result = co_await awaitSettled(client->signUp(email, password));
    } catch (const BackendDbException& e) {
        rethrowAuthFailure(e, refused);
    }
    if (result.userId.isEmpty())
        throw CloudUnavailableException(refused);
    // Without a session (confirmation pending) the client knows no address yet.
    const QString known = result.session ? client->currentEmail() : QString();
    co_return AuthUser{result.userId, known.isEmpty() ? email : known};
}

FutureTask<void> authRequestReset(BackendClient* client, QString email)
{
    try {
        co_await awaitSettled(client->requestPasswordRecovery(email));
    } catch (const BackendDbException& e) {
        // Passes the error's own message as the fallback, because this request expects no user: a
        // 2xx failure and any other answered one then read the same.
        rethrowAuthFailure(e, e.message());
    }
}

// Runs in two steps whose order matters: verifying the code opens the session under which the new
// password is then set. An invalid code therefore stops the process before the password is
// touched.
FutureTask<AuthUser> authResetPassword(BackendClient* client, QString email, QString code, QString newPassword)
{
    const QString invalidCode = QStringLiteral("Code ungültig oder abgelaufen.");
    BackendSessionInfo session;
    try {
        session = co_await awaitSettled(client->verifyRecoveryCode(email, code));
    } catch (const BackendDbException& e) {
        rethrowAuthFailure(e, invalidCode);
    }
    if (session.userId.isEmpty())
        throw CloudUnavailableException(invalidCode);
    AuthUser user = signedInUser(*client, email);
    user.id = session.userId;
    // The verified code signed the user in; a failing update leaves the old password.
    try {
        co_await awaitSettled(client->updatePassword(newPassword));
    } catch (const BackendDbException& e) {
        rethrowAuthFailure(e, e.message());
    }
    co_return user;
}

/// Every file path below `folder`, folder by folder, one listing page at a time.
FutureTask<QStringList> collectAccountFiles(BackendClient* client, QString folder, int depth)
{
    QStringList files;
    // The account's root folder starts at depth 0 and each subfolder adds one. Folders at
    // maxFolderDepth are no longer listed, which bounds the recursion.
    if (depth >= SupabaseAuthService::maxFolderDepth)
        co_return files;
    QStringList folders;
    for (int offset = 0;; offset += SupabaseAuthService::pageSize) {
        StorageListOptions page;
        page.limit = SupabaseAuthService::pageSize;
        page.offset = offset;
        const QList<StorageObject> entries =
            co_await awaitSettled(client->listObjects(SupabaseAuthService::imagesBucket, folder, page));
        for (const StorageObject& entry : entries) {
            const QString path = folder + QLatin1Char('/') + entry.name;
            if (entry.isFolder)
                folders.append(path);
            else
                files.append(path);
        }
        // A page that is not full is the last one. Were pageSize 100, 250 entries would come as
        // 100, 100 and 50; exactly 200 would need a third, empty page to end the loop.
        if (entries.size() < SupabaseAuthService::pageSize)
            break;
    }
    for (const QString& sub : folders)
        files += co_await awaitSettled(collectAccountFiles(client, sub, depth + 1));
    co_return files;
}

FutureTask<void> removeAccountFiles(BackendClient* client, QString userId)
{
    try {
        // Collects all paths before removing anything. Deleting while listing would shift the
        // remaining entries under the growing offset, and some would be skipped.
        const QStringList files = co_await awaitSettled(collectAccountFiles(client, userId, 0));
        for (qsizetype from = 0; from < files.size(); from += SupabaseAuthService::pageSize)
            co_await awaitSettled(
                client->removeObjects(SupabaseAuthService::imagesBucket, files.mid(from, SupabaseAuthService::pageSize)));
    } catch (...) {
        // The account is gone already; files left behind only take space.
    }
}

FutureTask<void> authDeleteAccount(BackendClient* client)
{
    // The session is copied before the account is deleted, because its user id is needed later as
    // the root folder of the files.
    const std::optional<BackendSessionInfo> session = client->session();
    if (!session || session->userId.isEmpty())
        throw CloudUnavailableException(QStringLiteral("Nicht angemeldet."));
    Json answer;
    try {
        answer = co_await awaitSettled(client->rpc(QStringLiteral("delete_my_account")));
    } catch (const BackendDbException& e) {
        if (e.status() == 0)
            throw;
        throw CloudUnavailableException(QStringLiteral("Konto konnte nicht gelöscht werden: ") + e.message());
    }
    // An object must carry "ok" with the value true; a missing "ok" reads as null and counts as a
    // refusal. {"ok": false} without a reason gives the message with "unbekannt" in brackets.
    if (answer.is_object() && answer.value("ok", Json()) != Json(true)) {
        QString reason = json::stringOr(answer, "reason");
        if (reason.isEmpty())
            reason = QStringLiteral("unbekannt");
        throw CloudUnavailableException(QStringLiteral("Konto konnte nicht gelöscht werden (%1).").arg(reason));
    }
    // Only a deleted account loses its files, and only while its session still holds.
    co_await awaitSettled(removeAccountFiles(client, session->userId));
    // The account is already deleted at this point, so a failing sign-out must not make the
    // deletion look failed.
    try {
        co_await awaitSettled(client->signOut());
    } catch (...) {
    }
}

} // namespace

SupabaseAuthService::SupabaseAuthService(BackendClient& client) : m_client(client)
{
    // Passing this as the context object ends the connection when the service is destroyed, so the
    // lambda cannot run on a dead object.
    connect(&m_client, &BackendClient::authStateChanged, this, [this](BackendAuthEvent event) {
        // A renewed token is the same sign-in.
        if (event == BackendAuthEvent::tokenRefreshed)
            return;
        // Sends the state read at this moment, not the event: a user while a session with an id
        // exists, otherwise an empty optional.
        emit authState(currentUser());
    });
}

QFuture<AuthUser> SupabaseAuthService::signIn(const QString& email, const QString& password)
{
    // The password is not trimmed, since its outer spaces may belong to it.
    return authSignIn(&m_client, email.trimmed(), password);
}

QFuture<AuthUser> SupabaseAuthService::signUp(const QString& email, const QString& password)
{
    return authSignUp(&m_client, email.trimmed(), password);
}

QFuture<void> SupabaseAuthService::signOut()
{
    return m_client.signOut();
}

QFuture<void> SupabaseAuthService::requestPasswordReset(const QString& email)
{
    return authRequestReset(&m_client, email.trimmed());
}

QFuture<AuthUser> SupabaseAuthService::resetPassword(const QString& email, const QString& code,
                                                     const QString& newPassword)
{
    // The code is trimmed like the address, so blanks picked up when pasting do not spoil the
    // verification; the new password stays as typed.
    return authResetPassword(&m_client, email.trimmed(), code.trimmed(), newPassword);
}

std::optional<AuthUser> SupabaseAuthService::currentUser() const
{
    const std::optional<BackendSessionInfo> session = m_client.session();
    // A session without a user id counts as signed out, the same rule authDeleteAccount applies.
    if (!session || session->userId.isEmpty())
        return std::nullopt;
    return AuthUser{session->userId, m_client.currentEmail()};
}

QFuture<void> SupabaseAuthService::deleteAccount()
{
    return authDeleteAccount(&m_client);
}

#include "moc_supabase_auth_service.cpp"
