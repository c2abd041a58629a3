#pragma once

#include "models/pod_config.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>

/// The fields of a print order record that later news may set; an absent
/// member keeps the record's value.
struct PodOrderRecordChanges {
    std::optional<QString> statusLabel;
    std::optional<QStringList> trackingUrls;
    std::optional<QString> statusMessage;
    std::optional<double> totalCost;
    std::optional<QString> currency;
    std::optional<DateTime> productionDue;
    std::optional<DateTime> arrivalMin;
    std::optional<DateTime> arrivalMax;
};

/// The program's own memory of one print order.
struct PodOrderRecord {
    QString id;
    PodProviderKind provider = PodProviderKind::none;
    QString title;
    QString projectId;
    qint64 quantity = 1;
    DateTime createdAt = DateTime::fromMicrosecondsSinceEpoch(0);
    std::optional<double> totalCost;
    std::optional<QString> currency;
    QString statusLabel;
    QStringList trackingUrls;
    std::optional<qint64> printableId;
    std::optional<QString> packageId;
    std::optional<qint64> pageCount;
    std::optional<DateTime> arrivalMin;
    std::optional<DateTime> arrivalMax;
    QString statusMessage;
    std::optional<QString> fingerprint;
    std::optional<DateTime> productionDue;
    std::optional<double> paidAmount;
    std::optional<QString> paidCurrency;
    std::optional<QString> paymentId;

    /// The 21 members in their fixed order; absent values as null.
    Json toJson() const;
    /// Nullopt when a member has another JSON type than its field.
    static std::optional<PodOrderRecord> fromJson(const Json& object);
    /// The record with each given change applied; fields can be set this
    /// way, never cleared. Id, service and creation time always stay.
    PodOrderRecord copyWith(const PodOrderRecordChanges& changes) const;

    bool operator==(const PodOrderRecord&) const = default;
};
