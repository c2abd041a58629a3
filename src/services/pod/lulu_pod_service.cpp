/*
 * Talks to the print service: prices, shipping options, orders, file validation, cover sizes and
 * status webhooks. The service's methods build a JSON body and pass it to LuluServiceCore::send,
 * which takes the backend transport when one is set and otherwise signs in and calls the API
 * directly. Both roads deliver a status with a JSON object, which send turns into an answer or a
 * PodException. The readers near the end then make records of the answer, and luluSettle puts them
 * into the caller's future. Callbacks hold the shared core, walk or wait objects they still need,
 * so multi-step operations outlive the call that began them.
 */
#include "services/pod/lulu_pod_service.h"

#include "services/backend/cloud_config.h"
#include "services/pod/lulu_package_ids.h"
#include "services/pod/pod_async.h"
#include "models/pod_json.h"
#include "services/sync/backend_client.h"
#include "utils/constants_deployment.h"
#include "utils/http_exchange.h"
#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QPromise>
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

using LuluJsonDone = std::function<void(std::exception_ptr, Json)>;

/// A member that is a non-blank text, trimmed.
std::optional<QString> luluNonBlankText(const Json& object, const char* key)
{
    // A missing member and one of another type are treated alike, so callers can fall back to a
    // default such as "EUR" with value_or.
    const Json* v = podjson::member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(v->get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// An absent amount counts as 0.0, so a sum or a quote can be built from a partial answer without
// special cases.
double luluAmountOf(const Json& object, const char* key)
{
    const Json* v = podjson::member(object, key);
    return v ? LuluPodService::amount(*v) : 0.0;
}

std::optional<DateTime> luluLocalDate(const Json& object, const char* key)
{
    const Json* v = podjson::member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    // A text that does not parse gives no date instead of failing the whole order; a readable one
    // is converted to local time.
    const auto parsed = DateTime::parseIso8601(QString::fromStdString(v->get<std::string>()));
    return parsed ? std::optional<DateTime>(parsed->toLocal()) : std::nullopt;
}

// Accepts the forms a whole number may arrive in: 3600 stays as it is, 3600.9 is cut to 3600, and
// " 42 " as text gives 42. A text such as "42.5" gives none, as do booleans, objects and null.
std::optional<qint64> luluWhole(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Infinity and NaN have no whole value and are filtered out before the conversion.
        return std::isfinite(d) ? std::optional<qint64>(qint64(std::trunc(d))) : std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// Walks an error answer depth first and adds one line per non-blank text, led by the dotted path
// to it. {"line_items": [{"title": ["Required"]}]} becomes "line_items.title: Required"; array
// positions are not part of the path. Numbers, booleans and null add nothing.
void luluCollectErrors(const Json& value, const QString& path, QStringList& out)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            // These three keys merely wrap a message, so they are left out and the path collected
            // so far is dropped too: {"detail": "Not found"} gives plain "Not found".
            const bool reset = key == QLatin1String("detail") || key == QLatin1String("error")
                || key == QLatin1String("message");
            luluCollectErrors(it.value(), reset ? QString() : (path.isEmpty() ? key : path + QLatin1Char('.') + key),
                              out);
        }
    } else if (value.is_array()) {
        for (const Json& element : value)
            luluCollectErrors(element, path, out);
    } else if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        if (!text.isEmpty())
            out.append(path.isEmpty() ? text : path + QStringLiteral(": ") + text);
    }
}

/// The messages of one status object, as the order's status message collects them.
void luluStatusMessages(const Json& status, const QString& prefix, QStringList& out)
{
    // A missing status arrives as a null value and adds no message.
    if (!status.is_object())
        return;
    const Json* messages = podjson::member(status, "messages");
    if (messages && messages->is_object()) {
        if (const auto error = luluNonBlankText(*messages, "error"))
            out.append(prefix + *error);
        // Entries come in two shapes: an object whose "errors" member holds the reason, or a plain
        // text. Both are shown behind the name of the file part they belong to.
        if (const Json* normalization = podjson::member(*messages, "printable_normalization");
            normalization && normalization->is_object()) {
            for (auto it = normalization->begin(); it != normalization->end(); ++it) {
                const QString key = QString::fromStdString(it.key());
                const Json& v = it.value();
                if (v.is_object() && v.contains("errors")) {
                    out.append(prefix + key + QStringLiteral(": ") + podjson::textOf(v["errors"]));
                } else if (v.is_string() && !QString::fromStdString(v.get<std::string>()).trimmed().isEmpty()) {
                    out.append(prefix + key + QStringLiteral(": ") + QString::fromStdString(v.get<std::string>()));
                }
            }
        }
        if (const Json* delay = podjson::member(*messages, "delay")) {
            const QString text = podjson::textOf(*delay).trimmed();
            if (!text.isEmpty())
                out.append(prefix + QStringLiteral("Verzögerung: ") + text + QStringLiteral(" h"));
        }
        // Looks at the whole list and not only at this status. orderFromJson passes the same list
        // for the order and then for each item, so an "info" text is taken only while nothing at
        // all has been collected.
        if (out.isEmpty()) {
            if (const auto info = luluNonBlankText(*messages, "info"))
                out.append(prefix + *info);
        }
        // Once a "messages" object exists, the plain "message" member is not read, even if nothing
        // was found in it.
        return;
    }
    if (const auto message = luluNonBlankText(status, "message"))
        out.append(prefix + *message);
}

