#pragma once

#include "records/tables.h"
#include "services/sync/remote_values.h"
#include "utils/json.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class SyncRowAccess;

/// One row of any synchronised table; the mappers hand rows around in this form.
using SyncRow = std::variant<Project, Scene, Character, StoryEntity, ReferenceImage, BookAsset, SceneRef, ImageSet,
                             ImageVersion, AssetImageVersion, StoryVersion, SceneTextVersion, Author, IsbnPoolData,
                             Imprint>;

/// The binding of one synchronised table to the sync engine: its backend
/// name and key, and the operations on its rows. The operations taking a row
/// throw std::invalid_argument for a row of another table (a programming error).
struct RemoteTableMapper {
    QString table;
    bool hasUpdatedAt = true;
    /// The backend's unique key, "user_id,<local key>": rows of every account
    /// are kept apart on the backend, so keys kept from an earlier account never collide.
    QString conflictColumns;
    std::function<QString(const SyncRow&)> keyOf;
    std::function<std::optional<DateTime>(const SyncRow&)> localClock;
    std::function<Json(const SyncRow&)> toRemote;
    std::function<SyncRow(const Json&)> fromRemote;
    /// Every local row, through the repository's access (see readSyncRows).
    std::function<QFuture<std::vector<SyncRow>>(SyncRowAccess&)> loadLocal;
    /// Insert, or overwrite every column of the row with the same local key.
    /// Writes the table directly: no tombstone, no book clock, no file moved.
    /// Inside writeSyncRows, part of that batch's transaction.
    std::function<QFuture<void>(SyncRowAccess&, const SyncRow&)> upsertLocal;
    /// Names of the files the row references; empty for tables without files.
    std::function<QStringList(const SyncRow&)> filesOf;

    /// A backend row's last change: `updated_at`, else `created_at`, else none.
    static std::optional<DateTime> remoteClock(const Json& map);
    /// The sync key of a backend row: its `id`, or scene|kind|ref without one.
    static QString remoteKeyOf(const Json& map);
};

/// The 15 mappers in sync order (parents before children); every call gives
/// the same objects.
const std::vector<const RemoteTableMapper*>& buildRemoteTableMappers();

/// `_styleRefFiles`: the book's style reference files from the JSON list in
/// `style_reference_files`, else the single `style_reference_file`. Never fails.
QStringList styleRefFiles(const Project& book);
