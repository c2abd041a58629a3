/*
 * Answers in place of a print service that has no connection. The futures handed out are already
 * finished, so callers treat them like those of a live service. Quotes, orders, status queries and
 * cancellations go through refused(), which wraps the one stored message in a PodException.
 */
#include "services/pod/pod_service.h"

#include <QPromise>

namespace podservice {

QString noServiceMessage()
{
    return QStringLiteral("Es ist kein Druckdienst eingerichtet. Bitte zuerst in den Einstellungen unter „Buch "
                          "drucken lassen\" einen Dienst wählen.");
}

} // namespace podservice

FixedAnswerPodService::FixedAnswerPodService(QString message, bool configured)
    : m_message(std::move(message))
    , m_configured(configured)
{
}

// Private and instantiated only by the methods below, so the template body can stay in this source
// file.
template <class T>
QFuture<T> FixedAnswerPodService::refused() const
{
    return podservice::failed<T>(PodException(m_message));
}

QFuture<void> FixedAnswerPodService::validateCredentials()
{
    // With `configured` true this succeeds, although quote() and createOrder() still fail.
    return m_configured ? QtFuture::makeReadyFuture() : refused<void>();
}
QFuture<PodQuote> FixedAnswerPodService::quote(const PodQuoteRequest&) { return refused<PodQuote>(); }
QFuture<QList<PodShippingOption>> FixedAnswerPodService::shippingOptions(const PodQuoteRequest&)
{
    // An empty list is a success here, not a refusal.
    return QtFuture::makeReadyFuture(QList<PodShippingOption>{});
}
QFuture<PodOrder> FixedAnswerPodService::createOrder(const PodOrderRequest&) { return refused<PodOrder>(); }
QFuture<PodOrder> FixedAnswerPodService::orderStatus(const QString&) { return refused<PodOrder>(); }
QFuture<PodOrder> FixedAnswerPodService::cancelOrder(const QString&) { return refused<PodOrder>(); }

UnavailablePodService::UnavailablePodService()
    : FixedAnswerPodService(podservice::noServiceMessage(), false)
{
}
