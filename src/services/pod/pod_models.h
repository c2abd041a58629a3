#pragma once

#include "models/enum_names.h"
#include "utils/date_time.h"
#include "utils/json.h"
#include "utils/user_error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

/// What is printed for one book.
struct PrintProduct {
    int pageCount = 0;
    /// "210x210": width, a lower-case x, height in millimetres.
    QString trimSize;
    /// The service's product code; absent or blank lets the service derive one.
    std::optional<QString> productCode;

    bool operator==(const PrintProduct&) const = default;
};

/// A delivery address; every field empty when not given.
struct ShippingAddress {
    QString name;
    QString street1;
    QString street2;
    QString city;
    QString stateCode;
    QString postcode;
    /// Two-letter ISO code, upper case.
    QString countryCode;
    QString phone;
    QString email;

    bool operator==(const ShippingAddress&) const = default;
};

#define BILVARO_POD_SHIPPING_LEVEL(X) X(mail) X(priority) X(ground) X(expedited) X(express)
/// Shipping levels, cheapest and slowest first; the value names are the wire names.
BILVARO_ENUM(PodShippingLevel, mail, BILVARO_POD_SHIPPING_LEVEL)
#undef BILVARO_POD_SHIPPING_LEVEL

namespace podshipping {
/// The level's wire name ("mail" …).
QString wireName(PodShippingLevel level);
/// "Standard", "Priorität", "Boden", "Beschleunigt", "Express".
QString label(PodShippingLevel level);
/// The sentence shown under the shipping choice.
QString explanation(PodShippingLevel level);
/// The level whose wire name equals the text exactly (case counts), else `mail`.
PodShippingLevel fromWire(const std::optional<QString>& text);
} // namespace podshipping

/// One further book of an order (a cart item).
struct PodLineItem {
    QString title;
    PrintProduct product;
    int quantity = 1;
    QString interiorUrl;
    QString coverUrl;
    std::optional<QString> interiorMd5;
    std::optional<QString> coverMd5;
    /// Files the service stores from an earlier order (a reprint without new files).
    std::optional<qint64> printableId;
    std::optional<QString> externalId;

    bool operator==(const PodLineItem&) const = default;
};

/// Input of a quote or of the shipping options.
struct PodQuoteRequest {
    PrintProduct product;
    ShippingAddress address;
    int quantity = 1;
    PodShippingLevel shippingLevel = PodShippingLevel::mail;
    QList<PodLineItem> lineItems;

    /// The main book's copies plus those of every line item.
    int totalQuantity() const;
};

/// A price for a quote request; amounts tax included in `currency`.
struct PodQuote {
    int quantity = 0;
    double printCost = 0;
    double shippingCost = 0;
    double tax = 0;
    double total = 0;
    QString currency = QStringLiteral("EUR");
    /// The service's whole answer, for service-specific members.
    Json raw = Json::object();
};

/// One priced shipping choice.
struct PodShippingOption {
    PodShippingLevel level = PodShippingLevel::mail;
    QString label;
    std::optional<double> price;
    QString currency = QStringLiteral("EUR");
    std::optional<int> etaMinDays;
    std::optional<int> etaMaxDays;

    /// "ca. 3 Tage", "3–5 Tage", or empty without any day count.
    QString etaLabel() const;
    bool operator==(const PodShippingOption&) const = default;
};

/// Everything needed to place one order.
struct PodOrderRequest {
    QString title;
    PrintProduct product;
    QString spineTitle;
    QString spineAuthor;
    QString spineTextColor;
    QString spineBackgroundColor;
    QList<PodLineItem> lineItems;
    QString interiorUrl;
    QString coverUrl;
    std::optional<QString> interiorMd5;
    std::optional<QString> coverMd5;
    std::optional<qint64> printableId;
    ShippingAddress address;
    int quantity = 1;
    PodShippingLevel shippingLevel = PodShippingLevel::mail;
    std::optional<QString> externalId;
    std::optional<QString> contactEmail;
};

#define BILVARO_POD_ORDER_STATUS(X)                                                                                  \
    X(created) X(paymentPending) X(inProduction) X(shipped) X(rejected) X(cancelled) X(unknown)
/// The state of an order, mapped from the service's own status name.
BILVARO_ENUM(PodOrderStatus, unknown, BILVARO_POD_ORDER_STATUS)
#undef BILVARO_POD_ORDER_STATUS

/// An order as the service reports it.
struct PodOrder {
    QString id;
    PodOrderStatus status = PodOrderStatus::unknown;
    QString statusName;
    /// Error, delay and information messages joined by " · ".
    QString statusMessage;
    /// Present only when above 0.
    std::optional<double> totalCost;
    std::optional<QString> currency;
    QStringList trackingUrls;
    QList<qint64> printableIds;
    std::optional<DateTime> arrivalMin;
    std::optional<DateTime> arrivalMax;
    std::optional<DateTime> productionDue;
    /// Minutes.
    std::optional<int> productionDelay;

    bool operator==(const PodOrder&) const = default;
};

/// The failure of a print-service operation: a German text shown unchanged
/// and, for an error answer of the service, its HTTP status.
class PodException : public UserError {
public:
    explicit PodException(const QString& message, std::optional<int> statusCode = std::nullopt);

    const QString& message() const { return userMessage(); }
    const std::optional<int>& statusCode() const { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};
