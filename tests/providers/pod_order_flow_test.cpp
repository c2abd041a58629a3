// A whole print order against the loopback backend: prices and orders at
// Expresta and Peecho through their backend functions, the print file going
// up in resumable chunks, the order stored here and on the backend, and the
// watch picking up the shipment.
#include "providers/pod_provider.h"

#include "data/app_database.h"
#include "pod_provider_fakes.h"
#include "services/pod/peecho_pod_service.h"
#include "services/pod/pod_upload_service.h"
#include "support/loopback_backend.h"
#include "support/loopback_tus.h"
#include "support/manual_timers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// The backend's side of printing, as the deployment's procedures and
/// functions behave: the order table per user, the status procedures and
/// two print shops that know one order each.
struct PrintBackend {
    LoopbackBackend backend;
    LoopbackTus tus;
    QList<Json> logged;
    // Each body sent to the shop's function is kept before the answer is chosen, so refused calls
    // are listed too.
    QList<Json> expresta;
    QList<Json> peecho;

    // The handlers registered here capture this, so the object has to stay in place for as long as
    // its backend can be called.
    PrintBackend()
    {
        // Uploads are served through the backend's own server by the handler mounted below, so the
        // upload addresses must start with the backend's address.
        tus.setBaseUrl(backend.baseUrl());
        backend.mount([this](const RecordedHttpRequest& r, QTcpSocket* s) { return tus.handle(r, s); });
        // A finished upload is moved into the object store under the bucket and object name from
        // its metadata. Without this step the bytes would stay with the upload part and a signed
        // link would have nothing to serve.
        tus.onComplete([this](const LoopbackTus::Upload& u) {
            backend.putObject(QString::fromUtf8(u.metadata.value("bucketName")),
                              QString::fromUtf8(u.metadata.value("objectName")), u.bytes,
                              u.metadata.value("contentType"));
        });
        backend.setRpc(u"pod_active_services"_s, [](const QString&, const Json&) {
            return LoopbackReply::json(Json{{"lulu", true}, {"expresta", true}, {"epubli", true}, {"peecho", true}});
        });
        // These margins lead to the retail price checked further down: 10 percent on top, then 2
        // added.
        backend.setRpc(u"expresta_status"_s, [](const QString&, const Json&) {
            return LoopbackReply::json(Json{{"configured", true}, {"margin_percent", 10}, {"margin_fixed", 2}});
        });
        backend.setRpc(u"peecho_status"_s, [](const QString&, const Json&) {
            return LoopbackReply::json(Json{{"configured", true}});
        });
        backend.setRpc(u"log_print_order"_s, [this](const QString&, const Json& params) {
            logged.append(params);
            return LoopbackReply::json(nullptr, 204);
        });
        // Registering writes to the same table that pod_order_statuses and orderRow() read, so an
        // order recorded by the app is visible to later status checks.
        backend.setRpc(u"pod_order_register"_s, [this](const QString& user, const Json& p) {
            setOrderRow(user, p.value("p_provider", ""), p.value("p_order_id", ""), p.value("p_status", ""),
                        p.value("p_title", ""));
            return LoopbackReply::json(nullptr, 204);
        });
        // Answers for one provider and the ids asked for. An id without a row is simply missing
        // from the answer, and no error is raised. The column "status" goes out as "status_label".
        backend.setRpc(u"pod_order_statuses"_s, [this](const QString& user, const Json& p) {
            Json out = Json::array();
            for (const Json& row : backend.rows(u"pod_orders"_s, user)) {
                if (row["provider"] != p["p_provider"])
                    continue;
                // The ids are compared as JSON values, so the text "78" matches the text "78" but
                // would not match the number 78. setOrderRow() stores ids as text for that reason
                // to hold.
                if (std::find(p["p_ids"].begin(), p["p_ids"].end(), row["provider_order_id"]) == p["p_ids"].end())
                    continue;
                out.push_back(Json{{"provider_order_id", row["provider_order_id"]},
                                   {"status_label", row["status"]},
                                   {"status_message", row["status_message"]},
                                   {"tracking_urls", row["tracking_urls"]},
                                   {"eta_min", row["eta_min"]},
                                   {"eta_max", row["eta_max"]}});
            }
            return LoopbackReply::json(out);
        });
        backend.setFunction(u"expresta"_s, [this](const QString&, const Json& body, const RecordedHttpRequest&) {
            expresta.append(body);
            const std::string action = body.value("action", "");
            const std::string path = body.value("path", "");
            // The lookup by reference reports an error inside a successful HTTP answer: no order
            // is known under that reference, so nothing stands in the way of placing a new one.
            if (action == "get" && path.starts_with("/data/get-order-by-reference/"))
                return LoopbackReply::json(Json{{"status", "error"}, {"message", "unknown reference"}});
            // The two prices come in different forms, one as text with a decimal comma and one as
            // a number. The client has to read both to reach 12.50 + 4.90 = 17.40.
            if (action == "post" && path == "/order/calculate-price")
                return LoopbackReply::json(Json{{"order_price", "12,50"}, {"delivery_price", 4.9}});
            // The id is a number here, while the app keeps order ids as text: 78 must arrive as
            // "78".
            if (action == "createOrder")
                return LoopbackReply::json(Json{{"order_id", 78}, {"order_status", "received"}});
            return LoopbackReply::json(Json{{"message", "unknown"}}, 404);
        });
        backend.setFunction(u"peecho"_s, [this](const QString&, const Json& body, const RecordedHttpRequest&) {
            peecho.append(body);
            const std::string action = body.value("action", "");
            // The wholesale price of 30 already contains the shipping of 5. The test therefore
            // expects printing costs of 30 - 5 = 25 and a total of 30 + 2.1 VAT = 32.1; adding the
            // shipping again would give 37.1.
            if (action == "quote")
                return LoopbackReply::json(Json::parse(R"({"quoteSummary":{"totalWholesalePrice":30,
                    "totalShippingPrice":5,"vatSummary":[{"vat":2.1}]}})"));
            if (action == "createOrder")
                return LoopbackReply::json(Json{{"order_id", 9001}});
            if (action == "details")
                return LoopbackReply::json(Json{{"order_state", "PAID"}});
            return LoopbackReply::json(Json{{"message", "unknown"}}, 404);
        });
    }

    /// What the print shops' notifications leave in the backend's table.
    void setOrderRow(const QString& user, const std::string& provider, const std::string& id, const std::string& status,
                     const std::string& title, const Json& tracking = Json::array())
    {
        // The row id joins provider and order id, for example "expresta:78", so registering an
        // order and later reporting its shipment use the same key, and equal numbers at two shops
        // stay apart.
        backend.putRows(u"pod_orders"_s, user,
                        Json::array({Json{{"id", provider + ":" + id},
                                          {"provider", provider},
                                          {"provider_order_id", id},
                                          {"title", title},
                                          {"quantity", 1},
                                          {"status", status},
                                          {"status_message", ""},
                                          {"tracking_urls", tracking},
                                          {"eta_min", nullptr},
                                          {"eta_max", nullptr},
                                          {"created_at", "2026-03-01T08:00:00Z"}}}));
    }

    // Gives JSON null when the user has no such order. Tests check is_object() before they read a
    // field.
    Json orderRow(const QString& user, const std::string& id)
    {
        for (const Json& row : backend.rows(u"pod_orders"_s, user))
            if (row["provider_order_id"] == id)
                return row;
        return nullptr;
    }
};

