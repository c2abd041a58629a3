/*
 * Talks to a Supabase-style backend over HTTP (tables, procedures, functions, storage, sign-in)
 * and hands every result back as a QFuture. The public methods build a request, `call` or
 * `invokeAbortableFunction` ties it to a promise, and `send` adds the keys, runs the exchange and
 * repeats once after a 401. Sign-in state sits in a shared session, a refresh token in the secure
 * store and a timer that renews before expiry; renewals are merged, so that one request serves
 * every caller waiting for it. Callbacks hold weak pointers to the implementation, so a destroyed
 * client ends its pending work. The base class answers for clients that lack a feature, mostly
 * with a failed future.
 */
#include "services/sync/backend_client.h"

#include "services/settings/secure_store.h"
#include "utils/http_exchange.h"
#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QUrlQuery>
#include <vector>

// --- session and failures -----------------------------------------------------

std::optional<BackendSessionInfo> BackendSession::current() const
{
    // The lock covers the copy, so a caller gets a consistent token and user id even while another
    // thread calls `set`. What is returned is a snapshot and does not follow later renewals.
    std::lock_guard lock(m_mutex);
    return m_session;
}

void BackendSession::set(std::optional<BackendSessionInfo> session)
{
    std::lock_guard lock(m_mutex);
    m_session = std::move(session);
}

// Members are initialised in the order the header declares them. `m_reasonPhrase` and `m_utf8` are
// built from `m_text`, so `m_text` has to be declared before both. Without a reason phrase the
// text takes its place.
FunctionException::FunctionException(int status, Json details, QString text, QString reasonPhrase)
    : m_status(status)
    , m_details(std::move(details))
    , m_text(std::move(text))
    , m_reasonPhrase(reasonPhrase.isEmpty() ? m_text : std::move(reasonPhrase))
    , m_utf8(m_text.toUtf8())
{
}

// The base class is built first and reads `code` and `message` before the members move them away.
// Code "42883" with message "x" gives the text "42883: x"; without a code the message stands
// alone.
BackendDbException::BackendDbException(QString code, QString message, int status)
    : UserError(code.isEmpty() ? message : code + QStringLiteral(": ") + message)
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_status(status)
{
}

// Tells from a failed procedure call whether the backend lacks the function, so that a caller can
// choose another way.
bool isMissingFunction(const BackendDbException& error)
{
    // PGRST202 is PostgREST's code for a function it does not find, 42883 the one of PostgreSQL
    // itself.
    if (error.code() == QLatin1String("PGRST202") || error.code() == QLatin1String("42883"))
        return true;
    // When neither code matches, the message decides. It is lowered first, so the search texts
    // below have to stay in lower case.
    const QString message = error.message().toLower();
    return message.contains(QLatin1String("could not find the function"))
        || message.contains(QLatin1String("does not exist"));
}

// The same question for an error caught as a pointer. A null pointer and any exception other than
// BackendDbException answer false; nothing is thrown on to the caller.
bool isMissingFunction(std::exception_ptr error)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, hence the check.
        if (error)
            std::rethrow_exception(error);
    } catch (const BackendDbException& e) {
        return isMissingFunction(e);
    } catch (...) {
    }
    return false;
}

// --- the interface's defaults: a client without these roads -------------------

namespace {

// Reports the gap through the future and does not throw, so callers handle it on the same path as
// a failed request. The error carries no code.
template <class T>
QFuture<T> backendNotOffered()
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(
        BackendDbException(QString(), QStringLiteral("Dieser Backend-Zugang bietet den Aufruf nicht an."))));
}

} // namespace

QFuture<Json> BackendClient::select(const QString&, const TableQuery&) { return backendNotOffered<Json>(); }
QFuture<void> BackendClient::upsert(const QString&, const Json&, const QString&) { return backendNotOffered<void>(); }
QFuture<void> BackendClient::deleteRows(const QString&, const QList<TableFilter>&) { return backendNotOffered<void>(); }
QFuture<Json> BackendClient::rpc(const QString&, const Json&) { return backendNotOffered<Json>(); }
// Falls back to the plain call, so a client that cannot abort still answers; the signal is ignored
// here.
QFuture<FunctionResponse> BackendClient::invokeAbortableFunction(const QString& name, const Json& body,
                                                                 const AbortSignal&)
{
    return invokeFunction(name, body);
}
QFuture<void> BackendClient::uploadObject(const QString&, const QString&, const QByteArray&,
                                          const StorageUploadOptions&)
{
    return backendNotOffered<void>();
}
QFuture<QString> BackendClient::createSignedUrl(const QString&, const QString&, int)
{
    return backendNotOffered<QString>();
}
QFuture<void> BackendClient::removeObjects(const QString&, const QStringList&) { return backendNotOffered<void>(); }
QFuture<QList<StorageObject>> BackendClient::listObjects(const QString&, const QString&, const StorageListOptions&)
{
    return backendNotOffered<QList<StorageObject>>();
}
QFuture<QByteArray> BackendClient::downloadObject(const QString&, const QString&)
{
    return backendNotOffered<QByteArray>();
}
// Unlike the calls above, the endpoint and the headers have no future to fail through; a client
// without storage answers with empty values.
QString BackendClient::storageEndpoint() const { return {}; }
QList<std::pair<QByteArray, QByteArray>> BackendClient::storageHeaders() const { return {}; }
// Succeeds at once, as does `signOut` below: a client without sign-in has nothing to restore and
// nothing to end.
QFuture<void> BackendClient::initialize(std::chrono::milliseconds) { return QtFuture::makeReadyFuture(); }
QFuture<BackendSessionInfo> BackendClient::signInWithPassword(const QString&, const QString&)
{
    return backendNotOffered<BackendSessionInfo>();
}
QFuture<BackendSignUpResult> BackendClient::signUp(const QString&, const QString&, const Json&)
{
    return backendNotOffered<BackendSignUpResult>();
}
QFuture<void> BackendClient::requestPasswordRecovery(const QString&) { return backendNotOffered<void>(); }
QFuture<BackendSessionInfo> BackendClient::verifyRecoveryCode(const QString&, const QString&)
{
    return backendNotOffered<BackendSessionInfo>();
}
QFuture<void> BackendClient::updatePassword(const QString&) { return backendNotOffered<void>(); }
QFuture<void> BackendClient::signOut() { return QtFuture::makeReadyFuture(); }

QFuture<Json> readPodOrders(BackendClient& client)
{
    TableQuery query;
    query.select = QStringLiteral("provider,provider_order_id,title,quantity,status,status_message,tracking_urls,"
                                  "eta_min,eta_max,created_at");
    // Newest first, so the limit of 200 cuts off the oldest orders and not the latest ones.
    query.order = QStringLiteral("created_at.desc");
    query.limit = 200;
    return client.select(QStringLiteral("pod_orders"), query);
}

