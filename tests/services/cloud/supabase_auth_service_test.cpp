/*
 * Runs the account and profile services through the real HTTP client against a loopback backend,
 * and checks both what callers get and which requests were sent. Calls go through settle, which
 * spins the event loop and turns a future into a value or an error, so refusals and lost
 * connections can be compared in tables. The backend's request list is the evidence for trimming
 * and for order, above all in account deletion, where the procedure has to come before the file
 * removal and the sign-out after it. One fixture holds a signed-out client; a second one builds on
 * it and signs a user in first.
 */
#include "services/cloud/supabase_auth_service.h"
#include "services/cloud/supabase_profile_service.h"

#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "support/test_gate.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// What an account call ended with: its value, or the kind and text of its failure.
template <class T>
struct AccountOutcome {
    // Stays empty when the call failed, so testing it is the check for success.
    std::optional<T> value;
    bool userMessage = false; // a CloudUnavailableException
    QString error;
};

// Spins until the future is done, then lets waitForFinished rethrow what the future holds. Only a
// CloudUnavailableException sets userMessage; a BackendDbException leaves just its text. Any other
// exception type leaves this function and fails the test.
template <class T>
AccountOutcome<T> settle(QFuture<T> future)
{
    // EXPECT and not ASSERT, because the fatal macros contain a bare return and compile only in
    // functions that return void.
    EXPECT_TRUE(spinUntilFinished(future));
    AccountOutcome<T> out;
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            out.value = future.result();
    } catch (const CloudUnavailableException& e) {
        out.userMessage = true;
        out.error = e.message();
    } catch (const BackendDbException& e) {
        out.error = e.message();
    }
    return out;
}

// Stands in for void, which std::optional cannot hold.
struct VoidResult {};
AccountOutcome<VoidResult> settleVoid(QFuture<void> future)
{
    // The continuation runs only on success. A failure of the original future passes through
    // then() to the new one, so settle still sees the exception.
    auto out = settle(future.then([] { return VoidResult{}; }));
    return out;
}

// The length is passed along with the pointer, so the parser depends on no terminator. A body that
// does not parse becomes a null Json.
Json bodyOf(const RecordedHttpRequest& request)
{
    return json::tryParse(std::string_view(request.body.constData(), size_t(request.body.size()))).value_or(Json());
}

} // namespace

// The member order matters: the client is built from the backend's configuration and the address
// of timers, and auth keeps working on the client. Members are destroyed in reverse, so the
// service goes first and the timers last.
struct SupabaseAuthTest : ::testing::Test {
    ManualTimerSource timers;
    LoopbackBackend backend;
    std::shared_ptr<HttpBackendClient> client =
        std::make_shared<HttpBackendClient>(backend.config(), std::make_shared<BackendSession>(), nullptr, &timers);
    SupabaseAuthService auth{*client};

    // Searches from the newest request back, so an earlier request to the same path does not hide
    // the latest. If nothing matches, the test is marked as failed and an empty static request is
    // returned, which keeps the reference valid.
    const RecordedHttpRequest& lastTo(const QByteArray& pathPrefix)
    {
        for (qsizetype i = backend.requests().size() - 1; i >= 0; --i)
            if (backend.requests()[i].path.startsWith(pathPrefix))
                return backend.requests()[i];
        ADD_FAILURE() << "no request to " << pathPrefix.constData();
        static const RecordedHttpRequest none;
        return none;
    }
};

