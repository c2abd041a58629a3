/*
 * Declares the backend-based implementation of the administration interface, whose public calls
 * return futures and leave the waiting to private coroutines. The private helpers differ in how
 * they read a reply, and only call and okCall accept secrets to mask. The object keeps nothing but
 * a reference to the backend client, so session and connection state belong to that client and
 * results are not cached here.
 */
#pragma once

#include "services/cloud/admin_service.h"
#include "utils/future_task.h"

#include <QStringList>

// A forward declaration is enough, as the class only holds a reference; users of this header do
// not pull in the client's header.
class BackendClient;

/// The administration calls over the backend's procedures and the edge
/// functions "admin-create-user", "paypal" and "mail-log", sent as the
/// signed-in user. Credentials handed to the setters travel only in the
/// request: an error text that echoes one has it masked.
class SupabaseAdminService final : public AdminService {
public:
    // Stores a reference without taking ownership: the client must outlive this service.
    explicit SupabaseAdminService(BackendClient& client) : m_client(client) {}

    QFuture<AdminStats> stats() override;
    QFuture<QList<UsageSeriesPoint>> usageSeries(int days) override;
    QFuture<QList<AdminUserInfo>> listUsers(const QString& search, std::optional<QString> roleWireName,
                                            const QString& sort, int limit, int offset) override;
    // An empty optional means the user was created; otherwise the text is a reason code such as
    // "not_deployed" or "create_failed".
    QFuture<std::optional<QString>> createUser(const QString& email, const QString& password,
                                               const QString& roleWireName) override;
    QFuture<bool> updateUser(const QString& userId, const QString& roleWireName, bool blocked, bool tester) override;
    QFuture<QList<ImageUsageDay>> listImageUsage(const QString& userId) override;
    QFuture<QList<ImageUsageDay>> listExportUsage(const QString& userId) override;

    QFuture<AiUsageReport> aiUsageReport(int days) override;
    QFuture<bool> setUsageThresholds(qint64 imagesPerDay, qint64 tokensPerDay) override;
    // Delivers default pricing when the backend cannot be asked, so it needs no error handling for
    // a failed request.
    QFuture<AiPricing> getAiPricing() override;
    QFuture<bool> setAiPricing(double marginFactor, const QString& currency, double usdRate, bool rateAuto) override;

    QFuture<AdminMonitoring> monitoring() override;
    QFuture<QList<AuditEntry>> openIssues() override;
    QFuture<bool> resolveAudit(const QString& issueId) override;

    QFuture<QMap<QString, bool>> podActiveServices() override;
    QFuture<bool> setPodServiceActive(const QString& service, bool active) override;
    QFuture<Json> luluStatus() override;
    QFuture<Json> exprestaStatus() override;
    QFuture<Json> peechoStatus() override;
    QFuture<Json> paypalStatus() override;
    // Optional arguments let a caller leave a setting out, which is different from passing zero as
    // a margin.
    QFuture<bool> setLuluConfig(bool requirePayment, bool sandbox, std::optional<QString> clientKey,
                                std::optional<QString> clientSecret, std::optional<double> marginPercent,
                                std::optional<double> marginFixed) override;
    QFuture<bool> setExprestaConfig(const QString& email, const QString& password, bool sandbox) override;
    QFuture<bool> setPeechoConfig(const QString& apiKey, const QString& secret, bool sandbox) override;
    QFuture<bool> setPaypalConfig(bool sandbox, const QString& sandboxClientId, const QString& sandboxSecret,
                                  const QString& liveClientId, const QString& liveSecret) override;
    QFuture<void> testPaypal() override;
    QFuture<QList<Json>> listPodOrders() override;

    QFuture<QList<OpenAiKeyInfo>> listOpenAiKeys() override;
    QFuture<bool> addOpenAiKey(const QString& label, const QString& key, bool activate) override;
    QFuture<bool> activateOpenAiKey(const QString& keyId) override;
    QFuture<bool> deleteOpenAiKey(const QString& keyId) override;

    QFuture<SentMailList> listSentMails() override;
    QFuture<Json> sentMailDetail(const QString& mailId) override;

private:
    // The coroutines take their arguments by value because they are suspended while waiting; a
    // reference to a caller's temporary would dangle by the time they resume.
    FutureTask<Json> call(QString procedure, Json params, QStringList secrets = {});
    // A new setter that sends a credential must also name it in secrets; the default empty list
    // turns masking off.
    FutureTask<bool> okCall(QString procedure, Json params, QStringList secrets = {});
    FutureTask<QList<Json>> rowCall(QString procedure, Json params);
    FutureTask<Json> objectCall(QString procedure, Json params);
    /// The edge-function reading of "paypal" validate and "mail-log".
    FutureTask<Json> functionCall(QString function, Json body);
    // Does the waiting for createUser, which is no coroutine itself and builds the body before its
    // reference arguments can expire.
    FutureTask<std::optional<QString>> create(Json body);
    FutureTask<AiPricing> pricing();

    BackendClient& m_client;
};
