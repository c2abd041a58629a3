#pragma once

#include "models/pod_config.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

/// The product codes a book keeps per print service, as its `pod_sku` column
/// holds them: one compact JSON object keyed by the service's wire name
/// ("lulu", "expresta", "epubli", "peecho", "none") plus "_epubliBook" for the
/// book's epubli print settings. JSON codes are kept as JSON texts inside the
/// object. Keys keep their insertion order, so that a book's stored text stays
/// stable when nothing changed.
class PodSkuMap {
public:
    /// The key of the book's epubli print settings.
    static QString epubliBookKey() { return QStringLiteral("_epubliBook"); }

    /// Reads a stored column: an object with one of the known keys gives its
    /// text entries (trimmed, blank and non-text values dropped); any other
    /// object is an Expresta code stored alone ("expresta"); anything else that
    /// is not blank is a Lulu package id stored alone ("lulu"). Never fails.
    static PodSkuMap decode(const QString& stored);
    /// The stored form: compact JSON, trimmed values, blank ones left out;
    /// the empty text (not "{}") when nothing remains.
    QString encode() const;

    /// The value under `key`, or the empty text.
    QString value(const QString& key) const;
    bool contains(const QString& key) const;
    /// Replaces the value in place, or appends a new key at the end.
    void put(const QString& key, const QString& value);
    void remove(const QString& key);
    /// `value` trimmed is put when not empty, otherwise the key is removed.
    void putTrimmedOrRemove(const QString& key, const QString& value);

    QStringList keys() const;
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool operator==(const PodSkuMap&) const = default;

private:
    QList<std::pair<QString, QString>> m_entries;
};

namespace podsku {

/// The map key of a print service (its wire name).
QString keyOf(PodProviderKind kind);

/// The field takes its text under `providerKey`; returns the new stored text
/// when it differs from `currentStored` (then the book is to be written),
/// none when nothing changed.
std::optional<QString> takeField(PodSkuMap& map, const QString& providerKey, const QString& fieldText,
                                 const QString& currentStored);

/// A complete Expresta product code: a JSON object with non-null
/// "product_type_id" and "content_paper_id" and either a non-null "size_id"
/// or "custom_size" true.
bool exprestaCodeComplete(const QString& code);

/// Whether `fieldText` is a code the service can price and order with:
/// Expresta a complete code, Peecho a readable offering, Lulu any text that
/// is not blank; every other service always.
bool isUsableCode(PodProviderKind kind, const QString& fieldText);

} // namespace podsku
