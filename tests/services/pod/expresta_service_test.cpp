/*
 * Checks the Expresta print service at two levels: the transport, which wraps each action in a
 * JSON body for the backend function and turns error answers into German texts, and the service
 * above it, which builds product, delivery and order JSON and reads the answers. Fixture tests run
 * over loopback HTTP: the fake records a body before its route answers, so a test sets the answer,
 * awaits the future with luluResult or luluFailure and then inspects fake.expresta. The
 * ExprestaProduct tests call static functions and need no server. User texts are mostly compared
 * whole, so a changed wording fails here.
 */
#include "services/pod/expresta_pod_service.h"
#include "services/pod/peecho_remote_transport.h"
#include "services/pod/pod_service_factory.h"
#include "services/pod/expresta_peecho_fake.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

/// A service over the function fake, signed in.
struct ExprestaServiceTest : ::testing::Test {
    // Declaration order matters: the transport's initializer calls fake.backend(timers), and the
    // service takes the transport. Destruction runs in reverse, so the server and the timers
    // outlive both.
    PrintFunctionFake fake;
    ManualTimerSource timers;
    // The second argument is the shop's host name, which reappears in the message about missing
    // billing data.
    std::shared_ptr<SupabaseExprestaTransport> transport =
        std::make_shared<SupabaseExprestaTransport>(fake.backend(timers), u"shop.example"_s);
    ExprestaPodService service{transport};
};

namespace {

// The code is passed on as unparsed text, so tests can also hand over broken JSON. The default of
// 24 pages is the page_count that the quote tests expect.
PrintProduct exprestaProduct(const char* code, QString trim = u"210x210"_s, int pages = 24)
{
    return PrintProduct{pages, std::move(trim), QString::fromUtf8(code)};
}

// Two fields are chosen for what deliveryJson does with them: the two street lines are joined with
// a comma, and the country code "DE" goes out as "de". The state code is filled in but does not
// appear in the delivery object.
ShippingAddress exprestaAddress()
{
    ShippingAddress a;
    a.name = u"Ida Weber"_s;
    a.street1 = u"Lindenweg 3"_s;
    a.street2 = u"Hinterhaus"_s;
    a.city = u"Kassel"_s;
    a.stateCode = u"HE"_s;
    a.postcode = u"34117"_s;
    a.countryCode = u"DE"_s;
    a.phone = u"+49 561 1"_s;
    a.email = u"ida@example.org"_s;
    return a;
}

// Holds just the three ids that idsOf asks for. With no courier the default "courier" applies.
constexpr const char* kPlainCode = R"({"product_type_id":7,"content_paper_id":3,"size_id":11})";

} // namespace

