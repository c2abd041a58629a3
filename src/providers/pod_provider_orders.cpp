// The order half of PodProvider: recording, refreshing and cancelling single
// orders, filling in dates and costs, the backend import and the watch.
#include "providers/pod_provider.h"

#include "services/pod/lulu_pod_service.h"
#include "services/pod/pod_service.h"
#include "services/sync/backend_client.h"
#include "utils/timer_source.h"

#include <QDateTime>
#include <algorithm>
#include <vector>

namespace {

// Keeps the locally stored orders in step with the order service and the backend. The public calls
// that ask either of them hand over to run... coroutines, which await the answer and write to
// m_settings. Refreshed statuses, dates and costs go through storeChanges, which reads the stored
// order afresh, because it may have changed during an await. The periodic check asks the backend
// first, then the configured service for orders the backend had no current word on, and last looks
// for missing costs. m_checkingOrders keeps two checks from overlapping, and m_unseenOrderIds
// collects the status changes to show until markOrdersSeen clears them.
PodException podOrdersNotSignedIn()
{
    return PodException(QStringLiteral("not_signed_in"));
}

// Starts from an explicit array, so an empty list is sent as [] and not as null.
Json podTextList(const QStringList& texts)
{
    Json out = Json::array();
    for (const QString& text : texts)
        out.push_back(text.toStdString());
    return out;
}

} // namespace

QList<PodOrderRecord> PodProvider::orders() const
{
    return m_settings ? m_settings->getPodOrders() : QList<PodOrderRecord>();
}

// Only the id of the passed record matters once the order is found in the store. If it is not
// there, or there are no settings, the changes are applied to the passed record and nothing is
// written, so an order removed meanwhile does not come back. Does not notify; that is left to the
// callers.
PodOrderRecord PodProvider::storeChanges(const PodOrderRecord& record, const PodOrderRecordChanges& changes)
{
    PodOrderRecordChanges applied = changes;
    if (!m_settings)
        return record.copyWith(applied);
    // Read and write back without an await in between, so that nothing
    // stored meanwhile (a cancel, costs) is written over with an old copy.
    const QList<PodOrderRecord> stored = m_settings->getPodOrders();
    const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto& r) { return r.id == record.id; });
    if (it == stored.end())
        return record.copyWith(applied);
    // An order that ended meanwhile (cancelled, shipped) keeps its end.
    if (applied.statusLabel && podorders::isFinalStatus(it->statusLabel) && !podorders::isFinalStatus(*applied.statusLabel))
        applied.statusLabel.reset();
    // If the stored order was cancelled while an answer with an open status was on its way, that
    // label has been dropped above, but dates and costs from the same answer are still applied
    // here. A final label may still replace another final one.
    const PodOrderRecord updated = it->copyWith(applied);
    if (!(updated == *it))
        m_settings->updatePodOrder(updated);
    return updated;
}

// --- single orders -----------------------------------------------------------

QFuture<void> PodProvider::recordOrder(PodOrderRecord record, QString externalId)
{
    return runRecordOrder(std::move(record), std::move(externalId));
}

// The parameters are taken by value because the coroutine frame has to own them across the await.
// The local entry is written before the backend is asked, so it exists however that call ends;
// externalId goes to the backend only.
FutureTask<void> PodProvider::runRecordOrder(PodOrderRecord record, QString externalId)
{
    if (m_settings)
        m_settings->addPodOrder(record);
    if (!m_backend)
        co_return;
    Json params = Json::object();
    params["p_provider"] = podkind::wire(record.provider).toStdString();
    params["p_order_id"] = record.id.toStdString();
    params["p_external_id"] = externalId.toStdString();
    params["p_title"] = record.title.toStdString();
    params["p_quantity"] = record.quantity;
    params["p_status"] = record.statusLabel.toStdString();
    params["p_eta_min"] = podorders::dayText(record.arrivalMin);
    params["p_eta_max"] = podorders::dayText(record.arrivalMax);
    try {
        co_await awaitFuture(this, m_backend->rpc(QStringLiteral("pod_order_register"), params));
    } catch (...) {
        // Best effort: the order is stored here either way.
    }
}

QFuture<PodOrderRecord> PodProvider::refreshOrder(PodOrderRecord record)
{
    return runRefreshOrder(std::move(record));
}

