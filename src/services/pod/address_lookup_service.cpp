/*
 * Looks up places, postcodes and streets through three web services and returns the results as
 * futures. The country code decides the route: four countries use the street directory, while
 * others use the postcode directory or the geocoder. Each public method checks its input, builds a
 * query and leaves the request to Core::get, which paces geocoder calls, and Core::send, which
 * encodes and sends. A callback then reads the JSON answer and settles the shared promise. Failed
 * requests come back as empty or default results rather than as exceptions.
 */
#include "services/pod/address_lookup_service.h"

#include "services/pod/pod_async.h"
#include "utils/constants_deployment.h"
#include "utils/http_exchange.h"
#include "utils/json.h"
#include "utils/timer_source.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using AddressQuery = QList<std::pair<QString, QString>>;

/// Which of the three outside services a request goes to.
enum class AddressDirectory { streets, geocoder, postcodes };

/// The country as the services are asked for it: two letters, upper-cased;
/// none otherwise. Only letters, as the code becomes a path segment.
std::optional<QString> addressCountry(const QString& country)
{
    // " de" becomes "DE", while "DEU" and "Ö1" give none. The letter test accepts A to Z alone, so
    // other alphabets are turned down too.
    const QString code = country.trimmed().toUpper();
    if (code.size() != 2)
        return std::nullopt;
    for (const QChar c : code) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return std::nullopt;
    }
    return code;
}

// Compares upper-case codes, so it expects the result of addressCountry and not raw user input.
bool addressUsesStreetDirectory(const QString& country)
{
    return country == QLatin1String("DE") || country == QLatin1String("AT") || country == QLatin1String("CH")
        || country == QLatin1String("LI");
}

/// A member's text form; absent and null give the empty text.
QString addressText(const Json& object, const char* key)
{
    // Answers "empty" for anything that is not an object, so callers can pass array elements
    // without checking their type first.
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Other types are written out as JSON, so a postcode sent as the number 8010 still becomes
    // "8010".
    return json::dump(*it);
}

