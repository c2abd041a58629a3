#pragma once

#include "services/pod/expresta_catalog.h"
#include "services/pod/expresta_remote_transport.h"
#include "services/pod/pod_service.h"
#include "utils/json.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

/// The print shop Expresta, reached only through its backend function: prices,
/// spine width, orders, repeat orders, order status and the catalogue. The
/// product a book is printed as is its product code, a JSON object written by
/// the product builder. Stateless; UI thread only.
class ExprestaPodService final : public PodService {
public:
    explicit ExprestaPodService(std::shared_ptr<ExprestaTransport> transport);

    /// While a backend user is signed in.
    bool isConfigured() const override;
    QFuture<void> validateCredentials() override;
    bool supportsShippingOptions() const override { return false; }
    /// The price of the main book with delivery; tax 0 (included), the whole answer kept as `raw`.
    QFuture<PodQuote> quote(const PodQuoteRequest& request) override;
    /// None: the courier in the product code fixes the delivery.
    QFuture<QList<PodShippingOption>> shippingOptions(const PodQuoteRequest& request) override;
    /// Looks the reference up first, so a repeated attempt makes no second order.
    QFuture<PodOrder> createOrder(const PodOrderRequest& request) override;
    QFuture<PodOrder> orderStatus(const QString& orderId) override;
    /// Always fails: Expresta orders are cancelled in the shop's customer account.
    QFuture<PodOrder> cancelOrder(const QString& orderId) override;
    bool supportsCancel() const override { return false; }

    /// The spine width in millimetres; none on any failure.
    QFuture<std::optional<double>> spineWidth(const PrintProduct& printProduct);
    /// The catalogue entries under `path` ("/data/products" …); failures reach the caller.
    QFuture<QList<Json>> catalog(const QString& path, const std::optional<Json>& query = std::nullopt);
    /// The options allowed for the product; the empty options on any failure.
    QFuture<ExprestaProductOptions> productOptions(qint64 productId);
    /// The order Expresta knows under the reference; none when unknown or on any failure.
    QFuture<std::optional<PodOrder>> orderByReference(const QString& reference);
    /// The transport, for the admin console's raw requests.
    const std::shared_ptr<ExprestaTransport>& transport() const { return m_transport; }

    // The builders and readers of the shop's objects.

    /// The decoded product code; throws PodException when it is missing,
    /// broken or lacks product, content paper or size.
    static Json idsOf(const PrintProduct& printProduct);
    /// "SS" (saddle stitch), "CW" (hardcover), "PB" (glued) or empty.
    static QString bindingCodeOf(const std::optional<QString>& code);
    /// The shop's raw state as one of the labels "CREATED", "SHIPPED" …
    static QString statusLabelOf(const std::optional<QString>& raw, bool shipped);
    static PodOrderStatus statusOf(const QString& label);
    /// (width, height) in millimetres from a trim text ("148,5 x 210"); none
    /// unless both are above 0.
    static std::optional<std::pair<double, double>> trimOf(const QString& trimSize);
    /// The product object of quotes and new orders; throws as idsOf().
    static Json productJson(const PrintProduct& printProduct, int quantity, const std::optional<QString>& interiorUrl,
                            const std::optional<QString>& coverUrl, bool forQuote);
    static Json deliveryJson(const ShippingAddress& address, const QString& courier);
    /// The product code's courier, else "courier"; never fails.
    static QString courierOf(const PrintProduct& printProduct);
    /// A number, or text with a decimal comma ("1.234,56"); 0 otherwise.
    static double money(const Json& value);
    static PodOrder orderFromJson(const Json& answer);
    /// "Expresta bietet keine Stornierung …".
    static QString cancelRefusedMessage();

private:
    std::shared_ptr<ExprestaTransport> m_transport;
};
