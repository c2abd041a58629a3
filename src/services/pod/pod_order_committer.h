#pragma once

#include "services/pod/pod_models.h"
#include "services/pod/pod_order_journal.h"
#include "models/pod_order_record.h"

#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class TimerSource;

/// What the committer reaches of the print layer; the app implements it over
/// the print-service holder and the settings, tests with fakes.
class PodCommitLayer {
public:
    virtual ~PodCommitLayer() = default;
    virtual QFuture<PodOrder> createOrder(PodOrderRequest request) = 0;
    virtual QFuture<void> recordOrder(PodOrderRecord record, QString externalId) = 0;
    /// (currency, total) of a Lulu job; none (the layer's own answer): unknown.
    virtual QFuture<std::optional<std::pair<QString, double>>> jobCosts(QString orderId);
    /// Best effort: the delivery address joins the address book (the layer's own: it has none).
    virtual QFuture<void> rememberAddress(QMap<QString, QString> address);
};

/// One order handed over for submission: the journal entry (reference and
/// payment), the request and how the record is made from the placed order.
struct PodCommitJob {
    PodJournalEntry entry;
    PodOrderRequest request;
    std::optional<PodQuote> quote;
    /// The record of the placed order with its final cost (none: unknown).
    std::function<PodOrderRecord(const PodOrder& order, const std::optional<std::pair<double, QString>>& finalCost)>
        makeRecord;
    QMap<QString, QString> addressMap;
};

/// How a submission ended.
enum class PodCommitResult {
    /// The print service placed the order (the record may still be missing: `recordError`).
    placed,
    /// The print service refused the order (HTTP 400–499): nothing was placed.
    refused,
    /// No clear answer (time-out, transport failure, 5xx): the order may
    /// exist; the entry stays "submitting" and nothing may be refunded.
    unknown,
    /// The journal could not be written before the call: nothing was sent.
    notSent,
    /// Refused before any call: this book's order is being submitted, was
    /// already placed, or waits for the user to check a lost answer.
    inFlight,
};

struct PodCommitOutcome {
    PodCommitResult result = PodCommitResult::unknown;
    /// The failure's German text (refused, unknown, notSent).
    QString message;
    std::optional<PodOrder> order;
    std::optional<PodOrderRecord> record;
    /// (amount, currency) the service finally charges.
    std::optional<std::pair<double, QString>> finalCost;
    /// Set when the order was placed but could not be recorded.
    std::optional<QString> recordError;
};

/// A journal entry found after a crash or a lost answer, as recovery left it.
struct PodRecovered {
    PodJournalEntry entry;
    /// The record was written now ("Auftrag {id} wurde nachgetragen.").
    bool recorded = false;
};

/// Places print orders and records them (steps that must not depend on the
/// screen staying open): owned by the app, so a closed screen never leaves a
/// placed order without its record. Every stage is committed to the
/// journal before the network call after it. UI thread only.
class PodOrderCommitter : public QObject {
    Q_OBJECT
public:
    /// `layer` outlives the committer and the submissions it started.
    PodOrderCommitter(PodOrderJournal& journal, PodCommitLayer& layer, QObject* parent = nullptr);

    PodOrderJournal& journal() const { return m_journal; }

    /// Steps from submission to the record; never throws through the future.
    QFuture<PodCommitOutcome> submit(PodCommitJob job);
    /// True while a submission for the book runs.
    bool isSubmitting(const QString& bookId) const { return m_running.contains(bookId); }
    /// The running submission of the book (a screen opened again follows it).
    std::optional<QFuture<PodCommitOutcome>> running(const QString& bookId) const;
    /// Why a new placement of the book must not go out now (German), or none:
    /// a submission runs, the journal holds a placed order, or a submission
    /// whose answer was lost (except Expresta, which looks the reference up).
    /// Goes by the journal file, so it holds across a restart.
    std::optional<QString> placementRefusal(const QString& bookId) const;

    /// Finishes what a crash left: a placed order gets its record and its
    /// entry is dropped; an Expresta submission whose request is still known
    /// in this run is sent again with the same reference (Expresta looks the
    /// reference up first). `bookId` empty: every entry. Answers the entries
    /// that were recorded now or still wait (other stages are left as they are).
    QFuture<QList<PodRecovered>> recover(const QString& bookId = {});

    /// The user checked at the print service that a submission without an
    /// answer placed nothing: the entry goes back to "paid" (or "confirmed")
    /// so a new attempt may send it, with the same reference.
    void releaseSubmission(const QString& bookId);

private:
    QFuture<PodCommitOutcome> start(PodCommitJob job);

    PodOrderJournal& m_journal;
    PodCommitLayer& m_layer;
    QMap<QString, QFuture<PodCommitOutcome>> m_running;
    /// The last request per book in this run (never written: it holds the address).
    QMap<QString, PodCommitJob> m_jobs;
};

/// True for an error answer that means the service refused the order.
bool podIsRefusal(const std::exception_ptr& error);
