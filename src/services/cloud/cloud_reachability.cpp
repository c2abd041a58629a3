/*
 * Finds out whether the backend answers and whether a sync may use the current network.
 * probeBackendHealth races one HTTP request against a time limit, and the first outcome settles
 * its future. The network rule is independent of that: makeSyncNetworkRule returns a callable that
 * queries the setting and the medium anew at each call, and currentTransportMedium fits as its
 * medium query.
 */
#include "services/cloud/cloud_reachability.h"

#include "utils/timer_source.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QUrl>

QFuture<bool> probeBackendHealth(const CloudConfig& config,
                                 std::function<std::unique_ptr<QNetworkAccessManager>()> makeHttp,
                                 TimerSource& timers)
{
    const QString base = config.baseUrl();
    if (base.isEmpty())
        return QtFuture::makeReadyFuture(false);
    struct HealthCheck {
        QPromise<bool> promise;
        std::unique_ptr<QNetworkAccessManager> http;
        QPointer<QNetworkReply> reply;
        std::unique_ptr<Timer> limit;
        bool settled = false;
        void settle(bool answered)
        {
            // A timeout aborts the reply, which emits finished and leads here again; a promise
            // must not be finished twice.
            if (settled)
                return;
            settled = true;
            limit.reset();
            promise.addResult(answered);
            promise.finish();
        }
    };
    auto check = std::make_shared<HealthCheck>();
    check->promise.start();
    QFuture<bool> future = check->promise.future();
    check->http = makeHttp ? makeHttp() : std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(QUrl(base + QStringLiteral("/auth/v1/health")));
    request.setRawHeader("apikey", config.anonKey.trimmed().toUtf8());
    QNetworkReply* reply = check->http->get(request);
    check->reply = reply;
    // The captured shared pointer keeps the check alive after this function returns, until the
    // reply and its connection are gone.
    QObject::connect(reply, &QNetworkReply::finished, reply, [check, reply] {
        // Any status code is an answer; only a failed connection is none.
        const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        reply->deleteLater();
        check->settle(answered);
        // The manager goes once the reply's signals are through.
        if (check->http)
            check->http.release()->deleteLater();
    });
    // The check owns the timer, so a strong pointer in the timer's callback would form a cycle.
    std::weak_ptr<HealthCheck> weak = check;
    check->limit = timers.start(std::chrono::milliseconds(kBackendHealthLimitMs), false, [weak] {
        if (auto state = weak.lock()) {
            // Settles before aborting, so that a status received before the limit cannot turn the
            // timeout into true.
            state->settle(false);
            if (state->reply)
                state->reply->abort();
        }
    });
    return future;
}

QNetworkInformation::TransportMedium currentTransportMedium()
{
    // Once a backend is loaded, instance() is non-null and later calls skip the loading.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium)
        && !QNetworkInformation::loadDefaultBackend())
        return QNetworkInformation::TransportMedium::Unknown;
    QNetworkInformation* info = QNetworkInformation::instance();
    // The default backend may lack this feature, hence the second check.
    if (!info || !info->supports(QNetworkInformation::Feature::TransportMedium))
        return QNetworkInformation::TransportMedium::Unknown;
    return info->transportMedium();
}

std::function<QFuture<bool>()> makeSyncNetworkRule(std::function<bool()> wifiOnly, TransportMediumQuery medium)
{
    return [wifiOnly = std::move(wifiOnly), medium = std::move(medium)] {
        // A null `wifiOnly` counts as no restriction.
        if (!wifiOnly || !wifiOnly())
            return QtFuture::makeReadyFuture(true);
        const QNetworkInformation::TransportMedium now =
            medium ? medium() : QNetworkInformation::TransportMedium::Unknown;
        // Unknown is refused like a mobile network, so a null `medium` blocks the sync while
        // `wifiOnly` answers true.
        return QtFuture::makeReadyFuture(now == QNetworkInformation::TransportMedium::WiFi
                                         || now == QNetworkInformation::TransportMedium::Ethernet);
    };
}
