/*
 * Collects the print order screen's services in one shared object and registers the route that
 * shows the screen. The route is registered only when the services are complete, which is how the
 * reorder function can tell whether printing is on offer. The committer with its journal and print
 * layer is kept in the context and asked to recover before the route can be used.
 */
#include "app/pod_order_openers.h"

#include "app/app_context.h"
#include "services/pdf/pdf_export_service.h"
#include "services/pod/pod_upload_service.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/pod_order/pod_order_screen.h"
#include "services/openai/image_generation_service.h"
#include "providers/cloud_provider.h"
#include "providers/pod_provider.h"
#include "services/payment/payment_service.h"
#include "services/pod/address_lookup_service.h"
#include "services/pod/lulu_pod_service.h"
#include "services/pod/pod_order_committer.h"
#include "services/settings/settings_service.h"
#include "utils/async.h"

namespace {

/// The cart's further books, opened from the program's library like the book page opens them.
class AppCartBooks : public PodCartBookLoader {
public:
    explicit AppCartBooks(AppContext& app) : m_app(app) {}

    QFuture<std::shared_ptr<BookEditorProvider>> loadCartBook(const QString& bookId) override
    {
        // The loader is made only when the context has a repository and an executor, so neither is
        // checked here.
        return BookEditorProvider::load(*m_app.projectRepository(), *m_app.executor, m_app.imageGeneration.get(),
                                        nullptr, bookId);
    }

private:
    AppContext& m_app;
};

/// The committer's print layer: the print-service holder places and records
/// the orders, the settings keep the delivery addresses.
class AppPodCommitLayer final : public PodCommitLayer {
public:
    AppPodCommitLayer(PodProvider& pod, SettingsService& settings) : m_pod(pod), m_settings(settings) {}

    QFuture<PodOrder> createOrder(PodOrderRequest request) override { return m_pod.createOrder(std::move(request)); }
    QFuture<void> recordOrder(PodOrderRecord record, QString externalId) override
    {
        return m_pod.recordOrder(std::move(record), std::move(externalId));
    }
    QFuture<std::optional<std::pair<QString, double>>> jobCosts(QString orderId) override
    {
        // Without the Lulu service the answer is a finished future with an empty optional, not a
        // failed one.
        if (LuluPodService* lulu = m_pod.luluService())
            return lulu->jobCosts(orderId);
        return QtFuture::makeReadyFuture(std::optional<std::pair<QString, double>>());
    }
    QFuture<void> rememberAddress(QMap<QString, QString> address) override
    {
        // The address is handed over before this returns; the ready future merely fits the layer's
        // asynchronous interface.
        m_settings.rememberPodAddress(address);
        return QtFuture::makeReadyFuture();
    }

private:
    // Both are references and must outlive the layer, which the context keeps.
    PodProvider& m_pod;
    SettingsService& m_settings;
};

} // namespace

void installPodOrderOpener(AppContext& context)
{
    // The route's lambda shares this object and so keeps it alive after the function has returned.
    auto shared = std::make_shared<PodOrderScreenServices>();
    PodOrderScreenServices& services = *shared;
    services.pod = context.podProvider();
    services.settings = context.settings.get();
    services.settingsProvider = context.settingsProvider.get();
    services.prefs = context.prefs.get();
    services.pdf = context.pdfExport.get();
    services.upload = context.podUpload.get();
    // A factory, so each call yields a lookup service of its own.
    services.makeAddressLookup = [] { return std::make_unique<AddressLookupService>(); };
    services.projects = context.projectList.get();
    if (context.repository && context.executor)
        services.cartBooks = std::make_shared<AppCartBooks>(context);
    services.payment = context.payment.get();
    services.preview = context.pdfPreview;
    services.cloud = context.cloud.get();
    // Leaving here registers no route, and podReorderOpener then finds nothing on offer and opens
    // nothing.
    if (!services.isComplete())
        return;
    // A second installation reuses the committer, so recovery is not run again. Journal and layer
    // come first because the committer is built from them.
    if (!context.podCommitter) {
        context.podJournal = std::make_unique<PodOrderJournal>();
        context.podCommitLayer = std::make_unique<AppPodCommitLayer>(*services.pod, *services.settings);
        context.podCommitter = std::make_unique<PodOrderCommitter>(*context.podJournal, *context.podCommitLayer);
        // What a crash left: placed orders get their record now.
        context.podCommitter->recover();
    }
    services.committer = context.podCommitter.get();
    context.navigator.add<OrderPrintedBookRoute>([shared](QWidget* where, const OrderPrintedBookRoute& route) {
        const QFuture<void> closed = showPodOrderScreen(where, *route.book, *shared, route.quantity, route.reprintOf);
        if (!route.finished)
            return;
        // A screen that has already ended reports at once. Otherwise the callback is copied into
        // the continuation, since the route is only a reference and may be gone by then.
        if (closed.isFinished())
            route.finished();
        else
            onFinished(closed, nullptr, [finished = route.finished](const QFuture<void>& ended) {
                // A screen that went without closing never tells of an end.
                if (!ended.isCanceled())
                    finished();
            });
    });
}
