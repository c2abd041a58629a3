#pragma once

#include "services/pod/pod_models.h"

#include <QFuture>
#include <QPromise>
#include <QList>
#include <QString>

/// One print service the program can order from. Every failure is a
/// PodException whose message is shown unchanged. UI thread only.
class PodService {
public:
    virtual ~PodService() = default;

    /// Whether the service has what it needs to be called.
    virtual bool isConfigured() const = 0;
    /// Proves the credentials with one call.
    virtual QFuture<void> validateCredentials() = 0;
    /// Whether shippingOptions() yields real priced options.
    virtual bool supportsShippingOptions() const = 0;
    virtual QFuture<PodQuote> quote(const PodQuoteRequest& request) = 0;
    /// Priced levels for the address and product, cheapest first.
    virtual QFuture<QList<PodShippingOption>> shippingOptions(const PodQuoteRequest& request) = 0;
    virtual QFuture<PodOrder> createOrder(const PodOrderRequest& request) = 0;
    virtual QFuture<PodOrder> orderStatus(const QString& orderId) = 0;
    /// Cancels the order and answers its new state.
    virtual QFuture<PodOrder> cancelOrder(const QString& orderId) = 0;
    virtual bool supportsCancel() const = 0;
};

namespace podservice {
/// A future that has already failed with `error`.
template <class T>
QFuture<T> failed(const PodException& error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}
/// The text of "no print service is chosen".
QString noServiceMessage();
} // namespace podservice

/// A service without a connection: every live operation fails with one
/// fixed text, there are no shipping options and nothing to cancel.
class FixedAnswerPodService : public PodService {
public:
    bool isConfigured() const override { return m_configured; }
    QFuture<void> validateCredentials() override;
    bool supportsShippingOptions() const override { return false; }
    QFuture<PodQuote> quote(const PodQuoteRequest& request) override;
    QFuture<QList<PodShippingOption>> shippingOptions(const PodQuoteRequest& request) override;
    QFuture<PodOrder> createOrder(const PodOrderRequest& request) override;
    QFuture<PodOrder> orderStatus(const QString& orderId) override;
    QFuture<PodOrder> cancelOrder(const QString& orderId) override;
    bool supportsCancel() const override { return false; }

protected:
    /// `configured` also lets the credentials check pass without a call.
    FixedAnswerPodService(QString message, bool configured);

private:
    template <class T>
    QFuture<T> refused() const;

    QString m_message;
    bool m_configured;
};

/// The stand-by while no usable print service is configured: every live
/// operation fails with the no-service message.
class UnavailablePodService final : public FixedAnswerPodService {
public:
    UnavailablePodService();
};
