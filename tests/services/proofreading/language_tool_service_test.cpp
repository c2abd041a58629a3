/*
 * Checks how LanguageToolService builds a request, reads the answer and words its failures, mostly
 * with real HTTP on the loopback address. The service gets its settings through a callback, so a
 * test starts its server, puts the address into the fixture's config and then calls check. The
 * result is a future: the test spins the event loop until it finishes, and failureOf turns a
 * stored exception into text. The time-out runs on manual timers, so thirty seconds pass without
 * waiting.
 */
#include "services/proofreading/language_tool_service.h"

#include "support/loopback_http.h"
#include "support/manual_timers.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QNetworkAccessManager>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

/// A form body decoded the way a server reads it: "+" is a blank.
QMap<QString, QString> decodeForm(const QByteArray& body)
{
    // A key that occurs twice keeps its last value, because insert replaces.
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray value = pair.mid(eq + 1);
        // Must come before the percent decoding. "1%2B1+%26" first becomes "1%2B1 %26" and then
        // "1+1 &"; in the other order the real plus would turn into a blank too.
        value.replace('+', ' ');
        out.insert(QString::fromUtf8(pair.left(eq)), QUrl::fromPercentEncoding(value));
    }
    return out;
}

/// A grammar server on 127.0.0.1 that records each form and answers with a
/// fixed status and body.
struct FakeGrammarServer {
    QHttpServer server;
    quint16 port = 0;
    QList<QByteArray> bodies;
    QList<QByteArray> accepts;
    QList<QByteArray> contentTypes;
    QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok;
    QByteArray answer = R"({"matches":[]})";
    QByteArray mime = "application/json";

    FakeGrammarServer()
    {
        // The handler reads status, answer and mime at the time of each request, so a test may set
        // them after construction. It captures this, so the object must stay where it was built.
        server.route("/v2/check", [this](const QHttpServerRequest& request) {
            bodies.append(request.body());
            accepts.append(request.value("Accept"));
            contentTypes.append(request.value("Content-Type"));
            return QHttpServerResponse(mime, answer, status);
        });
        // Port 0 lets the system choose a free port, and listen returns the one it bound.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};

} // namespace

struct GrammarFixture : ::testing::Test {
    // Declared before the service, which is built from the timers and the config callback, so both
    // members also outlive it.
    ManualTimerSource timers;
    LanguageToolConfig config;
    // The callback reads the fixture's member, so a test can assign config although the service
    // already exists when its body starts.
    LanguageToolService service{[] { return std::make_unique<QNetworkAccessManager>(); },
                                [this] { return config; }, timers};

    /// The failure text of a finished check, or "" when it succeeded.
    static QString failureOf(QFuture<QList<LanguageToolMatch>>& f)
    {
        // QFuture rethrows a stored exception both when waiting and when reading the result, so
        // both calls belong inside the try. Waiting does not run the event loop, so a caller spins
        // until the future is finished before coming here.
        try {
            f.waitForFinished();
            f.result();
        } catch (const LanguageToolException& e) {
            return e.message();
        }
        return {};
    }
};

TEST_F(GrammarFixture, SendsTheFormUnchangedAndReadsTheMatchesInOrder)
{
    FakeGrammarServer fake;
    // The 17 is not an object and is skipped, which leaves two matches in their order. The second
    // one has no replacements key and is still accepted.
    fake.answer = R"({"matches":[
        {"offset":4,"length":3,"message":"Tippfehler","replacements":[{"value":"Maus"},{"value":""}],
         "rule":{"id":"GERMAN_SPELLER_RULE","category":{"id":"TYPOS","name":"Mögliche Tippfehler"}}},
        17,
        {"offset":0,"length":2,"message":"Stil","rule":{"id":"X","category":{"id":"STYLE","name":"Stil"}}}]})";
    // The route is exactly /v2/check, so the request only gets its answer if both extra slashes
    // are removed.
    config = {fake.url() + "//", "pia@example.org", "geheim-123"};
    // Holds the characters that a form body would garble without encoding: plus, ampersand, equals
    // sign, percent sign, line break and an umlaut.
    const QString text = QStringLiteral("1+1 & Bär\nmit \"Zitat\" = 100 % ?");
    QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", text);
    ASSERT_TRUE(spinUntilFinished(f));
    // Asked before f.result() below, so a failed check shows up as its message and not as an
    // exception leaving the test.
    ASSERT_EQ(failureOf(f), "");
    ASSERT_EQ(fake.bodies.size(), 1);
    const QMap<QString, QString> form = decodeForm(fake.bodies[0]);
    EXPECT_EQ(form.value("text"), text);
    EXPECT_EQ(form.value("language"), "de-DE");
    EXPECT_EQ(form.value("level"), "picky");
    EXPECT_EQ(form.value("username"), "pia@example.org");
    EXPECT_EQ(form.value("apiKey"), "geheim-123");
    EXPECT_EQ(fake.accepts[0], "application/json");
    const QList<LanguageToolMatch> matches = f.result();
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].offset, 4);
    // An empty replacement is a value like the others and stays in the list.
    EXPECT_EQ(matches[0].replacements, (QStringList{"Maus", ""}));
    EXPECT_EQ(matches[0].categoryName, "Mögliche Tippfehler");
    EXPECT_TRUE(matches[1].isStyle());
}

