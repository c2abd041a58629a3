/*
 * Sends each payment action as a JSON request to one backend function and maps the reply to the
 * types of PaymentService. All requests pass through invoke, which turns transport and function
 * errors into PaymentException and lets only JSON objects through. The continuations after it
 * therefore only judge the content of a reply; when invoke fails they are skipped and the
 * exception reaches the caller's future.
 */
#include "services/payment/supabase_payment_service.h"

#include "models/json_read.h"
#include "services/cloud/supabase_replies.h"
#include "services/sync/backend_client.h"

#include <QUrl>

namespace {

const QString kPaymentFailed = QStringLiteral("Bezahlung fehlgeschlagen: ");

/// The reply's `error` text, else `fallback`.
QString paymentErrorOr(const Json& reply, const QString& fallback)
{
    const auto error = backendreply::memberString(reply, "error");
    return error ? *error : fallback;
}

std::optional<double> paymentNumber(const Json& reply, const char* key)
{
    // Only a JSON number counts: 12.5 is read, the text "12.5" gives none. readOpenPayment is more
    // lenient and accepts text too.
    const Json* value = jsonread::member(reply, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<QString> paymentText(const Json& reply, const char* key)
{
    const Json* value = jsonread::member(reply, key);
    if (!value)
        return std::nullopt;
    return jsonread::textForm(*value);
}

/// Only a secure web address goes to the browser.
bool isHttpsUrl(const QString& text)
{
    // Strict parsing refuses malformed addresses instead of repairing them. The host check also
    // turns away forms such as "https:abc", which have the right scheme but name no server.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

PaymentResult paymentResult(const Json& reply)
{
    // A reply that is not ok becomes an ordinary result with its status text, not an exception.
    return {backendreply::okFlag(reply), backendreply::memberString(reply, "status").value_or(QString())};
}

} // namespace

bool SupabasePaymentService::isAvailable() const { return backendreply::signedIn(m_client); }

// The request is taken by value because the coroutine's frame must own it across the wait; a
// reference could dangle once the caller has returned.
FutureTask<Json> SupabasePaymentService::invoke(Json request)
{
    FunctionResponse response;
    try {
        const QFuture<FunctionResponse> pending = m_client.invokeFunction(QStringLiteral("paypal"), request);
        response = co_await awaitSettled(pending);
    } catch (const FunctionException& error) {
        QString detail;
        const Json& details = error.details();
        // The detail is the `error` member of an object or, failing that, a plain text reply. Any
        // other form leaves it empty, and the message then goes without the colon part.
        if (const auto text = backendreply::memberString(details, "error"); details.is_object() && text)
            detail = *text;
        else if (details.is_string())
            detail = QString::fromStdString(details.get<std::string>()).trimmed();
        QString message = QStringLiteral("Bezahlung fehlgeschlagen (HTTP %1)").arg(error.status());
        if (!detail.isEmpty())
            message += QStringLiteral(": ") + detail;
        message += QStringLiteral(
            ". Bitte prüfen: Die Edge Function „paypal\" ist deployt (supabase functions deploy paypal) und die "
            "Secrets sind gesetzt (PAYPAL_CLIENT_ID, PAYPAL_SECRET, PAYPAL_ENV).");
        // An exception thrown inside a handler is not caught by the handlers next to it, so this
        // message does not get the general prefix as well.
        throw PaymentException(message);
    } catch (const PaymentException&) {
        // Passes on with its own text; the general handler below would put its prefix in front.
        throw;
    } catch (const std::exception& error) {
        throw PaymentException(kPaymentFailed + QString::fromUtf8(error.what()));
    }
    // An array, a text or null ends here, so the continuations can look up members without
    // checking the type again.
    if (!response.body.is_object())
        throw PaymentException(kPaymentFailed + QStringLiteral("Unerwartete Antwort vom Bezahldienst."));
    co_return response.body;
}

QFuture<PaymentCheckout> SupabasePaymentService::createCheckout(const QString& description, bool proof,
                                                                const QString& quoteId, const QString& reference)
{
    // Without a sign-in this fails loudly, while findOpen and openPayments answer empty. status,
    // capture and refund have no such check and go straight to invoke.
    if (!isAvailable())
        return QtFuture::makeExceptionalFuture<PaymentCheckout>(std::make_exception_ptr(
            PaymentException(QStringLiteral("Nicht angemeldet – bitte zuerst in der Cloud anmelden."))));
    return invoke(Json{{"action", "create"},
                       {"quote_id", quoteId.toStdString()},
                       {"proof", proof},
                       {"description", description.toStdString()},
                       {"reference", reference.toStdString()}})
        .future()
        .then([](const Json& reply) {
            // An ok reply without a usable address is a failure as well, since the buyer would
            // have nowhere to approve the payment.
            const auto approveUrl = backendreply::memberString(reply, "approve_url");
            // Anything but an https address counts as none: it goes to the browser.
            if (!backendreply::okFlag(reply) || !approveUrl || !isHttpsUrl(*approveUrl))
                throw PaymentException(
                    paymentErrorOr(reply, QStringLiteral("PayPal-Zahlung konnte nicht gestartet werden.")));
            PaymentCheckout checkout;
            // The order is named "id" in this reply but "order_id" in the one findOpen reads.
            checkout.orderId = backendreply::memberText(reply, "id");
            checkout.approveUrl = *approveUrl;
            checkout.amount = paymentNumber(reply, "amount");
            checkout.currency = paymentText(reply, "currency");
            checkout.sandbox = jsonread::isTrue(reply, "sandbox");
            return checkout;
        });
}

QFuture<std::optional<PaymentCheckout>> SupabasePaymentService::findOpen(bool proof, const QString& quoteId)
{
    if (!isAvailable())
        return QtFuture::makeReadyFuture(std::optional<PaymentCheckout>());
    return invoke(Json{{"action", "find_open"}, {"quote_id", quoteId.toStdString()}, {"proof", proof}})
        .future()
        .then([](const Json& reply) -> std::optional<PaymentCheckout> {
            // Finding nothing is a normal answer, and so is a reply that is not ok: both give an
            // empty optional. Only a failure in invoke reaches the caller as an exception.
            if (!backendreply::okFlag(reply) || !jsonread::member(reply, "order_id"))
                return std::nullopt;
            // approveUrl and sandbox keep their defaults here, as the reply is not asked for
            // either.
            PaymentCheckout checkout;
            checkout.orderId = backendreply::memberText(reply, "order_id");
            checkout.amount = paymentNumber(reply, "amount");
            checkout.currency = paymentText(reply, "currency");
            return checkout;
        });
}

QFuture<PaymentResult> SupabasePaymentService::status(const QString& orderId)
{
    return invoke(Json{{"action", "status"}, {"order_id", orderId.toStdString()}}).future().then(paymentResult);
}

QFuture<PaymentResult> SupabasePaymentService::capture(const QString& orderId)
{
    // An unpaid order thus arrives as `ok == false` and a failed request as an exception.
    // PayPalWait relies on this to choose between captureNotCompleted and captureFailed.
    return invoke(Json{{"action", "capture"}, {"order_id", orderId.toStdString()}}).future().then(paymentResult);
}

QFuture<void> SupabasePaymentService::refund(const QString& orderId, const QString& reason)
{
    Json request{{"action", "refund"}, {"order_id", orderId.toStdString()}};
    // The key is left out rather than sent empty.
    if (!reason.isEmpty())
        request["reason"] = reason.toStdString();
    return invoke(std::move(request)).future().then([](const Json& reply) {
        // A void future has no value to carry a refusal, so a reply that is not ok has to become
        // an exception.
        if (!backendreply::okFlag(reply))
            throw PaymentException(paymentErrorOr(reply, QStringLiteral("Erstattung fehlgeschlagen.")));
    });
}

QFuture<QList<OpenPayment>> SupabasePaymentService::openPayments()
{
    if (!isAvailable())
        return QtFuture::makeReadyFuture(QList<OpenPayment>());
    return invoke(Json{{"action", "open"}}).future().then([](const Json& reply) {
        QList<OpenPayment> payments;
        const Json* list = jsonread::member(reply, "payments");
        // A missing or malformed list counts as no open payments, and an unreadable row below is
        // skipped without losing the others.
        if (!list || !list->is_array())
            return payments;
        for (const Json& row : *list) {
            if (auto payment = readOpenPayment(row))
                payments.append(*payment);
        }
        return payments;
    });
}

std::optional<OpenPayment> SupabasePaymentService::readOpenPayment(const Json& row)
{
    if (!row.is_object())
        return std::nullopt;
    const QString orderId = backendreply::memberText(row, "paypal_order_id");
    // The order id is the only required field; the others fall back to defaults.
    if (orderId.isEmpty())
        return std::nullopt;
    OpenPayment payment;
    payment.paypalOrderId = orderId;
    if (const Json* amount = jsonread::member(row, "amount")) {
        // The number 12.5 and the text " 12.50 " both give 12.5; text that does not parse gives 0,
        // and the row is still kept.
        if (amount->is_number()) {
            payment.amount = amount->get<double>();
        } else {
            // Text is read with a decimal point only; "12,5" is no amount.
            bool ok = false;
            const double parsed = jsonread::textForm(*amount).trimmed().toDouble(&ok);
            payment.amount = ok ? parsed : 0;
        }
    }
    // Without this member the currency stays at the struct's "EUR".
    if (const Json* currency = jsonread::member(row, "currency"))
        payment.currency = jsonread::textForm(*currency);
    // A quantity sent as text is ignored and stays 1.
    if (const Json* quantity = jsonread::member(row, "quantity"); quantity && quantity->is_number())
        payment.quantity = jsonread::truncate(quantity->get<double>());
    payment.description = backendreply::memberText(row, "description");
    payment.capturedAt = jsonread::dateTime(row, "captured_at");
    return payment;
}
