/*
 * Runs the Lulu print service against a local fake server, with each test run twice: once with the
 * service calling the fake's endpoints itself and once through a Supabase transport. A test sets
 * fake.route to decide the answers, calls the service, and then checks both the decoded result and
 * the requests recorded in fake.seen. That list grows throughout a test, so its indexes and sizes
 * count earlier calls too. Route handlers capture test variables by reference, which lets a test
 * change the answer between two calls without installing a new handler.
 */
#include "lulu_fake.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds a quote with two line items that reach their package id by different ways. The main
// product has no code, so the service must derive one from page count and trim size. The second
// brings its own code, padded with blanks and without dots, which must come out trimmed and
// dotted. The quantities 2 and 3 make the expected total of 5.
PodQuoteRequest luluQuoteRequest()
{
    PodQuoteRequest request;
    request.product = PrintProduct{24, u"200x200"_s, std::nullopt};
    request.address = ShippingAddress{u"Pia"_s, u"Weg 1"_s, QString(), u"Kiel"_s, QString(), u"24103"_s, u"DE"_s,
                                      QString(), QString()};
    request.quantity = 2;
    request.shippingLevel = PodShippingLevel::express;
    PodLineItem second;
    second.title = u"Zweites"_s;
    second.product = PrintProduct{40, u"210x297"_s, u" 0827X1169FCPREPB080CW444GXX "_s};
    second.quantity = 3;
    request.lineItems = {second};
    return request;
}

// Json::parse needs valid JSON, so this is applied only to the cost requests, which have a body,
// and not to the GET that lists the levels. A body without the field gives an empty level.
QByteArray luluLevelOf(const LuluSeen& s)
{
    return QByteArray::fromStdString(Json::parse(s.body.toStdString()).value("shipping_level", ""));
}

} // namespace

/// The same operations by the direct road and through the backend function.
struct LuluRoad : ::testing::TestWithParam<bool> {
    // The service holds a pointer to timers and talks to fake, so both are declared before it:
    // members are destroyed in reverse order, and the service goes first.
    LuluPollClock timers;
    LuluFake fake;
    PodConfig config;
    std::unique_ptr<LuluPodService> service;

    void SetUp() override
    {
        config = luluKeyPairConfig();
        build();
    }
    // Constructs the service anew from the current config. A test that changes config after SetUp
    // has to call this again for the change to take effect.
    void build()
    {
        // Stays null on the direct road; the service then uses the endpoints from LuluDeps.
        std::shared_ptr<SupabaseLuluTransport> transport;
        if (GetParam())
            transport = std::make_shared<SupabaseLuluTransport>(luluFakeBackend(fake, timers));
        service = std::make_unique<LuluPodService>(config, transport, LuluDeps{nullptr, &timers, fake.endpoints()});
    }
};

// The generator turns the bool into a readable suffix, so a failure shows at once which road
// broke, for example Roads/LuluRoad.JobCostsNeverFail/Direct.
INSTANTIATE_TEST_SUITE_P(Roads, LuluRoad, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Backend" : "Direct"; });

TEST_P(LuluRoad, QuoteSendsTheCostBodyInOrderAndSumsTheAnswer)
{
    // The amounts mix strings and numbers because both forms must be read. The tax is deliberately
    // not a number and has to count as 0 instead of spoiling the quote.
    fake.route = [](const LuluSeen&) {
        return std::pair<int, QByteArray>{
            201, R"({"line_item_costs":[{"total_cost_incl_tax":"12.50"},{"total_cost_incl_tax":20}],
                    "shipping_cost":{"total_cost_incl_tax":4.9},"total_tax":"x","total_cost_incl_tax":37.4,
                    "currency":"USD"})"};
    };
    const PodQuote quote = luluResult(service->quote(luluQuoteRequest()));
    ASSERT_EQ(fake.seen.size(), 1);
    EXPECT_EQ(fake.seen[0].method, "POST");
    EXPECT_EQ(fake.seen[0].path, "/print-job-cost-calculations/");
    // Parsing and dumping again evens out whitespace but keeps the key order, so this comparison
    // also pins the order in which the fields are written. Empty address parts such as street2 and
    // state_code are left out, not sent as empty strings.
    EXPECT_EQ(Json::parse(fake.seen[0].body.toStdString()).dump(),
              R"({"line_items":[{"page_count":24,"pod_package_id":"0750X0750.FC.PRE.SS.080CW444.GXX","quantity":2},)"
              R"({"page_count":40,"pod_package_id":"0827X1169.FC.PRE.PB.080CW444.GXX","quantity":3}],)"
              R"("shipping_address":{"name":"Pia","street1":"Weg 1","city":"Kiel","postcode":"24103","country_code":"DE"},)"
              R"("shipping_level":"EXPRESS"})");
    // The print cost is the sum over the line items: 12.50 + 20 = 32.5.
    EXPECT_DOUBLE_EQ(quote.printCost, 32.5);
    EXPECT_DOUBLE_EQ(quote.shippingCost, 4.9);
    EXPECT_DOUBLE_EQ(quote.tax, 0.0);
    EXPECT_DOUBLE_EQ(quote.total, 37.4);
    EXPECT_EQ(quote.currency, u"USD"_s);
    EXPECT_EQ(quote.quantity, 5);
    EXPECT_EQ(quote.raw.value("currency", ""), "USD");
}

