/*
 * Feeds hand-written JSON and texts to the static readers of LuluPodService and compares what
 * comes out. No service object, network or clock is involved. The tests cover error texts, order
 * fields and status messages, validation results, amounts and the encoding of ids. What they share
 * is leniency: missing, blank or wrongly typed values are dropped or replaced by a fallback
 * instead of raising an error.
 */
#include "services/pod/lulu_pod_service.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
Json luluJson(const char* text) { return Json::parse(text); }
} // namespace

TEST(LuluReaders, ErrorTextsCollectPathsAndKeepFour)
{
    struct Case {
        int status;
        const char* body;
        QString text;
    };
    // Keys are joined with dots into a path and array positions are left out, so postcode inside
    // shipping_address gives "shipping_address.postcode: T". Of seven texts the first four are
    // kept. When nothing is left after trimming, the wording falls back to the plain status.
    const Case cases[] = {
        {404, R"({"detail":"Not found."})", u"Lulu (HTTP 404): Not found."_s},
        {400, R"({"shipping_address":{"postcode":["T"]}})", u"Lulu (HTTP 400): shipping_address.postcode: T"_s},
        {500, R"({})", u"Lulu-Fehler (HTTP 500)."_s},
        {422, R"({"a":"1","b":"2","c":"3","d":"4","e":"5","f":"6","g":"7"})",
         u"Lulu (HTTP 422): a: 1 · b: 2 · c: 3 · d: 4"_s},
        // "detail", "error" and "message" start the path afresh; numbers and flags are no texts.
        {400, R"({"line_items":[{"detail":" zu wenig Seiten "}],"code":7,"ok":false,"x":{"message":"M"}})",
         u"Lulu (HTTP 400): zu wenig Seiten · M"_s},
        {401, R"({"errors":{"auth":"  "}})", u"Lulu-Fehler (HTTP 401)."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LuluPodService::errorText(c.status, luluJson(c.body)), c.text) << c.body;
}

TEST(LuluReaders, StatusNamesMapUpperCased)
{
    // Case is ignored and both spellings of cancelled are known. A delivered job counts as
    // shipped; a name outside the table, such as ON_HOLD, becomes unknown and is no error.
    const std::pair<const char*, PodOrderStatus> cases[] = {
        {"CREATED", PodOrderStatus::created},           {"UNPAID", PodOrderStatus::paymentPending},
        {"PAYMENT_IN_PROGRESS", PodOrderStatus::paymentPending}, {"PRODUCTION_READY", PodOrderStatus::inProduction},
        {"PRODUCTION_DELAYED", PodOrderStatus::inProduction}, {"in_production", PodOrderStatus::inProduction},
        {"delivered", PodOrderStatus::shipped},          {"SHIPPED", PodOrderStatus::shipped},
        {"ERROR", PodOrderStatus::rejected},             {"REJECTED", PodOrderStatus::rejected},
        {"CANCELED", PodOrderStatus::cancelled},         {"cancelled", PodOrderStatus::cancelled},
        {"ON_HOLD", PodOrderStatus::unknown},            {"", PodOrderStatus::unknown},
    };
    for (const auto& [name, status] : cases)
        EXPECT_EQ(LuluPodService::statusOf(QString::fromLatin1(name)), status) << name;
    const PodOrder none = LuluPodService::orderFromJson(luluJson(R"({"id":12})"));
    EXPECT_EQ(none.id, u"12"_s);
    EXPECT_EQ(none.status, PodOrderStatus::unknown);
    EXPECT_TRUE(none.statusName.isEmpty());
}

// Normalization errors, as in the fourth row, are listed by key: a list stays JSON text, the blank
// x is skipped, and the info beside them is left out.
TEST(LuluReaders, StatusMessagesOfJobAndItems)
{
    struct Case {
        const char* job;
        QString message;
    };
    // With several items an item's text is labelled with its position, counted from 1; a lone item
    // gets no label. An item's info is used in the first row, where the job has no message, and
    // dropped in the second, where it has one. Equal texts appear once: the last row folds into a
    // single "Doppelt", but "Position 1: Wartet" differs from "Wartet" and stays.
    const Case cases[] = {
        {R"({"status":{"name":"CREATED"},"line_items":[{},{"status":{"messages":{"info":"I"}}}]})",
         u"Position 2: I"_s},
        {R"({"status":{"messages":{"error":"E"}},"line_items":[{},{"status":{"messages":{"info":"I"}}}]})",
         u"E"_s},
        {R"({"line_items":[{"status":{"messages":{"info":"nur eins"}}}]})", u"nur eins"_s},
        {R"({"status":{"messages":{"printable_normalization":{"cover":{"errors":["zu klein"]},"interior":"fehlt",
             "x":" "},"delay":"24","info":"spät"}}})",
         uR"(cover: ["zu klein"] · interior: fehlt · Verzögerung: 24 h)"_s},
        {R"({"status":{"message":"Wartet"},"line_items":[{"status":{"message":"Wartet"}},{"status":{"message":"Neu"}}]})",
         u"Wartet · Position 1: Wartet · Position 2: Neu"_s},
        {R"({"status":{"message":"Doppelt"},"line_items":[{"status":{"message":"Doppelt"}}]})", u"Doppelt"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LuluPodService::orderFromJson(luluJson(c.job)).statusMessage, c.message) << c.job;
}

