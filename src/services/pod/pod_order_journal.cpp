/*
 * Keeps the journal of print orders in flight as a JSON file, mirrored by a list in memory.
 * Construction loads the file through reload(); commit() and remove() change the list, rewrite the
 * whole file and put the old list back if writing throws. Rows go out through toJson() and come
 * back through fromJson(), which drops a row it cannot identify.
 */
#include "services/pod/pod_order_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

Json optionalText(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

Json PodJournalEntry::toJson() const
{
    Json out = Json::object();
    out["book_id"] = bookId.toStdString();
    out["ref"] = ref.toStdString();
    out["service"] = enumName(service).toStdString();
    out["proof"] = proof;
    out["quote_id"] = quoteId.toStdString();
    out["payment_id"] = optionalText(paymentId);
    out["amount"] = amount ? Json(*amount) : Json(nullptr);
    out["currency"] = optionalText(currency);
    out["stage"] = enumName(stage).toStdString();
    out["order_id"] = optionalText(orderId);
    out["record"] = record ? record->toJson() : Json(nullptr);
    return out;
}

std::optional<PodJournalEntry> PodJournalEntry::fromJson(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    PodJournalEntry e;
    e.bookId = json::stringOr(object, "book_id");
    e.ref = json::stringOr(object, "ref");
    const auto stage = enumTryFromName<PodJournalStage>(json::stringOr(object, "stage"));
    // These three are required. The other fields may be missing and then take a default or stay
    // without a value.
    if (e.bookId.isEmpty() || e.ref.isEmpty() || !stage)
        return std::nullopt;
    e.stage = *stage;
    e.service = enumFromName<PodProviderKind>(json::stringOr(object, "service"));
    e.proof = json::boolean(object, "proof").value_or(false);
    e.quoteId = json::stringOr(object, "quote_id");
    e.paymentId = json::asString(object.value("payment_id", Json()));
    e.amount = json::number(object, "amount");
    e.currency = json::asString(object.value("currency", Json()));
    e.orderId = json::asString(object.value("order_id", Json()));
    if (const auto it = object.find("record"); it != object.end() && it->is_object())
        e.record = PodOrderRecord::fromJson(*it);
    return e;
}

PodOrderJournal::PodOrderJournal(QString path) : m_path(std::move(path))
{
    if (m_path.isEmpty())
        m_path = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                     .filePath(QStringLiteral("pod_order_journal.json"));
    reload();
}

void PodOrderJournal::reload()
{
    m_entries.clear();
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    const auto parsed = json::tryParse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed || !parsed->is_object() || !parsed->value("entries", Json()).is_array()) {
        // Never overwrite what might be the only trace of a paid order.
        const QString aside = m_path + QStringLiteral(".unreadable");
        // QFile::copy() does not overwrite, so an older copy must go first or the new one would
        // not be made. The original stays in place until the next write replaces it.
        QFile::remove(aside);
        QFile::copy(m_path, aside);
        return;
    }
    for (const Json& row : (*parsed)["entries"]) {
        if (auto e = PodJournalEntry::fromJson(row)) {
            // With two rows for one book the first wins, which keeps the list to one entry per
            // book.
            if (!entry(e->bookId))
                m_entries.append(std::move(*e));
        }
    }
}

std::optional<PodJournalEntry> PodOrderJournal::entry(const QString& bookId) const
{
    for (const PodJournalEntry& e : m_entries) {
        if (e.bookId == bookId)
            return e;
    }
    return std::nullopt;
}

void PodOrderJournal::commit(const PodJournalEntry& entry)
{
    const QList<PodJournalEntry> before = m_entries;
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const PodJournalEntry& e) { return e.bookId == entry.bookId; });
    if (it == m_entries.end())
        m_entries.append(entry);
    else
        *it = entry;
    // A failed write must not leave the list ahead of the file, so the old list returns before the
    // exception goes on to the caller. afterCommit is reached only once the file is written.
    try {
        write();
    } catch (...) {
        m_entries = before;
        throw;
    }
    if (afterCommit)
        afterCommit(entry);
}

void PodOrderJournal::remove(const QString& bookId)
{
    const QList<PodJournalEntry> before = m_entries;
    m_entries.removeIf([&](const PodJournalEntry& e) { return e.bookId == bookId; });
    // An unknown book leaves the list as it was, so the file is not rewritten and no write can
    // fail.
    if (m_entries.size() == before.size())
        return;
    try {
        write();
    } catch (...) {
        m_entries = before;
        throw;
    }
}

void PodOrderJournal::write()
{
    Json rows = Json::array();
    for (const PodJournalEntry& e : m_entries)
        rows.push_back(e.toJson());
    const QByteArray bytes = QByteArray::fromStdString(Json{{"version", 1}, {"entries", rows}}.dump(2));
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit(). If opening, writing
    // all bytes or commit() fails, the previous journal stays as it was and the exception tells
    // the caller.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw PodJournalWriteError(m_path);
}