// One GET lists the levels, then each distinct known level is priced by its own cost request.
// Levels refused with a 400 disappear, and the rest are sorted by price with unpriced ones last.
TEST_P(LuluRoad, ShippingOptionsPriceEachLevelOnceAndDropARefusedOne)
{
    fake.route = [](const LuluSeen& s) -> std::pair<int, QByteArray> {
        // MAIL appears twice and only its first entry counts, so its transit time is 5 and not 9.
        // BOAT is no known level and "x" is no object; both are skipped without a request.
        if (s.method == "GET")
            return {200, R"({"results":[{"level":"MAIL","transit_time":5},{"level":"MAIL","transit_time":9},
                     {"level":"GROUND","transit_time":3},{"level":"PRIORITY_MAIL"},{"level":"BOAT"},"x",
                     {"level":"EXPRESS","transit_time":1}]})"};
        const QByteArray level = luluLevelOf(s);
        if (level == "MAIL")
            return {201, R"({"shipping_cost":{"total_cost_incl_tax":"6.50"},"currency":"EUR"})"};
        if (level == "PRIORITY_MAIL")
            return {201, R"({"shipping_cost":{"total_cost_incl_tax":3}})"};
        // A total without shipping_cost gives no shipping price. The level is still offered, since
        // the request itself succeeded.
        if (level == "GROUND")
            return {201, R"({"total_cost_incl_tax":30})"};
        return {400, R"({"shipping_level":["not available"]})"};
    };
    const QList<PodShippingOption> options = luluResult(service->shippingOptions(luluQuoteRequest()));
    // One listing plus four cost requests, for MAIL, GROUND, PRIORITY_MAIL and EXPRESS.
    ASSERT_EQ(fake.seen.size(), 5);
    // The listing is asked for the main product alone: quantity 2 and 24 pages, with nothing of
    // the second line item.
    EXPECT_EQ(fake.seen[0].path, "/shipping-options/?currency=EUR&iso_country_code=DE&quantity=2&page_count=24&"
                                 "pod_package_id=0750X0750.FC.PRE.SS.080CW444.GXX");
    QList<QByteArray> priced;
    // Starts at 1 to pass over the listing request, which has no level in a body.
    for (qsizetype i = 1; i < fake.seen.size(); ++i)
        priced << luluLevelOf(fake.seen[i]);
    EXPECT_EQ(priced, (QList<QByteArray>{"MAIL", "GROUND", "PRIORITY_MAIL", "EXPRESS"}));
    ASSERT_EQ(options.size(), 3);
    // Sorted by price: 3.0 before 6.5, although MAIL was listed and priced first.
    EXPECT_EQ(options[0].level, PodShippingLevel::priority);
    EXPECT_EQ(options[0].price, 3.0);
    // PRIORITY_MAIL came without a transit time, so its label is empty.
    EXPECT_EQ(options[0].etaLabel(), QString());
    EXPECT_EQ(options[1].level, PodShippingLevel::mail);
    EXPECT_EQ(options[1].price, 6.5);
    EXPECT_EQ(options[1].label, u"Standard"_s);
    EXPECT_EQ(options[1].etaLabel(), u"ca. 5 Tage"_s);
    EXPECT_EQ(options[2].level, PodShippingLevel::ground);
    EXPECT_FALSE(options[2].price);
}

