#include "services/pod/peecho_pod_service.h"
#include "services/pod/pod_service_factory.h"
#include "services/pod/expresta_peecho_fake.h"
#include "utils/constants_deployment.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

/// A service over the function fake, signed in.
struct PeechoServiceTest : ::testing::Test {
    // The order of these members matters: the transport is initialised from fake and timers, and
    // the service from the transport. Destruction runs the other way round.
    PrintFunctionFake fake;
    ManualTimerSource timers;
    std::shared_ptr<SupabasePeechoTransport> transport = std::make_shared<SupabasePeechoTransport>(fake.backend(timers));
    PeechoPodService service{transport};
};

namespace {

// Gives the product code a chosen offering would leave in the project. Offering 4711 and the 210 x
// 210 size turn up again in the expected quote and order bodies.
QString peechoCode(bool withPages = true)
{
    PeechoOffering o;
    o.offeringId = 4711;
    o.name = u"Hardcover quadratisch"_s;
    o.sub = u"HC"_s;
    o.width = 210;
    o.height = 210;
    o.minPages = withPages ? 24 : 20;
    o.maxPages = withPages ? 120 : 300;
    return o.toCode();
}

// The values are untidy on purpose: decimal commas in the trim size, extra blanks in the name and
// a lower-case country code. The order body must show them cleaned up.
PodOrderRequest peechoOrder()
{
    PodOrderRequest r;
    r.title = u"Der kleine Fuchs"_s;
    r.product = PrintProduct{24, u"148,46 x 210,04"_s, peechoCode()};
    r.spineTitle = u"Der kleine Fuchs"_s;
    r.spineTextColor = u"#000000"_s;
    r.spineBackgroundColor = u"#FFFFFF"_s;
    r.interiorUrl = u"https://files/interior.pdf"_s;
    r.address.name = u"  Anna  Lena   Vogt "_s;
    r.address.street1 = u"Am Markt 1"_s;
    r.address.postcode = u"04109"_s;
    r.address.city = u"Leipzig"_s;
    r.address.countryCode = u"de"_s;
    r.address.email = u"anna@example.org"_s;
    r.shippingLevel = PodShippingLevel::express;
    r.externalId = u"bv-9"_s;
    return r;
}

} // namespace

// A known custom code selects a German text, followed by the server's own words in brackets if
// there are any. An unknown code leaves only the server's words, and without those a general error
// with the status remains. The server's words may stand in message, details or msg.
TEST_F(PeechoServiceTest, ErrorAnswersCarryTheTranslatedCustomCode)
{
    struct Case {
        int status;
        QByteArray body;
        QString message;
        std::optional<int> statusCode;
    };
    // Codes and server texts are trimmed, as the blanks around MERCH_INSUFFICIENT_BALANCE and
    // "gone" show. The last row is not JSON at all and must still give a readable message.
    const QList<Case> cases = {
        {409, R"({"custom_code":"ORD_DUPLICATE","message":"Order exists"})",
         u"Peecho: Dieser Auftrag wurde bereits angelegt – bitte „Meine Druckaufträge“ prüfen. (Order exists) (HTTP "
         "409)."_s,
         409},
        {402, R"({"custom_code":" MERCH_INSUFFICIENT_BALANCE "})",
         u"Peecho: Das Peecho-Guthaben reicht nicht – bitte im Peecho-Konto Guthaben aufladen. (HTTP 402)."_s, 402},
        {400, R"({"custom_code":"NO_PF","details":"none for DE"})",
         u"Peecho: Für dieses Produkt gibt es keine Druckerei, die in das Lieferland liefert. (none for DE) (HTTP "
         "400)."_s,
         400},
        {403, R"({"custom_code":"ORD_SECRET"})",
         u"Peecho: Die Peecho-Zugangsdaten auf dem Server sind ungültig. (HTTP 403)."_s, 403},
        {404, R"({"custom_code":"SOMETHING","msg":" gone "})", u"Peecho: gone (HTTP 404)."_s, 404},
        {500, R"({"custom_code":"SOMETHING"})", u"Peecho-Fehler (HTTP 500)."_s, 500},
        {502, "Bad gateway", u"Peecho-Fehler (HTTP 502)."_s, 502},
    };
    for (const Case& c : cases) {
        fake.answerAll(c.status, c.body);
        std::optional<int> status;
        EXPECT_EQ(luluFailure(transport->call(u"details"_s), &status), c.message) << c.body.constData();
        EXPECT_EQ(status, c.statusCode);
    }
    // A successful status is an answer, whatever it holds.
    fake.answerAll(200, R"({"custom_code":"ORD_DUPLICATE"})");
    EXPECT_EQ(luluResult(transport->call(u"details"_s))["custom_code"], "ORD_DUPLICATE");
    // A call without data still sends an empty object, not null or a missing key.
    EXPECT_EQ(json::dump(fake.peecho.back()), uR"({"action":"details","data":{}})"_s);
}

