#include "services/pod/pod_service.h"

#include <QPromise>

namespace podservice {

QString noServiceMessage()
{
    return QStringLiteral("Es ist kein Druckdienst eingerichtet. Bitte zuerst in den Einstellungen unter „Buch "
                          "drucken lassen\" einen Dienst wählen.");
}

} // namespace podservice

namespace {
template <class T>
QFuture<T> podNoServiceFuture()
{
    return podservice::failed<T>(PodException(podservice::noServiceMessage()));
}
} // namespace

QFuture<void> UnavailablePodService::validateCredentials() { return podNoServiceFuture<void>(); }
QFuture<PodQuote> UnavailablePodService::quote(const PodQuoteRequest&) { return podNoServiceFuture<PodQuote>(); }
QFuture<QList<PodShippingOption>> UnavailablePodService::shippingOptions(const PodQuoteRequest&)
{
    return QtFuture::makeReadyFuture(QList<PodShippingOption>{});
}
QFuture<PodOrder> UnavailablePodService::createOrder(const PodOrderRequest&) { return podNoServiceFuture<PodOrder>(); }
QFuture<PodOrder> UnavailablePodService::orderStatus(const QString&) { return podNoServiceFuture<PodOrder>(); }
QFuture<PodOrder> UnavailablePodService::cancelOrder(const QString&) { return podNoServiceFuture<PodOrder>(); }
