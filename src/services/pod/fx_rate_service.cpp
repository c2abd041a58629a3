/*
 * Answers what one US dollar buys in a currency, preferring a rate cached today and otherwise
 * sending one GET to the rate address. usdTo normalises the code, reads the cached rate and its
 * day from the preference store, then returns a finished future or starts an exchange whose
 * callback parses the body and hands a good rate to store. Whatever goes wrong ends in a value and
 * not in an exception: an older cached rate if there is one, else none.
 */
#include "services/pod/fx_rate_service.h"

#include "services/settings/layout_prefs.h"
#include "utils/constants_deployment.h"
#include "utils/http_exchange.h"
#include "utils/timer_source.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrlQuery>

namespace {

QString fxRateKey(const QString& code) { return QStringLiteral("fx.") + code + QStringLiteral(".rate"); }
QString fxDateKey(const QString& code) { return QStringLiteral("fx.") + code + QStringLiteral(".date"); }

// Gives the paths without a request the same return type as the network path. finish() has to run
// before the local promise is destroyed, because an unfinished QPromise cancels its future.
QFuture<std::optional<double>> fxReadyFuture(std::optional<double> value)
{
    QPromise<std::optional<double>> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

/// The positive rate for `code` in an answer body, none for any other shape.
std::optional<double> fxRateFromBody(const QByteArray& body, const QString& code)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue rates = doc.object().value(QStringLiteral("rates"));
    if (!rates.isObject())
        return std::nullopt;
    const QJsonValue rate = rates.toObject().value(code);
    // Zero must not get through, since usdTo reads a cached 0 as "no rate stored".
    if (!rate.isDouble() || !(rate.toDouble() > 0))
        return std::nullopt;
    return rate.toDouble();
}

} // namespace

FxRateConfig FxRateConfig::fromDeployment()
{
    FxRateConfig config;
    config.baseUrl = QUrl(deployment::fxRateUrl(), QUrl::StrictMode);
    return config;
}

FxRateService::FxRateService(LayoutPrefs& prefs, HttpFactory makeHttp, TimerSource& timers, FxRateConfig config)
    : m_prefs(prefs)
    , m_makeHttp(std::move(makeHttp))
    , m_timers(timers)
    , m_config(std::move(config))
{
}

// The callback in usdTo tests whether its weak pointer still locks. m_alive is the last member
// declared and so the first destroyed, which means it has expired before the HTTP client is torn
// down.
FxRateService::~FxRateService() { *m_alive = false; }

std::optional<QString> FxRateService::currencyCode(const QString& currency)
{
    const QString code = currency.trimmed().toUpper();
    if (code.size() != 3)
        return std::nullopt;
    for (const QChar c : code) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return std::nullopt;
    }
    return code;
}

QString FxRateService::dayText(const QDate& day)
{
    return QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

QFuture<std::optional<double>> FxRateService::usdTo(const QString& currency)
{
    const QString trimmed = currency.trimmed().toUpper();
    if (trimmed.isEmpty() || trimmed == QLatin1String("USD"))
        return fxReadyFuture(1.0);
    const std::optional<QString> code = currencyCode(trimmed);
    if (!code)
        return fxReadyFuture(std::nullopt);

    const double cached = m_prefs.fraction(fxRateKey(*code), 0);
    const QString cachedDay = m_prefs.string(fxDateKey(*code));
    // The local calendar day decides freshness, so a rate goes stale at local midnight; store must
    // format the day the same way, as the two are compared as text.
    const QString today = dayText(m_timers.now().toLocalTime().date());
    if (cachedDay == today && cached > 0)
        return fxReadyFuture(cached);
    // A rate from an earlier day, say 0.92 stored yesterday, is still returned when no fresh one
    // arrives.
    const std::optional<double> fallback = cached > 0 ? std::optional<double>(cached) : std::nullopt;

    QUrl url = m_config.baseUrl;
    if (!http::isTrustedBaseUrl(url))
        return fxReadyFuture(fallback);
    if (!m_http && m_makeHttp)
        m_http = m_makeHttp();
    if (!m_http)
        return fxReadyFuture(fallback);
    QString path = url.path();
    // Base paths "/v1" and "/v1/" both become "/v1/latest".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/latest"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), QStringLiteral("USD"));
    query.addQueryItem(QStringLiteral("to"), *code);
    url.setQuery(query);

    auto promise = std::make_shared<QPromise<std::optional<double>>>();
    promise->start();
    QFuture<std::optional<double>> future = promise->future();
    QNetworkRequest request(url);
    // The bound is the service's own, on the timer source.
    request.setTransferTimeout(0);
    std::weak_ptr<bool> alive = m_alive;
    http::exchange(*m_http, request, "GET", {}, m_config.timeout, m_timers,
                   [this, alive, promise, code = *code, fallback](HttpOutcome outcome) {
                       std::optional<double> result = fallback;
                       if (alive.lock() && outcome.answered && outcome.status == 200) {
                           if (const std::optional<double> rate = fxRateFromBody(outcome.body, code)) {
                               store(code, *rate);
                               result = rate;
                           }
                       }
                       // Runs even when the service is gone, so a waiting caller still gets the
                       // fallback.
                       promise->addResult(result);
                       promise->finish();
                   });
    return future;
}

void FxRateService::store(const QString& code, double rate)
{
    // The rate first: the day is written to the file at once and then carries
    // the new rate with it, so quitting in between cannot pair today's day
    // with an older rate.
    m_prefs.setFraction(fxRateKey(code), rate);
    m_prefs.setString(fxDateKey(code), dayText(m_timers.now().toLocalTime().date()));
}