TEST_F(SupabaseAuthTest, AddressesGoOutTrimmedAndPasswordsAsTyped)
{
    // The stored password has a blank at each end, so it matches what is typed below only if
    // nobody trims it.
    const QString id = backend.addUser(u"ana@example.org"_s, u" geheim "_s);
    QList<std::optional<AuthUser>> states;
    // Collects each emitted state. The checks look only at the last one, so extra emissions in
    // between are allowed.
    QObject::connect(&auth, &AuthService::authState, [&](const std::optional<AuthUser>& u) { states.append(u); });

    const auto signedIn = settle(auth.signIn(u"  ana@example.org \t"_s, u" geheim "_s));
    ASSERT_TRUE(signedIn.value) << signedIn.error.toStdString();
    EXPECT_EQ(signedIn.value->id, id);
    EXPECT_EQ(signedIn.value->email, u"ana@example.org"_s);
    const Json body = bodyOf(lastTo("/auth/v1/token"));
    EXPECT_EQ(json::stringOr(body, "email"), u"ana@example.org"_s);
    EXPECT_EQ(json::stringOr(body, "password"), u" geheim "_s);
    EXPECT_EQ(auth.currentUser(), signedIn.value);
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.last(), signedIn.value);

    const auto registered = settle(auth.signUp(u" neu@example.org "_s, u"  pw"_s));
    ASSERT_TRUE(registered.value);
    const Json signUpBody = bodyOf(lastTo("/auth/v1/signup"));
    EXPECT_EQ(json::stringOr(signUpBody, "email"), u"neu@example.org"_s);
    EXPECT_EQ(json::stringOr(signUpBody, "password"), u"  pw"_s);

    // Its outcome is not checked. What counts is that the current user is gone and that the last
    // emitted state is empty too.
    settleVoid(auth.signOut());
    EXPECT_FALSE(auth.currentUser().has_value());
    EXPECT_FALSE(states.last().has_value());
}

// Walks through the whole reset: request a code, fail with a wrong one, then succeed with the
// right one. The order matters, since the wrong attempt must leave the old password in place and
// the real code still usable.
TEST_F(SupabaseAuthTest, TheResetCodeIsCheckedTrimmedAndTheNewPasswordStoredAsTyped)
{
    const QString id = backend.addUser(u"ana@example.org"_s, u"alt"_s);
    ASSERT_FALSE(settleVoid(auth.requestPasswordReset(u" ana@example.org  "_s)).userMessage);
    EXPECT_EQ(json::stringOr(bodyOf(lastTo("/auth/v1/recover")), "email"), u"ana@example.org"_s);
    // The code is read straight from the backend, in place of the mail a user would get.
    const QString code = backend.recoveryCode(u"ana@example.org"_s);
    ASSERT_FALSE(code.isEmpty());

    const auto wrong = settle(auth.resetPassword(u"ana@example.org"_s, u"000000"_s, u"neu"_s));
    EXPECT_TRUE(wrong.userMessage);
    EXPECT_EQ(wrong.error, u"Token has expired or is invalid"_s) << "the backend's own words";
    EXPECT_EQ(backend.passwordOf(id), u"alt"_s);

    // Blanks before the address and around the code are dropped, while the new password keeps its
    // leading blank and is stored as " neu 1".
    const auto reset = settle(auth.resetPassword(u" ana@example.org"_s, u"  "_s + code + u" "_s, u" neu 1"_s));
    ASSERT_TRUE(reset.value) << reset.error.toStdString();
    EXPECT_EQ(reset.value->id, id);
    EXPECT_EQ(backend.passwordOf(id), u" neu 1"_s);
    EXPECT_EQ(auth.currentUser()->id, id) << "the verified code signs in";
}

