/*
 * Plays the cloud backend in memory for tests, so that a real client can sync, sign in and move
 * files over local HTTP. A recorded request goes first to the mounts, then to the first fault that
 * matches, then to route(), which picks the auth, procedure, table, function or storage handler by
 * path prefix; the returned reply is turned into raw HTTP bytes and written to the socket. The
 * handlers share one set of maps for users, tokens, rows, locks and objects, and tests fill or
 * read the same maps through the public methods without a request. Token expiry, lock expiry,
 * signed links and row stamps all read one clock, so moving it ages them together.
 */
#pragma once

#include "services/backend/cloud_config.h"
#include "services/sync/backend_client.h"
#include "support/loopback_http.h"
#include "utils/json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <optional>

/// What a fake procedure or function answers.
struct LoopbackReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";

    // The name is shared with the `json` namespace, yet `json::dumpUtf8` in the body still
    // resolves: lookup before `::` ignores functions.
    static LoopbackReply json(const Json& value, int status = 200)
    {
        return {status, QByteArray::fromStdString(json::dumpUtf8(value)), "application/json"};
    }
};

/// A fault the fake backend plays on requests that match.
struct LoopbackFault {
    enum class Kind {
        /// Answers `status` with `body`; the request is not carried out.
        status,
        /// Closes the connection at once; the request is not carried out.
        dropBeforeAnswer,
        /// Carries the request out, then sends half of the answer and closes.
        dropMidBody,
        /// Carries the request out and keeps the answer until releaseHeld().
        hold,
    };
    // An empty function matches nothing, so a fault without a predicate never plays.
    std::function<bool(const RecordedHttpRequest&)> match;
    Kind kind = Kind::status;
    int status = 500;
    QByteArray body = R"x({"message":"Interner Fehler (Testfehler)"})x";
    /// Matching requests let through before the fault plays.
    int skip = 0;
    /// How often it plays (negative: always).
    int times = 1;

    /// Matches the storage listing page that starts at `offset`.
    static std::function<bool(const RecordedHttpRequest&)> onListPage(int offset)
    {
        // A request without an `offset` counts as offset 0, so onListPage(0) also catches a client
        // that leaves the field out on its first page. A body that is not a JSON object matches no
        // page.
        return [offset](const RecordedHttpRequest& r) {
            if (r.method != "POST" || !r.path.startsWith("/storage/v1/object/list/"))
                return false;
            const auto body = json::tryParse(std::string_view(r.body.constData(), size_t(r.body.size())));
            return body && body->is_object() && json::integer(*body, "offset").value_or(0) == offset;
        };
    }
    /// Matches `method` (empty: any) and a path (without query) starting with `pathPrefix`.
    static std::function<bool(const RecordedHttpRequest&)> on(QByteArray method, QByteArray pathPrefix)
    {
        // Both values are captured by copy, so the predicate can outlive the call. The test is a
        // plain prefix: "/rest/v1/scene" matches both "/rest/v1/scenes" and "/rest/v1/scene_refs".
        return [method, pathPrefix](const RecordedHttpRequest& r) {
            return (method.isEmpty() || r.method == method) && r.path.startsWith(pathPrefix);
        };
    }
};

/// A small stand-in of the cloud backend on 127.0.0.1, on LoopbackHttpServer:
/// PostgREST tables (every row owned by the token's user, keyed by
/// (`user_id`, conflict columns), stamped with the backend's `synced_at` on
/// insert and update, cascades on delete), remote procedures (with the sync
/// lock and `sync_remote_watermark` built in; unknown names answer PGRST202),
/// functions, storage (objects, listing pages, signed URLs, removal) and the
/// auth endpoints. Every request stays in the log; the clock can be set;
/// faults play on demand.
class LoopbackBackend {
public:
    using RpcHandler = std::function<LoopbackReply(const QString& userId, const Json& params)>;
    using FunctionHandler = std::function<LoopbackReply(const QString& userId, const Json& body,
                                                        const RecordedHttpRequest& request)>;
    /// An extra road (a resumable-upload fake, say): true when it answered the request.
    using Mount = std::function<bool(const RecordedHttpRequest& request, QTcpSocket* socket)>;

    // An object as uploaded or seeded, together with the headers the listing reports as metadata.
    // `updatedAt` is text from stamp(), taken when the object was last written.
    struct StoredObject {
        QByteArray bytes;
        QByteArray contentType;
        QByteArray cacheControl;
        QString owner;
        QString updatedAt;
    };

    explicit LoopbackBackend(QString anonKey = QStringLiteral("loopback-anon"))
        : m_anonKey(std::move(anonKey))
    {
        // The handler keeps `this`, so the backend must stay at its address for as long as the
        // server can call it.
        m_server.setHandler([this](const RecordedHttpRequest& request, QTcpSocket* socket) { handle(request, socket); });
        // The built-in procedures go in first, so a test can replace one of them later with
        // setRpc() or take it away with removeRpc().
        installSyncProcedures();
    }

    QUrl baseUrl() const { return m_server.baseUrl(); }
    CloudConfig config() const { return CloudConfig{baseUrl().toString(), m_anonKey}; }
    const QString& anonKey() const { return m_anonKey; }
    LoopbackHttpServer& http() { return m_server; }
    const QList<RecordedHttpRequest>& requests() const { return m_server.requests(); }
    /// Requests with `method` (empty: any) whose path starts with `pathPrefix`.
    int countRequests(const QByteArray& method, const QByteArray& pathPrefix) const
    {
        // Uses the same predicate as the faults, so a count and a fault given the same arguments
        // select the same requests.
        const auto match = LoopbackFault::on(method, pathPrefix);
        return int(std::count_if(requests().begin(), requests().end(), match));
    }

    // --- clock ---
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setNow(const QDateTime& now)
    {
        // The clock reads the member when it is called, not a copy taken here, so a later setNow()
        // moves it again. This replaces a clock given to setClock().
        m_fixedNow = now.toUTC();
        m_clock = [this] { return m_fixedNow; };
    }
    // Freezes time as well: if the clock was running, it stops at the present instant plus
    // `seconds` and moves again only when a test moves it.
    void advance(qint64 seconds) { setNow(now().addSecs(seconds)); }
    // Without a clock the system time is used, so passing an empty function to setClock() goes
    // back to it. The result is UTC in both cases, which keeps stamps comparable.
    QDateTime now() const { return m_clock ? m_clock().toUTC() : QDateTime::currentDateTimeUtc(); }
    // Text form of now() with milliseconds; sync_remote_watermark parses the same format back.
    QString stamp() const { return now().toString(Qt::ISODateWithMs); }

