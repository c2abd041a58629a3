#pragma once

#include "models/model_json_error.h"
#include "models/user_profile.h"
#include "utils/date_time.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <optional>

// Records of the admin console and the AI display pricing, read leniently
// from the backend's answers: a missing value takes its default.

/// Dashboard counters (procedure admin_stats).
struct AdminStats {
    qint64 usersTotal = 0;
    qint64 images30d = 0;
    qint64 images24h = 0;
    qint64 exports30d = 0;
    qint64 newUsers30d = 0;
    qint64 audit24h = 0;
    qint64 printsTotal = 0;
    qint64 issuesOpen = 0;

    static AdminStats fromJson(const Json& object);
    bool operator==(const AdminStats&) const = default;
};

/// One row of the user list (procedure admin_list_users).
struct AdminUserInfo {
    QString userId;
    QString email;
    UserRole role = UserRole::autor;
    qint64 imageQuotaUsed = 0;
    qint64 exportQuotaUsed = 0;
    qint64 aiTokensUsed = 0;
    qint64 storageQuotaMb = 0;
    qint64 storageUsedMb = 0;
    bool blocked = false;
    bool tester = false;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> lastSignInAt;

    static AdminUserInfo fromJson(const Json& object);
    bool operator==(const AdminUserInfo&) const = default;
};

/// One open case of the audit log (procedure admin_open_issues).
struct AuditEntry {
    QString id;
    QString action;
    std::optional<QString> actorEmail;
    std::optional<QString> targetEmail;
    /// Always an object.
    Json detail = Json::object();
    std::optional<DateTime> at;

    static AuditEntry fromJson(const Json& object);
    /// German text for known action codes, else the code itself.
    QString actionLabel() const;
    bool operator==(const AuditEntry&) const = default;
};

/// Server metrics (procedure admin_monitoring), kept as the whole answer.
struct AdminMonitoring {
    Json raw = Json::object();

    static AdminMonitoring fromJson(const Json& object);
    /// The object under a top-level key, or an empty object.
    Json section(const char* key) const;
    std::optional<DateTime> generatedAt() const;

    /// The object under `key` of `object`, or an empty object.
    static Json map(const Json& object, const char* key);
    /// The object elements of the array under `key`; empty when it is no array.
    static QList<Json> list(const Json& object, const char* key);
    /// The number under `key`, a number written as text parsed, else 0.
    static double num(const Json& object, const char* key);
};

/// One user of the AI usage report.
struct AiConsumer {
    QString email;
    qint64 imagesWindow = 0;
    qint64 imagesToday = 0;
    qint64 tokensWindow = 0;
    qint64 tokensToday = 0;
    double imagesAvg = 0;
    qint64 tokensAvg = 0;
    bool anomaly = false;
    bool overThreshold = false;

    static AiConsumer fromJson(const Json& object);
    bool operator==(const AiConsumer&) const = default;
};

/// AI consumption per user (procedure admin_ai_usage_report).
struct AiUsageReport {
    qint64 days = 14;
    qint64 imageThreshold = 0;
    qint64 tokenThreshold = 0;
    QList<AiConsumer> rows;

    static AiUsageReport fromJson(const Json& object);
    bool operator==(const AiUsageReport&) const = default;
};

/// One day of the usage chart (procedure admin_usage_series).
struct UsageSeriesPoint {
    /// The epoch (local time) when missing or unreadable.
    DateTime day;
    qint64 images = 0;
    qint64 exports = 0;
    qint64 newUsers = 0;

    static UsageSeriesPoint fromJson(const Json& object);
    bool operator==(const UsageSeriesPoint&) const = default;
};

/// One day of a user's image or export history.
struct ImageUsageDay {
    DateTime day;
    qint64 count = 0;

    static ImageUsageDay fromJson(const Json& object);
    bool operator==(const ImageUsageDay&) const = default;
};

/// How AI costs (in US dollars) are shown to users.
struct AiPricing {
    double marginFactor = 1.0;
    /// ISO currency code.
    QString currency = QStringLiteral("EUR");
    /// Units of the currency per US dollar.
    double usdRate = 1.0;
    /// The rate is to be replaced by the day's exchange rate.
    bool rateAuto = false;

    static AiPricing fromJson(const Json& object);
    /// "0,0221 €": two decimals from 1 on, four below, decimal comma, symbol.
    QString format(double usd) const;
    AiPricing copyWith(double newUsdRate) const;
    bool operator==(const AiPricing&) const = default;
};
