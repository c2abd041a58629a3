#pragma once

#include "data/app_database.h"
#include "data/schema/record_ops.h"

#include <QSet>
#include <QString>
#include <concepts>
#include <optional>
#include <type_traits>
#include <vector>

/// The rows of the synchronised tables as the sync engine reads and writes
/// them: whole records, without tombstones, book clocks or files. Inside a
/// repository write every call joins that write's transaction.
class SyncRowAccess {
public:
    explicit SyncRowAccess(AppDatabase& db) : m_db(db) {}

    /// Every row of the table.
    template <class Table>
    auto all(const Table& (DatabaseTables::*table)() const)
    {
        return m_db.run([&](SqliteConnection& c) { return records::select(c, (m_db.*table)()); });
    }

    /// Insert, or overwrite every column of the row with the same key
    /// (nulls too, unlike an upsert that keeps stored values where the row has none).
    template <class R>
    void put(const R& row)
    {
        m_db.run([&](SqliteConnection& c) {
            beforePut(c, row);
            if (!records::replace(c, row))
                records::insert(c, row);
            noteBookOf(c, row);
        });
    }

    /// The books whose rows put() wrote so far (authors, ISBNs and the
    /// imprint belong to none).
    const QSet<QString>& touchedBooks() const { return m_books; }

    /// The local tables a sync run reads and writes; no other name reaches SQL.
    static const QSet<QString>& tables();
    /// Of those, the tables whose rows a remote tombstone may delete by `id`
    /// ("scene_refs" goes by its three-part key).
    static const QSet<QString>& deletableTables();

private:
    template <class R>
    static void beforePut(SqliteConnection&, const R&)
    {
    }
    /// An owner keeps at most one primary image.
    static void beforePut(SqliteConnection& c, const ReferenceImage& image);

    template <class R>
    void noteBookOf(SqliteConnection&, const R& row)
    {
        if constexpr (std::is_same_v<R, Project>)
            m_books.insert(row.id);
        else if constexpr (requires { { row.projectId } -> std::convertible_to<QString>; })
            m_books.insert(row.projectId);
    }
    /// A picture version names its scene only.
    void noteBookOf(SqliteConnection& c, const ImageVersion& version);

    AppDatabase& m_db;
    QSet<QString> m_books;
};

/// The numbers that tell whether a synchronised table changed: rows, the
/// newest and the sum of the `updated_at` seconds.
struct SyncTableStats {
    qint64 count = 0;
    std::optional<qint64> newest;
    double sum = 0;
};

/// A row a remote tombstone names: its local table and its id (for
/// "scene_refs" "scene|kind|ref").
struct SyncDelete {
    QString table;
    QString rowId;
};