TEST_F(PeechoServiceTest, SignedOutAndLostConnection)
{
    // Shares the fake with the signed-in service, so the request list below would also show
    // anything this one had sent.
    PeechoPodService offline(std::make_shared<SupabasePeechoTransport>(fake.backend(timers, false)));
    EXPECT_FALSE(offline.isConfigured());
    EXPECT_TRUE(service.isConfigured());
    EXPECT_EQ(luluFailure(offline.offerings()),
              u"Zum Drucken bitte zuerst in der Cloud anmelden (Einstellungen → Cloud-Konto)."_s);
    // Being signed out is noticed before the network is used.
    EXPECT_TRUE(fake.requests.isEmpty());
    // Dropping the socket gives a network error without an HTTP status. Only the start of the
    // message is compared, because the rest comes from the network layer.
    fake.server.setHandler([](const RecordedHttpRequest&, QTcpSocket* socket) { socket->abort(); });
    EXPECT_TRUE(luluFailure(service.validateCredentials()).startsWith(u"Verbindung zum Druckdienst fehlgeschlagen: "_s));
}

// The answer groups offerings in up to two levels. The inner key, HC or PB, becomes the sub group;
// a list directly under an outer key, or at the top, has none.
TEST_F(PeechoServiceTest, OfferingsWithAndWithoutSubGroups)
{
    // Six entries are no equal matter: the ones without an id or with a text id are dropped, while
    // 2.0 counts as a whole number. The number under count is no list and is skipped. Offerings 1,
    // 2 and 5 remain.
    fake.answerAll(200, R"({"books":{"HC":[{"id":1,"name":"Hard","dimensionWidth":210,"dimensionHeight":297,
        "dynamicSize":true,"minNumberOfPages":24,"maxNumberOfPages":200,"pricingDto":{"price":1250,"pricePerPage":3}}],
        "PB":[{"id":2.0},{"name":"no id"},{"id":"3"}]},"loose":[{"id":5,"name":"Flyer"}],"count":3})");
    const QList<PeechoOffering> offerings = luluResult(service.offerings());
    // The country is DE although the caller named none.
    EXPECT_EQ(json::dump(fake.peecho.back()), uR"({"action":"offerings","data":{"country":"DE"}})"_s);
    ASSERT_EQ(offerings.size(), 3);
    const PeechoOffering& hard = offerings[0];
    EXPECT_EQ(hard.offeringId, 1);
    EXPECT_EQ(hard.sub, u"HC"_s);
    EXPECT_EQ(hard.bindingCode(), u"CW"_s);
    EXPECT_EQ(hard.width, 210);
    EXPECT_EQ(hard.height, 297);
    EXPECT_TRUE(hard.dynamic);
    EXPECT_EQ(hard.minPages, 24);
    EXPECT_EQ(hard.maxPages, 200);
    // Prices arrive in cents: 1250 becomes 12.5 and 3 per page becomes 0.03.
    EXPECT_EQ(hard.price, 12.5);
    EXPECT_EQ(hard.pricePerPage, 0.03);
    EXPECT_EQ(offerings[1].sub, u"PB"_s);
    // An entry with nothing but an id gets a name made from that id and the page range 20 to 300.
    EXPECT_EQ(offerings[1].name, u"Peecho 2"_s);
    EXPECT_EQ(offerings[1].bindingCode(), u"PB"_s);
    EXPECT_EQ(offerings[1].minPages, 20);
    EXPECT_EQ(offerings[1].maxPages, 300);
    EXPECT_FALSE(offerings[1].price.has_value());
    EXPECT_EQ(offerings[2].sub, QString());
    EXPECT_EQ(offerings[2].name, u"Flyer"_s);

    // A bare array is accepted like an unnamed group.
    fake.answerAll(200, R"([{"id":9},{"id":10}])");
    const QList<PeechoOffering> plain = luluResult(service.offerings());
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].sub, QString());
}