TEST_F(GrammarFixture, LeavesOutAnEmptyAccountAndSendsNothingForBlankText)
{
    FakeGrammarServer fake;
    // A user name of blanks counts as empty. The form then lacks both keys instead of carrying
    // them with empty values.
    config = {fake.url(), "  ", ""};
    QFuture<QList<LanguageToolMatch>> blank = service.check("de-DE", " \n\t ");
    // Checked without spinning: blank text gives a finished, empty result by the time check
    // returns.
    EXPECT_TRUE(blank.isFinished());
    EXPECT_TRUE(blank.result().isEmpty());
    QFuture<QList<LanguageToolMatch>> f = service.check("en-US", "Hello");
    ASSERT_TRUE(spinUntilFinished(f));
    // One body after two calls shows that the blank text was not sent.
    ASSERT_EQ(fake.bodies.size(), 1);
    const QMap<QString, QString> form = decodeForm(fake.bodies[0]);
    EXPECT_FALSE(form.contains("username"));
    EXPECT_FALSE(form.contains("apiKey"));
    EXPECT_EQ(form.value("language"), "en-US");
}

TEST(LanguageToolAddress, TrimsSlashesAndFallsBackToThePublicApi)
{
    // An empty address falls back to the public API, and so does one that is empty once blanks and
    // slashes are trimmed.
    EXPECT_EQ(LanguageToolService::checkUrl({"", "", ""}).toString(), "https://api.languagetool.org/v2/check");
    EXPECT_EQ(LanguageToolService::checkUrl({"  /  ", "", ""}).toString(), "https://api.languagetool.org/v2/check");
    // Blanks at both ends and the three slashes go; the scheme and the port stay as typed.
    EXPECT_EQ(LanguageToolService::checkUrl({" http://lt.local:8081/// ", "", ""}).toString(),
              "http://lt.local:8081/v2/check");
    // The bare form encoding of a "+" would read as a blank on the server.
    EXPECT_TRUE(LanguageToolService::formBody("de-DE", "a+b", {}).startsWith("text=a%2Bb&"));
}

TEST_F(GrammarFixture, FailuresReachTheAuthorInTheServicesWords)
{
    {
        FakeGrammarServer fake;
        // The body alone would read as a success without matches, so this failure can come from
        // nothing but the status.
        fake.status = QHttpServerResponder::StatusCode::InternalServerError;
        fake.answer = R"({"matches":[]})";
        config = {fake.url(), "", ""};
        QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
        ASSERT_TRUE(spinUntilFinished(f));
        EXPECT_EQ(failureOf(f), "Der LanguageTool-Server antwortete mit Status 500.");
    }
    // These bodies arrive with status 200. Markup and an empty body are not JSON, and "[1,2]" is
    // JSON without an object at the root; the three share one message.
    for (const QByteArray& body : {QByteArray("<html>Wartung</html>"), QByteArray("[1,2]"), QByteArray("")}) {
        FakeGrammarServer fake;
        fake.answer = body;
        fake.mime = "text/html";
        config = {fake.url(), "", ""};
        QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
        ASSERT_TRUE(spinUntilFinished(f));
        EXPECT_EQ(failureOf(f), "Unerwartete Antwort vom LanguageTool-Server.") << body.toStdString();
    }
    {
        // Nothing listens on the port of a closed server.
        quint16 closedPort = 0;
        {
            FakeGrammarServer gone;
            closedPort = gone.port;
        }
        // The address ends in a slash and the expected message shows it without one, so the text
        // names the trimmed address. The key is set as well but has no place in the message.
        config = {QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), "", "geheim-123"};
        QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
        ASSERT_TRUE(spinUntilFinished(f));
        EXPECT_EQ(failureOf(f), QStringLiteral("LanguageTool-Server nicht erreichbar (http://127.0.0.1:%1). Prüfe die "
                                               "Server-URL in den Einstellungen und deine Internetverbindung.")
                                    .arg(closedPort));
    }
}

