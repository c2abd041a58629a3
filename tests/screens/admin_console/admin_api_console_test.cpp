/*
 * Checks an API console on two levels: the free functions in apiconsole, which turn a command and
 * its typed values into a request, a preview, a date range or a list, and the ApiConsole widget
 * that uses them. The widget tests mostly go through ConsoleRig, whose fetch callback records path
 * and query and answers with a prepared Json or failure, so no network is involved. The rig's
 * clock stands at 15 March 2025, which fixes the relative ranges. A test sets the answer first,
 * calls send(), lets settle() deliver the result and then reads the widget.
 */
#include "screens/admin_console/admin_api_console.h"

#include "services/settings/layout_prefs.h"
#include "support/manual_timers.h"
#include "support/widget_shots.h"
#include "support/look_check.h"
#include "utils/user_error.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace api_console_tests {

namespace {

// Runs a fixed number of event rounds because the rig's futures are already finished when
// returned: no real time has to pass, and a follow-up queued in one round gets its turn in a later
// one.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The returned reference points into the table passed in and is valid only as long as that table.
// An unknown name throws, so a misspelt command fails the test at once.
const ApiCommand& command(const QList<ApiCommand>& table, const QString& name)
{
    for (const ApiCommand& c : table) {
        if (c.name == name)
            return c;
    }
    throw std::runtime_error("unknown command");
}

// A field absent from the map reads as an empty string through QMap::value, so a case lists just
// the fields it fills in. The lambda refers to the by-value parameter, which lives until build
// returns.
ApiRequest build(const QString& name, QMap<QString, QString> values, bool lulu = true)
{
    return apiconsole::buildRequest(
        command(lulu ? apiconsole::luluCommands() : apiconsole::exprestaCommands(), name),
        [&values](const QString& field) { return values.value(field); });
}

/// 15 March 2025, noon local time: a Saturday.
QDateTime march15() { return QDateTime(QDate(2025, 3, 15), QTime(12, 0)).toUTC(); }

/// A console over a fetch that records what it was asked and answers `answer`.
struct ConsoleRig {
    ManualTimerSource clock{march15()};
    LayoutPrefs prefs{clock};
    // One entry per fetch, failed ones included, because the call is recorded before the outcome
    // is chosen.
    QList<std::pair<QString, std::optional<ApiQuery>>> sent;
    // Read when the fetch runs, so it has to be set before send(); it is dereferenced unchecked
    // and must hold a value.
    std::optional<Json> answer = Json::object();
    // Any non-empty text makes the fetch fail with a UserError and takes precedence over the
    // answer.
    QString failure;
    // Declared last so that it is destroyed first, while the clock and prefs it was given pointers
    // to still exist.
    std::unique_ptr<ApiConsole> console;

    // Opening again replaces the previous console, so references from an earlier call become
    // invalid. Prefs and clock stay the same, which is how a restart with remembered input is
    // played through.
    ApiConsole& open(const QList<ApiCommand>& commands, const QString& prefix = QStringLiteral("lulu.api"))
    {
        console = std::make_unique<ApiConsole>(
            true, commands,
            [this](const QString& path, const std::optional<ApiQuery>& query) {
                sent.append({path, query});
                if (!failure.isEmpty())
                    return QtFuture::makeExceptionalFuture<Json>(
                        std::make_exception_ptr(UserError(failure)));
                return QtFuture::makeReadyFuture(*answer);
            },
            prefix, &prefs, &clock);
        return *console;
    }
};

}  // namespace

// Pins names and order. The names are part of the preference keys, as in
// "lulu.api.GetShippingOptions.currency", so a renamed command would no longer find its stored
// values.
TEST(ApiConsoleRules, CommandTablesAreFixed)
{
    QStringList lulu, expresta;
    for (const ApiCommand& c : apiconsole::luluCommands())
        lulu.append(c.name);
    for (const ApiCommand& c : apiconsole::exprestaCommands())
        expresta.append(c.name);
    EXPECT_EQ(lulu, (QStringList{"GetPrintJobs", "GetPrintJob", "GetPrintJobStatus", "GetPrintJobCosts",
                                 "GetPrintJobStatistics", "GetShippingOptions"}));
    EXPECT_EQ(expresta, (QStringList{"GetMyProducts", "GetMyOrders", "GetDeliveries", "GetPayments", "GetProducts",
                                     "GetPapers", "GetSizes", "GetFolds", "GetBindings"}));
    const ApiCommand& deliveries = command(apiconsole::exprestaCommands(), "GetDeliveries");
    ASSERT_EQ(deliveries.params.size(), 3);
    EXPECT_EQ(deliveries.params[0].name, "iso_code");
    EXPECT_TRUE(deliveries.params[0].inPath);
    EXPECT_EQ(deliveries.params[2].name, "offset");
    EXPECT_TRUE(command(apiconsole::exprestaCommands(), "GetPayments").dateRange);
}