// Sends each answer through a real HTTP round trip and checks both the text and the reported
// status code. Failures come in two kinds here: an HTTP error status, and a 200 whose body says
// status "error".
TEST_F(ExprestaServiceTest, ErrorAnswersBecomeGermanTexts)
{
    // statusCode is empty when the failure was read from the body of a 200 answer, because the
    // HTTP status then says nothing about the error.
    struct Case {
        int status;
        QByteArray body;
        QString message;
        std::optional<int> statusCode;
    };
    // Shared ending of the 401 and 403 texts; the front part differs because a server message, if
    // there is one, is put inside the brackets.
    const QString credentials =
        u"Die Expresta-Zugangsdaten auf dem Server (Edge Function „expresta\") fehlen oder sind ungültig – bitte die "
        "Expresta-Konfiguration prüfen."_s;
    // The server's text may sit in "message", "msg", "error" or "detail". It is trimmed, so " bad
    // key " becomes "HTTP 403: bad key", and blank text counts as none. A "message" that is not a
    // string, like 42, also yields no text, and "error" beside it is not used instead. The
    // not-found pattern ignores case and quotes around the id: "Paper with ID "5" NOT FOUND" gives
    // "Paper #5", with the original wording kept in brackets.
    const QList<Case> cases = {
        {401, "{}", u"Expresta hat die Anfrage abgelehnt (HTTP 401). "_s + credentials, 401},
        {403, R"({"message":" bad key "})", u"Expresta hat die Anfrage abgelehnt (HTTP 403: bad key). "_s + credentials,
         403},
        {404, R"({"msg":"Product with id 12 not found"})",
         u"Expresta: Der gespeicherte Expresta-Produktcode enthält eine Auswahl, die es bei Expresta nicht mehr gibt "
         "(Product #12). Bitte den Produktcode über das Regler-Symbol neu zusammenstellen. (Product with id 12 not "
         "found) (HTTP 404)."_s,
         404},
        {422, R"({"error":"Paper with ID \"5\" NOT FOUND"})",
         u"Expresta: Der gespeicherte Expresta-Produktcode enthält eine Auswahl, die es bei Expresta nicht mehr gibt "
         "(Paper #5). Bitte den Produktcode über das Regler-Symbol neu zusammenstellen. (Paper with ID \"5\" NOT "
         "FOUND) (HTTP 422)."_s,
         422},
        {400, R"({"detail":"Binding needs two runlists"})",
         u"Expresta: Für diese Bindung braucht Expresta Umschlag und Inhalt getrennt – im Produktcode fehlt das "
         "Umschlagpapier. Bitte den Produktcode über das Regler-Symbol öffnen und ein Umschlagpapier wählen. (Binding "
         "needs two runlists) (HTTP 400)."_s,
         400},
        {500, R"({"message":"   "})", u"Expresta-Fehler (HTTP 500)."_s, 500},
        {502, R"({"message":42,"error":"ignored"})", u"Expresta-Fehler (HTTP 502)."_s, 502},
        {200, R"({"status":"ERROR","message":"Billing data not found"})",
         u"Expresta: Im Expresta-Konto des Druckdienstes fehlen die Rechnungsdaten (Rechnungsadresse). Bitte auf "
         "shop.example unter „Mein Konto“ die Rechnungsdaten hinterlegen – ohne sie berechnet Expresta weder Preis "
         "noch Bestellung. (Billing data not found)"_s,
         std::nullopt},
        {200, R"({"status":"error"})", u"Expresta hat die Anfrage abgelehnt."_s, std::nullopt},
    };
    for (const Case& c : cases) {
        fake.answerAll(c.status, c.body);
        // Declared inside the loop so that a code from the previous case cannot pass for this one
        // when none is set.
        std::optional<int> status;
        EXPECT_EQ(luluFailure(transport->get(u"/data/products"_s), &status), c.message) << c.body.constData();
        EXPECT_EQ(status, c.statusCode) << c.body.constData();
    }
}

// Here the client does not raise on an error status, so the transport has to look at the status of
// the answer itself. Without that check a 503 body would pass as data.
TEST(ExprestaTransportPlain, AnErrorStatusThatCameAsAnAnswerIsStillAFailure)
{
    // A message in the body is shown alone, without the HTTP status; only a body without usable
    // text falls back to naming it. The code reaches the caller in both cases.
    const QList<std::tuple<int, const char*, QString>> cases = {
        {418, R"({"message":"teapot"})", u"Expresta: teapot"_s},
        {503, R"({"other":1})", u"Expresta-Fehler (HTTP 503)."_s},
    };
    for (const auto& [status, body, message] : cases) {
        SupabaseExprestaTransport plain(
            std::make_shared<PlainAnswerBackend>(FunctionResponse{status, Json::parse(body)}));
        std::optional<int> code;
        EXPECT_EQ(luluFailure(plain.get(u"/x"_s), &code), message);
        EXPECT_EQ(code, status);
    }
    // The body has no message at all: the Peecho text is chosen by custom_code, not by the status
    // 409.
    SupabasePeechoTransport peecho(std::make_shared<PlainAnswerBackend>(
        FunctionResponse{409, Json::parse(R"({"custom_code":"OFF_NOT_FOUND"})")}));
    EXPECT_EQ(luluFailure(peecho.call(u"quote"_s)),
              u"Peecho: Das Peecho-Produkt gibt es nicht (mehr) – bitte ein anderes wählen."_s);
}

// Covers two failures without any HTTP answer: one found before sending, one while the connection
// is open.
TEST_F(ExprestaServiceTest, RefusesBeforeSendingWhenSignedOutAndReportsALostConnection)
{
    auto signedOut = std::make_shared<SupabaseExprestaTransport>(fake.backend(timers, false));
    ExprestaPodService offline(signedOut);
    EXPECT_FALSE(offline.isConfigured());
    EXPECT_TRUE(service.isConfigured());
    EXPECT_EQ(luluFailure(offline.validateCredentials()),
              u"Zum Drucken bitte zuerst in der Cloud anmelden (Einstellungen → Cloud-Konto)."_s);
    // The sign-in check has to come before the network. This must be read before the handler is
    // replaced below, since the new one records nothing.
    EXPECT_TRUE(fake.requests.isEmpty());

    // Dropping the socket without a response makes the client report a network error. Only the
    // start of the text is compared, because the rest describes that error and is not fixed here.
    fake.server.setHandler([](const RecordedHttpRequest&, QTcpSocket* socket) { socket->abort(); });
    EXPECT_TRUE(luluFailure(service.validateCredentials()).startsWith(u"Verbindung zum Druckdienst fehlgeschlagen: "_s));
}

