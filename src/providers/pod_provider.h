#pragma once

#include "services/pod/pod_bookkeeping.h"
#include "models/pod_config.h"
#include "services/pod/pod_models.h"
#include "models/pod_order_record.h"
#include "services/settings/settings_service.h"
#include "utils/future_task.h"
#include "utils/json.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class BackendClient;
class ExprestaPodService;
class ExprestaTransport;
class LuluPodService;
class PeechoTransport;
struct ExprestaProductOptions;
struct PeechoOffering;
class PodService;
class SupabaseLuluTransport;
class Timer;
class TimerSource;

/// The one app-wide holder of printing on demand: the print-service
/// configuration and the service built from it, what the backend offers and
/// reports about the active service, the stored print orders and the watch
/// over the open ones. Views reach the print service only through it.
/// Bookkeeping calls to the backend are best effort; failures of the print
/// service reach the caller. UI thread only.
class PodProvider : public QObject {
    Q_OBJECT
public:
    /// Without settings and backend: disabled, no orders (views shown
    /// without the print layer).
    explicit PodProvider(QObject* parent = nullptr);
    /// `backend` null: the cloud backend is not configured or did not start.
    PodProvider(SettingsService& settings, std::shared_ptr<BackendClient> backend, TimerSource& timers,
                QObject* parent = nullptr);
    ~PodProvider() override;

    /// Period of the watch over the open orders.
    static constexpr std::chrono::seconds orderWatchPeriod{1800};
    /// Lookups per pass of the production-date and the cost filling.
    static constexpr int productionDueLookups = 5;
    static constexpr int orderCostLookups = 8;

    // --- configuration -------------------------------------------------------

    /// Loads the stored configuration, builds its service, refreshes the
    /// backend status, notifies and starts the order watch.
    QFuture<void> init();
    /// Stores and applies a new configuration; the watch keeps running.
    QFuture<void> save(PodConfig config);
    /// Reloads the offered services and the active managed service's status
    /// from the backend; notifies at the end.
    QFuture<void> refreshStatus();
    /// Stops the watch and drops the listeners.
    void dispose();

    const PodConfig& config() const { return m_config; }
    /// The print service in force (the stand-by until init).
    PodService& service() const { return *m_service; }
    bool managedConfigured() const { return m_managedConfigured; }
    /// Views show print entries only when this holds.
    bool isEnabled() const;
    bool isConfigured() const;
    /// True for a kind the backend has not named.
    bool isServiceActive(PodProviderKind kind) const;
    bool sandbox() const;
    double marginPercent() const;
    double marginFixed() const;
    bool requirePayment() const;
    bool hasMargin() const;
    /// cost × (1 + marginPercent / 100) + marginFixed.
    double retailPrice(double cost) const;
    bool supportsShippingOptions() const;
    /// A backend client holds a sign-in with a user.
    bool signedIn() const;
    /// The active service when it is the Lulu service, else null.
    LuluPodService* luluService() const;
    /// The active service when it is the Expresta service, else null.
    ExprestaPodService* exprestaService() const;

    // --- the active service ------------------------------------------------

    QFuture<PodQuote> quote(const PodQuoteRequest& request);
    QFuture<QList<PodShippingOption>> shippingOptions(const PodQuoteRequest& request);
    QFuture<void> validate();
    /// Places the order; then tells the backend's "log_print_order" (best effort).
    QFuture<PodOrder> createOrder(PodOrderRequest request);

    // --- the admin console (backend-held credentials) -----------------------

    /// The first five fail with a PodException "not_signed_in" without a
    /// backend client.
    QFuture<void> validateLulu();
    QFuture<void> validateExpresta();
    QFuture<void> validatePeecho();
    /// GET through the Lulu backend function; the answer body for 2xx.
    QFuture<Json> luluApiGet(QString path, QList<std::pair<QString, QString>> query = {});
    QFuture<Json> exprestaApiGet(const QString& path, const std::optional<Json>& query = std::nullopt);
    /// The Lulu service's webhook; fails unless Lulu is active.
    QFuture<Json> registerLuluWebhook();
    /// The Expresta catalogue and product options while Expresta is active;
    /// otherwise an empty list or empty options.
    QFuture<QList<Json>> exprestaCatalog(const QString& path, const std::optional<Json>& query = std::nullopt);
    QFuture<ExprestaProductOptions> exprestaProductOptions(qint64 productId);
    /// The Peecho account's offerings, whichever service is active; empty
    /// without a backend client.
    QFuture<QList<PeechoOffering>> peechoOfferings();