// Flattens the "errors" member of a validation into lines. An array gives one line per element,
// with an object's members joined as "code: X, text: Y"; a single object gives one line per
// member; a text or number gives one line; null gives none.
QStringList luluErrorList(const Json& value)
{
    QStringList out;
    auto entryText = [](const Json& object) {
        QStringList parts;
        for (auto it = object.begin(); it != object.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + podjson::textOf(it.value());
        return parts;
    };
    if (value.is_null()) {
        // no errors
    } else if (value.is_string()) {
        out << podjson::textOf(value);
    } else if (value.is_array()) {
        for (const Json& element : value) {
            if (element.is_object())
                out << entryText(element).join(QStringLiteral(", "));
            else
                out << podjson::textOf(element);
        }
    } else if (value.is_object()) {
        out << entryText(value);
    } else {
        out << podjson::textOf(value);
    }
    // Blank lines are filtered out at the end, so each branch above may add whatever it finds.
    QStringList kept;
    for (const QString& text : out) {
        if (!text.trimmed().isEmpty())
            kept << text;
    }
    return kept;
}

// Puts the main product first and the additional line items after it, in their given order. The
// quantities are those of the separate lines, while the quote shows their total.
Json luluCostLineItems(const PodQuoteRequest& request)
{
    Json items = Json::array();
    auto add = [&items](const PrintProduct& product, int quantity) {
        Json item = Json::object();
        item["page_count"] = product.pageCount;
        item["pod_package_id"] = LuluPodService::packageIdOf(product).toStdString();
        item["quantity"] = quantity;
        items.push_back(item);
    };
    add(request.product, request.quantity);
    for (const PodLineItem& line : request.lineItems)
        add(line.product, line.quantity);
    return items;
}

// The level is a parameter of its own, because the shipping walk prices the same request once for
// each level and must not use the one stored in the request.
Json luluCostBody(const PodQuoteRequest& request, PodShippingLevel level)
{
    Json body = Json::object();
    body["line_items"] = luluCostLineItems(request);
    body["shipping_address"] = LuluPodService::addressJson(request.address);
    body["shipping_level"] = LuluPodService::levelCode(level).toStdString();
    return body;
}

Json luluSourceFile(const QString& url, const std::optional<QString>& md5)
{
    Json file = Json::object();
    file["source_url"] = url.toStdString();
    // Without a known checksum the member is left out and not sent empty.
    if (md5)
        file["source_md5_sum"] = md5->toStdString();
    return file;
}

// Builds one line of an order in one of two forms. With a printableId the product, addresses and
// checksums passed in are ignored; without one, the cover, the interior and the package id are
// sent together under "printable_normalization".
Json luluOrderItem(const std::optional<QString>& externalId, const QString& title, const PrintProduct& product,
                   const std::optional<qint64>& printableId, const QString& interiorUrl,
                   const std::optional<QString>& interiorMd5, const QString& coverUrl,
                   const std::optional<QString>& coverMd5, int quantity)
{
    Json item = Json::object();
    if (externalId)
        item["external_id"] = externalId->toStdString();
    item["title"] = title.toStdString();
    if (printableId) {
        // A reprint: the service reuses the print files it holds.
        item["printable_id"] = *printableId;
    } else {
        Json normalization = Json::object();
        normalization["cover"] = luluSourceFile(coverUrl, coverMd5);
        normalization["interior"] = luluSourceFile(interiorUrl, interiorMd5);
        normalization["pod_package_id"] = LuluPodService::packageIdOf(product).toStdString();
        item["printable_normalization"] = normalization;
    }
    item["quantity"] = quantity;
    return item;
}

// Turns a cost calculation into a quote. Lines with tax of 10.00 and 5.50 make a printCost of
// 15.50, but the total is taken from the answer and not added up here, so the parts need not match
// it exactly. The unchanged answer is kept in raw.
PodQuote luluQuoteOf(const Json& answer, int quantity)
{
    PodQuote quote;
    if (const Json* costs = podjson::member(answer, "line_item_costs"); costs && costs->is_array()) {
        for (const Json& line : *costs)
            quote.printCost += luluAmountOf(line, "total_cost_incl_tax");
    }
    if (const Json* shipping = podjson::member(answer, "shipping_cost"))
        quote.shippingCost = luluAmountOf(*shipping, "total_cost_incl_tax");
    quote.tax = luluAmountOf(answer, "total_tax");
    quote.total = luluAmountOf(answer, "total_cost_incl_tax");
    quote.currency = luluNonBlankText(answer, "currency").value_or(QStringLiteral("EUR"));
    quote.quantity = quantity;
    quote.raw = answer;
    return quote;
}

// Describes the main product and its quantity only; additional line items are not part of this
// lookup. Their effect on the price comes in later, through the cost calculation for each level.
QString luluQuery(const PodQuoteRequest& request)
{
    const QList<std::pair<const char*, QString>> pairs = {
        {"currency", QStringLiteral("EUR")},
        {"iso_country_code", request.address.countryCode},
        {"quantity", QString::number(request.quantity)},
        {"page_count", QString::number(request.product.pageCount)},
        {"pod_package_id", LuluPodService::packageIdOf(request.product)},
    };
    QStringList parts;
    // Values are percent-encoded one by one, so a "&" or "=" inside a value cannot split the
    // query.
    for (const auto& [key, value] : pairs)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(key))) + QLatin1Char('=')
                + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return parts.join(QLatin1Char('&'));
}

// Completes a future from a callback, either with the request's error or with the record that
// make() builds. make() runs before this function returns, which is why the callers' lambdas may
// capture the answer by reference.
template <class T>
void luluSettle(const std::shared_ptr<QPromise<T>>& promise, std::exception_ptr error, std::function<T()> make)
{
    if (error) {
        promise->setException(error);
    } else {
        // A reader that throws, as the size check in coverGeometry does, must fail the future;
        // without this catch the exception would leave the callback and the future would stay
        // unfinished.
        try {
            promise->addResult(make());
        } catch (...) {
            promise->setException(std::current_exception());
        }
    }
    promise->finish();
}

} // namespace

// --- core ---------------------------------------------------------------------

/// What every request shares; kept alive by the requests in flight.
struct LuluServiceCore : std::enable_shared_from_this<LuluServiceCore> {
    PodConfig config;
    // Decides the road for every request: when set, requests go through the backend function; when
    // null, the credentials in config are used directly.
    std::shared_ptr<SupabaseLuluTransport> transport;
    std::function<std::unique_ptr<QNetworkAccessManager>()> makeHttp;
    // Made by network() at the first direct request and reused afterwards; the backend road does
    // not touch it.
    std::unique_ptr<QNetworkAccessManager> http;
    // Not owned. It has to outlive the requests and validation waits that still use it.
    TimerSource* timers = nullptr;
    LuluEndpoints endpoints;
    // The direct road's sign-in, kept between requests. It counts only together with tokenExpiry,
    // and both are replaced in the same step.
    std::optional<QString> token;
    QDateTime tokenExpiry;

    // Tests the trimmed values because accessToken sends the trimmed values; a key made of spaces
    // counts as missing.
    bool directConfigured() const
    {
        return !config.luluClientKey.trimmed().isEmpty() && !config.luluClientSecret.trimmed().isEmpty();
    }

    QNetworkAccessManager& network()
    {
        // A factory that is set has to return a client, since the result is dereferenced; only an
        // absent factory falls back to a plain manager.
        if (!http)
            http = makeHttp ? makeHttp() : std::make_unique<QNetworkAccessManager>();
        return *http;
    }

    // Gives the sandbox or live address as encoded text without trailing slashes, because the
    // paths appended to it begin with one. None means the address was refused, and no request may
    // be sent.
    std::optional<QString> baseUrl() const
    {
        QUrl url = config.sandbox ? endpoints.sandboxBaseUrl : endpoints.liveBaseUrl;
        if (!http::isTrustedBaseUrl(url))
            return std::nullopt;
        QString text = url.toString(QUrl::FullyEncoded);
        while (text.endsWith(QLatin1Char('/')))
            text.chop(1);
        return text;
    }

