/*
 * Runs one two-way sync between the local repository and the backend. runSync takes the lock,
 * keeps it renewed and hands over to runLocked, which compares watermarks to decide whether to
 * pull, push or do both, then exchanges deletions, reconciles the mapped tables and finally moves
 * files. Deletions go first, so that a row deleted here is gone from the backend before its table
 * is read. What one run tells the next is kept in the repository's sync state; the watermarks are
 * stored only after the last step, so a failed run leaves them as they were and the next run
 * decides afresh.
 */
#include "services/sync/sync_engine.h"

#include "data/repository_executor.h"
#include "data/book_archive.h"
#include "data/book_archive_writer.h"
#include "data/project_repository.h"
#include "data/repository_texts.h"
#include "data/safe_paths.h"
#include "models/prompt_choices.h"
#include "services/sync/backend_client.h"
#include "services/sync/remote_mappers.h"
#include "services/sync/remote_values.h"
#include "utils/timer_source.h"
#include "utils/user_error.h"

#include <QDebug>
#include <QDir>
#include <QHash>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>

namespace {

// These keys are stored with the local data. Under a changed name the old value is no longer
// found, and the next run behaves as if it had never been written.
const QString engineKeyAccount = QStringLiteral("sync.accountUserId");
const QString engineKeyRemoteWatermark = QStringLiteral("sync.remoteWatermark");
const QString engineKeyLocalWatermark = QStringLiteral("sync.localWatermark");
const QString engineKeyLocalFingerprint = QStringLiteral("sync.localFingerprint");
const QString engineKeyTombstoneCursor = QStringLiteral("sync.tombstoneCursor");
// A prefix, completed by the backend table name, as in "sync.rowCursor.scenes".
const QString engineKeyRowCursor = QStringLiteral("sync.rowCursor.");
const QString engineKeyLocalRunStart = QStringLiteral("sync.localRunStart");
const QString engineTombstones = QStringLiteral("tombstones");
const QString engineSyncedAt = QStringLiteral("synced_at");

// Anything but text gives an empty string, so callers can hand the result to the date parser
// without a kind check of their own.
QString engineText(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Absent and null both give nullptr. The pointer refers into the row and must not outlive it.
const Json* engineMember(const Json& row, const char* key)
{
    const auto it = row.find(key);
    return it == row.end() || it->is_null() ? nullptr : &*it;
}

// remoteTimestamp gives null only for a missing value, so asking for the text cannot fail here.
QString engineIso(const DateTime& t) { return QString::fromStdString(remoteTimestamp(t).get<std::string>()); }

/// Row clocks compare at whole seconds: the local database keeps no fraction.
bool engineClockAfter(const DateTime& a, const DateTime& b) { return a.secondsSinceEpoch() > b.secondsSinceEpoch(); }

// None loses against a time, so a maximum can be gathered in a loop that starts from none.
std::optional<DateTime> engineLater(const std::optional<DateTime>& a, const std::optional<DateTime>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return a->isAfter(*b) ? a : b;
}

/// The three parts of a scene_refs key, or none when it has another shape.
std::optional<QStringList> engineSceneRefParts(const QString& rowId)
{
    const QStringList parts = rowId.split(QLatin1Char('|'));
    if (parts.size() != 3)
        return std::nullopt;
    return parts;
}

// Shared by the first request and the renewals, so both name the owner and the duration in the
// same way.
Json lockParams(const QString& owner)
{
    Json params = Json::object();
    params["p_owner"] = owner.toStdString();
    params["p_ttl_seconds"] = SupabaseSyncService::lockTtlSeconds;
    return params;
}

} // namespace

// The owner id is drawn anew for each instance, so two services count as two lock holders even on
// one device. Timers, clock and backup folder left unset in the options get system defaults; tests
// can pass their own to control time.
SupabaseSyncService::SupabaseSyncService(BackendClient& client, ProjectRepository& repository, LockCheck lockCheck,
                                         Options options)
    : m_client(client),
      m_repository(repository),
      m_executor(options.executor),
      m_lockCheck(std::move(lockCheck)),
      m_timers(options.timers ? options.timers : &TimerSource::system()),
      m_backupFolder(options.backupFolder),
      m_clock(options.clock ? std::move(options.clock) : [] { return DateTime::nowUtc(); }),
      m_ownerId(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_files(client, repository, options.executor)
{
    if (m_backupFolder.isEmpty())
        m_backupFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
            + QStringLiteral("/sync-backups");
}

SupabaseSyncService::~SupabaseSyncService() = default;

// Tells whether someone is signed in, not whether the backend can be reached.
bool SupabaseSyncService::isAvailable() const { return m_client.session().has_value(); }

QFuture<SyncResult> SupabaseSyncService::syncAll(Progress onProgress) { return runSync(std::move(onProgress)); }

QFuture<void> SupabaseSyncService::removeStorageObjects(const QStringList& names, const QString& projectId)
{
    return m_files.removeStorageObjects(names, projectId);
}

// A table without an entry is shown under its raw name, so a new mapper works before it has a
// label.
QString SupabaseSyncService::tableLabel(const QString& table)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("projects"), QStringLiteral("Bücher")},
        {QStringLiteral("scenes"), QStringLiteral("Szenen")},
        {QStringLiteral("characters"), QStringLiteral("Figuren")},
        {QStringLiteral("story_entities"), QStringLiteral("Orte & Gegenstände")},
        {QStringLiteral("reference_images"), QStringLiteral("Referenzbilder")},
        {QStringLiteral("book_assets"), QStringLiteral("Ablage")},
        {QStringLiteral("scene_refs"), QStringLiteral("Szenen-Zuordnungen")},
        {QStringLiteral("image_sets"), QStringLiteral("Bildersets")},
        {QStringLiteral("image_versions"), QStringLiteral("Bildverlauf")},
        {QStringLiteral("asset_image_versions"), QStringLiteral("Ablage-Bildverlauf")},
        {QStringLiteral("story_versions"), QStringLiteral("Geschichts-Versionen")},
        {QStringLiteral("scene_text_versions"), QStringLiteral("Szenentext-Versionen")},
        {QStringLiteral("authors"), QStringLiteral("Autoren")},
        {QStringLiteral("isbn_pool"), QStringLiteral("ISBN-Pool")},
        {QStringLiteral("imprint"), QStringLiteral("Impressum")},
    };
    return labels.value(table, table);
}