// Builds recognisable content of any size: the header first, then letters. The term i * 7 alone
// would repeat every 26 bytes; i / 4096 shifts the letters by one with each block of 4096, so
// chunks put together in the wrong order are likely to differ. Byte 9, the first after the header,
// is 63 % 26 = 11, an "l".
QByteArray podFlowPdf(qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    const QByteArray head = "%PDF-1.7\n";
    for (qint64 i = 0; i < size; ++i)
        out[i] = i < head.size() ? head[i] : char('a' + (i * 7 + i / 4096) % 26);
    return out;
}

ShippingAddress podFlowAddress()
{
    ShippingAddress a;
    a.name = u"Ida Weber"_s;
    a.street1 = u"Lindenweg 3"_s;
    a.city = u"Kassel"_s;
    a.postcode = u"34117"_s;
    a.countryCode = u"DE"_s;
    a.email = u"ida@example.org"_s;
    return a;
}

// Takes id and status from the placed order, since later status answers are matched to the record
// by id. The time is passed in so that two records can be given a definite order.
PodOrderRecord podFlowRecord(const PodOrder& order, PodProviderKind kind, const DateTime& at)
{
    PodOrderRecord r;
    r.id = order.id;
    r.provider = kind;
    r.title = u"Der kleine Fuchs"_s;
    r.projectId = u"book-1"_s;
    r.createdAt = at;
    r.statusLabel = order.statusName;
    r.pageCount = 24;
    return r;
}

