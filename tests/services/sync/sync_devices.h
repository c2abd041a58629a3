#pragma once

// Two or more "devices" (each its own database file and images root) on one
// loopback backend, for the sync engine's tests and benchmark.

#include "data/app_database.h"
#include "data/drift_project_repository.h"
#include "services/sync/backend_client.h"
#include "services/sync/file_sync.h"
#include "services/sync/remote_mappers.h"
#include "services/sync/sync_engine.h"
#include "support/event_wait.h"
#include "support/loopback_backend.h"
#include "support/manual_timers.h"
#include "support/temp_dir.h"
#include "utils/json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <map>
#include <memory>

/// The shared time of a test: every device clock and the backend's follow it.
struct SyncWorldClock {
    DateTime now = DateTime::utc(2026, 3, 2, 9, 0, 0);
    LoopbackBackend* backend = nullptr;

    void advance(qint64 seconds)
    {
        now = now.addSeconds(seconds);
        if (backend)
            backend->setNow(now.toQDateTime());
    }
};

/// One device: a database file, an images root, a signed-in client and the engine.
struct SyncDevice {
    TestTempDir dir;
    SyncWorldClock* world = nullptr;
    /// This device's clock runs this many seconds off the world's.
    qint64 clockOffset = 0;
    int idSerial = 0;
    QString idPrefix;
    bool lockCheck = true;
    /// The client's timers (request bounds) and the engine's (lock renewal), apart
    /// so a test can let minutes pass for the lock without timing out a request.
    ManualTimerSource timers;
    ManualTimerSource engineTimers;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<DriftProjectRepository> repo;
    std::shared_ptr<BackendSession> session = std::make_shared<BackendSession>();
    std::unique_ptr<HttpBackendClient> client;
    std::unique_ptr<SupabaseSyncService> engine;

    QString imagesRoot() const { return dir.filePath(QStringLiteral("images")); }
    QString backupFolder() const { return dir.filePath(QStringLiteral("backups")); }

    /// Ids are predictable (prefix + serial), so two runs of one scenario agree.
    void open(SyncWorldClock& clock, LoopbackBackend& backend, const QString& userId, const QString& prefix)
    {
        world = &clock;
        idPrefix = prefix;
        db = AppDatabase::openFile(dir.filePath(QStringLiteral("nuvik.sqlite")));
        repo = std::make_unique<DriftProjectRepository>(
            *db, imagesRoot(),
            [this] {
                return QStringLiteral("%1-0000-4000-8000-%2").arg(idPrefix).arg(++idSerial, 12, 10, QLatin1Char('0'));
            },
            [this] { return world->now.addSeconds(clockOffset).toLocal(); });
        client = std::make_unique<HttpBackendClient>(backend.config(), session, nullptr, &timers);
        signIn(backend, userId);
        SupabaseSyncService::Options options;
        options.timers = &engineTimers;
        options.backupFolder = backupFolder();
        options.clock = [this] { return world->now.addSeconds(clockOffset); };
        engine = std::make_unique<SupabaseSyncService>(
            *client, *repo, [this] { return QtFuture::makeReadyFuture(lockCheck); }, options);
    }
    void signIn(LoopbackBackend& backend, const QString& userId) { session->set(backend.signIn(userId, 100000)); }
};

/// Runs one sync to its end; rethrows its failure.
inline SyncResult runSyncOn(SyncDevice& device, SupabaseSyncService::Progress progress = {})
{
    device.world->advance(1);
    QFuture<SyncResult> run = pumpUntilFinished(device.engine->syncAll(std::move(progress)));
    return run.result();
}

/// Every synchronised row of the device, table by table, sorted by key, in backend form.
inline Json syncRowsOf(SyncDevice& device)
{
    Json out = Json::object();
    for (const RemoteTableMapper* mapper : buildRemoteTableMappers()) {
        std::map<std::string, Json> byKey;
        SyncRowAccess access(*device.db);
        for (const SyncRow& row : mapper->loadLocal(access).result())
            byKey[mapper->keyOf(row).toStdString()] = mapper->toRemote(row);
        Json list = Json::array();
        for (auto& [key, value] : byKey)
            list.push_back(value);
        out[mapper->table.toStdString()] = list;
    }
    return out;
}

/// Every file the device's rows name: "<folder>/<name>" to its SHA-1, or
/// "missing". Files of deleted rows stay on disk (no sync deletes files) and
/// are not counted.
inline std::map<QString, QByteArray> syncFilesOf(SyncDevice& device)
{
    std::map<QString, QByteArray> files;
    SyncFileStep step(*device.client, *device.repo);
    for (const SyncFileFolder& folder : step.collectFolders())
        for (const QString& name : folder.names) {
            QFile file(device.imagesRoot() + QLatin1Char('/') + folder.key + QLatin1Char('/') + name);
            files[folder.key + QLatin1Char('/') + name] =
                file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()
                                               : QByteArray("missing");
        }
    return files;
}

/// The cascades of the local foreign keys, which the backend keeps too.
inline void addLocalCascades(LoopbackBackend& backend)
{
    for (const char* child : {"scenes", "characters", "image_sets", "asset_image_versions", "story_versions",
                              "story_entities", "book_assets", "reference_images", "scene_refs",
                              "scene_text_versions"})
        backend.addCascade(QStringLiteral("projects"), QString::fromLatin1(child), QStringLiteral("project_id"));
    for (const char* child : {"image_versions", "scene_refs", "scene_text_versions"})
        backend.addCascade(QStringLiteral("scenes"), QString::fromLatin1(child), QStringLiteral("scene_id"));
}

/// One loopback backend with the local cascades, one account, two devices A and B.
struct SyncTwoDevices {
    SyncWorldClock clock;
    LoopbackBackend backend;
    QString user;
    SyncDevice a;
    SyncDevice b;

    SyncTwoDevices()
    {
        clock.backend = &backend;
        clock.advance(0);
        addLocalCascades(backend);
        user = backend.addUser(QStringLiteral("anna@example.org"), QStringLiteral("geheim"));
        a.open(clock, backend, user, QStringLiteral("aaaaaaaa"));
        b.open(clock, backend, user, QStringLiteral("bbbbbbbb"));
    }
};