TEST(LuluReaders, OrderFieldsFromAPrintJob)
{
    const PodOrder order = LuluPodService::orderFromJson(luluJson(R"({
        "id": 4711, "status": {"name": "IN_PRODUCTION"},
        "costs": {"total_cost_incl_tax": "31.20", "currency": "EUR"},
        "line_items": [
            {"printable_id": 901, "tracking_urls": [" https://t/1 ", "", "https://t/1"]},
            "kein Objekt",
            {"printable_id": "77", "tracking_urls": ["https://t/2"]}],
        "estimated_shipping_dates": {"arrival_min": "2026-04-01T10:00:00Z", "arrival_max": "unbekannt"},
        "production_due_time": "2026-03-20T08:00:00+01:00", "production_delay": 120})"));
    EXPECT_EQ(order.id, u"4711"_s);
    EXPECT_EQ(order.status, PodOrderStatus::inProduction);
    EXPECT_EQ(order.totalCost, 31.2);
    EXPECT_EQ(order.currency, u"EUR"_s);
    // The string "77" is not taken as an id, the number 901 is.
    EXPECT_EQ(order.printableIds, (QList<qint64>{901}));
    // Links are trimmed, blanks skipped and repeats removed across the items, so four entries
    // leave two. The plain text between the two objects is passed over.
    EXPECT_EQ(order.trackingUrls, (QStringList{u"https://t/1"_s, u"https://t/2"_s}));
    ASSERT_TRUE(order.arrivalMin);
    // The value is no longer marked as UTC, so the next line compares instants and not clock
    // fields.
    EXPECT_FALSE(order.arrivalMin->isUtc());
    EXPECT_EQ(order.arrivalMin->compareInstant(DateTime::utc(2026, 4, 1, 10)), std::strong_ordering::equal);
    EXPECT_FALSE(order.arrivalMax);
    // 08:00 at +01:00 is 07:00 UTC.
    EXPECT_EQ(order.productionDue->compareInstant(DateTime::utc(2026, 3, 20, 7)), std::strong_ordering::equal);
    EXPECT_EQ(order.productionDelay, 120);
    // A total of 0 reads as no price, not as a free order.
    EXPECT_FALSE(LuluPodService::orderFromJson(luluJson(R"({"costs":{"total_cost_incl_tax":0}})")).totalCost);
}

TEST(LuluReaders, ValidationErrorsInEveryShape)
{
    struct Case {
        const char* body;
        QStringList errors;
    };
    // List entries become one error each, with an object flattened into brackets and blanks
    // skipped. An object under "errors" gives one "key: value" text per entry. The texts of
    // "detail" and "error" follow after those.
    const Case cases[] = {
        {R"({"errors":"Datei fehlt"})", {u"Datei fehlt"_s}},
        {R"({"errors":[{"page":3,"text":"RGB"},"  ","zu klein",5]})",
         {uR"(page: 3, text: RGB)"_s, u"zu klein"_s, u"5"_s}},
        {R"({"errors":{"cover":"breit","spine":["x"]},"detail":"D","message":" ","error":"F"})",
         {u"cover: breit"_s, uR"(spine: ["x"])"_s, u"D"_s, u"F"_s}},
        {R"({"errors":null})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LuluPodService::validationFromJson(luluJson(c.body)).errors, c.errors) << c.body;
    const LuluValidation v = LuluPodService::validationFromJson(luluJson(R"({"id":55,"status":"normalizing","page_count":"32"})"));
    EXPECT_EQ(v.id, 55);
    EXPECT_EQ(v.status, u"NORMALIZING"_s);
    EXPECT_EQ(v.pageCount, 32);
    EXPECT_TRUE(v.isPending());
    EXPECT_FALSE(v.isValid());
    // An empty status counts as pending, so a result without one is not mistaken for a finished
    // one.
    EXPECT_TRUE(LuluValidation{}.isPending());
    // VALIDATED lies in between: awaitValidation keeps polling it for a while in the hope of
    // NORMALIZED.
    EXPECT_TRUE((LuluValidation{1, u"VALIDATED"_s, {}, {}}).isValidatedOnly());
    EXPECT_TRUE((LuluValidation{1, u"NORMALIZED"_s, {}, {}}).isValid());
    EXPECT_FALSE((LuluValidation{1, u"ERROR"_s, {}, {}}).isPending());
}

TEST(LuluReaders, AmountsAreReadLeniently)
{
    // Numbers and numeric texts are both accepted; the other inputs here give 0 rather than an
    // exception.
    EXPECT_DOUBLE_EQ(LuluPodService::amount(Json(12)), 12.0);
    EXPECT_DOUBLE_EQ(LuluPodService::amount(Json("4.50")), 4.5);
    EXPECT_DOUBLE_EQ(LuluPodService::amount(Json("vier")), 0.0);
    EXPECT_DOUBLE_EQ(LuluPodService::amount(Json(nullptr)), 0.0);
    EXPECT_DOUBLE_EQ(LuluPodService::amount(Json::array()), 0.0);
}

TEST(LuluReaders, IdsStayOnePathSegment)
{
    EXPECT_EQ(LuluPodService::pathSegment(u"4711"_s), u"4711"_s);
    // Ids are put into paths such as /print-jobs/1/, so a slash, a question mark or a hash sign
    // left as it is would end the segment. The dots are encoded too, since a bare ".." means one
    // level up.
    EXPECT_EQ(LuluPodService::pathSegment(u"../a/b?c#d"_s), u"%2E%2E%2Fa%2Fb%3Fc%23d"_s);
    EXPECT_EQ(LuluPodService::levelFromCode(u"priority_mail"_s), PodShippingLevel::priority);
    // The lookup wants the full code, in either case; the enum's own name is not enough.
    EXPECT_FALSE(LuluPodService::levelFromCode(u"PRIORITY"_s));
}