TEST_F(GrammarFixture, ASilentServerTimesOutAfterThirtySeconds)
{
    LoopbackHttpServer silent;
    // Takes the request and never answers, so the check can end only through its time-out.
    silent.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});
    config = {silent.baseUrl().toString(), "", "geheim-123"};
    QList<QString> logged;
    // A Qt message handler is a plain function pointer and its lambda cannot capture, so it
    // reaches the local list through this static pointer.
    static QList<QString>* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->append(m); });
    QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
    // Time moves only once the server has the request, so the test covers a connection that stands
    // but stays silent.
    ASSERT_TRUE(spinUntil([&] { return silent.requests().size() == 1; }));
    timers.advance(29'999);
    // Gives a time-out that fires too early the chance to arrive before the check below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isFinished());
    // 29,999 and 1 make exactly 30,000 milliseconds, the point where the check gives up.
    timers.advance(1);
    ASSERT_TRUE(spinUntilFinished(f));
    qInstallMessageHandler(previous);
    EXPECT_EQ(failureOf(f), QStringLiteral("LanguageTool-Server nicht erreichbar (%1). Prüfe die Server-URL in den "
                                           "Einstellungen und deine Internetverbindung.")
                                .arg(silent.baseUrl().toString()));
    // The handler also receives messages from Qt itself, so the key must not turn up in those
    // either.
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains("geheim-123")) << line.toStdString();
}

TEST_F(GrammarFixture, DeclaresUtf8AndReadsUtf8WhateverTheAnswerClaims)
{
    FakeGrammarServer fake;
    // The header claims Latin-1 while the body is UTF-8. If the claim were followed, the two bytes
    // of "ä" would read as two characters and the message would not match.
    fake.mime = "application/json; charset=iso-8859-1";
    fake.answer = QStringLiteral(R"({"matches":[{"offset":1,"length":3,"message":"Bär groß",)"
                                 R"("replacements":[{"value":"Maß"},"nackt",{"wert":"x"},{"value":7},{"value":"Fuß"}]},)"
                                 R"({"offset":0}]})")
                      .toUtf8();
    config = {fake.url(), "", ""};
    QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
    ASSERT_TRUE(spinUntilFinished(f));
    ASSERT_EQ(failureOf(f), "");
    EXPECT_EQ(fake.contentTypes.value(0), "application/x-www-form-urlencoded; charset=utf-8");
    const QList<LanguageToolMatch> matches = f.result();
    // The second element holds nothing but an offset and still counts as a match.
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].message, QStringLiteral("Bär groß"));
    // Only the string values of objects count as replacements.
    EXPECT_EQ(matches[0].replacements, (QStringList{QStringLiteral("Maß"), QStringLiteral("Fuß")}));
    // A match without a rule has empty rule and category texts.
    EXPECT_EQ(matches[1].ruleId, "");
    EXPECT_EQ(matches[1].categoryId, "");
    EXPECT_EQ(matches[1].categoryName, "");
}

TEST_F(GrammarFixture, NoContentAndAnswersWithoutMatchesAreToldApart)
{
    {
        FakeGrammarServer fake;
        // HTTP counts 204 as a success, yet the check fails, since it needs an answer it can read.
        fake.status = QHttpServerResponder::StatusCode::NoContent;
        fake.answer = "";
        config = {fake.url(), "", ""};
        QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
        ASSERT_TRUE(spinUntilFinished(f));
        EXPECT_EQ(failureOf(f), "Der LanguageTool-Server antwortete mit Status 204.");
    }
    {
        FakeGrammarServer fake;
        // An object without a matches key means that nothing was found. It is the root of another
        // type that makes an answer unexpected.
        fake.answer = R"({"software":{}})";
        config = {fake.url(), "", ""};
        QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
        ASSERT_TRUE(spinUntilFinished(f));
        EXPECT_EQ(failureOf(f), "");
        EXPECT_TRUE(f.result().isEmpty());
    }
}

TEST_F(GrammarFixture, TheAccountTravelsOnlyOverHttpsOrToThisMachine)
{
    struct Case {
        LanguageToolConfig config;
        bool allowed;
    };
    const Case cases[] = {
        {{"http://lt.example.org", "pia", ""}, false},
        {{"http://192.168.1.20:8081", "", "geheim-123"}, false},
        {{"http://lt.example.org", "", ""}, true},
        {{"https://lt.example.org", "pia", "geheim-123"}, true},
        {{"http://127.0.0.1:8081", "pia", "geheim-123"}, true},
        {{"http://localhost:8081/", "", "geheim-123"}, true},
        {{"", "pia", "geheim-123"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageToolService::mayCarryAccount(c.config), c.allowed) << c.config.url.toStdString();

    // A refused check fails at once and never opens a connection.
    config = {"http://lt.example.org", "pia", "geheim-123"};
    // No spinning here: the refusal is already in the future when check returns.
    QFuture<QList<LanguageToolMatch>> f = service.check("de-DE", "Text");
    ASSERT_TRUE(f.isFinished());
    EXPECT_EQ(failureOf(f), "Benutzername und API-Schlüssel für LanguageTool werden nur über eine sichere "
                            "Verbindung (https) gesendet. Prüfe die Server-URL in den Einstellungen.");
}