// Runs each transport action once and compares the bodies in call order. The array answer is
// deliberate: it shows which actions pass it through and which replace it with an empty object.
TEST_F(ExprestaServiceTest, TransportActionsSendTheirBodies)
{
    fake.answerAll(200, R"([1,2])");
    EXPECT_EQ(luluResult(transport->get(u"/data/papers"_s, Json{{"limit", 200}})), Json::parse("[1,2]"));
    // post and the order actions make an object of anything else.
    EXPECT_EQ(luluResult(transport->post(u"/x"_s, Json{{"a", 1}})), Json::object());
    // The results of these calls are ignored; they are awaited so that each body is recorded
    // before the next call starts.
    luluResult(transport->createOrder(Json{{"b", 2}}));
    luluResult(transport->repeatOrder(Json{{"c", 3}}));
    luluResult(transport->productOptions(42));
    // An array is no valid answer to a credentials check, so this future fails. The request was
    // still sent and is therefore part of the expected list.
    luluFailure(transport->validate());
    // The key that carries the payload depends on the action: "query" for get, "data" for post and
    // the orders, "product_id" for options. validate sends its action alone.
    const QList<Json> expected = {
        Json::parse(R"({"action":"get","path":"/data/papers","query":{"limit":200}})"),
        Json::parse(R"({"action":"post","path":"/x","data":{"a":1}})"),
        Json::parse(R"({"action":"createOrder","data":{"b":2}})"),
        Json::parse(R"({"action":"repeatOrder","data":{"c":3}})"),
        Json::parse(R"({"action":"options","product_id":42})"),
        Json::parse(R"({"action":"validate"})"),
    };
    EXPECT_EQ(fake.expresta, expected);
    // The bearer token must be the user's session token, not the anon key that the client is also
    // given.
    EXPECT_EQ(fake.requests.front().headers.value("authorization"), "Bearer session-token");
}

// idsOf throws a PodException for an unusable product code, and the text tells the user which step
// is missing: choosing a product, rebuilding the code or completing the selection.
TEST(ExprestaProduct, CodeIdsFailWithTheThreeTexts)
{
    const QString none = u"Für Expresta muss zuerst ein Produkt ausgewählt werden (Produkt-Code zusammenstellen)."_s;
    const QString broken = u"Der Expresta-Produkt-Code ist ungültig – bitte neu zusammenstellen."_s;
    const QString partial =
        u"Die Expresta-Produktauswahl ist unvollständig (Produkt, Inhalts-papier und Größe sind erforderlich)."_s;
    // "[1]" is valid JSON, so it counts as incomplete rather than broken. A size_id of null is the
    // same as a missing one. custom_size stands in for the size id only when it is true; the last
    // case therefore throws nothing and expects an empty text.
    const QList<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, none},
        {u"  "_s, none},
        {u"{nope"_s, broken},
        {u"[1]"_s, partial},
        {uR"({"product_type_id":1,"content_paper_id":2})"_s, partial},
        {uR"({"product_type_id":1,"content_paper_id":null,"size_id":3})"_s, partial},
        {uR"({"product_type_id":1,"content_paper_id":2,"custom_size":false})"_s, partial},
        {uR"({"product_type_id":1,"content_paper_id":2,"custom_size":true})"_s, QString()},
    };
    for (const auto& [code, message] : cases) {
        // Stays empty when idsOf returns normally, which is how the valid case is told apart from
        // the failing ones.
        QString got;
        try {
            ExprestaPodService::idsOf(PrintProduct{24, u"210x210"_s, code});
        } catch (const PodException& e) {
            got = e.message();
        }
        EXPECT_EQ(got, message) << code.value_or(u"<none>"_s).toStdString();
    }
}