// Three kinds of failure are told apart: a refusal keeps the backend's words, a success status
// without a user gets a fixed German text, and a lost connection is not turned into a user
// message.
TEST_F(SupabaseAuthTest, RefusalsBecomeUserMessagesAndLostConnectionsStayAsTheyAre)
{
    backend.addUser(u"ana@example.org"_s, u"pw"_s);
    // Status 200 with an empty object looks like a success to the HTTP layer, so only the service
    // can notice that no user came back.
    const auto noSession = [](QByteArray path) {
        return LoopbackFault{LoopbackFault::on("POST", path), LoopbackFault::Kind::status, 200, "{}"};
    };
    // An empty error means the wording is left open; the loop then asks only for some text.
    const struct {
        const char* name;
        std::optional<LoopbackFault> fault;
        std::function<AccountOutcome<AuthUser>(SupabaseAuthService&)> call;
        bool userMessage;
        QString error;
    } cases[] = {
        {"wrong password", std::nullopt,
         [](SupabaseAuthService& a) { return settle(a.signIn(u"ana@example.org"_s, u"falsch"_s)); }, true,
         u"Invalid login credentials"_s},
        {"address taken", std::nullopt,
         [](SupabaseAuthService& a) { return settle(a.signUp(u"ana@example.org"_s, u"pw2"_s)); }, true,
         u"User already registered"_s},
        {"sign-in answer without a user", noSession("/auth/v1/token"),
         [](SupabaseAuthService& a) { return settle(a.signIn(u"ana@example.org"_s, u"pw"_s)); }, true,
         u"Anmeldung fehlgeschlagen."_s},
        {"registration answer without a user", noSession("/auth/v1/signup"),
         [](SupabaseAuthService& a) { return settle(a.signUp(u"neu@example.org"_s, u"pw"_s)); }, true,
         u"Registrierung fehlgeschlagen. Bitte E-Mail bestätigen."_s},
        {"verified code without a user", noSession("/auth/v1/verify"),
         [](SupabaseAuthService& a) { return settle(a.resetPassword(u"ana@example.org"_s, u"1"_s, u"x"_s)); }, true,
         u"Code ungültig oder abgelaufen."_s},
        // Every attempt, since the client tries a dropped request again.
        {"connection dropped", LoopbackFault{LoopbackFault::on("POST", "/auth/v1/token"),
                                             LoopbackFault::Kind::dropBeforeAnswer, 500, {}, 0, -1},
         [](SupabaseAuthService& a) { return settle(a.signIn(u"ana@example.org"_s, u"pw"_s)); }, false, {}},
    };
    for (const auto& c : cases) {
        // Faults stay with the shared backend, so the one from the previous case has to go before
        // the next is added.
        backend.clearFaults();
        if (c.fault)
            backend.addFault(*c.fault);
        const AccountOutcome<AuthUser> out = c.call(auth);
        EXPECT_FALSE(out.value) << c.name;
        EXPECT_EQ(out.userMessage, c.userMessage) << c.name << ": " << out.error.toStdString();
        if (!c.error.isEmpty())
            EXPECT_EQ(out.error, c.error) << c.name;
        else
            EXPECT_FALSE(out.error.isEmpty()) << c.name;
    }
}

// Starts each test with a signed-in user. The request list therefore already holds the sign-in
// when the test body begins, which is why positions are looked up and not assumed.
struct AccountDeletionTest : SupabaseAuthTest {
    QString id;
    QStringList deletionCalls;

    void SetUp() override
    {
        id = backend.addUser(u"ana@example.org"_s, u"pw"_s);
        // A fatal failure in SetUp makes the framework skip the test body, so no deletion runs
        // without a session.
        ASSERT_TRUE(settle(auth.signIn(u"ana@example.org"_s, u"pw"_s)).value);
    }
    // The handler keeps its own copy of the answer and notes the user id the backend hands it,
    // which shows both how often and for whom the procedure ran.
    void answerDeletion(Json answer)
    {
        backend.setRpc(u"delete_my_account"_s, [this, answer](const QString& userId, const Json&) {
            deletionCalls.append(userId);
            return LoopbackReply::json(answer);
        });
    }
    // Gives the position of the first matching request, or -1 if there is none. Callers comparing
    // positions must rule out -1 first, because it is smaller than any real position.
    int indexOf(const QByteArray& method, const QByteArray& pathPrefix) const
    {
        const auto match = LoopbackFault::on(method, pathPrefix);
        for (qsizetype i = 0; i < backend.requests().size(); ++i)
            if (match(backend.requests()[i]))
                return int(i);
        return -1;
    }
};