// --- over HTTP -------------------------------------------------------------------

namespace {

using BackendHeaders = QList<std::pair<QByteArray, QByteArray>>;

/// Bound of one file transfer: a few megabytes on a slow line take longer
/// than the minute of an ordinary request.
constexpr std::chrono::milliseconds kBackendTransferTimeout = std::chrono::minutes(10);

/// One request of the HTTP client, built anew for each attempt.
struct BackendRequest {
    QByteArray method;
    QByteArray url; // fully encoded
    QByteArray body;
    // Requests without a body clear this; `send` leaves the header out when it is empty.
    QByteArray contentType = "application/json";
    BackendHeaders headers;
    // Left empty, `call` fills in the ordinary request timeout. Code that goes to `send` directly
    // has to set it itself.
    std::optional<std::chrono::milliseconds> timeout;
    /// Sent with the access token; without a sign-in the publishable key stands in.
    bool asUser = true;
    /// A 401 answer renews the session once and repeats the request.
    bool renewOn401 = true;
    /// Closes the connection at once (a repeat's as well).
    AbortSignal abort;
};

// Encodes a slash too: "a/b" becomes "a%2Fb" and stays one segment. Paths with real folders go
// through `backendEncodePath`.
QByteArray backendEncodeSegment(const QString& text) { return QUrl::toPercentEncoding(text); }

/// A storage path with every segment encoded and the slashes kept.
QByteArray backendEncodePath(const QString& path)
{
    // "my folder/a.png" becomes "my%20folder/a.png". Empty segments survive the split, so doubled
    // or trailing slashes come out as they went in.
    QByteArray out;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            out += '/';
        out += backendEncodeSegment(segments[i]);
    }
    return out;
}

/// A backend error from a failed answer (or from none).
BackendDbException backendErrorOf(const HttpOutcome& outcome)
{
    // Status 0 marks an error without any HTTP answer, such as a refused address or a lost
    // connection.
    if (!outcome.answered)
        return BackendDbException(QString(), outcome.error, 0);
    const Json body = HttpBackendClient::decodeBody(outcome.body);
    QString code;
    QString message;
    if (body.is_object()) {
        // The parts of the backend name their error fields differently, so the first non-empty
        // text wins. A body with "error": "invalid_grant" and "error_description": "expired" gives
        // the code "invalid_grant" and the message "expired".
        for (const char* key : {"code", "error_code", "error"}) {
            if (auto text = json::asString(body.value(key, Json())); text && !text->isEmpty()) {
                code = *text;
                break;
            }
        }
        for (const char* key : {"message", "msg", "error_description"}) {
            if (auto text = json::asString(body.value(key, Json())); text && !text->isEmpty()) {
                message = *text;
                break;
            }
        }
    } else if (body.is_string()) {
        // `decodeBody` returns text that is not JSON as a string. The cut to 300 characters keeps
        // a whole HTML error page out of the message.
        message = json::toQ(body.get<std::string>()).left(300);
    }
    // An error needs some text to show, so an answer with status 502 and no usable body reads
    // "HTTP 502".
    if (message.isEmpty())
        message = QStringLiteral("HTTP %1").arg(outcome.status);
    return BackendDbException(code, message, outcome.status);
}

// A redirect status counts as a failure here, as does having no answer at all.
bool backendIsSuccess(const HttpOutcome& outcome)
{
    return outcome.answered && outcome.status >= 200 && outcome.status <= 299;
}

// QPromise can be moved but not copied, while std::function needs copyable callables; the shared
// pointer lets a callback carry the promise. It is started here, so users only add a result or an
// exception and finish it.
template <class T>
std::shared_ptr<QPromise<T>> backendPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

// Both steps are needed: the exception is what the caller sees, and finishing is what completes
// the future.
template <class T>
void backendFail(const std::shared_ptr<QPromise<T>>& promise, std::exception_ptr error)
{
    promise->setException(error);
    promise->finish();
}

/// The session of an auth answer: "access_token", "refresh_token", "expires_in", "user".
struct BackendAuthGrant {
    BackendSessionInfo session;
    QString refreshToken;
    QString email;
    // One hour holds when the answer names no lifetime or one that is not positive.
    qint64 expiresIn = 3600;
};

// Turns an auth answer into a session, or into nothing when it cannot serve as one. Callers decide
// what that means: an error for a sign-in, a pending confirmation for a sign-up.
std::optional<BackendAuthGrant> backendGrantOf(const Json& body)
{
    if (!body.is_object())
        return std::nullopt;
    BackendAuthGrant grant;
    grant.session.accessToken = json::stringOr(body, "access_token");
    grant.refreshToken = json::stringOr(body, "refresh_token");
    // A missing or odd "user" leaves id and e-mail empty instead of raising a JSON type error.
    const Json user = body.value("user", Json());
    grant.session.userId = user.is_object() ? json::stringOr(user, "id") : QString();
    grant.email = user.is_object() ? json::stringOr(user, "email") : QString();
    if (auto seconds = json::integer(body, "expires_in"); seconds && *seconds > 0)
        grant.expiresIn = *seconds;
    // Access token and user id are both required. A missing refresh token is accepted;
    // `applyGrant` then leaves the stored one alone.
    if (grant.session.accessToken.isEmpty() || grant.session.userId.isEmpty())
        return std::nullopt;
    return grant;
}

} // namespace

// Owned by the client through a shared pointer. Callbacks of timers and requests keep weak
// pointers and lock them when they run, so a late answer finds either a complete object or none.
struct HttpBackendClient::Impl : std::enable_shared_from_this<HttpBackendClient::Impl> {
    // `rejected` means the backend turned the refresh token down and the session is gone.
    // `noToken` means there was nothing to renew from. `failed` covers no answer, other error
    // statuses, an unusable answer and a sign-in that changed meanwhile; the stored token is not
    // removed for it.
    enum class Renewal { renewed, rejected, noToken, failed };