// Compares the serialized text instead of the parsed values, so key order counts too, and a size
// written as 210 would not match 210.0.
TEST(ExprestaProduct, ProductObjectsHaveTheirExactShape)
{
    struct Case {
        const char* code;
        QString trim;
        bool forQuote;
        const char* expected;
    };
    // A readable trim together with custom_size wins over size_id: the first case sends 148.5 and
    // 210.0 although size 11 is given. Orientation is 0 only for the trim that is wider than high,
    // 297x210, and 1 for the others, including the unreadable one. In the last case 200.04 rounds
    // to 200.0 and 200.06 to 200.1. A cover paper adds a run in front and gives both runs tags;
    // its sides follow "sides" unless cover_sides is set.
    const QList<Case> cases = {
        // Custom size from a comma trim, no cover paper: one run list without a tag.
        {R"({"product_type_id":7,"content_paper_id":3,"size_id":11,"custom_size":true})", u"148,5 x 210"_s, true,
         R"({"product_type_id":7,"amount":2,"page_count":24,"runlists":[{"sides":2,"separation_mode":"CMYK",
            "size_a":148.5,"size_b":210.0,"paper_id":3,"bleed":1,"orientation":1}]})"},
        // Landscape; a cover run; binding placement defaults; "relax" is not sent.
        {R"({"product_type_id":7,"content_paper_id":3,"size_id":11,"cover_paper_id":9,"binding_id":4,
            "separation_mode":"RGB","sides":1,"production_speed":"relax"})",
         u"297x210"_s, true,
         R"({"product_type_id":7,"binding_id":4,"binding_placement":"left","amount":2,"page_count":24,
            "cover_page_count":1,"runlists":[
              {"tag":"cover","sides":1,"separation_mode":"RGB","paper_id":9,"bleed":1},
              {"tag":"content","sides":1,"separation_mode":"RGB","size_id":11,"paper_id":3,"bleed":1,"orientation":0}]})"},
        // Unreadable trim: custom size falls back to the size id; a speed other than relax goes along; no quote keys.
        {R"({"product_type_id":7,"content_paper_id":3,"size_id":11,"custom_size":true,"cover_paper_id":9,
            "cover_sides":4,"binding_id":null,"production_speed":"express"})",
         u"quadratisch"_s, false,
         R"({"product_type_id":7,"amount":2,"production_speed":"express","runlists":[
              {"tag":"cover","sides":4,"separation_mode":"CMYK","paper_id":9,"bleed":1},
              {"tag":"content","sides":2,"separation_mode":"CMYK","size_id":11,"paper_id":3,"bleed":1,"orientation":1}]})"},
        // Custom size only, no size id at all, square trim rounded to one decimal.
        {R"({"product_type_id":7,"content_paper_id":3,"custom_size":true,"binding_id":5,"binding_placement":"top"})",
         u"200.04X200.06"_s, false,
         R"({"product_type_id":7,"binding_id":5,"binding_placement":"top","amount":2,"runlists":[
              {"sides":2,"separation_mode":"CMYK","size_a":200.0,"size_b":200.1,"paper_id":3,"bleed":1,
               "orientation":1}]})"},
    };
    // The amount is 2 throughout; the two empty arguments are the file addresses, so no pdf keys
    // may appear.
    for (const Case& c : cases) {
        const Json got = ExprestaPodService::productJson(exprestaProduct(c.code, c.trim), 2, std::nullopt,
                                                         std::nullopt, c.forQuote);
        EXPECT_EQ(json::dump(got), json::dump(Json::parse(c.expected))) << c.code;
    }
    // With both addresses given, the interior goes under "pdf" and the cover under "cover_pdf".
    // The cover address is sent even though this code names no cover paper.
    const Json withFiles = ExprestaPodService::productJson(exprestaProduct(kPlainCode), 1, u"https://f/i.pdf"_s,
                                                           u"https://f/c.pdf"_s, false);
    EXPECT_EQ(withFiles["pdf"], "https://f/i.pdf");
    EXPECT_EQ(withFiles["cover_pdf"], "https://f/c.pdf");
}

