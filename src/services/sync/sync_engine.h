#pragma once

#include "services/sync/file_sync.h"
#include "services/sync/sync_async.h"
#include "services/sync/sync_service.h"
#include "utils/date_time.h"
#include "utils/future_task.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class RepositoryExecutor;
class BackendClient;
class ProjectRepository;
class TimerSource;
struct RemoteTableMapper;

/// The sync engine over the backend client: one `syncAll` is one two-way
/// run over the fifteen book tables, the tombstones and the files.
///
/// Rows move last-writer-wins on their own clocks (`updated_at`, else
/// `created_at`, compared at whole seconds). What a run has to read is
/// decided by the backend's `synced_at` stamps, not by device clocks: the
/// remote watermark is the newest `synced_at` of the account, and the row
/// and tombstone cursors follow `synced_at` with a minute of overlap, so a
/// row written by a device whose clock lags still reaches every other one.
/// Local changes are found by the newest `updated_at` and by a fingerprint
/// of every clocked table (row count and sum of clocks), so an edit stamped
/// earlier than the last run is pushed all the same.
///
/// Before the data of a previous account is wiped, every local book is
/// saved as a book archive in the backup folder; when that fails the run
/// fails and nothing is deleted. UI thread only; one run at a time.
class SupabaseSyncService final : public SyncService {
public:
    /// Whether runs take the backend lock ("sync_lock_check").
    using LockCheck = std::function<QFuture<bool>()>;

    struct Options {
        /// Null: the system timers (lock renewal).
        TimerSource* timers = nullptr;
        /// Where the account wipe saves the books first; empty: "sync-backups"
        /// in the application data folder.
        QString backupFolder;
        /// The clock that stamps local rows; null: the system clock. Runs note
        /// their start on it, to tell edits made in the same second apart.
        std::function<DateTime()> clock;
        /// The repository's worker: a run's table reads and batches go there,
        /// off the UI thread. Null: on the caller's thread (tools, tests).
        RepositoryExecutor* executor = nullptr;
    };

    static constexpr int lockTtlSeconds = 600;
    static constexpr int lockRenewSeconds = 200;
    static constexpr int pageSize = 1000;
    /// Re-read window of the cursors, for stamps committed out of order.
    static constexpr int cursorOverlapSeconds = 60;

    SupabaseSyncService(BackendClient& client, ProjectRepository& repository, LockCheck lockCheck, Options options);
    ~SupabaseSyncService() override;

    bool isAvailable() const override;
    QFuture<SyncResult> syncAll(Progress onProgress) override;
    QFuture<void> removeStorageObjects(const QStringList& names, const QString& projectId) override;

    /// Names this program run in the lock calls (a random UUID).
    const QString& ownerId() const { return m_ownerId; }
    /// The step label of a table ("Bücher", …; the table name when it has none).
    static QString tableLabel(const QString& table);
    /// The local SQL table of a backend table ("imprint" is "imprints").
    static QString localTableOf(const QString& remoteTable);

private:
    struct LocalState {
        std::optional<DateTime> newest;
        QString fingerprint;
    };

    FutureTask<SyncResult> runSync(Progress onProgress);
    FutureTask<SyncResult> runLocked(QString userId, Progress onProgress);
    FutureTask<bool> acquireLock();
    FutureTask<std::optional<DateTime>> remoteWatermark();
    FutureTask<std::optional<DateTime>> remoteWatermarkFallback();
    FutureTask<Json> fetchAll(QString table, std::optional<DateTime> cursor, QString order);
    FutureTask<SyncResult> pushTombstones();
    FutureTask<SyncResult> pullTombstones();
    /// `recheckFrom`: rows whose local clock equals the backend's and is not
    /// before this second may have changed after the last run within the same
    /// second; their contents are compared.
    FutureTask<SyncResult> reconcile(const RemoteTableMapper* mapper, bool pull, bool push,
                                     std::optional<DateTime> recheckFrom);

    void ensureAccount(const QString& userId);
    void backupBooksBeforeWipe();
    void wipeLocalData();
    LocalState localState();
    std::optional<DateTime> storedTime(const QString& key);
    void storeCursorIfLater(const QString& key, const std::optional<DateTime>& seen);

    BackendClient& m_client;
    ProjectRepository& m_repository;
    RepositoryExecutor* m_executor = nullptr;
    LockCheck m_lockCheck;
    TimerSource* m_timers;
    QString m_backupFolder;
    std::function<DateTime()> m_clock;
    QString m_ownerId;
    SyncFileStep m_files;
};
