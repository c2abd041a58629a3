#pragma once

#include "services/backend/cloud_exceptions.h"
#include "utils/date_time.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

/// A payment could not be started, checked or refunded; the message is German.
class PaymentException : public CloudTextException {
public:
    using CloudTextException::CloudTextException;
};

/// A PayPal order for a print quote: where the buyer approves it.
struct PaymentCheckout {
    QString orderId;
    /// Empty for a payment found already made.
    QString approveUrl;
    std::optional<double> amount;
    std::optional<QString> currency;
    bool sandbox = false;

    bool operator==(const PaymentCheckout&) const = default;
};

/// The state of a PayPal order; `ok` means paid.
struct PaymentResult {
    bool ok = false;
    QString status;

    bool operator==(const PaymentResult&) const = default;
};

/// A captured payment no print order has used yet.
struct OpenPayment {
    QString paypalOrderId;
    double amount = 0;
    QString currency = QStringLiteral("EUR");
    qint64 quantity = 1;
    QString description;
    std::optional<DateTime> capturedAt;

    bool operator==(const OpenPayment&) const = default;
};

/// Payment of print orders through the backend's PayPal function.
class PaymentService {
public:
    virtual ~PaymentService() = default;
    virtual bool isAvailable() const = 0;
    virtual QFuture<PaymentCheckout> createCheckout(const QString& description, bool proof, const QString& quoteId,
                                                    const QString& reference) = 0;
    virtual QFuture<std::optional<PaymentCheckout>> findOpen(bool proof, const QString& quoteId) = 0;
    virtual QFuture<PaymentResult> status(const QString& orderId) = 0;
    virtual QFuture<PaymentResult> capture(const QString& orderId) = 0;
    virtual QFuture<void> refund(const QString& orderId, const QString& reason) = 0;
    virtual QFuture<QList<OpenPayment>> openPayments() = 0;
};

/// The stand-by without a backend: nothing can be paid, nothing is open.
class UnavailablePaymentService final : public PaymentService {
public:
    bool isAvailable() const override { return false; }
    QFuture<PaymentCheckout> createCheckout(const QString&, bool, const QString&, const QString&) override
    {
        return failed<PaymentCheckout>(
            QStringLiteral("Bezahlung ist nicht verfügbar – bitte die Cloud einrichten und anmelden."));
    }
    QFuture<std::optional<PaymentCheckout>> findOpen(bool, const QString&) override
    {
        return QtFuture::makeReadyFuture(std::optional<PaymentCheckout>());
    }
    QFuture<PaymentResult> status(const QString&) override { return QtFuture::makeReadyFuture(PaymentResult{}); }
    QFuture<PaymentResult> capture(const QString&) override
    {
        return failed<PaymentResult>(QStringLiteral("Bezahlung ist nicht verfügbar."));
    }
    QFuture<void> refund(const QString&, const QString&) override
    {
        return failed<void>(QStringLiteral("Bezahlung ist nicht verfügbar."));
    }
    QFuture<QList<OpenPayment>> openPayments() override { return QtFuture::makeReadyFuture(QList<OpenPayment>()); }

private:
    template <class T>
    static QFuture<T> failed(const QString& message)
    {
        return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(PaymentException(message)));
    }
};
