/*
 * Tests the print service tab in three layers. Pure functions that turn JSON answers into flags,
 * titles and counts are checked with tables. PrintTabRig then runs the tab over a scripted admin
 * service with hand-driven timers, covering loading, saving, switches and failures.
 * PrintTabLuluTest adds a real PodProvider over a fake backend for statistics and webhooks. In the
 * tab tests answers are scripted first, an action is triggered, settle() or pumpUntil lets the
 * events run, and then labels, messages and recorded calls are compared.
 */
#include "screens/admin_console/admin_print_tab.h"

#include "providers/pod_provider.h"
#include "providers/pod_provider_fakes.h"
#include "screens/admin_console/admin_api_console.h"
#include "services/settings/layout_prefs.h"
#include "support/event_wait.h"
#include "support/fake_admin_service.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace print_tab_tests {

using namespace printadmin;

namespace {

// Runs a fixed number of event rounds, because the tab works in chained steps and each answer may
// queue the next one. It does not wait for real time: timeouts depend on ManualTimerSource and
// fire only through advance().
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

Json parse(const char* text) { return Json::parse(text); }

// A missing label yields a text with its name, so a comparison fails with a readable message
// instead of crashing on a null pointer.
QString labelText(QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

/// A tab over the scriptable backend, its timers and layout preferences.
struct PrintTabRig {
    FakeAdminService admin;
    ManualTimerSource timers;
    // prefs is built from timers and therefore has to be declared after it. The tab comes last, so
    // it is destroyed before the service, timers and preferences it points to.
    LayoutPrefs prefs{timers};
    std::unique_ptr<PrintServiceTab> tab;

    // Builds the tab and lets its first load run as far as the scripted answers allow. Script the
    // answers before calling it. env.pod is not set here, which is why Lulu actions in these tests
    // end with not_signed_in. The tab is never shown, so tests ask isHidden() for widgets hidden
    // on their own, not isVisible().
    PrintServiceTab& open()
    {
        AdminConsoleEnv env;
        env.admin = &admin;
        env.prefs = &prefs;
        env.timers = &timers;
        tab = std::make_unique<PrintServiceTab>(env);
        tab->resize(900, 800);
        settle();
        return *tab;
    }
    template <class W>
    W* find(const QString& name)
    {
        return tab->findChild<W*>(name);
    }
    // Needs at least one earlier save, because last() on an empty list is not allowed.
    QVariantMap lastLuluSave() const { return admin.callsOf(QStringLiteral("setLuluConfig")).last().params; }
};

}  // namespace

// --- reading the backend's answers ---------------------------------------------

TEST(PrintTabRules, LuluStatusTakesOnlyExactFlags)
{
    struct Case {
        const char* status;
        bool configured, sandbox, payment;
        double percent, fixed;
        bool hasDate;
    };
    // Only real JSON booleans count. The text "false" does not switch the sandbox off and the
    // number 1 does not require payment. A missing, null or mistyped sandbox stays on, so an
    // unclear answer never reads as live operation; every other flag falls back to off. A date
    // that cannot be parsed, or is no text, is left unset.
    const Case cases[] = {
        {"{}", false, true, false, 0, 0, false},
        {R"({"configured":true,"sandbox":false,"require_payment":true,"margin_percent":12,"margin_fixed":1.5,
             "updated_at":"2025-03-05T09:07:00Z"})",
         true, false, true, 12, 1.5, true},
        {R"({"configured":"true","sandbox":"false","require_payment":1,"updated_at":"gestern"})", false, true, false, 0,
         0, false},
        {R"({"sandbox":null,"updated_at":12})", false, true, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const LuluStatus s = readLuluStatus(parse(c.status));
        EXPECT_EQ(s.configured, c.configured);
        EXPECT_EQ(s.sandbox, c.sandbox);
        EXPECT_EQ(s.requirePayment, c.payment);
        EXPECT_DOUBLE_EQ(s.marginPercent, c.percent);
        EXPECT_DOUBLE_EQ(s.marginFixed, c.fixed);
        EXPECT_EQ(s.updatedAt.has_value(), c.hasDate);
    }
}

TEST(PrintTabRules, ActiveServicesDefaultOnExceptPeecho)
{
    using Map = QMap<QString, bool>;
    using List = QList<std::pair<QString, bool>>;
    const List allDefault = {{"lulu", true}, {"expresta", true}, {"epubli", true}, {"peecho", false}};
    EXPECT_EQ(activeServices(Map()), allDefault);
    const List luluOff = {{"lulu", false}, {"expresta", true}, {"epubli", true}, {"peecho", false}};
    EXPECT_EQ(activeServices(Map{{"lulu", false}}), luluOff);
    const List flipped = {{"lulu", true}, {"expresta", false}, {"epubli", true}, {"peecho", true}};
    // The result always has these four services in this order. Entries of the map override the
    // defaults, and a name outside the list, such as other, is dropped.
    EXPECT_EQ(activeServices(Map{{"peecho", true}, {"expresta", false}, {"other", true}}), flipped);
}

TEST(PrintTabRules, NumbersAndCredentials)
{
    EXPECT_EQ(trimNum(12), "12");
    EXPECT_EQ(trimNum(1.5), "1.5");
    // Zero becomes an empty field, and an empty field reads back as 0 below, so the pair survives
    // a round trip.
    EXPECT_EQ(trimNum(0), "");
    EXPECT_EQ(trimNum(2.25), "2.25");
    // Comma and point both work as decimal mark and outer blanks are ignored. Text that is no
    // number gives 0, while a negative number passes through unchanged.
    const std::pair<const char*, double> markups[] = {{"2,5", 2.5}, {" 3.75 ", 3.75}, {"abc", 0}, {"", 0}, {"-1", -1}};
    for (const auto& [text, value] : markups)
        EXPECT_DOUBLE_EQ(markupFromText(QString::fromUtf8(text)), value) << text;
    EXPECT_EQ(credential("  key  "), std::optional<QString>("key"));
    // A blank field gives nullopt rather than an empty text, so that saving can tell "leave the
    // stored value" from a new one.
    EXPECT_EQ(credential("   "), std::nullopt);
    EXPECT_EQ(credential(""), std::nullopt);
}