    // Hands over a bearer token, from the cache or by a new sign-in. With force the cache is
    // skipped, so validateCredentials really tests the key and secret and does not succeed on an
    // older token.
    void accessToken(bool force, std::function<void(std::exception_ptr, QString)> done)
    {
        if (!force && token && tokenExpiry.isValid() && timers->now() < tokenExpiry) {
            const QString cached = *token;
            // Delivered through the event loop, so done does not run inside the caller's own call
            // even when the token is already there.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [done, cached] { done({}, cached); },
                                      Qt::QueuedConnection);
            return;
        }
        // Early failures take the same detour through the event loop as a cached token, so callers
        // see one order of events in either case.
        auto fail = [done](const QString& message, std::optional<int> status = std::nullopt) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [done, message, status] { done(std::make_exception_ptr(PodException(message, status)), {}); },
                Qt::QueuedConnection);
        };
        if (!directConfigured()) {
            fail(QStringLiteral("Lulu-Zugangsdaten fehlen (Client-Key/Secret)."));
            return;
        }
        const auto base = baseUrl();
        if (!base) {
            fail(QStringLiteral("Die Adresse des Druckdienstes ist ungültig (nur https)."));
            return;
        }
        QNetworkRequest request(QUrl::fromEncoded(
            (*base + QStringLiteral("/auth/realms/glasstree/protocol/openid-connect/token")).toUtf8(), QUrl::StrictMode));
        // HTTP basic authentication: key and secret joined by a colon and then base64-encoded.
        const QByteArray pair = (config.luluClientKey.trimmed() + QLatin1Char(':') + config.luluClientSecret.trimmed())
                                    .toUtf8();
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        // Keeps the core, and with it the HTTP client and the token fields, alive until the answer
        // has arrived.
        auto self = shared_from_this();
        http::exchange(network(), request, "POST", "grant_type=client_credentials", LuluPodService::tokenTimeout,
                       *timers, [self, done](HttpOutcome outcome) {
                           if (!outcome.answered) {
                               done(std::make_exception_ptr(
                                        PodException(QStringLiteral("Keine Verbindung zu Lulu: ") + outcome.error)),
                                    {});
                               return;
                           }
                           // Any status but 200 is reported with one text about the credentials
                           // and the sandbox setting; the status travels along in the exception.
                           if (outcome.status != 200) {
                               done(std::make_exception_ptr(PodException(
                                        QStringLiteral("Lulu-Anmeldung fehlgeschlagen – bitte Client-Key/Secret und "
                                                       "Sandbox-Einstellung prüfen."),
                                        outcome.status)),
                                    {});
                               return;
                           }
                           const auto answer = json::tryParse(
                               std::string_view(outcome.body.constData(), size_t(outcome.body.size())));
                           // An unreadable body and a missing or blank token end the same way, in
                           // the failure below.
                           const std::optional<QString> accessToken =
                               answer ? luluNonBlankText(*answer, "access_token") : std::nullopt;
                           if (!accessToken) {
                               done(std::make_exception_ptr(
                                        PodException(QStringLiteral("Lulu lieferte kein Zugriffstoken zurück."))),
                                    {});
                               return;
                           }
                           // An hour is assumed when the answer names no lifetime or one that
                           // cannot be read.
                           qint64 expiresIn = 3600;
                           if (const Json* v = podjson::member(*answer, "expires_in"))
                               expiresIn = luluWhole(*v).value_or(3600);
                           // Written after a complete success only, so a failed forced sign-in
                           // leaves an earlier token in use.
                           self->token = accessToken;
                           // Ends the token's use a minute early, so it does not run out on the
                           // way: a lifetime of 3600 s is used for 3540 s. With 60 s or less the
                           // cache never applies and each request signs in anew.
                           self->tokenExpiry = self->timers->now().addSecs(expiresIn - 60);
                           done({}, *accessToken);
                       });
    }

    /// One request by the direct road.
    void sendDirect(const QString& method, const QString& path, const std::optional<Json>& body,
                    std::function<void(std::exception_ptr, LuluResponse)> done)
    {
        // Held through both steps, the sign-in and the request itself, because each of them
        // answers later.
        auto self = shared_from_this();
        accessToken(false, [self, method, path, body, done](std::exception_ptr error, QString accessToken) {
            if (error) {
                done(error, {});
                return;
            }
            // Needed again, because a cached token is handed over without a look at the address.
            const auto base = self->baseUrl();
            if (!base) {
                done(std::make_exception_ptr(
                         PodException(QStringLiteral("Die Adresse des Druckdienstes ist ungültig (nur https)."))),
                     {});
                return;
            }
            // Read as already encoded text, so the escapes made by pathSegment and luluQuery are
            // not encoded a second time.
            const QUrl url = QUrl::fromEncoded((*base + path).toUtf8(), QUrl::StrictMode);
            // The address keeps encoded dots decoded: an id "." or ".." would
            // become a step through the path, so such a request is not sent.
            const QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
            if (!url.isValid() || segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral(".."))) {
                done(std::make_exception_ptr(PodException(QStringLiteral("Ungültige Anfrage an den Druckdienst."))), {});
                return;
            }
            QNetworkRequest request(url);
            request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            request.setRawHeader("Accept", "application/json");
            // A request without a body, such as a GET, sends an empty payload and not the text
            // "null".
            const QByteArray payload = body ? QByteArray::fromStdString(json::dumpUtf8(*body)) : QByteArray();
            http::exchange(self->network(), request, method.toLatin1(), payload, LuluPodService::requestTimeout,
                           *self->timers, [done](HttpOutcome outcome) {
                               if (!outcome.answered) {
                                   done(std::make_exception_ptr(PodException(
                                            QStringLiteral("Netzwerkfehler bei Lulu: ") + outcome.error)),
                                        {});
                                   return;
                               }
                               // Starts with an empty object, so an answer without content still
                               // gives the readers something to look into.
                               LuluResponse response{outcome.status, Json::object()};
                               if (!outcome.body.trimmed().isEmpty()) {
                                   const auto parsed = json::tryParse(
                                       std::string_view(outcome.body.constData(), size_t(outcome.body.size())));
                                   const bool ok = outcome.status >= 200 && outcome.status <= 299;
                                   if (parsed && parsed->is_object()) {
                                       response.json = *parsed;
                                   } else if (ok) {
                                       // A success that cannot be read must not pass for an empty
                                       // answer, or an order would appear without its number.
                                       done(std::make_exception_ptr(PodException(
                                                QStringLiteral("Lulu lieferte eine unlesbare Antwort (HTTP %1).")
                                                    .arg(outcome.status))),
                                            {});
                                       return;
                                   }
                                   // An error page that is no JSON object: the status alone tells.
                               }
                               // An error status is delivered as a response and not as a failure.
                               // Turning it into an exception is left to send, which does so for
                               // both roads.
                               done({}, std::move(response));
                           });
        });
    }

    /// One request by whichever road; the answer object of a 2xx, else the error text.
    void send(const QString& method, const QString& path, const std::optional<Json>& body, LuluJsonDone done)
    {
        // Shared by both roads, so a status outside 200 to 299 gives the same text and the same
        // statusCode() whichever way the request went.
        auto finish = [done](std::exception_ptr error, LuluResponse response) {
            if (error) {
                done(error, {});
                return;
            }
            if (response.statusCode < 200 || response.statusCode > 299) {
                done(std::make_exception_ptr(PodException(
                         LuluPodService::errorText(response.statusCode, response.json), response.statusCode)),
                     {});
                return;
            }
            done({}, std::move(response.json));
        };
        // A set transport is final: if it fails, for instance because no one is signed in, the
        // direct road is not tried.
        if (transport) {
            onFinished(transport->send(method, path, body), nullptr, [finish](QFuture<LuluResponse> f) {
                // The failure is asked for first, since result() on a failed future would throw
                // inside this callback.
                if (std::exception_ptr error = podasync::failureOf(f))
                    finish(error, {});
                else
                    finish({}, f.result());
            });
            return;
        }
        sendDirect(method, path, body, finish);
    }
};

// --- transport ----------------------------------------------------------------

SupabaseLuluTransport::SupabaseLuluTransport(std::shared_ptr<BackendClient> backend)
    : m_backend(std::move(backend))
{
}

// On this road being configured means having a signed-in session; no print service key is needed
// here.
bool SupabaseLuluTransport::isConfigured() const { return m_backend && m_backend->session().has_value(); }

QString SupabaseLuluTransport::signInMessage()
{
    return QStringLiteral("Zum Drucken bitte zuerst in der Cloud anmelden (Einstellungen → Cloud-Konto).");
}