// Only a refused level is dropped. A 500 on a cost request fails the whole call and hands on that
// status.
TEST_P(LuluRoad, ShippingOptionsEndWithAnyOtherFailure)
{
    fake.route = [](const LuluSeen& s) -> std::pair<int, QByteArray> {
        if (s.method == "GET")
            return {200, R"({"results":[{"level":"MAIL"},{"level":"GROUND"}]})"};
        return {500, R"({"detail":"kaputt"})"};
    };
    std::optional<int> status;
    EXPECT_EQ(luluFailure(service->shippingOptions(luluQuoteRequest()), &status), u"Lulu (HTTP 500): kaputt"_s);
    EXPECT_EQ(status, 500);
    // The listing and the MAIL request; after that failure GROUND is no longer asked for.
    EXPECT_EQ(fake.seen.size(), 2);
}

TEST_P(LuluRoad, OrderWithAReprintItemThenStatusAndCancellation)
{
    // The service was already built in SetUp with the old config, hence the rebuild below.
    config.contactEmail = u"shop@example.de"_s;
    build();
    QString jobStatus = u"CREATED"_s;
    // The fake job keeps a state: after the PUT, later answers report CANCELED. That makes it
    // visible whether cancelOrder reads the job again, since the PUT answer itself carries no job
    // id.
    fake.route = [&jobStatus](const LuluSeen& s) -> std::pair<int, QByteArray> {
        if (s.method == "PUT") {
            jobStatus = u"CANCELED"_s;
            return {200, R"({"name":"CANCELED"})"};
        }
        return {s.method == "POST" ? 201 : 200,
                (uR"({"id":4711,"status":{"name":"%1"},"line_items":[{"printable_id":901},{"printable_id":77}]})"_s)
                    .arg(jobStatus)
                    .toUtf8()};
    };
    PodOrderRequest request;
    request.title = u"Mein Buch"_s;
    request.product = PrintProduct{32, u"205x205"_s, std::nullopt};
    request.interiorUrl = u"https://files/i.pdf"_s;
    request.coverUrl = u"https://files/c.pdf"_s;
    request.interiorMd5 = u"abc"_s;
    request.address = ShippingAddress{u"Pia"_s, u"Weg 1"_s, u"Hinterhaus"_s, u"Kiel"_s, u"SH"_s, u"24103"_s, u"DE"_s,
                                      u"+49 431 1"_s, u"pia@example.de"_s};
    request.externalId = u"p1-123"_s;
    PodLineItem reprint;
    reprint.title = u"Zweites"_s;
    reprint.product = PrintProduct{24, u"200x200"_s, std::nullopt};
    reprint.quantity = 2;
    // An item with a printable id refers to a file already known to Lulu. Its interiorUrl below
    // must therefore not turn up in the body, and neither may a printable_normalization block.
    reprint.printableId = 77;
    reprint.externalId = u"p2-1"_s;
    reprint.interiorUrl = u"https://files/alt.pdf"_s;
    request.lineItems = {reprint};

    const PodOrder created = luluResult(service->createOrder(request));
    ASSERT_EQ(fake.seen.size(), 1);
    EXPECT_EQ(fake.seen[0].path, "/print-jobs/");
    // The configured contact address wins over the customer's own, which is still sent inside
    // shipping_address. No level was set on the request, so the default goes out as MAIL.
    EXPECT_EQ(Json::parse(fake.seen[0].body.toStdString()).dump(),
              R"({"contact_email":"shop@example.de","external_id":"p1-123","line_items":[)"
              R"({"external_id":"p1-123","title":"Mein Buch","printable_normalization":{)"
              R"("cover":{"source_url":"https://files/c.pdf"},)"
              R"("interior":{"source_url":"https://files/i.pdf","source_md5_sum":"abc"},)"
              R"("pod_package_id":"0850X0850.FC.PRE.PB.080CW444.GXX"},"quantity":1},)"
              R"({"external_id":"p2-1","title":"Zweites","printable_id":77,"quantity":2}],)"
              R"("shipping_address":{"name":"Pia","street1":"Weg 1","street2":"Hinterhaus","city":"Kiel",)"
              R"("state_code":"SH","postcode":"24103","country_code":"DE","phone_number":"+49 431 1",)"
              R"("email":"pia@example.de"},"shipping_level":"MAIL"})");
    // The numeric id of the answer becomes text, which the later calls put into their paths.
    EXPECT_EQ(created.id, u"4711"_s);
    EXPECT_EQ(created.status, PodOrderStatus::created);
    EXPECT_EQ(created.printableIds, (QList<qint64>{901, 77}));

    EXPECT_EQ(luluResult(service->orderStatus(u"4711"_s)).statusName, u"CREATED"_s);
    EXPECT_EQ(fake.seen.last().path, "/print-jobs/4711/");

    const PodOrder cancelled = luluResult(service->cancelOrder(u"4711"_s));
    // Order, status, PUT and the GET that follows it make four requests. The result of the
    // cancellation comes from that last GET.
    ASSERT_EQ(fake.seen.size(), 4);
    EXPECT_EQ(fake.seen[2].method, "PUT");
    EXPECT_EQ(fake.seen[2].path, "/print-jobs/4711/status/");
    EXPECT_EQ(fake.seen[2].body, R"({"name":"CANCELED"})");
    EXPECT_EQ(fake.seen[3].method, "GET");
    EXPECT_EQ(cancelled.status, PodOrderStatus::cancelled);

    // An id read from elsewhere stays one segment of the path.
    // (The direct road's address shows encoded dots decoded; a lone ".." is never sent.)
    luluResult(service->orderStatus(u"../webhooks/1"_s));
    // The slash arrives as %2F on both roads; sent raw, this id would lead to the webhooks path
    // instead of a print job.
    EXPECT_EQ(fake.seen.last().path, GetParam() ? "/print-jobs/%2E%2E%2Fwebhooks%2F1/" : "/print-jobs/..%2Fwebhooks%2F1/");
    const qsizetype sent = fake.seen.size();
    const QString refused = luluFailure(service->orderStatus(u".."_s));
    // On the direct road the call fails before anything goes out, so the request count must not
    // move.
    if (!GetParam()) {
        EXPECT_EQ(refused, u"Ungültige Anfrage an den Druckdienst."_s);
        EXPECT_EQ(fake.seen.size(), sent);
    } else {
        EXPECT_EQ(fake.seen.last().path, "/print-jobs/%2E%2E/");
    }
}