// Covers the small readers that the product, quote and order code depends on. They answer unusable
// input with an empty value, zero or a default instead of throwing.
TEST(ExprestaProduct, ReadersOfTrimMoneyAndCourier)
{
    // Accepts a decimal comma, the letter x or the sign ×, surrounding blanks and a trailing unit.
    // A side of zero is refused just like text without two numbers.
    const QList<std::pair<QString, std::optional<std::pair<double, double>>>> trims = {
        {u"148,5 x 210"_s, std::pair{148.5, 210.0}},
        {u" 210×297 mm"_s, std::pair{210.0, 297.0}},
        {u"0x210"_s, std::nullopt},
        {u"A4"_s, std::nullopt},
    };
    for (const auto& [text, trim] : trims)
        EXPECT_EQ(ExprestaPodService::trimOf(text), trim) << text.toStdString();

    // A comma decides how dots are read: in "1.234,56" the dot groups thousands, giving 1234.56,
    // while "7.25" has no comma and keeps its dot as the decimal point. Text without a number and
    // null both give 0.
    const QList<std::pair<Json, double>> amounts = {
        {Json(12.5), 12.5}, {Json("1.234,56"), 1234.56}, {Json(" 12,50 "), 12.5},
        {Json("7.25"), 7.25}, {Json("gratis"), 0.0},     {Json(nullptr), 0.0},
    };
    for (const auto& [value, amount] : amounts)
        EXPECT_DOUBLE_EQ(ExprestaPodService::money(value), amount) << value.dump();

    EXPECT_EQ(ExprestaPodService::courierOf(exprestaProduct(
                  R"({"product_type_id":7,"content_paper_id":3,"size_id":11,"courier":"dhl"})")),
              u"dhl"_s);
    EXPECT_EQ(ExprestaPodService::courierOf(exprestaProduct(kPlainCode)), u"courier"_s);
    // A broken code gives the default courier here, whereas idsOf throws for the same kind of
    // input.
    EXPECT_EQ(ExprestaPodService::courierOf(exprestaProduct("{broken")), u"courier"_s);

    // The exact text also fixes the order of the keys, and it shows that the courier comes from
    // the argument, not from the address.
    const Json delivery = ExprestaPodService::deliveryJson(exprestaAddress(), u"dhl"_s);
    EXPECT_EQ(json::dump(delivery),
              uR"({"courier":"dhl","iso_code":"de","name":"Ida Weber","phone":"+49 561 1","email":"ida@example.org",)"
              uR"("street":"Lindenweg 3, Hinterhaus","city":"Kassel","zip":"34117"})"_s);
}

// Maps the binding named in a product code to a short code. Anything that cannot be read gives an
// empty string, so callers need no exception handling for it.
TEST(ExprestaProduct, BindingCodes)
{
    // German and English names lead to the same result. An empty name with a binding id still
    // gives "PB", because a binding was chosen; a null id means that there is none.
    const QList<std::pair<const char*, QString>> cases = {
        {R"({"binding_name":"Rückendrahtheftung"})", u"SS"_s},
        {R"({"binding_name":"Saddle stitch"})", u"SS"_s},
        {R"({"binding_name":"Hardcover"})", u"CW"_s},
        {R"({"binding_name":"Klebebindung"})", u"PB"_s},
        {R"({"binding_name":"","binding_id":3})", u"PB"_s},
        {R"({"binding_id":null})", QString()},
        {"[1]", QString()},
        {"{kaputt", QString()},
    };
    for (const auto& [code, binding] : cases)
        EXPECT_EQ(ExprestaPodService::bindingCodeOf(QString::fromUtf8(code)), binding) << code;
    // Tested apart from the list, whose entries are C strings and cannot express a missing code.
    EXPECT_EQ(ExprestaPodService::bindingCodeOf(std::nullopt), QString());
}

// Follows the status in its two steps: the raw text and the shipped flag give a label, and the
// label gives the PodOrderStatus.
TEST(ExprestaProduct, StatusLabels)
{
    struct Case {
        std::optional<QString> raw;
        bool shipped;
        QString label;
        PodOrderStatus status;
    };
    // The shipped flag lifts a plain "ok" to SHIPPED, but a delivered text keeps its more exact
    // label DELIVERED; both end as the status shipped. Matching ignores case and outer blanks. An
    // unrecognized text becomes its own label in upper case with the status unknown, while a
    // missing one counts as CREATED.
    const QList<Case> cases = {
        {u"Zugestellt"_s, true, u"DELIVERED"_s, PodOrderStatus::shipped},
        {u"ok"_s, true, u"SHIPPED"_s, PodOrderStatus::shipped},
        {u" Versandt "_s, false, u"SHIPPED"_s, PodOrderStatus::shipped},
        {u"storniert"_s, false, u"CANCELED"_s, PodOrderStatus::cancelled},
        {u"failed"_s, false, u"REJECTED"_s, PodOrderStatus::rejected},
        {u"Awaiting Payment"_s, false, u"UNPAID"_s, PodOrderStatus::paymentPending},
        {u"printing"_s, false, u"IN_PRODUCTION"_s, PodOrderStatus::inProduction},
        {u"in production"_s, false, u"IN_PRODUCTION"_s, PodOrderStatus::inProduction},
        {u"Produktion läuft"_s, false, u"PRODUKTION LÄUFT"_s, PodOrderStatus::unknown},
        {u"received"_s, false, u"CREATED"_s, PodOrderStatus::created},
        {std::nullopt, false, u"CREATED"_s, PodOrderStatus::created},
    };
    for (const Case& c : cases) {
        const QString label = ExprestaPodService::statusLabelOf(c.raw, c.shipped);
        EXPECT_EQ(label, c.label) << c.raw.value_or(u"<none>"_s).toStdString();
        // Uses the computed label, not the expected one, so the two steps are tested as a chain.
        EXPECT_EQ(ExprestaPodService::statusOf(label), c.status) << label.toStdString();
    }
}