namespace {

/// The print API's answer inside a function failure, when the body is one.
std::optional<LuluResponse> luluAnswerInFailure(std::exception_ptr error, QString& text)
{
    // Rethrows the stored exception to learn its kind. A function failure with a JSON object as
    // body is taken as the print API's answer, with its status; for anything else text is filled
    // and none returned. Callers may use text only when they got no answer.
    try {
        std::rethrow_exception(error);
    } catch (const FunctionException& e) {
        if (e.body().is_object())
            return LuluResponse{e.status(), e.body()};
        text = e.text();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("unbekannter Fehler");
    }
    return std::nullopt;
}

QString luluConnectionFailed(const QString& text)
{
    return QStringLiteral("Verbindung zum Druckdienst fehlgeschlagen: ") + text;
}

} // namespace

QFuture<LuluResponse> SupabaseLuluTransport::send(const QString& method, const QString& path,
                                                  const std::optional<Json>& body)
{
    // Checked at each request and not once at construction, because the session can end while the
    // program runs.
    if (!isConfigured())
        return podservice::failed<LuluResponse>(PodException(signInMessage()));
    // The real request travels inside this envelope: reading the webhooks is sent as action
    // "request", method "GET" and path "/webhooks/", without a "body" member.
    Json envelope = Json::object();
    envelope["action"] = "request";
    envelope["method"] = method.toStdString();
    envelope["path"] = path.toStdString();
    if (body)
        envelope["body"] = *body;
    auto promise = podasync::promise<LuluResponse>();
    QFuture<LuluResponse> future = promise->future();
    onFinished(m_backend->invokeFunction(QStringLiteral("lulu"), envelope), nullptr,
               [promise](QFuture<FunctionResponse> f) {
                   if (std::exception_ptr error = podasync::failureOf(f)) {
                       QString text;
                       // An error answer of the print API is a result here, so its status and
                       // details survive. The shipping walk depends on this, as it has to tell a
                       // 400 from other failures.
                       if (auto answer = luluAnswerInFailure(error, text))
                           promise->addResult(*answer);
                       else
                           promise->setException(std::make_exception_ptr(PodException(luluConnectionFailed(text))));
                   } else {
                       const FunctionResponse response = f.result();
                       // A body that is no object becomes an empty one, so the readers find no
                       // members; the direct road treats such a success as a failure.
                       promise->addResult(LuluResponse{
                           response.status, response.body.is_object() ? response.body : Json::object()});
                   }
                   promise->finish();
               });
    return future;
}

// Success means that the function call did not fail; what the answer contains is not examined.
QFuture<void> SupabaseLuluTransport::validate()
{
    if (!isConfigured())
        return podservice::failed<void>(PodException(signInMessage()));
    Json envelope = Json::object();
    envelope["action"] = "validate";
    auto promise = podasync::promise<void>();
    QFuture<void> future = promise->future();
    onFinished(m_backend->invokeFunction(QStringLiteral("lulu"), envelope), nullptr, [promise](QFuture<FunctionResponse> f) {
        if (std::exception_ptr error = podasync::failureOf(f)) {
            QString text;
            // Here an error answer has to fail the future, unlike in send, because a void future
            // has no other way to tell the caller.
            if (auto answer = luluAnswerInFailure(error, text))
                promise->setException(std::make_exception_ptr(
                    PodException(LuluPodService::errorText(answer->statusCode, answer->json), answer->statusCode)));
            else
                promise->setException(std::make_exception_ptr(PodException(luluConnectionFailed(text))));
        }
        promise->finish();
    });
    return future;
}

// --- records ------------------------------------------------------------------

bool LuluValidation::isPending() const
{
    // An empty status counts as pending, so an answer that does not name one yet is asked for
    // again. A status that is neither pending nor valid ends the wait, and the caller sees it as
    // not valid.
    return status.isEmpty() || status == QLatin1String("VALIDATING") || status == QLatin1String("NORMALIZING");
}

bool LuluValidation::isValid() const
{
    return status == QLatin1String("VALIDATED") || status == QLatin1String("NORMALIZED");
}

bool LuluValidation::isValidatedOnly() const { return status == QLatin1String("VALIDATED"); }

// Half of what the cover is taller than the trim, the same at top and bottom: a cover of 303.35 mm
// over a trim of 297 mm gives 3.175 mm. A cover lower than the trim gives 0 and not a negative
// value.
double LuluCoverGeometry::allowanceMm() const { return std::clamp((coverHeightMm - trimHeightMm) / 2.0, 0.0, 100.0); }

// What remains of the width after two pages and the allowance at both outer edges. With a width of
// 436.35, a trim width of 210 and an allowance of 3.175 this is 436.35 − 420 − 6.35 = 10 mm.
double LuluCoverGeometry::spineMm() const
{
    return std::clamp(coverWidthMm - 2.0 * trimWidthMm - 2.0 * allowanceMm(), 0.0, 200.0);
}

// Adding the parts up again finds a spine that was clamped. A width of 420 with the same trim and
// allowance would need a spine of −6.35; it is clamped to 0, the sum is 426.35, and the difference
// of 6.35 exceeds 0.05.
bool LuluCoverGeometry::isPlausible() const
{
    return allowanceMm() >= 3.165 && spineMm() >= 0
        && std::abs(2.0 * trimWidthMm + 2.0 * allowanceMm() + spineMm() - coverWidthMm) < 0.05;
}

LuluEndpoints LuluEndpoints::fromDeployment()
{
    LuluEndpoints endpoints;
    // Strict parsing leaves a malformed address invalid, where the tolerant mode would try to
    // repair it.
    endpoints.sandboxBaseUrl = QUrl(deployment::luluSandboxUrl(), QUrl::StrictMode);
    endpoints.liveBaseUrl = QUrl(deployment::luluLiveUrl(), QUrl::StrictMode);
    const QString backend = CloudConfig{deployment::supabaseUrl(), {}}.baseUrl();
    // Without a backend address webhookTarget stays empty, which ensureWebhook reports as a
    // failure before it sends anything.
    if (!backend.isEmpty())
        endpoints.webhookTarget = backend + QStringLiteral("/functions/v1/lulu-webhook");
    return endpoints;
}

// --- service ------------------------------------------------------------------

LuluPodService::LuluPodService(PodConfig config, std::shared_ptr<SupabaseLuluTransport> transport, LuluDeps deps)
    : m_core(std::make_shared<LuluServiceCore>())
{
    // The core is filled completely here, before any request can start; later only the HTTP client
    // and the token fields change.
    m_core->config = std::move(config);
    m_core->transport = std::move(transport);
    m_core->makeHttp = std::move(deps.makeHttp);
    // The system's timer source stands in when none is given; another one lets timeouts and
    // polling follow its clock.
    m_core->timers = deps.timers ? deps.timers : &TimerSource::system();
    m_core->endpoints = deps.endpoints ? *deps.endpoints : LuluEndpoints::fromDeployment();
}

// Cancels nothing: a direct request in flight holds its own reference to the core and still
// settles its future.
LuluPodService::~LuluPodService() = default;

bool LuluPodService::usesBackend() const { return m_core->transport != nullptr; }

bool LuluPodService::isConfigured() const
{
    // Asks about the road that would really be used, so credentials in the configuration do not
    // count when a transport is set.
    return m_core->transport ? m_core->transport->isConfigured() : m_core->directConfigured();
}

QFuture<void> LuluPodService::validateCredentials()
{
    if (m_core->transport)
        return m_core->transport->validate();
    auto promise = podasync::promise<void>();
    // The token itself is not needed; getting one proves the credentials. It stays in the cache
    // for the next request.
    m_core->accessToken(true, [promise](std::exception_ptr error, QString) {
        if (error)
            promise->setException(error);
        promise->finish();
    });
    return promise->future();
}

