/*
 * Brings the files named by local rows in line with a cloud storage bucket, uploading, downloading
 * or both. run() derives folders and file names from the rows on the repository's worker, then
 * takes one folder at a time: the remote side is listed once, and a bounded set of workers
 * compares each name with that listing. Rows must be in place beforehand, since a name that no
 * local row holds is not looked at. removeStorageObjects() is a separate path that deletes named
 * objects for the signed-in user and logs failures instead of passing them on.
 */
#include "services/sync/file_sync.h"

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/safe_paths.h"
#include "services/sync/backend_client.h"
#include "services/sync/remote_mappers.h"
#include "utils/user_error.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>
#include <QUuid>
#include <memory>
#include <stdexcept>

namespace {

const QString fileSyncBucket = QStringLiteral("book-images");
// Folder key shared by all author rows, which belong to no single book. It is no UUID, so it
// cannot collide with a book's folder.
const QString fileSyncAuthorsKey = QStringLiteral("__authors");

/// A transfer that failed on the local side (read, write, size check).
class FileTransferError : public UserError {
public:
    explicit FileTransferError(const QString& message) : UserError(message) {}
};

// Chosen at compile time: a row type without a `projectId` member yields none, and
// collectFolders() then skips its rows.
template <class R>
std::optional<QString> fileSyncProjectIdOf(const R& row)
{
    if constexpr (requires { row.projectId; }) {
        return std::optional<QString>(row.projectId);
    } else {
        return std::nullopt;
    }
}

} // namespace

// Client and repository are held by reference and used again after each suspension, so they and
// this object must outlive every future handed out.
SyncFileStep::SyncFileStep(BackendClient& client, ProjectRepository& repository, RepositoryExecutor* executor)
    : m_client(client), m_repository(repository), m_executor(executor)
{
}

// Decides which keys may become a folder name on disk and in the bucket. Text that does not parse
// gives a null UUID and is refused; upper-case digits pass, because only the comparison is
// lower-cased.
bool SyncFileStep::isFolderKey(const QString& key)
{
    if (key == fileSyncAuthorsKey)
        return true;
    // The canonical 36-character form only: braces or other spellings would
    // give a second folder for the same book.
    return key.size() == 36 && !QUuid::fromString(key).isNull()
        && QUuid::fromString(key).toString(QUuid::WithoutBraces) == key.toLower();
}

// Waits for the loader inside the callback, so the row access is not used after readSyncRows()
// returns. It blocks, which is why collectFolders() runs on the worker.
std::vector<SyncRow> SyncFileStep::localRowsOf(const RemoteTableMapper* mapper)
{
    std::vector<SyncRow> rows;
    m_repository.readSyncRows([&](SyncRowAccess& access) { rows = mapper->loadLocal(access).result(); });
    return rows;
}

// Works in two passes: scenes first, to learn each scene's book, then every table that names
// files. The result holds each folder once, in the order first met, with each of its names once.
std::vector<SyncFileFolder> SyncFileStep::collectFolders()
{
    const auto& mappers = buildRemoteTableMappers();
    // Scenes are read after the table steps, so scenes pulled in this run count.
    QHash<QString, QString> bookOfScene;
    for (const RemoteTableMapper* m : mappers) {
        if (m->table != QLatin1String("scenes"))
            continue;
        for (const SyncRow& row : localRowsOf(m))
            if (const auto* scene = std::get_if<Scene>(&row))
                bookOfScene.insert(scene->id, scene->projectId);
    }

    std::vector<SyncFileFolder> folders;
    QHash<QString, size_t> folderIndex;
    std::vector<QSet<QString>> seen;
    for (const RemoteTableMapper* m : mappers) {
        if (!m->filesOf)
            continue;
        for (const SyncRow& row : localRowsOf(m)) {
            // An image version knows only its scene, so its book comes from the map above; when
            // the scene is not held locally the row has no key and is passed over.
            const std::optional<QString> key = std::visit(
                [&](const auto& r) -> std::optional<QString> {
                    using R = std::decay_t<decltype(r)>;
                    if constexpr (std::is_same_v<R, Project>)
                        return r.id;
                    else if constexpr (std::is_same_v<R, ImageVersion>)
                        return bookOfScene.contains(r.sceneId) ? std::optional<QString>(bookOfScene.value(r.sceneId))
                                                               : std::nullopt;
                    else if constexpr (std::is_same_v<R, Author>)
                        return fileSyncAuthorsKey;
                    else
                        return fileSyncProjectIdOf(r);
                },
                row);
            if (!key || key->isEmpty())
                continue;
            const QStringList names = m->filesOf(row);
            if (names.isEmpty())
                continue;
            // Checked only after the names, so a row with an odd key but no files causes no
            // warning.
            if (!isFolderKey(*key)) {
                qWarning().noquote() << QStringLiteral("Dateiabgleich: Ordner „%1“ (%2) übersprungen, kein gültiger Schlüssel.")
                                            .arg(*key, m->table);
                continue;
            }
            for (const QString& name : names) {
                if (name.isEmpty())
                    continue;
                // The name is joined unchanged into a local and a remote path; one with a
                // separator could point outside its folder.
                if (!safepaths::isPlainSegment(name)) {
                    qWarning().noquote()
                        << QStringLiteral("Dateiabgleich: Dateiname „%1“ in %2 übersprungen, kein schlichter Name.")
                               .arg(name, m->table);
                    continue;
                }
                // `folders` and `seen` grow together, so one index from `folderIndex` serves both.
                auto it = folderIndex.find(*key);
                if (it == folderIndex.end()) {
                    it = folderIndex.insert(*key, folders.size());
                    folders.push_back({*key, {}});
                    seen.emplace_back();
                }
                // Several rows may name the same file: three rows with "a.png" in one book give
                // one entry, so no two workers write the same path.
                if (seen[*it].contains(name))
                    continue;
                seen[*it].insert(name);
                folders[*it].names.append(name);
            }
        }
    }
    return folders;
}