TEST_F(AccountDeletionTest, TheAccountGoesFirstThenEveryFileInBatchesOfAHundred)
{
    // The number is padded to three digits, giving img000.png to img249.png in one book folder.
    for (int i = 0; i < 250; ++i)
        backend.putObject(u"book-images"_s, u"%1/b1/img%2.png"_s.arg(id).arg(i, 3, 10, QLatin1Char('0')), "x");
    answerDeletion(Json{{"ok", true}});

    const auto out = settleVoid(auth.deleteAccount());
    EXPECT_TRUE(out.error.isEmpty()) << out.error.toStdString();
    EXPECT_EQ(deletionCalls, QStringList{id});
    EXPECT_TRUE(backend.objectPaths(u"book-images"_s).isEmpty());

    const int rpcAt = indexOf("POST", "/rest/v1/rpc/delete_my_account");
    const int firstList = indexOf("POST", "/storage/v1/object/list/");
    // Without this check a missing procedure call, at -1, would pass the comparison below.
    ASSERT_GE(rpcAt, 0);
    EXPECT_LT(rpcAt, firstList) << "files are removed only after the backend agreed";
    // The user folder once, the book folder in three pages.
    EXPECT_EQ(backend.countRequests("POST", "/storage/v1/object/list/"), 4);
    // A delete request names its files in the prefixes array of its body, so the array sizes are
    // the batch sizes: 250 files make 100, 100 and 50.
    QList<int> batches;
    for (const RecordedHttpRequest& r : backend.requests())
        if (r.method == "DELETE" && r.path.startsWith("/storage/v1/object/book-images"))
            batches.append(int(bodyOf(r).value("prefixes", Json::array()).size()));
    EXPECT_EQ(batches, (QList<int>{100, 100, 50}));
    // The sign-out's request is sent without waiting for its answer.
    ASSERT_TRUE(spinEventsUntil([&] { return indexOf("POST", "/auth/v1/logout") >= 0; }));
    // Looked up only after the wait, since the logout request may not be recorded yet when
    // deleteAccount finishes.
    const int logout = indexOf("POST", "/auth/v1/logout");
    EXPECT_GT(logout, indexOf("DELETE", "/storage/v1/object/book-images")) << "removed while the session holds";
    EXPECT_FALSE(auth.currentUser().has_value());
}

TEST_F(AccountDeletionTest, FilesDeepBelowTheUserFolderGoToo)
{
    // The file lies six folders below the user folder, and a second one lies directly in it. The
    // removal has to descend through folders and also pick up files on the way.
    const QString deep = u"%1/b1/a/b/c/d/e/tief.png"_s.arg(id);
    backend.putObject(u"book-images"_s, deep, "x");
    backend.putObject(u"book-images"_s, u"%1/oben.png"_s.arg(id), "x");
    answerDeletion(Json{{"ok", true}});
    settleVoid(auth.deleteAccount());
    EXPECT_TRUE(backend.objectPaths(u"book-images"_s).isEmpty());
}

// The cases share one session: the second and third can only run because the refusal before them
// did not sign the user out.
TEST_F(AccountDeletionTest, ARefusalKeepsTheFilesAndTheSession)
{
    const QString file = u"%1/b1/img.png"_s.arg(id);
    const struct {
        const char* name;
        // No answer stands for a procedure that fails with an error status, as opposed to one that
        // replies with a refusal.
        std::optional<Json> answer;
        QString error;
    } cases[] = {
        {"no reason", Json{{"ok", false}}, u"Konto konnte nicht gelöscht werden (unbekannt)."_s},
        {"with reason", Json{{"ok", false}, {"reason", "admin"}}, u"Konto konnte nicht gelöscht werden (admin)."_s},
        {"procedure fails", std::nullopt, u"Konto konnte nicht gelöscht werden: kaputt"_s},
    };
    for (const auto& c : cases) {
        backend.putObject(u"book-images"_s, file, "x");
        if (c.answer) {
            answerDeletion(*c.answer);
        } else {
            // Takes the place of the handler that answerDeletion installed in the earlier cases.
            backend.setRpc(u"delete_my_account"_s, [](const QString&, const Json&) {
                return LoopbackReply::json(Json{{"code", "P0001"}, {"message", "kaputt"}}, 400);
            });
        }
        const auto out = settleVoid(auth.deleteAccount());
        EXPECT_TRUE(out.userMessage) << c.name;
        EXPECT_EQ(out.error, c.error) << c.name;
        EXPECT_TRUE(backend.object(u"book-images"_s, file).has_value()) << c.name;
        // The count covers the whole test so far, so it must still be 0 after the last case.
        EXPECT_EQ(backend.countRequests("DELETE", "/storage/v1/"), 0) << c.name;
        EXPECT_TRUE(auth.currentUser().has_value()) << c.name;
    }
}

