/*
 * Runs one HTTP request over Qt's network stack and turns whatever ends it (answer, network error,
 * timeout or abort) into a single outcome for the caller. Both public entry points feed one
 * starter, which creates a shared call record and lets the timer, the abort signal and the reply's
 * finished signal compete to settle it. The first to settle wins; later ones find the settled flag
 * set and do nothing. The outcome then reaches the callback through a queued call on the
 * application object, so a running event loop is needed.
 */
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
    // A guarded pointer: the reply may be destroyed together with its network manager, and then
    // reads as null here instead of dangling.
    QPointer<QNetworkReply> reply;
    bool settled = false;

    void settle(HttpOutcome outcome)
    {
        if (settled)
            return;
        // Set before the abort below, because abort() emits finished synchronously and that
        // handler calls settle() again.
        settled = true;
        timer.reset();
        if (QNetworkReply* r = reply.data()) {
            reply.clear();
            // The reply's own connections stay: its abort reaches the network
            // through them and closes the connection. The exchange's handlers
            // see it settled and do nothing.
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

} // namespace http

namespace {

/// Starts the exchange; with `restartOnProgress` every byte sent or
/// received starts the bound anew.
void startHttpExchange(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
                       const QByteArray& body, std::optional<std::chrono::milliseconds> timeout,
                       bool restartOnProgress, TimerSource& timers, std::function<void(HttpOutcome)> done,
                       const AbortSignal& abort = {})
{
    auto call = std::make_shared<HttpExchangeCall>();
    call->done = std::move(done);
    // An abort raised beforehand settles without sending anything; there is no reply yet, so
    // settle() only queues the callback.
    if (abort.isAborted()) {
        HttpOutcome stopped{false, 0, {}, {}, QStringLiteral("Abgebrochen")};
        stopped.aborted = true;
        call->settle(std::move(stopped));
        return;
    }
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The bound is the caller's, on the timer source (tests drive it).
    request.setTransferTimeout(0);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    call->reply = reply;
    if (timeout) {
        // Weak, since the call owns the timer whose handler captures it; a strong pointer would
        // form a cycle. The connection to finished further down holds the strong one that keeps
        // the call alive.
        std::weak_ptr<HttpExchangeCall> weak = call;
        const QString text = restartOnProgress ? QStringLiteral("Zeitüberschreitung: keine Daten übertragen")
                                               : QStringLiteral("Zeitüberschreitung");
        auto arm = [weak, text, bound = *timeout, &timers] {
            if (auto self = weak.lock()) {
                // Re-arming replaces the stored timer, so the bound counts from the latest
                // progress. A settled call gets no new timer, even if the reply still emits
                // signals while it is aborted. The timer source is held by reference and must
                // outlive the reply.
                if (!self->settled)
                    self->timer = timers.start(bound, false, [weak, text] {
                        if (auto expired = weak.lock())
                            expired->settle({false, 0, {}, {}, text});
                    });
            }
        };
        arm();
        if (restartOnProgress) {
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply, arm);
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply, arm);
            // Progress signals come at most every 100 ms; every arrival counts.
            QObject::connect(reply, &QIODevice::readyRead, reply, arm);
        }
    }
    std::weak_ptr<HttpExchangeCall> weakCall = call;
    abort.onAbort([weakCall] {
        if (auto self = weakCall.lock()) {
            HttpOutcome stopped{false, 0, {}, {}, QStringLiteral("Abgebrochen")};
            stopped.aborted = true;
            self->settle(std::move(stopped));
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [call, reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A connection lost after the head leaves a status but a cut-off
        // body: that is no answer either.
        const QNetworkReply::NetworkError error = reply->error();
        // Qt numbers direct network errors below ProxyConnectionRefusedError (101) and errors
        // derived from HTTP statuses above it. A 404 gives ContentNotFoundError (203) and so
        // counts as an answer, while RemoteHostClosedError (2) does not, even if a status came in.
        const bool connectionLost = error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
        if (!status.isValid() || connectionLost) {
            call->settle({false, 0, {}, {}, reply->errorString()});
            return;
        }
        HttpOutcome outcome{true, status.toInt(), reply->readAll(),
                            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), {},
                            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), {}};
        // Names are lowered here because HttpOutcome::header() compares exactly.
        for (const auto& [name, value] : reply->rawHeaderPairs())
            outcome.headers.append({name.toLower(), value});
        call->settle(std::move(outcome));
    });
}

} // namespace

// The comparison is byte for byte, so the argument has to be lower case; when a name occurs more
// than once, the first entry is returned.
QByteArray HttpOutcome::header(const QByteArray& lowerName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

namespace http {

void exchange(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
              const QByteArray& body, std::optional<std::chrono::milliseconds> timeout, TimerSource& timers,
              std::function<void(HttpOutcome)> done, const AbortSignal& abort)
{
    startHttpExchange(manager, std::move(request), method, body, timeout, false, timers, std::move(done), abort);
}

void transfer(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method,
              const QByteArray& body, std::chrono::milliseconds stallTimeout, TimerSource& timers,
              std::function<void(HttpOutcome)> done)
{
    startHttpExchange(manager, std::move(request), method, body, stallTimeout, true, timers, std::move(done));
}

} // namespace http
