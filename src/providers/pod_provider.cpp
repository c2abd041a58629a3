/*
 * Builds the print service from the configuration and combines its answers with the status the
 * backend reports. init and save both set the configuration, rebuild the service, await a status
 * refresh, drop any pinned view state and notify. For managed kinds the getters read the backend's
 * values, for the others the local configuration. Orders and quotes go to the active service,
 * while most admin calls use the backend transports directly. Status fields can change while a
 * coroutine is suspended, so values that must belong together are copied before an await.
 */
#include "providers/pod_provider.h"

#include "data/repository_texts.h"
#include "services/pod/expresta_pod_service.h"
#include "services/pod/expresta_remote_transport.h"
#include "services/pod/lulu_pod_service.h"
#include "services/pod/peecho_pod_service.h"
#include "services/pod/peecho_remote_transport.h"
#include "services/pod/pod_service.h"
#include "services/pod/pod_service_factory.h"
#include "services/sync/backend_client.h"
#include "utils/timer_source.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

/// The admin console's calls need the backend; without it they say so, with
/// the backend's own reason code that the console shows its operator.
PodException podNotSignedIn()
{
    return PodException(QStringLiteral("not_signed_in"));
}

// Gives back a future that has already finished with the error, so callers handle a refusal the
// same way as a failed remote call.
template <class T>
QFuture<T> podRefused(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

/// A member that is exactly the JSON value true / false.
bool podIsTrue(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Not the opposite of podIsTrue: for a missing member, null or the text "false" both return false.
// Callers use this to choose a default: !podIsFalse means on unless denied, podIsTrue means off
// unless confirmed.
bool podIsFalse(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && !it->get<bool>();
}

/// A margin of the status answer: 0 when absent, a number, or a failure.
double podMargin(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return 0;
    // A margin sent as text, such as "12", throws here instead of being read as 0, which would
    // sell without the margin.
    if (!it->is_number())
        throw std::runtime_error("margin is not a number");
    return it->get<double>();
}

// Other kinds get an empty name; the status refresh asks only after checking that the kind is
// managed.
QString podStatusProcedure(PodProviderKind kind)
{
    switch (kind) {
    case PodProviderKind::lulu:
        return QStringLiteral("lulu_status");
    case PodProviderKind::expresta:
        return QStringLiteral("expresta_status");
    case PodProviderKind::peecho:
        return QStringLiteral("peecho_status");
    default:
        return {};
    }
}

} // namespace

// The stand-by service gives the forwarding methods an object to call before init. Peecho starts
// as not offered, the other three as offered, matching how a missing member of the backend's
// answer is read later.
PodProvider::PodProvider(QObject* parent)
    : QObject(parent)
    , m_service(std::make_shared<UnavailablePodService>())
    , m_serviceActive{{PodProviderKind::lulu, true},
                      {PodProviderKind::expresta, true},
                      {PodProviderKind::epubli, true},
                      {PodProviderKind::peecho, false}}
{
}

PodProvider::PodProvider(SettingsService& settings, std::shared_ptr<BackendClient> backend, TimerSource& timers,
                         QObject* parent)
    : PodProvider(parent)
{
    m_settings = &settings;
    m_backend = std::move(backend);
    m_timers = &timers;
    // The transports exist exactly when there is a backend, so the admin calls can test their
    // transport instead of the client.
    if (m_backend) {
        m_luluTransport = std::make_shared<SupabaseLuluTransport>(m_backend);
        m_exprestaTransport = std::make_shared<SupabaseExprestaTransport>(m_backend);
        m_peechoTransport = std::make_shared<SupabasePeechoTransport>(m_backend);
    }
}

PodProvider::~PodProvider() = default;

// --- configuration -----------------------------------------------------------

void PodProvider::rebuildService()
{
    LuluDeps deps;
    deps.timers = m_timers;
    // Replaces the shared pointer only; a call that holds its own copy of the old service, as
    // runCreateOrder does, can finish on it.
    m_service = std::shared_ptr<PodService>(createPodService(m_config, m_exprestaTransport, m_luluTransport,
                                                                m_peechoTransport, std::move(deps)));
}

QFuture<void> PodProvider::init()
{
    return runInit();
}

FutureTask<void> PodProvider::runInit()
{
    if (m_settings)
        m_config = m_settings->getPodConfig();
    // Built before the await, so the configured service is already in force while the status
    // request is under way.
    rebuildService();
    co_await awaitFuture(this, refreshStatus());
    // refreshStatus has already notified, but with the pin still in place. Dropping the pin
    // changes what isEnabled returns, so views need the second signal.
    m_pinned.reset();
    notify();
    startOrderWatch();
}

QFuture<void> PodProvider::save(PodConfig config)
{
    return runSave(std::move(config));
}

FutureTask<void> PodProvider::runSave(PodConfig config)
{
    // m_config must be set before rebuildService and refreshStatus, as both read it.
    m_config = config;
    if (m_settings)
        m_settings->setPodConfig(config);
    rebuildService();
    co_await awaitFuture(this, refreshStatus());
    m_pinned.reset();
    notify();
}

QFuture<void> PodProvider::refreshStatus()
{
    return runRefreshStatus();
}

FutureTask<void> PodProvider::runRefreshStatus()
{
    // While signed out the offered services keep their last known values.
    if (m_backend && signedIn()) {
        try {
            const Json answer = co_await awaitFuture(this, m_backend->rpc(QStringLiteral("pod_active_services")));
            if (answer.is_object()) {
                // An answer of {"lulu": null} leaves Lulu offered, whereas {"peecho": null} leaves
                // Peecho not offered.
                m_serviceActive[PodProviderKind::lulu] = !podIsFalse(answer, "lulu");
                m_serviceActive[PodProviderKind::expresta] = !podIsFalse(answer, "expresta");
                m_serviceActive[PodProviderKind::epubli] = !podIsFalse(answer, "epubli");
                m_serviceActive[PodProviderKind::peecho] = podIsTrue(answer, "peecho");
            }
        } catch (...) {
            // Best effort: the offered services stay as they were.
        }
    }
    // The kind is read after the await: a save meanwhile decides.
    const PodProviderKind kind = m_config.kind;
    // Only the configured flag is cleared here; the other managed values keep what was last
    // reported. For an unmanaged kind the getters do not read them.
    if (!podkind::isManaged(kind) || !m_backend || !signedIn()) {
        m_managedConfigured = false;
    } else {
        try {
            const Json answer = co_await awaitFuture(this, m_backend->rpc(podStatusProcedure(kind)));
            if (answer.is_object()) {
                // Both margins are read before any field is written, because podMargin can throw.
                // A bad margin_fixed therefore cannot leave a new percentage beside an old fixed
                // amount; the catch only marks the service as not configured.
                const double percent = podMargin(answer, "margin_percent");
                const double fixed = podMargin(answer, "margin_fixed");
                m_managedConfigured = podIsTrue(answer, "configured");
                // Missing members fall to the cautious side for sandbox, which stays on, while
                // payment is required only on an explicit true.
                m_managedSandbox = !podIsFalse(answer, "sandbox");
                m_managedMarginPercent = percent;
                m_managedMarginFixed = fixed;
                m_managedRequirePayment = podIsTrue(answer, "require_payment");
            }
        } catch (...) {
            m_managedConfigured = false;
        }
    }
    notify();
}

void PodProvider::dispose()
{
    m_orderWatch.reset();
    // Receivers are dropped as well as the watch, since a coroutine still running could emit
    // changed() later.
    disconnect(this, &PodProvider::changed, nullptr, nullptr);
}

void PodProvider::setState(bool enabled, int unseenOrderChanges)
{
    // Clamped before the comparison, so after setState(true, 0) a call with (true, -3) counts as
    // unchanged and emits nothing.
    const std::pair<bool, int> pinned{enabled, std::max(0, unseenOrderChanges)};
    if (m_pinned == pinned)
        return;
    m_pinned = pinned;
    notify();
}

// --- read-only state ---------------------------------------------------------

bool PodProvider::isEnabled() const
{
    // The pin outranks configuration and backend until init or save drops it.
    if (m_pinned)
        return m_pinned->first;
    if (m_config.kind == PodProviderKind::none)
        return false;
    if (podkind::isManaged(m_config.kind))
        return m_managedConfigured;
    return true;
}

bool PodProvider::isConfigured() const
{
    // Ignores the pin, unlike isEnabled, and also asks the service itself, so an enabled service
    // may still be unconfigured.
    if (m_config.kind == PodProviderKind::none)
        return false;
    if (podkind::isManaged(m_config.kind) && !m_managedConfigured)
        return false;
    return m_service->isConfigured();
}

bool PodProvider::isServiceActive(PodProviderKind kind) const
{
    const auto it = m_serviceActive.find(kind);
    return it == m_serviceActive.end() || it->second;
}

bool PodProvider::sandbox() const
{
    return podkind::isManaged(m_config.kind) ? m_managedSandbox : m_config.sandbox;
}

double PodProvider::marginPercent() const
{
    return podkind::isManaged(m_config.kind) ? m_managedMarginPercent : m_config.marginPercent;
}

double PodProvider::marginFixed() const
{
    return podkind::isManaged(m_config.kind) ? m_managedMarginFixed : m_config.marginFixed;
}

bool PodProvider::requirePayment() const
{
    return podkind::isManaged(m_config.kind) ? m_managedRequirePayment : m_config.requirePayment;
}

bool PodProvider::hasMargin() const
{
    // Written as "not equal to 0" so that a value that is not a number counts.
    return !(marginPercent() == 0) || !(marginFixed() == 0);
}

double PodProvider::retailPrice(double cost) const
{
    // The percentage applies to the cost alone and the fixed part is added after it: cost 10 with
    // 20 percent and 1.5 fixed gives 10 × 1.2 + 1.5 = 13.5. Nothing is rounded here.
    return cost * (1 + marginPercent() / 100) + marginFixed();
}

bool PodProvider::supportsShippingOptions() const
{
    return m_service->supportsShippingOptions();
}

bool PodProvider::signedIn() const
{
    if (!m_backend)
        return false;
    const auto session = m_backend->session();
    // A session with an empty user id counts as signed out.
    return session && !session->userId.isEmpty();
}

LuluPodService* PodProvider::luluService() const
{
    return dynamic_cast<LuluPodService*>(m_service.get());
}

ExprestaPodService* PodProvider::exprestaService() const
{
    return dynamic_cast<ExprestaPodService*>(m_service.get());
}

// --- the active service ------------------------------------------------------

QFuture<PodQuote> PodProvider::quote(const PodQuoteRequest& request)
{
    return m_service->quote(request);
}

QFuture<QList<PodShippingOption>> PodProvider::shippingOptions(const PodQuoteRequest& request)
{
    return m_service->shippingOptions(request);
}

QFuture<void> PodProvider::validate()
{
    return m_service->validateCredentials();
}

QFuture<PodOrder> PodProvider::createOrder(PodOrderRequest request)
{
    return runCreateOrder(std::move(request));
}

FutureTask<PodOrder> PodProvider::runCreateOrder(PodOrderRequest request)
{
    // Service and kind are copied together before the first await. A save meanwhile can replace
    // both members, yet the order finishes on the service that took it and is logged under that
    // service's kind. If createOrder fails, the exception leaves here and nothing is logged.
    const std::shared_ptr<PodService> service = m_service;
    const PodProviderKind kind = m_config.kind;
    PodOrder order = co_await awaitFuture(this, service->createOrder(request));
    if (m_backend) {
        try {
            Json params = Json::object();
            params["p_service"] = podkind::wire(kind).toStdString();
            co_await awaitFuture(this, m_backend->rpc(QStringLiteral("log_print_order"), params));
        } catch (...) {
            // Best effort: the order stands whatever the log says.
        }
    }
    co_return order;
}

// --- the admin console -------------------------------------------------------

QFuture<void> PodProvider::validateLulu()
{
    if (!m_luluTransport)
        return podRefused<void>(std::make_exception_ptr(podNotSignedIn()));
    return m_luluTransport->validate();
}

QFuture<void> PodProvider::validateExpresta()
{
    if (!m_exprestaTransport)
        return podRefused<void>(std::make_exception_ptr(podNotSignedIn()));
    return m_exprestaTransport->validate();
}

QFuture<void> PodProvider::validatePeecho()
{
    if (!m_peechoTransport)
        return podRefused<void>(std::make_exception_ptr(podNotSignedIn()));
    // The continuation discards the answer body; a failed call skips it and reaches the caller as
    // a failure.
    return m_peechoTransport->call(QStringLiteral("validate")).then([](const Json&) {});
}

QFuture<Json> PodProvider::exprestaApiGet(const QString& path, const std::optional<Json>& query)
{
    if (!m_exprestaTransport)
        return podRefused<Json>(std::make_exception_ptr(podNotSignedIn()));
    return m_exprestaTransport->get(path, query);
}

QFuture<QList<Json>> PodProvider::exprestaCatalog(const QString& path, const std::optional<Json>& query)
{
    // Goes through the active service rather than the transport, so a backend alone is not enough
    // to get a catalogue.
    if (ExprestaPodService* expresta = exprestaService())
        return expresta->catalog(path, query);
    return QtFuture::makeReadyFuture(QList<Json>());
}

QFuture<ExprestaProductOptions> PodProvider::exprestaProductOptions(qint64 productId)
{
    if (ExprestaPodService* expresta = exprestaService())
        return expresta->productOptions(productId);
    return QtFuture::makeReadyFuture(ExprestaProductOptions::empty());
}

QFuture<QList<PeechoOffering>> PodProvider::peechoOfferings()
{
    if (!m_backend)
        return QtFuture::makeReadyFuture(QList<PeechoOffering>());
    // A service of its own for this call: the account's offerings do not
    // depend on which service is active.
    auto peecho = std::make_shared<PeechoPodService>(std::make_shared<SupabasePeechoTransport>(m_backend));
    // The lambda's copy of the pointer keeps this temporary service alive until its offerings have
    // arrived.
    return peecho->offerings().then([peecho](const QList<PeechoOffering>& offerings) { return offerings; });
}

QFuture<Json> PodProvider::luluApiGet(QString path, QList<std::pair<QString, QString>> query)
{
    if (!m_luluTransport)
        return podRefused<Json>(std::make_exception_ptr(podNotSignedIn()));
    // Keys and values are encoded separately, so separators inside them stay data: the pair "page
    // size" and "a&b" becomes ?page%20size=a%26b. The path must not carry a query of its own when
    // pairs are given.
    if (!query.isEmpty()) {
        QStringList pairs;
        for (const auto& [key, value] : query)
            pairs << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                         + QString::fromLatin1(QUrl::toPercentEncoding(value));
        path += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    return runLuluApiGet(std::move(path));
}

FutureTask<Json> PodProvider::runLuluApiGet(QString path)
{
    // A local copy keeps the transport alive across the await.
    const std::shared_ptr<SupabaseLuluTransport> transport = m_luluTransport;
    const LuluResponse response = co_await awaitFuture(this, transport->send(QStringLiteral("GET"), path, std::nullopt));
    if (response.statusCode >= 200 && response.statusCode <= 299)
        co_return response.json;
    QString message = QStringLiteral("Lulu HTTP ") + QString::number(response.statusCode);
    // The first of these members that is present decides, even when it is not text. With status
    // 404 and detail 5 beside message "gone", the loop stops at detail and the first line stays
    // "Lulu HTTP 404".
    for (const char* key : {"detail", "message", "error"}) {
        const auto it = response.json.find(key);
        if (it == response.json.end())
            continue;
        if (it->is_string())
            message += QStringLiteral(": ") + QString::fromStdString(it->get<std::string>());
        break;
    }
    // The whole body follows on a second line, so details the loop passed over are still in the
    // error.
    message += QLatin1Char('\n') + QString::fromStdString(response.json.dump());
    throw PodException(message, response.statusCode);
}

QFuture<Json> PodProvider::registerLuluWebhook()
{
    // Needs Lulu as the active service, whereas luluApiGet needs only the backend's transport.
    if (LuluPodService* lulu = luluService())
        return lulu->ensureWebhook();
    return podservice::failed<Json>(PodException(repositoryTexts().podLuluNotActive()));
}

#include "moc_pod_provider.cpp"