// Just one table is named differently on the two sides. Repository calls that take a table name
// need the local one, backend requests the remote one.
QString SupabaseSyncService::localTableOf(const QString& remoteTable)
{
    return remoteTable == QLatin1String("imprint") ? QStringLiteral("imprints") : remoteTable;
}

// ------------------------------------------------------------------ the run

FutureTask<SyncResult> SupabaseSyncService::runSync(Progress onProgress)
{
    // Copied once at the start, so the whole run works for one user id even if the session changes
    // while it waits.
    const std::optional<BackendSessionInfo> session = m_client.session();
    if (!session)
        throw CloudUnavailableException();
    bool lockCheck = true;
    // Without a callback the lock is used. A callback answering false turns off acquiring,
    // renewing and releasing together.
    if (m_lockCheck) {
        QFuture<bool> asked = m_lockCheck();
        lockCheck = co_await awaitSettled(asked);
    }
    std::unique_ptr<Timer> renewal;
    if (lockCheck) {
        // A refusal throws before the timer exists and before any data is touched, so there is
        // nothing to undo.
        const bool granted = co_await awaitSettled(acquireLock());
        if (!granted)
            throw SyncLockedException();
        // A long file step must not let the lock lapse and a second device in.
        BackendClient* client = &m_client;
        // The timer callback gets the client pointer and its own copy of the owner, so it does not
        // reach into the service.
        const QString owner = m_ownerId;
        renewal = m_timers->start(std::chrono::seconds(lockRenewSeconds), true, [client, owner] {
            client->rpc(QStringLiteral("try_acquire_sync_lock"), lockParams(owner));
        });
    }

    SyncResult result;
    // The failure is parked because a coroutine may not await inside a catch handler, and the lock
    // has to be released before the error goes on to the caller.
    std::exception_ptr failure;
    try {
        result = co_await awaitSettled(runLocked(session->userId, std::move(onProgress)));
    } catch (...) {
        failure = std::current_exception();
    }
    // Renewal has to stop before the release below, or a late tick could take the lock again right
    // after it was given back.
    renewal.reset();
    if (lockCheck) {
        try {
            Json params = Json::object();
            params["p_owner"] = m_ownerId.toStdString();
            QFuture<Json> release = m_client.rpc(QStringLiteral("release_sync_lock"), params);
            co_await awaitSettled(release);
        } catch (...) {
            // The lock lapses on its own; a failed release must not hide the run's outcome.
        }
    }
    // Only now, with the lock given back, does the caller learn of the failure.
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// Only a JSON true counts as granted; null or another kind counts as refused. A backend without
// the lock function also yields true, so the run goes on unlocked, while other database errors end
// it.
FutureTask<bool> SupabaseSyncService::acquireLock()
{
    try {
        QFuture<Json> call = m_client.rpc(QStringLiteral("try_acquire_sync_lock"), lockParams(m_ownerId));
        const Json answer = co_await awaitSettled(call);
        co_return answer.is_boolean() && answer.get<bool>();
    } catch (const BackendDbException& e) {
        if (!isMissingFunction(e))
            throw;
        qDebug().noquote() << QStringLiteral("Sync lock RPC not deployed; syncing without it. (%1)")
                                  .arg(QString::fromUtf8(e.what()));
        co_return true;
    }
}

FutureTask<SyncResult> SupabaseSyncService::runLocked(QString userId, Progress onProgress)
{
    const auto& mappers = buildRemoteTableMappers();
    // The three extra steps are the two deletion steps and the files. With 15 mappers that makes
    // 18: deletions report 0 and 1, the tables 2 to 16, the files 17, so the file step starts at
    // 17/18.
    const int steps = int(mappers.size()) + 3;
    const auto report = [&](int k, const QString& label) {
        if (onProgress)
            onProgress(double(k) / steps, label);
    };

    report(0, QStringLiteral("Verbinde …"));
    // Must come before any stored time is read: a change of account clears the watermarks and
    // cursors, and values read earlier would belong to the previous account.
    ensureAccount(userId);
    // Local clocks count whole seconds: a row edited after the last run but
    // within the second that run started in looks unchanged by its clock.
    const DateTime runStart = m_clock().toUtc();
    const std::optional<DateTime> previousStart = storedTime(engineKeyLocalRunStart);

    // Awaited before this run writes anything to the backend, so the value describes the state
    // this run found.
    const std::optional<DateTime> remoteNow = co_await awaitSettled(remoteWatermark());
    const std::optional<DateTime> storedRemote = storedTime(engineKeyRemoteWatermark);
    // The pull side is spared only when both times are known and the backend's is not later. An
    // unknown time on either side forces a pull.
    const bool pull = !(remoteNow && storedRemote && !remoteNow->isAfter(*storedRemote));

    // Taken before anything is pulled, so edits made while the run is under way still differ from
    // the stored state next time. Rows this run pulls differ as well, which costs the next run one
    // more comparison.
    const LocalState local = localState();
    const std::optional<DateTime> storedLocal = storedTime(engineKeyLocalWatermark);
    const std::optional<QString> storedFingerprint = m_repository.getSyncState(engineKeyLocalFingerprint);
    const bool hasTombstones = !m_repository.loadTombstones().empty();
    // Example: the last run started at 12:00:05.2 and a row was edited at 12:00:05.8. Its clock
    // says 12:00:05, which is not below the start's second, so the push side runs.
    const bool sameSecondEdits = local.newest && previousStart
        && local.newest->secondsSinceEpoch() >= previousStart->secondsSinceEpoch();
    // One reason is enough. The fingerprint covers changes the newest clock cannot show, such as a
    // row that vanished or arrived with an older clock.
    const bool push = hasTombstones || !storedLocal || (local.newest && local.newest->isAfter(*storedLocal))
        || storedFingerprint != local.fingerprint || sameSecondEdits;

    SyncResult total;
    report(0, QStringLiteral("Löschungen senden …"));
    if (push) {
        const SyncResult sent = co_await awaitSettled(pushTombstones());
        total = total + sent;
    }
    report(1, QStringLiteral("Löschungen abgleichen …"));
    // Deletions from other devices are applied before the tables are read, so the table step does
    // not send those rows back.
    if (pull) {
        const SyncResult applied = co_await awaitSettled(pullTombstones());
        total = total + applied;
    }

    int k = 2;
    for (const RemoteTableMapper* mapper : mappers) {
        report(k++, tableLabel(mapper->table) + QStringLiteral(" …"));
        // localState leaves tables without updated_at out of the fingerprint, so a change in them
        // could not switch the push side on. They are therefore compared in both directions on
        // each run.
        const bool always = !mapper->hasUpdatedAt;
        const SyncResult table = co_await awaitSettled(reconcile(mapper, pull || always, push || always,
                                                                          sameSecondEdits ? previousStart : std::nullopt));
        total = total + table;
    }

    // Comes after the tables because the file step works from the names the local rows hold by
    // then.
    report(steps - 1, QStringLiteral("Bilder & Dokumente …"));
    // Rows taken over on the push side name files to fetch as well.
    co_await awaitSettled(m_files.run(userId, pull || total.pulled > 0, push));

    // The remote watermark is the backend's own stamp from the start of the
    // run: rows this run pushed carry later stamps, so the next run reads
    // them back once and finds nothing to change.
    if (remoteNow)
        m_repository.setSyncState(engineKeyRemoteWatermark, engineIso(*remoteNow));
    // Without a single clocked row there is no newest time, and the stored value stays as it is.
    if (local.newest)
        m_repository.setSyncState(engineKeyLocalWatermark, engineIso(*local.newest));
    m_repository.setSyncState(engineKeyLocalFingerprint, local.fingerprint);
    // The start of the run is stored, not its end, so an edit made during the run also counts as
    // possibly unsent next time.
    m_repository.setSyncState(engineKeyLocalRunStart, engineIso(runStart));
    co_return total;
}

// ------------------------------------------------------------ bookkeeping

std::optional<DateTime> SupabaseSyncService::storedTime(const QString& key)
{
    // A missing key is normal, on a first run or after a change of account, and gives none. A text
    // that is there but does not parse ends the run instead of passing for "never synced".
    const std::optional<QString> text = m_repository.getSyncState(key);
    if (!text)
        return std::nullopt;
    const auto parsed = DateTime::parseIso8601(*text);
    if (!parsed)
        throw std::runtime_error("stored sync time " + key.toStdString() + " does not parse: " + text->toStdString());
    return parsed->toUtc();
}

// The cursor only moves forward: a read that returned nothing newer, or only rows from the overlap
// window, leaves it alone.
void SupabaseSyncService::storeCursorIfLater(const QString& key, const std::optional<DateTime>& seen)
{
    if (!seen)
        return;
    const std::optional<DateTime> stored = storedTime(key);
    if (!stored || seen->isAfter(*stored))
        m_repository.setSyncState(key, engineIso(*seen));
}

// Builds one "count:newest:sum" part per clocked table, so count 2, newest 100 and sum 190 give
// "2:100:190"; a table without a newest clock shows 0 there. The parts follow mapper order, so
// adding or moving a mapper changes the fingerprint and causes one extra push pass.
SupabaseSyncService::LocalState SupabaseSyncService::localState()
{
    LocalState state;
    QStringList parts;
    for (const RemoteTableMapper* mapper : buildRemoteTableMappers()) {
        if (!mapper->hasUpdatedAt)
            continue;
        // The statistics are asked for under the local table name.
        const QString table = localTableOf(mapper->table);
        const SyncTableStats stats = m_repository.syncTableStats(table);
        const qint64 count = stats.count;
        const std::optional<qint64> newest = stats.newest;
        const double sum = stats.sum;
        if (newest)
            state.newest = engineLater(state.newest, DateTime::fromSecondsSinceEpoch(*newest, true));
        parts.append(QStringLiteral("%1:%2:%3").arg(count).arg(newest.value_or(0)).arg(qint64(sum)));
    }
    state.fingerprint = parts.join(QLatin1Char(','));
    return state;
}

// The order matters: a failed backup throws before the wipe, and the new account id is stored
// last, so an interrupted change is taken up again by the next run. With no previous account the
// local data is kept and goes to the user now signed in.
void SupabaseSyncService::ensureAccount(const QString& userId)
{
    const std::optional<QString> previous = m_repository.getSyncState(engineKeyAccount);
    if (previous && *previous != userId) {
        backupBooksBeforeWipe();
        wipeLocalData();
    }
    m_repository.setSyncState(engineKeyAccount, userId);
}

void SupabaseSyncService::backupBooksBeforeWipe()
{
    // The wipe would take the previous account's unsynced work with it: every
    // book goes into an archive first, and without a complete backup nothing is deleted.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // The stamp gives each attempt its own folder, at a resolution of one second.
    const QString folder = m_backupFolder + QLatin1Char('/') + stamp;
    try {
        // With no books there is nothing to save, and no empty folder is created.
        const QStringList books = m_repository.syncBookIds();
        if (books.isEmpty())
            return;
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        for (const QString& bookId : books) {
            // An id whose book does not load is passed over and does not count as a failure.
            const std::optional<Project> book = m_repository.loadProject(bookId);
            if (!book)
                continue;
            // An empty path means that the id or the name does not resolve to a place below the
            // images folder. Such a picture is passed on as none, and the book is archived without
            // it.
            const QString bookFolder = safepaths::childOrEmpty(m_repository.currentImagesRootPath(), bookId);
            const auto fileIn = [&](const std::optional<QString>& name) -> std::optional<QString> {
                if (!name || bookFolder.isEmpty())
                    return std::nullopt;
                const QString path = safepaths::childOrEmpty(bookFolder, *name);
                return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
            };
            bookarchive::ArchiveSource source;
            source.project = *book;
            source.coverFile = fileIn(book->coverImageFile);
            source.backCoverFile = fileIn(book->backCoverImageFile);
            source.authorPhotoFile = fileIn(book->authorPhotoFile);
            for (const Scene& s : m_repository.loadScenes(bookId))
                source.scenes.push_back({s, fileIn(s.imageFile)});
            for (const Character& c : m_repository.loadCharacters(bookId))
                source.characters.push_back({c, fileIn(c.referenceImageFile)});
            for (const StoryEntity& e : m_repository.loadEntities(bookId, EntityKind::place))
                source.places.push_back({e, fileIn(e.referenceImageFile)});
            for (const StoryEntity& e : m_repository.loadEntities(bookId, EntityKind::element))
                source.elements.push_back({e, fileIn(e.referenceImageFile)});
            // Picture by picture into the file, so no book is ever held whole in memory.
            bookarchive::writeBookArchiveFile(source, folder + QLatin1Char('/') + bookarchive::slug(book->title)
                                                          + QLatin1Char('-') + bookId + QStringLiteral(".zip"));
        }
    } catch (const std::exception& e) {
        // Throwing from here keeps ensureAccount from reaching the wipe. The user sees the folder,
        // and the technical cause travels along as detail.
        throw UserError(repositoryTexts().syncWipeBackupFailed(QDir::toNativeSeparators(folder)),
                        QString::fromUtf8(e.what()));
    }
}

// The folders go first, because the book ids that name them are read from the repository, which is
// wiped at the end.
void SupabaseSyncService::wipeLocalData()
{
    const QString root = m_repository.currentImagesRootPath();
    for (const QString& bookId : m_repository.syncBookIds()) {
        const QString folder = safepaths::childOrEmpty(root, bookId);
        if (folder.isEmpty())
            continue;
        // A folder that cannot be removed is logged and left behind; it does not stop the change
        // of account.
        try {
            safepaths::removeFolderBelow(root, folder);
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("Buchordner beim Kontowechsel nicht gelöscht: %1")
                                        .arg(QString::fromUtf8(e.what()));
        }
    }
    // Old cursors and watermarks would make the new account's rows look already seen. The account
    // key is not in the list, as ensureAccount overwrites it right afterwards.
    m_repository.wipeSyncedData({engineKeyTombstoneCursor, engineKeyRemoteWatermark, engineKeyLocalWatermark,
                                 engineKeyLocalFingerprint, engineKeyLocalRunStart},
                                engineKeyRowCursor);
}

// ------------------------------------------------------------- watermark

FutureTask<std::optional<DateTime>> SupabaseSyncService::remoteWatermark()
{
    // None means "unknown" and makes runLocked pull. A missing backend function leads to the
    // fallback queries, a request that never arrived or was cancelled gives none at once, and
    // other database errors end the run. The flag is needed because awaiting inside a catch
    // handler is not allowed.
    bool useFallback = false;
    try {
        const Json answer = co_await awaitSettled(m_client.rpc(QStringLiteral("sync_remote_watermark")));
        // An answer that is no text, null for instance, also counts as unknown, as does a text
        // that does not parse.
        if (!answer.is_string())
            co_return std::nullopt;
        const auto parsed = DateTime::parseIso8601(engineText(answer));
        co_return parsed ? std::optional<DateTime>(parsed->toUtc()) : std::nullopt;
    } catch (const BackendDbException& e) {
        // No status: the request never arrived, so only the pull side is forced.
        if (isMissingFunction(e))
            useFallback = true;
        else if (e.status() != 0)
            throw;
    } catch (const Cancelled&) {
    }
    if (!useFallback)
        co_return std::nullopt;
    // A failure here is swallowed, since an unknown watermark costs no more than a full pull.
    try {
        const std::optional<DateTime> fallback = co_await awaitSettled(remoteWatermarkFallback());
        co_return fallback;
    } catch (...) {
    }
    co_return std::nullopt;
}

FutureTask<std::optional<DateTime>> SupabaseSyncService::remoteWatermarkFallback()
{
    // All requests are started before the first is awaited, so they can overlap instead of adding
    // up their waiting times.
    std::vector<QFuture<Json>> queries;
    QStringList tables;
    // Tables without updated_at can be left out because runLocked compares them on each run
    // anyway.
    for (const RemoteTableMapper* mapper : buildRemoteTableMappers())
        if (mapper->hasUpdatedAt)
            tables.append(mapper->table);
    tables.append(engineTombstones);
    for (const QString& table : tables) {
        TableQuery query;
        query.select = engineSyncedAt;
        // PostgreSQL sorts nulls first in descending order; without nullslast a row lacking a
        // stamp would take the single place and hide the newest one.
        query.order = QStringLiteral("synced_at.desc.nullslast");
        query.limit = 1;
        queries.push_back(m_client.select(table, query));
    }
    std::optional<DateTime> latest;
    for (const QFuture<Json>& q : queries) {
        try {
            const Json rows = co_await awaitSettled(q);
            if (rows.is_array() && !rows.empty())
                if (const Json* v = engineMember(rows.front(), "synced_at"))
                    if (const auto t = DateTime::parseIso8601(engineText(*v)))
                        latest = engineLater(latest, t->toUtc());
        } catch (...) {
        }
    }
    co_return latest;
}

// --------------------------------------------------------------- reading

FutureTask<Json> SupabaseSyncService::fetchAll(QString table, std::optional<DateTime> cursor, QString order)
{
    Json all = Json::array();
    // Paging by offset needs an order without ties, or a row could appear twice or not at all, so
    // callers pass one that ends in a unique key. With a page size of 100, 250 rows take three
    // requests, and 200 rows also take three, the last one empty.
    for (int offset = 0;; offset += pageSize) {
        TableQuery query;
        // Reading starts a little before the cursor, so a row stamped earlier but not yet visible
        // at the last read is still found. Rows read again do no harm, as their clocks or keys
        // show them to be known.
        if (cursor)
            query.filters.append(
                {engineSyncedAt, QStringLiteral("gte"), engineIso(cursor->addSeconds(-cursorOverlapSeconds))});
        query.order = order;
        query.offset = offset;
        query.limit = pageSize;
        const Json page = co_await awaitSettled(m_client.select(table, query));
        // Ends the step instead of treating a strange answer as an empty table, which would make
        // all local rows look unsent.
        if (!page.is_array())
            throw RemoteValueError("backend answered no row list for " + table.toStdString());
        for (const Json& row : page)
            all.push_back(row);
        if (int(page.size()) < pageSize)
            break;
    }
    co_return all;
}

// ------------------------------------------------------------ tombstones

FutureTask<SyncResult> SupabaseSyncService::pushTombstones()
{
    // Works in an order that can be repeated: delete the rows, store the tombstones on the
    // backend, then forget them here. If a request fails, the local tombstones remain and the next
    // run sends them again; deleting a missing row changes nothing, and the upsert meets its own
    // earlier rows.
    const std::vector<SyncTombstone> tombstones = m_repository.loadTombstones();
    if (tombstones.empty())
        co_return SyncResult{};
    QSet<QString> synced;
    for (const RemoteTableMapper* m : buildRemoteTableMappers())
        synced.insert(m->table);
    Json rows = Json::array();
    std::vector<QString> ids;
    for (const SyncTombstone& t : tombstones) {
        QList<TableFilter> filters;
        // These rows have no id column, so the stored key is split again: "s1|k|c7" becomes three
        // filters that must hold together.
        if (t.entityTable == QLatin1String("scene_refs")) {
            if (const auto parts = engineSceneRefParts(t.rowId))
                filters = {{QStringLiteral("scene_id"), QStringLiteral("eq"), parts->at(0)},
                           {QStringLiteral("ref_kind"), QStringLiteral("eq"), parts->at(1)},
                           {QStringLiteral("ref_id"), QStringLiteral("eq"), parts->at(2)}};
        } else if (synced.contains(t.entityTable)) {
            filters = {{QStringLiteral("id"), QStringLiteral("eq"), t.rowId}};
        }
        // No filters means an unknown table or a key of the wrong shape. The delete is then left
        // out, so no request without a filter is sent, but the tombstone itself is still passed
        // on.
        if (!filters.isEmpty())
            co_await awaitSettled(m_client.deleteRows(t.entityTable, filters));
        rows.push_back(Json{{"id", t.id.toStdString()},
                            {"table_name", t.entityTable.toStdString()},
                            {"row_id", t.rowId.toStdString()},
                            {"project_id", remote::send(t.projectId)},
                            {"deleted_at", remoteTimestamp(t.deletedAt)}});
        ids.push_back(t.id);
    }
    co_await awaitSettled(m_client.upsert(engineTombstones, rows, QStringLiteral("user_id,id")));
    // Clears exactly the ids that were sent, so a deletion recorded while the requests were under
    // way waits for the next run.
    m_repository.clearTombstones(ids);
    co_return SyncResult{qint64(tombstones.size()), 0, 0};
}

FutureTask<SyncResult> SupabaseSyncService::pullTombstones()
{
    const std::optional<DateTime> cursor = storedTime(engineKeyTombstoneCursor);
    const Json rows = co_await awaitSettled(fetchAll(engineTombstones, cursor, QStringLiteral("deleted_at.asc,id.asc")));
    if (rows.empty())
        co_return SyncResult{};
    qint64 count = 0;
    std::optional<DateTime> newest;
    std::vector<SyncDelete> deletes;
    for (const Json& row : rows) {
        // Taken before the row's other columns are checked, so an entry skipped below still moves
        // the cursor and is not fetched for ever.
        const std::optional<DateTime> stamp = remoteDateTimeOrNull(engineMember(row, "synced_at"));
        if (stamp)
            newest = engineLater(newest, stamp->toUtc());
        const Json* table = engineMember(row, "table_name");
        const Json* rowId = engineMember(row, "row_id");
        if (!table || !rowId || !table->is_string() || !rowId->is_string())
            continue;
        // An entry from the overlap window is applied again and only left out of the count. With
        // the cursor at 12:00:00, one stamped 11:59:58 is deleted once more but not reported.
        deletes.push_back({engineText(*table), engineText(*rowId)});
        // A tombstone read again inside the overlap window was counted before.
        if (!cursor || !stamp || stamp->isAfter(*cursor))
            ++count;
    }
    // One transaction on the repository's worker, announced once committed.
    const QFuture<void> applied =
        syncflow::onWorker(m_executor, [this, deletes] { m_repository.applySyncDeletes(deletes); });
    // The cursor below may move only after this has succeeded; moved earlier, a failed transaction
    // would leave deletions that no later run reads.
    co_await awaitSettled(applied);
    storeCursorIfLater(engineKeyTombstoneCursor, newest);
    co_return SyncResult{0, count, 0};
}

// ------------------------------------------------------------ table step

FutureTask<SyncResult> SupabaseSyncService::reconcile(const RemoteTableMapper* mapper, bool pull, bool push,
                                                      std::optional<DateTime> recheckFrom)
{
    // The later clock wins, in whole seconds. A backend row is taken when its key is unknown here
    // or its clock is later; a local row is sent when the backend lacks it or has an older one.
    // With local 100 and remote 105 the row is pulled, counted as a conflict and not sent, because
    // both halves judge by the rows read at the start.
    if (!pull && !push)
        co_return SyncResult{};
    // The mapper pointer refers to the static mapper list, so it stays valid on the worker.
    const QFuture<std::vector<SyncRow>> loaded = syncflow::onWorker(m_executor, [this, mapper] {
        std::vector<SyncRow> rows;
        // loadLocal has finished when it returns, so result() does not block; it rethrows a
        // failure of the read.
        m_repository.readSyncRows([&](SyncRowAccess& access) { rows = mapper->loadLocal(access).result(); });
        return rows;
    });
    const std::vector<SyncRow> localRows = co_await awaitSettled(loaded);
    // Maps a key to its position in localRows, which must keep its order from here on.
    QHash<QString, qsizetype> localIndex;
    for (qsizetype i = 0; i < qsizetype(localRows.size()); ++i)
        localIndex.insert(mapper->keyOf(localRows[size_t(i)]), i);

    const QString cursorKey = engineKeyRowCursor + mapper->table;
    // Only a pure pull may read a part of the table. The push side takes a key missing from the
    // answer as missing on the backend, so a shortened answer would send rows that are already
    // there.
    std::optional<DateTime> cursor;
    if (pull && !push && mapper->hasUpdatedAt)
        cursor = storedTime(cursorKey);
    // The key columns without user_id give the page order: "user_id,scene_id,ref_kind,ref_id"
    // becomes "scene_id.asc,ref_kind.asc,ref_id.asc". The 8 is the length of "user_id,".
    QString order = mapper->conflictColumns;
    if (order.startsWith(QLatin1String("user_id,")))
        order = order.mid(8);
    QStringList orderParts = order.split(QLatin1Char(','));
    for (QString& part : orderParts)
        part += QStringLiteral(".asc");
    const Json remoteRows = co_await awaitSettled(fetchAll(mapper->table, cursor, orderParts.join(QLatin1Char(','))));

    QHash<QString, std::optional<DateTime>> remoteClocks;
    // Points into remoteRows, which has to stay unchanged until the push half is done.
    QHash<QString, const Json*> remoteByKey;
    for (const Json& row : remoteRows) {
        const QString key = RemoteTableMapper::remoteKeyOf(row);
        remoteClocks.insert(key, RemoteTableMapper::remoteClock(row));
        remoteByKey.insert(key, &row);
    }

    SyncResult result;
    // The push side reads every remote row of the table: a newer one among
    // them is taken over even when the watermark spared the pull side, or a
    // local row that lost on its clock would stay apart from the backend's
    // until some other change moved the watermark.
    if (pull || push) {
        std::vector<SyncRow> writes;
        std::optional<DateTime> newestStamp;
        for (const Json& row : remoteRows) {
            // Noted before the clocks are compared, so rows that are not taken over still move the
            // cursor on.
            if (const auto stamp = remoteDateTimeOrNull(engineMember(row, "synced_at")))
                newestStamp = engineLater(newestStamp, stamp->toUtc());
            const QString key = RemoteTableMapper::remoteKeyOf(row);
            const auto found = localIndex.constFind(key);
            bool conflict = false;
            if (found != localIndex.constEnd()) {
                // Without a clock on both sides nothing tells which copy is newer, and the local
                // row stays; an equal second keeps it too. A table without clocks therefore gains
                // missing rows here but has no existing one overwritten.
                const std::optional<DateTime> localClock = mapper->localClock(localRows[size_t(*found)]);
                const std::optional<DateTime> remoteClock = remoteClocks.value(key);
                if (!localClock || !remoteClock || !engineClockAfter(*remoteClock, *localClock))
                    continue;
                conflict = true;
            }
            // A row that cannot be converted throws here, before the first write, so a bad row
            // leaves the local table as it was.
            writes.push_back(mapper->fromRemote(row));
            ++result.pulled;
            if (conflict)
                ++result.conflicts;
        }
        if (!writes.empty()) {
            // The table's pulled rows as one transaction on the repository's
            // worker; open views hear of them once they are committed.
            const QString table = localTableOf(mapper->table);
            // The converted rows are moved into the job, as it may run on another thread.
            // upsertLocal has finished when it returns; waitForFinished is there to rethrow its
            // failure, which then ends the batch.
            const QFuture<void> written = syncflow::onWorker(m_executor, [this, mapper, table, writes = std::move(writes)] {
                m_repository.writeSyncRows({table}, [&](SyncRowAccess& access) {
                    for (const SyncRow& row : writes)
                        mapper->upsertLocal(access, row).waitForFinished();
                });
            });
            // The cursor may only move once the rows are committed, or a failed write would leave
            // rows behind it that a later pull does not ask for.
            co_await awaitSettled(written);
        }
        // Also stored after a full read on the push side, so the next pure pull can start from
        // here.
        if (mapper->hasUpdatedAt)
            storeCursorIfLater(cursorKey, newestStamp);
    }

    if (push) {
        Json batch = Json::array();
        // Goes through the rows as read at the start, so rows pulled a moment ago are not sent
        // back.
        for (const SyncRow& row : localRows) {
            const QString key = mapper->keyOf(row);
            const auto found = remoteClocks.constFind(key);
            // The backend's row is converted to a local one and back before comparing. Both sides
            // then have the same columns and notation, and columns the mapper does not know, such
            // as synced_at, cannot count as a difference.
            if (found != remoteClocks.constEnd() && !mapper->hasUpdatedAt) {
                // A row without a clock is sent only when the backend's copy
                // differs: an equal one would get a new stamp there, and with
                // it every device's next run would pull every table again.
                if (mapper->toRemote(row) == mapper->toRemote(mapper->fromRemote(*remoteByKey.value(key))))
                    continue;
            } else if (found != remoteClocks.constEnd()) {
                // Example with equal clocks of 100: if the last run started at 100, the contents
                // are compared and a difference is sent; if it started at 101, or no recheck was
                // asked for, the row is skipped. Local 99 against remote 100 is skipped in either
                // case. A missing clock on one side means the row is sent.
                const std::optional<DateTime> localClock = mapper->localClock(row);
                if (localClock && *found && !engineClockAfter(*localClock, **found)) {
                    // Same second as the backend's copy, and possibly edited
                    // after the run that sent it: only a different content counts.
                    const bool recheck = recheckFrom && !engineClockAfter(**found, *localClock)
                        && localClock->secondsSinceEpoch() >= recheckFrom->secondsSinceEpoch();
                    if (!recheck || mapper->toRemote(row) == mapper->toRemote(mapper->fromRemote(*remoteByKey.value(key))))
                        continue;
                }
            }
            batch.push_back(mapper->toRemote(row));
        }
        // The rows go out in one request. The conflict columns let the backend overwrite its copy
        // of a key instead of refusing it as a duplicate.
        if (!batch.empty()) {
            co_await awaitSettled(m_client.upsert(mapper->table, batch, mapper->conflictColumns));
            result.pushed += qint64(batch.size());
        }
    }
    co_return result;
}
