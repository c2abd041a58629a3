/*
 * Turns a print order record into a JSON object and back, and merges later news into an existing
 * record. Writing and reading share the same key strings, so a key changed on one side alone stops
 * that value from surviving a round trip. Reading either yields a whole record or nothing, while
 * merging works on a copy and leaves the source record untouched.
 */
#include "models/pod_order_record.h"

#include "models/pod_json.h"

namespace {

// Keeps absent and empty apart: nullopt becomes null, while a present empty string becomes "".
Json text(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json date(const std::optional<DateTime>& value)
{
    return value ? Json(value->toIso8601().toStdString()) : Json(nullptr);
}

// A template because it serves both double and qint64 fields; an id or page count thus stays an
// integer in the JSON instead of passing through double.
template <class T>
Json optionalNumber(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json PodOrderRecord::toJson() const
{
    // Starts as an explicit array so that a record without tracking links writes [] and not null.
    Json tracking = Json::array();
    for (const auto& url : trackingUrls)
        tracking.push_back(url.toStdString());
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["provider"] = enumName(provider).toStdString();
    out["title"] = title.toStdString();
    out["project_id"] = projectId.toStdString();
    out["quantity"] = quantity;
    out["created_at"] = createdAt.toIso8601().toStdString();
    out["total_cost"] = optionalNumber(totalCost);
    out["currency"] = text(currency);
    out["status_label"] = statusLabel.toStdString();
    out["tracking_urls"] = tracking;
    out["printable_id"] = optionalNumber(printableId);
    out["package_id"] = text(packageId);
    out["page_count"] = optionalNumber(pageCount);
    out["arrival_min"] = date(arrivalMin);
    out["arrival_max"] = date(arrivalMax);
    out["status_message"] = statusMessage.toStdString();
    out["fingerprint"] = text(fingerprint);
    out["production_due"] = date(productionDue);
    out["paid_amount"] = optionalNumber(paidAmount);
    out["paid_currency"] = text(paidCurrency);
    out["payment_id"] = text(paymentId);
    return out;
}

std::optional<PodOrderRecord> PodOrderRecord::fromJson(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    // The typed readers signal a mismatch by throwing, so one wrong member discards the
    // half-filled record as a whole. Exceptions other than WrongType pass through to the caller.
    try {
        using namespace podjson;
        PodOrderRecord r;
        r.id = podjson::optionalText(object, "id").value_or(QString());
        r.provider = enumFromName<PodProviderKind>(podjson::optionalText(object, "provider"));
        r.title = podjson::optionalText(object, "title").value_or(QString());
        r.projectId = podjson::optionalText(object, "project_id").value_or(QString());
        // The fallbacks here and for the creation time equal the struct's own member defaults. A
        // stored quantity of 0 is a present value and stays 0.
        r.quantity = optionalInteger(object, "quantity").value_or(1);
        r.createdAt = optionalDate(object, "created_at").value_or(DateTime::fromMicrosecondsSinceEpoch(0));
        r.totalCost = optionalReal(object, "total_cost");
        r.currency = podjson::optionalText(object, "currency");
        r.statusLabel = podjson::optionalText(object, "status_label").value_or(QString());
        r.trackingUrls = podjson::optionalTextList(object, "tracking_urls").value_or(QStringList());
        r.printableId = optionalInteger(object, "printable_id");
        r.packageId = podjson::optionalText(object, "package_id");
        r.pageCount = optionalInteger(object, "page_count");
        r.arrivalMin = optionalDate(object, "arrival_min");
        r.arrivalMax = optionalDate(object, "arrival_max");
        r.statusMessage = podjson::optionalText(object, "status_message").value_or(QString());
        r.fingerprint = podjson::optionalText(object, "fingerprint");
        r.productionDue = optionalDate(object, "production_due");
        r.paidAmount = optionalReal(object, "paid_amount");
        r.paidCurrency = podjson::optionalText(object, "paid_currency");
        r.paymentId = podjson::optionalText(object, "payment_id");
        return r;
    } catch (const podjson::WrongType&) {
        return std::nullopt;
    }
}

PodOrderRecord PodOrderRecord::copyWith(const PodOrderRecordChanges& changes) const
{
    PodOrderRecord r = *this;
    // The test is for presence, not content: a given empty text overwrites the old label.
    if (changes.statusLabel)
        r.statusLabel = *changes.statusLabel;
    // Replaces the whole list; links already in the record are kept only if the given list repeats
    // them.
    if (changes.trackingUrls)
        r.trackingUrls = *changes.trackingUrls;
    if (changes.statusMessage)
        r.statusMessage = *changes.statusMessage;
    // Cost and currency are merged independently, so a change with only a new cost keeps the old
    // currency.
    if (changes.totalCost)
        r.totalCost = changes.totalCost;
    if (changes.currency)
        r.currency = changes.currency;
    if (changes.productionDue)
        r.productionDue = changes.productionDue;
    if (changes.arrivalMin)
        r.arrivalMin = changes.arrivalMin;
    if (changes.arrivalMax)
        r.arrivalMax = changes.arrivalMax;
    return r;
}
