/*
 * Translates between the backend's JSON, the answers of the print services and the stored order
 * records, and holds the rules for comparing order states. The JSON helpers at the top read
 * members leniently: an absent or wrongly typed one becomes an empty value instead of an
 * exception, so one bad field does not cost the whole row. The two row readers build on them and
 * drop only entries they cannot identify or, for statuses, label. The state rules work on plain
 * label text, because labels come from different sources. Everything here computes from its
 * arguments and keeps no mutable state.
 */
#include "services/pod/pod_bookkeeping.h"

#include <array>

namespace {

// Shared by statusRank() and isBeforeProduction(), so " shipped " and "SHIPPED" count as the same
// state in both.
QString normalizedState(const QString& label)
{
    return label.trimmed().toUpper();
}

/// The text of a JSON member, empty when it is absent or not a text.
QString bookkeepingText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

/// Any JSON value as text: texts as they are, numbers and the rest in JSON form.
QString bookkeepingTextOf(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    // An order id sent as the number 4711 becomes "4711", so numeric and textual ids end up as the
    // same key.
    return QString::fromStdString(value.dump());
}

// Elements that are not texts are kept in converted form, a null as an empty text, so the list has
// as many entries as the array.
QStringList bookkeepingTexts(const Json& object, const char* key)
{
    QStringList out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    for (const Json& element : *it)
        out.append(bookkeepingTextOf(element));
    return out;
}

std::optional<DateTime> bookkeepingDate(const Json& object, const char* key)
{
    const QString text = bookkeepingText(object, key);
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parseIso8601(text);
}

} // namespace

namespace podkind {

QString wire(PodProviderKind kind)
{
    // This spelling is what fromWire() reads back. Changing it would leave already stored names
    // unreadable, and they would then load as `none`.
    return enumName(kind);
}

QString label(PodProviderKind kind)
{
    switch (kind) {
    case PodProviderKind::none:
        return QStringLiteral("Kein Dienst");
    case PodProviderKind::lulu:
        return QStringLiteral("Lulu");
    case PodProviderKind::expresta:
        return QStringLiteral("Expresta");
    case PodProviderKind::epubli:
        return QStringLiteral("epubli");
    case PodProviderKind::peecho:
        return QStringLiteral("Peecho");
    }
    return {};
}

PodProviderKind fromWire(const QString& text)
{
    return enumFromName<PodProviderKind>(text);
}

bool isManaged(PodProviderKind kind)
{
    return kind == PodProviderKind::lulu || kind == PodProviderKind::expresta || kind == PodProviderKind::peecho;
}

} // namespace podkind

