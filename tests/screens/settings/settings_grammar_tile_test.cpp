/*
 * Drives the LanguageTool settings tile from typed text to the one message it shows, with a
 * loopback server in place of the internet. The tile saves its three fields through
 * SettingsService, and a connection test lets LanguageToolService build its request from that
 * saved configuration. A network manager in between logs each intended address, so a test can
 * compare it with what the server received. Time-outs come from timers advanced by hand.
 */
#include "screens/settings/settings_grammar_tile.h"

#include "data/app_database.h"
#include "l10n/app_localizations.h"
#include "models/ai_records.h"
#include "services/proofreading/language_tool_service.h"
#include "services/settings/secure_store.h"
#include "services/settings/settings_service.h"
#include "support/loopback_http.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

/// Sends requests for the public server to the loopback server instead and
/// remembers where every request was meant to go (so the public address is
/// tested without the internet).
class GrammarRedirectingHttp final : public QNetworkAccessManager {
public:
    GrammarRedirectingHttp(QUrl target, QList<QUrl>* meant) : m_target(std::move(target)), m_meant(meant) {}

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* body) override
    {
        m_meant->append(original.url());
        // Only the public host is replaced. Other addresses pass unchanged, which lets the closed
        // port in the outcome table really refuse the connection.
        if (original.url().host() != QUrl(LanguageToolConfig::publicApiUrl()).host())
            return QNetworkAccessManager::createRequest(op, original, body);
        // The copy keeps the headers. Scheme, host and port come from the loopback target and the
        // path from the original, so the server can still check that /v2/check was asked for.
        QNetworkRequest request(original);
        QUrl url = m_target;
        url.setPath(original.url().path());
        request.setUrl(url);
        return QNetworkAccessManager::createRequest(op, request, body);
    }

private:
    QUrl m_target;
    QList<QUrl>* m_meant;
};

QMap<QString, QString> grammarDecodeForm(const QByteArray& body)
{
    QMap<QString, QString> out;
    for (const QByteArray& pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        QByteArray value = pair.mid(eq + 1);
        // Must come before percent decoding. In the other order a literal plus, sent as %2B, would
        // be decoded first and then turned into a space: a%2Bb+c has to give "a+b c".
        value.replace('+', ' ');
        out.insert(QString::fromUtf8(pair.left(eq)), QUrl::fromPercentEncoding(value));
    }
    return out;
}

// Members are destroyed in reverse order, so the service goes before the server, the address list
// and the settings its lambdas reach into. The tile, which was given settings and service, goes
// before all of them.
class GrammarTileTest : public ::testing::Test {
protected:
    GrammarTileTest()
    {
        // Fits the sentence the connection test sends: in "Das ist ein test." twelve characters
        // precede "test", so offset 12 and length 4 mark that word.
        server.answerAll(200, R"({"matches":[{"offset":12,"length":4,"message":"Großschreibung"}]})");
    }
    ~GrammarTileTest() override { tile.reset(); }

    void open()
    {
        tile = std::make_unique<LanguageToolConfigTile>(settings, service);
        tile->show();
    }
    void type(const QString& url, const QString& user, const QString& key)
    {
        tile->urlField()->setText(url);
        tile->userField()->setText(user);
        tile->keyField()->setText(key);
    }
    void runTest() { ASSERT_TRUE(spinUntilFinished(tile->test().future())); }
    QString snackText() const
    {
        SnackBarView* snack = SnackHost::of(tile.get())->current();
        return snack ? snack->message() : QString();
    }

    LoopbackHttpServer server;
    QList<QUrl> meant;
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings{*db, store};
    ManualTimerSource timers;
    LanguageToolService service{[this] { return std::make_unique<GrammarRedirectingHttp>(server.baseUrl(), &meant); },
                                [this] { return settings.getLanguageToolConfig(); }, timers};
    std::unique_ptr<LanguageToolConfigTile> tile;
};

TEST_F(GrammarTileTest, StartsWithTheStoredValuesAndSavesThemTrimmed)
{
    uicheck::ThemeScope look;
    settings.setLanguageToolConfig({"http://lt.local:8081", "pia", "geheim"});
    open();
    EXPECT_EQ(tile->urlField()->text(), "http://lt.local:8081");
    EXPECT_EQ(tile->userField()->text(), "pia");
    EXPECT_EQ(tile->keyField()->text(), "geheim");
    EXPECT_EQ(tile->keyField()->echoMode(), QLineEdit::Password);
    tile->resize(640, 220);
    saveWidgetShot(*tile, "settings_grammar_tile");
    uicheck::expectUiClean(*tile, "settings_grammar_tile");

    type("  http://lt.local:9000/ ", " anna ", " schluessel ");
    tile->saveButton()->click();
    EXPECT_EQ(snackText(), "LanguageTool-Einstellungen gespeichert.");
    EXPECT_EQ(settings.getLanguageToolConfig(),
              (LanguageToolConfig{"http://lt.local:9000/", "anna", "schluessel"}));
    EXPECT_TRUE(server.requests().isEmpty()) << "saving sends nothing";

    // A new tile (the switch turned off and on) shows what was saved, not what was typed.
    tile->urlField()->setText("ungespeichert");
    open();
    EXPECT_EQ(tile->urlField()->text(), "http://lt.local:9000/");
}