    // Set to null by the client's destructor, which silences `emitAuth`.
    HttpBackendClient* owner = nullptr;
    CloudConfig config;
    QString base;
    // May be shared with code outside this client, so it can change between two steps here; `send`
    // compares tokens for that reason.
    std::shared_ptr<BackendSession> session;
    HttpFactory makeHttp;
    // Not owned: the source has to outlive this object.
    TimerSource* timers = nullptr;
    std::shared_ptr<SecureStore> secrets;
    std::shared_ptr<QNetworkAccessManager> http;
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);
    std::chrono::milliseconds functionTimeout = HttpBackendClient::defaultFunctionTimeout;
    QString email;
    /// Only when the secure store refused it: the refresh token of this run.
    std::optional<QString> unstoredRefresh;
    // Each grant replaces it, so at most one planned renewal is pending.
    std::unique_ptr<Timer> renewTimer;
    // True from sending a renewal until its answer or until `beginEpoch` gives it up. Further
    // callers of `renew` only queue up meanwhile.
    bool renewing = false;
    std::vector<std::function<void(Renewal, QString)>> renewWaiters;
    /// Counts sign-ins and sign-outs: a renewal answer for an earlier sign-in is dropped.
    quint64 epoch = 0;

    QByteArray anonKey() const { return config.anonKey.trimmed().toUtf8(); }

    // The manager is created on first use, by the factory when one was given, and is then shared
    // by the requests of this client.
    QNetworkAccessManager& manager()
    {
        if (!http)
            http = makeHttp ? std::shared_ptr<QNetworkAccessManager>(makeHttp())
                            : std::make_shared<QNetworkAccessManager>();
        return *http;
    }

    bool trustedBase() const { return !base.isEmpty() && http::isTrustedBaseUrl(QUrl(base)); }

    // `rest` is appended byte for byte, so callers have to encode it before. `send` parses the
    // result strictly as an encoded URL.
    QByteArray url(const QString& api, const QByteArray& rest) const { return (base + api).toUtf8() + rest; }

    void emitAuth(BackendAuthEvent event)
    {
        if (owner)
            emit owner->authStateChanged(event);
    }

    // The refresh token: secure store only (or this run's memory when it refused).
    std::optional<QString> readRefresh() const
    {
        // The copy in memory comes first: it exists because the last write failed, so whatever the
        // store still holds is older.
        if (unstoredRefresh)
            return unstoredRefresh;
        try {
            auto value = secrets->read(refreshTokenKey());
            // An empty stored value counts as no token, which spares a request that could not
            // succeed.
            if (value && !value->isEmpty())
                return value;
        } catch (const SecureStoreException&) {
            qWarning().noquote() << QStringLiteral("Cloud-Anmeldung: der Sitzungsspeicher ist nicht lesbar.");
        }
        return std::nullopt;
    }
    void writeRefresh(const QString& token)
    {
        try {
            secrets->write(refreshTokenKey(), token);
            // Cleared only after the write went through. Otherwise `readRefresh` would go on
            // preferring an outdated copy over the stored token.
            unstoredRefresh.reset();
        } catch (const SecureStoreException&) {
            unstoredRefresh = token;
            qWarning().noquote() << QStringLiteral(
                "Cloud-Anmeldung: die Sitzung konnte nicht sicher gespeichert werden und gilt nur bis zum Ende.");
        }
    }
    void removeRefresh()
    {
        // Done before the store is touched, so the token in memory goes even when the store
        // refuses the deletion.
        unstoredRefresh.reset();
        try {
            secrets->remove(refreshTokenKey());
        } catch (const SecureStoreException&) {
            qWarning().noquote() << QStringLiteral("Cloud-Anmeldung: die gespeicherte Sitzung ließ sich nicht löschen.");
        }
    }

    // Takes over a session from a sign-in or a renewal and plans the next renewal. It does not
    // advance the epoch: a new sign-in calls `beginEpoch` first, a renewal belongs to the sign-in
    // it renews.
    void applyGrant(const BackendAuthGrant& grant)
    {
        session->set(grant.session);
        email = grant.email;
        // An answer without a refresh token must not overwrite the stored one with an empty text.
        if (!grant.refreshToken.isEmpty())
            writeRefresh(grant.refreshToken);
        // Renewed a minute before expiry (half way for short lives).
        const qint64 seconds = std::max<qint64>(1, std::max(grant.expiresIn - 60, grant.expiresIn / 2));
        // A lifetime of 3600 seconds gives max(3540, 1800) = 3540, one of 100 gives max(40, 50) =
        // 50, and one of 1 is raised from 0 to 1. The pointer is weak because this object owns the
        // timer; a strong one in its callback would keep both alive.
        std::weak_ptr<Impl> weak = weak_from_this();
        renewTimer = timers->start(std::chrono::seconds(seconds), false, [weak] {
            if (auto self = weak.lock())
                self->renew(self->requestTimeout, {});
        });
    }

    /// A new sign-in or a sign-out: a renewal still on its way no longer counts.
    void beginEpoch()
    {
        // The running renewal remembers the old number, so its answer will fail the comparison in
        // `renew` and be dropped.
        ++epoch;
        // That dropped answer will not reach the waiters, so they are told now. The flag goes down
        // first; a waiter that asks for a renewal again then starts a new one and does not queue
        // behind the abandoned one.
        if (renewing) {
            renewing = false;
            finishRenewal(Renewal::failed, QStringLiteral("Die Anmeldung hat sich inzwischen geändert."));
        }
    }

    // Ends the sign-in on this side without any event; callers emit `signedOut` themselves,
    // because they know whether anyone was signed in. With `forgetStored` false the refresh token
    // would stay for a later start.
    void clearSession(bool forgetStored)
    {
        beginEpoch();
        renewTimer.reset();
        session->set(std::nullopt);
        email.clear();
        if (forgetStored)
            removeRefresh();
    }

    /// Renews the session from the refresh token; every waiter hears the outcome.
    void renew(std::chrono::milliseconds timeout, std::function<void(Renewal, QString)> then)
    {
        // Queued before the check for a running renewal, so a second caller joins it and hears the
        // same outcome. The timeout of the first caller applies to both. The renew timer passes no
        // callback.
        if (then)
            renewWaiters.push_back(std::move(then));
        if (renewing)
            return;
        const std::optional<QString> token = readRefresh();
        // Here the waiters run before `renew` returns, so a caller has to finish its own
        // preparations first.
        if (!token) {
            finishRenewal(Renewal::noToken, {});
            return;
        }
        renewing = true;
        BackendRequest request;
        request.method = "POST";
        request.url = url(QStringLiteral("/auth/v1/token"), "?grant_type=refresh_token");
        request.body = QByteArray::fromStdString(json::dumpUtf8(Json{{"refresh_token", token->toStdString()}}));
        request.timeout = timeout;
        // The access token may be the very thing that has expired, so the publishable key goes out
        // instead.
        request.asUser = false;
        // A 401 to the renewal itself must not ask for another renewal: `renewing` is still set,
        // and the request would wait for its own outcome.
        request.renewOn401 = false;
        std::weak_ptr<Impl> weak = weak_from_this();
        // The epoch is copied at sending time, so a sign-in or sign-out made while the request
        // travels can be noticed.
        send(request, [weak, started = epoch](HttpOutcome outcome) {
            auto self = weak.lock();
            if (!self || self->epoch != started)
                return;
            // Lowered before any waiter runs, so that a waiter may start the next renewal.
            self->renewing = false;
            if (backendIsSuccess(outcome)) {
                // The new session is in place before the waiters hear of it, since a waiting
                // request repeats with the token it finds there.
                if (auto grant = backendGrantOf(decodeBody(outcome.body))) {
                    self->applyGrant(*grant);
                    self->finishRenewal(Renewal::renewed, {});
                    return;
                }
                self->finishRenewal(Renewal::failed, QStringLiteral("Die Anmeldung lieferte keine gültige Sitzung."));
                return;
            }
            if (outcome.answered && outcome.status >= 400 && outcome.status < 500) {
                // The backend no longer knows this sign-in.
                const bool wasSignedIn = self->session->current().has_value();
                // As `renewing` is already false, `beginEpoch` inside does not report `failed`;
                // the waiters stay queued and hear `rejected` in the next line.
                self->clearSession(true);
                self->finishRenewal(Renewal::rejected, backendErrorOf(outcome).message());
                // The event goes out only when a session was really lost. A start with an outdated
                // stored token had none yet, and `initialize` reports that case itself.
                if (wasSignedIn)
                    self->emitAuth(BackendAuthEvent::signedOut);
                return;
            }
            // No answer or a server error says nothing about the token, so session and stored
            // token are kept and a later attempt can succeed.
            self->finishRenewal(Renewal::failed, backendErrorOf(outcome).message());
        });
    }

    // Ends one round of waiting, with `tokenRefreshed` emitted ahead of the waiters.
    void finishRenewal(Renewal result, const QString& error)
    {
        // The list is taken out first, because a waiter may call `renew` and add to `renewWaiters`
        // while this loop runs.
        auto waiters = std::move(renewWaiters);
        renewWaiters.clear();
        if (result == Renewal::renewed)
            emitAuth(BackendAuthEvent::tokenRefreshed);
        for (auto& waiter : waiters)
            waiter(result, error);
    }

    /// Sends one request; `done` runs from the event loop, once.
    void send(BackendRequest request, std::function<void(HttpOutcome)> done)
    {
        // Checked before a request exists, so neither key nor token leaves for a refused address.
        // The refusal is queued and not called directly, so callers see the same order as with a
        // real answer.
        if (!trustedBase()) {
            HttpOutcome refused;
            refused.error = QStringLiteral("Die Cloud-Adresse ist ungültig (nur https).");
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done, refused] { done(refused); }, Qt::QueuedConnection);
            return;
        }
        // The address is already percent-encoded; parsing it as encoded text keeps a "%2F" in a
        // name from being encoded again or turned into a slash.
        QNetworkRequest qrequest(QUrl::fromEncoded(request.url, QUrl::StrictMode));
        const QByteArray key = anonKey();
        qrequest.setRawHeader("apikey", key);
        const std::optional<BackendSessionInfo> current = session->current();
        // The "apikey" header names the project, this one the user whose rights apply. Requests
        // that sign someone in set `asUser` to false, so an older session does not go along.
        if (request.asUser && current)
            qrequest.setRawHeader("Authorization", "Bearer " + current->accessToken.toUtf8());
        else
            qrequest.setRawHeader("Authorization", "Bearer " + key);
        if (!request.contentType.isEmpty())
            qrequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
        // Set last, so a header given by the caller replaces one of the same name from above.
        for (const auto& [name, value] : request.headers)
            qrequest.setRawHeader(name, value);
        std::weak_ptr<Impl> weak = weak_from_this();
        // Repeating makes sense only if a user token was sent; a 401 to the publishable key cannot
        // be cured by a renewal.
        const bool retry = request.renewOn401 && request.asUser && current.has_value();
        // Kept to find out, once a 401 arrives, whether the session has moved on since sending.
        const QString sentToken = current ? current->accessToken : QString();
        http::exchange(manager(), qrequest, request.method, request.body, request.timeout, *timers,
                       [weak, request, retry, sentToken, done](HttpOutcome outcome) mutable {
                           auto self = weak.lock();
                           if (!self)
                               return;
                           // Everything but a 401 that may be repeated goes straight to the
                           // caller, failures included.
                           if (!(retry && outcome.answered && outcome.status == 401)) {
                               done(std::move(outcome));
                               return;
                           }
                           // Say two requests leave with token A and both get a 401. The first
                           // starts a renewal. If the second's 401 comes while it runs, the
                           // session still holds A and the request joins the waiters; if it comes
                           // later, the session holds B and the request is repeated at once
                           // without a second renewal.
                           const std::optional<BackendSessionInfo> now = self->session->current();
                           if (now && now->accessToken != sentToken) {
                               // Renewed meanwhile by another call: repeat with the new token.
                               request.renewOn401 = false;
                               self->send(request, std::move(done));
                               return;
                           }
                           // An access token the backend no longer takes: renew once, then repeat.
                           self->renew(self->requestTimeout, [weak, request, done, outcome](Renewal result, QString) mutable {
                               auto again = weak.lock();
                               if (!again)
                                   return;
                               // The original 401 is passed on, so the caller sees the backend's
                               // answer to its own request and not the renewal's error.
                               if (result != Renewal::renewed) {
                                   done(std::move(outcome));
                                   return;
                               }
                               // Switched off for the repeat; a backend that keeps answering 401
                               // would otherwise cause an endless round of renewals.
                               request.renewOn401 = false;
                               again->send(request, std::move(done));
                           });
                       },
                       request.abort);
    }

    /// A request whose successful answer `onSuccess` turns into the result.
    template <class T>
    QFuture<T> call(BackendRequest request, std::function<void(QPromise<T>&, const HttpOutcome&)> onSuccess)
    {
        // Filled in here so that table, storage and auth calls need no timeout of their own; file
        // transfers bring a longer one.
        if (!request.timeout)
            request.timeout = requestTimeout;
        auto promise = backendPromise<T>();
        QFuture<T> future = promise->future();
        // If the client goes away first, this callback is destroyed without running. The last
        // reference to the promise goes with it, and Qt then ends the future as cancelled.
        send(std::move(request), [promise, onSuccess = std::move(onSuccess)](HttpOutcome outcome) {
            if (!backendIsSuccess(outcome)) {
                backendFail(promise, std::make_exception_ptr(backendErrorOf(outcome)));
                return;
            }
            try {
                // `onSuccess` adds the result, or throws BackendDbException when a 2xx answer has
                // unusable content. It must not finish the promise, as that happens below for both
                // cases.
                onSuccess(*promise, outcome);
            } catch (const BackendDbException&) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Any 2xx status is enough; the body is not looked at.
    QFuture<void> callVoid(BackendRequest request)
    {
        return call<void>(std::move(request), [](QPromise<void>&, const HttpOutcome&) {});
    }

    // An answer without a body gives a null Json, not an error.
    QFuture<Json> callJson(BackendRequest request)
    {
        return call<Json>(std::move(request), [](QPromise<Json>& promise, const HttpOutcome& outcome) {
            promise.addResult(decodeBody(outcome.body));
        });
    }

    /// A sign-in answer: the session taken over and `event` told.
    QFuture<BackendSessionInfo> grantCall(BackendRequest request, BackendAuthEvent event)
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        return call<BackendSessionInfo>(std::move(request), [weak, event](QPromise<BackendSessionInfo>& promise,
                                                                         const HttpOutcome& outcome) {
            const std::optional<BackendAuthGrant> grant = backendGrantOf(decodeBody(outcome.body));
            // Checked before anything changes, so an unusable answer leaves the current session
            // and a running renewal as they were.
            if (!grant)
                throw BackendDbException(QString(), QStringLiteral("Die Anmeldung lieferte keine gültige Sitzung."),
                                         outcome.status);
            if (auto self = weak.lock()) {
                // The epoch moves on before the grant is applied; a renewal for the earlier
                // sign-in could otherwise overwrite the new session. The event follows last, so
                // listeners already find the new session, though the caller's future is not
                // finished yet.
                self->beginEpoch();
                self->applyGrant(*grant);
                self->emitAuth(event);
            }
            promise.addResult(grant->session);
        });
    }
};

// A null session, timer source or store is replaced by a default, so the rest of the code uses
// these pointers without checks.
HttpBackendClient::HttpBackendClient(CloudConfig config, std::shared_ptr<BackendSession> session,
                                     HttpFactory makeHttp, TimerSource* timers, std::shared_ptr<SecureStore> secrets)
    : m_impl(std::make_shared<Impl>())
{
    m_impl->owner = this;
    m_impl->config = std::move(config);
    // Read from the stored config, since the parameter has just been moved away. The address is
    // taken once and reused for each request.
    m_impl->base = m_impl->config.baseUrl();
    m_impl->session = session ? std::move(session) : std::make_shared<BackendSession>();
    m_impl->makeHttp = std::move(makeHttp);
    m_impl->timers = timers ? timers : &TimerSource::system();
    m_impl->secrets = secrets ? std::move(secrets) : std::make_shared<InMemorySecureStore>();
}

HttpBackendClient::~HttpBackendClient()
{
    // Answers still on their way find no client to report to.
    m_impl->owner = nullptr;
    // A running callback can hold the implementation a little longer than this object lives, so
    // the timer is dropped here and does not wait for that.
    m_impl->renewTimer.reset();
}

// Name of the entry in the secure store. With another name, sign-ins that are already stored would
// no longer be found.
QString HttpBackendClient::refreshTokenKey() { return QStringLiteral("supabase_refresh_token"); }

void HttpBackendClient::setRequestTimeout(std::chrono::milliseconds timeout) { m_impl->requestTimeout = timeout; }

void HttpBackendClient::setFunctionTimeout(std::chrono::milliseconds timeout) { m_impl->functionTimeout = timeout; }

// The listed functions get at least `longFunctionTimeout`; a larger value from
// `setFunctionTimeout` still wins. Names are compared exactly, so a renamed function falls back to
// the ordinary bound.
std::chrono::milliseconds HttpBackendClient::functionTimeout(const QString& name) const
{
    static const QStringList generating{QStringLiteral("generate-image"), QStringLiteral("edit-image"),
                                        QStringLiteral("ai-text"), QStringLiteral("ai-tts")};
    return generating.contains(name) ? std::max(longFunctionTimeout, m_impl->functionTimeout) : m_impl->functionTimeout;
}

std::optional<BackendSessionInfo> HttpBackendClient::session() const { return m_impl->session->current(); }

QString HttpBackendClient::currentEmail() const { return m_impl->email; }

// Does not report unreadable input, so callers check the type they need. An empty or blank body
// gives null, {"a":1} an object, and the plain text Bad Gateway a JSON string.
Json HttpBackendClient::decodeBody(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return nullptr;
    if (auto parsed = json::tryParse(std::string_view(body.constData(), size_t(body.size()))))
        return *parsed;
    // Going through QString replaces invalid UTF-8 bytes, so the Json holds valid text.
    return Json(QString::fromUtf8(body).toStdString());
}

QFuture<FunctionResponse> HttpBackendClient::invokeFunction(const QString& name, const Json& body)
{
    return invokeAbortableFunction(name, body, {});
}

QFuture<FunctionResponse> HttpBackendClient::invokeAbortableFunction(const QString& name, const Json& body,
                                                                     const AbortSignal& abort)
{
    // Functions need a signed-in user here; without one the future fails at once with status 0 and
    // no request is made.
    if (!m_impl->session->current())
        return QtFuture::makeExceptionalFuture<FunctionResponse>(std::make_exception_ptr(
            FunctionException(0, nullptr, QStringLiteral("Nicht bei der Cloud angemeldet."))));
    // `send` would refuse as well, but only through the event loop; this way both preconditions
    // fail in the same manner.
    if (!m_impl->trustedBase())
        return QtFuture::makeExceptionalFuture<FunctionResponse>(std::make_exception_ptr(
            FunctionException(0, nullptr, QStringLiteral("Die Cloud-Adresse ist ungültig (nur https)."))));
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/functions/v1/"), backendEncodeSegment(name));
    request.body = QByteArray::fromStdString(json::dumpUtf8(body));
    request.headers = {{"Accept", "application/json"}};
    // The request is copied for a repeat after a 401, so the signal still reaches the second
    // attempt.
    request.abort = abort;
    // A dead connection must not hold a caller (a print order, a payment
    // poll) forever.
    const std::chrono::milliseconds bound = functionTimeout(name);
    // The bound counts per attempt. A call repeated after a 401 gets it anew, with the renewal in
    // between, and can take longer in total.
    request.timeout = bound;
    auto promise = backendPromise<FunctionResponse>();
    QFuture<FunctionResponse> future = promise->future();
    // A client dropped before the answer drops its manager and with it the
    // request: the future then ends cancelled.
    m_impl->send(request, [promise, bound](HttpOutcome outcome) {
        // Asked before `answered`, so a call stopped by its caller ends as Cancelled and not as a
        // failed function.
        if (outcome.aborted) {
            backendFail(promise, std::make_exception_ptr(Cancelled()));
            return;
        }
        if (!outcome.answered) {
            QString text = outcome.error;
            // Relies on the wording of the HTTP layer: the prefix has to match its timeout text.
            // The replacement names the bound, so 90000 ms reads as 90 seconds.
            if (text.startsWith(QStringLiteral("Zeitüberschreitung")))
                text = QStringLiteral("Zeitüberschreitung: Die Cloud hat nicht innerhalb von %1 Sekunden geantwortet.")
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(bound).count());
            backendFail(promise, std::make_exception_ptr(FunctionException(0, nullptr, text)));
            return;
        }
        FunctionResponse response;
        response.status = outcome.status;
        response.contentType = outcome.contentType;
        const QByteArray type = outcome.contentType.toLower();
        // Binary content stays as raw bytes, since decoding it as text would damage it. The JSON
        // test looks for a part of the type, so "application/problem+json" matches too.
        if (type.contains("application/octet-stream"))
            response.bytes = outcome.body;
        else if (type.contains("json"))
            response.body = decodeBody(outcome.body);
        else if (!outcome.body.isEmpty())
            response.body = Json(QString::fromUtf8(outcome.body).toStdString());
        // Tested after the body is decoded, so the exception can carry the backend's error details
        // along with the status.
        if (outcome.status < 200 || outcome.status > 299) {
            backendFail(promise, std::make_exception_ptr(FunctionException(
                                     outcome.status, response.body, QStringLiteral("HTTP %1").arg(outcome.status),
                                     QString::fromUtf8(outcome.reasonPhrase).trimmed())));
            return;
        }
        promise->addResult(std::move(response));
        promise->finish();
    });
    return future;
}