// A contact of blanks counts as none. Fields without a value must be missing from the body
// altogether, on the order as well as on its line item.
TEST_P(LuluRoad, OrderWithoutAnyContactSendsNone)
{
    fake.route = [](const LuluSeen&) { return std::pair<int, QByteArray>{201, R"({"id":"A1"})"}; };
    PodOrderRequest request;
    request.title = u"Buch"_s;
    request.product = PrintProduct{32, u"210x297"_s, std::nullopt};
    request.contactEmail = u"  "_s;
    luluResult(service->createOrder(request));
    const Json body = Json::parse(fake.seen.at(0).body.toStdString());
    EXPECT_FALSE(body.contains("contact_email"));
    EXPECT_FALSE(body.contains("external_id"));
    EXPECT_FALSE(body["line_items"][0].contains("external_id"));
    // The same request with a real address shows that the field is left out because of the value,
    // not in general.
    request.contactEmail = u"kunde@example.de"_s;
    luluResult(service->createOrder(request));
    EXPECT_EQ(Json::parse(fake.seen.at(1).body.toStdString())["contact_email"], "kunde@example.de");
}

// Nested field errors are flattened into a dotted path: postcode inside shipping_address with the
// text T becomes "shipping_address.postcode: T". A plain detail text is shown without its key.
TEST_P(LuluRoad, ErrorAnswersKeepTheirStatus)
{
    fake.route = [](const LuluSeen&) {
        return std::pair<int, QByteArray>{400, R"({"shipping_address":{"postcode":["T"]}})"};
    };
    std::optional<int> status;
    EXPECT_EQ(luluFailure(service->quote(luluQuoteRequest()), &status),
              u"Lulu (HTTP 400): shipping_address.postcode: T"_s);
    EXPECT_EQ(status, 400);
    fake.route = [](const LuluSeen&) { return std::pair<int, QByteArray>{404, R"({"detail":"Not found."})"}; };
    EXPECT_EQ(luluFailure(service->orderStatus(u"9"_s), &status), u"Lulu (HTTP 404): Not found."_s);
    EXPECT_EQ(status, 404);
}