// Reads three answers that differ in key names and value types, since the order reader has to cope
// with both spellings of each field.
TEST(ExprestaProduct, OrdersAreReadFromTheirAnswer)
{
    // The filled date_send is what turns "ok" into SHIPPED. The numeric order id and the tracking
    // entry 7 become text, "1.020,40" becomes 1020.4, and the product whose id is "x" is left out
    // of the printable ids.
    const PodOrder shipped = ExprestaPodService::orderFromJson(Json::parse(
        R"({"order_id":981,"order_status":"ok","date_send":"2026-03-02","tracking":["https://t/1",7],
            "total_price":"1.020,40","currency":"EUR","products":[{"id":55},{"id":"x"}]})"));
    EXPECT_EQ(shipped.id, u"981"_s);
    EXPECT_EQ(shipped.statusName, u"SHIPPED"_s);
    EXPECT_EQ(shipped.status, PodOrderStatus::shipped);
    EXPECT_EQ(shipped.statusMessage, QString());
    EXPECT_EQ(shipped.totalCost, 1020.4);
    EXPECT_EQ(shipped.currency, u"EUR"_s);
    EXPECT_EQ(shipped.trackingUrls, (QStringList{u"https://t/1"_s, u"7"_s}));
    EXPECT_EQ(shipped.printableIds, (QList<qint64>{55}));

    // A date_send of blanks does not count as shipped. When product_ids is present it is used
    // instead of products, so 9 is missing below, and the 4.0 in it is accepted as 4. A tracking
    // value that is not a list gives no links.
    const PodOrder printing = ExprestaPodService::orderFromJson(Json::parse(
        R"({"id":"A-1","status":" printing ","date_send":"  ","product_ids":[3,4.0],"products":[{"id":9}],
            "tracking_urls":"none"})"));
    EXPECT_EQ(printing.id, u"A-1"_s);
    EXPECT_EQ(printing.statusName, u"IN_PRODUCTION"_s);
    EXPECT_EQ(printing.status, PodOrderStatus::inProduction);
    EXPECT_EQ(printing.statusMessage, u"Expresta: printing"_s);
    EXPECT_EQ(printing.printableIds, (QList<qint64>{3, 4}));
    EXPECT_TRUE(printing.trackingUrls.isEmpty());
    // A missing price stays empty instead of becoming 0, which would read as a free order.
    EXPECT_FALSE(printing.totalCost.has_value());
    EXPECT_FALSE(printing.currency.has_value());

    // Without any id the order is still returned, with an empty id. The status message is empty
    // too, as the label already shows the same words in upper case.
    const PodOrder german = ExprestaPodService::orderFromJson(Json::parse(R"({"order_status":"Produktion läuft"})"));
    EXPECT_EQ(german.statusName, u"PRODUKTION LÄUFT"_s);
    EXPECT_EQ(german.statusMessage, QString());
    EXPECT_EQ(german.id, QString());
}