// --- tables and procedures ---

namespace {

// Column "name", operator "eq" and value "a b" become "name=eq.a%20b"; several filters are joined
// by "&" and apply together. Encoding each part keeps an "&" or "=" inside a value from starting a
// new parameter.
QByteArray backendFilterQuery(const QList<TableFilter>& filters)
{
    QByteArray out;
    for (const TableFilter& f : filters) {
        if (!out.isEmpty())
            out += '&';
        out += backendEncodeSegment(f.column) + '=' + backendEncodeSegment(f.op) + '.' + backendEncodeSegment(f.value);
    }
    return out;
}

} // namespace

QFuture<Json> HttpBackendClient::select(const QString& table, const TableQuery& query)
{
    // An empty column list asks for all columns. Columns "id,name" with a limit of 5 give
    // "select=id%2Cname&limit=5".
    QByteArray params = "select=" + backendEncodeSegment(query.select.isEmpty() ? QStringLiteral("*") : query.select);
    if (!query.filters.isEmpty())
        params += '&' + backendFilterQuery(query.filters);
    if (!query.order.isEmpty())
        params += "&order=" + backendEncodeSegment(query.order);
    // Offset and limit are optional, and an explicit 0 is still sent, unlike a value that was not
    // set.
    if (query.offset)
        params += "&offset=" + QByteArray::number(*query.offset);
    if (query.limit)
        params += "&limit=" + QByteArray::number(*query.limit);
    BackendRequest request;
    request.method = "GET";
    request.url = m_impl->url(QStringLiteral("/rest/v1/"), backendEncodeSegment(table) + '?' + params);
    request.contentType.clear();
    // `callJson` would not do, as it lets null and plain text through. An empty body counts as
    // broken here too, because no rows arrive as an empty list.
    return m_impl->call<Json>(request, [](QPromise<Json>& promise, const HttpOutcome& outcome) {
        Json rows = decodeBody(outcome.body);
        // Anything but a list is a broken answer, never "no rows".
        if (!rows.is_array())
            throw BackendDbException(QString(), QStringLiteral("Die Antwort der Cloud ist unlesbar."), outcome.status);
        promise.addResult(std::move(rows));
    });
}