// Uses the plain fixture on purpose of the last check: the deletion fixture signs in first and
// would leave a request in the list.
TEST_F(SupabaseAuthTest, DeletingWithoutASessionSendsNothing)
{
    const auto out = settleVoid(auth.deleteAccount());
    EXPECT_TRUE(out.userMessage);
    EXPECT_EQ(out.error, u"Nicht angemeldet."_s);
    EXPECT_TRUE(backend.requests().isEmpty());
}

// The result is an optional inside the outcome's optional. The outer one says whether the call
// succeeded, the inner one whether there is a profile, which is missing only while signed out.
TEST_F(SupabaseAuthTest, TheProfileIsTheOwnRowOrTheDefault)
{
    SupabaseProfileService profiles(*client);
    const auto signedOut = settle(profiles.loadProfile());
    ASSERT_TRUE(signedOut.value);
    EXPECT_FALSE(signedOut.value->has_value());
    EXPECT_TRUE(backend.requests().isEmpty()) << "nothing is asked while signed out";

    const QString id = backend.addUser(u"ana@example.org"_s, u"pw"_s);
    const QString other = backend.addUser(u"ben@example.org"_s, u"pw"_s);
    ASSERT_TRUE(settle(auth.signIn(u"ana@example.org"_s, u"pw"_s)).value);
    // Another user's row with the admin role is in the table. Reading it by mistake would show up
    // as a role other than the default.
    backend.putRows(u"user_profiles"_s, other,
                    Json::array({Json{{"id", "p2"}, {"user_id", other.toStdString()}, {"role", "admin"}}}));
    const auto none = settle(profiles.loadProfile());
    ASSERT_TRUE(none.value && none.value->has_value());
    EXPECT_EQ(**none.value, UserProfile{}) << "no own row: role autor, not blocked, no tester";
    EXPECT_TRUE(lastTo("/rest/v1/user_profiles").path.contains(QByteArray(QByteArray("user_id=eq.") + id.toUtf8())));

    backend.putRows(u"user_profiles"_s, id,
                    Json::array({Json{{"id", "p1"}, {"user_id", id.toStdString()}, {"role", "lektorat"},
                                      {"tester", true}}}));
    const auto own = settle(profiles.loadProfile());
    ASSERT_TRUE(own.value && own.value->has_value());
    EXPECT_EQ((*own.value)->role, UserRole::lektorat);

    // The own row is still stored at this point, but a table reported as missing gives the default
    // profile and not a failure.
    backend.addFault({LoopbackFault::on("GET", "/rest/v1/user_profiles"), LoopbackFault::Kind::status, 404,
                      R"({"code":"42P01","message":"relation does not exist"})"});
    const auto missingTable = settle(profiles.loadProfile());
    ASSERT_TRUE(missingTable.value && missingTable.value->has_value());
    EXPECT_EQ(**missingTable.value, UserProfile{});

    // A dropped connection must not look like a default profile, or a caller could take an unknown
    // role for a known one.
    backend.addFault(
        {LoopbackFault::on("GET", "/rest/v1/user_profiles"), LoopbackFault::Kind::dropBeforeAnswer, 500, {}, 0, -1});
    const auto lost = settle(profiles.loadProfile());
    EXPECT_FALSE(lost.value) << "a lost connection reaches the caller";
}
