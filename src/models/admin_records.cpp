/*
 * Builds the admin console's records from the backend's JSON and formats AI costs for display.
 * Each fromJson reads its fields by key through the shared jsonread helpers, while lists keep
 * their object elements and skip the rest. The monitoring answer is the exception: it is stored
 * whole, and its sections, lists and numbers are picked out on demand by static helpers that also
 * work on nested objects. Pricing is read once and then applied to each dollar amount.
 */
#include "models/admin_records.h"
#include "models/json_read.h"

#include <cmath>

using namespace jsonread;

namespace {

// The false asks for local time rather than UTC. Points without a readable day all land on the
// epoch.
DateTime dayOrEpoch(const Json& o, const char* key)
{
    return dateTime(o, key).value_or(DateTime::fromMicrosecondsSinceEpoch(0, false));
}

double positiveOr(const Json& o, const char* key, double fallback)
{
    const Json* v = member(o, key);
    if (!v || !v->is_number())
        return fallback;
    const double d = v->get<double>();
    // Zero, negative numbers and NaN fail this comparison and give the fallback. The results are
    // factors in AiPricing::format, where a zero would show every cost as nothing.
    return d > 0 ? d : fallback;
}

} // namespace

AdminStats AdminStats::fromJson(const Json& o)
{
    // Filled by position, and all fields have the same type, so a swapped pair would compile and
    // show wrong counters. Keep this order equal to the struct's.
    return {integer(o, "users_total"),   integer(o, "images_30d"), integer(o, "images_24h"),
            integer(o, "exports_30d"),   integer(o, "new_users_30d"), integer(o, "audit_24h"),
            integer(o, "prints_total"),  integer(o, "issues_open")};
}

AdminUserInfo AdminUserInfo::fromJson(const Json& o)
{
    AdminUserInfo u;
    u.userId = text(o, "user_id");
    u.email = text(o, "email");
    const Json* role = member(o, "role");
    // A missing role reaches userRoleFromWire as nullopt, which leaves the choice of a default to
    // that one function.
    u.role = userRoleFromWire(role ? json::asString(*role) : std::nullopt);
    u.imageQuotaUsed = lenientInteger(o, "image_quota_used");
    u.exportQuotaUsed = lenientInteger(o, "export_quota_used");
    u.aiTokensUsed = lenientInteger(o, "ai_tokens_used");
    u.storageQuotaMb = lenientInteger(o, "storage_quota_mb");
    u.storageUsedMb = lenientInteger(o, "storage_used_mb");
    u.blocked = flag(o, "blocked", false);
    u.tester = flag(o, "tester", false);
    u.createdAt = dateTime(o, "created_at");
    u.lastSignInAt = dateTime(o, "last_sign_in_at");
    return u;
}

AuditEntry AuditEntry::fromJson(const Json& o)
{
    AuditEntry e;
    e.id = text(o, "id");
    e.action = text(o, "action");
    e.actorEmail = optionalText(o, "actor_email");
    e.targetEmail = optionalText(o, "target_email");
    // Anything but an object leaves the empty object from the field's initialiser, so readers of
    // detail need no type check.
    if (const Json* detail = member(o, "detail"); detail && detail->is_object())
        e.detail = *detail;
    e.at = dateTime(o, "at");
    return e;
}

QString AuditEntry::actionLabel() const
{
    if (action == QLatin1String("pod_order_stuck"))
        return QStringLiteral("Druckauftrag hängt");
    return action;
}

AdminMonitoring AdminMonitoring::fromJson(const Json& object)
{
    // A non-object answer is replaced by an empty object, which makes later lookups report missing
    // keys.
    return {object.is_object() ? object : Json::object()};
}

Json AdminMonitoring::section(const char* key) const { return map(raw, key); }

std::optional<DateTime> AdminMonitoring::generatedAt() const
{
    const Json* v = member(raw, "generated_at");
    // A missing key is parsed as the text "null", which is no ISO 8601 date, so it ends like an
    // unreadable one.
    return DateTime::parseIso8601(v ? textForm(*v) : QStringLiteral("null"));
}

