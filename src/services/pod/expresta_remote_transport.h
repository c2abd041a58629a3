#pragma once

#include "services/pod/pod_models.h"
#include "utils/json.h"

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

class BackendClient;

/// The road to the print shop Expresta: every request goes to the backend
/// function "expresta", which holds the shop account's credentials, as one
/// JSON body whose "action" names the operation. Every failure is a
/// PodException with a German text.
class ExprestaTransport {
public:
    virtual ~ExprestaTransport() = default;

    /// A backend user is signed in.
    virtual bool isSignedIn() const = 0;
    /// {"action": "get", "path", "query" (when given)}; the answer unchanged.
    virtual QFuture<Json> get(const QString& path, const std::optional<Json>& query = std::nullopt) = 0;
    /// {"action": "post", "path", "data"}; the answer when it is an object, else {}.
    virtual QFuture<Json> post(const QString& path, const Json& data) = 0;
    /// {"action": "createOrder", "data"}; as post().
    virtual QFuture<Json> createOrder(const Json& data) = 0;
    /// {"action": "repeatOrder", "data"}; as post().
    virtual QFuture<Json> repeatOrder(const Json& data) = 0;
    /// {"action": "options", "product_id"}; as post().
    virtual QFuture<Json> productOptions(qint64 productId) = 0;
    /// {"action": "validate"}; a failure means the connection test failed.
    virtual QFuture<void> validate() = 0;
};

/// The Expresta road over the backend client's function invocation; it
/// translates error answers into German texts.
class SupabaseExprestaTransport final : public ExprestaTransport {
public:
    /// `websiteHost` is named in the missing-billing-data text; empty takes
    /// the deployment value.
    explicit SupabaseExprestaTransport(std::shared_ptr<BackendClient> backend, QString websiteHost = {});

    bool isSignedIn() const override;
    QFuture<Json> get(const QString& path, const std::optional<Json>& query = std::nullopt) override;
    QFuture<Json> post(const QString& path, const Json& data) override;
    QFuture<Json> createOrder(const Json& data) override;
    QFuture<Json> repeatOrder(const Json& data) override;
    QFuture<Json> productOptions(qint64 productId) override;
    QFuture<void> validate() override;

    /// The shop's own message in an answer ("msg", "message", "error",
    /// "detail"), with the three known ones rewritten; none when absent.
    static std::optional<QString> providerMessage(const Json& answer, const QString& websiteHost);
    /// The failure for an error status with the decoded answer.
    static PodException errorForStatus(int status, const Json& answer, const QString& websiteHost);

private:
    QFuture<Json> invoke(Json body);

    std::shared_ptr<BackendClient> m_backend;
    QString m_websiteHost;
};
