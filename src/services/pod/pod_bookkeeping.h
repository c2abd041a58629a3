#pragma once

#include "models/pod_config.h"
#include "services/pod/pod_models.h"
#include "models/pod_order_record.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

/// The print services by their stored name and display name.
namespace podkind {
/// The name in stored JSON, in the backend's order table and in backend calls.
QString wire(PodProviderKind kind);
/// "Kein Dienst", "Lulu", "Expresta", "epubli", "Peecho".
QString label(PodProviderKind kind);
/// The kind whose wire name equals the text; `none` otherwise.
PodProviderKind fromWire(const QString& text);
/// Lulu, Expresta and Peecho: credentials, sandbox, margins and payment rule
/// live in the backend.
bool isManaged(PodProviderKind kind);
} // namespace podkind

/// The rules by which stored print orders are followed: the order of states
/// in an order's life, which labels end it, and how the backend's answers
/// read. States compare as trimmed, upper-cased texts.
namespace podorders {

/// 1 "CREATED" … 8 "DELIVERED", 9 for the four ends ("CANCELED", "CANCELLED",
/// "REJECTED", "ERROR"), 0 for anything else.
int statusRank(const QString& label);
/// The lower-cased label names a shipment, delivery, cancel or rejection.
bool isFinalStatus(const QString& label);
/// "CREATED", "UNPAID", "PAYMENT_IN_PROGRESS" or "PRODUCTION_DELAYED".
bool isBeforeProduction(const QString& label);

/// What the backend knows of one order.
struct ServerOrderStatus {
    QString label;
    QString message;
    QStringList tracking;
    std::optional<DateTime> etaMin;
    std::optional<DateTime> etaMax;

    bool operator==(const ServerOrderStatus&) const = default;
};

/// The answer of "pod_order_statuses" by order id; elements that are not
/// objects or lack an id or a label are left out.
QMap<QString, ServerOrderStatus> serverStatusesFromJson(const Json& answer);

/// One row of the backend table "pod_orders" as a stored record; none for a
/// row without an order id. `now` stands in for a missing creation time.
std::optional<PodOrderRecord> recordFromServerRow(const Json& row, const DateTime& now);

/// Both dates are present and fall on the same calendar day.
bool sameDay(const std::optional<DateTime>& a, const std::optional<DateTime>& b);

/// The label an order answer gives a record: its own status name, else its
/// state's name.
QString statusLabelOf(const PodOrder& order);

/// "Dieser Auftrag gehört zum Dienst „Lulu", aktiv ist aber „Expresta". Zum
/// Aktualisieren …" (`cancel`: "Zum Stornieren …").
QString kindMismatchMessage(PodProviderKind orderKind, PodProviderKind activeKind, bool cancel);

/// What an order answer of the service teaches about a record: its label,
/// tracking and message when given, costs and dates where the order has them.
PodOrderRecordChanges changesFromOrder(const PodOrder& order);

/// The year-month-day text of an arrival date for the backend, or null.
Json dayText(const std::optional<DateTime>& date);

} // namespace podorders