// Inserts rows or updates existing ones. An empty list succeeds without a request, and a single
// object is wrapped into a list of one.
QFuture<void> HttpBackendClient::upsert(const QString& table, const Json& rows, const QString& onConflict)
{
    if (rows.is_array() && rows.empty())
        return QtFuture::makeReadyFuture();
    BackendRequest request;
    request.method = "POST";
    QByteArray params;
    // Names the columns that decide whether a row already exists; PostgREST uses the primary key
    // when it is left out.
    if (!onConflict.isEmpty())
        params = "?on_conflict=" + backendEncodeSegment(onConflict);
    request.url = m_impl->url(QStringLiteral("/rest/v1/"), backendEncodeSegment(table) + params);
    request.body = QByteArray::fromStdString(json::dumpUtf8(rows.is_array() ? rows : Json::array({rows})));
    // merge-duplicates turns a conflict into an update, and return=minimal leaves the written rows
    // out of the answer, which `callVoid` would ignore anyway.
    request.headers = {{"Prefer", "resolution=merge-duplicates,return=minimal"}};
    return m_impl->callVoid(request);
}

// An empty filter list ends as success with no request sent, so a finished future does not by
// itself mean that rows were deleted.
QFuture<void> HttpBackendClient::deleteRows(const QString& table, const QList<TableFilter>& filters)
{
    // Without a filter PostgREST would empty the whole table.
    if (filters.isEmpty())
        return QtFuture::makeReadyFuture();
    BackendRequest request;
    request.method = "DELETE";
    request.url = m_impl->url(QStringLiteral("/rest/v1/"), backendEncodeSegment(table) + '?' + backendFilterQuery(filters));
    request.contentType.clear();
    return m_impl->callVoid(request);
}

