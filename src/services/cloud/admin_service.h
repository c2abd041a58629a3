/*
 * Declares the administration calls as an asynchronous interface and supplies an implementation
 * that answers without any backend. Every call returns a QFuture, so a caller handles a value or a
 * stored exception in the same way for both kinds of service. Results come as typed records, as
 * success flags, or as plain Json where no record type exists. The stand-by builds its answers
 * through one helper that wraps a value in a finished future, so nothing in it waits.
 */
#pragma once

#include "models/admin_records.h"
#include "models/mail_log.h"
#include "utils/json.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>

/// One central OpenAI key of the key list; the whole key never comes back.
struct OpenAiKeyInfo {
    QString id;
    QString label;
    bool active = false;
    QString keyTail;

    // Compares all four fields, so two lists of keys differ as soon as one label or active flag
    // changes.
    bool operator==(const OpenAiKeyInfo&) const = default;
};

/// The sent mails and whether the backend cut the list short.
using SentMailList = std::pair<QList<SentMail>, bool>;

/// The administration calls of the admin console and the monitoring and
/// mail screens. The backend decides who may call what; the client checks
/// no role. "ok flag" results are true only for an answer {"ok": true}.
class AdminService {
public:
    // Lets an owner delete an implementation through an AdminService pointer.
    virtual ~AdminService() = default;

    // Users and dashboard.
    virtual QFuture<AdminStats> stats() = 0;
    virtual QFuture<QList<UsageSeriesPoint>> usageSeries(int days) = 0;
    // An absent role is distinct from an empty string, so a caller without a role filter passes
    // std::nullopt.
    virtual QFuture<QList<AdminUserInfo>> listUsers(const QString& search, std::optional<QString> roleWireName,
                                                    const QString& sort, int limit, int offset) = 0;
    /// None on success, else a reason code.
    virtual QFuture<std::optional<QString>> createUser(const QString& email, const QString& password,
                                                       const QString& roleWireName) = 0;
    // Role, blocked and tester go together and none can be left out, so a caller changing one has
    // to pass the current values of the other two.
    virtual QFuture<bool> updateUser(const QString& userId, const QString& roleWireName, bool blocked,
                                     bool tester) = 0;
    virtual QFuture<QList<ImageUsageDay>> listImageUsage(const QString& userId) = 0;
    virtual QFuture<QList<ImageUsageDay>> listExportUsage(const QString& userId) = 0;

    // AI usage and pricing.
    virtual QFuture<AiUsageReport> aiUsageReport(int days) = 0;
    virtual QFuture<bool> setUsageThresholds(qint64 imagesPerDay, qint64 tokensPerDay) = 0;
    virtual QFuture<AiPricing> getAiPricing() = 0;
    virtual QFuture<bool> setAiPricing(double marginFactor, const QString& currency, double usdRate,
                                       bool rateAuto) = 0;

    // Monitoring and issues.
    virtual QFuture<AdminMonitoring> monitoring() = 0;
    virtual QFuture<QList<AuditEntry>> openIssues() = 0;
    virtual QFuture<bool> resolveAudit(const QString& issueId) = 0;

    // Print services and payment settings.
    virtual QFuture<QMap<QString, bool>> podActiveServices() = 0;
    virtual QFuture<bool> setPodServiceActive(const QString& service, bool active) = 0;
    // The four status calls return untyped Json. The stand-by answers with an object that has no
    // keys, so a reader has to cope with missing fields.
    virtual QFuture<Json> luluStatus() = 0;
    virtual QFuture<Json> exprestaStatus() = 0;
    virtual QFuture<Json> peechoStatus() = 0;
    virtual QFuture<Json> paypalStatus() = 0;
    // The optional arguments separate "not given" from an empty string or a margin of 0. The two
    // flags have no such state and need a real value in each call.
    virtual QFuture<bool> setLuluConfig(bool requirePayment, bool sandbox, std::optional<QString> clientKey,
                                        std::optional<QString> clientSecret, std::optional<double> marginPercent,
                                        std::optional<double> marginFixed) = 0;
    // Unlike setLuluConfig, this call and the next two take plain strings: an empty one is the
    // nearest a caller can come to leaving a credential out.
    virtual QFuture<bool> setExprestaConfig(const QString& email, const QString& password, bool sandbox) = 0;
    virtual QFuture<bool> setPeechoConfig(const QString& apiKey, const QString& secret, bool sandbox) = 0;
    // Both credential pairs are passed whatever `sandbox` says. The four strings share one type,
    // so swapped arguments still compile; keep the order sandbox id, sandbox secret, live id, live
    // secret.
    virtual QFuture<bool> setPaypalConfig(bool sandbox, const QString& sandboxClientId, const QString& sandboxSecret,
                                          const QString& liveClientId, const QString& liveSecret) = 0;
    /// Completes when the PayPal credentials work.
    virtual QFuture<void> testPaypal() = 0;
    virtual QFuture<QList<Json>> listPodOrders() = 0;