FutureTask<SyncFileStep::Listing> SyncFileStep::listRemote(QString prefix)
{
    Listing listing;
    for (int offset = 0;; offset += listPageSize) {
        StorageListOptions options;
        options.limit = listPageSize;
        options.offset = offset;
        options.sortColumn = QStringLiteral("name");
        options.sortOrder = QStringLiteral("asc");
        // A failed page fails the folder: treating the unlisted files as
        // absent would let the watermarks pass them over for good.
        const QList<StorageObject> page = co_await awaitSettled(m_client.listObjects(fileSyncBucket, prefix, options));
        for (const StorageObject& object : page)
            if (!object.isFolder)
                listing.sizes.insert(object.name, object.size);
        // Counts the whole page, folders included, because the offset counts them too. With a page
        // size of 100, 250 entries take offsets 0, 100 and 200; exactly 200 entries need a third,
        // empty page to end the loop.
        if (page.size() < listPageSize)
            break;
    }
    co_return listing;
}

// Settles one file and returns true only when a local file was written; an upload or nothing to do
// gives false. `listing` belongs to the caller and must stay alive until the task ends.
FutureTask<bool> SyncFileStep::transfer(QString userId, QString key, QString localFolder, QString name,
                                        const Listing* listing, bool pullSide, bool pushSide)
{
    const QString localPath = localFolder + QLatin1Char('/') + name;
    const QString remotePath = userId + QLatin1Char('/') + key + QLatin1Char('/') + name;
    const QFileInfo info(localPath);
    const bool exists = info.isFile();
    const qint64 length = exists ? info.size() : 0;
    const auto listed = listing->sizes.constFind(name);
    const bool inListing = listed != listing->sizes.constEnd();
    const std::optional<qint64> remoteSize = inListing ? *listed : std::nullopt;
    // An empty local file counts as differing, whatever the listing says. Otherwise both sizes
    // must be known and above zero: 1000 bytes here against 1200 listed differs, 1000 against an
    // unknown size does not.
    const bool differs = exists && (length == 0 || (remoteSize && *remoteSize > 0 && *remoteSize != length));

    // Only names missing from the listing are uploaded, so a remote copy of another size is not
    // overwritten from here, and an empty local file is not sent.
    if (pushSide && exists && !differs && !inListing) {
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            throw FileTransferError(QStringLiteral("Die Datei „%1“ konnte nicht gelesen werden: %2")
                                        .arg(name, file.errorString()));
        const QByteArray bytes = file.readAll();
        file.close();
        StorageUploadOptions options;
        options.cacheControl = QStringLiteral("3600");
        // The listing may be older than this upload; overwriting lets it succeed when the object
        // has appeared since.
        options.upsert = true;
        // Judged by the extension alone, without reading the file's content.
        options.contentType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
        co_await awaitSettled(m_client.uploadObject(fileSyncBucket, remotePath, bytes, options));
        co_return false;
    }
    if (pullSide && inListing && (!exists || differs)) {
        // An existing file is replaced only by a copy whose length the listing
        // vouches for; a missing one also by a copy of unlisted size.
        if (exists && !remoteSize)
            co_return false;
        const QByteArray bytes = co_await awaitSettled(m_client.downloadObject(fileSyncBucket, remotePath));
        // Checked before the target is opened, so a short download leaves the local file as it
        // was.
        if (remoteSize && bytes.size() != *remoteSize)
            throw FileTransferError(QStringLiteral("Die Datei „%1“ kam unvollständig an (%2 von %3 Bytes).")
                                        .arg(name)
                                        .arg(bytes.size())
                                        .arg(*remoteSize));
        // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed
        // write does not leave a half-written image.
        QSaveFile out(localPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw FileTransferError(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2")
                                        .arg(name, out.errorString()));
        co_return true;
    }
    co_return false;
}

FutureTask<void> SyncFileStep::syncFolder(QString userId, SyncFileFolder folder, bool pullSide, bool pushSide)
{
    // Creating a missing folder is disk work: on the worker too.
    // (The future is named: a temporary inside a co_await expression trips the compiler.)
    const QFuture<QString> made = syncflow::onWorker(
        m_executor, [repository = &m_repository, folderKey = folder.key] { return repository->imagesDirectory(folderKey); });
    const QString localFolder = co_await awaitSettled(made);
    const Listing listing = co_await awaitSettled(listRemote(userId + QLatin1Char('/') + folder.key));

    // Bounded workers sharing one running index; a failing worker stops,
    // the others finish the list, then the first failure is passed on.
    struct Shared {
        // Tested and advanced without a suspension in between, so workers resuming on one thread
        // never take the same name.
        qsizetype next = 0;
        std::exception_ptr firstFailure;
        QStringList downloaded;
    };
    auto shared = std::make_shared<Shared>();
    // Captures nothing and takes its state as parameters: those are copied into the coroutine's
    // frame, whereas captures would stay in the lambda object.
    auto worker = [](SyncFileStep* self, std::shared_ptr<Shared> state, QString user, QString key, QString local,
                     QStringList names, const Listing* remote, bool pull, bool push) -> FutureTask<void> {
        while (state->next < names.size()) {
            const QString name = names.at(state->next++);
            std::exception_ptr failure;
            try {
                if (co_await awaitSettled(self->transfer(user, key, local, name, remote, pull, push)))
                    state->downloaded.append(name);
            } catch (...) {
                failure = std::current_exception();
            }
            // Each failure costs one worker. Names still waiting are taken by the others, but once
            // every worker has failed the rest of the list stays untried.
            if (failure) {
                if (!state->firstFailure)
                    state->firstFailure = failure;
                co_return;
            }
        }
    };
    std::vector<QFuture<void>> running;
    const qsizetype workers = std::min<qsizetype>(folder.names.size(), maxTransfers);
    for (qsizetype i = 0; i < workers; ++i)
        running.push_back(worker(this, shared, userId, folder.key, localFolder, folder.names, &listing, pullSide,
                                 pushSide)
                              .future());
    // All workers are awaited even after a failure, as they hold a pointer to `listing` in this
    // frame.
    for (const QFuture<void>& f : running) {
        try {
            co_await awaitSettled(f);
        } catch (...) {
            // recorded by the worker itself
        }
    }
    // Announced before the failure is rethrown, so files that did arrive are made known even when
    // another one failed.
    if (!shared->downloaded.isEmpty() && folder.key != fileSyncAuthorsKey)
        m_repository.changeNotifier().announcePulled(PulledChange{{}, {folder.key}, false, shared->downloaded});
    if (shared->firstFailure)
        std::rethrow_exception(shared->firstFailure);
}

FutureTask<void> SyncFileStep::run(QString userId, bool pullSide, bool pushSide)
{
    if (!pullSide && !pushSide)
        co_return;
    // The rows are read on the repository's worker, off the UI thread.
    const QFuture<std::vector<SyncFileFolder>> collected =
        syncflow::onWorker(m_executor, [this] { return collectFolders(); });
    const std::vector<SyncFileFolder> folders = co_await awaitSettled(collected);
    // Folders run one after another; the first that fails ends the run, and later folders are not
    // touched.
    for (const SyncFileFolder& folder : folders)
        co_await awaitSettled(syncFolder(userId, folder, pullSide, pushSide));
}

// Ends at the first failed batch yet completes normally: if the second of three fails, the first
// is already removed, the third is not requested, and the caller sees no error.
FutureTask<void> SyncFileStep::removeBatches(QStringList paths)
{
    for (qsizetype start = 0; start < paths.size(); start += removeBatchSize) {
        bool failed = false;
        try {
            co_await awaitSettled(m_client.removeObjects(fileSyncBucket, paths.mid(start, removeBatchSize)));
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Entfernen aus dem Cloud-Speicher fehlgeschlagen: %1")
                                        .arg(QString::fromUtf8(e.what()));
            failed = true;
        }
        if (failed)
            co_return;
    }
}

// Completes at once, without a request, when signed out, without names or with an invalid key.
// Names that are not plain are dropped silently, and the user id comes from the session at the
// time of the call.
QFuture<void> SyncFileStep::removeStorageObjects(const QStringList& names, const QString& projectId)
{
    const std::optional<BackendSessionInfo> session = m_client.session();
    if (!session || names.isEmpty() || !isFolderKey(projectId))
        return QtFuture::makeReadyFuture();
    QStringList paths;
    for (const QString& name : names)
        if (safepaths::isPlainSegment(name))
            paths.append(session->userId + QLatin1Char('/') + projectId + QLatin1Char('/') + name);
    return removeBatches(paths).future();
}
