#pragma once

#include "services/payment/payment_service.h"
#include "utils/future_task.h"
#include "utils/json.h"

class BackendClient;

/// Payment over the backend function "paypal" as the signed-in user; the app
/// never talks to PayPal itself. Only an https approval address is handed
/// on to the browser.
class SupabasePaymentService final : public PaymentService {
public:
    explicit SupabasePaymentService(BackendClient& client) : m_client(client) {}

    bool isAvailable() const override;
    QFuture<PaymentCheckout> createCheckout(const QString& description, bool proof, const QString& quoteId,
                                            const QString& reference) override;
    QFuture<std::optional<PaymentCheckout>> findOpen(bool proof, const QString& quoteId) override;
    QFuture<PaymentResult> status(const QString& orderId) override;
    QFuture<PaymentResult> capture(const QString& orderId) override;
    QFuture<void> refund(const QString& orderId, const QString& reason) override;
    QFuture<QList<OpenPayment>> openPayments() override;

    /// One open-payments row; none when it names no PayPal order.
    static std::optional<OpenPayment> readOpenPayment(const Json& row);

private:
    /// The invocation rule: the reply object, or PaymentException.
    FutureTask<Json> invoke(Json request);

    BackendClient& m_client;
};