/// Trimmed, without empty entries and repeats; the first occurrence keeps its place.
QStringList addressDistinct(const QStringList& entries)
{
    // The comparison is case-sensitive and comes after trimming: " Graz", "Graz" and "" leave one
    // "Graz".
    QStringList out;
    for (const QString& entry : entries) {
        const QString t = entry.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

/// The body of a 200 answer as JSON; none for anything else.
std::optional<Json> addressParse(const HttpOutcome& outcome)
{
    if (!outcome.answered || outcome.status != 200)
        return std::nullopt;
    // Bytes that are not valid UTF-8 discard the answer, instead of letting replacement characters
    // into place or street names.
    QStringDecoder strict(QStringDecoder::Utf8);
    // The assignment to QString is what runs the decoder, so hasError() has a meaning only after
    // this line.
    const QString text = strict.decode(outcome.body);
    if (strict.hasError())
        return std::nullopt;
    return json::tryParse(text);
}

// A future that is already finished, for input that is turned down without a request. It lets
// callers treat both cases alike.
template <class T>
QFuture<T> addressSettled(T value)
{
    QPromise<T> p;
    QFuture<T> f = p.future();
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return f;
}

// Ends a lookup with its one result. Each route through a callback must reach it once, or the
// caller's future stays open.
template <class T>
void addressFinish(QPromise<T>& p, T value)
{
    p.addResult(std::move(value));
    p.finish();
}

} // namespace

// Strict parsing leaves a malformed address as an invalid QUrl instead of repairing it; Core::get
// checks the base before it is used.
AddressLookupConfig AddressLookupConfig::fromDeployment()
{
    AddressLookupConfig config;
    config.streetDirectoryBaseUrl = QUrl(deployment::streetDirectoryUrl(), QUrl::StrictMode);
    config.geocoderBaseUrl = QUrl(deployment::geocoderUrl(), QUrl::StrictMode);
    config.postcodeDirectoryBaseUrl = QUrl(deployment::postcodeDirectoryUrl(), QUrl::StrictMode);
    config.websiteHost = deployment::websiteHost();
    return config;
}

/// The network client, the pacing clock and the waits; requests in flight
/// hold it weakly, so nothing runs on after the service has gone.
struct AddressLookupService::Core : std::enable_shared_from_this<AddressLookupService::Core> {
    QNetworkAccessManager http;
    TimerSource* timers = nullptr;
    AddressLookupConfig config;
    // Starting at the epoch makes the first geocoder call due at once, as the time since the
    // "last" call is then far longer than the spacing.
    QDateTime lastGeocoderCall = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // Owns the timers of delayed geocoder calls; without this the timer returned by start() would
    // be destroyed at once.
    std::vector<std::unique_ptr<Timer>> waits;

    using Done = std::function<void(std::optional<Json>)>;

    /// GET `path` with `query` (each key and value encoded) from `directory`;
    /// `done` gets the parsed answer, or none for any failure.
    void get(AddressDirectory directory, const QString& path, AddressQuery query, Done done)
    {
        const QUrl base = directory == AddressDirectory::streets ? config.streetDirectoryBaseUrl
                        : directory == AddressDirectory::geocoder ? config.geocoderBaseUrl
                                                                   : config.postcodeDirectoryBaseUrl;
        // Here `done` runs before get() returns. Callers therefore take the future from their
        // promise before they call get().
        if (!http::isTrustedBaseUrl(base)) {
            done(std::nullopt);
            return;
        }
        if (directory != AddressDirectory::geocoder) {
            send(base, path, query, std::move(done));
            return;
        }
        // The geocoder's usage rules allow about one request a second.
        const qint64 since = lastGeocoderCall.msecsTo(timers->now());
        // With a spacing of 1000 ms and a last call 400 ms ago, 600 ms remain. Zero or less means
        // the call can go out now.
        const qint64 wait = config.geocoderSpacing.count() - since;
        // Timers that have fired are cleared on the next geocoder call, so the list does not grow
        // with the number of lookups.
        std::erase_if(waits, [](const auto& t) { return !t->isActive(); });
        // A strong pointer in the closure would form a cycle, from core to timer to closure and
        // back to core, for as long as the timer is kept. If the core is gone when the timer
        // fires, the closure returns without calling `done`.
        std::weak_ptr<Core> weak = weak_from_this();
        // Mutable because it extends its own copy of the query and moves `done` out, so it can run
        // just once.
        auto go = [weak, base, path, query, done = std::move(done)]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            // Stamped when the request goes out, not when it is queued, so the next wait is
            // counted from the actual call.
            self->lastGeocoderCall = self->timers->now();
            // Added here for both geocoder lookups. postcodesForPlace relies on the address
            // details, since it reads the postcode from the "address" object of each hit.
            query << std::pair{QStringLiteral("format"), QStringLiteral("jsonv2")}
                  << std::pair{QStringLiteral("addressdetails"), QStringLiteral("1")};
            self->send(base, path, query, std::move(done));
        };
        if (wait > 0)
            waits.push_back(timers->start(std::chrono::milliseconds(wait), false, std::move(go)));
        else
            go();
    }

private:
    // `path` must start with a slash and be percent-encoded already, because it is set in strict
    // mode. Query entries, in contrast, arrive as plain text and are encoded here.
    void send(const QUrl& base, const QString& path, const AddressQuery& query, Done done)
    {
        QUrl url = base;
        QString prefix = base.path(QUrl::FullyEncoded);
        // Avoids a double slash where base and path meet: "/v1/" and "/at/Streets" join to
        // "/v1/at/Streets".
        while (prefix.endsWith(QLatin1Char('/')))
            prefix.chop(1);
        url.setPath(prefix + path, QUrl::StrictMode);
        // Every key and value percent-encoded on its own, so that address text
        // cannot add query keys or path segments.
        QStringList pairs;
        // A value such as "A&B=1" becomes "A%26B%3D1". A plus sign becomes %2B, which matters
        // because many servers read a bare plus as a space.
        for (const auto& [key, value] : query)
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
        if (!pairs.isEmpty())
            url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          QStringLiteral("Bilvaro/1.0 (%1)").arg(config.websiteHost));
        // The closure holds `done` but not the core, so a pending request does not prolong the
        // core's life. Status and body are judged in addressParse, which reduces each kind of
        // failure to "none".
        http::exchange(http, request, "GET", {}, config.timeout, *timers,
                       [done = std::move(done)](HttpOutcome outcome) { done(addressParse(outcome)); });
    }
};