// The code keeps what identifies an offering and its limits, but no prices, so a stored product
// cannot bring an old price back.
TEST(PeechoOfferingCode, RoundTripWithoutPrices)
{
    PeechoOffering o = *PeechoOffering::fromJson(
        Json::parse(R"({"id":8,"name":"Soft","dimensionWidth":148.5,"dimensionHeight":210,"dynamicSize":false,
            "minNumberOfPages":32,"maxNumberOfPages":96,"pricingDto":{"price":990}})"),
        u"PB"_s);
    // The height was the whole number 210 and is written as 210.0, since sizes are held as
    // floating-point values. The stored text must match to the character.
    EXPECT_EQ(o.toCode(),
              uR"({"offering_id":8,"name":"Soft","sub":"PB","width":148.5,"height":210.0,"dynamic":false,)"
              uR"("min_pages":32,"max_pages":96})"_s);
    const std::optional<PeechoOffering> back = PeechoOffering::fromCode(o.toCode());
    ASSERT_TRUE(back.has_value());
    // Prices are not part of the code, so they must be cleared before the two offerings can be
    // equal.
    o.price.reset();
    o.pricePerPage.reset();
    EXPECT_EQ(*back, o);

    // Only the offering id is required. A text id, a value that is no object and a missing code
    // all give no offering.
    const auto defaults = PeechoOffering::fromCode(uR"({"offering_id":3})"_s);
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->minPages, 20);
    EXPECT_EQ(defaults->maxPages, 300);
    EXPECT_EQ(defaults->name, QString());
    EXPECT_FALSE(PeechoOffering::fromCode(uR"({"offering_id":"3"})"_s).has_value());
    EXPECT_FALSE(PeechoOffering::fromCode(u"[3]"_s).has_value());
    EXPECT_FALSE(PeechoOffering::fromCode(std::nullopt).has_value());
}