QFuture<PodQuote> LuluPodService::quote(const PodQuoteRequest& request)
{
    auto promise = podasync::promise<PodQuote>();
    // Read now, because the callback runs after the caller's request may be gone. It is the total
    // over all lines, matching the line items in the body.
    const int quantity = request.totalQuantity();
    m_core->send(QStringLiteral("POST"), QStringLiteral("/print-job-cost-calculations/"),
                 luluCostBody(request, request.shippingLevel), [promise, quantity](std::exception_ptr error, Json answer) {
                     luluSettle<PodQuote>(promise, error, [&] { return luluQuoteOf(answer, quantity); });
                 });
    return promise->future();
}

namespace {

/// The shipping-option walk: one cost calculation per level, one after another.
struct LuluShippingWalk {
    // The walk is owned by the callbacks of its requests. Each step passes it on, and it goes away
    // once the last callback is done.
    std::shared_ptr<LuluServiceCore> core;
    PodQuoteRequest request;
    // The levels to price, each with the transit days from the lookup, if known, in the order the
    // service listed them.
    QList<std::pair<PodShippingLevel, std::optional<int>>> levels;
    QList<PodShippingOption> options;
    std::shared_ptr<QPromise<QList<PodShippingOption>>> promise;
    // Index of the level to price next; it reaches levels.size() when all have been tried.
    qsizetype next = 0;

    // Prices one level and calls itself from the answer, so only one calculation is on its way at
    // a time. Each path must either take another step or finish the promise, exactly once.
    static void step(const std::shared_ptr<LuluShippingWalk>& walk)
    {
        if (walk->next >= walk->levels.size()) {
            // Cheapest first. An option without a price counts as infinitely dear and goes to the
            // end, and equal prices keep the service's order because the sort is stable.
            std::stable_sort(walk->options.begin(), walk->options.end(),
                             [](const PodShippingOption& a, const PodShippingOption& b) {
                                 const double inf = std::numeric_limits<double>::infinity();
                                 return a.price.value_or(inf) < b.price.value_or(inf);
                             });
            walk->promise->addResult(walk->options);
            walk->promise->finish();
            return;
        }
        // The index moves on before the request is sent, so a level that is skipped after an error
        // is not tried again.
        const auto [level, transit] = walk->levels.at(walk->next++);
        walk->core->send(QStringLiteral("POST"), QStringLiteral("/print-job-cost-calculations/"),
                         luluCostBody(walk->request, level),
                         [walk, level = level, transit = transit](std::exception_ptr error, Json answer) {
                             if (error) {
                                 // The error has to be rethrown to read its status, which decides
                                 // between skipping this level and giving up.
                                 try {
                                     std::rethrow_exception(error);
                                 } catch (const PodException& e) {
                                     // Only a 400 skips the level. Another failure, such as a
                                     // refused sign-in, ends the whole list, and the options
                                     // priced so far are dropped.
                                     if (e.statusCode() != 400) {
                                         walk->promise->setException(error);
                                         walk->promise->finish();
                                         return;
                                     }
                                     // The level is not offered for this address or product.
                                 } catch (...) {
                                     walk->promise->setException(error);
                                     walk->promise->finish();
                                     return;
                                 }
                                 step(walk);
                                 return;
                             }
                             PodShippingOption option;
                             option.level = level;
                             option.label = podshipping::label(level);
                             // Without a "shipping_cost" member the price stays unset, which the
                             // sort tells apart from shipping at 0.
                             if (const Json* shipping = podjson::member(answer, "shipping_cost"))
                                 option.price = luluAmountOf(*shipping, "total_cost_incl_tax");
                             option.currency = luluNonBlankText(answer, "currency").value_or(QStringLiteral("EUR"));
                             // The service names a single number of days, so the range has the
                             // same lower and upper end.
                             option.etaMinDays = transit;
                             option.etaMaxDays = transit;
                             walk->options.append(option);
                             step(walk);
                         });
    }
};

} // namespace

// Works in two stages: one lookup for the levels offered, then a cost calculation for each through
// LuluShippingWalk, because the prices come from there. Three levels therefore mean four requests.
QFuture<QList<PodShippingOption>> LuluPodService::shippingOptions(const PodQuoteRequest& request)
{
    auto walk = std::make_shared<LuluShippingWalk>();
    walk->core = m_core;
    walk->request = request;
    walk->promise = podasync::promise<QList<PodShippingOption>>();
    QFuture<QList<PodShippingOption>> future = walk->promise->future();
    m_core->send(QStringLiteral("GET"), QStringLiteral("/shipping-options/?") + luluQuery(request), std::nullopt,
                 [walk](std::exception_ptr error, Json answer) {
                     if (error) {
                         walk->promise->setException(error);
                         walk->promise->finish();
                         return;
                     }
                     if (const Json* results = podjson::member(answer, "results"); results && results->is_array()) {
                         for (const Json& entry : *results) {
                             if (!entry.is_object())
                                 continue;
                             const Json* levelValue = podjson::member(entry, "level");
                             // Entries whose level is no text or has no PodShippingLevel are
                             // passed over, so a level this program does not know cannot break the
                             // list.
                             const auto level = levelValue && levelValue->is_string()
                                 ? levelFromCode(podjson::textOf(*levelValue))
                                 : std::nullopt;
                             if (!level)
                                 continue;
                             // The first entry of a level wins; a repeated one would cost another
                             // request and show the same choice twice.
                             const bool seen = std::any_of(walk->levels.begin(), walk->levels.end(),
                                                           [&](const auto& l) { return l.first == *level; });
                             if (seen)
                                 continue;
                             std::optional<int> transit;
                             // Fractions of a day are cut off, 3.7 becoming 3.
                             if (const Json* t = podjson::member(entry, "transit_time"); t && t->is_number())
                                 transit = int(std::trunc(t->get<double>()));
                             walk->levels.append({*level, transit});
                         }
                     }
                     // Also right when no level was found: the first step then finishes with an
                     // empty list.
                     LuluShippingWalk::step(walk);
                 });
    return future;
}

// Sends the whole order as one print job: the main product as the first line and the further line
// items behind it, all to one address at one shipping level.
QFuture<PodOrder> LuluPodService::createOrder(const PodOrderRequest& request)
{
    Json body = Json::object();
    // The request's own address goes first, then the configured one; if both are blank the member
    // is left out.
    if (request.contactEmail && !request.contactEmail->trimmed().isEmpty())
        body["contact_email"] = request.contactEmail->toStdString();
    else if (!m_core->config.contactEmail.trimmed().isEmpty())
        body["contact_email"] = m_core->config.contactEmail.trimmed().toStdString();
    // The same id marks the order as a whole and its first line; further lines bring their own.
    if (request.externalId)
        body["external_id"] = request.externalId->toStdString();
    Json items = Json::array();
    items.push_back(luluOrderItem(request.externalId, request.title, request.product, request.printableId,
                                  request.interiorUrl, request.interiorMd5, request.coverUrl, request.coverMd5,
                                  request.quantity));
    for (const PodLineItem& line : request.lineItems)
        items.push_back(luluOrderItem(line.externalId, line.title, line.product, line.printableId, line.interiorUrl,
                                      line.interiorMd5, line.coverUrl, line.coverMd5, line.quantity));
    body["line_items"] = items;
    body["shipping_address"] = addressJson(request.address);
    body["shipping_level"] = levelCode(request.shippingLevel).toStdString();
    auto promise = podasync::promise<PodOrder>();
    m_core->send(QStringLiteral("POST"), QStringLiteral("/print-jobs/"), body,
                 [promise](std::exception_ptr error, Json answer) {
                     // The answer to a new order has the same shape as a status query, so one
                     // reader serves both.
                     luluSettle<PodOrder>(promise, error, [&] { return orderFromJson(answer); });
                 });
    return promise->future();
}