// Parameters go by name in a JSON object, and null stands for none. If the function does not
// exist, the error is one that `isMissingFunction` recognises.
QFuture<Json> HttpBackendClient::rpc(const QString& name, const Json& params)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/rest/v1/rpc/"), backendEncodeSegment(name));
    request.body = QByteArray::fromStdString(json::dumpUtf8(params.is_null() ? Json::object() : params));
    return m_impl->callJson(request);
}

// --- storage ---

QString HttpBackendClient::storageEndpoint() const { return m_impl->base + QStringLiteral("/storage/v1"); }

// For requests made outside `send`, which therefore miss its renewal after a 401. The token is a
// snapshot, so fetch the headers anew for each transfer. Without a sign-in there is no
// Authorization header, while `send` would put the publishable key there.
QList<std::pair<QByteArray, QByteArray>> HttpBackendClient::storageHeaders() const
{
    QList<std::pair<QByteArray, QByteArray>> headers{{"apikey", m_impl->anonKey()}};
    if (const auto current = m_impl->session->current())
        headers.append({"Authorization", "Bearer " + current->accessToken.toUtf8()});
    return headers;
}

QFuture<void> HttpBackendClient::uploadObject(const QString& bucket, const QString& path, const QByteArray& bytes,
                                              const StorageUploadOptions& options)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/storage/v1/object/"),
                              backendEncodeSegment(bucket) + '/' + backendEncodePath(path));
    request.body = bytes;
    request.contentType = options.contentType.toUtf8();
    // With x-upsert "false" the storage refuses to replace an existing object, and the future
    // fails with its error.
    request.headers = {{"cache-control", "max-age=" + options.cacheControl.toUtf8()},
                       {"x-upsert", options.upsert ? "true" : "false"}};
    // Set explicitly, because `call` would otherwise apply the shorter request timeout.
    request.timeout = kBackendTransferTimeout;
    return m_impl->callVoid(request);
}

