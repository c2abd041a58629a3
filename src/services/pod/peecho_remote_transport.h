#pragma once

#include "services/pod/pod_models.h"
#include "utils/json.h"

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

class BackendClient;

/// The road to the print platform Peecho: every request goes to the backend
/// function "peecho", which holds the account's keys, as {"action", "data"}.
/// Every failure is a PodException with a German text.
class PeechoTransport {
public:
    virtual ~PeechoTransport() = default;

    /// A backend user is signed in.
    virtual bool isSignedIn() const = 0;
    /// The function's answer unchanged (any JSON).
    virtual QFuture<Json> call(const QString& action, const Json& data = Json::object()) = 0;
};

/// The Peecho road over the backend client's function invocation; Peecho's
/// custom error codes become German texts.
class SupabasePeechoTransport final : public PeechoTransport {
public:
    explicit SupabasePeechoTransport(std::shared_ptr<BackendClient> backend);

    bool isSignedIn() const override;
    QFuture<Json> call(const QString& action, const Json& data = Json::object()) override;

    /// The translation of "custom_code" and the detail ("details", "message",
    /// "msg", "error"), "translation (detail)" when both exist; none without either.
    static std::optional<QString> providerMessage(const Json& answer);
    /// The failure for an error status with the decoded answer.
    static PodException errorForStatus(int status, const Json& answer);

private:
    std::shared_ptr<BackendClient> m_backend;
};