QFuture<PodOrder> LuluPodService::orderStatus(const QString& orderId)
{
    auto promise = podasync::promise<PodOrder>();
    // The id is encoded as a single segment, so a "/" in it cannot lead to another address of the
    // API.
    m_core->send(QStringLiteral("GET"), QStringLiteral("/print-jobs/") + pathSegment(orderId) + QLatin1Char('/'),
                 std::nullopt, [promise](std::exception_ptr error, Json answer) {
                     luluSettle<PodOrder>(promise, error, [&] { return orderFromJson(answer); });
                 });
    return promise->future();
}

// Sets the status to "CANCELED" and then reads the order again, because the order returned is
// built from that second answer. If only the reading fails, the future fails although the
// cancellation went through, so a failure here does not prove that the order is still running.
QFuture<PodOrder> LuluPodService::cancelOrder(const QString& orderId)
{
    auto promise = podasync::promise<PodOrder>();
    // Copied for the callback, which sends the second request and may run after the service is
    // gone.
    auto core = m_core;
    Json body = Json::object();
    body["name"] = "CANCELED";
    core->send(QStringLiteral("PUT"), QStringLiteral("/print-jobs/") + pathSegment(orderId) + QStringLiteral("/status/"),
               body, [promise, core, orderId](std::exception_ptr error, Json) {
                   if (error) {
                       promise->setException(error);
                       promise->finish();
                       return;
                   }
                   core->send(QStringLiteral("GET"),
                              QStringLiteral("/print-jobs/") + pathSegment(orderId) + QLatin1Char('/'), std::nullopt,
                              [promise](std::exception_ptr e, Json answer) {
                                  luluSettle<PodOrder>(promise, e, [&] { return orderFromJson(answer); });
                              });
               });
    return promise->future();
}

QFuture<LuluValidation> LuluPodService::validateInterior(const QString& packageId, const QString& sourceUrl)
{
    Json body = Json::object();
    body["source_url"] = sourceUrl.toStdString();
    // Sent in dotted form; a code that is no package id goes out trimmed but otherwise unchanged.
    body["pod_package_id"] = luluDottedPackageId(packageId).toStdString();
    auto promise = podasync::promise<LuluValidation>();
    // The answer is only the first state of a check that goes on at the service. Pass it to
    // awaitValidation to get the outcome.
    m_core->send(QStringLiteral("POST"), QStringLiteral("/validate-interior/"), body,
                 [promise](std::exception_ptr error, Json answer) {
                     luluSettle<LuluValidation>(promise, error, [&] { return validationFromJson(answer); });
                 });
    return promise->future();
}

QFuture<LuluValidation> LuluPodService::validateCover(int interiorPageCount, const QString& packageId,
                                                      const QString& sourceUrl)
{
    Json body = Json::object();
    body["source_url"] = sourceUrl.toStdString();
    body["pod_package_id"] = luluDottedPackageId(packageId).toStdString();
    // The cover check is given the page count as well, as coverGeometry does; both have to use the
    // number of the same interior.
    body["interior_page_count"] = interiorPageCount;
    auto promise = podasync::promise<LuluValidation>();
    m_core->send(QStringLiteral("POST"), QStringLiteral("/validate-cover/"), body,
                 [promise](std::exception_ptr error, Json answer) {
                     luluSettle<LuluValidation>(promise, error, [&] { return validationFromJson(answer); });
                 });
    return promise->future();
}

namespace {

// The state of one wait for a validation, shared by its timer and request callbacks. Each round is
// a pause, a GET and another step, until the status is settled or the deadline has passed.
struct LuluValidationWait {
    std::shared_ptr<LuluServiceCore> core;
    std::shared_ptr<QPromise<LuluValidation>> promise;
    // May be empty; it is called with the time since the start, before each poll is sent.
    std::function<void(std::chrono::milliseconds)> onProgress;
    LuluValidation current;
    // Chooses between the cover and interior addresses, which the validation record itself does
    // not tell.
    bool cover = false;
    QDateTime start;
    QDateTime deadline;
    // The moment "VALIDATED" was first seen. It is set once, so the grace period runs from there
    // and does not start anew with each poll.
    std::optional<QDateTime> firstValidated;
    std::unique_ptr<Timer> timer;

    /// Ends the wait; drops the poll timer, whose callback holds the wait.
    static void finish(const std::shared_ptr<LuluValidationWait>& wait, std::exception_ptr error)
    {
        // The timer's callback holds the wait and the wait holds the timer; without this reset the
        // two would keep each other alive.
        wait->timer.reset();
        if (error)
            wait->promise->setException(error);
        else
            wait->promise->addResult(wait->current);
        wait->promise->finish();
    }

    // Decides whether another poll is needed. A pending status waits on, "VALIDATED" waits until
    // the grace period is over, and any other status ends the wait at once.
    static void step(const std::shared_ptr<LuluValidationWait>& wait)
    {
        const QDateTime now = wait->core->timers->now();
        bool needsWait = wait->current.isPending();
        if (wait->current.isValidatedOnly()) {
            if (!wait->firstValidated)
                wait->firstValidated = now;
            // Give the service time to reach "NORMALIZED".
            needsWait = wait->firstValidated->msecsTo(now) < LuluPodService::normalizationGrace.count();
        }
        // Running out of time is not an error: the future then carries the last known state, which
        // may still be pending, so callers have to look at isPending() and isValid().
        if (!needsWait || now >= wait->deadline) {
            finish(wait, {});
            return;
        }
        // Held in the wait, since dropping the timer would end the polling; each round replaces
        // the one before.
        wait->timer = wait->core->timers->start(LuluPodService::validationPollInterval, false, [wait] {
            const QDateTime at = wait->core->timers->now();
            if (wait->onProgress)
                wait->onProgress(std::chrono::milliseconds(wait->start.msecsTo(at)));
            const QString path = (wait->cover ? QStringLiteral("/validate-cover/") : QStringLiteral("/validate-interior/"))
                + LuluPodService::pathSegment(QString::number(wait->current.id)) + QLatin1Char('/');
            wait->core->send(QStringLiteral("GET"), path, std::nullopt, [wait](std::exception_ptr error, Json answer) {
                // One failed poll ends the wait; it is not repeated.
                if (error) {
                    finish(wait, error);
                    return;
                }
                // The record is replaced as a whole, so the id for the next poll comes from this
                // answer.
                wait->current = LuluPodService::validationFromJson(answer);
                step(wait);
            });
        });
    }
};

} // namespace

// Follows a validation begun by validateInterior or validateCover; cover must say which of the two
// it was. A validation that is already settled finishes without any request.
QFuture<LuluValidation> LuluPodService::awaitValidation(const LuluValidation& validation, bool cover,
                                                        std::function<void(std::chrono::milliseconds)> onProgress)
{
    auto wait = std::make_shared<LuluValidationWait>();
    wait->core = m_core;
    wait->promise = podasync::promise<LuluValidation>();
    wait->onProgress = std::move(onProgress);
    wait->current = validation;
    wait->cover = cover;
    wait->start = m_core->timers->now();
    // Fixed once for the whole wait, so slow answers do not extend it.
    wait->deadline = wait->start.addMSecs(validationDeadline.count());
    QFuture<LuluValidation> future = wait->promise->future();
    LuluValidationWait::step(wait);
    return future;
}