QFuture<QString> HttpBackendClient::createSignedUrl(const QString& bucket, const QString& path, int expiresInSeconds)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/storage/v1/object/sign/"),
                              backendEncodeSegment(bucket) + '/' + backendEncodePath(path));
    request.body = QByteArray::fromStdString(json::dumpUtf8(Json{{"expiresIn", expiresInSeconds}}));
    // Copied for the callback, which then needs no access to this object when the answer arrives.
    const QString endpoint = storageEndpoint();
    return m_impl->call<QString>(request, [endpoint](QPromise<QString>& promise, const HttpOutcome& outcome) {
        const Json body = decodeBody(outcome.body);
        // Both spellings of the field are accepted, "signedURL" first.
        QString signedUrl = body.is_object() ? json::stringOr(body, "signedURL", json::stringOr(body, "signedUrl")) : QString();
        if (signedUrl.isEmpty())
            throw BackendDbException(QString(), QStringLiteral("Der Speicher lieferte keinen Download-Link."),
                                     outcome.status);
        // The storage may answer with a path relative to its endpoint. "/object/sign/b/f" is
        // appended directly, "object/sign/b/f" gets a slash in between, and a full address stays
        // as it is.
        if (!signedUrl.startsWith(QLatin1String("http://")) && !signedUrl.startsWith(QLatin1String("https://")))
            signedUrl = endpoint + (signedUrl.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + signedUrl;
        promise.addResult(signedUrl);
    });
}

// Removes all paths with one request. They travel in the JSON body and not in the address, so they
// are not percent-encoded.
QFuture<void> HttpBackendClient::removeObjects(const QString& bucket, const QStringList& paths)
{
    if (paths.isEmpty())
        return QtFuture::makeReadyFuture();
    Json prefixes = Json::array();
    for (const QString& p : paths)
        prefixes.push_back(p.toStdString());
    BackendRequest request;
    request.method = "DELETE";
    request.url = m_impl->url(QStringLiteral("/storage/v1/object/"), backendEncodeSegment(bucket));
    request.body = QByteArray::fromStdString(json::dumpUtf8(Json{{"prefixes", prefixes}}));
    return m_impl->callVoid(request);
}

// Fetches one page; for more entries the caller raises `offset` and asks again.
QFuture<QList<StorageObject>> HttpBackendClient::listObjects(const QString& bucket, const QString& prefix,
                                                             const StorageListOptions& options)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/storage/v1/object/list/"), backendEncodeSegment(bucket));
    request.body = QByteArray::fromStdString(json::dumpUtf8(
        Json{{"prefix", prefix.toStdString()},
             {"limit", options.limit},
             {"offset", options.offset},
             {"sortBy", {{"column", options.sortColumn.toStdString()}, {"order", options.sortOrder.toStdString()}}}}));
    return m_impl->call<QList<StorageObject>>(
        request, [](QPromise<QList<StorageObject>>& promise, const HttpOutcome& outcome) {
            const Json body = decodeBody(outcome.body);
            // An empty folder arrives as an empty list, so anything else is an error and must not
            // pass for "no files".
            if (!body.is_array())
                throw BackendDbException(QString(), QStringLiteral("Die Dateiliste des Speichers ist unlesbar."),
                                         outcome.status);
            QList<StorageObject> entries;
            for (const Json& item : body) {
                // Unusable entries are skipped, not fatal. The result can thus be shorter than the
                // page the backend sent, which matters to code that pages by counting entries.
                if (!item.is_object())
                    continue;
                StorageObject entry;
                entry.name = json::stringOr(item, "name");
                if (entry.name.isEmpty())
                    continue;
                const Json metadata = item.value("metadata", Json());
                // The storage has no real folders: a folder appears as an entry without id and
                // without metadata. Both have to be missing, so a file that lacks one of them
                // still counts as a file.
                entry.isFolder = item.value("id", Json()).is_null() && !metadata.is_object();
                if (metadata.is_object())
                    entry.size = json::integer(metadata, "size");
                entry.updatedAt = json::stringOr(item, "updated_at");
                entries.append(entry);
            }
            promise.addResult(entries);
        });
}

QFuture<QByteArray> HttpBackendClient::downloadObject(const QString& bucket, const QString& path)
{
    BackendRequest request;
    request.method = "GET";
    request.url = m_impl->url(QStringLiteral("/storage/v1/object/"),
                              backendEncodeSegment(bucket) + '/' + backendEncodePath(path));
    // No body is sent, so no content type either.
    request.contentType.clear();
    request.timeout = kBackendTransferTimeout;
    // The bytes are passed on undecoded, and the future delivers the file as one block once it is
    // complete.
    return m_impl->call<QByteArray>(request, [](QPromise<QByteArray>& promise, const HttpOutcome& outcome) {
        promise.addResult(outcome.body);
    });
}

// --- sign-in ---

