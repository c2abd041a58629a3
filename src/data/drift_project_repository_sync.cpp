// The images root's place, the sync bookkeeping and a sync run's local side.

#include "data/drift_project_repository.h"

#include "data/schema/record_ops.h"
#include "data/sql/sqlite_connection.h"
#include "data/sync_row_access.h"

#include <QSet>

namespace {

const QString kSyncTombstones = QStringLiteral("sync_tombstones");

} // namespace

// ---------------------------------------------------------------- sync bookkeeping

QString DriftSyncStore::imagesDirectory(const QString& bookId) { return imagesDir(bookId); }

QString DriftSyncStore::currentImagesRootPath() const { return rootPath(); }

// Oldest deletion first; rowid settles the order of rows that share a deleted_at.
std::vector<SyncTombstone> DriftSyncStore::loadTombstones()
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.syncTombstones(), QStringLiteral("ORDER BY deleted_at ASC, rowid ASC"));
    });
}

void DriftSyncStore::clearTombstones(const std::vector<QString>& ids)
{
    if (ids.empty())
        return;
    // The whole list goes through one write, so the ids are cleared as one batch. An id without a
    // row matches nothing and does not stop the rest.
    write({kSyncTombstones}, [&](SqliteConnection& c) {
        for (const QString& id : ids)
            c.execute(QStringLiteral("DELETE FROM sync_tombstones WHERE id = ?"), {id});
    });
}

// None means that the key has no row, which a caller can tell apart from a stored empty value.
std::optional<QString> DriftSyncStore::getSyncState(const QString& key)
{
    const auto rows = read([&](SqliteConnection& c) {
        return records::select(c, m_db.syncState(), QStringLiteral("WHERE key = ?"), {key});
    });
    if (rows.empty())
        return std::nullopt;
    return rows.front().value;
}

void DriftSyncStore::setSyncState(const QString& key, const QString& value)
{
    write({QStringLiteral("sync_state")}, [&](SqliteConnection& c) { records::upsert(c, SyncStateData{key, value}); });
}

// ------------------------------------------------------------------ sync run
// The repository's side of a sync run: the pulled rows and deletions, each
// batch one transaction announced once it is on disk, and the bookkeeping of
// an account change.

namespace {

/// "scene|kind|ref" split, or none.
std::optional<QStringList> repoSyncSceneRefParts(const QString& rowId)
{
    // split keeps empty parts, so both the count and the empty checks matter: "s1|character|c7"
    // gives three filled parts, "s1||c7" fails on its empty middle, and "s1|a|b|c" fails with
    // four.
    const QStringList parts = rowId.split(QLatin1Char('|'));
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty())
        return std::nullopt;
    return parts;
}

} // namespace

// The tables where applySyncDeletes may remove a row by its id column. The names are pasted into
// SQL there, so an entry must be a real table with such a column. scene_refs is absent because its
// rows are found by three columns; imprints is absent too, so a pulled deletion of an imprint
// removes nothing.
const QSet<QString>& SyncRowAccess::deletableTables()
{
    static const QSet<QString> tables{QStringLiteral("projects"),       QStringLiteral("scenes"),
                                      QStringLiteral("characters"),     QStringLiteral("story_entities"),
                                      QStringLiteral("reference_images"), QStringLiteral("book_assets"),
                                      QStringLiteral("image_sets"),     QStringLiteral("image_versions"),
                                      QStringLiteral("asset_image_versions"), QStringLiteral("story_versions"),
                                      QStringLiteral("scene_text_versions"), QStringLiteral("authors"),
                                      QStringLiteral("isbn_pool")};
    return tables;
}

const QSet<QString>& SyncRowAccess::tables()
{
    static const QSet<QString> all = [] {
        QSet<QString> t = deletableTables();
        t << QStringLiteral("scene_refs") << QStringLiteral("imprints");
        return t;
    }();
    return all;
}

// Holds an owner to one primary image: when r is primary, the flag is taken from the owner's other
// images. r's own id is excluded, so putting the same primary row again leaves it alone.
void SyncRowAccess::beforePut(SqliteConnection& c, const ReferenceImage& r)
{
    if (r.isPrimary)
        c.execute(QStringLiteral("UPDATE reference_images SET is_primary = 0 WHERE owner_kind = ? AND "
                                 "owner_id = ? AND id <> ? AND is_primary = 1"),
                  {SqlValue(r.ownerKind), SqlValue(r.ownerId), SqlValue(r.id)});
}

// An image version names only its scene here, so the book is found through the scenes row. Without
// that row the callback does not run and no book is noted.
void SyncRowAccess::noteBookOf(SqliteConnection& c, const ImageVersion& version)
{
    c.query(QStringLiteral("SELECT project_id FROM scenes WHERE id = ?"), {SqlValue(version.sceneId)},
            [&](const SqlRow& row) { m_books.insert(row.text(0)); });
}

void DriftSyncStore::readSyncRows(const std::function<void(SyncRowAccess&)>& body)
{
    read([&](SqliteConnection&) {
        SyncRowAccess access(m_db);
        body(access);
    });
}