TEST_P(LuluRoad, ValidationPollsUntilNormalized)
{
    int polls = 0;
    fake.route = [&polls](const LuluSeen& s) -> std::pair<int, QByteArray> {
        if (s.method == "POST")
            return {201, R"({"id":55,"status":"VALIDATING"})"};
        ++polls;
        // VALIDATED on the first poll must not end this wait; NORMALIZED on the second one does.
        return {200, polls == 1 ? R"({"id":55,"status":"VALIDATED"})" : R"({"id":55,"status":"NORMALIZED","page_count":32})"};
    };
    const LuluValidation first =
        luluResult(service->validateInterior(u"0850X0850FCPREPB080CW444GXX"_s, u"https://files/i.pdf"_s));
    EXPECT_EQ(Json::parse(fake.seen[0].body.toStdString()).dump(),
              R"({"source_url":"https://files/i.pdf","pod_package_id":"0850X0850.FC.PRE.PB.080CW444.GXX"})");
    EXPECT_EQ(fake.seen[0].path, "/validate-interior/");
    EXPECT_TRUE(first.isPending());
    QList<qint64> progress;
    // The wait runs on the test's own clock, so luluDrive has to push it forward before the result
    // is read. The callback reports once per poll, which gives two entries.
    auto waiting = service->awaitValidation(first, false, [&](std::chrono::milliseconds e) { progress << e.count(); });
    luluDrive(waiting, timers);
    const LuluValidation last = waiting.result();
    EXPECT_EQ(last.status, u"NORMALIZED"_s);
    EXPECT_EQ(last.pageCount, 32);
    EXPECT_EQ(fake.seen.last().path, "/validate-interior/55/");
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(progress.size(), 2);
}

// The trim size is read from the product code: 0850X0850 stands for 215.9 mm on each side. The
// height gives the allowance, (222.25 - 215.9) / 2 = 3.175, and the width then gives the spine,
// 444.5 - 2 * 215.9 - 2 * 3.175 = 6.35.
TEST_P(LuluRoad, CoverGeometryIsCheckedBeforeItIsBelieved)
{
    double width = 444.5;
    double height = 222.25;
    fake.route = [&](const LuluSeen&) {
        // Width comes as a number and height as a string; both must be understood.
        return std::pair<int, QByteArray>{200, (u"{\"width\":%1,\"height\":\"%2\"}"_s).arg(width).arg(height).toUtf8()};
    };
    const QString id = u"0850X0850FCPREPB080CW444GXX"_s;
    const LuluCoverGeometry good = luluResult(service->coverGeometry(id, 32));
    EXPECT_EQ(Json::parse(fake.seen[0].body.toStdString()).dump(),
              R"({"pod_package_id":"0850X0850.FC.PRE.PB.080CW444.GXX","interior_page_count":32,"unit":"mm"})");
    EXPECT_EQ(fake.seen[0].path, "/cover-dimensions/");
    EXPECT_NEAR(good.allowanceMm(), 3.175, 1e-9);
    EXPECT_NEAR(good.spineMm(), 6.35, 1e-9);

    // Exactly two covers and two allowances: a spine of 0 is the smallest that is still accepted.
    width = 438.15;
    EXPECT_NEAR(luluResult(service->coverGeometry(id, 32)).spineMm(), 0.0, 1e-9);
    // This would make the spine 430 - 438.15 = -8.15 mm, so the answer is refused. The expected
    // text stops before the decimal of the height, because 222.25 lies halfway between two rounded
    // values.
    width = 430;
    EXPECT_TRUE(luluFailure(service->coverGeometry(id, 32))
                    .startsWith(u"Lulu lieferte eine unerwartete Umschlaggröße (430.0 × 222."_s));
    width = 444.5;
    // Here the width is fine but the allowance would be only (218 - 215.9) / 2 = 1.05 mm, which is
    // refused as well.
    height = 218;
    EXPECT_EQ(luluFailure(service->coverGeometry(id, 24)),
              u"Lulu lieferte eine unerwartete Umschlaggröße (444.5 × 218.0 mm) für "
              u"0850X0850FCPREPB080CW444GXX / 24 Seiten."_s);
    const qsizetype sent = fake.seen.size();
    // Without a readable trim size there is nothing to check an answer against, so the call fails
    // before sending a request.
    EXPECT_EQ(luluFailure(service->coverGeometry(u"Quadrat"_s, 24)),
              u"Lulu-Produktcode ohne erkennbare Trimgröße: Quadrat"_s);
    EXPECT_EQ(fake.seen.size(), sent);
}

// Costs are optional information: a missing total and a server error both end in an empty result,
// not in a failure the caller has to handle.
TEST_P(LuluRoad, JobCostsNeverFail)
{
    int status = 200;
    QByteArray body = R"({"total_cost_incl_tax":"19.99","currency":"USD"})";
    fake.route = [&](const LuluSeen&) { return std::pair<int, QByteArray>{status, body}; };
    const auto costs = luluResult(service->jobCosts(u"4711"_s));
    EXPECT_EQ(fake.seen[0].path, "/print-jobs/4711/costs/");
    ASSERT_TRUE(costs);
    EXPECT_EQ(costs->first, u"USD"_s);
    EXPECT_DOUBLE_EQ(costs->second, 19.99);
    body = R"({"currency":"USD"})";
    EXPECT_FALSE(luluResult(service->jobCosts(u"4711"_s)));
    status = 500;
    EXPECT_FALSE(luluResult(service->jobCosts(u"4711"_s)));
}

// The existing hooks are listed first and matched by their URL. An active match is returned as it
// is, an inactive one is switched on, and only when there is no match is a new one created.
TEST_P(LuluRoad, WebhookIsReusedActivatedOrCreated)
{
    const QByteArray target = "https://backend.example/functions/v1/lulu-webhook";
    QByteArray listing;
    fake.route = [&](const LuluSeen& s) -> std::pair<int, QByteArray> {
        if (s.method == "GET")
            return {200, listing};
        return {200, R"({"id":3,"is_active":true})"};
    };
    // The bare 7 and the foreign URL must be passed over before the match with id 2 is found.
    listing = R"({"results":[7,{"id":1,"url":"https://other"},{"id":2,"url":")" + target + R"(","is_active":true}]})";
    EXPECT_EQ(luluResult(service->ensureWebhook()).value("id", 0), 2);
    // Only the listing was sent; an active hook needs no write.
    EXPECT_EQ(fake.seen.size(), 1);

    listing = R"({"results":[{"id":9,"url":")" + target + R"(","is_active":false}]})";
    luluResult(service->ensureWebhook());
    EXPECT_EQ(fake.seen.last().method, "PATCH");
    EXPECT_EQ(fake.seen.last().path, "/webhooks/9/");
    // Compared as raw bytes, so key order and compact writing matter here. The PATCH renews topics
    // and URL along with the active flag.
    EXPECT_EQ(fake.seen.last().body,
              R"({"is_active":true,"topics":["PRINT_JOB_STATUS_CHANGED"],"url":")" + target + R"("})");

    listing = R"({"results":[]})";
    EXPECT_EQ(luluResult(service->ensureWebhook()).value("id", 0), 3);
    EXPECT_EQ(fake.seen.last().method, "POST");
    EXPECT_EQ(fake.seen.last().path, "/webhooks/");
    EXPECT_EQ(fake.seen.last().body, R"({"topics":["PRINT_JOB_STATUS_CHANGED"],"url":")" + target + R"("})");
}