    // --- accounts ---
    /// A user who can sign in with the password; answers the user id.
    QString addUser(const QString& email, const QString& password)
    {
        // The address is stored trimmed and in lower case because userByEmail() normalises only
        // its argument. Duplicates are not checked here (signup does that), and a lookup answers
        // the first match, so seed each address once.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_users.append({id, email.trimmed().toLower(), password});
        return id;
    }
    /// A signed-in session for `userId` as the client would hold it.
    BackendSessionInfo signIn(const QString& userId, qint64 lifetimeSeconds = 3600)
    {
        // The serial keeps tokens readable in the order they were issued, while the UUID makes
        // them unique. The user id is not looked up, so a test may use an id that addUser() never
        // created; only the auth endpoints need the account to exist.
        const QString token = QStringLiteral("at-%1-%2").arg(++m_tokenSerial).arg(QUuid::createUuid().toString(QUuid::Id128));
        // The expiry is counted on the backend's clock, so with the default of 3600 seconds
        // advance(3600) is enough to make the token invalid.
        m_accessTokens.insert(token, {userId, now().addSecs(lifetimeSeconds)});
        return {userId, token};
    }
    /// A client of this backend signed in as `userId` (a fake session: no sign-in request).
    std::shared_ptr<HttpBackendClient> signedInClient(const QString& userId, TimerSource& timers)
    {
        // The session is filled before the client is built, so the first request already carries a
        // token. `timers` is passed on by address and must outlive the client.
        auto session = std::make_shared<BackendSession>();
        session->set(signIn(userId));
        return std::make_shared<HttpBackendClient>(config(), session, nullptr, &timers);
    }
    QString issueRefreshToken(const QString& userId)
    {
        // Refresh tokens carry no expiry; one lasts until it is exchanged once or its user logs
        // out.
        const QString token = QStringLiteral("rt-%1-%2").arg(++m_tokenSerial).arg(QUuid::createUuid().toString(QUuid::Id128));
        m_refreshTokens.insert(token, userId);
        return token;
    }
    /// Lifetime of the access tokens the auth endpoints hand out.
    void setAccessLifetime(qint64 seconds) { m_accessLifetime = seconds; }
    /// Every access token of the user stops working (as after expiry).
    void expireAccessTokens(const QString& userId)
    {
        // The entries stay in the map with an expiry one second in the past, which callerOf()
        // refuses. Refresh tokens are untouched, so a client can still recover by refreshing.
        for (auto it = m_accessTokens.begin(); it != m_accessTokens.end(); ++it)
            if (it->userId == userId)
                it->expiresAt = now().addSecs(-1);
    }
    // Lets a test see the rotation: the old token is gone after a refresh and the new one is
    // present.
    bool hasRefreshToken(const QString& token) const { return m_refreshTokens.contains(token); }
    /// The code the recovery mail would carry for `email`.
    QString recoveryCode(const QString& email) const { return m_recoveryCodes.value(email.trimmed().toLower()); }
    // An unknown user answers nullopt, which differs from a user whose password is empty.
    std::optional<QString> passwordOf(const QString& userId) const
    {
        for (const auto& user : m_users)
            if (user.id == userId)
                return user.password;
        return std::nullopt;
    }

    // --- tables ---
    /// Deleting a row of `parent` deletes the rows of `child` whose `column` holds its id.
    void addCascade(const QString& parent, const QString& child, const QString& column)
    {
        // The parent's id is its `id` column. Chains work because deleteWhere() applies the
        // cascades again to the child rows it removes.
        m_cascades.append({parent, child, column});
    }
    /// The cascades of the local book tables, as a deployment declares them.
    void addBookCascades()
    {
        // Tables that hang on a project directly. `image_versions` is not among them: its rows go
        // when the project's scenes go, through the second loop.
        for (const char* child : {"scenes", "characters", "image_sets", "asset_image_versions", "story_versions",
                                  "story_entities", "book_assets", "reference_images", "scene_refs",
                                  "scene_text_versions"})
            addCascade(QStringLiteral("projects"), QString::fromLatin1(child), QStringLiteral("project_id"));
        // `scene_refs` and `scene_text_versions` appear in both loops, because they must vanish
        // when a single scene is deleted as well as with the whole project.
        for (const char* child : {"image_versions", "scene_refs", "scene_text_versions"})
            addCascade(QStringLiteral("scenes"), QString::fromLatin1(child), QStringLiteral("scene_id"));
    }
    /// The user's rows of `table` in stored order (with `user_id` and `synced_at`).
    Json rows(const QString& table, const QString& userId) const
    {
        // The answer is a copy, so changing it leaves the stored rows alone. An unknown table
        // gives an empty array and is not created.
        Json out = Json::array();
        for (const Json& row : m_tables.value(table))
            if (json::stringOr(row, "user_id") == userId)
                out.push_back(row);
        return out;
    }
    /// Stores rows as an upsert of `userId` would.
    void putRows(const QString& table, const QString& userId, const Json& rows,
                 const QString& onConflict = QStringLiteral("user_id,id"))
    {
        // `user_id` and `synced_at` in the given rows are overwritten. To seed rows that look
        // older, set the clock before the call.
        upsertRows(table, userId, rows, onConflict);
    }

    // --- procedures and functions ---
    void setRpc(const QString& name, RpcHandler handler) { m_rpcs.insert(name, std::move(handler)); }
    /// The procedure is not deployed (its calls answer PGRST202).
    void removeRpc(const QString& name) { m_rpcs.remove(name); }
    // A second handler under the same name replaces the first. The handler runs only for signed-in
    // users, and its body is null when the request did not carry valid JSON.
    void setFunction(const QString& name, FunctionHandler handler) { m_functions.insert(name, std::move(handler)); }
    /// Another device of the user holds the sync lock.
    void holdSyncLock(const QString& userId, const QString& owner, qint64 ttlSeconds = 600)
    {
        // Overwrites any present lock without asking who holds it, unlike try_acquire_sync_lock.
        m_locks.insert(userId, {owner, now().addSecs(ttlSeconds)});
    }
    std::optional<QString> syncLockOwner(const QString& userId) const
    {
        // A lock whose time has run out counts as free although its entry is still in the map. A
        // lock taken for 600 seconds is already free at exactly 600.
        const auto it = m_locks.find(userId);
        if (it == m_locks.end() || it->expiresAt <= now())
            return std::nullopt;
        return it->owner;
    }

