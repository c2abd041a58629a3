/*
 * Carries a print order from the journal through the service call to the stored record, and picks
 * up entries an earlier attempt left behind. submit() checks for a conflicting placement, start()
 * registers the run, and the coroutine commits each stage before the next network call. The
 * journal decides across restarts, while the maps of running submissions and jobs live only in
 * memory. Recovery either writes the record of a placed order or sends a submission again when its
 * job is still held. Failures inside a submission end up in the outcome, not as an exception.
 */
#include "services/pod/pod_order_committer.h"

#include "utils/future_task.h"

#include <QPointer>

namespace {

QString failureText(const std::exception_ptr& error)
{
    try {
        // Rethrowing is the only way to look inside an exception_ptr. PodException comes first so
        // that its own message is used; something not derived from std::exception yields "?".
        std::rethrow_exception(error);
    } catch (const PodException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("?");
}

/// The stage a submission goes back to when nothing was placed.
PodJournalStage stageBeforeSubmission(const PodJournalEntry& entry)
{
    // A payment already taken must stay visible in the journal, so a paid order returns to `paid`
    // and an unpaid one to `confirmed`.
    return entry.paymentId ? PodJournalStage::paid : PodJournalStage::confirmed;
}

// Parameters are taken by value because the coroutine's frame outlives the call that started it.
// The journal and layer are plain pointers and must outlive the run.
FutureTask<PodCommitOutcome> runSubmit(QPointer<PodOrderCommitter> self, PodOrderJournal* journal,
                                       PodCommitLayer* layer, PodCommitJob job)
{
    PodCommitOutcome out;
    PodJournalEntry entry = job.entry;
    // Written before the call, so a crash during it leaves a trace that an order may exist. If
    // this commit fails, nothing has been sent.
    entry.stage = PodJournalStage::submitting;
    try {
        journal->commit(entry);
    } catch (...) {
        out.result = PodCommitResult::notSent;
        out.message = failureText(std::current_exception());
        co_return out;
    }
    PodOrder order;
    try {
        order = co_await awaitFuture(self.data(), layer->createOrder(job.request));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        out.message = failureText(error);
        // Only a clear refusal moves the entry back and permits another attempt. For a time-out or
        // a 5xx status the stage stays `submitting`, because the order may exist.
        if (podIsRefusal(error)) {
            out.result = PodCommitResult::refused;
            entry.stage = stageBeforeSubmission(entry);
            try {
                journal->commit(entry);
            } catch (...) {
                // The entry stays "submitting": recovery asks the user, which is safe.
            }
        } else {
            out.result = PodCommitResult::unknown;
        }
        co_return out;
    }
    // From here on the order exists: nothing below may look like a failed order.
    out.result = PodCommitResult::placed;
    out.order = order;
    if (order.totalCost && *order.totalCost > 0)
        out.finalCost = std::make_pair(*order.totalCost, order.currency.value_or(QString()));
    // Built before the cost lookup so that the journal already holds a complete record if the
    // program stops during that lookup.
    PodOrderRecord record = job.makeRecord(order, out.finalCost);
    entry.stage = PodJournalStage::placed;
    entry.orderId = order.id;
    entry.record = record;
    try {
        journal->commit(entry);
    } catch (...) {
        // Best effort from here: the record below is what counts.
    }
    if (!out.finalCost) {
        try {
            const auto costs = co_await awaitFuture(self.data(), layer->jobCosts(order.id));
            if (costs) {
                // The pair is swapped: jobCosts answers (currency, total), finalCost holds
                // (amount, currency). The record is then made anew to include the cost.
                out.finalCost = std::make_pair(costs->second, costs->first);
                record = job.makeRecord(order, out.finalCost);
            }
        } catch (...) {
        }
    }
    out.record = record;
    try {
        co_await awaitFuture(self.data(), layer->recordOrder(record, entry.ref));
        // Has its own try block because the record is already written by now; a failure to drop
        // the entry must not be reported as `recordError`.
        try {
            journal->remove(entry.bookId);
        } catch (...) {
        }
    } catch (...) {
        // The entry stays "placed": the next start writes the record.
        out.recordError = failureText(std::current_exception());
    }
    // Comes last and its failure is dropped, since the order and its record no longer depend on
    // it.
    try {
        co_await awaitFuture(self.data(), layer->rememberAddress(job.addressMap));
    } catch (...) {
    }
    co_return out;
}

FutureTask<QList<PodRecovered>> runRecover(QPointer<PodOrderCommitter> self, PodOrderJournal* journal,
                                           PodCommitLayer* layer, QString bookId,
                                           std::function<std::optional<QFuture<PodCommitOutcome>>(QString)> resend)
{
    QList<PodRecovered> out;
    for (const PodJournalEntry& entry : journal->entries()) {
        if (!bookId.isEmpty() && entry.bookId != bookId)
            continue;
        // The service is not called for a new order here; only the stored record is written, under
        // the entry's reference.
        if (entry.stage == PodJournalStage::placed && entry.record) {
            try {
                co_await awaitFuture(self.data(), layer->recordOrder(*entry.record, entry.ref));
                journal->remove(entry.bookId);
                out.append({entry, true});
            } catch (...) {
                out.append({entry, false});
            }
            continue;
        }
        if (entry.stage == PodJournalStage::submitting) {
            if (resend) {
                // No future comes back when the book is already being submitted, its job is not
                // held in memory, or its provider does not permit a repeat.
                if (std::optional<QFuture<PodCommitOutcome>> again = resend(entry.bookId)) {
                    const PodCommitOutcome o = co_await awaitFuture(self.data(), *again);
                    if (o.result == PodCommitResult::placed) {
                        PodJournalEntry done = entry;
                        done.orderId = o.order ? std::optional(o.order->id) : std::nullopt;
                        done.record = o.record;
                        out.append({done, !o.recordError});
                        continue;
                    }
                }
            }
            // Read again because the new attempt may have changed the entry: a refusal, for
            // instance, has put it back to `paid` or `confirmed`. An entry that is gone is left
            // out.
            if (const auto now = journal->entry(entry.bookId))
                out.append({*now, false});
        }
    }
    co_return out;
}

} // namespace

bool podIsRefusal(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PodException& e) {
        // A PodException without a status is no refusal, since nothing shows that the service
        // answered. 404 counts as one, 503 does not.
        return e.statusCode() && *e.statusCode() >= 400 && *e.statusCode() <= 499;
    } catch (...) {
    }
    return false;
}