QFuture<LuluCoverGeometry> LuluPodService::coverGeometry(const QString& packageId, int interiorPageCount)
{
    // The trim comes from the product code and not from the answer, so the size that comes back
    // can be checked against it. Without a readable trim no request is sent.
    const auto trim = luluTrimMm(packageId);
    if (!trim)
        return podservice::failed<LuluCoverGeometry>(
            PodException(QStringLiteral("Lulu-Produktcode ohne erkennbare Trimgröße: ") + packageId));
    Json body = Json::object();
    body["pod_package_id"] = luluDottedPackageId(packageId).toStdString();
    body["interior_page_count"] = interiorPageCount;
    // Asks for millimetres, the unit of luluTrimMm; allowance and spine are differences between
    // the two and need the same unit.
    body["unit"] = "mm";
    auto promise = podasync::promise<LuluCoverGeometry>();
    const PageSizeMm trimSize = *trim;
    m_core->send(QStringLiteral("POST"), QStringLiteral("/cover-dimensions/"), body,
                 [promise, trimSize, packageId, interiorPageCount](std::exception_ptr error, Json answer) {
                     luluSettle<LuluCoverGeometry>(promise, error, [&] {
                         // A missing or unreadable width or height reads as 0 and is refused by
                         // the check that follows.
                         LuluCoverGeometry geometry{luluAmountOf(answer, "width"), luluAmountOf(answer, "height"),
                                                    trimSize.width, trimSize.height};
                         if (geometry.coverWidthMm > 0 && geometry.coverHeightMm > 0 && geometry.isPlausible())
                             return geometry;
                         // A wrong size would build a cover that the service rejects or cuts wrongly.
                         throw PodException(QStringLiteral("Lulu lieferte eine unerwartete Umschlaggröße (%1 × %2 mm) "
                                                           "für %3 / %4 Seiten.")
                                                .arg(QString::number(geometry.coverWidthMm, 'f', 1),
                                                     QString::number(geometry.coverHeightMm, 'f', 1), packageId,
                                                     QString::number(interiorPageCount)));
                     });
                 });
    return promise->future();
}

// Costs are extra information here, so this future does not fail: an error and an answer without a
// total both give none.
QFuture<std::optional<std::pair<QString, double>>> LuluPodService::jobCosts(const QString& printJobId)
{
    using Costs = std::optional<std::pair<QString, double>>;
    auto promise = podasync::promise<Costs>();
    m_core->send(QStringLiteral("GET"),
                 QStringLiteral("/print-jobs/") + pathSegment(printJobId) + QStringLiteral("/costs/"), std::nullopt,
                 [promise](std::exception_ptr error, Json answer) {
                     Costs costs;
                     // Tests that the member is present, not that it is above zero, so a job that
                     // costs 0 still gives a result.
                     if (!error && podjson::member(answer, "total_cost_incl_tax"))
                         costs = std::pair{luluNonBlankText(answer, "currency").value_or(QStringLiteral("EUR")),
                                           luluAmountOf(answer, "total_cost_incl_tax")};
                     promise->addResult(costs);
                     promise->finish();
                 });
    return promise->future();
}

// Makes sure the service reports status changes to this backend. It lists the webhooks, then
// returns the active one for the target, switches an inactive one on again, or creates one if none
// fits. Calling it again does not add a second webhook as long as the list shows the first.
QFuture<Json> LuluPodService::ensureWebhook()
{
    const QString target = m_core->endpoints.webhookTarget;
    if (target.isEmpty())
        return podservice::failed<Json>(
            PodException(QStringLiteral("Für die Lulu-Statusmeldungen ist keine Backend-Adresse eingerichtet.")));
    auto promise = podasync::promise<Json>();
    auto core = m_core;
    const Json topics = Json::array({"PRINT_JOB_STATUS_CHANGED"});
    // Used for both the change and the creation, as either answer is passed on unchanged.
    auto answerWith = [promise](std::exception_ptr error, Json answer) {
        luluSettle<Json>(promise, error, [&] { return answer; });
    };
    core->send(QStringLiteral("GET"), QStringLiteral("/webhooks/"), std::nullopt,
               [promise, core, target, topics, answerWith](std::exception_ptr error, Json answer) {
                   if (error) {
                       promise->setException(error);
                       promise->finish();
                       return;
                   }
                   if (const Json* results = podjson::member(answer, "results"); results && results->is_array()) {
                       for (const Json& hook : *results) {
                           if (!hook.is_object())
                               continue;
                           const Json* url = podjson::member(hook, "url");
                           // The address has to match exactly; one that differs only in a closing
                           // slash is taken for another webhook.
                           if (!url || !url->is_string() || podjson::textOf(*url) != target)
                               continue;
                           const Json* active = podjson::member(hook, "is_active");
                           // Only an explicit true counts as active; a missing or differently
                           // typed member leads to the change below.
                           if (active && active->is_boolean() && active->get<bool>()) {
                               promise->addResult(hook);
                               promise->finish();
                               return;
                           }
                           Json body = Json::object();
                           body["is_active"] = true;
                           body["topics"] = topics;
                           body["url"] = target.toStdString();
                           const Json* id = podjson::member(hook, "id");
                           core->send(QStringLiteral("PATCH"),
                                      QStringLiteral("/webhooks/") + pathSegment(id ? podjson::textOf(*id) : QString())
                                          + QLatin1Char('/'),
                                      body, answerWith);
                           // Ends the search, so one call changes at most one webhook and does not
                           // create another besides.
                           return;
                       }
                   }
                   Json body = Json::object();
                   body["topics"] = topics;
                   body["url"] = target.toStdString();
                   core->send(QStringLiteral("POST"), QStringLiteral("/webhooks/"), body, answerWith);
               });
    return promise->future();
}

// --- readers and builders -------------------------------------------------------

QString LuluPodService::errorText(int status, const Json& answer)
{
    // Gathers the texts from anywhere in the answer, since errors come nested in different ways. A
    // 404 with {"detail": "Not found"} reads "Lulu (HTTP 404): Not found".
    QStringList texts;
    luluCollectErrors(answer, QString(), texts);
    if (texts.isEmpty())
        return QStringLiteral("Lulu-Fehler (HTTP %1).").arg(status);
    // Limited to the first four messages, which keeps the text short when many fields are refused.
    return QStringLiteral("Lulu (HTTP %1): ").arg(status) + texts.mid(0, 4).join(QStringLiteral(" · "));
}

// Maps the service's finer statuses to the app's own. A delayed production still counts as in
// production and a delivery as shipped, and both spellings of cancelled are taken. A name not
// listed gives unknown instead of an error.
PodOrderStatus LuluPodService::statusOf(const QString& luluStatusName)
{
    const QString name = luluStatusName.trimmed().toUpper();
    if (name == QLatin1String("CREATED"))
        return PodOrderStatus::created;
    if (name == QLatin1String("UNPAID") || name == QLatin1String("PAYMENT_IN_PROGRESS"))
        return PodOrderStatus::paymentPending;
    if (name == QLatin1String("PRODUCTION_READY") || name == QLatin1String("PRODUCTION_DELAYED")
        || name == QLatin1String("IN_PRODUCTION"))
        return PodOrderStatus::inProduction;
    if (name == QLatin1String("SHIPPED") || name == QLatin1String("DELIVERED"))
        return PodOrderStatus::shipped;
    if (name == QLatin1String("REJECTED") || name == QLatin1String("ERROR"))
        return PodOrderStatus::rejected;
    if (name == QLatin1String("CANCELED") || name == QLatin1String("CANCELLED"))
        return PodOrderStatus::cancelled;
    return PodOrderStatus::unknown;
}