TEST(PrintTabRules, DateTimeIsLocalDayAndMinute)
{
    // Europe/Berlin in the test environment: 08:07 UTC is 09:07 in winter.
    EXPECT_EQ(fmtDateTime(Json("2025-03-05T08:07:00Z")), "05.03.2025 09:07");
    // Text without a date, a null and a number all give an empty text, so callers can drop the
    // part from a line without a check of the type.
    EXPECT_EQ(fmtDateTime(Json("kein Datum")), "");
    EXPECT_EQ(fmtDateTime(Json()), "");
    EXPECT_EQ(fmtDateTime(Json(5)), "");
}

TEST(PrintTabRules, StatisticsEntriesSortedByCount)
{
    using Pairs = QList<std::pair<QString, qint64>>;
    const Pairs three = {{"UNPAID", 5}, {"SHIPPED", 3}};
    // The highest count comes first, whatever the order of the answer, and the entry without a
    // status is dropped together with its count of 2.
    EXPECT_EQ(statusCounts(parse(R"([{"status":"SHIPPED","count":3},{"status":"UNPAID","count":5},{"count":2}])")),
              three);
    // The list may also come under results. Counts are whole numbers, with the fraction cut off:
    // 3.9 gives 3, not 4.
    EXPECT_EQ(statusCounts(parse(R"({"results":[{"status":"SHIPPED","count":3.9}]})")), (Pairs{{"SHIPPED", 3}}));
    // A single object with a status is read as a list of one; without a count it is kept with 0.
    EXPECT_EQ(statusCounts(parse(R"({"status":"PAID","count":4})")), (Pairs{{"PAID", 4}}));
    EXPECT_EQ(statusCounts(parse(R"({"status":"PAID"})")), (Pairs{{"PAID", 0}}));
    EXPECT_TRUE(statusCounts(parse("[]")).isEmpty());
    EXPECT_TRUE(statusCounts(parse("7")).isEmpty());
}

TEST(PrintTabRules, RecentJobsTitleAndSubtitle)
{
    // The status may be an object with a name or plain text, and both forms must give the same
    // kind of title. The trailing 5 is no object and is skipped, which leaves two jobs.
    const auto jobs = resultObjects(parse(R"({"results":[
        {"id":17,"status":{"name":"SHIPPED"},"costs":{"total_cost_incl_tax":"12.40","currency":"EUR"},
         "date_created":"2025-03-05T08:07:00Z","external_id":"B-1","contact_email":"a@b.de"},
        {"id":18,"status":"CREATED","date_created":"2025-03-05T08:07:00Z"}, 5]})"));
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 2);
    EXPECT_EQ(jobTitle((*jobs)[0]), "Auftrag 17 · SHIPPED · 12.40 EUR");
    EXPECT_EQ(jobSubtitle((*jobs)[0]), "05.03.2025 09:07 · Referenz B-1 · a@b.de");
    // Parts without a value vanish along with their separator, so the second job shows neither
    // costs nor reference nor contact.
    EXPECT_EQ(jobTitle((*jobs)[1]), "Auftrag 18 · CREATED");
    EXPECT_EQ(jobSubtitle((*jobs)[1]), "05.03.2025 09:07");
    // A bare array has no results member. That is reported as nullopt, which differs from an empty
    // list of jobs.
    EXPECT_EQ(resultObjects(parse("[1]")), std::nullopt);
}

TEST(PrintTabRules, WebhookMatchesTheExactTarget)
{
    const QString target = QStringLiteral("https://backend.example/functions/v1/lulu-webhook");
    // The answer is a std::string because the target address is spliced in at run time. Each raw
    // literal ends right after the opening quote of the url value, and the next one starts with
    // its closing quote.
    struct Case {
        std::string answer;
        const char* state;
    };
    const std::string url = target.toStdString();
    // The address must match character by character: one extra slash makes the webhook missing. A
    // match without is_active counts as active, and one active match outweighs an inactive one
    // before it. A bare array is not searched, so it gives missing even with the right address.
    const Case cases[] = {
        {R"({"results":[{"url":")" + url + R"(","is_active":true}]})", "active"},
        {R"({"results":[{"url":")" + url + R"("}]})", "active"},
        {R"({"results":[{"url":")" + url + R"(","is_active":false}]})", "inactive"},
        {R"({"results":[{"url":")" + url + R"(/","is_active":true}]})", "missing"},
        {R"({"results":[{"url":")" + url + R"(","is_active":false},{"url":")" + url + R"(","is_active":true}]})",
         "active"},
        {R"({"results":[]})", "missing"},
        {R"([{"url":")" + url + R"("}])", "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(webhookState(Json::parse(c.answer), target), c.state);
    }
}

TEST(PrintTabRules, WebhookSubmissionRows)
{
    const Json full = parse(R"({"is_success":true,"payload":{"data":{"id":9,"status":{"name":"SHIPPED"}}},
        "topic":"PRINT_JOB_STATUS_CHANGED","date_created":"2025-03-05T08:07:00Z","response_code":200,"attempts":2})");
    // The job number and status come from the nested payload; when that is absent, the title
    // shrinks to the topic alone.
    EXPECT_EQ(submissionTitle(full), "Auftrag 9 · SHIPPED · PRINT_JOB_STATUS_CHANGED");
    EXPECT_EQ(submissionSubtitle(full), "05.03.2025 09:07 · HTTP 200 · 2 Versuch(e)");
    const Json bare = parse(R"({"topic":"PRINT_JOB_STATUS_CHANGED","date_created":"2025-03-05T08:07:00Z"})");
    EXPECT_EQ(submissionTitle(bare), "PRINT_JOB_STATUS_CHANGED");
    // A missing response code shows as a dash, but a missing number of attempts is taken as 1.
    EXPECT_EQ(submissionSubtitle(bare), "05.03.2025 09:07 · HTTP – · 1 Versuch(e)");
}

TEST(PrintTabRules, GoLiveCountsExactTruthsOnly)
{
    // The first argument earns a point when true, the second when false, the third only when it
    // holds true, and the last adds the ticks: 1 + 1 + 1 + 2 = 5. In the next line the sandbox is
    // on and the third value unknown, which leaves 1.
    EXPECT_EQ(goLiveDone(true, false, true, 2), 5);
    EXPECT_EQ(goLiveDone(true, true, std::nullopt, 0), 1);
    EXPECT_EQ(goLiveDone(false, true, false, 4), 4);
}