TEST(ApiConsoleRules, RequestBuilding)
{
    struct Case {
        const char* name;
        QMap<QString, QString> values;
        bool lulu;
        // Name of the required path field that was left blank, or nullopt when the request is
        // complete.
        std::optional<QString> missing;
        const char* preview;
    };
    // Values are trimmed and then percent-encoded: " 12?x=1 " becomes 12%3Fx%3D1, so a typed
    // question mark or slash stays inside its path segment. A blank path value keeps the {id}
    // placeholder, while a blank query value drops out of the address. Query order follows the
    // command and not the map, which would sort enddate before limit and startdate.
    const Case cases[] = {
        {"GetPrintJob", {{"id", "a/b"}}, true, std::nullopt, "/print-jobs/a%2Fb/"},
        {"GetPrintJob", {{"id", " 12?x=1 "}}, true, std::nullopt, "/print-jobs/12%3Fx%3D1/"},
        {"GetPrintJob", {{"id", "  "}}, true, QString("id"), "/print-jobs/{id}/"},
        {"GetShippingOptions", {{"iso_country_code", ""}, {"currency", "EUR"}, {"quantity", " 2 "}}, true,
         std::nullopt, "/shipping-options/?currency=EUR&quantity=2"},
        {"GetPrintJobs", {}, true, std::nullopt, "/print-jobs/"},
        {"GetMyOrders", {{"enddate", "2025-02-28"}, {"startdate", "2025-02-01"}, {"limit", "5"}}, false, std::nullopt,
         "/user/my-orders?limit=5&startdate=2025-02-01&enddate=2025-02-28"},
        {"GetDeliveries", {{"iso_code", "A&B"}}, false, std::nullopt, "/data/deliveries/A%26B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preview);
        const ApiRequest request = build(c.name, c.values, c.lulu);
        EXPECT_EQ(request.missing, c.missing);
        EXPECT_EQ(apiconsole::previewUrl(request), c.preview);
    }
}

TEST(ApiConsoleRules, DateRangesOnMarch15)
{
    const QDate today(2025, 3, 15);
    using R = ApiDateRange;
    // Ranges of the current year, month and week end today; past ones end on their last day, here
    // 28 February. The week starts on Monday, so Saturday the 15th goes back to the 10th. The
    // ranges all and custom yield two empty strings.
    const std::tuple<R, const char*, const char*> cases[] = {
        {R::all, "", ""},
        {R::thisYear, "2025-01-01", "2025-03-15"},
        {R::thisMonth, "2025-03-01", "2025-03-15"},
        {R::thisWeek, "2025-03-10", "2025-03-15"},
        {R::lastMonth, "2025-02-01", "2025-02-28"},
        {R::lastYear, "2024-01-01", "2024-12-31"},
        {R::custom, "", ""},
    };
    for (const auto& [range, start, end] : cases) {
        SCOPED_TRACE(apiconsole::rangeName(range).toStdString());
        const auto dates = apiconsole::rangeDates(range, today);
        EXPECT_EQ(dates.first, start);
        EXPECT_EQ(dates.second, end);
        // The name has to survive the round trip, because the console stores the range under this
        // name in the preferences.
        EXPECT_EQ(apiconsole::rangeFromName(apiconsole::rangeName(range)), range);
    }
    // A Monday starts its own week; January's last month is December.
    EXPECT_EQ(apiconsole::rangeDates(R::thisWeek, QDate(2025, 3, 10)).first, "2025-03-10");
    EXPECT_EQ(apiconsole::rangeDates(R::lastMonth, QDate(2025, 1, 20)),
              std::make_pair(QString("2024-12-01"), QString("2024-12-31")));
    EXPECT_EQ(apiconsole::rangeFromName("yesterday"), std::nullopt);
}

TEST(ApiConsoleRules, AsListFindsTheFirstPresentKey)
{
    struct Case {
        const char* value;
        std::optional<int> size;
    };
    // A bare array is taken as it is. In an object a null counts as absent, so
    // {"results":null,"data":[1]} moves on to data. A present value that is no array ends the
    // search, so "data":5 gives no list although items holds one. An empty array is a list of size
    // 0 and not a missing one.
    const Case cases[] = {
        {"[1,2,3]", 3},
        {R"({"results":[1,2]})", 2},
        {R"({"results":null,"data":[1]})", 1},
        {R"({"data":5,"items":[1]})", std::nullopt},
        {R"({"items":[]})", 0},
        {R"({"other":[1]})", std::nullopt},
        {"\"text\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto list = apiconsole::asList(Json::parse(c.value));
        // Compared separately, since the size check below is skipped when either side is empty.
        EXPECT_EQ(list.has_value(), c.size.has_value());
        if (list && c.size) {
            EXPECT_EQ(static_cast<int>(list->size()), *c.size);
        }
    }
}

TEST(ApiConsoleScreen, MissingPathValueSendsNothing)
{
    ConsoleRig rig;
    ApiConsole& console = rig.open(apiconsole::luluCommands());
    console.selectCommand("GetPrintJob");
    EXPECT_EQ(console.requestLine(), "GET /print-jobs/{id}/");
    console.send();
    settle();
    // The missing field is noticed before the fetch is called, so nothing may have been recorded.
    EXPECT_TRUE(rig.sent.isEmpty());
    EXPECT_EQ(console.error(), std::optional<QString>("Pflichtparameter fehlt: id"));

    console.field("GetPrintJob", "id")->setText("a/b");
    console.send();
    settle();
    ASSERT_EQ(rig.sent.size(), 1);
    EXPECT_EQ(rig.sent[0].first, "/print-jobs/a%2Fb/");
    // A command without query values passes no query at all instead of an empty one.
    EXPECT_FALSE(rig.sent[0].second.has_value());
    EXPECT_EQ(console.error(), std::nullopt);
}

TEST(ApiConsoleScreen, TableShowsAtMostTenColumnsAndJsonKeepsEverything)
{
    ConsoleRig rig;
    Json item = Json::object();
    for (int i = 0; i < 14; ++i)
        item["k" + std::to_string(i)] = i;
    Json rows = Json::array();
    for (int i = 0; i < 25; ++i)
        rows.push_back(item);
    rig.answer = Json{{"results", rows}};
    ApiConsole& console = rig.open(apiconsole::luluCommands());
    // Sends whatever command a fresh console starts with; the rig gives the same answer for any
    // path.
    console.send();
    settle();
    auto* table = console.findChild<QTableView*>("apiTable");
    ASSERT_TRUE(table);
    // Each row has 14 keys, so the limit of ten columns takes effect, while the 25 rows are not
    // cut.
    EXPECT_EQ(table->model()->columnCount(), 10);
    EXPECT_EQ(table->model()->rowCount(), 25);
    EXPECT_EQ(console.findChild<QLabel*>("apiResultTitle")->text(), "✓ Ergebnis (25)");
    // Two-space indent and every key in the JSON text and the copy.
    EXPECT_TRUE(console.resultJson().contains("\n  \"results\""));
    EXPECT_TRUE(console.resultJson().contains("\"k13\""));
    console.setJsonView(true);
    settle();
    auto* text = console.findChild<QPlainTextEdit*>("apiResultText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), console.resultJson());
    console.findChild<QPushButton*>("apiCopy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), console.resultJson());
}

TEST(ApiConsoleScreen, FailureShowsItsMessage)
{
    ConsoleRig rig;
    rig.failure = "Lulu HTTP 401: nope";
    ApiConsole& console = rig.open(apiconsole::luluCommands());
    console.send();
    settle();
    EXPECT_EQ(console.error(), std::optional<QString>("Lulu HTTP 401: nope"));
    // The busy state has to end on the failure path as well, not just after an answer.
    EXPECT_FALSE(console.busy());
    EXPECT_EQ(console.findChild<QPlainTextEdit*>("apiResultText")->toPlainText(), "Lulu HTTP 401: nope");
}

TEST(ApiConsoleScreen, RangesAndHandEditedDates)
{
    ConsoleRig rig;
    ApiConsole& console = rig.open(apiconsole::exprestaCommands(), "expresta.api");
    console.selectCommand("GetMyOrders");
    // Fills both date fields from the rig's clock and stores the range name together with the
    // dates.
    console.chooseRange("GetMyOrders", ApiDateRange::lastMonth);
    EXPECT_EQ(console.requestLine(), "GET /user/my-orders?startdate=2025-02-01&enddate=2025-02-28");
    EXPECT_EQ(rig.prefs.string("expresta.api.GetMyOrders.range"), "lastMonth");
    EXPECT_EQ(rig.prefs.string("expresta.api.GetMyOrders.startdate"), "2025-02-01");

    QLineEdit* end = console.field("GetMyOrders", "enddate");
    end->setText("2025-02-20");
    // QLineEdit::setText does not emit textEdited, so typing is imitated by emitting it by hand.
    // The console reacts by switching the range to custom and keeps the untouched start date.
    emit end->textEdited(end->text());
    EXPECT_EQ(console.range("GetMyOrders"), ApiDateRange::custom);
    EXPECT_EQ(rig.prefs.string("expresta.api.GetMyOrders.range"), "custom");
    EXPECT_EQ(console.requestLine(), "GET /user/my-orders?startdate=2025-02-01&enddate=2025-02-20");

    console.send();
    settle();
    ASSERT_EQ(rig.sent.size(), 1);
    ASSERT_TRUE(rig.sent[0].second);
    EXPECT_EQ(*rig.sent[0].second, (ApiQuery{{"startdate", "2025-02-01"}, {"enddate", "2025-02-20"}}));
}

TEST(ApiConsoleScreen, EverythingTypedIsRestoredInANewConsole)
{
    ConsoleRig rig;
    {
        ApiConsole& console = rig.open(apiconsole::luluCommands());
        console.selectCommand("GetShippingOptions");
        QLineEdit* country = console.field("GetShippingOptions", "iso_country_code");
        country->setText(" AT ");
        emit country->textEdited(country->text());
        QLineEdit* currency = console.field("GetShippingOptions", "currency");
        // Clearing the field is stored as an empty value, which must stay distinguishable from a
        // field that was never touched.
        currency->setText("");
        emit currency->textEdited(currency->text());
    }
    EXPECT_EQ(rig.prefs.string("lulu.api.GetShippingOptions.iso_country_code"), "AT");
    ApiConsole& again = rig.open(apiconsole::luluCommands());
    EXPECT_EQ(again.selectedName(), "GetShippingOptions");
    EXPECT_EQ(again.field("GetShippingOptions", "iso_country_code")->text(), "AT");
    // A remembered empty value counts; untouched fields start from their defaults.
    EXPECT_EQ(again.field("GetShippingOptions", "currency")->text(), "");
    EXPECT_EQ(again.requestLine(), "GET /shipping-options/?iso_country_code=AT");

    // A stored name that is not in the table falls back to the first command.
    rig.prefs.setString("lulu.api.selected", "Unbekannt");
    ApiConsole& fallback = rig.open(apiconsole::luluCommands());
    EXPECT_EQ(fallback.selectedName(), "GetPrintJobs");
}

TEST(ApiConsoleScreen, DisabledConsoleShowsOnlyTheHint)
{
    ConsoleRig rig;
    // Built without the rig's open() because the console starts disabled. The fetch is an empty
    // function, so this test must not send.
    ApiConsole console(false, apiconsole::luluCommands(), {}, "lulu.api", &rig.prefs, &rig.clock);
    // isHidden() reads the widget's own hide flag and therefore works although the console is
    // never shown; isVisible() would be false either way.
    EXPECT_FALSE(console.findChild<QLabel*>("apiConsoleHint")->isHidden());
    EXPECT_EQ(console.findChild<QLabel*>("apiConsoleHint")->text(),
              "Zuerst die Zugangsdaten speichern, um die API-Konsole zu nutzen.");
    console.setConsoleEnabled(true);
    EXPECT_TRUE(console.findChild<QLabel*>("apiConsoleHint")->isHidden());
}

TEST(ApiConsoleScreen, Shot)
{
    uicheck::ThemeScope look;
    ConsoleRig rig;
    Json rows = Json::array();
    const char* statuses[] = {"SHIPPED", "UNPAID", "IN_PRODUCTION"};
    // The index modulo 3 walks through the statuses, so each of the three appears twice in the six
    // rows. The status is a nested object, which puts a non-scalar cell into the picture.
    for (int i = 0; i < 6; ++i)
        rows.push_back(Json{{"id", 1000 + i},
                            {"status", Json{{"name", statuses[i % 3]}}},
                            {"external_id", "B-" + std::to_string(i)},
                            {"contact_email", "kunde@example.org"},
                            {"date_created", "2025-03-05T08:07:00Z"}});
    rig.answer = Json{{"count", 6}, {"results", rows}};
    ApiConsole& console = rig.open(apiconsole::luluCommands());
    console.send();
    settle();
    console.resize(900, 600);
    saveWidgetShot(console, "api_console_table");
    uicheck::expectUiClean(console, "api_console_table");
}

}  // namespace api_console_tests