// Reads as much as the answer holds: missing or wrongly typed members leave their fields at the
// default, so a partial answer still gives an order. Messages are gathered from the order first
// and then from its items.
PodOrder LuluPodService::orderFromJson(const Json& job)
{
    PodOrder order;
    if (const Json* id = podjson::member(job, "id"))
        order.id = podjson::textOf(*id);
    const Json* status = podjson::member(job, "status");
    if (status && status->is_object()) {
        if (const Json* name = podjson::member(*status, "name"))
            order.statusName = podjson::textOf(*name);
    }
    // Also runs without a name; the empty text then gives unknown.
    order.status = statusOf(order.statusName);
    if (const Json* costs = podjson::member(job, "costs"); costs && costs->is_object()) {
        const double total = luluAmountOf(*costs, "total_cost_incl_tax");
        // A total of 0 is treated as not yet known, so the field stays unset instead of showing a
        // free order.
        if (total > 0)
            order.totalCost = total;
        if (const Json* currency = podjson::member(*costs, "currency"))
            order.currency = podjson::textOf(*currency);
    }
    QStringList messages;
    luluStatusMessages(status ? *status : Json(), QString(), messages);
    if (const Json* items = podjson::member(job, "line_items"); items && items->is_array()) {
        // Messages name their position only if there are at least two items; with a single one the
        // prefix would tell nothing.
        const bool numbered = items->size() >= 2;
        int n = 0;
        for (const Json& item : *items) {
            // Counted before entries are skipped, so "Position 3" is the third entry of the list
            // even if the second was unreadable.
            ++n;
            if (!item.is_object())
                continue;
            // These ids can be passed as printableId in a later order, which then needs no print
            // files.
            if (const Json* printable = podjson::member(item, "printable_id"); printable && printable->is_number_integer())
                order.printableIds.append(printable->get<qint64>());
            if (const Json* urls = podjson::member(item, "tracking_urls"); urls && urls->is_array()) {
                for (const Json& url : *urls) {
                    const QString text = podjson::textOf(url).trimmed();
                    // Items that travel together repeat the same link, so each one is kept once.
                    if (!text.isEmpty() && !order.trackingUrls.contains(text))
                        order.trackingUrls.append(text);
                }
            }
            if (const Json* itemStatus = podjson::member(item, "status"))
                luluStatusMessages(*itemStatus, numbered ? QStringLiteral("Position %1: ").arg(n) : QString(),
                                   messages);
        }
    }
    // Items with the same trouble give equal texts when they carry no prefix, and the order may
    // repeat an item's text.
    messages.removeDuplicates();
    order.statusMessage = messages.join(QStringLiteral(" · "));
    if (const Json* dates = podjson::member(job, "estimated_shipping_dates"); dates && dates->is_object()) {
        order.arrivalMin = luluLocalDate(*dates, "arrival_min");
        order.arrivalMax = luluLocalDate(*dates, "arrival_max");
    }
    order.productionDue = luluLocalDate(job, "production_due_time");
    if (const Json* delay = podjson::member(job, "production_delay"))
        if (const auto minutes = luluWhole(*delay))
            order.productionDelay = int(*minutes);
    return order;
}

// Reads the answers of both validation kinds, the first one as well as those of later polls, so it
// accepts missing members; an unreadable id becomes 0.
LuluValidation LuluPodService::validationFromJson(const Json& object)
{
    LuluValidation v;
    if (const Json* id = podjson::member(object, "id"))
        v.id = luluWhole(*id).value_or(0);
    // Upper-cased here because isPending() and isValid() compare exactly.
    if (const Json* status = podjson::member(object, "status"))
        v.status = podjson::textOf(*status).trimmed().toUpper();
    if (const Json* pages = podjson::member(object, "page_count"))
        if (const auto count = luluWhole(*pages))
            v.pageCount = int(*count);
    if (const Json* errors = podjson::member(object, "errors"))
        v.errors = luluErrorList(*errors);
    // General messages are added behind the specific ones, so a refusal without an "errors" member
    // still has a reason to show.
    for (const char* key : {"detail", "message", "error"}) {
        if (const auto text = luluNonBlankText(object, key))
            v.errors.append(*text);
    }
    return v;
}

// The one place where the service's level codes are written; levelFromCode searches through it, so
// a new level needs its code here only.
QString LuluPodService::levelCode(PodShippingLevel level)
{
    switch (level) {
    case PodShippingLevel::mail:
        return QStringLiteral("MAIL");
    case PodShippingLevel::priority:
        return QStringLiteral("PRIORITY_MAIL");
    case PodShippingLevel::ground:
        return QStringLiteral("GROUND");
    case PodShippingLevel::expedited:
        return QStringLiteral("EXPEDITED");
    case PodShippingLevel::express:
        return QStringLiteral("EXPRESS");
    }
    // Reached only by a value outside the enumeration, which then gets the same code as mail.
    return QStringLiteral("MAIL");
}

std::optional<PodShippingLevel> LuluPodService::levelFromCode(const QString& code)
{
    const QString upper = code.toUpper();
    // Compares against the code of each level, so both directions agree; upper and lower case are
    // equal, but surrounding spaces are not removed.
    for (PodShippingLevel level : enumValues<PodShippingLevel>()) {
        if (levelCode(level) == upper)
            return level;
    }
    return std::nullopt;
}

// The product's own code goes first; a missing or blank one is replaced by the default for its
// page count and trim. Quotes, shipping lookups and orders all come through here, so they name the
// same product.
QString LuluPodService::packageIdOf(const PrintProduct& product)
{
    const QString own = product.productCode ? product.productCode->trimmed() : QString();
    return luluDottedPackageId(own.isEmpty() ? luluDefaultPackageId(product.pageCount, product.trimSize) : own);
}

Json LuluPodService::addressJson(const ShippingAddress& a)
{
    Json out = Json::object();
    // Required members are written even when empty, while optional ones are left out, so the
    // service does not receive an empty state, phone number or second street line.
    auto put = [&out](const char* key, const QString& value, bool optional) {
        if (!optional || !value.isEmpty())
            out[key] = value.toStdString();
    };
    put("name", a.name, false);
    put("street1", a.street1, false);
    put("street2", a.street2, true);
    put("city", a.city, false);
    put("state_code", a.stateCode, true);
    put("postcode", a.postcode, false);
    put("country_code", a.countryCode, false);
    put("phone_number", a.phone, true);
    put("email", a.email, true);
    return out;
}

// Reads a price given as a number or as text: 12.5 and "12.50" both give 12.5. Null, unreadable
// text and non-finite text give 0.0, so a caller that must know whether a price exists has to test
// for the member first, as jobCosts does.
double LuluPodService::amount(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_null())
        return 0.0;
    bool ok = false;
    const double parsed = podjson::textOf(value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0.0;
}

// Encodes an id for use between two slashes of a path: "../7" becomes "%2E%2E%2F7" and stays one
// segment. An empty id stays empty, so the path then has two slashes in a row.
QString LuluPodService::pathSegment(const QString& id)
{
    // Dots too, so that "." or ".." stays a name and never climbs the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), "."));
}