namespace podorders {

// Ranks let two labels be compared by progress: "IN_PRODUCTION" (6) lies before "SHIPPED" (7). The
// ends share 9, above every running state, and an unknown label gets 0, below all known ones.
int statusRank(const QString& label)
{
    static const std::array<std::pair<const char*, int>, 11> ranks{{
        {"CREATED", 1},
        {"UNPAID", 2},
        {"PAYMENT_IN_PROGRESS", 3},
        {"PRODUCTION_DELAYED", 4},
        {"PRODUCTION_READY", 5},
        {"IN_PRODUCTION", 6},
        {"SHIPPED", 7},
        {"DELIVERED", 8},
        {"CANCELED", 9},
        {"CANCELLED", 9},
        {"REJECTED", 9},
    }};
    const QString state = normalizedState(label);
    if (state == QLatin1String("ERROR"))
        return 9;
    for (const auto& [name, rank] : ranks) {
        if (state == QLatin1String(name))
            return rank;
    }
    return 0;
}

// Searches for parts of words rather than whole states, since labels may be German or free text.
// "cancel" therefore covers both "CANCELED" and "CANCELLED", and "Paket zugestellt" counts as
// well.
bool isFinalStatus(const QString& label)
{
    static const std::array<const char*, 9> words{"versandt",  "shipped",   "delivered", "zugestellt", "storniert",
                                                  "cancel",    "abgelehnt", "rejected",  "geliefert"};
    const QString lower = label.toLower();
    for (const char* word : words) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// These are the states ranked 1 to 4 in statusRank(); "PRODUCTION_READY" (5) is already outside.
// An unknown or empty label answers false.
bool isBeforeProduction(const QString& label)
{
    const QString state = normalizedState(label);
    return state == QLatin1String("CREATED") || state == QLatin1String("UNPAID")
           || state == QLatin1String("PAYMENT_IN_PROGRESS") || state == QLatin1String("PRODUCTION_DELAYED");
}

QMap<QString, ServerOrderStatus> serverStatusesFromJson(const Json& answer)
{
    QMap<QString, ServerOrderStatus> out;
    if (!answer.is_array())
        return out;
    for (const Json& element : answer) {
        if (!element.is_object())
            continue;
        const auto idIt = element.find("provider_order_id");
        const QString id = idIt == element.end() ? QString() : bookkeepingTextOf(*idIt);
        ServerOrderStatus status;
        status.label = bookkeepingText(element, "status_label").trimmed();
        // An entry without an id cannot be assigned to an order, and one without a label says
        // nothing about its state. The label is trimmed beforehand, so one of blanks alone is
        // dropped too.
        if (id.isEmpty() || status.label.isEmpty())
            continue;
        status.message = bookkeepingText(element, "status_message").trimmed();
        status.tracking = bookkeepingTexts(element, "tracking_urls");
        status.etaMin = bookkeepingDate(element, "eta_min");
        status.etaMax = bookkeepingDate(element, "eta_max");
        // If an id occurs twice in the answer, the later entry replaces the earlier one.
        out.insert(id, std::move(status));
    }
    return out;
}

std::optional<PodOrderRecord> recordFromServerRow(const Json& row, const DateTime& now)
{
    if (!row.is_object())
        return std::nullopt;
    const auto idIt = row.find("provider_order_id");
    const QString id = idIt == row.end() ? QString() : bookkeepingTextOf(*idIt);
    if (id.isEmpty())
        return std::nullopt;
    PodOrderRecord r;
    r.id = id;
    r.provider = podkind::fromWire(bookkeepingText(row, "provider"));
    r.title = bookkeepingText(row, "title");
    const auto quantity = row.find("quantity");
    // Reads through double, so 3 and 3.0 both give 3, and a fraction is cut off: 2.7 gives 2. A
    // missing or non-numeric quantity counts as one copy.
    r.quantity = quantity != row.end() && quantity->is_number() ? static_cast<qint64>(quantity->get<double>()) : 1;
    const auto created = bookkeepingDate(row, "created_at");
    // Record times are converted to local time, unlike the dates in serverStatusesFromJson(),
    // which stay as parsed.
    r.createdAt = created ? created->toLocal() : now.toLocal();
    r.statusLabel = bookkeepingText(row, "status");
    r.trackingUrls = bookkeepingTexts(row, "tracking_urls");
    if (const auto min = bookkeepingDate(row, "eta_min"))
        r.arrivalMin = min->toLocal();
    if (const auto max = bookkeepingDate(row, "eta_max"))
        r.arrivalMax = max->toLocal();
    r.statusMessage = bookkeepingText(row, "status_message");
    return r;
}

// Compares the calendar fields as each value holds them, without converting time zones, so both
// dates should be in the same zone. Two missing dates are not the same day.
bool sameDay(const std::optional<DateTime>& a, const std::optional<DateTime>& b)
{
    return a && b && a->year() == b->year() && a->month() == b->month() && a->day() == b->day();
}

QString statusLabelOf(const PodOrder& order)
{
    return order.statusName.isEmpty() ? enumName(order.status) : order.statusName;
}

// The order's own service is named first and the active one second; swapping the arguments would
// send the user to the wrong service.
QString kindMismatchMessage(PodProviderKind orderKind, PodProviderKind activeKind, bool cancel)
{
    return QStringLiteral("Dieser Auftrag gehört zum Dienst „") + podkind::label(orderKind)
           + QStringLiteral("\", aktiv ist aber „") + podkind::label(activeKind)
           + (cancel ? QStringLiteral("\". Zum Stornieren diesen Dienst wieder auswählen.")
                     : QStringLiteral("\". Zum Aktualisieren diesen Dienst wieder auswählen."));
}

// Tracking links and message are set only when the order brings some, so an answer without them
// leaves these changes unset. The label is always set, and costs, currency and dates are passed on
// as the order has them.
PodOrderRecordChanges changesFromOrder(const PodOrder& order)
{
    PodOrderRecordChanges changes;
    changes.statusLabel = statusLabelOf(order);
    if (!order.trackingUrls.isEmpty())
        changes.trackingUrls = order.trackingUrls;
    if (!order.statusMessage.isEmpty())
        changes.statusMessage = order.statusMessage;
    changes.totalCost = order.totalCost;
    changes.currency = order.currency;
    changes.productionDue = order.productionDue;
    changes.arrivalMin = order.arrivalMin;
    changes.arrivalMax = order.arrivalMax;
    return changes;
}

Json dayText(const std::optional<DateTime>& date)
{
    if (!date)
        return nullptr;
    // The first ten characters of the ISO text are the date: "2024-05-07T10:30:00" becomes
    // "2024-05-07". The day is that of the value's own zone, as no conversion happens here.
    return date->toIso8601().left(10).toStdString();
}

} // namespace podorders
