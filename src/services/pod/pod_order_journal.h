#pragma once

#include "models/enum_names.h"
#include "models/pod_config.h"
#include "models/pod_order_record.h"
#include "utils/json.h"
#include "utils/user_error.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#define BILVARO_POD_JOURNAL_STAGE(X) X(confirmed) X(checkout) X(paid) X(submitting) X(placed)
/// How far a paid print order got. Each stage is on disk before the network
/// call that follows it, so a crash never leaves money without a trace.
BILVARO_ENUM(PodJournalStage, confirmed, BILVARO_POD_JOURNAL_STAGE)
#undef BILVARO_POD_JOURNAL_STAGE

/// One book's order in flight. It names the order and its payment, never
/// the delivery address or any credential.
struct PodJournalEntry {
    QString bookId;
    /// The order's external reference; every retry sends it again.
    QString ref;
    PodProviderKind service = PodProviderKind::none;
    bool proof = false;
    QString quoteId;
    std::optional<QString> paymentId;
    std::optional<double> amount;
    std::optional<QString> currency;
    PodJournalStage stage = PodJournalStage::confirmed;
    std::optional<QString> orderId;
    /// The record to store, once the print service has placed the order.
    std::optional<PodOrderRecord> record;

    Json toJson() const;
    /// None when the object lacks the book id, the reference or a readable stage.
    static std::optional<PodJournalEntry> fromJson(const Json& object);
    bool operator==(const PodJournalEntry&) const = default;
};

/// The journal file could not be written; the message names the file, and
/// the order screen sets it into its German sentence.
class PodJournalWriteError : public UserError {
public:
    explicit PodJournalWriteError(const QString& file) : UserError(file) {}
};

/// The crash-safe journal of print orders in flight: a JSON file with at
/// most one entry per book, rewritten atomically on every change. An
/// unreadable file is kept aside (".unreadable") rather than overwritten.
class PodOrderJournal {
public:
    /// `path` empty: "pod_order_journal.json" in the app data folder.
    explicit PodOrderJournal(QString path = {});

    const QString& path() const { return m_path; }
    std::optional<PodJournalEntry> entry(const QString& bookId) const;
    QList<PodJournalEntry> entries() const { return m_entries; }
    /// Replaces the book's entry and writes the file; throws
    /// PodJournalWriteError when the file cannot be written (the caller must
    /// not go on then).
    void commit(const PodJournalEntry& entry);
    /// Drops the book's entry; a write failure is thrown as by `commit`.
    void remove(const QString& bookId);
    /// Reads the file again (another process may have written it).
    void reload();

    /// Test hook: runs after every successful commit with the stage written.
    std::function<void(const PodJournalEntry&)> afterCommit;

private:
    void write();

    QString m_path;
    QList<PodJournalEntry> m_entries;
};
