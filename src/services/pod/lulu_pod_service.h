#pragma once

#include "models/pod_config.h"
#include "services/pod/pod_service.h"
#include "utils/json.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BackendClient;
class QNetworkAccessManager;
class TimerSource;
struct LuluServiceCore;

/// One answer of the print API, by either road: HTTP status and the answer
/// object (empty when there was none).
struct LuluResponse {
    int statusCode = 0;
    Json json = Json::object();
};

/// The road through the backend function "lulu", which holds the print
/// service's credentials: each request travels in an envelope.
class SupabaseLuluTransport {
public:
    explicit SupabaseLuluTransport(std::shared_ptr<BackendClient> backend);

    /// A backend user is signed in.
    bool isConfigured() const;
    /// {"action": "request", "method", "path", "body" (when given)}. A
    /// function error whose body is an object counts as the print API's
    /// answer with that status; any other failure is a connection failure.
    QFuture<LuluResponse> send(const QString& method, const QString& path, const std::optional<Json>& body);
    /// {"action": "validate"}; the answer is not read.
    QFuture<void> validate();

    /// "Zum Drucken bitte zuerst in der Cloud anmelden (…)."
    static QString signInMessage();

private:
    std::shared_ptr<BackendClient> m_backend;
};

/// The state of one print-file check.
struct LuluValidation {
    qint64 id = 0;
    /// Upper-cased; empty when absent.
    QString status;
    QStringList errors;
    std::optional<int> pageCount;

    bool isPending() const;
    bool isValid() const;
    bool isValidatedOnly() const;
    bool operator==(const LuluValidation&) const = default;
};

/// The wrap cover size the print service expects, in millimetres.
struct LuluCoverGeometry {
    double coverWidthMm = 0;
    double coverHeightMm = 0;
    double trimWidthMm = 0;
    double trimHeightMm = 0;

    /// The bleed on each edge, 0 … 100.
    double allowanceMm() const;
    /// 0 … 200.
    double spineMm() const;
    /// A bleed of at least 3.165 mm and widths that add up.
    bool isPlausible() const;
};

/// Where the print API and the webhook receiver are (deployment values).
struct LuluEndpoints {
    QUrl sandboxBaseUrl;
    QUrl liveBaseUrl;
    /// "<default backend URL>/functions/v1/lulu-webhook"; empty without a backend URL.
    QString webhookTarget;

    static LuluEndpoints fromDeployment();
};

/// What the direct road runs on; nulls take a plain network manager, the
/// system timers and the deployment's addresses.
struct LuluDeps {
    std::function<std::unique_ptr<QNetworkAccessManager>()> makeHttp;
    TimerSource* timers = nullptr;
    std::optional<LuluEndpoints> endpoints;
};

/// The print service Lulu: prices, shipping options, print jobs, print-file
/// checks, cover size and the status webhook. With a backend transport every
/// call goes through the backend function; without one the service fetches
/// an access token with the configured client key and secret and calls the
/// API itself. Key, secret and token are never logged nor put into a
/// message; the key pair goes only to the token address. UI thread only;
/// answers arriving after the service is gone still settle their futures.
class LuluPodService final : public PodService {
public:
    LuluPodService(PodConfig config, std::shared_ptr<SupabaseLuluTransport> transport = {}, LuluDeps deps = {});
    ~LuluPodService() override;

    static constexpr std::chrono::milliseconds tokenTimeout{30'000};
    static constexpr std::chrono::milliseconds requestTimeout{60'000};
    static constexpr std::chrono::milliseconds validationPollInterval{3'000};
    static constexpr std::chrono::milliseconds validationDeadline{300'000};
    static constexpr std::chrono::milliseconds normalizationGrace{15'000};

    /// Whether calls go through the backend.
    bool usesBackend() const;

    bool isConfigured() const override;
    QFuture<void> validateCredentials() override;
    bool supportsShippingOptions() const override { return true; }
    QFuture<PodQuote> quote(const PodQuoteRequest& request) override;
    QFuture<QList<PodShippingOption>> shippingOptions(const PodQuoteRequest& request) override;
    QFuture<PodOrder> createOrder(const PodOrderRequest& request) override;
    QFuture<PodOrder> orderStatus(const QString& orderId) override;
    QFuture<PodOrder> cancelOrder(const QString& orderId) override;
    bool supportsCancel() const override { return true; }

    QFuture<LuluValidation> validateInterior(const QString& packageId, const QString& sourceUrl);
    QFuture<LuluValidation> validateCover(int interiorPageCount, const QString& packageId, const QString& sourceUrl);
    /// Polls every 3 s until the check is done (15 s more after a first
    /// "VALIDATED") or 300 s have passed; answers the last state read.
    QFuture<LuluValidation> awaitValidation(const LuluValidation& validation, bool cover,
                                            std::function<void(std::chrono::milliseconds elapsed)> onProgress = {});
    /// Refuses an answer that does not add up to a wrap cover.
    QFuture<LuluCoverGeometry> coverGeometry(const QString& packageId, int interiorPageCount);
    /// (currency, total) of a print job; none when unknown. Never fails.
    QFuture<std::optional<std::pair<QString, double>>> jobCosts(const QString& printJobId);
    /// The webhook object the service holds for the status notifications.
    QFuture<Json> ensureWebhook();

    // The readers and builders of the print API's objects.

    /// "Lulu (HTTP 400): shipping_address.postcode: …" or "Lulu-Fehler (HTTP 500).".
    static QString errorText(int status, const Json& answer);
    static PodOrderStatus statusOf(const QString& luluStatusName);
    static PodOrder orderFromJson(const Json& job);
    static LuluValidation validationFromJson(const Json& object);
    /// "MAIL", "PRIORITY_MAIL", "GROUND", "EXPEDITED", "EXPRESS".
    static QString levelCode(PodShippingLevel level);
    static std::optional<PodShippingLevel> levelFromCode(const QString& code);
    /// The dotted package id of a print description (its own code, else the default).
    static QString packageIdOf(const PrintProduct& product);
    static Json addressJson(const ShippingAddress& address);
    /// A number, or text read as a number; 0 otherwise.
    static double amount(const Json& value);
    /// An id as one percent-encoded path segment.
    static QString pathSegment(const QString& id);

private:
    std::shared_ptr<LuluServiceCore> m_core;
};