    // --- storage ---
    void putObject(const QString& bucket, const QString& path, const QByteArray& bytes,
                   const QByteArray& contentType = "application/octet-stream")
    {
        // Seeds without any ownership check and replaces an object at the same path. For a user to
        // reach it over HTTP without a signed link, the path must begin with the user's id, as in
        // "<user id>/cover.png".
        m_objects[bucket].insert(path, {bytes, contentType, "max-age=3600", path.section(QLatin1Char('/'), 0, 0), stamp()});
    }
    std::optional<StoredObject> object(const QString& bucket, const QString& path) const
    {
        // Uses find() because the method is const and a lookup must not create an empty bucket.
        // The returned object is a copy, and nullopt covers both a missing bucket and a missing
        // path.
        const auto bucketIt = m_objects.find(bucket);
        if (bucketIt == m_objects.end() || !bucketIt->contains(path))
            return std::nullopt;
        return bucketIt->value(path);
    }
    // The paths come sorted, whatever the order of upload, because the inner map is ordered by
    // key.
    QStringList objectPaths(const QString& bucket) const { return m_objects.value(bucket).keys(); }

    // --- faults and extra roads ---
    void addFault(LoopbackFault fault) { m_faults.append(std::move(fault)); }
    // Answers already kept by a `hold` fault stay kept; releaseHeld() still sends them.
    void clearFaults() { m_faults.clear(); }
    /// Sends every answer kept by a `hold` fault.
    void releaseHeld()
    {
        // The list is taken out before anything is written, so a request handled while the sockets
        // flush can add a new held answer without disturbing this loop.
        const auto held = std::move(m_held);
        m_held.clear();
        // The socket pointer turns null once the socket is destroyed, for example after the client
        // gave up; that answer is then dropped.
        for (const auto& [socket, bytes] : held)
            if (socket) {
                socket->write(bytes);
                socket->flush();
            }
    }
    // Includes answers whose socket has gone in the meantime, as they leave the list only through
    // releaseHeld().
    int heldCount() const { return int(m_held.size()); }
    // Mounts are asked before the faults, so a request that a mount answers neither triggers a
    // fault nor uses up its `skip`.
    void mount(Mount mount) { m_mounts.append(std::move(mount)); }

    /// Text of a request path's query value: percent-decoded, and "+" read
    /// as a blank, as the real backend's query parser does.
    static QString decodeQueryValue(const QByteArray& raw)
    {
        // "+" must be replaced before the percent-decoding, or an encoded plus would become a
        // blank too: "a+b%2Bc" gives "a b+c".
        QByteArray spaced = raw;
        spaced.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(spaced));
    }