TEST(PrintTabRules, OrderRows)
{
    EXPECT_EQ(amountText(24.9), "24,90");
    // Decimal comma and two places, but no separator for thousands.
    EXPECT_EQ(amountText(1234.5), "1234,50");
    EXPECT_EQ(amountText(12), "12,00");
    struct Case {
        const char* order;
        OrderLook look;
    };
    // An empty status and a missing one are different cases: the empty one is waiting, the missing
    // one counts as printing. Printing is also the result for a status outside the shipped and
    // failed groups, such as IN_PRODUCTION.
    const Case looks[] = {{R"({"status":"DELIVERED"})", OrderLook::shipped},
                          {R"({"status":"SHIPPED"})", OrderLook::shipped},
                          {R"({"status":"CANCELED"})", OrderLook::failed},
                          {R"({"status":"REJECTED"})", OrderLook::failed},
                          {R"({"status":"ERROR"})", OrderLook::failed},
                          {R"({"status":""})", OrderLook::waiting},
                          {R"({})", OrderLook::printing},
                          {R"({"status":"IN_PRODUCTION"})", OrderLook::printing}};
    for (const Case& c : looks)
        EXPECT_EQ(orderLook(parse(c.order)), c.look) << c.order;

    const Json paid = parse(R"({"title":"Mia","provider":"lulu","provider_order_id":"777","email":"m@x.de",
        "status":"SHIPPED","status_message":"unterwegs","paid_amount":12,"paid_currency":"EUR","paypal_capture_id":"CAP1"})");
    // Without a quantity the order counts as one copy.
    EXPECT_EQ(orderTitle(paid), "Mia · 1× · lulu #777");
    EXPECT_EQ(orderSubtitle(paid), "m@x.de · SHIPPED – unterwegs · bezahlt 12,00 EUR (PayPal CAP1)");
    const Json unpaid = parse(R"({"title":"Tom","quantity":3,"status":"","status_message":"","paypal_capture_id":"C"})");
    EXPECT_EQ(orderTitle(unpaid), "Tom · 3× ·  #");
    // The capture id alone does not make an order paid: without paid_amount the payment part is
    // left out. A missing e-mail gets the no-account text, and a missing provider leaves a gap in
    // the title.
    EXPECT_EQ(orderSubtitle(unpaid), "– (kein Konto) · noch kein Status");
}

// --- the tab over the scriptable backend ---------------------------------------

