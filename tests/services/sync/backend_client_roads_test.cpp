/*
 * Drives HttpBackendClient over real HTTP against a loopback backend and checks both ends: what
 * the caller gets and what the backend logged or stored. Calls return futures, which bcResult and
 * bcFailure bring to an end as a value or as a BackendDbException. Client and tests share the
 * session holder, the secret store and a manual timer source, so a test can expire a token, break
 * the store or let a minute pass without waiting. Faults are set before the call they are meant
 * for. Where an answer is held back, the test first waits for heldCount, and moves the timers or
 * signs out after that.
 */
#include "services/settings/secure_store.h"
#include "services/sync/backend_client.h"

#include "support/loopback_backend.h"
#include "support/manual_timers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Ends a call that should succeed and hands out its value. A failed call throws its stored
// exception from here, which fails the test at that point.
template <class T>
T bcResult(QFuture<T> future)
{
    // The network answers arrive through the event loop of this thread, so the loop has to turn
    // before the blocking wait below.
    EXPECT_TRUE(spinUntilFinished(future));
    // A void future has no result to fetch; waitForFinished still rethrows a stored exception.
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

/// The backend error a call ended with; none when it succeeded.
template <class T>
std::optional<BackendDbException> bcFailure(QFuture<T> future)
{
    EXPECT_TRUE(spinUntilFinished(future));
    try {
        // Rethrows what the call stored. An exception of another type is not caught here and fails
        // the test instead of passing as a backend error.
        future.waitForFinished();
    } catch (const BackendDbException& e) {
        return e;
    }
    return std::nullopt;
}

QDateTime bcUtc(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

/// The loopback backend with one user, and what a client is made of.
struct BackendStandIn : ::testing::Test {
    // Declared first, so it outlives the clients of the derived fixtures, which hold its address.
    ManualTimerSource timers;
    LoopbackBackend backend;
    // The initialiser calls the backend, so this member has to stay below it.
    QString user = backend.addUser(u"a@example.org"_s, u"geheim-123"_s);
    // Shared by the clients built here: a session set by the test or by one client is seen by the
    // others. The same goes for the secret store.
    std::shared_ptr<BackendSession> session = std::make_shared<BackendSession>();
    std::shared_ptr<InMemorySecureStore> secrets = std::make_shared<InMemorySecureStore>();

    std::unique_ptr<HttpBackendClient> makeClient()
    {
        // The null stands where a factory for the network manager may be passed, as the test with
        // the late renewal does.
        return std::make_unique<HttpBackendClient>(backend.config(), session, nullptr, &timers, secrets);
    }
};

/// A signed-in client against the loopback backend.
struct BackendRoadsTest : BackendStandIn {
    HttpBackendClient client{backend.config(), session, nullptr, &timers, secrets};

    void SetUp() override
    {
        // Rows written from now on are stamped 10:00 until a test moves the backend's clock.
        backend.setNow(bcUtc(1, 10));
        // Puts the session straight into the shared holder, so these tests start signed in without
        // going through the client's password sign-in.
        session->set(backend.signIn(user));
    }
    // The newest logged request. Needs at least one, and has to be read before another call adds
    // its own.
    const RecordedHttpRequest& last() const { return backend.requests().last(); }
};

// --- tables ---------------------------------------------------------------------

TEST_F(BackendRoadsTest, UpsertsMergeByOwnerAndKeyAndAreStampedByTheBackend)
{
    // Row "b" comes first and "a" brings its own synced_at, so the checks below can tell sorting
    // and stamping by the backend from plain echoing.
    bcResult(client.upsert(u"scenes"_s, Json::parse(R"([{"id":"b","n":2},{"id":"a","n":1,"synced_at":"1999"}])"),
                           u"user_id,id"_s));
    EXPECT_EQ(last().path, "/rest/v1/scenes?on_conflict=user_id%2Cid");
    EXPECT_EQ(last().headers.value("prefer"), "resolution=merge-duplicates,return=minimal");
    EXPECT_EQ(last().headers.value("authorization"), "Bearer " + session->current()->accessToken.toUtf8());

    // A second device of another account keeps the same id apart.
    const QString other = backend.addUser(u"b@example.org"_s, u"pw"_s);
    backend.putRows(u"scenes"_s, other, Json::parse(R"([{"id":"a","n":99}])"));

    // Half an hour on, so the stamps show which row was written again: "a" moves to 10:30, "b"
    // stays at 10:00.
    backend.setNow(bcUtc(1, 10, 30));
    bcResult(client.upsert(u"scenes"_s, Json::parse(R"([{"id":"a","text":"neu"}])"), u"user_id,id"_s));
    // The last two numbers of a query are offset and limit, here the first ten rows.
    const Json rows = bcResult(client.select(u"scenes"_s, TableQuery{u"*"_s, {}, u"id.asc"_s, 0, 10}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], "a");
    EXPECT_EQ(rows[0]["n"], 1); // merged, not replaced
    EXPECT_EQ(rows[0]["text"], "neu");
    EXPECT_EQ(rows[0]["user_id"], user.toStdString());
    EXPECT_EQ(rows[0]["synced_at"], "2026-03-01T10:30:00.000Z"); // the backend's time, not the sender's
    EXPECT_EQ(rows[1]["synced_at"], "2026-03-01T10:00:00.000Z");
    // The conflict key holds the user as well as the id, so the upsert of "a" leaves the other
    // account's "a" at 99.
    EXPECT_EQ(backend.rows(u"scenes"_s, other)[0]["n"], 99);
}

TEST_F(BackendRoadsTest, SelectsPageFilterAndOrder)
{
    // Five rows, r0 to r4, of which just r1 and r3 get a time. The others stay null and so match
    // no time filter.
    Json rows = Json::array();
    for (int i = 0; i < 5; ++i)
        rows.push_back({{"id", "r" + std::to_string(i)}, {"updated_at", nullptr}});
    // 09:00 at +01:00 is 08:00 UTC, which makes r1 the newest row.
    rows[1]["updated_at"] = "2026-03-01T09:00:00.000+01:00";
    rows[3]["updated_at"] = "2026-03-01T07:00:00.000Z"; // after 06:30 UTC, though "07:00" < "07:30" as text
    backend.putRows(u"scenes"_s, user, rows);

    struct Case {
        const char* name;
        TableQuery query;
        std::vector<std::string> ids;
    };
    // The first cursor, 07:30 at +01:00, is 06:30 UTC, so both r1 (08:00) and r3 (07:00) lie after
    // it. With five rows, offset 4 and limit 2 leave one. In descending order the nulls must go
    // last, or a limit of 1 would return one of them and not r1.
    const Case cases[] = {
        {"page 2 of 2", TableQuery{u"*"_s, {}, u"id.asc"_s, 2, 2}, {"r2", "r3"}},
        {"last page", TableQuery{u"*"_s, {}, u"id.asc"_s, 4, 2}, {"r4"}},
        // A "+" in a cursor must arrive as "+", not as a blank.
        {"gte cursor with an offset",
         TableQuery{u"id"_s, {{u"updated_at"_s, u"gte"_s, u"2026-03-01T07:30:00.000+01:00"_s}}, u"id.asc"_s, {}, {}},
         {"r1", "r3"}},
        {"gt cursor", TableQuery{u"id"_s, {{u"updated_at"_s, u"gt"_s, u"2026-03-01T06:00:00Z"_s}}, u"id.asc"_s, {}, {}},
         {"r1", "r3"}},
        {"desc, nulls last", TableQuery{u"id"_s, {}, u"updated_at.desc.nullslast"_s, 0, 1}, {"r1"}},
        {"eq on a value with blanks and &", TableQuery{u"id"_s, {{u"id"_s, u"eq"_s, u"a b&c"_s}}, {}, {}, {}}, {}},
    };
    for (const Case& c : cases) {
        const Json found = bcResult(client.select(u"scenes"_s, c.query));
        std::vector<std::string> ids;
        for (const Json& row : found)
            ids.push_back(row["id"].get<std::string>());
        EXPECT_EQ(ids, c.ids) << c.name;
    }
    // Looks at the newest request, so the case with blanks and "&" has to stay last in the table.
    // An unencoded "&" would start a new query parameter.
    EXPECT_TRUE(backend.requests().last().path.contains("id=eq.a%20b%26c"));
}

TEST_F(BackendRoadsTest, DeletesMatchOnlyTheirRowsAndCascade)
{
    // Deleting a project now also deletes the scenes whose project_id names it: p1 takes s1 along,
    // s2 stays.
    backend.addCascade(u"projects"_s, u"scenes"_s, u"project_id"_s);
    backend.putRows(u"projects"_s, user, Json::parse(R"([{"id":"p1"},{"id":"p2"}])"));
    backend.putRows(u"scenes"_s, user, Json::parse(R"([{"id":"s1","project_id":"p1"},{"id":"s2","project_id":"p2"}])"));
    bcResult(client.deleteRows(u"projects"_s, {{u"id"_s, u"eq"_s, u"p1"_s}}));
    EXPECT_EQ(last().method, "DELETE");
    EXPECT_EQ(last().path, "/rest/v1/projects?id=eq.p1");
    EXPECT_EQ(backend.rows(u"projects"_s, user).size(), 1u);
    ASSERT_EQ(backend.rows(u"scenes"_s, user).size(), 1u);
    EXPECT_EQ(backend.rows(u"scenes"_s, user)[0]["id"], "s2");

    // No filter would empty the table on the backend: nothing is sent.
    const qsizetype before = backend.requests().size();
    // The call still has to finish without an error, which bcResult checks; the request count
    // shows that the backend heard nothing.
    bcResult(client.deleteRows(u"projects"_s, {}));
    EXPECT_EQ(backend.requests().size(), before);
}

TEST_F(BackendRoadsTest, ThePrintOrderReadAsksForTheNewest200)
{
    // The answer is of no interest here, just the address: the columns by name, newest first, at
    // most 200. The commas of the column list travel as %2C.
    bcResult(readPodOrders(client));
    EXPECT_EQ(last().path, "/rest/v1/pod_orders?select=provider%2Cprovider_order_id%2Ctitle%2Cquantity%2Cstatus%2C"
                           "status_message%2Ctracking_urls%2Ceta_min%2Ceta_max%2Ccreated_at"
                           "&order=created_at.desc&limit=200");
}

// --- procedures -----------------------------------------------------------------

TEST_F(BackendRoadsTest, ProceduresAnswerJsonAndAMissingOneIsRecognised)
{
    // The handler gets the user the backend derived from the access token, so echoing it proves
    // that the call ran as the signed-in account.
    backend.setRpc(u"echo"_s, [](const QString& uid, const Json& params) {
        return LoopbackReply::json(Json{{"uid", uid.toStdString()}, {"params", params}});
    });
    const Json answer = bcResult(client.rpc(u"echo"_s, Json{{"p_x", 1}}));
    EXPECT_EQ(last().path, "/rest/v1/rpc/echo");
    EXPECT_EQ(answer["uid"], user.toStdString());
    EXPECT_EQ(answer["params"]["p_x"], 1);

    // No handler has this name, so the backend answers as for an unknown function. The call also
    // shows that parameters may be left out.
    const auto missing = bcFailure(client.rpc(u"sync_nothing"_s));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), u"PGRST202"_s);
    EXPECT_EQ(missing->status(), 404);
    EXPECT_TRUE(isMissingFunction(*missing));
}

