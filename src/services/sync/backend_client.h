#pragma once

#include "services/backend/cloud_config.h"
#include "utils/abort_signal.h"
#include "utils/json.h"
#include "utils/user_error.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class SecureStore;
class Timer;
class TimerSource;

/// The signed-in backend user: user id and access token (kept in memory only).
struct BackendSessionInfo {
    QString userId;
    QString accessToken;

    bool operator==(const BackendSessionInfo&) const = default;
};

/// The holder of the current backend sign-in; empty while signed out. The
/// backend client fills it; every backend call reads it anew.
class BackendSession {
public:
    std::optional<BackendSessionInfo> current() const;
    void set(std::optional<BackendSessionInfo> session);

private:
    mutable std::mutex m_mutex;
    std::optional<BackendSessionInfo> m_session;
};

/// The answer of a backend function: its HTTP status and its body, decoded
/// by its declared type: JSON for "application/json" (text when it does not
/// parse), raw bytes in `bytes` for "application/octet-stream" (then `body`
/// is null), a JSON text otherwise (null when empty).
struct FunctionResponse {
    int status = 0;
    Json body;
    QByteArray bytes;
    QByteArray contentType;
};

/// A function call that did not succeed: an answer outside 200 … 299 (its
/// status, decoded body and reason phrase) or no answer at all (status 0,
/// null body).
class FunctionException : public std::exception {
public:
    /// `reasonPhrase` empty: the text stands in for it.
    FunctionException(int status, Json details, QString text, QString reasonPhrase = {});

    int status() const { return m_status; }
    /// The decoded reply (null when nothing arrived).
    const Json& details() const { return m_details; }
    const Json& body() const { return m_details; }
    /// The answer's status text ("Bad Gateway"), else the text.
    const QString& reasonPhrase() const { return m_reasonPhrase; }
    /// "HTTP 502" or the connection failure's text; never holds a token.
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    int m_status;
    Json m_details;
    QString m_text;
    QString m_reasonPhrase;
    QByteArray m_utf8;
};

/// The earlier name, kept for code written against it.
using FunctionError = FunctionException;

/// A failed table, procedure, storage or auth call: the backend's error code
/// ("PGRST202", "42883", "23505" …; empty when it gave none), its message and
/// the HTTP status (0 when no answer arrived). The text form never holds a
/// token or a request body. The backend writes its refusals for people
/// ("Nur für Administratoren"), so the code and message are what the screens
/// show of it.
class BackendDbException : public UserError {
public:
    BackendDbException(QString code, QString message, int status = 0);

    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    int status() const { return m_status; }

private:
    QString m_code;
    QString m_message;
    int m_status;
};

/// Whether a backend error says that the called procedure does not exist on
/// this deployment (code "PGRST202" or "42883", or a message naming a
/// function that could not be found or does not exist).
bool isMissingFunction(const BackendDbException& error);
/// The same for any exception: false for everything but BackendDbException.
bool isMissingFunction(std::exception_ptr error);

/// One filter of a table query: `column` `op` `value`, as in "id=eq.b1"
/// (`op` one of eq, neq, gt, gte, lt, lte, is). The value is percent-encoded
/// on the way.
struct TableFilter {
    QString column;
    QString op;
    QString value;
};

/// A table read: columns, filters, order ("created_at.desc,id.asc"), offset, limit.
struct TableQuery {
    QString select = QStringLiteral("*");
    QList<TableFilter> filters;
    QString order;
    std::optional<int> offset;
    std::optional<int> limit;
};

/// Storage upload options: cache seconds, overwrite, content type.
struct StorageUploadOptions {
    QString cacheControl = QStringLiteral("3600");
    bool upsert = false;
    QString contentType = QStringLiteral("application/octet-stream");
};

/// A storage listing page: `limit` entries from `offset`, sorted by `sortColumn`.
struct StorageListOptions {
    int limit = 100;
    int offset = 0;
    QString sortColumn = QStringLiteral("name");
    QString sortOrder = QStringLiteral("asc");
};

/// One entry of a storage listing: a file with its size, or a folder.
struct StorageObject {
    QString name;
    /// The stored byte count; none for a folder or when the listing gave none.
    std::optional<qint64> size;
    bool isFolder = false;
    /// The "updated_at" text of a file (empty for folders).
    QString updatedAt;