// A record of another provider is refused before any request, since m_service could not answer for
// it. A failing status request ends the future with its exception and leaves the stored order
// untouched.
FutureTask<PodOrderRecord> PodProvider::runRefreshOrder(PodOrderRecord record)
{
    if (record.provider != m_config.kind)
        throw PodException(podorders::kindMismatchMessage(record.provider, m_config.kind, false));
    // Holds the service for as long as the coroutine runs, even if m_service is replaced during
    // the await.
    const std::shared_ptr<PodService> service = m_service;
    const PodOrder order = co_await awaitFuture(this, service->orderStatus(record.id));
    PodOrderRecordChanges changes = podorders::changesFromOrder(order);
    // The total in the answer wins over the one in the record, and zero or less counts as missing.
    // With no total in the answer, a record at 12.50 needs no lookup, while one at 0 does.
    const std::optional<double> total = changes.totalCost ? changes.totalCost : record.totalCost;
    if (!total || *total <= 0) {
        const PodOrderRecordChanges costs = co_await awaitFuture(this, jobCostsOf(record).future());
        if (costs.totalCost) {
            changes.totalCost = costs.totalCost;
            changes.currency = costs.currency;
        }
    }
    co_return storeChanges(record, changes);
}

// Gives back empty changes when there is nothing to ask or no positive amount came. Total and
// currency are set together, so callers need to test only totalCost.
FutureTask<PodOrderRecordChanges> PodProvider::jobCostsOf(PodOrderRecord record)
{
    PodOrderRecordChanges changes;
    LuluPodService* lulu = luluService();
    if (!lulu || record.provider != PodProviderKind::lulu)
        co_return changes;
    // The service object may be replaced by a save while the answer travels.
    const std::shared_ptr<PodService> keep = m_service;
    const auto costs = co_await awaitFuture(this, lulu->jobCosts(record.id));
    if (costs && costs->second > 0) {
        changes.totalCost = costs->second;
        changes.currency = costs->first;
    }
    co_return changes;
}

QFuture<PodOrderRecord> PodProvider::cancelOrder(PodOrderRecord record)
{
    return runCancelOrder(std::move(record));
}

// The service is asked first: if it refuses with an exception, neither the store nor the backend
// sees a cancel. Unlike storeChanges, this writes the label even over a final stored status.
FutureTask<PodOrderRecord> PodProvider::runCancelOrder(PodOrderRecord record)
{
    if (record.provider != m_config.kind)
        throw PodException(podorders::kindMismatchMessage(record.provider, m_config.kind, true));
    const std::shared_ptr<PodService> service = m_service;
    const PodOrder order = co_await awaitFuture(this, service->cancelOrder(record.id));
    PodOrderRecordChanges changes;
    changes.statusLabel = podorders::statusLabelOf(order);
    // The service's answer to the cancel is the newest word on the order.
    PodOrderRecord updated = record.copyWith(changes);
    if (m_settings) {
        const QList<PodOrderRecord> stored = m_settings->getPodOrders();
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto& r) { return r.id == record.id; });
        if (it != stored.end()) {
            // Only the label is laid over the stored copy, so dates or costs saved during the
            // await survive. An order that is not stored keeps the result built from the passed
            // record and is not added.
            updated = it->copyWith(changes);
            m_settings->updatePodOrder(updated);
        }
    }
    if (m_backend) {
        // Built from the updated record, so title and quantity are those of the stored order if
        // there is one. No external id or arrival dates are sent here.
        Json params = Json::object();
        params["p_provider"] = podkind::wire(updated.provider).toStdString();
        params["p_order_id"] = updated.id.toStdString();
        params["p_title"] = updated.title.toStdString();
        params["p_quantity"] = updated.quantity;
        params["p_status"] = updated.statusLabel.toStdString();
        try {
            co_await awaitFuture(this, m_backend->rpc(QStringLiteral("pod_order_register"), params));
        } catch (...) {
            // Best effort: the cancel stands and is stored here.
        }
    }
    notify();
    co_return updated;
}

// The provider is compared first, so the service is asked only about its own orders.
// runCancelOrder itself checks just the provider; the other two conditions are tested only here.
bool PodProvider::canCancel(const PodOrderRecord& record) const
{
    return record.provider == m_config.kind && m_service->supportsCancel()
           && podorders::isBeforeProduction(record.statusLabel);
}

bool PodProvider::isBeforeProduction(const PodOrderRecord& record)
{
    return podorders::isBeforeProduction(record.statusLabel);
}

// --- the backend's knowledge -------------------------------------------------

QFuture<PodProvider::ServerStatuses> PodProvider::serverOrderStatuses(PodProviderKind kind, QStringList ids)
{
    return runServerStatuses(kind, std::move(ids));
}

// Does not fail because of the backend: signed out, no ids and a failed call all give an empty
// map. To runOrderCheck that looks like no news, and it goes on to ask the service.
FutureTask<PodProvider::ServerStatuses> PodProvider::runServerStatuses(PodProviderKind kind, QStringList ids)
{
    if (!signedIn() || ids.isEmpty())
        co_return ServerStatuses();
    Json params = Json::object();
    params["p_provider"] = podkind::wire(kind).toStdString();
    params["p_ids"] = podTextList(ids);
    try {
        // Call and parsing share one try block, so an answer that cannot be parsed also ends as an
        // empty map.
        const Json answer = co_await awaitFuture(this, m_backend->rpc(QStringLiteral("pod_order_statuses"), params));
        co_return podorders::serverStatusesFromJson(answer);
    } catch (...) {
        co_return ServerStatuses();
    }
}