QFuture<void> HttpBackendClient::initialize(std::chrono::milliseconds limit)
{
    /// One start: settles once, by the renewal or by the bound.
    struct BackendStart {
        QPromise<void> promise;
        std::unique_ptr<Timer> bound;
        bool settled = false;
        void settle(std::exception_ptr error)
        {
            // The renewal and the bound can both arrive here, and a promise may be finished just
            // once; the first one decides.
            if (settled)
                return;
            settled = true;
            // Drops the bound, so that it cannot fire after the renewal has already settled the
            // start.
            bound.reset();
            if (error)
                promise.setException(error);
            promise.finish();
        }
    };
    auto start = std::make_shared<BackendStart>();
    start->promise.start();
    QFuture<void> future = start->promise.future();
    // The bound holds even when a renewal with a longer one is already under way.
    start->bound = m_impl->timers->start(limit, false, [weak = std::weak_ptr<BackendStart>(start)] {
        // The timer lives inside the start object, so its callback holds a weak pointer; a strong
        // one would make the object own itself.
        if (auto self = weak.lock())
            self->settle(std::make_exception_ptr(BackendDbException(QString(), QStringLiteral("Zeitüberschreitung"), 0)));
    });
    std::weak_ptr<Impl> weak = m_impl;
    // The waiter holds the start object and thereby the promise. Without a stored token it runs
    // inside this call, so the timer and the future had to be ready before, and the returned
    // future is already finished.
    m_impl->renew(limit, [start, weak](Impl::Renewal result, QString error) {
        // After the bound has struck, the renewal still runs on and may set a session, but
        // `initialSession` is no longer emitted.
        if (start->settled)
            return;
        // Only `failed` makes the start fail. A missing or rejected token is a normal start
        // without a sign-in.
        if (result == Impl::Renewal::failed) {
            start->settle(std::make_exception_ptr(BackendDbException(QString(), error, 0)));
            return;
        }
        if (auto self = weak.lock())
            self->emitAuth(BackendAuthEvent::initialSession);
        start->settle(nullptr);
    });
    return future;
}

// The e-mail is trimmed, as a pasted blank would not match; the password is sent exactly as typed.
QFuture<BackendSessionInfo> HttpBackendClient::signInWithPassword(const QString& email, const QString& password)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/auth/v1/token"), "?grant_type=password");
    request.body = QByteArray::fromStdString(
        json::dumpUtf8(Json{{"email", email.trimmed().toStdString()}, {"password", password.toStdString()}}));
    // Sent with the publishable key even when someone is signed in. A 401 then means wrong
    // credentials and does not trigger a renewal.
    request.asUser = false;
    return m_impl->grantCall(request, BackendAuthEvent::signedIn);
}

// The outcome has two forms: a full session, which signs the user in at once, or just a user id
// when no usable session came back. The caller tells them apart by `result.session`.
QFuture<BackendSignUpResult> HttpBackendClient::signUp(const QString& email, const QString& password, const Json& data)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/auth/v1/signup"), {});
    request.body = QByteArray::fromStdString(json::dumpUtf8(Json{{"email", email.trimmed().toStdString()},
                                                                 {"password", password.toStdString()},
                                                                 {"data", data.is_object() ? data : Json::object()}}));
    request.asUser = false;
    std::weak_ptr<Impl> weak = m_impl;
    return m_impl->call<BackendSignUpResult>(
        request, [weak](QPromise<BackendSignUpResult>& promise, const HttpOutcome& outcome) {
            const Json body = decodeBody(outcome.body);
            BackendSignUpResult result;
            // The same order as in `grantCall`; that helper does not fit, because it treats an
            // answer without a session as an error.
            if (auto grant = backendGrantOf(body)) {
                result.userId = grant->session.userId;
                result.session = grant->session;
                if (auto self = weak.lock()) {
                    self->beginEpoch();
                    self->applyGrant(*grant);
                    self->emitAuth(BackendAuthEvent::signedIn);
                }
            } else if (body.is_object()) {
                // Without a session the user may be nested under "user" or be the answer itself,
                // so the id is looked up in both places. The current sign-in stays untouched.
                const Json user = body.value("user", Json());
                result.userId = user.is_object() ? json::stringOr(user, "id") : json::stringOr(body, "id");
            }
            promise.addResult(result);
        });
}

// First step of a reset: `verifyRecoveryCode` then turns the code into a session, and
// `updatePassword` uses that session. Success here means only that the backend accepted the
// request.
QFuture<void> HttpBackendClient::requestPasswordRecovery(const QString& email)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/auth/v1/recover"), {});
    request.body = QByteArray::fromStdString(json::dumpUtf8(Json{{"email", email.trimmed().toStdString()}}));
    request.asUser = false;
    return m_impl->callVoid(request);
}

// A valid code signs the user in like a password does, but the event is `passwordRecovery`, so
// listeners can ask for a new password.
QFuture<BackendSessionInfo> HttpBackendClient::verifyRecoveryCode(const QString& email, const QString& code)
{
    BackendRequest request;
    request.method = "POST";
    request.url = m_impl->url(QStringLiteral("/auth/v1/verify"), {});
    request.body = QByteArray::fromStdString(json::dumpUtf8(Json{
        {"type", "recovery"}, {"email", email.trimmed().toStdString()}, {"token", code.trimmed().toStdString()}}));
    request.asUser = false;
    return m_impl->grantCall(request, BackendAuthEvent::passwordRecovery);
}

QFuture<void> HttpBackendClient::updatePassword(const QString& newPassword)
{
    // The change applies to the user of the access token. Without a session `send` would fall back
    // to the publishable key, which names no user.
    if (!m_impl->session->current())
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(
            BackendDbException(QString(), QStringLiteral("Nicht bei der Cloud angemeldet."), 0)));
    BackendRequest request;
    request.method = "PUT";
    request.url = m_impl->url(QStringLiteral("/auth/v1/user"), {});
    request.body = QByteArray::fromStdString(json::dumpUtf8(Json{{"password", newPassword.toStdString()}}));
    std::weak_ptr<Impl> weak = m_impl;
    // The session itself is left as it is; listeners only learn that the user's data changed.
    return m_impl->call<void>(request, [weak](QPromise<void>&, const HttpOutcome&) {
        if (auto self = weak.lock())
            self->emitAuth(BackendAuthEvent::userUpdated);
    });
}

QFuture<void> HttpBackendClient::signOut()
{
    // Remembered now, because `clearSession` below empties the session and the event depends on
    // it.
    const bool wasSignedIn = m_impl->session->current().has_value();
    auto promise = backendPromise<void>();
    QFuture<void> future = promise->future();
    if (wasSignedIn) {
        BackendRequest request;
        request.method = "POST";
        request.url = m_impl->url(QStringLiteral("/auth/v1/logout"), {});
        // `send` is used directly here, so the timeout that `call` would fill in has to be set by
        // hand.
        request.timeout = m_impl->requestTimeout;
        // The session is cleared right below, so a renewal after a 401 would have nothing to work
        // with.
        request.renewOn401 = false;
        // The backend's answer changes nothing here: the sign-in ends either way.
        m_impl->send(request, [](HttpOutcome) {});
    }
    // Has to come after `send`, which reads the access token from the session as it builds the
    // request. It also tells callers waiting for a renewal that the sign-in has changed.
    m_impl->clearSession(true);
    if (wasSignedIn)
        m_impl->emitAuth(BackendAuthEvent::signedOut);
    // The future is finished on return: signing out does not wait for the network and works
    // offline too.
    promise->finish();
    return future;
}

#include "moc_backend_client.cpp"