// A timer source passed in is borrowed, not owned, and has to outlive the service. Without one the
// system source is used, and without a config the deployment values are.
AddressLookupService::AddressLookupService(TimerSource* timers, std::optional<AddressLookupConfig> config)
    : m_core(std::make_shared<Core>())
{
    m_core->timers = timers ? timers : &TimerSource::system();
    m_core->config = config ? std::move(*config) : AddressLookupConfig::fromDeployment();
}

AddressLookupService::~AddressLookupService() = default;

// Gives the epoch until the first geocoder request has gone out.
QDateTime AddressLookupService::lastGeocoderCall() const { return m_core->lastGeocoderCall; }

// Reduces a street to the part the directory is searched by: "Hauptstraße 12a" gives "Hauptstr",
// "Ringstr. 5-7" gives "Ringstr" and "12 Rue Basse" gives "Rue Basse". A number inside the name
// stays, as in "Straße des 17. Juni".
QString AddressLookupService::streetStem(const QString& street)
{
    // The number needs white space before it and must end the text. The optional group takes
    // ranges and additions such as "5-7" or "12/3b".
    static const QRegularExpression trailingNumber(
        QStringLiteral(R"(\s+\d+\s*[a-zA-Z]?(\s*[-/]\s*\d+\s*[a-zA-Z]?)?$)"));
    static const QRegularExpression leadingNumber(QStringLiteral(R"(^\d+\s*[a-zA-Z]?,?\s+)"));
    // The lookahead demands a space or the end after the word, so "Strandweg" is untouched.
    // "Straße", "Strasse", "Str." and "str" all end up as "str".
    static const QRegularExpression streetWord(QStringLiteral(R"((stra(ß|ss)e|str\.?)(?=\s|$))"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString s = street.trimmed();
    QRegularExpressionMatch m = trailingNumber.match(s);
    if (m.hasMatch())
        s.remove(m.capturedStart(), m.capturedLength());
    m = leadingNumber.match(s);
    if (m.hasMatch())
        s.remove(m.capturedStart(), m.capturedLength());
    s.replace(streetWord, QStringLiteral("str"));
    return s.trimmed();
}

// A key for comparing, not for display or searching: "Lange Straße 3" and "Lange-Str." both become
// "langestr".
QString AddressLookupService::normalizeStreet(const QString& street)
{
    static const QRegularExpression separators(QStringLiteral(R"([\s.\-])"));
    return streetStem(street).toLower().remove(separators);
}

// An empty list stands alike for input that was turned down, a failed request and a postcode
// without places.
QFuture<QStringList> AddressLookupService::placesForPostcode(const QString& country, const QString& postcode)
{
    const QString code = postcode.trimmed();
    const std::optional<QString> cc = addressCountry(country);
    // A postcode of points only would walk the path upwards.
    const bool onlyPoints = std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c == QLatin1Char('.'); });
    if (code.isEmpty() || !cc || onlyPoints)
        return addressSettled(QStringList{});
    // The promise is shared because QPromise can be moved but not copied, while the std::function
    // that carries the callback needs a copyable closure.
    auto p = podasync::promise<QStringList>();
    QFuture<QStringList> future = p->future();
    const QString lower = cc->toLower();
    if (addressUsesStreetDirectory(*cc)) {
        m_core->get(AddressDirectory::streets, QStringLiteral("/%1/Localities").arg(lower),
                    {{QStringLiteral("postalCode"), code}}, [p](std::optional<Json> answer) {
                        QStringList names;
                        if (answer && answer->is_array()) {
                            for (const Json& item : *answer)
                                names << addressText(item, "name");
                        }
                        addressFinish(*p, addressDistinct(names));
                    });
    } else {
        // The postcode is a path segment here, so it is encoded before get(): "SW1A 1AA" becomes
        // "SW1A%201AA". Both placeholders are filled in one pass, so the "%20" is not taken for
        // another one.
        const QString path = QStringLiteral("/%1/%2").arg(lower, QString::fromLatin1(QUrl::toPercentEncoding(code)));
        m_core->get(AddressDirectory::postcodes, path, {}, [p](std::optional<Json> answer) {
            QStringList names;
            if (answer && answer->is_object()) {
                // This directory wraps its list in an object, unlike the plain array of the street
                // directory, and names the field "place name" with a space.
                const auto places = answer->find("places");
                if (places != answer->end() && places->is_array()) {
                    for (const Json& item : *places)
                        names << addressText(item, "place name");
                }
            }
            addressFinish(*p, addressDistinct(names));
        });
    }
    return future;
}