// Covers the request body of a quote as well as the way the answer is totalled, then a product
// without a code.
TEST_F(ExprestaServiceTest, QuoteSendsThePriceRequestAndReadsCommaAmounts)
{
    fake.answerAll(200, R"({"order_price":"12,50","delivery_price":4.9,"_quote_id":"q-7"})");
    PodQuoteRequest request;
    request.product = exprestaProduct(R"({"product_type_id":7,"content_paper_id":3,"size_id":11,"courier":"dpd"})");
    request.address = exprestaAddress();
    request.quantity = 3;
    // The extra line item must not add a product: the request below still holds one entry, with
    // its amount taken from quantity.
    request.lineItems.append(PodLineItem{});
    const PodQuote q = luluResult(service.quote(request));
    EXPECT_EQ(q.quantity, 3);
    EXPECT_DOUBLE_EQ(q.printCost, 12.5);
    EXPECT_DOUBLE_EQ(q.shippingCost, 4.9);
    // The answer has no total_price, so the total is the sum 12.5 + 4.9 = 17.4, and EUR is used as
    // it names no currency either.
    EXPECT_DOUBLE_EQ(q.total, 17.4);
    EXPECT_EQ(q.tax, 0);
    EXPECT_EQ(q.currency, u"EUR"_s);
    // The untouched answer stays available in raw, including keys that the quote has no field for.
    EXPECT_EQ(q.raw["_quote_id"], "q-7");

    ASSERT_EQ(fake.expresta.size(), 1);
    // Refers to an element inside the list, so it may only be read before the next request: an
    // append can move the elements.
    const Json& sent = fake.expresta.front();
    EXPECT_EQ(sent["action"], "post");
    EXPECT_EQ(sent["path"], "/order/calculate-price");
    EXPECT_EQ(sent["data"]["async"], true);
    EXPECT_EQ(sent["data"]["delivery"]["courier"], "dpd");
    ASSERT_EQ(sent["data"]["products"].size(), 1u);
    EXPECT_EQ(sent["data"]["products"][0]["amount"], 3);
    EXPECT_EQ(sent["data"]["products"][0]["page_count"], 24);

    // A total sent by the server beats the sum: 14.99 is expected, not 10 + 5 = 15.
    fake.answerAll(200, R"({"order_price":10,"delivery_price":5,"total_price":"14,99","currency":"CZK"})");
    const PodQuote withTotal = luluResult(service.quote(request));
    EXPECT_DOUBLE_EQ(withTotal.total, 14.99);
    EXPECT_EQ(withTotal.currency, u"CZK"_s);

    // Without a product code the quote fails before anything is sent, so the count stays at the
    // two earlier requests.
    request.product.productCode.reset();
    EXPECT_EQ(luluFailure(service.quote(request)),
              u"Für Expresta muss zuerst ein Produkt ausgewählt werden (Produkt-Code zusammenstellen)."_s);
    EXPECT_EQ(fake.expresta.size(), 2);
}

// The spine width is optional information: each failure ends in an empty result and never in a
// failed future, which is why luluResult is used throughout.
TEST_F(ExprestaServiceTest, SpineWidthIsNoneOnAnyFailure)
{
    // The width arrives as text here and must still be read as the number 7.5.
    fake.answerAll(200, R"({"spine_width":"7.5"})");
    const PrintProduct printProduct =
        exprestaProduct(R"({"product_type_id":7,"content_paper_id":3,"size_id":11,"cover_paper_id":9,"sides":1})",
                        u"210x210"_s, 40);
    EXPECT_EQ(luluResult(service.spineWidth(printProduct)), 7.5);
    EXPECT_EQ(json::dump(fake.expresta.back()["data"]),
              uR"({"pages_count":40,"sides":1,"content_paper_id":3,"cover_paper_id":9})"_s);

    // Zero is treated as no answer, because a book with a width of 0 would get a wrong cover.
    fake.answerAll(200, R"({"spine_width":0})");
    EXPECT_EQ(luluResult(service.spineWidth(printProduct)), std::nullopt);
    fake.answerAll(500, R"({"message":"down"})");
    EXPECT_EQ(luluResult(service.spineWidth(printProduct)), std::nullopt);
    // Remembers the count so that the check below shows that an unreadable code stops the call
    // before it is sent.
    const qsizetype sent = fake.expresta.size();
    EXPECT_EQ(luluResult(service.spineWidth(exprestaProduct("{kaputt"))), std::nullopt);
    EXPECT_EQ(fake.expresta.size(), sent);
}

// Placing an order first looks up its reference, so repeating a request does not print and charge
// the same book twice.
TEST_F(ExprestaServiceTest, AKnownReferenceReturnsItsOrderWithoutANewOne)
{
    // The two branches return different ids: 77 can only come from the look-up and 78 only from a
    // new order.
    fake.route = [](const Json& body) -> std::pair<int, QByteArray> {
        if (body["action"] == "get")
            return {200, R"({"order_id":77,"order_status":"new"})"};
        return {200, R"({"order_id":78})"};
    };
    PodOrderRequest request;
    request.product = exprestaProduct(kPlainCode);
    request.address = exprestaAddress();
    // The slash, the blank and the umlaut must be percent-encoded to keep the reference in one
    // path segment: "/" becomes %2F, the blank %20 and "ä" its two UTF-8 bytes %C3%A4.
    request.externalId = u"bv/42 ä"_s;
    const PodOrder order = luluResult(service.createOrder(request));
    EXPECT_EQ(order.id, u"77"_s);
    ASSERT_EQ(fake.expresta.size(), 1);
    EXPECT_EQ(fake.expresta.front()["path"], "/data/get-order-by-reference/bv%2F42%20%C3%A4");
}