TEST(BackendMissingFunction, DecidesByCodeOrMessage)
{
    struct Case {
        QString code;
        QString message;
        bool missing;
    };
    // The status is 404 throughout, so it cannot be what decides. Codes are compared exactly, as
    // "pgrst202" fails, while the message matches in capitals too. Denied permission names a
    // function as well but means that it exists.
    const Case cases[] = {
        {u"PGRST202"_s, u"x"_s, true},
        {u"42883"_s, u"x"_s, true},
        {u""_s, u"Could not find the function public.f in the schema cache"_s, true},
        {u"P0001"_s, u"function public.f() DOES NOT EXIST"_s, true},
        {u"42501"_s, u"permission denied for function f"_s, false},
        {u"pgrst202"_s, u"x"_s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isMissingFunction(BackendDbException(c.code, c.message, 404)), c.missing) << c.code.toStdString();
    // The overload for a caught exception looks at its type first: the right words in a
    // runtime_error do not count.
    EXPECT_TRUE(isMissingFunction(std::make_exception_ptr(BackendDbException(u"PGRST202"_s, {}))));
    EXPECT_FALSE(isMissingFunction(std::make_exception_ptr(std::runtime_error("could not find the function"))));
}

TEST_F(BackendRoadsTest, TheSyncLockBelongsToOneOwnerUntilReleasedOrLapsed)
{
    // Asks for the lock for 600 seconds and returns the backend's yes or no as JSON.
    const auto acquire = [this](const char* owner) {
        return bcResult(client.rpc(u"try_acquire_sync_lock"_s, Json{{"p_owner", owner}, {"p_ttl_seconds", 600}}));
    };
    EXPECT_EQ(acquire("dev-a"), true);
    // The holder may ask again and keeps the lock; another device is turned away.
    EXPECT_EQ(acquire("dev-a"), true);
    EXPECT_EQ(acquire("dev-b"), false);
    bcResult(client.rpc(u"release_sync_lock"_s, Json{{"p_owner", "dev-b"}})); // not the holder: no effect
    EXPECT_EQ(acquire("dev-b"), false);
    // One second past the 600 of the lease, so dev-b gets the lock although dev-a did not release
    // it.
    backend.advance(601);
    EXPECT_EQ(acquire("dev-b"), true);
    bcResult(client.rpc(u"release_sync_lock"_s, Json{{"p_owner", "dev-b"}}));
    EXPECT_FALSE(backend.syncLockOwner(user));

    // With nothing written yet there is no newest stamp, and the answer is JSON null, not an empty
    // text.
    EXPECT_TRUE(bcResult(client.rpc(u"sync_remote_watermark"_s)).is_null());
    // Tombstones count for the watermark too. The clock began at 10:00:00 and moved 601 seconds,
    // hence 10:10:01 below.
    backend.putRows(u"tombstones"_s, user, Json::parse(R"([{"id":"t1"}])"), u"id"_s);
    EXPECT_EQ(bcResult(client.rpc(u"sync_remote_watermark"_s)), "2026-03-01T10:10:01.000Z");
}

// --- storage --------------------------------------------------------------------

TEST_F(BackendRoadsTest, UploadsCarryTheirOptionsAndEncodedSegments)
{
    // The blank, "#" and "ü" must be encoded, but the slashes between the segments must not. A
    // bare "#" would cut the address off there, as it starts a fragment.
    const QString path = user + u"/__pod/b 1/Innen#1 ü.pdf"_s;
    // In order: cache time in seconds, overwrite allowed, content type. They come back below as
    // three headers.
    StorageUploadOptions pdf{u"3600"_s, true, u"application/pdf"_s};
    bcResult(client.uploadObject(u"book-images"_s, path, "%PDF-1", pdf));
    EXPECT_EQ(last().path, "/storage/v1/object/book-images/" + user.toUtf8() + "/__pod/b%201/Innen%231%20%C3%BC.pdf");
    EXPECT_EQ(last().headers.value("cache-control"), "max-age=3600");
    EXPECT_EQ(last().headers.value("x-upsert"), "true");
    EXPECT_EQ(last().headers.value("content-type"), "application/pdf");
    ASSERT_TRUE(backend.object(u"book-images"_s, path));
    EXPECT_EQ(backend.object(u"book-images"_s, path)->bytes, "%PDF-1");

    // Without overwrite an existing object is refused.
    pdf.upsert = false;
    // Sends other bytes to the same path, so the stored content shows afterwards whether the
    // refusal came before the write.
    const auto refused = bcFailure(client.uploadObject(u"book-images"_s, path, "x", pdf));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status(), 409);
    EXPECT_EQ(backend.object(u"book-images"_s, path)->bytes, "%PDF-1");

    // Another account's folder is not ours.
    EXPECT_EQ(bcFailure(client.uploadObject(u"book-images"_s, u"someone/x.png"_s, "x", pdf))->status(), 403);
}