// The steps build on each other: the uploaded file's link goes into both orders, the Expresta
// order must be registered before its shipment can be reported, and the switch to Peecho happens
// before the watch ticks. The last part thus covers an order of a service that is no longer the
// active one.
TEST(PodOrderFlow, QuoteOrderUploadRecordAndWatchToShipped)
{
    PrintBackend print;
    ManualTimerSource timers;
    // The returned user id is needed again below: the signed-in client, the upload path and the
    // order rows all belong to this user.
    const QString user = print.backend.addUser(u"ida@example.org"_s, u"geheim-123"_s);
    const std::shared_ptr<HttpBackendClient> client = print.backend.signedInClient(user, timers);
    std::unique_ptr<AppDatabase> db = AppDatabase::inMemory();
    InMemorySecureStore store;
    SettingsService settings(*db, store);
    PodConfig config;
    config.kind = PodProviderKind::expresta;
    // The service is stored before the provider exists, so that init() finds Expresta already
    // chosen.
    settings.setPodConfig(config);

    PodProvider pod(settings, client, timers);
    podWait(pod.init());
    ASSERT_TRUE(pod.isEnabled());
    ASSERT_TRUE(pod.isConfigured());
    EXPECT_TRUE(pod.isServiceActive(PodProviderKind::peecho));
    // Once init() has finished the watch is running. It runs on the manual timers, so no further
    // check comes due before the test advances the clock.
    EXPECT_TRUE(pod.isWatching());

    // The print file: 20 MB in resumable chunks, handed back as a signed link.
    SupabasePodUploadService upload(client, {}, &timers);
    const QByteArray pdf = podFlowPdf(20'000'000);
    qint64 lastSent = 0;
    const QString link = podResultOf(upload.uploadPdf(
        pdf, [] { return false; }, u"interior.pdf"_s, [&](qint64 sent, qint64) { lastSent = sent; }, u"book-1"_s));
    // Four PATCH requests for 20,000,000 bytes: the file went up in pieces and not in one request.
    // The progress must still end at the full size.
    EXPECT_EQ(print.tus.count("PATCH"), 4);
    EXPECT_EQ(lastSent, pdf.size());
    // The path starts with the user id, followed by the project id and file name given to
    // uploadPdf().
    const QString objectPath = user + u"/__pod/book-1/interior.pdf"_s;
    const auto stored = print.backend.object(u"book-images"_s, objectPath);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->bytes == pdf);
    ASSERT_TRUE(link.contains(u"/object/sign/"_s)) << link.toStdString();
    // The link is opened with a plain network manager that knows nothing of the client's session,
    // so the link on its own has to be enough to get the file.
    QNetworkAccessManager http;
    QNetworkReply* fetched = http.get(QNetworkRequest(QUrl(link)));
    // The request needs this thread's event loop, so the test pumps it and does not block.
    ASSERT_TRUE(pumpUntil([&] { return fetched->isFinished(); }));
    EXPECT_EQ(fetched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_TRUE(fetched->readAll() == pdf) << "the link serves the uploaded file";
    fetched->deleteLater();

    // Expresta: price, order, and the order remembered here and on the backend.
    PodQuoteRequest quote;
    // The product code is a JSON text holding the shop's own ids, and 24 is the page count that
    // returns below in the Peecho item count.
    quote.product = PrintProduct{24, u"210x210"_s, uR"({"product_type_id":7,"content_paper_id":3,"size_id":11})"_s};
    quote.address = podFlowAddress();
    const PodQuote price = podResultOf(pod.quote(quote));
    EXPECT_DOUBLE_EQ(price.total, 17.4);
    // 17.40 plus 10 percent is 19.14, and the fixed margin of 2 makes 21.14.
    EXPECT_NEAR(pod.retailPrice(price.total), 21.14, 1e-9);

    PodOrderRequest order;
    order.title = u"Der kleine Fuchs"_s;
    order.product = quote.product;
    order.address = quote.address;
    order.interiorUrl = link;
    order.coverUrl = link;
    // The same reference goes into the order request and later into recordOrder(), which ties the
    // shop's order to the record kept on the backend.
    order.externalId = u"book-1-1772352000000000"_s;
    const PodOrder placed = podResultOf(pod.createOrder(order));
    EXPECT_EQ(placed.id, u"78"_s);
    // Placing an order logs it once; the price request before it left no entry.
    ASSERT_EQ(print.logged.size(), 1);
    EXPECT_EQ(print.logged[0]["p_service"], "expresta");
    // The last call the shop received must be the order itself, with the uploaded file's link as
    // the PDF of its first product.
    const Json sentOrder = print.expresta.back();
    EXPECT_EQ(sentOrder["action"], "createOrder");
    EXPECT_EQ(sentOrder["data"]["products"][0]["pdf"], link.toStdString());

    const DateTime orderedAt = DateTime::local(2026, 3, 1, 9);
    // Recording has two effects, both checked below: the order appears in the provider's own list
    // and a row with the same status appears on the backend.
    podWait(pod.recordOrder(podFlowRecord(placed, PodProviderKind::expresta, orderedAt), *order.externalId));
    ASSERT_EQ(pod.orders().size(), 1);
    EXPECT_EQ(pod.orders()[0].id, u"78"_s);
    const Json row = print.orderRow(user, "78");
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row["provider"], "expresta");
    EXPECT_EQ(row["status"], placed.statusName.toStdString());

    // Peecho: price and order of the same book (cover, pages, back cover in one file).
    PeechoOffering offering;
    offering.offeringId = 4711;
    offering.name = u"Hardcover"_s;
    PodConfig peechoConfig;
    peechoConfig.kind = PodProviderKind::peecho;
    // Saving switches the active service. The Expresta order stays in the list and from here on
    // belongs to a service that is not active.
    podWait(pod.save(peechoConfig));
    ASSERT_TRUE(pod.isEnabled());
    quote.product.productCode = offering.toCode();
    quote.shippingLevel = PodShippingLevel::express;
    const PodQuote peechoPrice = podResultOf(pod.quote(quote));
    EXPECT_DOUBLE_EQ(peechoPrice.printCost, 25);
    EXPECT_DOUBLE_EQ(peechoPrice.total, 32.1);
    // Peecho prints cover, pages and back cover from one file, so the 24 inner pages count as 1 +
    // 24 + 1 = 26.
    EXPECT_EQ(print.peecho.back()["data"]["items"][0]["numberOfPages"], 26);
    order.product = quote.product;
    order.shippingLevel = PodShippingLevel::express;
    const PodOrder peechoPlaced = podResultOf(pod.createOrder(order));
    EXPECT_EQ(peechoPlaced.id, u"9001"_s);
    EXPECT_EQ(print.peecho.back()["data"]["shipping_option"], "EXPEDITED");
    // This record is dated one minute after the first, so the two orders have distinct times.
    podWait(pod.recordOrder(podFlowRecord(peechoPlaced, PodProviderKind::peecho, orderedAt.addSeconds(60)),
                            *order.externalId));
    EXPECT_EQ(print.logged.size(), 2);
    ASSERT_TRUE(print.orderRow(user, "9001").is_object());

    // Expresta ships; the backend learns it first, the watch's next tick brings it here.
    print.setOrderRow(user, "expresta", "78", "SHIPPED", "Der kleine Fuchs", Json::array({"https://track/78"}));
    // Changing the backend's row does not reach the app by itself; nothing has been asked since.
    EXPECT_EQ(pod.unseenOrderChanges(), 0);
    // One full period makes the watch's timer fire. The check it starts then waits for network
    // answers, which is why the event loop is pumped next.
    timers.advance(std::chrono::milliseconds(PodProvider::orderWatchPeriod).count());
    ASSERT_TRUE(pumpUntil([&] { return !pod.isCheckingOrders(); }));
    // One copy of the list is kept, because the iterators from find_if and end() must belong to
    // the same list.
    const QList<PodOrderRecord> orders = pod.orders();
    ASSERT_EQ(orders.size(), 2);
    const auto shipped = std::find_if(orders.begin(), orders.end(), [](const auto& r) { return r.id == u"78"_s; });
    ASSERT_NE(shipped, orders.end());
    EXPECT_EQ(shipped->statusLabel, u"SHIPPED"_s);
    EXPECT_EQ(shipped->trackingUrls, QStringList{u"https://track/78"_s});
    // One new label, one unseen change. The Peecho order was asked about in the same pass, but its
    // answer does not count as news.
    EXPECT_EQ(pod.unseenOrderChanges(), 1);
    EXPECT_TRUE(pod.isOrderUnseen(u"78"_s));
    EXPECT_FALSE(pod.isOrderUnseen(u"9001"_s));
    EXPECT_EQ(print.peecho.back()["action"], "details") << "the active service's open order was asked directly";
}

} // namespace