QFuture<PodProvider::MergeResult> PodProvider::importServerOrders()
{
    return runImport();
}

// Unlike the status query, this lets failures through: being signed out or a failed read ends the
// future with an exception, and nothing is merged.
FutureTask<PodProvider::MergeResult> PodProvider::runImport()
{
    if (!signedIn())
        throw podOrdersNotSignedIn();
    const Json rows = co_await awaitFuture(this, readPodOrders(*m_backend));
    QList<PodOrderRecord> incoming;
    // Taken once, so all rows of one import share the same time. The timer source's clock goes
    // before the system clock.
    const DateTime now = DateTime::fromMillisecondsSinceEpoch(m_timers ? m_timers->now().toMSecsSinceEpoch()
                                                                        : QDateTime::currentMSecsSinceEpoch());
    if (rows.is_array()) {
        for (const Json& row : rows) {
            // A row that yields no record is skipped without stopping the import.
            if (auto record = podorders::recordFromServerRow(row, now))
                incoming.append(std::move(*record));
        }
    }
    MergeResult result;
    if (m_settings)
        result = m_settings->mergePodOrders(incoming);
    if (result.added > 0 || result.updated > 0)
        notify();
    co_return result;
}

// --- filling in --------------------------------------------------------------

QFuture<bool> PodProvider::fillMissingProductionDue()
{
    return runFillProductionDue();
}

FutureTask<bool> PodProvider::runFillProductionDue()
{
    bool changed = false;
    int attempts = 0;
    // The loop walks its own copy of the list, since refreshOrder writes to the store while it
    // runs.
    const QList<PodOrderRecord> stored = orders();
    for (const PodOrderRecord& record : stored) {
        if (record.productionDue || !podorders::isBeforeProduction(record.statusLabel)
            || record.provider != m_config.kind)
            continue;
        // Only orders that qualify use up an attempt, and failed requests count too. With a limit
        // of 2, the third qualifying order ends the loop and is left for a later call.
        if (attempts++ >= productionDueLookups)
            break;
        try {
            const PodOrderRecord refreshed = co_await awaitFuture(this, refreshOrder(record));
            if (refreshed.productionDue)
                changed = true;
        } catch (...) {
            // One order that cannot be asked does not stop the others.
        }
    }
    if (changed)
        notify();
    co_return changed;
}

QFuture<bool> PodProvider::fillMissingOrderCosts()
{
    return runFillOrderCosts();
}

FutureTask<bool> PodProvider::runFillOrderCosts()
{
    // Without a Lulu service each lookup would come back empty, so the list is not even read.
    if (!luluService())
        co_return false;
    bool changed = false;
    int attempts = 0;
    const QList<PodOrderRecord> stored = orders();
    for (const PodOrderRecord& record : stored) {
        // A total of zero or less counts as missing, by the same rule as in runRefreshOrder.
        if (record.provider != PodProviderKind::lulu || (record.totalCost && *record.totalCost > 0))
            continue;
        if (attempts++ >= orderCostLookups)
            break;
        try {
            const PodOrderRecordChanges costs = co_await awaitFuture(this, jobCostsOf(record).future());
            if (costs.totalCost) {
                // Only the costs are written, onto the record as stored now.
                PodOrderRecordChanges only;
                only.totalCost = costs.totalCost;
                only.currency = costs.currency;
                storeChanges(record, only);
                changed = true;
            }
        } catch (...) {
            // Costs are filled in later passes.
        }
    }
    if (changed)
        notify();
    co_return changed;
}

// --- the watch ---------------------------------------------------------------

QFuture<void> PodProvider::checkOpenOrders()
{
    // A caller that arrives during a running check gets a finished future at once; it does not
    // wait for that check.
    if (m_checkingOrders || !isConfigured())
        return QtFuture::makeReadyFuture();
    // Set before the coroutine starts, so a timer tick during its awaits is turned away.
    m_checkingOrders = true;
    return runOrderCheck();
}