// Peecho counts the cover pages too, so 24 inner pages are quoted as 26. Country codes are sent in
// upper case.
TEST_F(PeechoServiceTest, QuoteCountsTheCoversAndAddsUpTheItemsFallback)
{
    // The summary has a wholesale price of 0, so the figures come from the items: 30 includes 5
    // shipping, which leaves 25 for printing. The VAT "2,1" is read with its decimal comma, and 25
    // + 5 + 2.1 gives 32.1.
    fake.answerAll(200, R"({"quoteSummary":{"totalWholesalePrice":0,"totalShippingPrice":0,"vatSummary":[]},
        "quotedItems":[{"totalItemPrice":30,"shippingWholesale":5,"vat":"2,1"}],"_quote_id":"pq-1"})");
    PodQuoteRequest request;
    request.product = PrintProduct{24, u"210x210"_s, peechoCode()};
    request.address.countryCode = u"at"_s;
    request.address.stateCode = u"W"_s;
    request.quantity = 2;
    request.shippingLevel = PodShippingLevel::expedited;
    const PodQuote q = luluResult(service.quote(request));
    EXPECT_EQ(json::dump(fake.peecho.back()),
              uR"({"action":"quote","data":{"countryCode":"AT","state":"W","currency":"EUR",)"
              uR"("shippingOption":"EXPEDITED","items":[{"offeringId":4711,"numberOfPages":26,"quantity":2}]}})"_s);
    EXPECT_EQ(q.quantity, 2);
    EXPECT_DOUBLE_EQ(q.printCost, 25);
    EXPECT_DOUBLE_EQ(q.shippingCost, 5);
    EXPECT_DOUBLE_EQ(q.tax, 2.1);
    EXPECT_DOUBLE_EQ(q.total, 32.1);
    EXPECT_EQ(q.currency, u"EUR"_s);
    // The untouched answer stays available, including fields the quote itself does not model.
    EXPECT_EQ(q.raw["_quote_id"], "pq-1");

    // The summary wins when it has a wholesale price; the VAT entries add up.
    const PodQuote summary = PeechoPodService::quoteFromJson(
        Json::parse(R"({"quoteSummary":{"totalWholesalePrice":"30","totalShippingPrice":5,
            "vatSummary":[{"vat":2.1},7]},"quotedItems":[{"totalItemPrice":99}],
            "quoteDetails":{"currency":"GBP"}})"),
        1);
    EXPECT_DOUBLE_EQ(summary.printCost, 25);
    EXPECT_DOUBLE_EQ(summary.shippingCost, 5);
    EXPECT_DOUBLE_EQ(summary.tax, 2.1);
    EXPECT_DOUBLE_EQ(summary.total, 32.1);
    EXPECT_EQ(summary.currency, u"GBP"_s);
    // Missing shipping counts as 0: 40 + 1.5 + 2 = 43.5. A null currency falls back to EUR.
    const PodQuote twoVats = PeechoPodService::quoteFromJson(
        Json::parse(R"({"quoteSummary":{"totalWholesalePrice":40,"vatSummary":[{"vat":1.5},{"vat":"2"}]},
            "quoteDetails":{"currency":null}})"),
        1);
    EXPECT_DOUBLE_EQ(twoVats.tax, 3.5);
    EXPECT_DOUBLE_EQ(twoVats.total, 43.5);
    EXPECT_EQ(twoVats.currency, u"EUR"_s);
    // An answer that is no object gives an empty quote instead of an exception.
    EXPECT_EQ(PeechoPodService::quoteFromJson(Json("x"), 1).total, 0);

    // This code is valid JSON but holds no offering id, so the service asks for a product to be
    // chosen.
    request.product.productCode = u"{}"_s;
    EXPECT_EQ(luluFailure(service.quote(request)),
              u"Für Peecho muss zuerst ein Produkt ausgewählt werden (Produkt wählen)."_s);
}

// Checks the full nesting once and then the optional fields. Sizes are rounded to one decimal,
// 148.46 to 148.5 and 210.04 to 210.0, and the page count is again 24 + 2.
TEST(PeechoOrderBody, HasItsNestingAndSpine)
{
    const Json body = PeechoPodService::orderJson(peechoOrder());
    const Json expected = Json::parse(R"({
        "currency":"EUR","order_reference":"bv-9","shipping_option":"EXPEDITED",
        "item_details":{"title":"Der kleine Fuchs","item_reference":"bv-9","offering_id":4711,"quantity":1,
          "file_details":{"content_url":"https://files/interior.pdf","content_width":148.5,"content_height":210.0,
            "number_of_pages":26,"spine_details":{"dynamic_spine_details":{"text_font":"Georgia","text_size":10,
              "text_center":"Der kleine Fuchs","text_colour":"#000000","background_colour":"#FFFFFF"}}}},
        "address_details":{"email_address":"anna@example.org","shipping_address":{"first_name":"Anna Lena",
          "last_name":"Vogt","address_line_1":"Am Markt 1","address_line_2":"","zip_code":"04109","city":"Leipzig",
          "country_code":"DE"}}})");
    // Both sides are dumped, so the order of the keys is compared along with the values. An empty
    // address_line_2 is sent, whereas state and phone_number are left out when not set.
    EXPECT_EQ(json::dump(body), json::dump(expected));

    PodOrderRequest other = peechoOrder();
    // A trim size without numbers makes the body fall back to the offering's own width of 210.
    other.product.trimSize = u"quadratisch"_s;
    // Both order_reference and item_reference come from this one value, so both must vanish with
    // it.
    other.externalId.reset();
    // An explicit contact address takes precedence over the one in the shipping address.
    other.contactEmail = u"shop@example.org"_s;
    other.spineAuthor = u"Ida"_s;
    other.address.stateCode = u"SN"_s;
    other.address.phone = u"0341 1"_s;
    other.shippingLevel = PodShippingLevel::ground;
    const Json second = PeechoPodService::orderJson(other);
    EXPECT_FALSE(second.contains("order_reference"));
    EXPECT_FALSE(second["item_details"].contains("item_reference"));
    EXPECT_EQ(second["shipping_option"], "STANDARD");
    EXPECT_EQ(second["item_details"]["file_details"]["content_width"], 210.0);
    EXPECT_EQ(second["item_details"]["file_details"]["spine_details"]["dynamic_spine_details"]["text_bottom"], "Ida");
    EXPECT_EQ(second["address_details"]["email_address"], "shop@example.org");
    EXPECT_EQ(second["address_details"]["shipping_address"]["state"], "SN");
    EXPECT_EQ(second["address_details"]["shipping_address"]["phone_number"], "0341 1");
}