TEST(PrintTabScreen, LoadsEveryStatusInOrderAndShowsThePages)
{
    PrintTabRig rig;
    rig.admin.luluStatus_.setDefault(parse(
        R"({"configured":true,"sandbox":true,"margin_percent":12,"margin_fixed":1.5,"updated_at":"2025-03-05T08:07:00Z"})"));
    rig.admin.exprestaStatus_.setDefault(parse(R"({"configured":true,"sandbox":false})"));
    rig.admin.paypalStatus_.setDefault(parse(R"({"sandbox":false,"live_configured":true})"));
    rig.admin.podActiveServices_.setDefault(QMap<QString, bool>{{"lulu", false}});
    PrintServiceTab& tab = rig.open();

    // The order matters as much as the content: each status is requested after the one before it
    // has been dealt with, and the active services come last.
    EXPECT_EQ(rig.admin.methods(), (QStringList{"luluStatus", "exprestaStatus", "peechoStatus", "paypalStatus",
                                                "podActiveServices"}));
    EXPECT_FALSE(tab.isLoading());
    EXPECT_EQ(rig.find<QLineEdit>("markupPercent")->text(), "12");
    EXPECT_EQ(rig.find<QLineEdit>("markupFixed")->text(), "1.5");
    EXPECT_TRUE(labelText(&tab, "luluStatusCard.title").endsWith("Lulu ist eingerichtet"));
    // The card shows just the day of the last change, although the answer carries a time as well.
    EXPECT_EQ(labelText(&tab, "luluStatusCard.subtitle"), "Testmodus (Sandbox) · zuletzt geändert 05.03.2025");
    EXPECT_EQ(labelText(&tab, "exprestaStatusCard.subtitle"), "Produktivmodus");
    // No Peecho answer was scripted, so its card shows the state before setup.
    EXPECT_TRUE(labelText(&tab, "peechoStatusCard.title").endsWith("Peecho ist noch nicht eingerichtet"));
    EXPECT_EQ(labelText(&tab, "paypalCard.title"), "PayPal läuft live – Kunden zahlen echtes Geld");
    EXPECT_EQ(labelText(&tab, "serviceState.lulu"), "Inaktiv");
    EXPECT_EQ(labelText(&tab, "serviceState.expresta"), "Aktiv");
    EXPECT_EQ(labelText(&tab, "serviceState.epubli"), "Aktiv");
    // Peecho is off by its own default, while Lulu is off because the stored map says so.
    EXPECT_EQ(labelText(&tab, "serviceState.peecho"), "Inaktiv");
    EXPECT_TRUE(tab.luluConsole()->findChild<QWidget*>("apiConsoleHint")->isHidden());
    EXPECT_TRUE(tab.exprestaConsole()->findChild<QWidget*>("apiConsoleHint")->isHidden());
    // Credentials never come back: the fields start empty, the labels say a value is stored.
    EXPECT_TRUE(rig.find<QLineEdit>("luluClientKey")->text().isEmpty());
    EXPECT_EQ(rig.find<QLineEdit>("luluClientSecret")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(rig.find<QLineEdit>("exprestaPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(rig.find<QLineEdit>("paypalLiveSecret")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(rig.find<QLineEdit>("peechoSecret")->echoMode(), QLineEdit::Password);
    // This label has no object name to look for, so all labels are searched for the text.
    bool labelled = false;
    for (QLabel* label : tab.findChildren<QLabel*>())
        labelled |= label->text() == "Client-Secret (gesetzt – leer = behalten)";
    EXPECT_TRUE(labelled);
}

// The first request decides whether the tab can be shown at all: if it fails, the error view
// appears and the later requests are never sent.
TEST(PrintTabScreen, LuluTimeoutShowsTheErrorViewAndAsksNothingElse)
{
    PrintTabRig rig;
    rig.admin.luluStatus_.pushHold();
    PrintServiceTab& tab = rig.open();
    EXPECT_TRUE(tab.isLoading());
    // The limit is 15 seconds. One millisecond before it the tab still waits, and the last one
    // ends the wait, without the test spending real time.
    rig.timers.advance(14'999);
    settle();
    EXPECT_TRUE(tab.isLoading());
    rig.timers.advance(1);
    settle();
    EXPECT_FALSE(tab.isLoading());
    ASSERT_TRUE(tab.loadError());
    EXPECT_TRUE(labelText(&tab, "printTabError").startsWith("Status konnte nicht geladen werden: "));
    EXPECT_EQ(rig.admin.methods(), QStringList{"luluStatus"});
    // A late answer changes nothing; "Aktualisieren" loads again.
    rig.admin.luluStatus_.releaseHeld(parse(R"({"configured":true})"));
    settle();
    EXPECT_TRUE(tab.loadError());
    rig.find<QPushButton>("printTabRetry")->click();
    settle();
    EXPECT_FALSE(tab.loadError());
    // The services request is the final step of the chain, so one call proves that the retry ran
    // through to the end.
    EXPECT_EQ(rig.admin.count("podActiveServices"), 1);
}

TEST(PrintTabScreen, LaterStepsFailSilentlyAndTheNextStillRuns)
{
    PrintTabRig rig;
    rig.admin.luluStatus_.setDefault(parse(R"({"configured":true})"));
    rig.admin.exprestaStatus_.pushHold();
    rig.admin.peechoStatus_.pushFailure("kaputt");
    rig.admin.paypalStatus_.setDefault(parse(R"({"sandbox_configured":true})"));
    PrintServiceTab& tab = rig.open();
    // The content appears as soon as Lulu has answered, even though the Expresta request is still
    // open.
    EXPECT_FALSE(tab.isLoading());
    EXPECT_EQ(rig.admin.methods(), (QStringList{"luluStatus", "exprestaStatus"}));
    // Each step has its own time limit. Once this one expires, the chain goes on, passes over the
    // failed Peecho request and reaches the last two steps.
    rig.timers.advance(15'000);
    settle();
    EXPECT_EQ(rig.admin.methods(), (QStringList{"luluStatus", "exprestaStatus", "peechoStatus", "paypalStatus",
                                                "podActiveServices"}));
    EXPECT_FALSE(tab.loadError());
    EXPECT_TRUE(labelText(&tab, "exprestaStatusCard.title").endsWith("Expresta ist noch nicht eingerichtet"));
    EXPECT_EQ(labelText(&tab, "paypalCard.subtitle"), "Zugangsdaten für dieses Konto sind hinterlegt.");
    // Failures in the later steps leave no message; the cards just show the service as not set up.
    EXPECT_TRUE(tab.lastMessage().first.isEmpty());
}

TEST(PrintTabScreen, SaveSendsTrimmedCredentialsAndMarkups)
{
    struct Case {
        const char *key, *secret, *percent, *fixed;
        QVariant wantKey, wantSecret;
        double wantPercent, wantFixed;
    };
    // An invalid QVariant stands for a credential that was left blank. The rows cover both fields
    // filled, both blank with unusable numbers, and a key without a secret.
    const Case cases[] = {
        {" ck ", " cs ", "2,5", "1.5", QString("ck"), QString("cs"), 2.5, 1.5},
        {"", "   ", "abc", "", QVariant(), QVariant(), 0, 0},
        {"nur-key", "", "10", "0,99", QString("nur-key"), QVariant(), 10, 0.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PrintTabRig rig;
        rig.admin.luluStatus_.setDefault(parse(R"({"configured":true,"sandbox":false,"require_payment":true})"));
        PrintServiceTab& tab = rig.open();
        rig.find<QLineEdit>("luluClientKey")->setText(c.key);
        rig.find<QLineEdit>("luluClientSecret")->setText(c.secret);
        rig.find<QLineEdit>("markupPercent")->setText(c.percent);
        rig.find<QLineEdit>("markupFixed")->setText(c.fixed);
        rig.find<QPushButton>("luluSave")->click();
        settle();
        // A const map returns an invalid value for an absent key instead of inserting one, so the
        // checks below cannot alter what was recorded.
        const QVariantMap sent = rig.lastLuluSave();
        EXPECT_EQ(sent["clientKey"], c.wantKey);
        EXPECT_EQ(sent["clientSecret"], c.wantSecret);
        EXPECT_DOUBLE_EQ(sent["marginPercent"].toDouble(), c.wantPercent);
        EXPECT_DOUBLE_EQ(sent["marginFixed"].toDouble(), c.wantFixed);
        EXPECT_TRUE(sent["marginPercent"].isValid());
        // Nobody touched these two switches. The save carries the values from the loaded status
        // along with the typed ones.
        EXPECT_EQ(sent["requirePayment"], true);
        EXPECT_EQ(sent["sandbox"], false);
        // Saved: the fields are emptied, a message shows and everything loads again.
        EXPECT_TRUE(rig.find<QLineEdit>("luluClientKey")->text().isEmpty());
        EXPECT_TRUE(rig.find<QLineEdit>("luluClientSecret")->text().isEmpty());
        EXPECT_EQ(tab.lastMessage(), std::make_pair(QString("Druckdienst-Konfiguration gespeichert."), QString("success")));
        // One request from opening and one from the reload after the save.
        EXPECT_EQ(rig.admin.count("luluStatus"), 2);
    }
}

TEST(PrintTabScreen, RefusedOrFailedSaveKeepsTheTypedValues)
{
    PrintTabRig rig;
    // The queued results are used up in order: the first click is refused with false, the second
    // meets an exception. A refusal gets the fixed permission text, an exception its own message.
    rig.admin.setLuluConfig_.push(false);
    rig.admin.setLuluConfig_.pushFailure("Netzwerk weg");
    rig.admin.setExprestaConfig_.push(false);
    PrintServiceTab& tab = rig.open();
    rig.find<QLineEdit>("luluClientKey")->setText("geheim");
    rig.find<QPushButton>("luluSave")->click();
    settle();
    EXPECT_EQ(tab.lastMessage().first, "Speichern fehlgeschlagen (keine Berechtigung?).");
    EXPECT_EQ(rig.find<QLineEdit>("luluClientKey")->text(), "geheim");
    rig.find<QPushButton>("luluSave")->click();
    settle();
    EXPECT_EQ(tab.lastMessage(), std::make_pair(QString("Netzwerk weg"), QString("error")));
    EXPECT_EQ(rig.find<QLineEdit>("luluClientKey")->text(), "geheim");
    // The button has to come back after a failure, or the user could not try again without
    // reopening the tab.
    EXPECT_TRUE(rig.find<QPushButton>("luluSave")->isEnabled());
    // Still the request from opening: a failed save must not reload.
    EXPECT_EQ(rig.admin.count("luluStatus"), 1);

    rig.find<QLineEdit>("exprestaEmail")->setText(" a@b.de ");
    rig.find<QPushButton>("exprestaSave")->click();
    settle();
    EXPECT_EQ(tab.lastMessage().first, "Speichern fehlgeschlagen (keine Berechtigung?).");
    const QVariantMap sent = rig.admin.callsOf("setExprestaConfig").last().params;
    // Trimming applies to the value sent, while the field keeps exactly what was typed, blanks
    // included, as the last check shows.
    EXPECT_EQ(sent["email"], "a@b.de");
    EXPECT_EQ(sent["password"], "");
    EXPECT_EQ(rig.find<QLineEdit>("exprestaEmail")->text(), " a@b.de ");
}

TEST(PrintTabScreen, SwitchesSaveOneFlagThenReload)
{
    struct Case {
        const char* name;
        bool wantPayment, wantSandbox;
        const char* message;
    };
    // The stored status names neither flag, so payment starts off and sandbox on. A click flips
    // its own flag and sends the other one unchanged: requirePayment gives true and true,
    // luluSandbox gives false and false.
    const Case cases[] = {
        {"requirePayment", true, true, "Gespeichert."},
        {"luluSandbox", false, false, "Sandbox-Modus aus – Bestellungen gehen an "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintTabRig rig;
        rig.admin.luluStatus_.setDefault(parse(R"({"configured":true,"margin_percent":7})"));
        PrintServiceTab& tab = rig.open();
        // Typed but not saved. These values show that a switch neither sends the open fields nor
        // treats all of them alike on the reload.
        rig.find<QLineEdit>("markupPercent")->setText("99");
        rig.find<QLineEdit>("luluClientKey")->setText("typed");
        rig.find<QCheckBox>(c.name)->click();
        settle();
        const QVariantMap sent = rig.lastLuluSave();
        EXPECT_EQ(sent["requirePayment"], c.wantPayment);
        EXPECT_EQ(sent["sandbox"], c.wantSandbox);
        // Credentials and markups must be left out altogether, so that a switch cannot store
        // half-typed input.
        for (const char* absent : {"clientKey", "clientSecret", "marginPercent", "marginFixed"})
            EXPECT_FALSE(sent[absent].isValid()) << absent;
        EXPECT_TRUE(tab.lastMessage().first.startsWith(c.message)) << tab.lastMessage().first.toStdString();
        // The reload puts the stored mark-up back; the typed key stays.
        EXPECT_EQ(rig.admin.count("luluStatus"), 2);
        EXPECT_EQ(rig.find<QLineEdit>("markupPercent")->text(), "7");
        EXPECT_EQ(rig.find<QLineEdit>("luluClientKey")->text(), "typed");
        EXPECT_TRUE(rig.find<QCheckBox>(c.name)->isEnabled());
    }
}

TEST(PrintTabScreen, ServiceSwitchRevertsOnRefusalAndOnFailure)
{
    PrintTabRig rig;
    // Two scripted outcomes for three clicks: refusal, exception, and after that the fake's normal
    // answer, which accepts the change.
    rig.admin.setPodServiceActive_.push(false);
    rig.admin.setPodServiceActive_.pushFailure("boom");
    PrintServiceTab& tab = rig.open();
    auto* peecho = rig.find<QCheckBox>("serviceSwitch.peecho");
    ASSERT_FALSE(peecho->isChecked());
    peecho->click();
    // Checked before any event runs: the switch takes effect at once and is taken back only when
    // the answer is negative.
    EXPECT_TRUE(tab.serviceActive("peecho"));
    settle();
    EXPECT_FALSE(tab.serviceActive("peecho"));
    EXPECT_FALSE(peecho->isChecked());
    EXPECT_EQ(tab.lastMessage(), std::make_pair(QString("Konnte den Dienst nicht umschalten"), QString("error")));

    auto* lulu = rig.find<QCheckBox>("serviceSwitch.lulu");
    // Lulu starts active, so this click turns it off. The exception puts it back on, including the
    // state label.
    lulu->click();
    settle();
    EXPECT_TRUE(tab.serviceActive("lulu"));
    EXPECT_TRUE(lulu->isChecked());
    EXPECT_EQ(labelText(&tab, "serviceState.lulu"), "Aktiv");

    lulu->click();
    settle();
    EXPECT_FALSE(tab.serviceActive("lulu"));
    EXPECT_EQ(labelText(&tab, "serviceState.lulu"), "Inaktiv");
    const auto calls = rig.admin.callsOf("setPodServiceActive");
    ASSERT_EQ(calls.size(), 3);
    // All three clicks reached the service, the reverted ones too; the last belongs to the
    // successful Lulu click.
    EXPECT_EQ(calls[2].params["service"], "lulu");
}

TEST(PrintTabScreen, SubTabIsStoredAndKeptOverReloads)
{
    PrintTabRig rig;
    // Preferences store the page as a fraction, so the number need not be whole: 2.4 opens page 2.
    rig.prefs.setFraction("adminConsole.tab.print", 2.4);
    PrintServiceTab& tab = rig.open();
    EXPECT_EQ(tab.subTabs()->currentIndex(), 2);
    tab.subTabs()->setCurrentIndex(1);
    // Saving this switch reloads the tab's data, which must not throw the user back to another
    // page.
    rig.find<QCheckBox>("requirePayment")->click();
    settle();
    EXPECT_EQ(tab.subTabs()->currentIndex(), 1);
    // The fallback of -1 is no valid page, so a value that was never stored would be noticed.
    EXPECT_DOUBLE_EQ(rig.prefs.fraction("adminConsole.tab.print", -1), 1);
    EXPECT_EQ(tab.subTabs()->tabText(0), "Allgemein");
}

TEST(PrintTabScreen, ConnectionTestsWithoutBackendClientFail)
{
    PrintTabRig rig;
    rig.admin.luluStatus_.setDefault(parse(R"({"configured":true})"));
    rig.admin.testPaypal_.pushFailure("not_available");
    PrintServiceTab& tab = rig.open();
    // The Lulu test goes through the print layer, which this rig does not provide, while the
    // PayPal test asks the admin service and can therefore be scripted.
    rig.find<QPushButton>("luluTest")->click();
    settle();
    EXPECT_EQ(tab.lastMessage(), std::make_pair(QString("Verbindung fehlgeschlagen: not_signed_in"), QString("error")));
    EXPECT_TRUE(rig.find<QPushButton>("luluTest")->isEnabled());
    rig.find<QPushButton>("paypalTest")->click();
    settle();
    EXPECT_EQ(tab.lastMessage().first, "Verbindung fehlgeschlagen: not_available");
    // The single scripted failure is used up, so the same button now succeeds.
    rig.find<QPushButton>("paypalTest")->click();
    settle();
    EXPECT_EQ(tab.lastMessage().first, "Verbindung erfolgreich – die hinterlegten Zugangsdaten sind gültig.");
    // Expresta without stored credentials: the test waits for a save.
    EXPECT_FALSE(rig.find<QPushButton>("exprestaTest")->isEnabled());
    // The disabled button explains itself: its own text says what has to be done first.
    EXPECT_EQ(rig.find<QPushButton>("exprestaTest")->text(),
              "Zuerst die Zugangsdaten speichern, dann die Verbindung testen.");
}

TEST(PrintTabScreen, PaypalAndPeechoSendOnlyWhatWasTyped)
{
    PrintTabRig rig;
    // The answer does not mention sandbox, which counts as on, and only the sandbox account has
    // credentials.
    rig.admin.paypalStatus_.setDefault(parse(R"({"sandbox_configured":true})"));
    PrintServiceTab& tab = rig.open();
    EXPECT_EQ(rig.find<QWidget>("paypalCard")->property("look").toString(), "sandbox");
    // The switch redraws the card at once for the other account but sends nothing until the save.
    // Since no live credentials are stored, the card turns into a warning.
    rig.find<QCheckBox>("paypalSandbox")->click();
    EXPECT_EQ(rig.find<QWidget>("paypalCard")->property("look").toString(), "warning");
    EXPECT_EQ(labelText(&tab, "paypalCard.subtitle"),
              "Für dieses Konto fehlen Client-ID und Secret – Kunden können nicht bezahlen.");
    EXPECT_EQ(rig.admin.count("setPaypalConfig"), 0);
    rig.find<QLineEdit>("paypalLiveSecret")->setText("  live-secret ");
    rig.find<QLineEdit>("paypalSandboxId")->setText("   ");
    rig.find<QPushButton>("paypalSave")->click();
    settle();
    // All four credentials travel in one call. Only the typed one carries a value, trimmed; the
    // field holding just blanks is treated like an untouched one.
    const QVariantMap paypal = rig.admin.callsOf("setPaypalConfig").last().params;
    EXPECT_EQ(paypal["sandbox"], false);
    EXPECT_EQ(paypal["liveSecret"], "live-secret");
    EXPECT_EQ(paypal["sandboxClientId"], "");
    EXPECT_EQ(paypal["sandboxSecret"], "");
    EXPECT_EQ(paypal["liveClientId"], "");
    EXPECT_TRUE(rig.find<QLineEdit>("paypalSandboxId")->text().isEmpty());
    EXPECT_EQ(tab.lastMessage().first, "PayPal-Einstellungen gespeichert");
    // The reload shows the backend's switch position again.
    EXPECT_TRUE(rig.find<QCheckBox>("paypalSandbox")->isChecked());

    rig.find<QLineEdit>("peechoKey")->setText(" merchant ");
    rig.find<QPushButton>("peechoSave")->click();
    settle();
    const QVariantMap peecho = rig.admin.callsOf("setPeechoConfig").last().params;
    EXPECT_EQ(peecho["apiKey"], "merchant");
    EXPECT_EQ(peecho["secret"], "");
    EXPECT_EQ(peecho["sandbox"], true);
    EXPECT_EQ(tab.lastMessage().first, "Peecho-Zugangsdaten gespeichert");

    rig.find<QPushButton>("peechoWebhookCopy")->click();
    // The copy happens inside the click, so there is no need to run events first.
    EXPECT_EQ(QApplication::clipboard()->text(), labelText(&tab, "peechoWebhookAddress"));
    // An empty address is accepted as well, because this rig sets no backend URL, unlike
    // PrintTabLuluTest.
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith("/functions/v1/peecho-webhook")
                || QApplication::clipboard()->text().isEmpty());
}

TEST(PrintTabScreen, ServerOrdersLoadOnRequest)
{
    PrintTabRig rig;
    // One result for each of the three clicks below: an empty list, an exception and a list with
    // one order.
    rig.admin.listPodOrders_.push({});
    rig.admin.listPodOrders_.pushFailure("offline");
    rig.admin.listPodOrders_.push({parse(R"({"title":"Mia","provider":"lulu","provider_order_id":"777"})")});
    PrintServiceTab& tab = rig.open();
    // Opening the tab does not fetch the orders; the button text changes from loading to
    // refreshing after the first answer.
    EXPECT_EQ(rig.admin.count("listPodOrders"), 0);
    auto* load = rig.find<QPushButton>("ordersLoad");
    EXPECT_EQ(load->text(), "Laden");
    load->click();
    settle();
    // The optional separates "never loaded" from "loaded and empty", which the page presents
    // differently.
    ASSERT_TRUE(tab.ordersForTest());
    EXPECT_TRUE(tab.ordersForTest()->isEmpty());
    EXPECT_EQ(load->text(), "Aktualisieren");
    bool emptyShown = false;
    for (QLabel* label : rig.find<QWidget>("ordersBody")->findChildren<QLabel*>())
        emptyShown |= label->text() == "Noch keine Aufträge registriert.";
    EXPECT_TRUE(emptyShown);
    load->click();
    settle();
    EXPECT_EQ(tab.lastMessage().first, "Aufträge konnten nicht geladen werden: offline");
    // A failed refresh keeps the list from the last good load, here the empty one.
    EXPECT_TRUE(tab.ordersForTest()->isEmpty());
    load->click();
    settle();
    ASSERT_EQ(tab.ordersForTest()->size(), 1);
    rig.find<QPushButton>("orderCopy")->click();
    // The copied text is the provider's order number alone, without provider name or title.
    EXPECT_EQ(QApplication::clipboard()->text(), "777");
    EXPECT_EQ(tab.lastMessage(), std::make_pair(QString("Kopiert."), QString("info")));
}

TEST(PrintTabScreen, GoLiveChecklistCountsAndStoresTicks)
{
    PrintTabRig rig;
    // Ticks live in the preferences under lulu.golive. plus a name. Set before open(), this one is
    // read when the tab is built.
    rig.prefs.setFlag("lulu.golive.proof", true);
    rig.admin.luluStatus_.setDefault(parse(R"({"configured":true,"sandbox":false})"));
    PrintServiceTab& tab = rig.open();
    // Three points: configured, sandbox off and the stored tick. The webhook has not been checked
    // yet and gives none.
    EXPECT_EQ(labelText(&tab, "goLiveHeading"), "Go-live-Checkliste (3 von 7)");
    rig.find<QCheckBox>("goLive.payment")->click();
    // The tick is stored within the click itself; there is no save button and no wait.
    EXPECT_TRUE(rig.prefs.flag("lulu.golive.payment", false));
    EXPECT_EQ(labelText(&tab, "goLiveHeading"), "Go-live-Checkliste (4 von 7)");
    // Without a backend client the checks fail: the webhook state is forgotten.
    rig.find<QPushButton>("webhookCheck")->click();
    settle();
    EXPECT_EQ(tab.webhookStateForTest(), std::nullopt);
    EXPECT_EQ(tab.lastMessage().first, "Webhook-Prüfung fehlgeschlagen: not_signed_in");
    rig.find<QPushButton>("luluStatsLoad")->click();
    settle();
    EXPECT_EQ(tab.lastMessage().first, "Statistik konnte nicht geladen werden: not_signed_in");
    // After a failed request the counts stay unset instead of becoming an empty list, so no
    // statistics appear that were never received.
    EXPECT_EQ(tab.statusCountsForTest(), std::nullopt);
}

TEST(PrintTabScreen, Shots)
{
    uicheck::ThemeScope look;
    PrintTabRig rig;
    rig.prefs.setFlag("lulu.golive.payment", true);
    rig.admin.luluStatus_.setDefault(parse(
        R"({"configured":true,"sandbox":true,"margin_percent":12,"margin_fixed":1.5,"updated_at":"2025-03-05T08:07:00Z"})"));
    rig.admin.paypalStatus_.setDefault(parse(R"({"sandbox_configured":true})"));
    // One paid order with every detail and one with little more than a title, so the picture
    // covers both row layouts.
    rig.admin.listPodOrders_.push({parse(R"({"title":"Mias Reise","quantity":2,"provider":"lulu","provider_order_id":"777",
        "email":"mia@example.org","status":"SHIPPED","updated_at":"2025-03-05T08:07:00Z","paid_amount":24.9,
        "paid_currency":"EUR","paypal_capture_id":"CAP1"})"),
                                   parse(R"({"title":"Tom","provider":"expresta","provider_order_id":"A-5","status":""})")});
    PrintServiceTab& tab = rig.open();
    rig.find<QPushButton>("ordersLoad")->click();
    settle();
    tab.resize(1000, 900);
    saveWidgetShot(tab, "print_tab_general");
    uicheck::expectUiClean(tab, "print_tab_general");
    // Page 0 is the general page from the first picture; page 1 holds Lulu.
    tab.subTabs()->setCurrentIndex(1);
    saveWidgetShot(tab, "print_tab_lulu");
    uicheck::expectUiClean(tab, "print_tab_lulu");
}


// --- Lulu statistics and webhook through the print layer and its fake backend ---

class PrintTabLuluTest : public PodProviderFixture {
protected:
    FakeAdminService admin;
    LayoutPrefs prefs{timers};
    std::unique_ptr<PodProvider> pod;
    std::unique_ptr<PrintServiceTab> tab;
    /// Lulu's answers by path (with query); other paths answer 404.
    QMap<QString, Json> routes;
    QString target;

    void SetUp() override
    {
        // Set before the target is read and the tab is built, so that both work with the same
        // backend URL.
        qputenv("BILVARO_SUPABASE_URL", "http://127.0.0.1:9");
        target = luluWebhookTarget();
        backend->procedures[QStringLiteral("lulu_status")] = [](const Json&) { return Json::parse(R"({"configured": true})"); };
        // Looks into routes at the time of the call, which lets a test add answers after SetUp.
        // The method is ignored: GET and PATCH on the same path get the same answer. The return
        // type is spelled out because it cannot be deduced from the braces.
        backend->lulu = [this](const QString&, const QString& path, const Json&) -> std::pair<int, Json> {
            if (!routes.contains(path))
                return {404, Json::parse(R"({"detail": "Not found."})")};
            return {200, routes.value(path)};
        };
        pod = std::make_unique<PodProvider>(settings, backend, timers);
        PodConfig config;
        config.kind = PodProviderKind::lulu;
        // The provider must have Lulu as its saved service before the tab starts using it, so the
        // save is awaited here.
        podWait(pod->save(config));
        admin.luluStatus_.setDefault(parse(R"({"configured":true,"sandbox":true})"));
        AdminConsoleEnv env;
        env.admin = &admin;
        env.prefs = &prefs;
        env.timers = &timers;
        env.pod = pod.get();
        tab = std::make_unique<PrintServiceTab>(env);
        tab->resize(1000, 900);
        settle();
    }
    void TearDown() override
    {
        // The tab goes first, while the provider, preferences and timers it points to are still
        // alive and the variable is still set.
        tab.reset();
        qunsetenv("BILVARO_SUPABASE_URL");
    }
    template <class W>
    W* find(const QString& name)
    {
        return tab->findChild<W*>(name);
    }
    // Each call becomes method, blank and path, in the order in which the backend received them.
    QStringList luluPaths() const
    {
        QStringList paths;
        for (const auto& [method, path] : backend->luluCalls)
            paths.append(method + QLatin1Char(' ') + path);
        return paths;
    }
};

TEST_F(PrintTabLuluTest, StatisticsAskCountsThenTheNewestJobs)
{
    uicheck::ThemeScope look;
    ASSERT_TRUE(target.endsWith("/functions/v1/lulu-webhook"));
    // The print layer hands on only object answers, so the list comes under `results`.
    routes["/print-jobs/statistics/"] =
        parse(R"({"results":[{"status":"SHIPPED","count":3},{"status":"UNPAID","count":5},{"count":2}]})");
    // The key has to equal the requested path to the last character, query included; any
    // difference would end in the 404 answer.
    routes["/print-jobs/?page_size=8&ordering=-date_created&exclude_line_items=true"] = parse(R"({"results":[
        {"id":17,"status":{"name":"SHIPPED"},"costs":{"total_cost_incl_tax":"12.40","currency":"EUR"},
         "date_created":"2025-03-05T08:07:00Z","external_id":"B-1"}]})");
    find<QPushButton>("luluStatsLoad")->click();
    ASSERT_TRUE(pumpUntil([&] { return tab->statusCountsForTest().has_value(); }));
    // The counts arrive before the jobs, so waiting for them alone would be too early for the job
    // list.
    settle();
    EXPECT_EQ(luluPaths(), (QStringList{"GET /print-jobs/statistics/",
                                        "GET /print-jobs/?page_size=8&ordering=-date_created&exclude_line_items=true"}));
    // The 8 is the sum 3 + 5 and not the page size in the request. The entry without a status adds
    // nothing.
    EXPECT_EQ(labelText(tab.get(), "luluStatsHeading"), "Lulu-Statistik (8 Aufträge)");
    EXPECT_EQ(labelText(tab.get(), "luluStatsChips"), "UNPAID: 5   SHIPPED: 3");
    EXPECT_EQ(find<QPushButton>("luluStatsLoad")->text(), "Aktualisieren");
    bool jobShown = false;
    for (QLabel* label : find<QWidget>("luluStatsBody")->findChildren<QLabel*>())
        jobShown |= label->text() == "Auftrag 17 · SHIPPED · 12.40 EUR";
    EXPECT_TRUE(jobShown);
    tab->subTabs()->setCurrentIndex(1);
    saveWidgetShot(*tab, "print_tab_lulu_statistics");
    uicheck::expectUiClean(*tab, "print_tab_lulu_statistics");
}

TEST_F(PrintTabLuluTest, WebhookCheckReactivateAndLog)
{
    // Webhook 5 has the exact address but is switched off; webhook 6 differs by a trailing slash
    // and must be ignored. The state is therefore inactive, which offers reactivating and hides
    // registering.
    routes["/webhooks/"] = Json{{"results", Json::array({Json{{"id", 5}, {"url", target.toStdString()}, {"is_active", false}},
                                                         Json{{"id", 6}, {"url", QString(target + "/").toStdString()}}})}};
    routes["/webhooks/5/"] = Json{{"id", 5}, {"url", target.toStdString()}, {"is_active", true}};
    routes["/webhook-submissions/?page_size=30"] = parse(R"({"results":[{"is_success":true,"topic":"PRINT_JOB_STATUS_CHANGED"}]})");
    find<QPushButton>("webhookCheck")->click();
    ASSERT_TRUE(pumpUntil([&] { return tab->webhookStateForTest().has_value(); }));
    EXPECT_EQ(tab->webhookStateForTest(), std::optional<QString>("inactive"));
    EXPECT_FALSE(find<QPushButton>("webhookReactivate")->isHidden());
    EXPECT_TRUE(find<QPushButton>("webhookRegister")->isHidden());
    EXPECT_FALSE(find<QPushButton>("webhookLog")->isHidden());

    find<QPushButton>("webhookReactivate")->click();
    // The earlier check already stored a state, so the wait looks for the new message instead.
    ASSERT_TRUE(pumpUntil([&] { return tab->lastMessage().first.startsWith("Webhook bei Lulu aktiv"); }));
    EXPECT_EQ(tab->lastMessage().first, QString("Webhook bei Lulu aktiv (5): " + target));
    EXPECT_TRUE(luluPaths().contains("PATCH /webhooks/5/"));
    // The check runs again after a registration from the card.
    ASSERT_TRUE(pumpUntil([&] { return backend->luluCalls.size() >= 4; }));

    find<QPushButton>("webhookLog")->click();
    ASSERT_TRUE(pumpUntil([&] { return tab->findChild<QDialog*>("webhookLogDialog") != nullptr; }));
    // The dialog is found through the tab, because it is one of the tab's children.
    auto* dialog = tab->findChild<QDialog*>("webhookLogDialog");
    EXPECT_EQ(dialog->windowTitle(), "Webhook-Zustellungen (Lulu)");
    dialog->reject();
    settle();
}

TEST_F(PrintTabLuluTest, FailedRegistrationNamesTheTarget)
{
    // No routes are set, so Lulu's side answers each request with 404 and the registration has to
    // fail.
    find<QPushButton>("luluWebhookButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return tab->findChild<QDialog*>("webhookFailedDialog") != nullptr; }));
    auto* dialog = tab->findChild<QDialog*>("webhookFailedDialog");
    const QString text = dialog->findChild<QLabel*>("webhookFailedText")->text();
    // The dialog names the target address in a paragraph of its own, so the user can register it
    // by hand.
    EXPECT_TRUE(text.contains(QString("\n\nZiel: " + target + "\n\nHinweis: "))) << text.toStdString();
    // The button stays disabled while the dialog is open and returns once it is closed, which
    // prevents a second registration in between.
    EXPECT_FALSE(find<QPushButton>("luluWebhookButton")->isEnabled());
    dialog->accept();
    settle();
    EXPECT_TRUE(find<QPushButton>("luluWebhookButton")->isEnabled());
    // The failure shows in the dialog only, never as a message.
    EXPECT_FALSE(tab->lastMessage().first.startsWith("Webhook"));
}

}  // namespace print_tab_tests