    bool operator==(const StorageObject&) const = default;
};

/// What happened to the sign-in, as the auth-state signal tells it.
enum class BackendAuthEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated, passwordRecovery };

/// The result of a registration: the session when the backend signed the new
/// user in at once, none when it waits for an e-mail confirmation.
struct BackendSignUpResult {
    QString userId;
    std::optional<BackendSessionInfo> session;
};

/// The road to the cloud backend: tables, remote procedures, storage,
/// functions and the sign-in. UI thread only. Calls other than `session`
/// and `invokeFunction` have bodies that fail with BackendDbException
/// (status 0), so that small fakes need not implement them.
class BackendClient : public QObject {
    Q_OBJECT
public:
    ~BackendClient() override = default;

    /// The signed-in user, none while signed out.
    virtual std::optional<BackendSessionInfo> session() const = 0;
    /// Invokes the backend function `name` with a JSON body; fails with FunctionException.
    virtual QFuture<FunctionResponse> invokeFunction(const QString& name, const Json& body) = 0;
    /// The same; `abort` closes the connection at once and fails the call
    /// with Cancelled. A client that cannot stop a call lets it run
    /// (the default), and its caller drops the answer.
    virtual QFuture<FunctionResponse> invokeAbortableFunction(const QString& name, const Json& body,
                                                              const AbortSignal& abort);

    // --- tables and procedures (fail with BackendDbException) ---
    /// The rows of `table` (a JSON array) for `query`.
    virtual QFuture<Json> select(const QString& table, const TableQuery& query);
    /// Inserts or merges `rows` (a JSON array) keyed by `onConflict` ("user_id,id").
    virtual QFuture<void> upsert(const QString& table, const Json& rows, const QString& onConflict);
    /// Deletes the rows matching all `filters` (an empty list deletes nothing).
    virtual QFuture<void> deleteRows(const QString& table, const QList<TableFilter>& filters);
    /// Calls the remote procedure `name` with named parameters; its JSON answer (null when empty).
    virtual QFuture<Json> rpc(const QString& name, const Json& params = Json::object());

    // --- storage (fail with BackendDbException) ---
    virtual QFuture<void> uploadObject(const QString& bucket, const QString& path, const QByteArray& bytes,
                                       const StorageUploadOptions& options);
    /// A full download URL for `path`, valid `expiresInSeconds`.
    virtual QFuture<QString> createSignedUrl(const QString& bucket, const QString& path, int expiresInSeconds);
    /// Removes `paths` in one request.
    virtual QFuture<void> removeObjects(const QString& bucket, const QStringList& paths);
    /// One page of the entries directly below the folder `prefix`.
    virtual QFuture<QList<StorageObject>> listObjects(const QString& bucket, const QString& prefix,
                                                      const StorageListOptions& options);
    virtual QFuture<QByteArray> downloadObject(const QString& bucket, const QString& path);
    /// "<base>/storage/v1", the root of the direct storage requests (resumable uploads).
    virtual QString storageEndpoint() const;
    /// The headers of a direct storage request: "apikey" and, signed in,
    /// "Authorization". Holds the token: never log it.
    virtual QList<std::pair<QByteArray, QByteArray>> storageHeaders() const;

    // --- sign-in (fail with BackendDbException; the message is the backend's) ---
    /// Restores a stored sign-in: renews it from the stored refresh token.
    /// Completes within `limit`; fails when the backend gave no usable answer
    /// (the stored token stays for the next start). A refused token is
    /// forgotten and the client is signed out. Call it once the secure store
    /// has loaded, or a stored sign-in reads as none.
    virtual QFuture<void> initialize(std::chrono::milliseconds limit = std::chrono::seconds(12));
    virtual QFuture<BackendSessionInfo> signInWithPassword(const QString& email, const QString& password);
    virtual QFuture<BackendSignUpResult> signUp(const QString& email, const QString& password,
                                                const Json& data = Json::object());
    /// Sends the password recovery mail with a one-time code.
    virtual QFuture<void> requestPasswordRecovery(const QString& email);
    /// Checks a recovery code; signs in on success.
    virtual QFuture<BackendSessionInfo> verifyRecoveryCode(const QString& email, const QString& code);
    virtual QFuture<void> updatePassword(const QString& newPassword);
    /// Ends the sign-in here and on the backend; never fails.
    virtual QFuture<void> signOut();
    /// The e-mail address of the signed-in user (empty when unknown).
    virtual QString currentEmail() const { return {}; }

signals:
    /// The sign-in changed; read `session()` for the new state.
    void authStateChanged(BackendAuthEvent event);
};