TEST_F(BackendRoadsTest, ALogWithoutBodiesStillStoresWhatWasSent)
{
    // Keeps large uploads out of the request log. The stored object must come from the received
    // body and not from the log, or it would be empty here.
    backend.http().setKeepBodies(false);
    const QString path = user + u"/p1/a.png"_s;
    bcResult(client.uploadObject(u"book-images"_s, path, QByteArray(200'000, 'x'), {}));
    EXPECT_TRUE(last().body.isEmpty());
    EXPECT_EQ(backend.object(u"book-images"_s, path)->bytes.size(), 200'000);
}

TEST_F(BackendRoadsTest, ASignedLinkIsAFullAddressThatDownloadsTheObject)
{
    const QString path = user + u"/__pod/b1/cover.pdf"_s;
    backend.putObject(u"book-images"_s, path, "cover-bytes", "application/pdf");
    // 604800 seconds are seven days; the number has to reach the backend unchanged as expiresIn.
    const QString link = bcResult(client.createSignedUrl(u"book-images"_s, path, 604800));
    EXPECT_EQ(last().path, "/storage/v1/object/sign/book-images/" + path.toUtf8());
    EXPECT_EQ(last().body, R"({"expiresIn":604800})");
    // The caller hands the link on as it is, so it must hold host and storage path and not just
    // the part behind them.
    EXPECT_TRUE(link.startsWith(client.storageEndpoint() + u"/object/sign/book-images/"_s)) << link.toStdString();

    // Anyone with the link may fetch it, without the key or a sign-in.
    QNetworkAccessManager plain;
    // A manager of its own adds none of the client's headers, so the link has to carry the
    // permission itself.
    QNetworkReply* reply = plain.get(QNetworkRequest(QUrl(link)));
    ASSERT_TRUE(spinUntil([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), "cover-bytes");
    reply->deleteLater();

    EXPECT_EQ(bcResult(client.downloadObject(u"book-images"_s, path)), "cover-bytes");
    // A link to an object that does not exist is refused when it is signed, not later at the
    // download.
    EXPECT_EQ(bcFailure(client.createSignedUrl(u"book-images"_s, user + u"/none.pdf"_s, 60))->status(), 404);
}

TEST_F(BackendRoadsTest, RemovalSendsThePrefixesInOneRequest)
{
    const QStringList paths{user + u"/__pod/b1/interior.pdf"_s, user + u"/__pod/b1/cover.pdf"_s};
    for (const QString& p : paths)
        backend.putObject(u"book-images"_s, p, "x");
    // Lies in the same folder as the two others: the paths sent as "prefixes" name single objects,
    // so this one has to survive.
    backend.putObject(u"book-images"_s, user + u"/__pod/b1/keep.pdf"_s, "x");
    bcResult(client.removeObjects(u"book-images"_s, paths));
    EXPECT_EQ(last().method, "DELETE");
    EXPECT_EQ(last().path, "/storage/v1/object/book-images");
    EXPECT_EQ(Json::parse(last().body.toStdString())["prefixes"].size(), 2u);
    EXPECT_EQ(backend.objectPaths(u"book-images"_s), QStringList{user + u"/__pod/b1/keep.pdf"_s});
}

TEST_F(BackendRoadsTest, ListingsComeInPagesWithSizesAndFolders)
{
    // Names padded to three digits sort by name as they do by number. The size is i % 7, so img003
    // has 3 bytes and some files are empty.
    for (int i = 0; i < 250; ++i)
        backend.putObject(u"book-images"_s, user + u"/p1/img%1.png"_s.arg(i, 3, 10, QLatin1Char('0')),
                          QByteArray(i % 7, 'x'));
    // A file one level deeper shows up as the folder "sub", not by its own name. That makes 251
    // entries: pages of 100, 100 and 51.
    backend.putObject(u"book-images"_s, user + u"/p1/sub/deep.png"_s, "x");
    QList<int> pageSizes;
    QList<StorageObject> all;
    // A page below 100 entries marks the end. With an exact multiple of 100 the loop would need
    // one more, empty page to stop.
    for (int offset = 0;; offset += 100) {
        const auto page = bcResult(client.listObjects(u"book-images"_s, user + u"/p1"_s, StorageListOptions{100, offset}));
        pageSizes.append(int(page.size()));
        all += page;
        if (page.size() < 100)
            break;
    }
    EXPECT_EQ(pageSizes, (QList<int>{100, 100, 51}));
    const Json sent = Json::parse(last().body.toStdString());
    EXPECT_EQ(sent["offset"], 200);
    EXPECT_EQ(sent["sortBy"]["column"], "name");
    EXPECT_EQ(all[3].name, u"img003.png"_s);
    EXPECT_EQ(all[3].size, 3);
    EXPECT_FALSE(all[3].isFolder);
    // "sub" sorts behind the "img" names, so the folder is the very last entry. It has no size at
    // all, unlike an empty file, whose size is 0.
    EXPECT_EQ(all.last().name, u"sub"_s);
    EXPECT_TRUE(all.last().isFolder);
    EXPECT_FALSE(all.last().size);

    // The second page fails, the first and third still answer.
    backend.addFault({LoopbackFault::onListPage(100), LoopbackFault::Kind::status, 500});
    EXPECT_EQ(bcResult(client.listObjects(u"book-images"_s, user + u"/p1"_s, {100, 0})).size(), 100);
    // The fault is tied to offset 100, so the error belongs to this page alone and is reported as
    // an error, not as a short page that would look like the end.
    const auto failed = bcFailure(client.listObjects(u"book-images"_s, user + u"/p1"_s, {100, 100}));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status(), 500);
    EXPECT_EQ(bcResult(client.listObjects(u"book-images"_s, user + u"/p1"_s, {100, 200})).size(), 51);
}

TEST_F(BackendRoadsTest, StorageEndpointAndHeadersForDirectRequests)
{
    EXPECT_EQ(client.storageEndpoint(), backend.baseUrl().toString() + u"/storage/v1"_s);
    const auto headers = client.storageHeaders();
    EXPECT_TRUE(headers.contains(std::pair<QByteArray, QByteArray>("apikey", "loopback-anon")));
    EXPECT_TRUE(headers.contains(
        std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + session->current()->accessToken.toUtf8())));
    // The headers are built from the current session: after a sign-out the bearer entry is gone.
    // Code that sends requests itself must fetch them anew and not keep an old list.
    session->set(std::nullopt);
    EXPECT_EQ(client.storageHeaders().size(), 1);
}

// --- failures on the way ----------------------------------------------------------

TEST_F(BackendRoadsTest, FailuresOnTheWayAreReportedAsSuch)
{
    struct Case {
        const char* name;
        LoopbackFault::Kind kind;
        int status;
    };
    // Status 0 stands for a call that got no complete HTTP answer. A cut-off answer counts as one
    // of these, even if its first part arrived.
    const Case cases[] = {
        {"server error", LoopbackFault::Kind::status, 503},
        {"connection closed", LoopbackFault::Kind::dropBeforeAnswer, 0},
        {"answer cut off", LoopbackFault::Kind::dropMidBody, 0},
    };
    // The row carries some text so that there is a body to break off in the middle.
    backend.putRows(u"scenes"_s, user, Json::parse(R"([{"id":"s1","text":"ein langer Text, der abbricht"}])"));
    for (const Case& c : cases) {
        // Twice: the network layer repeats a request once when a kept-alive
        // connection closes before the answer.
        backend.addFault({LoopbackFault::on("GET", "/rest/v1/scenes"), c.kind, c.status, {}, 0, 2});
        const auto failure = bcFailure(client.select(u"scenes"_s, {}));
        // The fault is set for two requests, but a case may use up just one. Clearing it keeps the
        // rest from hitting the next case.
        backend.clearFaults();
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->status(), c.status) << c.name;
    }
    // After three failures the same client still works, so none of them left it in a broken state.
    EXPECT_EQ(bcResult(client.select(u"scenes"_s, {})).size(), 1u);
}

TEST_F(BackendRoadsTest, AStalledRequestEndsAfterTheRequestTimeout)
{
    // The backend takes the request but keeps its answer back, so nothing but the timeout can end
    // the call.
    backend.addFault({LoopbackFault::on("GET", "/rest/v1/"), LoopbackFault::Kind::hold});
    QFuture<Json> future = client.select(u"scenes"_s, {});
    // The request must have reached the backend before the manual clock moves, or the test would
    // time a call that is not yet under way.
    ASSERT_TRUE(spinUntil([this] { return backend.heldCount() == 1; }));
    // 59 seconds are still within the limit; the one second that follows makes 60,000 ms and ends
    // the call.
    timers.advance(59'000);
    // Gives a timeout that fired too early the chance to show before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(future.isFinished());
    timers.advance(1'000);
    const auto failure = bcFailure(future);
    ASSERT_TRUE(failure);
    // No answer came, hence status 0; the message tells the user that it was a timeout.
    EXPECT_EQ(failure->status(), 0);
    EXPECT_EQ(failure->message(), u"Zeitüberschreitung"_s);
}

TEST_F(BackendRoadsTest, AHeldAnswerArrivesWhenReleasedAfterTheWriteWasDone)
{
    backend.addFault({LoopbackFault::on("POST", "/rest/v1/scenes"), LoopbackFault::Kind::hold});
    QFuture<void> written = client.upsert(u"scenes"_s, Json::parse(R"([{"id":"s1"}])"), u"user_id,id"_s);
    ASSERT_TRUE(spinUntil([this] { return backend.heldCount() == 1; }));
    // The row is stored although the caller has not heard of it. A write whose answer is missing
    // may therefore have been done.
    EXPECT_EQ(backend.rows(u"scenes"_s, user).size(), 1u);
    EXPECT_FALSE(written.isFinished());
    backend.releaseHeld();
    EXPECT_FALSE(bcFailure(written));
}

TEST_F(BackendRoadsTest, AFakeSessionClientReachesTheSameData)
{
    backend.putRows(u"scenes"_s, user, Json::parse(R"([{"id":"s1"}])"));
    // A second client for the same user, standing for another device: it sees the row without any
    // exchange with the first one.
    const auto other = backend.signedInClient(user, timers);
    EXPECT_EQ(bcResult(other->select(u"scenes"_s, {})).size(), 1u);
    const auto stranger = backend.signedInClient(backend.addUser(u"c@example.org"_s, u"x"_s), timers);
    // A foreign account gets an empty list and no error, so its caller cannot tell hidden rows
    // from missing ones.
    EXPECT_TRUE(bcResult(stranger->select(u"scenes"_s, {})).empty());
}

TEST_F(BackendRoadsTest, FunctionRepliesAreDecodedByTheirType)
{
    struct Case {
        QByteArray contentType;
        QByteArray body;
        Json decoded;
        QByteArray bytes;
    };
    // The content type decides, not the look of the body: JSON sent as text/plain stays a plain
    // string, and empty text becomes null. A charset behind the type does not disturb. The binary
    // body starts with a zero byte, so its length of 5 is given; otherwise it would end at once.
    const Case cases[] = {
        {"application/json; charset=utf-8", R"({"ok":true})", Json::parse(R"({"ok":true})"), {}},
        {"application/octet-stream", QByteArray("\x00\x01mp3", 5), nullptr, QByteArray("\x00\x01mp3", 5)},
        {"text/plain", R"({"ok":true})", Json(R"({"ok":true})"), {}},
        {"text/plain", "", nullptr, {}},
    };
    for (const Case& c : cases) {
        // Each round replaces the handler under the same name. It refers to the current case,
        // which is still there when the call below runs.
        backend.setFunction(u"ai-tts"_s, [&c](const QString&, const Json&, const RecordedHttpRequest&) {
            return LoopbackReply{200, c.body, c.contentType};
        });
        const FunctionResponse response = bcResult(client.invokeFunction(u"ai-tts"_s, Json::object()));
        EXPECT_EQ(response.body, c.decoded) << c.contentType.toStdString();
        EXPECT_EQ(response.bytes, c.bytes) << c.contentType.toStdString();
    }
}

// --- sign-in and session --------------------------------------------------------

namespace {

/// Every debug line written while it lives.
struct BackendLogCapture {
    // Static because Qt takes a plain function as message handler, and that cannot carry a pointer
    // to this object. Two captures alive at once would therefore share their lines.
    static inline QStringList lines;
    QtMessageHandler previous;
    BackendLogCapture()
    {
        lines.clear();
        // Takes messages of whatever type and does not pass them on, so they are missing from the
        // normal output meanwhile.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            lines.append(message);
        });
    }
    // Puts the former handler back, also when an assertion leaves the test early.
    ~BackendLogCapture() { qInstallMessageHandler(previous); }
};

} // namespace

/// A signed-out client with a user known to the backend.
struct BackendAuthTest : BackendStandIn {
    std::unique_ptr<HttpBackendClient> client = makeClient();
    // Listens from before the first call, so a test also sees the event of its own sign-in.
    std::unique_ptr<QSignalSpy> events = std::make_unique<QSignalSpy>(client.get(), &BackendClient::authStateChanged);
    // Empty when the store holds no token.
    QString storedRefresh() const { return secrets->values().value(HttpBackendClient::refreshTokenKey()); }
    // Needs at least one event, so a test must have signed in or out before it asks.
    BackendAuthEvent lastEvent() const { return events->last().at(0).value<BackendAuthEvent>(); }
};

TEST_F(BackendAuthTest, SignInKeepsOnlyTheRefreshTokenInTheSecureStore)
{
    // The address has blanks around it: the client trims it before sending and also reports it
    // trimmed.
    const BackendSessionInfo signedIn = bcResult(client->signInWithPassword(u" a@example.org "_s, u"geheim-123"_s));
    EXPECT_EQ(signedIn.userId, user);
    EXPECT_EQ(client->session(), signedIn);
    EXPECT_EQ(client->currentEmail(), u"a@example.org"_s);
    EXPECT_EQ(backend.requests().last().path, "/auth/v1/token?grant_type=password");
    // A single entry, the refresh token: the access token lives in memory and is not written to
    // the store.
    ASSERT_EQ(secrets->values().size(), 1);
    EXPECT_TRUE(backend.hasRefreshToken(storedRefresh()));
    EXPECT_TRUE(isSecretSettingKey(HttpBackendClient::refreshTokenKey()));
    ASSERT_EQ(events->size(), 1);
    EXPECT_EQ(lastEvent(), BackendAuthEvent::signedIn);

    const auto wrong = bcFailure(client->signInWithPassword(u"a@example.org"_s, u"falsch"_s));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status(), 400);
    EXPECT_EQ(wrong->message(), u"Invalid login credentials"_s);
    // The error text may end up in a log or on screen, so it must not repeat the password.
    EXPECT_FALSE(QString::fromUtf8(wrong->what()).contains(u"falsch"_s));
}

TEST_F(BackendAuthTest, TheSessionIsRenewedAMinuteBeforeItExpires)
{
    // Set before the sign-in, as the first token gets its lifetime there. 600 seconds less a
    // minute put the renewal at 540.
    backend.setAccessLifetime(600);
    bcResult(client->signInWithPassword(u"a@example.org"_s, u"geheim-123"_s));
    const QString firstAccess = client->session()->accessToken;
    const QString firstRefresh = storedRefresh();
    // One second before the renewal is due; the next step reaches 540,000 ms.
    timers.advance(539'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.countRequests("POST", "/auth/v1/token?grant_type=refresh_token"), 0);
    timers.advance(1'000);
    // Waits for the event and not for the request, because the new tokens are in place once the
    // answer has been handled.
    ASSERT_TRUE(spinUntil([this] { return lastEvent() == BackendAuthEvent::tokenRefreshed; }));
    EXPECT_NE(client->session()->accessToken, firstAccess);
    EXPECT_NE(storedRefresh(), firstRefresh);
    // A renewal uses up the refresh token it was made with. A client that failed to store the new
    // one could not sign in at its next start.
    EXPECT_FALSE(backend.hasRefreshToken(firstRefresh));
    EXPECT_EQ(client->session()->userId, user);
}

TEST_F(BackendAuthTest, AnExpiredAccessTokenIsRenewedOnceAndTheCallRepeated)
{
    backend.putRows(u"scenes"_s, user, Json::parse(R"([{"id":"s1"}])"));
    bcResult(client->signInWithPassword(u"a@example.org"_s, u"geheim-123"_s));
    // The client is not told, so it still sends the old token and learns from the refusal that it
    // is no longer valid.
    backend.expireAccessTokens(user);
    const Json rows = bcResult(client->select(u"scenes"_s, {}));
    EXPECT_EQ(rows.size(), 1u);
    // The refused request and its repetition, with one renewal in between; the caller sees just
    // the rows.
    EXPECT_EQ(backend.countRequests("GET", "/rest/v1/scenes"), 2);
    EXPECT_EQ(backend.countRequests("POST", "/auth/v1/token?grant_type=refresh_token"), 1);

    // When the renewal is refused too, the sign-in ends and the call fails once.
    backend.expireAccessTokens(user);
    backend.addFault({LoopbackFault::on("POST", "/auth/v1/token"), LoopbackFault::Kind::status, 400,
                      R"({"error":"invalid_grant"})"});
    const auto failure = bcFailure(client->select(u"scenes"_s, {}));
    ASSERT_TRUE(failure);
    // The caller gets the 401 of its own request, not the 400 of the failed renewal.
    EXPECT_EQ(failure->status(), 401);
    EXPECT_FALSE(client->session());
    EXPECT_TRUE(secrets->values().isEmpty());
    EXPECT_EQ(lastEvent(), BackendAuthEvent::signedOut);
    // One more than the two from before: without a new token the call is not repeated.
    EXPECT_EQ(backend.countRequests("GET", "/rest/v1/scenes"), 3);
}

TEST_F(BackendAuthTest, CallsThatMeetAnExpiredTokenTogetherRenewItOnce)
{
    // Refresh tokens work once: two renewals at a time would sign the user out.
    bcResult(client->signInWithPassword(u"a@example.org"_s, u"geheim-123"_s));
    backend.expireAccessTokens(user);
    // The three calls start before the event loop turns, so they go out with the same expired
    // token and are refused one after the other. Those refused later have to join the running
    // renewal.
    QList<QFuture<Json>> calls;
    for (int i = 0; i < 3; ++i)
        calls.append(client->select(u"scenes"_s, {}));
    for (const auto& call : calls)
        EXPECT_FALSE(bcFailure(call));
    EXPECT_EQ(backend.countRequests("POST", "/auth/v1/token?grant_type=refresh_token"), 1);
    EXPECT_TRUE(client->session());
}

TEST_F(BackendAuthTest, ARenewalAnsweredAfterSignOutDoesNotSignInAgain)
{
    // The network manager tells when the late renewal answer is through.
    auto renewalsDone = std::make_shared<int>(0);
    // Shares session and store with the fixture but brings its own network manager, whose finished
    // signal shows when an answer has been processed.
    HttpBackendClient watched(
        backend.config(), session,
        [renewalsDone] {
            auto http = std::make_unique<QNetworkAccessManager>();
            QObject::connect(http.get(), &QNetworkAccessManager::finished, [renewalsDone](QNetworkReply* reply) {
                // Counts just the renewals; the sign-in and the select pass through the same
                // manager.
                if (reply->url().query().contains(u"refresh_token"_s))
                    ++*renewalsDone;
            });
            return http;
        },
        &timers, secrets);
    bcResult(watched.signInWithPassword(u"a@example.org"_s, u"geheim-123"_s));
    backend.expireAccessTokens(user);
    backend.addFault({LoopbackFault::on("POST", "/auth/v1/token?grant_type=refresh_token"), LoopbackFault::Kind::hold});
    QFuture<Json> call = watched.select(u"scenes"_s, {});
    ASSERT_TRUE(spinUntil([this] { return backend.heldCount() == 1; }));
    bcResult(watched.signOut());
    // The select was waiting for the renewal. The sign-out must end it with an error and not leave
    // it hanging.
    EXPECT_TRUE(bcFailure(call));
    backend.releaseHeld();
    ASSERT_TRUE(spinUntil([renewalsDone] { return *renewalsDone == 1; }));
    // Lets work still queued behind the answer run first, or the checks below could pass too
    // early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(watched.session());
    EXPECT_TRUE(secrets->values().isEmpty());
}

TEST_F(BackendAuthTest, StartUpRestoresTheStoredSignIn)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool signedIn;
        bool fails;
        bool keepsStored;
    };
    // A revoked token is a normal start without a sign-in: no error, and the useless token is
    // removed. A broken backend says nothing about the token, so the start fails but the token
    // stays for the next attempt.
    const Case cases[] = {
        {"nothing stored", [] {}, false, false, false},
        {"valid token", [this] { secrets->write(HttpBackendClient::refreshTokenKey(), backend.issueRefreshToken(user)); },
         true, false, true},
        {"revoked token", [this] { secrets->write(HttpBackendClient::refreshTokenKey(), u"rt-gone"_s); }, false, false,
         false},
        {"backend broken",
         [this] {
             secrets->write(HttpBackendClient::refreshTokenKey(), backend.issueRefreshToken(user));
             backend.addFault({LoopbackFault::on("POST", "/auth/v1/token"), LoopbackFault::Kind::status, 502});
         },
         false, true, true},
    };
    for (const Case& c : cases) {
        // Store, session and faults outlive a case, so they are reset before prepare runs;
        // otherwise the sign-in of the valid token would carry over into the next one.
        secrets->remove(HttpBackendClient::refreshTokenKey());
        session->set(std::nullopt);
        backend.clearFaults();
        c.prepare();
        // A new client on the same store plays the restarted program.
        auto restarted = makeClient();
        const auto failure = bcFailure(restarted->initialize());
        EXPECT_EQ(failure.has_value(), c.fails) << c.name;
        EXPECT_EQ(restarted->session().has_value(), c.signedIn) << c.name;
        EXPECT_EQ(secrets->values().contains(HttpBackendClient::refreshTokenKey()), c.keepsStored) << c.name;
    }
}

TEST_F(BackendAuthTest, StartUpNeverWaitsPastTwelveSeconds)
{
    secrets->write(HttpBackendClient::refreshTokenKey(), backend.issueRefreshToken(user));
    backend.addFault({LoopbackFault::on("POST", "/auth/v1/token"), LoopbackFault::Kind::hold});
    QFuture<void> started = client->initialize();
    ASSERT_TRUE(spinUntil([this] { return backend.heldCount() == 1; }));
    // One millisecond short of the bound; the next step makes exactly 12,000. An ordinary request
    // would get 60,000.
    timers.advance(11'999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(started.isFinished());
    timers.advance(1);
    const auto failure = bcFailure(started);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 0);
    EXPECT_FALSE(client->session());
}

TEST_F(BackendAuthTest, StartUpKeepsItsBoundWhileALongerRenewalIsUnderWay)
{
    // A call met an expired token and renews with the minute of a request.
    bcResult(client->signInWithPassword(u"a@example.org"_s, u"geheim-123"_s));
    backend.expireAccessTokens(user);
    backend.addFault({LoopbackFault::on("POST", "/auth/v1/token?grant_type=refresh_token"), LoopbackFault::Kind::hold});
    // The refused select starts a renewal, which the backend now holds; from here on it is under
    // way.
    QFuture<Json> call = client->select(u"scenes"_s, {});
    ASSERT_TRUE(spinUntil([this] { return backend.heldCount() == 1; }));
    // Meets the running renewal and must still keep its own 12 seconds, not the longer time of the
    // call that began it.
    QFuture<void> started = client->initialize();
    timers.advance(12'000);
    const auto failure = bcFailure(started);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), u"Zeitüberschreitung"_s);
    // The start gives up alone: the renewal goes on, and the select waiting for it is not
    // cancelled.
    EXPECT_FALSE(call.isFinished());
}