// The set of tables goes to write and into the announcement as given, so the caller must name each
// table that body changes. If an exception leaves write, the announcement is not reached.
void DriftSyncStore::writeSyncRows(const QSet<QString>& tables, const std::function<void(SyncRowAccess&)>& body)
{
    QSet<QString> books;
    write(tables, [&](SqliteConnection&) {
        SyncRowAccess access(m_db);
        body(access);
        // Copied out here because access ends with the lambda, while the announcement needs the
        // books afterwards.
        books = access.touchedBooks();
    });
    // After the commit: an open book reads its rows again.
    m_notifier->announcePulled(PulledChange{tables, books, false});
}

// Works in two passes: the first gathers the tables, because write takes them before it starts,
// and the second deletes. Entries for unknown tables are skipped in both.
int DriftSyncStore::applySyncDeletes(const std::vector<SyncDelete>& deletes)
{
    QSet<QString> touched;
    for (const SyncDelete& d : deletes)
        if (SyncRowAccess::tables().contains(d.table))
            touched.insert(d.table);
    if (touched.isEmpty())
        return 0;
    // A book's rows go with it: every table may have changed.
    if (touched.contains(QStringLiteral("projects")))
        touched = SyncRowAccess::tables();
    const int deleted = write(touched, [&](SqliteConnection& c) {
        int deleted = 0;
        for (const SyncDelete& d : deletes) {
            // A scene_refs row is addressed by three columns joined into one row id. An id that
            // does not split is passed over and the batch goes on.
            if (d.table == QLatin1String("scene_refs")) {
                if (const auto parts = repoSyncSceneRefParts(d.rowId))
                    deleted += int(c.execute(
                        QStringLiteral("DELETE FROM scene_refs WHERE scene_id = ? AND ref_kind = ? AND ref_id = ?"),
                        {SqlValue(parts->at(0)), SqlValue(parts->at(1)), SqlValue(parts->at(2))}));
                continue;
            }
            // The name comes from the backend: only a table of the list reaches SQL.
            if (!SyncRowAccess::deletableTables().contains(d.table))
                continue;
            // A table name cannot be a bound parameter, so it goes into the text; the check above
            // must stay ahead of this line. The row id is bound.
            deleted += int(c.execute(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?").arg(d.table), {SqlValue(d.rowId)}));
        }
        return deleted;
    });
    // The deleted rows are gone, and with them the books they belonged to.
    if (deleted > 0)
        m_notifier->announcePulled(PulledChange{touched, {}, true});
    return deleted;
}

SyncTableStats DriftSyncStore::syncTableStats(const QString& table)
{
    SyncTableStats stats;
    if (!SyncRowAccess::tables().contains(table))
        return stats;
    read([&](SqliteConnection& c) {
        // On an empty table total() gives 0.0 where sum() would give NULL, and its floating-point
        // result cannot fail on integer overflow.
        c.query(QStringLiteral("SELECT count(*), max(updated_at), total(updated_at) FROM \"%1\"").arg(table), {},
                [&](const SqlRow& row) {
                    stats.count = row.integer(0);
                    // max() is NULL when the table has no rows; newest then keeps its default.
                    if (!row.isNull(1))
                        stats.newest = row.integer(1);
                    stats.sum = row.real(2);
                });
    });
    return stats;
}

QStringList DriftSyncStore::syncBookIds()
{
    QStringList ids;
    read([&](SqliteConnection& c) {
        c.query(QStringLiteral("SELECT id FROM projects ORDER BY id"), {},
                [&](const SqlRow& row) { ids.append(row.text(0)); });
    });
    return ids;
}

void DriftSyncStore::wipeSyncedData(const QStringList& stateKeys, const QString& stateKeyPrefix)
{
    write(SyncRowAccess::tables() + QSet<QString>{QStringLiteral("sync_tombstones"), QStringLiteral("sync_state")},
          [&](SqliteConnection& c) {
              c.execute(QStringLiteral("DELETE FROM projects"));
              c.execute(QStringLiteral("DELETE FROM sync_tombstones"));
              for (const QString& key : stateKeys)
                  c.execute(QStringLiteral("DELETE FROM sync_state WHERE key = ?"), {SqlValue(key)});
              // An empty prefix must skip this block: its pattern would be a bare "%", which
              // matches every key and would empty sync_state.
              if (!stateKeyPrefix.isEmpty()) {
                  // The prefix is the caller's constant; LIKE's wildcards in it are escaped all the same.
                  QString pattern = stateKeyPrefix;
                  // The backslash has to come first; done later, it would double the ones just put
                  // before % and _. "run_1" becomes "run\_1" and, with the % added below, matches
                  // "run_12" but not "runA12".
                  pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
                  c.execute(QStringLiteral("DELETE FROM sync_state WHERE key LIKE ? ESCAPE '\\'"),
                            {SqlValue(pattern + QLatin1Char('%'))});
              }
          });
}