// Five levels are folded into two options: only expedited and express become EXPEDITED. For names,
// the last word is the last name and everything before it the first name.
TEST(PeechoOrderBody, ShippingOptionsAndNameSplit)
{
    const QList<std::pair<PodShippingLevel, QString>> levels = {
        {PodShippingLevel::mail, u"STANDARD"_s},     {PodShippingLevel::priority, u"STANDARD"_s},
        {PodShippingLevel::ground, u"STANDARD"_s},   {PodShippingLevel::expedited, u"EXPEDITED"_s},
        {PodShippingLevel::express, u"EXPEDITED"_s},
    };
    for (const auto& [level, option] : levels)
        EXPECT_EQ(PeechoPodService::shippingOptionOf(level), option);

    // A single word goes into the last name, and blanks alone give two empty parts. Tabs and
    // repeated blanks count as one separator.
    const QList<std::pair<QString, std::pair<QString, QString>>> names = {
        {u"Vogt"_s, {QString(), u"Vogt"_s}},
        {u"  "_s, {QString(), QString()}},
        {u"Anna\tLena  Vogt"_s, {u"Anna Lena"_s, u"Vogt"_s}},
        {u"Ida Weber"_s, {u"Ida"_s, u"Weber"_s}},
    };
    for (const auto& [name, split] : names)
        EXPECT_EQ(PeechoPodService::splitName(name), split) << name.toStdString();
}

// Translation goes in two steps, from the raw state to a label and from the label to the status.
// Raw states are trimmed and compared without regard to case.
TEST(PeechoStates, LabelTable)
{
    const QList<std::tuple<const char*, QString, PodOrderStatus>> cases = {
        {"open", u"UNPAID"_s, PodOrderStatus::paymentPending},
        {"PAID", u"PRODUCTION_READY"_s, PodOrderStatus::created},
        {"hold_order_check", u"PRODUCTION_READY"_s, PodOrderStatus::created},
        {" submitted ", u"IN_PRODUCTION"_s, PodOrderStatus::inProduction},
        {"in_transit", u"SHIPPED"_s, PodOrderStatus::shipped},
        {"TRACKING_PENDING", u"SHIPPED"_s, PodOrderStatus::shipped},
        {"DELIVERED", u"DELIVERED"_s, PodOrderStatus::shipped},
        {"refunded", u"CANCELED"_s, PodOrderStatus::cancelled},
        {"RETURNED_TO_SENDER", u"ERROR"_s, PodOrderStatus::rejected},
        {"", u"CREATED"_s, PodOrderStatus::created},
        {"on_the_moon", u"ON_THE_MOON"_s, PodOrderStatus::unknown},
    };
    for (const auto& [raw, label, status] : cases) {
        EXPECT_EQ(PeechoPodService::statusLabelOf(QString::fromUtf8(raw)), label) << raw;
        // Takes the expected label and not the raw state, since statusOf works on labels only.
        EXPECT_EQ(PeechoPodService::statusOf(label), status) << raw;
    }
}

