#pragma once

#include "data/schema/tables.h"
#include "data/sync_row_access.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

/// The images root's place and the local side of the cloud sync: the
/// tombstones and sync states it keeps, and the rows of a sync run.
class SyncStore {
public:
    virtual ~SyncStore() = default;

    // Images root and cloud-sync bookkeeping.
    virtual QString currentImagesRootPath() const = 0;
    /// The book's folder under the images root, created when missing.
    virtual QString imagesDirectory(const QString& bookId) = 0;
    /// All tombstones, oldest first.
    virtual std::vector<SyncTombstone> loadTombstones() = 0;
    virtual void clearTombstones(const std::vector<QString>& ids) = 0;
    virtual std::optional<QString> getSyncState(const QString& key) = 0;
    virtual void setSyncState(const QString& key, const QString& value) = 0;

    // A sync run's local side: the only way the sync engine reaches the database.
    /// Reads rows of the synchronised tables.
    virtual void readSyncRows(const std::function<void(SyncRowAccess&)>& body) = 0;
    /// Writes one batch of pulled rows as one transaction; `tables` are
    /// announced once it is committed (nothing on a rollback).
    virtual void writeSyncRows(const QSet<QString>& tables, const std::function<void(SyncRowAccess&)>& body) = 0;
    /// Deletes the rows remote tombstones name, as one transaction announced
    /// after commit. A table outside the synchronised ones is skipped: a name
    /// from the backend never reaches SQL unchecked. Answers the rows deleted.
    virtual int applySyncDeletes(const std::vector<SyncDelete>& deletes) = 0;
    /// Rows, newest and summed `updated_at` of a synchronised table (zeros for any other name).
    virtual SyncTableStats syncTableStats(const QString& table) = 0;
    /// The ids of every local book.
    virtual QStringList syncBookIds() = 0;
    /// Drops every book with its rows, every tombstone and the named sync
    /// states (and those starting with `stateKeyPrefix`): an account change.
    virtual void wipeSyncedData(const QStringList& stateKeys, const QString& stateKeyPrefix) = 0;
};