// With a street, the result is narrowed to the postcodes of that street in the town; if that
// yields nothing, the street directory route falls back to the postcodes of the whole town.
QFuture<QStringList> AddressLookupService::postcodesForPlace(const QString& country, const QString& place,
                                                             const std::optional<QString>& street)
{
    const QString town = place.trimmed();
    const std::optional<QString> cc = addressCountry(country);
    if (town.isEmpty() || !cc)
        return addressSettled(QStringList{});
    auto p = podasync::promise<QStringList>();
    QFuture<QStringList> future = p->future();
    const QString lower = cc->toLower();
    // An absent street, an empty one and one of spaces alone all give an empty stem, which selects
    // the search by town.
    const QString stem = street ? streetStem(*street) : QString();

    if (!addressUsesStreetDirectory(*cc)) {
        AddressQuery query{{QStringLiteral("city"), town}};
        // The geocoder gets the street as typed, house number included; the shortened stem is
        // meant for the street directory.
        if (street && !street->trimmed().isEmpty())
            query << std::pair{QStringLiteral("street"), street->trimmed()};
        query << std::pair{QStringLiteral("countrycodes"), lower} << std::pair{QStringLiteral("limit"), QStringLiteral("10")};
        m_core->get(AddressDirectory::geocoder, QStringLiteral("/search"), query, [p](std::optional<Json> answer) {
            QStringList codes;
            if (answer && answer->is_array()) {
                for (const Json& item : *answer) {
                    if (!item.is_object())
                        continue;
                    const auto address = item.find("address");
                    if (address != item.end() && address->is_object())
                        codes << addressText(*address, "postcode");
                }
            }
            addressFinish(*p, addressDistinct(codes));
        });
        return future;
    }

    // byLocality may run from the callback of an earlier request, when the service can already be
    // gone. The weak pointer lets it notice that, and the future is then finished with an empty
    // list.
    std::weak_ptr<Core> weak = m_core;
    auto byLocality = [weak, p, lower, town]() {
        auto core = weak.lock();
        if (!core) {
            addressFinish(*p, QStringList{});
            return;
        }
        core->get(AddressDirectory::streets, QStringLiteral("/%1/Localities").arg(lower),
                  {{QStringLiteral("name"), town}, {QStringLiteral("pageSize"), QStringLiteral("50")}},
                  [p, town](std::optional<Json> answer) {
                      QStringList codes;
                      if (answer && answer->is_array()) {
                          for (const Json& item : *answer) {
                              // Keeps exact names apart from case, so a hit for "Neustadt an der
                              // Aisch" adds no postcode to a search for "Neustadt". The request
                              // asks for a page of 50 entries, and no further page is fetched.
                              if (addressText(item, "name").toLower() == town.toLower())
                                  codes << addressText(item, "postalCode");
                          }
                      }
                      addressFinish(*p, addressDistinct(codes));
                  });
    };
    if (stem.isEmpty()) {
        byLocality();
        return future;
    }
    // Compared with each returned name in the same normalised form, so differences in case,
    // hyphens or the spelling of "Straße" do not lose a match.
    const QString key = normalizeStreet(stem);
    m_core->get(AddressDirectory::streets, QStringLiteral("/%1/Streets").arg(lower),
                {{QStringLiteral("name"), stem},
                 {QStringLiteral("locality"), town},
                 {QStringLiteral("pageSize"), QStringLiteral("50")}},
                [p, key, byLocality](std::optional<Json> answer) {
                    QStringList codes;
                    if (answer && answer->is_array()) {
                        for (const Json& item : *answer) {
                            if (normalizeStreet(addressText(item, "name")) == key)
                                codes << addressText(item, "postalCode");
                        }
                    }
                    codes = addressDistinct(codes);
                    // The promise is finished either here or inside byLocality, not in both. A
                    // failed street request also leaves `codes` empty and so leads to the search
                    // by town.
                    if (!codes.isEmpty())
                        addressFinish(*p, codes);
                    else
                        byLocality();
                });
    return future;
}