TEST_F(BackendAuthTest, SignOutForgetsTheSessionHereAndThere)
{
    bcResult(client->signInWithPassword(u"a@example.org"_s, u"geheim-123"_s));
    // Read beforehand, because the sign-out empties the store.
    const QString refresh = storedRefresh();
    bcResult(client->signOut());
    EXPECT_FALSE(client->session());
    EXPECT_TRUE(secrets->values().isEmpty());
    EXPECT_EQ(lastEvent(), BackendAuthEvent::signedOut);
    // The sign-out here does not depend on the backend's answer, so the logout request may arrive
    // after the call has finished and has to be waited for.
    ASSERT_TRUE(spinUntil([this] { return backend.countRequests("POST", "/auth/v1/logout") == 1; }));
    ASSERT_TRUE(spinUntil([this, refresh] { return !backend.hasRefreshToken(refresh); }));
}

TEST_F(BackendAuthTest, RegistrationRecoveryAndPasswordChange)
{
    const BackendSignUpResult created = bcResult(client->signUp(u"neu@example.org"_s, u"pw-neu-1"_s));
    // This backend signs a new user in at once. The session is optional in the result, so it is
    // checked before its user is compared.
    ASSERT_TRUE(created.session);
    EXPECT_EQ(client->session()->userId, created.userId);
    EXPECT_EQ(bcFailure(client->signUp(u"neu@example.org"_s, u"x"_s))->message(), u"User already registered"_s);

    bcResult(client->requestPasswordRecovery(u"a@example.org"_s));
    // A wrong code fails but does not use up the right one, which works right after it.
    EXPECT_TRUE(bcFailure(client->verifyRecoveryCode(u"a@example.org"_s, u"000000"_s)));
    // Takes the place of the mail in which the user would get the code.
    const QString code = backend.recoveryCode(u"a@example.org"_s);
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(bcResult(client->verifyRecoveryCode(u"a@example.org"_s, code)).userId, user);
    EXPECT_EQ(lastEvent(), BackendAuthEvent::passwordRecovery);

    // Needs no old password: the recovery code has signed the user in, and that session permits
    // the change.
    bcResult(client->updatePassword(u"ganz-neu-2"_s));
    EXPECT_EQ(backend.passwordOf(user), u"ganz-neu-2"_s);
    EXPECT_EQ(lastEvent(), BackendAuthEvent::userUpdated);
}

TEST_F(BackendAuthTest, NoSecretReachesTheLogWhenTheSecureStoreFails)
{
    BackendLogCapture log;
    // Set before the sign-in, so the refresh token cannot be stored even once.
    secrets->setFailing(true);
    bcResult(client->signInWithPassword(u"a@example.org"_s, u"geheim-123"_s));
    // The sign-in holds for this run in memory.
    backend.expireAccessTokens(user);
    // Succeeds after a renewal, for which the refresh token has to come from memory.
    bcResult(client->select(u"scenes"_s, {}));
    ASSERT_TRUE(client->session());
    // Without this check an empty log would pass the loop below and prove nothing. The failing
    // store has to be reported, just without the secret it was given.
    EXPECT_FALSE(BackendLogCapture::lines.isEmpty());
    for (const QString& line : BackendLogCapture::lines) {
        EXPECT_FALSE(line.contains(u"geheim"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"rt-"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(client->session()->accessToken)) << line.toStdString();
    }
}