// Each row saves what is typed, then tests; the outcome is one message.
TEST_F(GrammarTileTest, ConnectionTestOutcomes)
{
    quint16 closedPort = 0;
    {
        // Takes a free port and gives it up at the end of this block, which leaves a port number
        // where nothing listens.
        LoopbackHttpServer gone;
        closedPort = gone.baseUrl().port();
    }
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    const QString loop = server.baseUrl().toString();
    struct Case {
        const char* name;
        QString url, user, key;
        int status;
        QString meantUrl;  // empty: no request expected
        QString message;
        // True when both user name and key must be in the form, false when neither may be. The
        // single space in the first row trims to empty and so sends no account.
        bool sendsAccount;
    };
    // The rows share one tile, so each also shows that the outcome before it left the tile usable.
    // In the second row the three slashes are saved as typed but dropped from the request address.
    const std::vector<Case> cases{
        {"empty address: the public server", "", " ", "", 200, "https://api.languagetool.org/v2/check",
         "Verbindung erfolgreich.", false},
        {"own server, trailing slashes", " " + loop + "/// ", "pia", " geheim ", 200, loop + "/v2/check",
         "Verbindung erfolgreich.", true},
        {"only slashes", "//", "", "", 200, "",
         "Die Server-URL „//“ ist keine gültige Adresse. Bitte mit http:// oder https:// und dem Servernamen angeben.",
         false},
        {"no scheme", "localhost:8081", "", "", 200, "",
         "Die Server-URL „localhost:8081“ ist keine gültige Adresse. Bitte mit http:// oder https:// und dem "
         "Servernamen angeben.",
         false},
        {"refused account", loop, "pia", "falsch", 401, loop + "/v2/check",
         "Der LanguageTool-Server antwortete mit Status 401.", true},
        {"nobody listening", closed + "/", "", "", 200, closed + "/v2/check",
         "LanguageTool-Server nicht erreichbar (" + closed
             + "). Prüfe die Server-URL in den Einstellungen und deine Internetverbindung.",
         false},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meant.clear();
        // The server's log keeps growing while the address list is cleared per row, so counts are
        // relative: the second row starts at 1 and must end at 2.
        const qsizetype before = server.requests().size();
        server.answerAll(c.status, R"({"matches":[]})");
        type(c.url, c.user, c.key);
        runTest();
        EXPECT_EQ(snackText(), c.message);
        // Holds for the rejected addresses too: "//" ends up in the settings although no request
        // was made.
        EXPECT_EQ(settings.getLanguageToolConfig(),
                  (LanguageToolConfig{c.url.trimmed(), c.user.trimmed(), c.key.trimmed()}))
            << "saved before the test";
        EXPECT_FALSE(tile->isTesting());
        EXPECT_TRUE(tile->testButton()->isEnabled());
        if (c.meantUrl.isEmpty()) {
            EXPECT_TRUE(meant.isEmpty());
            EXPECT_EQ(server.requests().size(), before) << "nothing was sent";
            continue;
        }
        ASSERT_EQ(meant.size(), 1);
        EXPECT_EQ(meant[0].toString(), c.meantUrl);
        if (c.meantUrl.startsWith(closed))
            continue;
        ASSERT_EQ(server.requests().size(), before + 1);
        const RecordedHttpRequest& r = server.requests().last();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/v2/check");
        EXPECT_EQ(r.headers.value("content-type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(r.headers.value("accept"), "application/json");
        const QMap<QString, QString> form = grammarDecodeForm(r.body);
        EXPECT_EQ(form.value("text"), "Das ist ein test.");
        EXPECT_EQ(form.value("language"), "de-DE");
        EXPECT_EQ(form.value("level"), "picky");
        EXPECT_EQ(form.contains("username"), c.sendsAccount);
        EXPECT_EQ(form.contains("apiKey"), c.sendsAccount);
        if (c.sendsAccount) {
            EXPECT_EQ(form.value("username"), c.user.trimmed());
            EXPECT_EQ(form.value("apiKey"), c.key.trimmed());
        }
    }
}

TEST_F(GrammarTileTest, WhileTestingBothButtonsWait)
{
    server.setHandler([](const RecordedHttpRequest&, QTcpSocket*) {});  // never answers
    open();
    type(server.baseUrl().toString(), "", "");
    // Not waited for. The flags below are read before the event loop runs again, so test() must
    // have set them by the time it returns.
    QFuture<void> running = tile->test().future();
    EXPECT_TRUE(tile->isTesting());
    EXPECT_FALSE(tile->testButton()->isEnabled());
    EXPECT_FALSE(tile->saveButton()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    // Closed meanwhile: the time-out that follows finds no tile to report to.
    tile.reset();
    timers.advance(30'000);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(GrammarTileTest, AFailingStoreIsReportedAndNothingIsSent)
{
    // The tile opens while the store still works and only the save fails. The address is
    // reachable, so an empty request log shows that the failed save stopped the test.
    open();
    type(server.baseUrl().toString(), "", "");
    store.setFailing(true);
    runTest();
    EXPECT_TRUE(snackText().startsWith("Fehler: ")) << snackText().toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(GrammarTileAddress, OnlyAbsoluteWebAddressesPass)
{
    const AppLocalizations& t = uiTexts(nullptr);
    for (const char* ok : {"", "   ", "http://127.0.0.1:8081", "https://lt.example/", "HTTP://Host/pfad//"})
        EXPECT_FALSE(languageToolAddressProblem(t, QString::fromUtf8(ok)).has_value()) << ok;
    // QUrl reads localhost:8081 as scheme "localhost" with path "8081", so host and port alone do
    // not pass. The others lack a scheme or a host, use ftp, or have a space in the host name.
    for (const char* bad : {"//", "/v2", "localhost:8081", "ftp://host", "http://", "http://ex ample.org", "lt.local"})
        EXPECT_TRUE(languageToolAddressProblem(t, QString::fromUtf8(bad)).has_value()) << bad;
}

} // namespace
