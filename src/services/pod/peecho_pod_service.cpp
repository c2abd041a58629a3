/*
 * Offers Peecho as a print service: it lists offerings, asks for prices, places orders and reads
 * their state, with each request going through the one transport the service holds. A chosen
 * offering travels as JSON text in the product's code; toCode writes it, and quoteJson and
 * orderJson read it back before they build a request body. Answers are turned into PodQuote and
 * PodOrder by functions that tolerate missing fields. Order states pass through two steps, first
 * statusLabelOf to a common label, then statusOf to the enum, so the second expects the output of
 * the first.
 */
#include "services/pod/peecho_pod_service.h"

#include "services/pod/expresta_pod_service.h"
#include "services/pod/pod_async.h"
#include "models/pod_json.h"
#include "utils/constants_deployment.h"

#include <QRegularExpression>
#include <cmath>

namespace {

/// A number unchanged; other values as text with a decimal comma allowed; 0 otherwise.
double peechoNum(const Json* value)
{
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    bool ok = false;
    // "12,50" becomes "12.50" and reads as 12.5. Text with a thousands separator such as
    // "1.234,50" ends up with two dots, fails to parse and counts as 0.
    const double d = podjson::textOf(*value).trimmed().replace(u',', u'.').toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

// Unlike peechoNum this keeps "absent" apart from 0 and does not read text, so the caller chooses
// the default or leaves its field untouched.
std::optional<double> peechoReal(const Json& object, const char* key)
{
    const Json* v = podjson::member(object, key);
    return v && v->is_number() ? std::optional(v->get<double>()) : std::nullopt;
}

// A fractional count is cut towards zero, so 24.9 gives 24; a count sent as text takes the
// fallback.
int peechoPages(const Json& object, const char* key, int fallback)
{
    const Json* v = podjson::member(object, key);
    return v && v->is_number() ? static_cast<int>(v->get<double>()) : fallback;
}

// Halves round away from zero: 148.25 becomes 1482.5, then 1483, then 148.3.
double peechoOneDecimal(double value) { return std::round(value * 10.0) / 10.0; }

// Both body builders start here, so a product without a readable offering stops before anything is
// sent. The exception is meant for the caller: quote and createOrder catch it and return it as a
// failed future.
PeechoOffering peechoOfferingOf(const PrintProduct& printProduct)
{
    if (auto offering = PeechoOffering::fromCode(printProduct.productCode))
        return *offering;
    throw PodException(QStringLiteral("Für Peecho muss zuerst ein Produkt ausgewählt werden (Produkt wählen)."));
}

/// Peecho counts the cover and the back cover as pages.
int peechoPageCount(const PrintProduct& printProduct) { return printProduct.pageCount + 2; }

// Values that are not arrays add nothing, and elements without a numeric id are dropped one by
// one, so a single bad entry does not lose the rest of the list.
void peechoAddOfferings(QList<PeechoOffering>& out, const Json& value, const QString& sub)
{
    if (!value.is_array())
        return;
    for (const Json& element : value) {
        if (!element.is_object())
            continue;
        if (auto offering = PeechoOffering::fromJson(element, sub))
            out.append(*offering);
    }
}

} // namespace

// --- offering ---------------------------------------------------------------------

QString PeechoOffering::bindingCode() const { return sub == QLatin1String("HC") ? QStringLiteral("CW") : QStringLiteral("PB"); }

// Reads an offering as the print API spells it. Only a numeric id is required; sub is not part of
// the object but comes from the group it was listed under, and bindingCode later depends on it.
std::optional<PeechoOffering> PeechoOffering::fromJson(const Json& map, const QString& sub)
{
    const Json* id = podjson::member(map, "id");
    if (!id || !id->is_number())
        return std::nullopt;
    PeechoOffering o;
    o.offeringId = static_cast<qint64>(id->get<double>());
    o.sub = sub;
    const Json* name = podjson::member(map, "name");
    // An offering without a name still gets something to show, for example "Peecho 12" for id 12.
    o.name = name ? podjson::textOf(*name) : QStringLiteral("Peecho %1").arg(o.offeringId);
    o.width = peechoReal(map, "dimensionWidth").value_or(0.0);
    o.height = peechoReal(map, "dimensionHeight").value_or(0.0);
    const Json* dynamic = podjson::member(map, "dynamicSize");
    // Only a JSON true counts; a missing value or the text "true" leaves the offering at a fixed
    // size.
    o.dynamic = dynamic && dynamic->is_boolean() && dynamic->get<bool>();
    o.minPages = peechoPages(map, "minNumberOfPages", 20);
    o.maxPages = peechoPages(map, "maxNumberOfPages", 300);
    // Prices arrive in hundredths, so 1250 is stored as 12.5. Where a price is missing the field
    // keeps its default, which leaves "no price" distinct from a price of 0 only as far as that
    // default does.
    if (const Json* pricing = podjson::member(map, "pricingDto"); pricing && pricing->is_object()) {
        if (const auto price = peechoReal(*pricing, "price"))
            o.price = *price / 100.0;
        if (const auto perPage = peechoReal(*pricing, "pricePerPage"))
            o.pricePerPage = *perPage / 100.0;
    }
    return o;
}

// The counterpart of toCode, with its own key names rather than the API's. A code that is missing,
// is not a JSON object or has no numeric "offering_id" gives nullopt, which peechoOfferingOf turns
// into the request to choose a product.
std::optional<PeechoOffering> PeechoOffering::fromCode(const std::optional<QString>& code)
{
    const std::optional<Json> decoded = json::tryParse(code.value_or(QString()));
    if (!decoded || !decoded->is_object())
        return std::nullopt;
    const Json* id = podjson::member(*decoded, "offering_id");
    if (!id || !id->is_number())
        return std::nullopt;
    PeechoOffering o;
    o.offeringId = static_cast<qint64>(id->get<double>());
    const Json* name = podjson::member(*decoded, "name");
    o.name = name ? podjson::textOf(*name) : QString();
    const Json* sub = podjson::member(*decoded, "sub");
    o.sub = sub ? podjson::textOf(*sub) : QString();
    o.width = peechoReal(*decoded, "width").value_or(0.0);
    o.height = peechoReal(*decoded, "height").value_or(0.0);
    const Json* dynamic = podjson::member(*decoded, "dynamic");
    o.dynamic = dynamic && dynamic->is_boolean() && dynamic->get<bool>();
    // These fallbacks, 20 and 300, are the same as in fromJson, so an offering without limits
    // behaves alike whether freshly listed or restored from a code.
    o.minPages = peechoPages(*decoded, "min_pages", 20);
    o.maxPages = peechoPages(*decoded, "max_pages", 300);
    return o;
}

// Each key here must match the one fromCode reads, and saved codes depend on them too. The two
// prices are left out, so a restored offering carries none and the price has to come from quote.
QString PeechoOffering::toCode() const
{
    Json code = Json::object();
    code["offering_id"] = offeringId;
    code["name"] = name.toStdString();
    code["sub"] = sub.toStdString();
    code["width"] = width;
    code["height"] = height;
    code["dynamic"] = dynamic;
    code["min_pages"] = minPages;
    code["max_pages"] = maxPages;
    return json::dump(code);
}

// --- service ----------------------------------------------------------------------

PeechoPodService::PeechoPodService(std::shared_ptr<PeechoTransport> transport)
    : m_transport(std::move(transport))
{
}

// A null transport simply counts as not configured. The methods that send a request use the
// transport without testing it, so they need one to be present.
bool PeechoPodService::isConfigured() const { return m_transport && m_transport->isSignedIn(); }

// The content of the answer is dropped; what matters is whether the call succeeds.
QFuture<void> PeechoPodService::validateCredentials()
{
    return podasync::then<void>(m_transport->call(QStringLiteral("validate")), [](const Json&) {});
}

// The list is empty without asking the service, because the choice is made by shippingOptionOf
// from the level in the request.
QFuture<QList<PodShippingOption>> PeechoPodService::shippingOptions(const PodQuoteRequest&)
{
    return podasync::ready(QList<PodShippingOption>{});
}

QString PeechoPodService::cancelRefusedMessage()
{
    return QStringLiteral("Peecho bietet keine Stornierung über die Schnittstelle an - bitte den Peecho-Support (%1) "
                          "kontaktieren.")
        .arg(deployment::peechoSupportEmail());
}

// Nothing is sent: the future fails at once with the message that points to support, whatever the
// order id.
QFuture<PodOrder> PeechoPodService::cancelOrder(const QString&)
{
    return podservice::failed<PodOrder>(PodException(cancelRefusedMessage()));
}

// Folds the shipping levels into the two options used here; a level other than express and
// expedited, including one added later, becomes "STANDARD".
QString PeechoPodService::shippingOptionOf(PodShippingLevel level)
{
    return level == PodShippingLevel::express || level == PodShippingLevel::expedited ? QStringLiteral("EXPEDITED")
                                                                                      : QStringLiteral("STANDARD");
}

// Gives (first names, last name), taking the last word as the last name: "Anna Maria Schmidt"
// becomes "Anna Maria" and "Schmidt". A single word goes into the last name with an empty first
// name, and a blank name leaves both empty.
std::pair<QString, QString> PeechoPodService::splitName(const QString& name)
{
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    const QString trimmed = name.trimmed();
    QStringList parts = trimmed.split(blanks, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {QString(), trimmed};
    const QString last = parts.takeLast();
    return {parts.join(u' '), last};
}

// Accepts three shapes: a bare array of offerings, an object whose values are arrays, and an
// object of objects of arrays. Only in the last does the inner key become the offering's sub; for
// example {"books": {"HC": [...]}} yields offerings with sub "HC".
QList<PeechoOffering> PeechoPodService::offeringsFromJson(const Json& answer)
{
    QList<PeechoOffering> out;
    if (!answer.is_object()) {
        peechoAddOfferings(out, answer, QString());
        return out;
    }
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        if (it.value().is_object()) {
            for (auto group = it.value().begin(); group != it.value().end(); ++group)
                peechoAddOfferings(out, group.value(), QString::fromStdString(group.key()));
        } else {
            peechoAddOfferings(out, it.value(), QString());
        }
    }
    return out;
}

QFuture<QList<PeechoOffering>> PeechoPodService::offerings()
{
    Json data = Json::object();
    data["country"] = "DE";
    return podasync::then<QList<PeechoOffering>>(m_transport->call(QStringLiteral("offerings"), data),
                                                 offeringsFromJson);
}

// Throws PodException when the product has no offering. The page count includes the two cover
// pages, so a product of 100 pages is priced as 102, the same figure orderJson sends.
Json PeechoPodService::quoteJson(const PodQuoteRequest& request)
{
    const PeechoOffering offering = peechoOfferingOf(request.product);
    Json body = Json::object();
    body["countryCode"] = request.address.countryCode.toUpper().toStdString();
    if (!request.address.stateCode.isEmpty())
        body["state"] = request.address.stateCode.toStdString();
    body["currency"] = "EUR";
    body["shippingOption"] = shippingOptionOf(request.shippingLevel).toStdString();
    Json item = Json::object();
    item["offeringId"] = offering.offeringId;
    item["numberOfPages"] = peechoPageCount(request.product);
    item["quantity"] = request.quantity;
    body["items"] = Json::array({item});
    return body;
}

// Works on any answer: missing or wrongly typed parts are replaced by empty ones, so the amounts
// fall to 0 instead of failing. The wholesale figure is taken to contain shipping but not tax.
// With wholesale 20, shipping 5 and tax 1.4, the print cost is 15 and the total 21.4.
PodQuote PeechoPodService::quoteFromJson(const Json& answer, int quantity)
{
    const Json map = answer.is_object() ? answer : Json::object();
    const Json* summaryValue = podjson::member(map, "quoteSummary");
    const Json summary = summaryValue && summaryValue->is_object() ? *summaryValue : Json::object();
    const Json* itemsValue = podjson::member(map, "quotedItems");
    const Json items = itemsValue && itemsValue->is_array() ? *itemsValue : Json::array();

    double shipping = peechoNum(podjson::member(summary, "totalShippingPrice"));
    double wholesale = peechoNum(podjson::member(summary, "totalWholesalePrice"));
    double vat = 0;
    // There can be several tax entries, and their amounts are added up.
    if (const Json* vats = podjson::member(summary, "vatSummary"); vats && vats->is_array()) {
        for (const Json& entry : *vats) {
            if (entry.is_object())
                vat += peechoNum(podjson::member(entry, "vat"));
        }
    }
    // The per-item figures are used only when the summary's wholesale total is missing, unreadable
    // or zero.
    if (wholesale == 0 && !items.empty()) {
        for (const Json& item : items) {
            if (!item.is_object())
                continue;
            wholesale += peechoNum(podjson::member(item, "totalItemPrice"));
            shipping += peechoNum(podjson::member(item, "shippingWholesale"));
            vat += peechoNum(podjson::member(item, "vat"));
        }
    }
    PodQuote q;
    q.quantity = quantity;
    q.printCost = wholesale - shipping;
    q.shippingCost = shipping;
    q.tax = vat;
    q.total = wholesale + vat;
    if (const Json* details = podjson::member(map, "quoteDetails"); details && details->is_object()) {
        if (const Json* currency = podjson::member(*details, "currency"))
            q.currency = podjson::textOf(*currency);
    }
    q.raw = map;
    return q;
}

QFuture<PodQuote> PeechoPodService::quote(const PodQuoteRequest& request)
{
    Json body;
    try {
        body = quoteJson(request);
    } catch (const PodException& e) {
        return podservice::failed<PodQuote>(e);
    }
    // The quantity is copied because the answer arrives later, when the request reference may no
    // longer be valid.
    const int quantity = request.quantity;
    return podasync::then<PodQuote>(m_transport->call(QStringLiteral("quote"), body),
                                    [quantity](const Json& answer) { return quoteFromJson(answer, quantity); });
}

Json PeechoPodService::orderJson(const PodOrderRequest& request)
{
    const PeechoOffering offering = peechoOfferingOf(request.product);
    // The product's own trim size wins; the offering's width and height serve only when that size
    // cannot be read.
    const auto trim = ExprestaPodService::trimOf(request.product.trimSize)
                          .value_or(std::pair{offering.width, offering.height});

    Json spine = Json::object();
    spine["text_font"] = "Georgia";
    spine["text_size"] = 10;
    if (!request.spineTitle.isEmpty())
        spine["text_center"] = request.spineTitle.toStdString();
    if (!request.spineAuthor.isEmpty())
        spine["text_bottom"] = request.spineAuthor.toStdString();
    spine["text_colour"] = request.spineTextColor.toStdString();
    spine["background_colour"] = request.spineBackgroundColor.toStdString();

    Json file = Json::object();
    file["content_url"] = request.interiorUrl.toStdString();
    file["content_width"] = peechoOneDecimal(trim.first);
    file["content_height"] = peechoOneDecimal(trim.second);
    file["number_of_pages"] = peechoPageCount(request.product);
    // The inner braces form a key and value pair, which the JSON library turns into an object with
    // that one key.
    file["spine_details"] = Json{{"dynamic_spine_details", spine}};

    Json item = Json::object();
    item["title"] = request.title.toStdString();
    if (request.externalId)
        item["item_reference"] = request.externalId->toStdString();
    item["offering_id"] = offering.offeringId;
    item["quantity"] = request.quantity;
    item["file_details"] = std::move(file);

    const auto [first, last] = splitName(request.address.name);
    Json shipping = Json::object();
    shipping["first_name"] = first.toStdString();
    shipping["last_name"] = last.toStdString();
    shipping["address_line_1"] = request.address.street1.toStdString();
    shipping["address_line_2"] = request.address.street2.toStdString();
    shipping["zip_code"] = request.address.postcode.toStdString();
    shipping["city"] = request.address.city.toStdString();
    if (!request.address.stateCode.isEmpty())
        shipping["state"] = request.address.stateCode.toStdString();
    shipping["country_code"] = request.address.countryCode.toUpper().toStdString();
    if (!request.address.phone.isEmpty())
        shipping["phone_number"] = request.address.phone.toStdString();

    Json address = Json::object();
    // The address's e-mail is used only when no contact e-mail is set; one that is set but empty
    // is sent as it is.
    address["email_address"] = request.contactEmail.value_or(request.address.email).toStdString();
    address["shipping_address"] = std::move(shipping);

    Json body = Json::object();
    body["currency"] = "EUR";
    if (request.externalId)
        body["order_reference"] = request.externalId->toStdString();
    body["shipping_option"] = shippingOptionOf(request.shippingLevel).toStdString();
    body["item_details"] = std::move(item);
    body["address_details"] = std::move(address);
    return body;
}

QFuture<PodOrder> PeechoPodService::createOrder(const PodOrderRequest& request)
{
    Json body;
    try {
        body = orderJson(request);
    } catch (const PodException& e) {
        return podservice::failed<PodOrder>(e);
    }
    return podasync::then<PodOrder>(m_transport->call(QStringLiteral("createOrder"), body), [](const Json& answer) {
        // An answer without an order id counts as a failure even though the call itself succeeded,
        // since the order could not be looked up afterwards.
        const Json* id = podjson::member(answer, "order_id");
        if (!id)
            throw PodException(QStringLiteral("Peecho hat keinen Auftrag angelegt."));
        const Json* state = podjson::member(answer, "order_state");
        PodOrder order;
        order.id = podjson::textOf(*id);
        // A new order without a state is treated as "PAID", which gives the label PRODUCTION_READY
        // and the status created.
        order.statusName = statusLabelOf(state ? podjson::textOf(*state) : QStringLiteral("PAID"));
        order.status = statusOf(order.statusName);
        return order;
    });
}

QFuture<PodOrder> PeechoPodService::orderStatus(const QString& orderId)
{
    Json data = Json::object();
    data["orderId"] = orderId.toStdString();
    return podasync::then<PodOrder>(m_transport->call(QStringLiteral("details"), data), [orderId](const Json& answer) {
        const Json* state = podjson::member(answer, "order_state");
        const QString raw = state ? podjson::textOf(*state) : QString();
        PodOrder order;
        const Json* id = podjson::member(answer, "order_id");
        // The id asked for stands in when the answer does not repeat it, so the order keeps a
        // usable id.
        order.id = id ? podjson::textOf(*id) : orderId;
        order.statusName = statusLabelOf(raw);
        order.status = statusOf(order.statusName);
        double total = 0;
        if (const Json* prices = podjson::member(answer, "order_price_data"); prices && prices->is_object())
            total = peechoNum(podjson::member(*prices, "total_wholesale_price_inc_taxes"));
        // A total of 0 also stands for a missing or unreadable price, so the cost stays unset
        // rather than showing the order as free.
        if (total > 0)
            order.totalCost = total;
        if (const Json* currency = podjson::member(answer, "currency"); currency && currency->is_string())
            order.currency = podjson::textOf(*currency);
        const Json* trackingValue = podjson::member(answer, "tracking_url");
        const QString tracking = trackingValue ? podjson::textOf(*trackingValue).trimmed() : QString();
        if (!tracking.isEmpty())
            order.trackingUrls.append(tracking);
        const Json* moderationValue = podjson::member(answer, "moderation_reason");
        const QString moderation = moderationValue ? podjson::textOf(*moderationValue).trimmed() : QString();
        QStringList parts;
        // The raw state is shown only where the label hides it: "HOLD_ORDER_CHECK" becomes
        // PRODUCTION_READY and is kept as "Peecho: HOLD_ORDER_CHECK", while "SHIPPED" adds
        // nothing.
        if (!raw.isEmpty() && raw.toUpper() != order.statusName)
            parts.append(QStringLiteral("Peecho: ") + raw);
        if (!moderation.isEmpty())
            parts.append(moderation);
        order.statusMessage = parts.join(QStringLiteral(" · "));
        return order;
    });
}

// Case and surrounding blanks do not matter. A state not listed is returned upper-cased, so it
// stays visible as the status name; statusOf then gives unknown, unless it happens to equal a
// label, as "CANCELED" does.
QString PeechoPodService::statusLabelOf(const QString& raw)
{
    const QString s = raw.trimmed().toUpper();
    const auto among = [&s](std::initializer_list<const char*> states) {
        for (const char* state : states) {
            if (s == QLatin1String(state))
                return true;
        }
        return false;
    };
    if (among({"OPEN", "PAYMENT_ERROR"}))
        return QStringLiteral("UNPAID");
    if (among({"PAID", "WAITING_TO_DISPATCH", "CHECK_ORDER", "HOLD_ORDER_CHECK"}))
        return QStringLiteral("PRODUCTION_READY");
    if (among({"IN_PRINT_QUEUE", "SUBMITTED", "IN_PRODUCTION"}))
        return QStringLiteral("IN_PRODUCTION");
    if (among({"SHIPPED", "LABEL_CREATED", "IN_TRANSIT", "OUT_FOR_DELIVERY", "AT_PICKUP_POINT", "TRACKING_EXPIRED",
               "TRACKING_PENDING"}))
        return QStringLiteral("SHIPPED");
    if (s == QLatin1String("DELIVERED"))
        return QStringLiteral("DELIVERED");
    if (among({"CANCELLED", "REFUNDED"}))
        return QStringLiteral("CANCELED");
    if (among({"NO_PRINT_FACILITY_ERROR", "SUBMISSION_ERROR", "PRODUCTION_ERROR", "DELIVERY_EXCEPTION",
               "RETURNED_TO_SENDER", "DELIVERY_FAILED"}))
        return QStringLiteral("ERROR");
    if (s.isEmpty())
        return QStringLiteral("CREATED");
    return s;
}

// Compares exactly, so it needs a label from statusLabelOf and not a raw state: "REFUNDED" alone
// would be unknown, but its label CANCELED gives cancelled. DELIVERED shares the status shipped,
// so only the status name tells the two apart.
PodOrderStatus PeechoPodService::statusOf(const QString& label)
{
    if (label == QLatin1String("CREATED") || label == QLatin1String("PRODUCTION_READY"))
        return PodOrderStatus::created;
    if (label == QLatin1String("UNPAID"))
        return PodOrderStatus::paymentPending;
    if (label == QLatin1String("IN_PRODUCTION"))
        return PodOrderStatus::inProduction;
    if (label == QLatin1String("SHIPPED") || label == QLatin1String("DELIVERED"))
        return PodOrderStatus::shipped;
    if (label == QLatin1String("ERROR"))
        return PodOrderStatus::rejected;
    if (label == QLatin1String("CANCELED"))
        return PodOrderStatus::cancelled;
    return PodOrderStatus::unknown;
}