TEST_F(PeechoServiceTest, OrdersAndTheirDetails)
{
    // The answer holds only an id. The new order is nevertheless reported as PRODUCTION_READY.
    fake.answerAll(200, R"({"order_id":9001})");
    const PodOrder created = luluResult(service.createOrder(peechoOrder()));
    EXPECT_EQ(created.id, u"9001"_s);
    EXPECT_EQ(created.statusName, u"PRODUCTION_READY"_s);
    EXPECT_EQ(created.status, PodOrderStatus::created);
    EXPECT_EQ(fake.peecho.back()["action"], "createOrder");
    EXPECT_EQ(fake.peecho.back()["data"]["item_details"]["file_details"]["number_of_pages"], 26);

    // A successful answer without an order id is a failure: there would be nothing to ask the
    // status of later.
    fake.answerAll(200, R"({"order_state":"PAID"})");
    EXPECT_EQ(luluFailure(service.createOrder(peechoOrder())), u"Peecho hat keinen Auftrag angelegt."_s);

    // No order id comes back, so the result keeps the one that was asked for. The tracking link is
    // trimmed, the blank moderation reason is dropped and "31,5" is read as 31.5.
    fake.answerAll(200, R"({"order_state":"in_transit","tracking_url":" https://track/1 ","moderation_reason":" ",
        "order_price_data":{"total_wholesale_price_inc_taxes":"31,5"},"currency":"EUR"})");
    const PodOrder transit = luluResult(service.orderStatus(u"9001"_s));
    EXPECT_EQ(json::dump(fake.peecho.back()), uR"({"action":"details","data":{"orderId":"9001"}})"_s);
    EXPECT_EQ(transit.id, u"9001"_s);
    EXPECT_EQ(transit.statusName, u"SHIPPED"_s);
    EXPECT_EQ(transit.status, PodOrderStatus::shipped);
    // The raw state is shown because its label, SHIPPED, says less than in_transit.
    EXPECT_EQ(transit.statusMessage, u"Peecho: in_transit"_s);
    EXPECT_EQ(transit.trackingUrls, QStringList{u"https://track/1"_s});
    EXPECT_EQ(transit.totalCost, 31.5);
    EXPECT_EQ(transit.currency, u"EUR"_s);

    // An id in the answer wins over the requested "x". A price of 0 means no known cost, so
    // totalCost stays empty, and so does the currency that was not sent.
    fake.answerAll(200, R"({"order_id":12,"order_state":"PAID","moderation_reason":"Datei zu klein",
        "order_price_data":{"total_wholesale_price_inc_taxes":0}})");
    const PodOrder paid = luluResult(service.orderStatus(u"x"_s));
    EXPECT_EQ(paid.id, u"12"_s);
    EXPECT_EQ(paid.statusName, u"PRODUCTION_READY"_s);
    EXPECT_EQ(paid.statusMessage, u"Peecho: PAID · Datei zu klein"_s);
    EXPECT_FALSE(paid.totalCost.has_value());
    EXPECT_FALSE(paid.currency.has_value());
    EXPECT_TRUE(paid.trackingUrls.isEmpty());

    // The raw state equals its label and there is no moderation reason, so a message would add
    // nothing and stays empty.
    fake.answerAll(200, R"({"order_state":"IN_PRODUCTION"})");
    EXPECT_EQ(luluResult(service.orderStatus(u"y"_s)).statusMessage, QString());
}

// Cancelling fails with a text that names the support address, and supportsCancel lets callers
// know beforehand. Shipping options are an empty list, not an error.
TEST_F(PeechoServiceTest, CancelIsRefusedAndTheFactoryNeedsATransport)
{
    EXPECT_EQ(luluFailure(service.cancelOrder(u"1"_s)),
              u"Peecho bietet keine Stornierung über die Schnittstelle an - bitte den Peecho-Support ("_s +
                  deployment::peechoSupportEmail() + u") kontaktieren."_s);
    EXPECT_FALSE(service.supportsCancel());
    EXPECT_TRUE(luluResult(service.shippingOptions(PodQuoteRequest{})).isEmpty());
    // The same config gives two different services: with a transport the Peecho one, without it a
    // placeholder, so the factory still returns an object.
    const PodConfig config = PodConfig{}.copyWith(PodProviderKind::peecho);
    EXPECT_NE(dynamic_cast<PeechoPodService*>(createPodService(config, {}, {}, transport).get()), nullptr);
    EXPECT_NE(dynamic_cast<UnavailablePodService*>(createPodService(config).get()), nullptr);
}
