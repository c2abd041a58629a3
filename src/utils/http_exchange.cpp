#include "utils/http_exchange.h"

#include "utils/timer_source.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

namespace {

/// One exchange in flight: settles once, then closes the connection.
struct HttpExchangeCall {
    std::function<void(HttpOutcome)> done;
    std::unique_ptr<Timer> timer;
    QPointer<QNetworkReply> reply;
    bool settled = false;

    void settle(HttpOutcome outcome)
    {
        if (settled)
            return;
        settled = true;
        timer.reset();
        if (QNetworkReply* r = reply.data()) {
            reply.clear();
            QObject::disconnect(r, nullptr, nullptr, nullptr);
            r->abort();
            r->deleteLater();
        }
        // Out of the reply's own signal, so that the receiver may drop the
        // network manager in its handler.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); },
            Qt::QueuedConnection);
    }
};

bool httpIsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

namespace http {

bool isTrustedBaseUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery()
        && !url.hasFragment()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && httpIsLoopbackHost(url.host())));
}

void exchange(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
              const QByteArray& body, std::optional<std::chrono::milliseconds> timeout, TimerSource& timers,
              std::function<void(HttpOutcome)> done)
{
    auto call = std::make_shared<HttpExchangeCall>();
    call->done = std::move(done);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The bound is the caller's, on the timer source (tests drive it).
    request.setTransferTimeout(0);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    call->reply = reply;
    if (timeout) {
        std::weak_ptr<HttpExchangeCall> weak = call;
        call->timer = timers.start(*timeout, false, [weak] {
            if (auto self = weak.lock())
                self->settle({false, 0, {}, {}, QStringLiteral("Zeitüberschreitung")});
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A connection lost after the head leaves a status but a cut-off
        // body: that is no answer either.
        const QNetworkReply::NetworkError error = reply->error();
        const bool connectionLost = error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
        if (!status.isValid() || connectionLost) {
            call->settle({false, 0, {}, {}, reply->errorString()});
            return;
        }
        call->settle({true, status.toInt(), reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), {},
                      reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()});
    });
}

} // namespace http