Json AdminMonitoring::map(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    return v && v->is_object() ? *v : Json::object();
}

QList<Json> AdminMonitoring::list(const Json& object, const char* key)
{
    QList<Json> out;
    const Json* v = member(object, key);
    if (!v || !v->is_array())
        return out;
    for (const Json& element : *v) {
        if (element.is_object())
            out << element;
    }
    return out;
}

double AdminMonitoring::num(const Json& object, const char* key)
{
    const Json* v = member(object, key);
    if (v && v->is_number())
        return v->get<double>();
    if (!v)
        return 0;
    bool ok = false;
    const double parsed = textForm(*v).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0;
}

AiConsumer AiConsumer::fromJson(const Json& o)
{
    // The user id is checked for its type but not kept.
    optionalText(o, "user_id");
    // Filled by position: the order must follow the fields of AiConsumer.
    return {text(o, "email"),
            integer(o, "images_window"),
            integer(o, "images_today"),
            integer(o, "tokens_window"),
            integer(o, "tokens_today"),
            real(o, "images_avg", 0),
            integer(o, "tokens_avg"),
            isTrue(o, "anomaly"),
            isTrue(o, "over_threshold")};
}

AiUsageReport AiUsageReport::fromJson(const Json& o)
{
    AiUsageReport r;
    // 14 repeats the default of the field in the struct; change both together.
    r.days = integer(o, "days", 14);
    r.imageThreshold = integer(o, "image_threshold");
    r.tokenThreshold = integer(o, "token_threshold");
    if (const Json* rows = member(o, "rows"); rows && rows->is_array()) {
        for (const Json& row : *rows) {
            if (row.is_object())
                r.rows << AiConsumer::fromJson(row);
        }
    }
    return r;
}

UsageSeriesPoint UsageSeriesPoint::fromJson(const Json& o)
{
    return {dayOrEpoch(o, "day"), integer(o, "images"), integer(o, "exports"), integer(o, "new_users")};
}

ImageUsageDay ImageUsageDay::fromJson(const Json& o) { return {dayOrEpoch(o, "day"), integer(o, "count")}; }

AiPricing AiPricing::fromJson(const Json& o)
{
    AiPricing p;
    p.marginFactor = positiveOr(o, "margin_factor", 1.0);
    const Json* currency = member(o, "currency");
    const QString code = currency && currency->is_string() ? textForm(*currency).trimmed() : QString();
    // A missing, non-text or blank currency becomes EUR.
    p.currency = code.isEmpty() ? QStringLiteral("EUR") : code;
    p.usdRate = positiveOr(o, "usd_rate", 1.0);
    p.rateAuto = isTrue(o, "rate_auto");
    return p;
}

QString AiPricing::format(double usd) const
{
    // A cost of 0.017 dollars with margin 1.3 and rate 1 gives 0.0221, shown as "0,0221 €"; 1.5
    // dollars with margin 2 and rate 0.9 gives 2.7, shown as "2,70 €".
    const double value = usd * marginFactor * usdRate;
    // The absolute value makes negative amounts follow the same rule.
    const int decimals = std::fabs(value) >= 1 ? 2 : 4;
    const QString number = QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
    // fromJson trims the code but keeps its case, so "eur" finds its symbol only through this
    // step. Codes without a symbol below are printed themselves, as in "2,70 CHF".
    const QString code = currency.toUpper();
    QString symbol = code;
    if (code == QLatin1String("EUR"))
        symbol = QStringLiteral("€");
    else if (code == QLatin1String("USD"))
        symbol = QStringLiteral("$");
    else if (code == QLatin1String("GBP"))
        symbol = QStringLiteral("£");
    else if (code == QLatin1String("JPY"))
        symbol = QStringLiteral("¥");
    return number + QLatin1Char(' ') + symbol;
}

// Replaces the rate alone; rateAuto stays set, so the copy can be given a newer rate later.
AiPricing AiPricing::copyWith(double newUsdRate) const
{
    AiPricing copy = *this;
    copy.usdRate = newUsdRate;
    return copy;
}
