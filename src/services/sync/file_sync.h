#pragma once

#include "services/sync/remote_mappers.h"
#include "services/sync/sync_async.h"
#include "utils/future_task.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class BackendClient;
class ProjectRepository;
class RepositoryExecutor;

/// The files the local rows name, grouped by folder: a book's id, or
/// "__authors" for author photos. Folders and names keep the order in which
/// they were first met; a name occurs once per folder.
struct SyncFileFolder {
    QString key;
    QStringList names;
};

/// The file part of a sync run and the removal of replaced files: moves the
/// books' images, audio and documents between each book's local folder and
/// the storage bucket "book-images" (path "<user>/<folder>/<file>"), by
/// presence and size only. A folder key that is neither a UUID nor
/// "__authors", and a file name that is not one plain path segment, come
/// from a row nobody can vouch for: they are skipped with a log line, so no
/// path outside the images root is ever read or written.
class SyncFileStep {
public:
    static constexpr int listPageSize = 100;
    static constexpr int maxTransfers = 6;
    static constexpr int removeBatchSize = 100;

    /// `executor`: the repository's worker, where the step reads the rows and
    /// makes the folders; null: on the caller's thread (tools, tests).
    SyncFileStep(BackendClient& client, ProjectRepository& repository, RepositoryExecutor* executor = nullptr);

    /// Lists, uploads (push side) and downloads (pull side) every file the
    /// local rows name. The files that arrived in a book's folder are
    /// announced for that book once the folder is done, so an open book shows them. Fails with the first failed transfer after the
    /// folder's other transfers ended; a failed listing page fails the step
    /// before any transfer of that folder. Nothing happens when neither side runs.
    FutureTask<void> run(QString userId, bool pullSide, bool pushSide);

    /// Removes the named files of one book in batches of 100; the first
    /// failing batch ends it quietly. Never fails.
    QFuture<void> removeStorageObjects(const QStringList& names, const QString& projectId);

    /// The folders and names of the local rows, in mapper order.
    std::vector<SyncFileFolder> collectFolders();
    /// Every local row of the mapper's table, through the repository.
    std::vector<SyncRow> localRowsOf(const RemoteTableMapper* mapper);

    /// A folder key the engine accepts: a UUID text or "__authors".
    static bool isFolderKey(const QString& key);

private:
    struct Listing {
        QHash<QString, std::optional<qint64>> sizes;
    };
    FutureTask<Listing> listRemote(QString prefix);
    /// True when the file was downloaded.
    FutureTask<bool> transfer(QString userId, QString key, QString localFolder, QString name,
                              const Listing* listing, bool pullSide, bool pushSide);
    FutureTask<void> syncFolder(QString userId, SyncFileFolder folder, bool pullSide, bool pushSide);
    FutureTask<void> removeBatches(QStringList paths);

    BackendClient& m_client;
    ProjectRepository& m_repository;
    RepositoryExecutor* m_executor = nullptr;
};
