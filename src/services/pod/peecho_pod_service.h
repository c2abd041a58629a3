#pragma once

#include "services/pod/peecho_remote_transport.h"
#include "services/pod/pod_service.h"
#include "utils/json.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

/// One printable product of the Peecho account. Page counts include the
/// cover and the back cover; prices are in the account's currency.
struct PeechoOffering {
    qint64 offeringId = 0;
    QString name;
    /// The sub-group Peecho listed it under ("HC", "PB" …); empty without groups.
    QString sub;
    double width = 0;
    double height = 0;
    bool dynamic = false;
    int minPages = 20;
    int maxPages = 300;
    std::optional<double> price;
    std::optional<double> pricePerPage;

    /// "CW" for the hardcover group "HC", else "PB".
    QString bindingCode() const;
    /// An entry of the offerings answer; none without a numeric "id".
    static std::optional<PeechoOffering> fromJson(const Json& map, const QString& sub);
    /// The stored product code; none when it cannot be read.
    static std::optional<PeechoOffering> fromCode(const std::optional<QString>& code);
    /// The product code text (without prices).
    QString toCode() const;

    bool operator==(const PeechoOffering&) const = default;
};

/// The print platform Peecho, reached only through its backend function:
/// offerings, prices, orders and order status. One print file holds cover,
/// interior and back cover; Peecho builds the spine from text and colours.
/// Stateless; UI thread only.
class PeechoPodService final : public PodService {
public:
    explicit PeechoPodService(std::shared_ptr<PeechoTransport> transport);

    /// While a backend user is signed in.
    bool isConfigured() const override;
    QFuture<void> validateCredentials() override;
    bool supportsShippingOptions() const override { return false; }
    QFuture<PodQuote> quote(const PodQuoteRequest& request) override;
    /// None: the shipping speed comes from the request's level.
    QFuture<QList<PodShippingOption>> shippingOptions(const PodQuoteRequest& request) override;
    QFuture<PodOrder> createOrder(const PodOrderRequest& request) override;
    QFuture<PodOrder> orderStatus(const QString& orderId) override;
    /// Always fails: Peecho has no cancellation in its interface.
    QFuture<PodOrder> cancelOrder(const QString& orderId) override;
    bool supportsCancel() const override { return false; }

    /// The offerings that can be delivered to Germany.
    QFuture<QList<PeechoOffering>> offerings();

    /// The order body; throws PodException without a readable product.
    static Json orderJson(const PodOrderRequest& request);
    /// The quote body; throws as orderJson().
    static Json quoteJson(const PodQuoteRequest& request);
    /// The quote from an answer of the "quote" action.
    static PodQuote quoteFromJson(const Json& answer, int quantity);
    /// The offerings of an answer, with or without sub-groups.
    static QList<PeechoOffering> offeringsFromJson(const Json& answer);
    static QString statusLabelOf(const QString& raw);
    static PodOrderStatus statusOf(const QString& label);
    /// (first name, last name); one word is a last name only.
    static std::pair<QString, QString> splitName(const QString& name);
    /// "EXPEDITED" for express and expedited, else "STANDARD".
    static QString shippingOptionOf(PodShippingLevel level);
    /// "Peecho bietet keine Stornierung … (<support e-mail>) kontaktieren.".
    static QString cancelRefusedMessage();

private:
    std::shared_ptr<PeechoTransport> m_transport;
};
