/*
 * Translates between the application's print products, addresses and orders and the JSON objects
 * the shop takes and returns. Requests start from the product code: idsOf() decodes and checks it,
 * productJson() and deliveryJson() build the body, and the transport sends it. Answers come back
 * through orderFromJson(), which derives the label with statusLabelOf() and the status from that
 * label with statusOf(). The builders report a bad product code by throwing PodException, and the
 * operations that call them catch it and answer through their future instead. The shared transport
 * is the only member.
 */
#include "services/pod/expresta_pod_service.h"

#include "services/pod/pod_async.h"
#include "models/pod_json.h"

#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace {

/// The member's value, or `fallback` when absent or null.
Json exprestaOr(const Json& object, const char* key, Json fallback)
{
    const Json* v = podjson::member(object, key);
    return v ? *v : std::move(fallback);
}

// Only the JSON boolean true counts; the text "true" or the number 1 reads as false.
bool exprestaIsTrue(const Json& object, const char* key)
{
    const Json* v = podjson::member(object, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Rounds through tenths: 209.96 becomes 2099.6, then 2100, then 210.0.
double exprestaOneDecimal(double value) { return std::round(value * 10.0) / 10.0; }

/// A number, or numeric text; none otherwise.
std::optional<double> exprestaNumber(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

/// One URI component, encoded the way the backend's own clients do it.
QString exprestaUriComponent(const QString& text)
{
    // The listed characters stay as they are; a slash becomes %2F, so "a/b" remains one path
    // segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

} // namespace

ExprestaPodService::ExprestaPodService(std::shared_ptr<ExprestaTransport> transport)
    : m_transport(std::move(transport))
{
}

bool ExprestaPodService::isConfigured() const { return m_transport && m_transport->isSignedIn(); }

// Uses the transport directly, so it needs one to be set; isConfigured() answers false without
// one.
QFuture<void> ExprestaPodService::validateCredentials() { return m_transport->validate(); }

QString ExprestaPodService::cancelRefusedMessage()
{
    return QStringLiteral(
        "Expresta bietet keine Stornierung über die Schnittstelle an - bitte im Expresta-Kundenkonto stornieren.");
}

QFuture<PodOrder> ExprestaPodService::cancelOrder(const QString&)
{
    // The refusal arrives as a failed future, not as an exception at the call, so callers handle
    // it like a failed request.
    return podservice::failed<PodOrder>(PodException(cancelRefusedMessage()));
}

QFuture<QList<PodShippingOption>> ExprestaPodService::shippingOptions(const PodQuoteRequest&)
{
    return podasync::ready(QList<PodShippingOption>{});
}

// --- product code ---------------------------------------------------------------

Json ExprestaPodService::idsOf(const PrintProduct& printProduct)
{
    const QString code = printProduct.productCode.value_or(QString()).trimmed();
    if (code.isEmpty())
        throw PodException(QStringLiteral(
            "Für Expresta muss zuerst ein Produkt ausgewählt werden (Produkt-Code zusammenstellen)."));
    std::optional<Json> decoded = json::tryParse(code);
    if (!decoded)
        throw PodException(QStringLiteral("Der Expresta-Produkt-Code ist ungültig – bitte neu zusammenstellen."));
    // Valid JSON that is no object, such as "[1]", is treated as an empty object and so ends in
    // the "unvollständig" message below, not in the "ungültig" one above.
    Json ids = decoded->is_object() ? std::move(*decoded) : Json::object();
    // Either a catalogue size or the custom-size flag is enough; the measures of a custom size
    // come from the trim text, not from the product code.
    const bool sized = podjson::member(ids, "size_id") || exprestaIsTrue(ids, "custom_size");
    if (!podjson::member(ids, "product_type_id") || !podjson::member(ids, "content_paper_id") || !sized)
        throw PodException(QStringLiteral("Die Expresta-Produktauswahl ist unvollständig (Produkt, Inhalts-papier "
                                          "und Größe sind erforderlich)."));
    return ids;
}

std::optional<std::pair<double, double>> ExprestaPodService::trimOf(const QString& trimSize)
{
    // Anchored at the start only, so a trailing unit is ignored: "148,5 x 210 mm" gives 148.5 and
    // 210.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d+(?:[.,]\d+)?)\s*[xX×]\s*(\d+(?:[.,]\d+)?))"));
    const QRegularExpressionMatch m = pattern.match(trimSize);
    if (!m.hasMatch())
        return std::nullopt;
    const double width = m.captured(1).replace(u',', u'.').toDouble();
    const double height = m.captured(2).replace(u',', u'.').toDouble();
    // A zero side, as in "0 x 210", makes the whole trim unreadable.
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    return std::pair{width, height};
}

// Builds one runlist for the content and, when the product code names a cover paper, a cover
// runlist before it. Quotes and orders share this so that both describe the same product; they
// differ in the page counts and in the PDF addresses passed in.
Json ExprestaPodService::productJson(const PrintProduct& printProduct, int quantity, const std::optional<QString>& interiorUrl,
                                     const std::optional<QString>& coverUrl, bool forQuote)
{
    const Json ids = idsOf(printProduct);
    const Json mode = exprestaOr(ids, "separation_mode", "CMYK");
    const auto trim = trimOf(printProduct.trimSize);
    // The flag alone is not enough: without a readable trim text the size falls back to `size_id`.
    const bool customSize = exprestaIsTrue(ids, "custom_size") && trim.has_value();
    // 0 is used only when the trim is wider than tall. 297 x 210 gives 0; 210 x 297, a square and
    // an unreadable trim give 1.
    const int orientation = trim && trim->first > trim->second ? 0 : 1;
    const Json* coverPaper = podjson::member(ids, "cover_paper_id");

    Json runlists = Json::array();
    if (coverPaper) {
        Json cover = Json::object();
        cover["tag"] = "cover";
        cover["sides"] = exprestaOr(ids, "cover_sides", 1);
        cover["separation_mode"] = mode;
        cover["paper_id"] = *coverPaper;
        cover["bleed"] = 1;
        runlists.push_back(std::move(cover));
    }
    Json content = Json::object();
    // The tag tells content from cover, so it is left out when there is just one runlist.
    if (coverPaper)
        content["tag"] = "content";
    content["sides"] = exprestaOr(ids, "sides", 2);
    content["separation_mode"] = mode;
    if (customSize) {
        content["size_a"] = exprestaOneDecimal(trim->first);
        content["size_b"] = exprestaOneDecimal(trim->second);
    } else {
        content["size_id"] = exprestaOr(ids, "size_id", nullptr);
    }
    content["paper_id"] = exprestaOr(ids, "content_paper_id", nullptr);
    content["bleed"] = 1;
    content["orientation"] = orientation;
    // The null fallbacks above stand for "not chosen". Copying only the other members keeps an
    // absent choice out of the request instead of sending it as null.
    Json cleaned = Json::object();
    for (auto it = content.begin(); it != content.end(); ++it) {
        if (!it.value().is_null())
            cleaned[it.key()] = it.value();
    }
    runlists.push_back(std::move(cleaned));

    Json product = Json::object();
    // `ids` is const, so indexing must not meet a missing key; idsOf() has already made sure this
    // one is there.
    product["product_type_id"] = ids["product_type_id"];
    // The placement has a meaning only together with a binding, so "left" is not sent without one.
    if (const Json* binding = podjson::member(ids, "binding_id")) {
        product["binding_id"] = *binding;
        product["binding_placement"] = exprestaOr(ids, "binding_placement", "left");
    }
    if (interiorUrl)
        product["pdf"] = interiorUrl->toStdString();
    if (coverUrl)
        product["cover_pdf"] = coverUrl->toStdString();
    product["amount"] = quantity;
    // The page counts go into quotes only; quote() passes no PDF addresses, so the length of the
    // book has to be stated there.
    if (forQuote) {
        product["page_count"] = printProduct.pageCount;
        if (coverPaper)
            product["cover_page_count"] = 1;
    }
    // "relax" is left out, the same as giving no speed. Another value is passed on unchanged,
    // including one that is not text.
    if (const Json* speed = podjson::member(ids, "production_speed");
        speed && !(speed->is_string() && speed->get<std::string>() == "relax")) {
        product["production_speed"] = *speed;
    }
    product["runlists"] = std::move(runlists);
    return product;
}

Json ExprestaPodService::deliveryJson(const ShippingAddress& address, const QString& courier)
{
    Json out = Json::object();
    out["courier"] = courier.toStdString();
    out["iso_code"] = address.countryCode.toLower().toStdString();
    out["name"] = address.name.toStdString();
    out["phone"] = address.phone.toStdString();
    out["email"] = address.email.toStdString();
    // Both street lines share one field: "Hauptstr. 1" and "Hinterhaus" become "Hauptstr. 1,
    // Hinterhaus".
    QString street = address.street1;
    if (!address.street2.isEmpty())
        street += QStringLiteral(", ") + address.street2;
    out["street"] = street.toStdString();
    out["city"] = address.city.toStdString();
    out["zip"] = address.postcode.toStdString();
    return out;
}

// Swallows the exception of idsOf(), so an incomplete product code yields the default courier.
// Where the code matters, productJson() raises the same error again.
QString ExprestaPodService::courierOf(const PrintProduct& printProduct)
{
    try {
        const Json ids = idsOf(printProduct);
        if (const Json* courier = podjson::member(ids, "courier"))
            return podjson::textOf(*courier);
    } catch (const PodException&) {
    }
    return QStringLiteral("courier");
}

double ExprestaPodService::money(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    QString text = podjson::textOf(value).trimmed();
    // A comma marks the German notation: "1.234,56" loses its dot, then the comma becomes a point,
    // giving 1234.56. Without a comma the dot is kept as the decimal point, so "12.50" is 12.5.
    if (text.contains(u',')) {
        text.remove(u'.');
        text.replace(u',', u'.');
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

QString ExprestaPodService::bindingCodeOf(const std::optional<QString>& code)
{
    const std::optional<Json> decoded = json::tryParse(code.value_or(QString()));
    if (!decoded || !decoded->is_object())
        return {};
    const Json* nameValue = podjson::member(*decoded, "binding_name");
    const QString name = nameValue ? podjson::textOf(*nameValue).toLower() : QString();
    // A binding known only by its id counts as glued; with neither name nor id the result is
    // empty.
    if (name.isEmpty())
        return podjson::member(*decoded, "binding_id") ? QStringLiteral("PB") : QString();
    // These words are tested before "hard", so a name holding both kinds gives "SS".
    // "Rückendrahtheftung" matches through "heft"; a name with none of the words, such as
    // "Klebebindung", ends as "PB".
    for (const char* word : {"staple", "saddle", "stitch", "heft", "rückendraht", "rückstich", "klammer"}) {
        if (name.contains(QString::fromUtf8(word)))
            return QStringLiteral("SS");
    }
    if (name.contains(QLatin1String("hard")))
        return QStringLiteral("CW");
    return QStringLiteral("PB");
}

// --- states -----------------------------------------------------------------------

QString ExprestaPodService::statusLabelOf(const std::optional<QString>& raw, bool shipped)
{
    const QString t = raw.value_or(QString()).trimmed().toLower();
    // Compares the whole text, not parts of it, so "not shipped" does not count as "shipped".
    const auto among = [&t](std::initializer_list<const char*> words) {
        for (const char* w : words) {
            if (t == QLatin1String(w))
                return true;
        }
        return false;
    };
    // Must come before the `shipped` test: a delivered order normally has a sending date too and
    // would otherwise stay at SHIPPED.
    if (among({"delivered", "zugestellt"}))
        return QStringLiteral("DELIVERED");
    // The flag outranks the states below: raw "production" with `shipped` set gives SHIPPED.
    if (shipped || among({"dispatched", "shipped", "sent", "versandt", "expedovane"}))
        return QStringLiteral("SHIPPED");
    if (among({"cancelled", "canceled", "storno", "storniert"}))
        return QStringLiteral("CANCELED");
    if (among({"rejected", "error", "failed"}))
        return QStringLiteral("REJECTED");
    if (among({"unpaid", "pending", "waiting for payment", "awaiting payment"}))
        return QStringLiteral("UNPAID");
    if (among({"production", "printing", "processing", "in_production", "in production", "packing", "prepress",
               "finishing", "binding"}))
        return QStringLiteral("IN_PRODUCTION");
    // An unlisted state is kept in upper case: "On hold" becomes "ON HOLD", which statusOf() maps
    // to unknown. An empty or missing state falls through to CREATED.
    if (!t.isEmpty() && !among({"ok", "new", "created", "received", "accepted", "waiting"}))
        return t.toUpper();
    return QStringLiteral("CREATED");
}

// Expects the labels of statusLabelOf(), not the shop's raw text. SHIPPED and DELIVERED share one
// status, so only the label tells them apart.
PodOrderStatus ExprestaPodService::statusOf(const QString& label)
{
    if (label == QLatin1String("CREATED"))
        return PodOrderStatus::created;
    if (label == QLatin1String("UNPAID"))
        return PodOrderStatus::paymentPending;
    if (label == QLatin1String("IN_PRODUCTION"))
        return PodOrderStatus::inProduction;
    if (label == QLatin1String("SHIPPED") || label == QLatin1String("DELIVERED"))
        return PodOrderStatus::shipped;
    if (label == QLatin1String("REJECTED"))
        return PodOrderStatus::rejected;
    if (label == QLatin1String("CANCELED"))
        return PodOrderStatus::cancelled;
    return PodOrderStatus::unknown;
}

// Reads answers whose members go by different names: the longer key is tried first, then the short
// one. Missing members leave the matching field of the order at its default, apart from the
// status, which becomes CREATED.
PodOrder ExprestaPodService::orderFromJson(const Json& answer)
{
    const Json* tracking = podjson::member(answer, "tracking_urls");
    if (!tracking)
        tracking = podjson::member(answer, "tracking");
    const Json* id = podjson::member(answer, "order_id");
    if (!id)
        id = podjson::member(answer, "id");
    const Json* rawStatus = podjson::member(answer, "order_status");
    if (!rawStatus)
        rawStatus = podjson::member(answer, "status");
    // A state that is not text, such as a number, is treated as missing.
    const std::optional<QString> rawText =
        rawStatus && rawStatus->is_string() ? std::optional(podjson::textOf(*rawStatus)) : std::nullopt;
    const Json* sent = podjson::member(answer, "date_send");
    // A filled sending date proves dispatch even when the state text lags behind; a blank one does
    // not count.
    const bool shipped = sent && !podjson::textOf(*sent).trimmed().isEmpty();

    PodOrder order;
    order.id = id ? podjson::textOf(*id) : QString();
    order.statusName = statusLabelOf(rawText, shipped);
    order.status = statusOf(order.statusName);
    // Present but unreadable gives 0 through money(); an absent price leaves the cost untouched.
    if (answer.is_object() && answer.contains("total_price"))
        order.totalCost = money(answer["total_price"]);
    if (const Json* currency = podjson::member(answer, "currency"))
        order.currency = podjson::textOf(*currency);
    if (tracking && tracking->is_array()) {
        for (const Json& url : *tracking)
            order.trackingUrls.append(podjson::textOf(url));
    }
    const Json* productIds = podjson::member(answer, "product_ids");
    // Once `product_ids` is present, `products` is not consulted, even if the former is no array.
    // Ids that are not numbers are skipped.
    if (productIds) {
        if (productIds->is_array()) {
            for (const Json& n : *productIds) {
                if (n.is_number())
                    order.printableIds.append(static_cast<qint64>(n.get<double>()));
            }
        }
    } else if (const Json* products = podjson::member(answer, "products"); products && products->is_array()) {
        for (const Json& product : *products) {
            if (const Json* pid = podjson::member(product, "id"); pid && pid->is_number())
                order.printableIds.append(static_cast<qint64>(pid->get<double>()));
        }
    }
    if (rawText) {
        const QString trimmed = rawText->trimmed();
        // The raw text is kept only when it adds something to the label. "printing" is labelled
        // IN_PRODUCTION and yields "Expresta: printing"; "shipped" equals its label in upper case
        // and yields no message, nor does "ok".
        if (!trimmed.isEmpty() && trimmed.toLower() != QLatin1String("ok") && trimmed.toUpper() != order.statusName)
            order.statusMessage = QStringLiteral("Expresta: ") + trimmed;
    }
    return order;
}

// --- operations ------------------------------------------------------------------

QFuture<PodQuote> ExprestaPodService::quote(const PodQuoteRequest& request)
{
    Json body = Json::object();
    // The builders throw synchronously; catching here lets the caller see a bad product code in
    // the future, where it also meets network failures.
    try {
        body["async"] = true;
        body["delivery"] = deliveryJson(request.address, courierOf(request.product));
        body["products"] = Json::array({productJson(request.product, request.quantity, std::nullopt, std::nullopt, true)});
    } catch (const PodException& e) {
        return podservice::failed<PodQuote>(e);
    }
    // Copied because the answer arrives after this call has returned, when the request may be
    // gone.
    const int quantity = request.quantity;
    return podasync::then<PodQuote>(m_transport->post(QStringLiteral("/order/calculate-price"), body),
                                    [quantity](const Json& answer) {
                                        PodQuote q;
                                        q.quantity = quantity;
                                        q.printCost = money(exprestaOr(answer, "order_price", nullptr));
                                        q.shippingCost = money(exprestaOr(answer, "delivery_price", nullptr));
                                        // The shop's own total wins. Without it the parts are
                                        // added: 20.00 print and 5.90 delivery give 25.90.
                                        q.total = answer.contains("total_price") ? money(answer["total_price"])
                                                                                 : q.printCost + q.shippingCost;
                                        q.tax = 0;
                                        if (const Json* c = podjson::member(answer, "currency"))
                                            q.currency = podjson::textOf(*c);
                                        q.raw = answer;
                                        return q;
                                    });
}

QFuture<std::optional<double>> ExprestaPodService::spineWidth(const PrintProduct& printProduct)
{
    Json body = Json::object();
    try {
        const Json ids = idsOf(printProduct);
        body["pages_count"] = printProduct.pageCount;
        body["sides"] = exprestaOr(ids, "sides", 2);
        body["content_paper_id"] = ids["content_paper_id"];
        if (const Json* cover = podjson::member(ids, "cover_paper_id"))
            body["cover_paper_id"] = *cover;
    } catch (const PodException&) {
        return podasync::ready(std::optional<double>{});
    }
    auto promise = podasync::promise<std::optional<double>>();
    QFuture<std::optional<double>> out = promise->future();
    onFinished(m_transport->post(QStringLiteral("/calculate-spine"), body), nullptr, [promise](QFuture<Json> f) {
        std::optional<double> width;
        // The failure test has to come first, since result() rethrows an exception stored in the
        // future.
        if (!podasync::failureOf(f)) {
            const Json answer = f.result();
            const Json* value = podjson::member(answer, "spine_width");
            // Accepts 12.4 as well as the text "12.4"; zero and negative widths count as none.
            if (const auto number = value ? exprestaNumber(*value) : std::nullopt; number && *number > 0)
                width = number;
        }
        // Reached with or without a width, so the returned future finishes in both cases.
        promise->addResult(width);
        promise->finish();
    });
    return out;
}

QFuture<QList<Json>> ExprestaPodService::catalog(const QString& path, const std::optional<Json>& query)
{
    return podasync::then<QList<Json>>(m_transport->get(path, query), exprestacatalog::entriesOf);
}

QFuture<ExprestaProductOptions> ExprestaPodService::productOptions(qint64 productId)
{
    auto promise = podasync::promise<ExprestaProductOptions>();
    QFuture<ExprestaProductOptions> out = promise->future();
    onFinished(m_transport->productOptions(productId), nullptr, [promise](QFuture<Json> f) {
        // A failure is checked before result() is read and replaced by the empty options, so the
        // returned future carries a value either way.
        promise->addResult(podasync::failureOf(f) ? ExprestaProductOptions::empty()
                                                  : ExprestaProductOptions::fromJson(f.result()));
        promise->finish();
    });
    return out;
}

QFuture<std::optional<PodOrder>> ExprestaPodService::orderByReference(const QString& reference)
{
    const QString path = QStringLiteral("/data/get-order-by-reference/") +
                         exprestaUriComponent(reference);
    auto promise = podasync::promise<std::optional<PodOrder>>();
    QFuture<std::optional<PodOrder>> out = promise->future();
    onFinished(m_transport->get(path), nullptr, [promise](QFuture<Json> f) {
        std::optional<PodOrder> order;
        if (!podasync::failureOf(f)) {
            const Json answer = f.result();
            const Json* status = podjson::member(answer, "status");
            // The shop can report an error within a normal answer, so the state is looked at as
            // well.
            const bool error = status && podjson::textOf(*status).toLower() == QLatin1String("error");
            // Requires `order_id` itself; the `id` that orderFromJson() would also accept is not
            // enough to count as a found order.
            if (answer.is_object() && !error && podjson::member(answer, "order_id"))
                order = orderFromJson(answer);
        }
        promise->addResult(order);
        promise->finish();
    });
    return out;
}

QFuture<PodOrder> ExprestaPodService::createOrder(const PodOrderRequest& request)
{
    Json body = Json::object();
    try {
        if (request.externalId)
            body["customer_reference"] = request.externalId->toStdString();
        body["delivery"] = deliveryJson(request.address, courierOf(request.product));
        // A repeat order names the earlier product and the amount only; the PDF addresses are not
        // used. Its product code is read just for the courier, and courierOf() does not throw, so
        // an incomplete code does not block a repeat.
        if (request.printableId) {
            Json repeat = Json::object();
            repeat["product_id"] = *request.printableId;
            repeat["amount"] = request.quantity;
            body["products"] = Json::array({repeat});
        } else {
            body["products"] = Json::array(
                {productJson(request.product, request.quantity, request.interiorUrl, request.coverUrl, false)});
        }
    } catch (const PodException& e) {
        return podservice::failed<PodOrder>(e);
    }
    const bool repeat = request.printableId.has_value();
    // Nothing is sent until this is called. It holds its own copies of the transport and the body,
    // so it can run after the lookup without needing the request or the service.
    auto place = [transport = m_transport, body, repeat]() {
        return podasync::then<PodOrder>(repeat ? transport->repeatOrder(body) : transport->createOrder(body),
                                        [](const Json& answer) { return orderFromJson(answer); });
    };
    // Without a reference there is nothing to look up, so each call sends an order.
    if (!request.externalId)
        return place();
    return podasync::chain<PodOrder>(orderByReference(*request.externalId),
                                     [place](QFuture<std::optional<PodOrder>> found) {
                                         // orderByReference() turns its failures into none, so
                                         // result() gives a value here. A known order is returned
                                         // as it stands and place() is not called.
                                         if (const std::optional<PodOrder> known = found.result())
                                             return podasync::ready(*known);
                                         return place();
                                     });
}

QFuture<PodOrder> ExprestaPodService::orderStatus(const QString& orderId)
{
    // The id may come from the backend's order import: one encoded path segment.
    const QString path = QStringLiteral("/data/my-order-details/") + exprestaUriComponent(orderId);
    // The transport's get() may deliver an answer that is no object; it is then read as an empty
    // one.
    return podasync::then<PodOrder>(m_transport->get(path), [](const Json& answer) {
        return orderFromJson(answer.is_object() ? answer : Json::object());
    });
}