QFuture<std::optional<std::pair<QString, double>>> PodCommitLayer::jobCosts(QString)
{
    // An empty answer leaves finalCost unset, so the record keeps the form it had without a final
    // cost.
    return QtFuture::makeReadyFuture(std::optional<std::pair<QString, double>>());
}

QFuture<void> PodCommitLayer::rememberAddress(QMap<QString, QString>)
{
    return QtFuture::makeReadyFuture();
}

PodOrderCommitter::PodOrderCommitter(PodOrderJournal& journal, PodCommitLayer& layer, QObject* parent)
    : QObject(parent), m_journal(journal), m_layer(layer)
{
}

std::optional<QFuture<PodCommitOutcome>> PodOrderCommitter::running(const QString& bookId) const
{
    const auto it = m_running.constFind(bookId);
    if (it == m_running.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> PodOrderCommitter::placementRefusal(const QString& bookId) const
{
    // Checked before the journal, because a running submission has usually written `submitting`
    // already and would otherwise be reported as a lost answer.
    if (m_running.contains(bookId))
        return QStringLiteral("Die Bestellung dieses Buchs wird gerade übermittelt.");
    const auto entry = m_journal.entry(bookId);
    if (!entry)
        return std::nullopt;
    if (entry->stage == PodJournalStage::placed)
        return QStringLiteral("Der Auftrag %1 dieses Buchs ist beim Druckdienst bereits angelegt.")
            .arg(entry->orderId.value_or(entry->ref));
    if (entry->stage == PodJournalStage::submitting && entry->service != PodProviderKind::expresta)
        return QStringLiteral("Die Bestellung %1 wurde abgeschickt, die Antwort des Druckdienstes fehlt. "
                              "Bitte erst im Konto des Druckdienstes nachsehen.")
            .arg(entry->ref);
    return std::nullopt;
}

QFuture<PodCommitOutcome> PodOrderCommitter::submit(PodCommitJob job)
{
    // Ends here as a finished outcome, so neither the held job nor the running mark of an earlier
    // submission is overwritten.
    if (const auto refusal = placementRefusal(job.entry.bookId)) {
        PodCommitOutcome out;
        out.result = PodCommitResult::inFlight;
        out.message = *refusal;
        return QtFuture::makeReadyFuture(out);
    }
    return start(std::move(job));
}

QFuture<PodCommitOutcome> PodOrderCommitter::start(PodCommitJob job)
{
    const QString bookId = job.entry.bookId;
    // Kept before the run starts, because recover() needs the full request to send it again and
    // the journal entry alone does not hold it.
    m_jobs.insert(bookId, job);
    QFuture<PodCommitOutcome> f = runSubmit(QPointer(this), &m_journal, &m_layer, std::move(job)).future();
    // Marked before the continuation exists: it may run at once when every
    // step answered synchronously, and then takes the mark away again.
    m_running.insert(bookId, f);
    QPointer<PodOrderCommitter> self(this);
    QFuture<PodCommitOutcome> done = f.then(this, [self, bookId](PodCommitOutcome o) {
        if (self) {
            self->m_running.remove(bookId);
            // After `unknown` or `notSent` the job stays, so that recover() can still find the
            // request.
            if (o.result == PodCommitResult::placed || o.result == PodCommitResult::refused)
                self->m_jobs.remove(bookId);
        }
        return o;
    });
    // Swaps in the future that completes after the clean-up, so followers see the book as no
    // longer running. If the continuation has already run, inserting again would leave the book
    // marked as running for good.
    if (m_running.contains(bookId))
        m_running.insert(bookId, done);
    return done;
}

QFuture<QList<PodRecovered>> PodOrderCommitter::recover(const QString& bookId)
{
    QPointer<PodOrderCommitter> self(this);
    auto resend = [self](QString id) -> std::optional<QFuture<PodCommitOutcome>> {
        if (!self || self->m_running.contains(id))
            return std::nullopt;
        const auto it = self->m_jobs.constFind(id);
        const auto entry = self->m_journal.entry(id);
        if (it == self->m_jobs.constEnd() || !entry || entry->service != PodProviderKind::expresta)
            return std::nullopt;
        PodCommitJob job = *it;
        // The journal's entry replaces the one held with the job, so the repeat starts from the
        // last committed state.
        job.entry = *entry;
        // Only Expresta gets here: it looks the reference up, so the same
        // submission may go out again.
        return self->start(std::move(job));
    };
    return runRecover(self, &m_journal, &m_layer, bookId, resend).future();
}

void PodOrderCommitter::releaseSubmission(const QString& bookId)
{
    auto entry = m_journal.entry(bookId);
    // Other stages are left alone; a placed order in particular must not become open for sending
    // again.
    if (!entry || entry->stage != PodJournalStage::submitting)
        return;
    entry->stage = stageBeforeSubmission(*entry);
    // A failing commit is not caught here, unlike in the submission, so it reaches the caller.
    m_journal.commit(*entry);
}

#include "moc_pod_order_committer.cpp"