/// The rows of the user's print orders: the columns the order bookkeeping
/// reads, newest first, at most 200.
QFuture<Json> readPodOrders(BackendClient& client);

/// The backend over HTTP (PostgREST, storage, functions and auth of one
/// project below the configuration's base URL). Requests carry the
/// publishable key and, signed in, the access token. The refresh token lives
/// only in `secrets` under "supabase_refresh_token"; the access token only in
/// memory. The session is renewed a minute before it expires and once when a
/// call answers 401.
class HttpBackendClient final : public BackendClient {
    Q_OBJECT
public:
    using HttpFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    /// `makeHttp` null takes a plain network manager; `timers` null the
    /// system timers; `secrets` null keeps the refresh token in memory.
    HttpBackendClient(CloudConfig config, std::shared_ptr<BackendSession> session, HttpFactory makeHttp = {},
                      TimerSource* timers = nullptr, std::shared_ptr<SecureStore> secrets = nullptr);
    ~HttpBackendClient() override;

    /// The secure-store key of the refresh token.
    static QString refreshTokenKey();

    std::optional<BackendSessionInfo> session() const override;
    QFuture<FunctionResponse> invokeFunction(const QString& name, const Json& body) override;
    QFuture<FunctionResponse> invokeAbortableFunction(const QString& name, const Json& body,
                                                      const AbortSignal& abort) override;

    QFuture<Json> select(const QString& table, const TableQuery& query) override;
    QFuture<void> upsert(const QString& table, const Json& rows, const QString& onConflict) override;
    QFuture<void> deleteRows(const QString& table, const QList<TableFilter>& filters) override;
    QFuture<Json> rpc(const QString& name, const Json& params = Json::object()) override;

    QFuture<void> uploadObject(const QString& bucket, const QString& path, const QByteArray& bytes,
                               const StorageUploadOptions& options) override;
    QFuture<QString> createSignedUrl(const QString& bucket, const QString& path, int expiresInSeconds) override;
    QFuture<void> removeObjects(const QString& bucket, const QStringList& paths) override;
    QFuture<QList<StorageObject>> listObjects(const QString& bucket, const QString& prefix,
                                              const StorageListOptions& options) override;
    QFuture<QByteArray> downloadObject(const QString& bucket, const QString& path) override;
    QString storageEndpoint() const override;
    QList<std::pair<QByteArray, QByteArray>> storageHeaders() const override;

    QFuture<void> initialize(std::chrono::milliseconds limit = std::chrono::seconds(12)) override;
    QFuture<BackendSessionInfo> signInWithPassword(const QString& email, const QString& password) override;
    QFuture<BackendSignUpResult> signUp(const QString& email, const QString& password,
                                        const Json& data = Json::object()) override;
    QFuture<void> requestPasswordRecovery(const QString& email) override;
    QFuture<BackendSessionInfo> verifyRecoveryCode(const QString& email, const QString& code) override;
    QFuture<void> updatePassword(const QString& newPassword) override;
    QFuture<void> signOut() override;
    QString currentEmail() const override;

    /// Bound of every table, storage and auth request. 60 s unless set.
    void setRequestTimeout(std::chrono::milliseconds timeout);
    /// Bound of a function call, 30 s unless set; the functions that run an
    /// AI generation ("generate-image", "edit-image", "ai-text", "ai-tts")
    /// may take minutes and get `longFunctionTimeout` instead.
    void setFunctionTimeout(std::chrono::milliseconds timeout);
    static constexpr std::chrono::milliseconds defaultFunctionTimeout = std::chrono::seconds(30);
    static constexpr std::chrono::milliseconds longFunctionTimeout = std::chrono::minutes(5);
    /// The bound a call of the function `name` runs under.
    std::chrono::milliseconds functionTimeout(const QString& name) const;

    /// The body decoded as JSON when it parses, else as text; null when empty.
    static Json decodeBody(const QByteArray& body);

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};