// Tells whether a street exists at a place and, from the street directory, offers similar names
// when it does not. The default StreetCheck is returned both when the input is too thin to ask and
// when no usable answer came.
QFuture<StreetCheck> AddressLookupService::checkStreet(const QString& country, const QString& street,
                                                       const QString& city, const QString& postcode)
{
    const QString stem = streetStem(street);
    const QString town = city.trimmed();
    const QString code = postcode.trimmed();
    const std::optional<QString> cc = addressCountry(country);
    // The length is that of the stem, not of the input: "Au 7" shrinks to "Au" and is not looked
    // up. Either a town or a postcode is enough to go on.
    if (stem.size() < 3 || !cc || (town.isEmpty() && code.isEmpty()))
        return addressSettled(StreetCheck{});
    auto p = podasync::promise<StreetCheck>();
    QFuture<StreetCheck> future = p->future();
    const QString lower = cc->toLower();

    if (addressUsesStreetDirectory(*cc)) {
        AddressQuery query{{QStringLiteral("name"), stem}};
        // The postcode takes precedence, and the town is then left out of the query; it serves
        // when there is no postcode.
        if (!code.isEmpty())
            query << std::pair{QStringLiteral("postalCode"), code};
        else
            query << std::pair{QStringLiteral("locality"), town};
        query << std::pair{QStringLiteral("pageSize"), QStringLiteral("50")};
        const QString key = normalizeStreet(stem);
        m_core->get(AddressDirectory::streets, QStringLiteral("/%1/Streets").arg(lower), query,
                    [p, key](std::optional<Json> answer) {
                        // A failed request must not be reported as a missing street, so it is
                        // separated from an empty array, which goes on to notFound.
                        if (!answer || !answer->is_array()) {
                            addressFinish(*p, StreetCheck{});
                            return;
                        }
                        QStringList names;
                        for (const Json& item : *answer)
                            names << addressText(item, "name");
                        // Repeats are removed before the cut to four below, so the suggestions are
                        // four different names at most. They keep the order of the answer.
                        names = addressDistinct(names);
                        const bool found = std::any_of(names.cbegin(), names.cend(), [&key](const QString& n) {
                            return normalizeStreet(n) == key;
                        });
                        if (found)
                            addressFinish(*p, StreetCheck{StreetCheckState::found, {}});
                        else
                            addressFinish(*p, StreetCheck{StreetCheckState::notFound, names.mid(0, 4)});
                    });
        return future;
    }

    // Unlike the directory route, this one sends the street with its house number and passes on
    // both town and postcode when given.
    AddressQuery query{{QStringLiteral("street"), street.trimmed()}};
    if (!town.isEmpty())
        query << std::pair{QStringLiteral("city"), town};
    if (!code.isEmpty())
        query << std::pair{QStringLiteral("postalcode"), code};
    query << std::pair{QStringLiteral("countrycodes"), lower} << std::pair{QStringLiteral("limit"), QStringLiteral("3")};
    m_core->get(AddressDirectory::geocoder, QStringLiteral("/search"), query, [p](std::optional<Json> answer) {
        // Any hit counts as found, with no comparison of names, and an empty array gives notFound
        // without suggestions.
        if (!answer || !answer->is_array())
            addressFinish(*p, StreetCheck{});
        else
            addressFinish(*p, StreetCheck{answer->empty() ? StreetCheckState::notFound : StreetCheckState::found, {}});
    });
    return future;
}