    // --- stored orders and the watch ---------------------------------------

    using MergeResult = SettingsService::MergeResult;
    using ServerStatuses = QMap<QString, podorders::ServerOrderStatus>;

    /// Stores a new order at the front and registers it with the backend.
    QFuture<void> recordOrder(PodOrderRecord record, QString externalId);
    /// The stored records, newest first.
    QList<PodOrderRecord> orders() const;
    /// Asks the active service for the order's state and stores what it learned.
    QFuture<PodOrderRecord> refreshOrder(PodOrderRecord record);
    QFuture<PodOrderRecord> cancelOrder(PodOrderRecord record);
    bool canCancel(const PodOrderRecord& record) const;
    static bool isBeforeProduction(const PodOrderRecord& record);
    /// One pass over the open orders; returns at once while one runs.
    QFuture<void> checkOpenOrders();
    QFuture<bool> fillMissingProductionDue();
    QFuture<bool> fillMissingOrderCosts();
    /// Merges the backend's order rows; fails "not_signed_in" while signed out.
    QFuture<MergeResult> importServerOrders();
    void markOrdersSeen();
    static int statusRank(const QString& label) { return podorders::statusRank(label); }
    static bool isFinalStatus(const QString& label) { return podorders::isFinalStatus(label); }
    /// The backend's states of the orders; empty on any failure.
    QFuture<ServerStatuses> serverOrderStatuses(PodProviderKind kind, QStringList ids);
    int unseenOrderChanges() const;
    bool isOrderUnseen(const QString& id) const { return m_unseenOrderIds.contains(id); }
    bool isCheckingOrders() const { return m_checkingOrders; }
    bool isWatching() const;

    /// Pins what views read (enabled, unseen count) for screens shown
    /// without the print layer; a null provider state stays otherwise.
    void setState(bool enabled, int unseenOrderChanges);

signals:
    void changed();

private:
    void rebuildService();
    void startOrderWatch();
    void notify() { emit changed(); }
    FutureTask<void> runInit();
    FutureTask<void> runSave(PodConfig config);
    FutureTask<void> runRefreshStatus();
    FutureTask<PodOrder> runCreateOrder(PodOrderRequest request);
    FutureTask<Json> runLuluApiGet(QString path);
    FutureTask<void> runRecordOrder(PodOrderRecord record, QString externalId);
    FutureTask<PodOrderRecord> runRefreshOrder(PodOrderRecord record);
    FutureTask<PodOrderRecord> runCancelOrder(PodOrderRecord record);
    FutureTask<void> runOrderCheck();
    FutureTask<bool> runFillProductionDue();
    FutureTask<bool> runFillOrderCosts();
    FutureTask<MergeResult> runImport();
    FutureTask<ServerStatuses> runServerStatuses(PodProviderKind kind, QStringList ids);
    /// The job costs of a Lulu order as changes; empty when unknown.
    FutureTask<PodOrderRecordChanges> jobCostsOf(PodOrderRecord record);
    /// Applies `changes` to the record as stored now (one read-modify-write);
    /// the stored result, or the record with the changes when it is gone.
    PodOrderRecord storeChanges(const PodOrderRecord& record, const PodOrderRecordChanges& changes);

    SettingsService* m_settings = nullptr;
    std::shared_ptr<BackendClient> m_backend;
    TimerSource* m_timers = nullptr;
    std::shared_ptr<SupabaseLuluTransport> m_luluTransport;
    std::shared_ptr<ExprestaTransport> m_exprestaTransport;
    std::shared_ptr<PeechoTransport> m_peechoTransport;

    PodConfig m_config;
    std::shared_ptr<PodService> m_service;
    bool m_managedConfigured = false;
    bool m_managedSandbox = true;
    double m_managedMarginPercent = 0;
    double m_managedMarginFixed = 0;
    bool m_managedRequirePayment = false;
    std::map<PodProviderKind, bool> m_serviceActive;

    QSet<QString> m_unseenOrderIds;
    std::unique_ptr<Timer> m_orderWatch;
    bool m_checkingOrders = false;
    std::optional<std::pair<bool, int>> m_pinned;
};