    // Central OpenAI keys.
    virtual QFuture<QList<OpenAiKeyInfo>> listOpenAiKeys() = 0;
    virtual QFuture<bool> addOpenAiKey(const QString& label, const QString& key, bool activate) = 0;
    // Takes the id of a key, not the key text, which the client does not get back from the list.
    virtual QFuture<bool> activateOpenAiKey(const QString& keyId) = 0;
    virtual QFuture<bool> deleteOpenAiKey(const QString& keyId) = 0;

    // Sent mails.
    virtual QFuture<SentMailList> listSentMails() = 0;
    virtual QFuture<Json> sentMailDetail(const QString& mailId) = 0;
};

/// The stand-by without a backend: empty answers, false for every ok flag,
/// "cloud_unavailable" for a new user, and the PayPal test fails.
class UnavailableAdminService final : public AdminService {
public:
    QFuture<AdminStats> stats() override { return ready(AdminStats{}); }
    QFuture<QList<UsageSeriesPoint>> usageSeries(int) override { return ready(QList<UsageSeriesPoint>()); }
    QFuture<QList<AdminUserInfo>> listUsers(const QString&, std::optional<QString>, const QString&, int,
                                            int) override
    {
        return ready(QList<AdminUserInfo>());
    }
    QFuture<std::optional<QString>> createUser(const QString&, const QString&, const QString&) override
    {
        // A present string means failure here, the reverse of the bool calls: an empty optional
        // would tell the caller that the user was created. The explicit optional type is needed
        // because ready() deduces its result type from the argument, and a bare QString would give
        // a QFuture<QString>.
        return ready(std::optional<QString>(QStringLiteral("cloud_unavailable")));
    }
    QFuture<bool> updateUser(const QString&, const QString&, bool, bool) override { return ready(false); }
    QFuture<QList<ImageUsageDay>> listImageUsage(const QString&) override { return ready(QList<ImageUsageDay>()); }
    QFuture<QList<ImageUsageDay>> listExportUsage(const QString&) override { return ready(QList<ImageUsageDay>()); }
    QFuture<AiUsageReport> aiUsageReport(int) override { return ready(AiUsageReport{}); }
    QFuture<bool> setUsageThresholds(qint64, qint64) override { return ready(false); }
    QFuture<AiPricing> getAiPricing() override { return ready(AiPricing{}); }
    QFuture<bool> setAiPricing(double, const QString&, double, bool) override { return ready(false); }
    QFuture<AdminMonitoring> monitoring() override { return ready(AdminMonitoring{}); }
    QFuture<QList<AuditEntry>> openIssues() override { return ready(QList<AuditEntry>()); }
    QFuture<bool> resolveAudit(const QString&) override { return ready(false); }
    QFuture<QMap<QString, bool>> podActiveServices() override { return ready(QMap<QString, bool>()); }
    QFuture<bool> setPodServiceActive(const QString&, bool) override { return ready(false); }
    // An empty object keeps the answer a JSON object, so looking up a field finds it missing
    // instead of meeting another JSON type.
    QFuture<Json> luluStatus() override { return ready(Json::object()); }
    QFuture<Json> exprestaStatus() override { return ready(Json::object()); }
    QFuture<Json> peechoStatus() override { return ready(Json::object()); }
    QFuture<Json> paypalStatus() override { return ready(Json::object()); }
    QFuture<bool> setLuluConfig(bool, bool, std::optional<QString>, std::optional<QString>, std::optional<double>,
                                std::optional<double>) override
    {
        return ready(false);
    }
    QFuture<bool> setExprestaConfig(const QString&, const QString&, bool) override { return ready(false); }
    QFuture<bool> setPeechoConfig(const QString&, const QString&, bool) override { return ready(false); }
    QFuture<bool> setPaypalConfig(bool, const QString&, const QString&, const QString&, const QString&) override
    {
        return ready(false);
    }
    QFuture<void> testPaypal() override
    {
        // A void future has no value that could say "failed", so the failure travels as an
        // exception. It is stored, not thrown here: the caller meets it when waiting on the future
        // or in an onFailed handler.
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(std::runtime_error("not_available")));
    }
    QFuture<QList<Json>> listPodOrders() override { return ready(QList<Json>()); }
    QFuture<QList<OpenAiKeyInfo>> listOpenAiKeys() override { return ready(QList<OpenAiKeyInfo>()); }
    QFuture<bool> addOpenAiKey(const QString&, const QString&, bool) override { return ready(false); }
    QFuture<bool> activateOpenAiKey(const QString&) override { return ready(false); }
    QFuture<bool> deleteOpenAiKey(const QString&) override { return ready(false); }
    // The false marks the empty list as complete, not cut short.
    QFuture<SentMailList> listSentMails() override { return ready(SentMailList{{}, false}); }
    QFuture<Json> sentMailDetail(const QString&) override { return ready(Json::object()); }

private:
    // Takes the value by copy and moves it into the future. The future is already finished on
    // return, so a continuation attached without a context runs at once in the attaching thread.
    template <class T>
    static QFuture<T> ready(T value)
    {
        return QtFuture::makeReadyFuture(std::move(value));
    }
};