FutureTask<void> PodProvider::runOrderCheck()
{
    bool changed = false;
    try {
        QList<PodOrderRecord> open;
        const QList<PodOrderRecord> stored = orders();
        for (const PodOrderRecord& record : stored) {
            if (!podorders::isFinalStatus(record.statusLabel))
                open.append(record);
        }
        // Orders are grouped so that the backend gets one question per provider instead of one per
        // order.
        std::vector<std::pair<PodProviderKind, QList<PodOrderRecord>>> groups;
        for (const PodOrderRecord& record : open) {
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const auto& g) { return g.first == record.provider; });
            if (group == groups.end())
                groups.emplace_back(record.provider, QList<PodOrderRecord>{record});
            else
                group->second.append(record);
        }

        // Ids on which the backend's word was accepted. The service is not asked about them again
        // below.
        QSet<QString> answered;
        for (const auto& [kind, records] : groups) {
            QStringList ids;
            for (const PodOrderRecord& record : records)
                ids.append(record.id);
            const ServerStatuses statuses = co_await awaitFuture(this, serverOrderStatuses(kind, ids));
            for (const PodOrderRecord& read : records) {
                const auto entry = statuses.constFind(read.id);
                if (entry == statuses.constEnd())
                    continue;
                PodOrderRecord record = read;
                // The dates are used only when both ends are present, and they are handled before
                // the ranks, so an entry with an older status can still move the arrival window.
                if (entry->etaMin && entry->etaMax
                    && !(podorders::sameDay(record.arrivalMin, entry->etaMin)
                         && podorders::sameDay(record.arrivalMax, entry->etaMax))) {
                    PodOrderRecordChanges dates;
                    dates.arrivalMin = entry->etaMin;
                    dates.arrivalMax = entry->etaMax;
                    // Continues with the record as stored now, so the rank comparison below sees a
                    // status that changed during the await.
                    record = storeChanges(record, dates);
                    changed = true;
                }
                const int serverRank = podorders::statusRank(entry->label);
                const int storedRank = podorders::statusRank(record.statusLabel);
                // If the stored rank is 2, an entry of rank 1 is out of date and one of rank 2
                // without a message says nothing new. Both stay out of answered, so the service
                // may be asked. Rank 2 with a message, or rank 3, goes on.
                if (serverRank < storedRank || (serverRank == storedRank && entry->message.isEmpty()))
                    continue;
                answered.insert(record.id);
                // The same label with the message already stored counts as answered but needs no
                // write, so a repeated answer does not notify again.
                if (entry->label == record.statusLabel
                    && (entry->message.isEmpty() || entry->message == record.statusMessage))
                    continue;
                PodOrderRecordChanges news;
                news.statusLabel = entry->label;
                if (!entry->tracking.isEmpty())
                    news.trackingUrls = entry->tracking;
                if (!entry->message.isEmpty())
                    news.statusMessage = entry->message;
                const PodOrderRecord written = storeChanges(record, news);
                // storeChanges may have kept a final status instead of this label, so the written
                // record is checked. A new message under the same label is stored but does not
                // count as unseen.
                if (written.statusLabel == entry->label && entry->label != record.statusLabel)
                    m_unseenOrderIds.insert(record.id);
                changed = true;
            }
        }

        for (const PodOrderRecord& record : open) {
            // Orders of another provider are left out because refreshOrder would throw for them.
            if (answered.contains(record.id) || record.provider != m_config.kind)
                continue;
            try {
                const PodOrderRecord refreshed = co_await awaitFuture(this, refreshOrder(record));
                if (refreshed.statusLabel != record.statusLabel) {
                    m_unseenOrderIds.insert(record.id);
                    changed = true;
                }
            } catch (...) {
                // One order that cannot be asked does not stop the others.
            }
        }

        const bool costs = co_await awaitFuture(this, fillMissingOrderCosts());
        if (costs)
            changed = true;
    } catch (...) {
        // The check reports nothing; the next tick tries again.
    }
    // Stands after the try block, so a failed check also frees the way for the next one. It is
    // cleared before notify, so a check started in response is not turned away.
    m_checkingOrders = false;
    if (changed)
        notify();
}

// May be called repeatedly: the timer is created once, while each call asks for a check right away
// instead of waiting for the first period to pass. Without a timer source neither happens.
void PodProvider::startOrderWatch()
{
    if (!m_timers)
        return;
    if (!m_orderWatch)
        m_orderWatch = m_timers->start(orderWatchPeriod, true, [this] { checkOpenOrders(); });
    checkOpenOrders();
}

bool PodProvider::isWatching() const
{
    return m_orderWatch && m_orderWatch->isActive();
}

void PodProvider::markOrdersSeen()
{
    // Nothing unseen means nothing changed, so listeners are not woken.
    if (m_unseenOrderIds.isEmpty())
        return;
    m_unseenOrderIds.clear();
    notify();
}

int PodProvider::unseenOrderChanges() const
{
    // A pinned value takes the place of the real count.
    if (m_pinned)
        return m_pinned->second;
    // The set holds ids, so an order whose status changed twice since the last look counts once.
    return static_cast<int>(m_unseenOrderIds.size());
}