private:
    struct User {
        QString id;
        QString email;
        QString password;
    };
    // Valid strictly before `expiresAt`; at that very instant callerOf() refuses it.
    struct AccessToken {
        QString userId;
        QDateTime expiresAt;
    };
    // `column` belongs to the child table and holds the parent row's `id`.
    struct Cascade {
        QString parent;
        QString child;
        QString column;
    };
    // `owner` is the text the client passes as `p_owner`, so two devices of one user are told
    // apart by it and not by the user id.
    struct SyncLock {
        QString owner;
        QDateTime expiresAt;
    };
    /// Who sent a request: the anonymous key, a user, or nobody valid.
    struct Caller {
        bool valid = false;
        // Empty together with `valid` means the anonymous key, or a signed link: the request is
        // let in but owns no rows and no objects.
        QString userId;
    };

    // Builds the whole answer as one byte array, which lets a fault cut it or keep it. The reason
    // phrase is a fixed "X", since the status number carries the meaning. An empty content type
    // leaves the header out, as the 204 answers do.
    static QByteArray response(const LoopbackReply& reply)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
        if (!reply.contentType.isEmpty())
            out += "Content-Type: " + reply.contentType + "\r\n";
        return out + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    }
    static LoopbackReply error(int status, const QString& code, const QString& message)
    {
        return LoopbackReply::json(Json{{"code", code.toStdString()}, {"message", message.toStdString()}}, status);
    }
    // Null stands for an empty or unreadable body. Callers treat it differently: routeRpc() turns
    // it into an empty object, while a table POST refuses it.
    static Json parseBody(const QByteArray& body)
    {
        if (auto parsed = json::tryParse(std::string_view(body.constData(), size_t(body.size()))))
            return *parsed;
        return nullptr;
    }

    void handle(const RecordedHttpRequest& request, QTcpSocket* socket)
    {
        for (const Mount& mount : m_mounts)
            if (mount(request, socket))
                return;
        // The first fault in the order of addFault() that is ready to play wins, and at most one
        // plays per request.
        LoopbackFault* fault = nullptr;
        for (LoopbackFault& f : m_faults) {
            // A fault at zero has played out; it stays in the list but is passed over.
            if (f.times == 0 || !f.match || !f.match(request))
                continue;
            // Letting a request through uses up one skip and the search goes on, so a later fault
            // may still catch the same request. With skip 2 and times 1, the first two matches
            // pass, the third gets the fault and the fourth passes again.
            if (f.skip > 0) {
                --f.skip;
                continue;
            }
            fault = &f;
            break;
        }
        if (fault) {
            // A negative count is left as it is and therefore never runs out. The count drops
            // before route() runs, and the fault is not read after that, so a procedure handler
            // may change the fault list.
            if (fault->times > 0)
                --fault->times;
            switch (fault->kind) {
            case LoopbackFault::Kind::status:
                socket->write(response({fault->status, fault->body, "application/json"}));
                socket->flush();
                return;
            case LoopbackFault::Kind::dropBeforeAnswer:
                // Closes without waiting for anything, so the client sees the connection end with
                // no status line.
                socket->abort();
                return;
            case LoopbackFault::Kind::dropMidBody: {
                const QByteArray full = response(route(request));
                // The head goes out whole and only the body is halved. A body of 101 bytes is
                // announced as 101 but just 50 are sent, which is how the client can notice the
                // cut. An answer with no body has nothing to cut and arrives complete.
                const qsizetype headEnd = full.indexOf("\r\n\r\n") + 4;
                socket->write(full.left(headEnd + (full.size() - headEnd) / 2));
                socket->flush();
                // Unlike abort(), this lets the bytes already written go out before the connection
                // closes.
                socket->disconnectFromHost();
                return;
            }
            case LoopbackFault::Kind::hold:
                // route() runs now, so rows and objects change at once and only the answer waits.
                // The guarded pointer is needed because the client may drop the connection before
                // releaseHeld().
                m_held.append({QPointer<QTcpSocket>(socket), response(route(request))});
                return;
            }
        }
        socket->write(response(route(request)));
        socket->flush();
    }

    Caller callerOf(const RecordedHttpRequest& request) const
    {
        // The key is required next to the bearer token; a valid token alone is not enough.
        if (request.headers.value("apikey") != m_anonKey.toUtf8())
            return {};
        QByteArray auth = request.headers.value("authorization");
        if (!auth.startsWith("Bearer "))
            return {};
        const QString token = QString::fromUtf8(auth.mid(7));
        // A client that is not signed in sends the key as its bearer token too. It is valid but
        // has no user id.
        if (token == m_anonKey)
            return {true, {}};
        const auto it = m_accessTokens.find(token);
        if (it == m_accessTokens.end() || it->expiresAt <= now())
            return {};
        return {true, it->userId};
    }

    LoopbackReply route(const RecordedHttpRequest& request)
    {
        // Handlers get the path without its query, and the prefix lengths cut off below are those
        // of the text just tested.
        const qsizetype q = request.path.indexOf('?');
        const QByteArray path = q < 0 ? request.path : request.path.left(q);
        const QByteArray query = q < 0 ? QByteArray() : request.path.mid(q + 1);
        // Comes before the token check, because signing in and refreshing must work when the
        // access token is missing or expired.
        if (path.startsWith("/auth/v1/"))
            return routeAuth(request, path.mid(9), query);
        // A signed link is the whole authorisation.
        if (path.startsWith("/storage/v1/object/sign/") && request.method == "GET")
            return routeStorage({true, {}}, request, path.mid(12), query);
        const Caller caller = callerOf(request);
        // A wrong key, an unknown token and an expired one share this answer, so a client cannot
        // tell them apart.
        if (!caller.valid)
            return error(401, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));
        // Must stand before the table branch, whose prefix also fits: "/rest/v1/rpc/x" would
        // otherwise be read as a table named "rpc/x".
        if (path.startsWith("/rest/v1/rpc/"))
            return routeRpc(caller, decodeQueryValue(path.mid(13)), parseBody(request.body));
        if (path.startsWith("/rest/v1/"))
            return routeTable(caller, request.method, decodeQueryValue(path.mid(9)), query, request.body);
        if (path.startsWith("/functions/v1/")) {
            // The anonymous key passes the check above but is not enough to call a function.
            if (caller.userId.isEmpty())
                return error(401, QString(), QStringLiteral("Invalid JWT"));
            const auto it = m_functions.find(decodeQueryValue(path.mid(14)));
            if (it == m_functions.end())
                return LoopbackReply::json(Json{{"error", "function not found"}}, 404);
            return (*it)(caller.userId, parseBody(request.body), request);
        }
        if (path.startsWith("/storage/v1/"))
            return routeStorage(caller, request, path.mid(12), query);
        return error(404, QString(), QStringLiteral("not found"));
    }

    // --- auth ---
    Json grantFor(const User& user)
    {
        // Issues a new token pair with each grant. Access tokens handed out earlier stay valid
        // until they expire by themselves.
        const BackendSessionInfo session = signIn(user.id, m_accessLifetime);
        return Json{{"access_token", session.accessToken.toStdString()},
                    {"token_type", "bearer"},
                    {"expires_in", m_accessLifetime},
                    {"refresh_token", issueRefreshToken(user.id).toStdString()},
                    {"user", {{"id", user.id.toStdString()}, {"email", user.email.toStdString()}}}};
    }
    // The pointer goes into m_users and holds only until the list changes, so do not keep it
    // across addUser().
    User* userById(const QString& id)
    {
        for (User& user : m_users)
            if (user.id == id)
                return &user;
        return nullptr;
    }
    User* userByEmail(const QString& email)
    {
        for (User& user : m_users)
            if (user.email == email.trimmed().toLower())
                return &user;
        return nullptr;
    }

    // `path` is the part after "/auth/v1/". The endpoints up to "verify" need only the key; those
    // after the callerOf() check need a signed-in user as well.
    LoopbackReply routeAuth(const RecordedHttpRequest& request, const QByteArray& path, const QByteArray& query)
    {
        if (request.headers.value("apikey") != m_anonKey.toUtf8())
            return LoopbackReply::json(Json{{"message", "Invalid API key"}}, 401);
        const Json body = parseBody(request.body);
        const auto invalidGrant = [](const char* description) {
            return LoopbackReply::json(Json{{"error", "invalid_grant"}, {"error_description", description}}, 400);
        };
        if (path == "health")
            return LoopbackReply::json(Json{{"name", "auth"}});
        // The query is compared as a whole, so a further parameter would keep this branch from
        // matching.
        if (path == "token" && query == "grant_type=password") {
            User* user = userByEmail(json::stringOr(body, "email"));
            // An unknown address and a wrong password get the same answer.
            if (!user || user->password != json::stringOr(body, "password"))
                return invalidGrant("Invalid login credentials");
            return LoopbackReply::json(grantFor(*user));
        }
        if (path == "token" && query == "grant_type=refresh_token") {
            const QString token = json::stringOr(body, "refresh_token");
            const auto it = m_refreshTokens.find(token);
            if (it == m_refreshTokens.end())
                return invalidGrant("Invalid Refresh Token: Refresh Token Not Found");
            // The user is looked up before the token is erased, since erasing invalidates the
            // iterator. The token is spent even when its user no longer exists.
            User* user = userById(*it);
            m_refreshTokens.erase(it); // used once, as the real backend rotates them
            if (!user)
                return invalidGrant("User not found");
            return LoopbackReply::json(grantFor(*user));
        }
        if (path == "signup") {
            const QString email = json::stringOr(body, "email").trimmed().toLower();
            if (userByEmail(email))
                return LoopbackReply::json(
                    Json{{"code", 422}, {"error_code", "user_already_exists"}, {"msg", "User already registered"}}, 422);
            addUser(email, json::stringOr(body, "password"));
            // addUser() appends, so the last entry is the account just made. It is signed in at
            // once, with no confirmation step.
            return LoopbackReply::json(grantFor(m_users.last()));
        }
        if (path == "recover") {
            // An unknown address gets the same empty answer but no code. The formula gives six
            // digits from 100000 to 999999: serial 1 gives 107919, serial 200 gives 100000 +
            // 683800 = 783800. A new code replaces the previous one for that address.
            if (userByEmail(json::stringOr(body, "email")))
                m_recoveryCodes.insert(json::stringOr(body, "email").trimmed().toLower(),
                                       QString::number(100000 + (++m_tokenSerial * 7919) % 900000));
            return LoopbackReply::json(Json::object());
        }
        if (path == "verify") {
            const QString email = json::stringOr(body, "email").trimmed().toLower();
            User* user = userByEmail(email);
            // The isEmpty() test matters: with no code on file value() yields an empty string,
            // which would equal a missing or empty `token` and let the request through.
            if (!user || json::stringOr(body, "type") != QLatin1String("recovery")
                || m_recoveryCodes.value(email).isEmpty() || m_recoveryCodes.value(email) != json::stringOr(body, "token"))
                return LoopbackReply::json(
                    Json{{"code", 403}, {"error_code", "otp_expired"}, {"msg", "Token has expired or is invalid"}}, 403);
            // A code works once. Until then it has no expiry of its own.
            m_recoveryCodes.remove(email);
            return LoopbackReply::json(grantFor(*user));
        }
        // From here on a user token is needed, so an unknown auth path without one answers 401 and
        // not 404.
        const Caller caller = callerOf(request);
        if (!caller.valid || caller.userId.isEmpty())
            return LoopbackReply::json(Json{{"code", 401}, {"msg", "invalid JWT"}}, 401);
        // A token may belong to an id with no account, because signIn() does not check; that case
        // ends in the 404 below.
        User* user = userById(caller.userId);
        if (!user)
            return LoopbackReply::json(Json{{"code", 404}, {"msg", "User not found"}}, 404);
        if (path == "user" && request.method == "PUT") {
            // Only the password can change. A body without that field leaves it as it is and still
            // answers the user.
            if (body.contains("password"))
                user->password = json::stringOr(body, "password");
            return LoopbackReply::json(Json{{"id", user->id.toStdString()}, {"email", user->email.toStdString()}});
        }
        if (path == "user")
            return LoopbackReply::json(Json{{"id", user->id.toStdString()}, {"email", user->email.toStdString()}});
        if (path == "logout") {
            // Logout ends all sessions of the user, not only the calling one. erase() returns the
            // next entry, so the loop advances in its body and not in its head.
            for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
                it = *it == user->id ? m_refreshTokens.erase(it) : std::next(it);
            expireAccessTokens(user->id);
            return {204, {}, {}};
        }
        return error(404, QString(), QStringLiteral("not found"));
    }

    // --- procedures ---
    void installSyncProcedures()
    {
        // Answers true when the lock is free, has expired or is already held by the same owner. In
        // the last case it acts as a renewal: the time starts afresh from now.
        setRpc(QStringLiteral("try_acquire_sync_lock"), [this](const QString& userId, const Json& params) {
            const QString owner = json::stringOr(params, "p_owner");
            const qint64 ttl = json::integer(params, "p_ttl_seconds").value_or(600);
            const std::optional<QString> holder = syncLockOwner(userId);
            if (holder && *holder != owner)
                return LoopbackReply::json(false);
            m_locks.insert(userId, {owner, now().addSecs(ttl)});
            return LoopbackReply::json(true);
        });
        // A lock held by another owner is left alone, and the answer is 204 all the same. With no
        // live lock the empty optional equals no owner, so nothing is removed.
        setRpc(QStringLiteral("release_sync_lock"), [this](const QString& userId, const Json& params) {
            if (syncLockOwner(userId) == json::stringOr(params, "p_owner"))
                m_locks.remove(userId);
            return LoopbackReply{204, {}, {}};
        });
        // Finds the newest `synced_at` among the user's rows across all tables, or null when there
        // is none. Deletions leave no trace, so removing the newest row lowers the value.
        setRpc(QStringLiteral("sync_remote_watermark"), [this](const QString& userId, const Json&) {
            std::optional<QDateTime> newest;
            for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table)
                for (const Json& row : *table) {
                    if (json::stringOr(row, "user_id") != userId)
                        continue;
                    // Parsed to compare instants; a row whose stamp is missing or unreadable is
                    // left out.
                    const QDateTime at = QDateTime::fromString(json::stringOr(row, "synced_at"), Qt::ISODateWithMs);
                    if (at.isValid() && (!newest || at > *newest))
                        newest = at;
                }
            return LoopbackReply::json(newest ? Json(newest->toUTC().toString(Qt::ISODateWithMs).toStdString()) : Json());
        });
    }

    // The reply for an unknown name carries the code and status that let a client tell an
    // undeployed procedure from one that failed.
    LoopbackReply routeRpc(const Caller& caller, const QString& name, const Json& params)
    {
        const auto it = m_rpcs.find(name);
        if (it == m_rpcs.end())
            return LoopbackReply::json(
                Json{{"code", "PGRST202"},
                     {"details", "Searched for the function public." + name.toStdString() + " in the schema cache"},
                     {"hint", nullptr},
                     {"message", "Could not find the function public." + name.toStdString() + " in the schema cache"}},
                404);
        // Handlers get an empty object when the call had no readable body, so they can look up
        // parameters without testing for null.
        return (*it)(caller.userId, params.is_null() ? Json::object() : params);
    }

    // --- tables ---
    struct Filter {
        // One condition from the query: "id=eq.5" becomes column "id", operator "eq" and value
        // "5". The value stays text until passes() sees the type of the row's value.
        QString column;
        QString op;
        QString value;
    };
    // One sort key, read from a term such as "synced_at.desc.nullslast".
    struct OrderTerm {
        QString column;
        bool descending = false;
        bool nullsFirst = false;
    };

    /// -1, 0, 1; timestamps compare as instants, numbers as numbers, else text.
    static int compareValues(const Json& a, const Json& b)
    {
        if (a.is_number() && b.is_number())
            return a.get<double>() < b.get<double>() ? -1 : (a.get<double>() > b.get<double>() ? 1 : 0);
        // Values other than strings are compared by their JSON text, so a stored true equals the
        // filter text "true".
        const QString x = a.is_string() ? json::toQ(a.get<std::string>()) : json::dump(a);
        const QString y = b.is_string() ? json::toQ(b.get<std::string>()) : json::dump(b);
        const QDateTime dx = QDateTime::fromString(x, Qt::ISODateWithMs);
        const QDateTime dy = QDateTime::fromString(y, Qt::ISODateWithMs);
        // Nineteen characters is the length of a date with time up to the seconds. Shorter text,
        // such as a bare date, falls through to the text comparison. As instants, 10:00Z and
        // 12:00+02:00 on the same day are equal although their texts differ.
        if (dx.isValid() && dy.isValid() && x.size() >= 19 && y.size() >= 19)
            return dx < dy ? -1 : (dx > dy ? 1 : 0);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    static bool passes(const Json& row, const Filter& f)
    {
        // A column the row does not have reads as null, so rows need not carry every field.
        const Json value = row.value(f.column.toStdString(), Json());
        if (f.op == QLatin1String("is"))
            return f.value == QLatin1String("null") ? value.is_null() : !value.is_null();
        // As in SQL, null fulfils no comparison, not even "neq"; only "is" can select it.
        if (value.is_null())
            return false;
        // The filter text takes the type of the stored value. For a stored 10, "gt.9" passes as a
        // number comparison, whereas as text "10" would sort before "9".
        const Json wanted = value.is_number() ? Json(f.value.toDouble()) : Json(f.value.toStdString());
        const int c = compareValues(value, wanted);
        if (f.op == QLatin1String("eq"))
            return c == 0;
        if (f.op == QLatin1String("neq"))
            return c != 0;
        if (f.op == QLatin1String("gt"))
            return c > 0;
        if (f.op == QLatin1String("gte"))
            return c >= 0;
        if (f.op == QLatin1String("lt"))
            return c < 0;
        if (f.op == QLatin1String("lte"))
            return c <= 0;
        // An unknown operator matches no row, so a DELETE that uses one removes nothing.
        return false;
    }

    // Splits the query into control parameters, which are returned, and column conditions, which
    // are appended to `filters`. With a null `filters` everything goes into the returned map.
    static QMap<QString, QString> parseQuery(const QByteArray& query, QList<Filter>* filters)
    {
        QMap<QString, QString> params;
        for (const QByteArray& pair : query.split('&')) {
            if (pair.isEmpty())
                continue;
            const qsizetype eq = pair.indexOf('=');
            const QString key = decodeQueryValue(pair.left(eq));
            const QString value = eq < 0 ? QString() : decodeQueryValue(pair.mid(eq + 1));
            static const QStringList reserved{QStringLiteral("select"), QStringLiteral("order"), QStringLiteral("offset"),
                                              QStringLiteral("limit"), QStringLiteral("on_conflict")};
            // Filters are a list, so two conditions on one column both apply, as in
            // "synced_at=gt.A&synced_at=lte.B". Only the first dot splits operator and value, so
            // the dot before the milliseconds of a timestamp survives.
            if (reserved.contains(key) || !filters)
                params.insert(key, value);
            else
                filters->append({key, value.section(QLatin1Char('.'), 0, 0), value.section(QLatin1Char('.'), 1)});
        }
        return params;
    }

    void upsertRows(const QString& table, const QString& userId, const Json& rows, const QString& onConflict)
    {
        // Without conflict columns a row is identified by its `id`.
        QStringList keys = onConflict.isEmpty() ? QStringList{QStringLiteral("id")} : onConflict.split(QLatin1Char(','));
        // The user is compared separately below, so the column is dropped here. If "user_id" was
        // the only conflict column, no key remains and each user has at most one row in the table.
        keys.removeAll(QStringLiteral("user_id"));
        QList<Json>& stored = m_tables[table];
        // A single object is treated as a list of one. Each row is copied, so the caller's data is
        // not stamped.
        for (Json row : rows.is_array() ? rows : Json::array({rows})) {
            if (!row.is_object())
                continue;
            // Whatever `user_id` the client sent is replaced, so a request can write only rows of
            // its own user.
            row["user_id"] = userId.toStdString();
            row["synced_at"] = stamp().toStdString();
            auto same = std::find_if(stored.begin(), stored.end(), [&](const Json& existing) {
                if (json::stringOr(existing, "user_id") != userId)
                    return false;
                // A key column missing on both sides compares as null with null and counts as
                // equal, so two rows without an `id` are the same row.
                for (const QString& key : keys)
                    if (existing.value(key.toStdString(), Json()) != row.value(key.toStdString(), Json()))
                        return false;
                return true;
            });
            if (same == stored.end()) {
                stored.append(row);
            } else {
                // Merges column by column: columns that the new row does not name keep their
                // stored value.
                for (auto it = row.begin(); it != row.end(); ++it)
                    (*same)[it.key()] = it.value();
            }
        }
    }

    void deleteWhere(const QString& table, const QString& userId, const std::function<bool(const Json&)>& match)
    {
        QList<Json>& stored = m_tables[table];
        QStringList removedIds;
        for (auto it = stored.begin(); it != stored.end();) {
            // The owner is tested first, so `match` never sees another user's rows, and the
            // cascades below stay within the same user.
            if (json::stringOr(*it, "user_id") == userId && match(*it)) {
                removedIds.append(json::stringOr(*it, "id"));
                it = stored.erase(it);
            } else {
                ++it;
            }
        }
        // `stored` must not be used past the loop above: the nested calls may add a table to
        // m_tables, which can move its entries. Rows are erased before the recursion, so it ends
        // even if cascades form a circle.
        for (const Cascade& cascade : m_cascades)
            if (cascade.parent == table && !removedIds.isEmpty())
                deleteWhere(cascade.child, userId, [&](const Json& row) {
                    return removedIds.contains(json::stringOr(row, cascade.column.toUtf8().constData()));
                });
    }

    // Reads are answered before the sign-in check: an anonymous caller matches no signed-in user's
    // rows and gets an empty list, while its writes answer 401.
    LoopbackReply routeTable(const Caller& caller, const QByteArray& method, const QString& table,
                             const QByteArray& query, const QByteArray& body)
    {
        QList<Filter> filters;
        const QMap<QString, QString> params = parseQuery(query, &filters);
        // With no filters all_of() is true for every row. A GET then reads the whole table of the
        // user, and DELETE has to refuse that case itself.
        const auto matches = [&filters](const Json& row) {
            return std::all_of(filters.begin(), filters.end(), [&row](const Filter& f) { return passes(row, f); });
        };
        if (method == "GET") {
            QList<Json> found;
            // An unknown table reads as empty instead of giving an error.
            for (const Json& row : m_tables.value(table))
                if (json::stringOr(row, "user_id") == caller.userId && matches(row))
                    found.append(row);
            QList<OrderTerm> order;
            for (const QString& term : params.value(QStringLiteral("order")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QStringList parts = term.split(QLatin1Char('.'));
                OrderTerm t{parts.value(0), parts.contains(QStringLiteral("desc")), false};
                // Follows PostgreSQL: unless stated otherwise, nulls come last in ascending and
                // first in descending order. "a,b.desc" puts nulls of a last and nulls of b first.
                t.nullsFirst = parts.contains(QStringLiteral("nullsfirst"))
                    || (t.descending && !parts.contains(QStringLiteral("nullslast")));
                order.append(t);
            }
            // Stable, so rows with equal keys keep their stored order and successive pages fit
            // together.
            std::stable_sort(found.begin(), found.end(), [&order](const Json& a, const Json& b) {
                for (const OrderTerm& t : order) {
                    const Json va = a.value(t.column.toStdString(), Json());
                    const Json vb = b.value(t.column.toStdString(), Json());
                    // When just one side is null, its place depends on `nullsFirst` alone and
                    // `desc` does not turn it round again. Two nulls tie, and the next term
                    // decides.
                    if (va.is_null() != vb.is_null())
                        return va.is_null() == t.nullsFirst;
                    if (va.is_null())
                        continue;
                    const int c = compareValues(va, vb);
                    if (c != 0)
                        return t.descending ? c > 0 : c < 0;
                }
                return false;
            });
            // Paging comes after filtering and sorting. A missing offset reads as 0 and a missing
            // limit means all rows; with five rows, offset 4 and limit 2 give just the last one.
            const qsizetype offset = params.value(QStringLiteral("offset")).toLongLong();
            const qsizetype limit = params.contains(QStringLiteral("limit")) ? params.value(QStringLiteral("limit")).toLongLong()
                                                                            : found.size();
            const QString select = params.value(QStringLiteral("select"), QStringLiteral("*"));
            Json out = Json::array();
            for (qsizetype i = offset; i < found.size() && i < offset + limit; ++i) {
                if (select == QLatin1String("*")) {
                    out.push_back(found[i]);
                    continue;
                }
                Json picked = Json::object();
                // Takes plain column names only. A column the row lacks is still present in the
                // answer, as null.
                for (const QString& column : select.split(QLatin1Char(',')))
                    picked[column.trimmed().toStdString()] = found[i].value(column.trimmed().toStdString(), Json());
                out.push_back(picked);
            }
            return LoopbackReply::json(out);
        }
        if (caller.userId.isEmpty())
            return error(401, QStringLiteral("42501"), QStringLiteral("permission denied"));
        if (method == "POST") {
            const Json rows = parseBody(body);
            if (!rows.is_array() && !rows.is_object())
                return error(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
            // The answer does not repeat the stored rows; a client that needs `synced_at` has to
            // read them back.
            upsertRows(table, caller.userId, rows, params.value(QStringLiteral("on_conflict")));
            return {201, {}, {}};
        }
        if (method == "DELETE") {
            // Guards against a request that lost its conditions, which would otherwise delete all
            // the user's rows in the table and their cascades.
            if (filters.isEmpty())
                return error(400, QStringLiteral("21000"), QStringLiteral("DELETE requires a WHERE clause"));
            deleteWhere(table, caller.userId, matches);
            return {204, {}, {}};
        }
        return error(405, QString(), QStringLiteral("method not allowed"));
    }

    // --- storage ---
    static LoopbackReply storageError(int status, const char* error, const char* message)
    {
        // The status appears twice: as text in the body's `statusCode` and as the HTTP status
        // itself.
        return LoopbackReply::json(
            Json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}}, status);
    }
    /// Splits "<bucket>/<path…>" with the path segments decoded.
    static std::pair<QString, QString> bucketAndPath(const QByteArray& rest)
    {
        // "covers/u1/a%20b.png" gives bucket "covers" and path "u1/a b.png". Splitting comes
        // before decoding, and "+" stays a plus, unlike in a query value. Without a slash the path
        // is empty, which is how routeStorage() recognises a bulk removal.
        const qsizetype slash = rest.indexOf('/');
        const QString bucket = QString::fromUtf8(QByteArray::fromPercentEncoding(slash < 0 ? rest : rest.left(slash)));
        QStringList segments;
        if (slash >= 0)
            for (const QByteArray& segment : rest.mid(slash + 1).split('/'))
                segments.append(QString::fromUtf8(QByteArray::fromPercentEncoding(segment)));
        return {bucket, segments.join(QLatin1Char('/'))};
    }

    // `rest` is the path after "/storage/v1/". The list and sign branches must come before the
    // general "object/" branch, which shares their prefix.
    LoopbackReply routeStorage(const Caller& caller, const RecordedHttpRequest& request, const QByteArray& rest,
                               const QByteArray& query)
    {
        const Json body = parseBody(request.body);
        // Ownership rests on the first path segment being the caller's user id. An anonymous
        // caller owns nothing, not even a path with an empty first segment.
        const auto owns = [&caller](const QString& path) {
            return !caller.userId.isEmpty() && path.section(QLatin1Char('/'), 0, 0) == caller.userId;
        };
        if (rest.startsWith("object/list/") && request.method == "POST") {
            const QString bucket = QString::fromUtf8(QByteArray::fromPercentEncoding(rest.mid(12)));
            QString prefix = json::stringOr(body, "prefix");
            // "u1/" and "u1" list the same folder; the loop below adds the one slash it needs,
            // which also keeps "u1/ab" out of a listing of "u1/a".
            while (prefix.endsWith(QLatin1Char('/')))
                prefix.chop(1);
            // A foreign folder looks empty instead of being refused.
            if (!owns(prefix))
                return LoopbackReply::json(Json::array());
            // Keyed by name, so the entries come out sorted and a subfolder appears once however
            // many objects it holds. For prefix "u1", the objects "u1/a/1.png", "u1/a/2.png" and
            // "u1/b.png" give the two entries "a" and "b.png".
            QMap<QString, Json> entries;
            const auto& objects = m_objects[bucket];
            for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
                if (!it.key().startsWith(prefix + QLatin1Char('/')))
                    continue;
                const QString rel = it.key().mid(prefix.size() + 1);
                const QString name = rel.section(QLatin1Char('/'), 0, 0);
                // Anything deeper than one level is shown as a folder, marked by a null `id`. File
                // ids are made anew for each listing, so they cannot be compared between two
                // calls.
                if (rel.contains(QLatin1Char('/')))
                    entries.insert(name, Json{{"name", name.toStdString()}, {"id", nullptr}, {"metadata", nullptr}});
                else
                    entries.insert(name, Json{{"name", name.toStdString()},
                                              {"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                              {"updated_at", it->updatedAt.toStdString()},
                                              {"metadata", {{"size", it->bytes.size()},
                                                            {"mimetype", it->contentType.toStdString()},
                                                            {"cacheControl", it->cacheControl.toStdString()}}}});
            }
            // Offset and limit count the folded entries, not the objects beneath them. A page
            // holds 100 entries unless the request says otherwise.
            const qint64 offset = json::integer(body, "offset").value_or(0);
            const qint64 limit = json::integer(body, "limit").value_or(100);
            QList<Json> sorted = entries.values();
            const Json sortBy = body.value("sortBy", Json::object());
            // Only the direction of `sortBy` is read; the entries are ordered by name whatever
            // column it asks for.
            if (sortBy.is_object() && json::stringOr(sortBy, "order") == QLatin1String("desc"))
                std::reverse(sorted.begin(), sorted.end());
            Json out = Json::array();
            for (qint64 i = offset; i < sorted.size() && i < offset + limit; ++i)
                out.push_back(sorted[i]);
            return LoopbackReply::json(out);
        }
        if (rest.startsWith("object/sign/")) {
            const auto [bucket, path] = bucketAndPath(rest.mid(12));
            if (request.method == "POST") {
                if (!owns(path))
                    return storageError(403, "Unauthorized", "new row violates row-level security policy");
                if (!object(bucket, path))
                    return storageError(404, "not_found", "Object not found");
                const QString token = QUuid::createUuid().toString(QUuid::Id128);
                // The token is tied to one bucket and path, so it opens no other object. Without
                // `expiresIn` it lasts 60 seconds on the backend's clock.
                m_signedTokens.insert(token, {bucket + QLatin1Char('/') + path,
                                              now().addSecs(json::integer(body, "expiresIn").value_or(60))});
                // The path is returned as the client encoded it, so following the link decodes to
                // the same object. The link is relative to "/storage/v1", which the client has to
                // put in front.
                const QByteArray encoded = rest.mid(12);
                return LoopbackReply::json(
                    Json{{"signedURL", QByteArray("/object/sign/" + encoded + "?token=" + token.toUtf8()).toStdString()}});
            }
            const QString token = decodeQueryValue(query.startsWith("token=") ? query.mid(6) : QByteArray());
            const auto it = m_signedTokens.find(token);
            // A link can be used repeatedly until it expires. The object is looked up on each use,
            // so a replaced object is served with its new bytes and a removed one answers 404.
            if (it == m_signedTokens.end() || it->first != bucket + QLatin1Char('/') + path || it->second <= now())
                return storageError(400, "InvalidJWT", "invalid signature");
            const auto stored = object(bucket, path);
            if (!stored)
                return storageError(404, "not_found", "Object not found");
            return {200, stored->bytes, stored->contentType};
        }
        if (rest.startsWith("object/")) {
            const auto [bucket, path] = bucketAndPath(rest.mid(7));
            // Bulk removal names only the bucket in the path; the body's `prefixes` are full
            // object paths, matched exactly.
            if (request.method == "DELETE" && path.isEmpty()) {
                Json removed = Json::array();
                for (const Json& p : body.value("prefixes", Json::array())) {
                    const QString name = p.is_string() ? json::toQ(p.get<std::string>()) : QString();
                    // Foreign and missing paths are skipped without an error; the answer lists
                    // just the objects that were removed.
                    if (owns(name) && m_objects[bucket].remove(name) > 0)
                        removed.push_back({{"name", name.toStdString()}, {"bucket_id", bucket.toStdString()}});
                }
                return LoopbackReply::json(removed);
            }
            // Applies to reading as well as writing: without a signed link a user reaches only
            // objects under their own id.
            if (!owns(path))
                return storageError(403, "Unauthorized", "new row violates row-level security policy");
            if (request.method == "POST" || request.method == "PUT") {
                const bool upsert = request.headers.value("x-upsert") == "true";
                // POST and PUT behave alike here: an existing object is replaced only if the
                // client asked for it with the `x-upsert` header.
                if (object(bucket, path) && !upsert)
                    return storageError(409, "Duplicate", "The resource already exists");
                // Replaces the whole record, so the content type and cache header of the earlier
                // upload do not carry over.
                m_objects[bucket].insert(path, {request.body, request.headers.value("content-type"),
                                                request.headers.value("cache-control"), caller.userId, stamp()});
                return LoopbackReply::json(Json{{"Key", QString(bucket + QLatin1Char('/') + path).toStdString()}});
            }
            if (request.method == "GET") {
                const auto stored = object(bucket, path);
                if (!stored)
                    return storageError(404, "not_found", "Object not found");
                return {200, stored->bytes, stored->contentType};
            }
        }
        return storageError(404, "not_found", "not found");
    }

    LoopbackHttpServer m_server;
    QString m_anonKey;
    // Empty until a test sets it; now() then falls back to the system time.
    std::function<QDateTime()> m_clock;
    QDateTime m_fixedNow;
    QList<User> m_users;
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, QString> m_refreshTokens;
    QHash<QString, QString> m_recoveryCodes;
    qint64 m_accessLifetime = 3600;
    // Shared by access tokens, refresh tokens and recovery codes, so a code depends on how many
    // tokens came before it. Tests should read it through recoveryCode() and not expect a fixed
    // number.
    int m_tokenSerial = 0;
    // Table name to rows in order of insertion. The rows of all users share one list and are told
    // apart by their `user_id`.
    QHash<QString, QList<Json>> m_tables;
    QList<Cascade> m_cascades;
    QHash<QString, RpcHandler> m_rpcs;
    QHash<QString, FunctionHandler> m_functions;
    // User id to lock, so each user has at most one. Expired entries may remain; go through
    // syncLockOwner() to judge them.
    QHash<QString, SyncLock> m_locks;
    QHash<QString, QMap<QString, StoredObject>> m_objects;
    // Token to "bucket/path" and expiry.
    QHash<QString, std::pair<QString, QDateTime>> m_signedTokens;
    QList<LoopbackFault> m_faults;
    // Sockets are not owned here, hence the guarded pointers; the bytes are complete answers ready
    // to be sent.
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
    QList<Mount> m_mounts;
};