// A failed look-up must not block the order. The same request object is then changed into a
// reprint, so fields left over from the first order are part of the test.
TEST_F(ExprestaServiceTest, NewAndRepeatOrdersAfterAFailedLookUp)
{
    fake.route = [](const Json& body) -> std::pair<int, QByteArray> {
        // An unknown reference arrives as HTTP 200 with an error status in the body, which the
        // transport reports as a failure.
        if (body["action"] == "get")
            return {200, R"({"status":"error","message":"unknown reference"})"};
        return {200, R"({"order_id":78,"order_status":"received","currency":null})"};
    };
    PodOrderRequest request;
    request.product = exprestaProduct(kPlainCode);
    request.address = exprestaAddress();
    request.externalId = u"ref-1"_s;
    request.quantity = 2;
    request.interiorUrl = u"https://files/i.pdf"_s;
    request.coverUrl = u"https://files/c.pdf"_s;
    const PodOrder order = luluResult(service.createOrder(request));
    EXPECT_EQ(order.id, u"78"_s);
    EXPECT_EQ(order.status, PodOrderStatus::created);
    EXPECT_FALSE(order.currency.has_value());
    ASSERT_EQ(fake.expresta.size(), 2);
    // Index 0 is the look-up, index 1 the order. The reference into the list is read only before
    // the next call, which may move the elements.
    const Json& created = fake.expresta[1];
    EXPECT_EQ(created["action"], "createOrder");
    EXPECT_EQ(created["data"]["customer_reference"], "ref-1");
    EXPECT_EQ(created["data"]["products"][0]["pdf"], "https://files/i.pdf");
    EXPECT_EQ(created["data"]["products"][0]["cover_pdf"], "https://files/c.pdf");
    // page_count belongs to quotes only; the flag forQuote must be off when ordering.
    EXPECT_FALSE(created["data"]["products"][0].contains("page_count"));

    // A reprint without a reference: no look-up, the stored product only.
    request.externalId.reset();
    // The stored product's id switches to repeatOrder. The product code and both file addresses
    // are still set in the request, and the exact comparison below shows that none of them is
    // sent.
    request.printableId = 555;
    luluResult(service.createOrder(request));
    ASSERT_EQ(fake.expresta.size(), 3);
    EXPECT_EQ(json::dump(fake.expresta[2]["data"]),
              json::dump(Json::parse(R"({"delivery":{"courier":"courier","iso_code":"de","name":"Ida Weber",
                  "phone":"+49 561 1","email":"ida@example.org","street":"Lindenweg 3, Hinterhaus","city":"Kassel",
                  "zip":"34117"},"products":[{"product_id":555,"amount":2}]})")));
    EXPECT_EQ(fake.expresta[2]["action"], "repeatOrder");
}

// Uses an answer that is a JSON string, not an object: reading it must give an order with the
// default status CREATED instead of failing.
TEST_F(ExprestaServiceTest, OrderStatusEncodesTheIdAndCancelIsRefused)
{
    fake.answerAll(200, R"("not a map")");
    const PodOrder order = luluResult(service.orderStatus(u"../admin?x=1"_s));
    EXPECT_EQ(order.statusName, u"CREATED"_s);
    // Dots may stay as they are, but "/", "?" and "=" are encoded, so the id remains a single path
    // segment and cannot start a query.
    EXPECT_EQ(fake.expresta.back()["path"], "/data/my-order-details/..%2Fadmin%3Fx%3D1");

    // Cancelling fails with a hint for the user although the fake would answer 200. Callers can
    // ask supportsCancel first.
    EXPECT_EQ(luluFailure(service.cancelOrder(u"1"_s)),
              u"Expresta bietet keine Stornierung über die Schnittstelle an - bitte im Expresta-Kundenkonto "
              "stornieren."_s);
    EXPECT_FALSE(service.supportsCancel());
    EXPECT_FALSE(service.supportsShippingOptions());
    EXPECT_TRUE(luluResult(service.shippingOptions(PodQuoteRequest{})).isEmpty());
}

// Without a transport the factory still returns an object, an UnavailablePodService, so callers do
// not have to deal with a null pointer.
TEST_F(ExprestaServiceTest, TheFactoryBuildsItOnlyWithATransport)
{
    const PodConfig config = PodConfig{}.copyWith(PodProviderKind::expresta);
    EXPECT_NE(dynamic_cast<ExprestaPodService*>(createPodService(config, transport).get()), nullptr);
    EXPECT_NE(dynamic_cast<UnavailablePodService*>(createPodService(config).get()), nullptr);
}
