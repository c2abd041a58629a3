#include "data/database_opener.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>

namespace {

const QString kDatabaseName = QStringLiteral("nuvik.sqlite");
const QString kMarkerName = QStringLiteral("nuvik.opening");
// Companion files that belong to the database file: without them a copy
// may lack committed pages (-wal) or hold half-written ones (-journal).
const char* const kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

struct CheckState {
    std::atomic<bool> cancelled{false};
};

int cancelWhenAsked(void* state)
{
    return static_cast<CheckState*>(state)->cancelled.load() ? 1 : 0;
}

enum class CheckOutcome {
    Succeeded,
    Failed,   ///< the opening or the statement failed, or it was stopped after its bound
    Abandoned ///< it did not stop in time and still runs on its worker
};

/// Runs the first statement (and with it the opening hooks) on a worker and
/// waits at most `timeout`. A late opening is cancelled through SQLite's
/// progress handler, so its connection can be closed before its file moves.
CheckOutcome checkDatabase(const std::shared_ptr<AppDatabase>& db, const QString& statement,
                           std::chrono::milliseconds timeout, std::chrono::milliseconds grace)
{
    auto state = std::make_shared<CheckState>();
    sqlite3* handle = db->connection().handle();
    if (handle)
        sqlite3_progress_handler(handle, 100, cancelWhenAsked, state.get());
    const auto work = [db, state, statement, handle] {
        bool ok = false;
        try {
            db->run([&](SqliteConnection& c) { c.scalar(statement); });
            ok = true;
        } catch (...) {
        }
        if (handle)
            sqlite3_progress_handler(handle, 0, nullptr, nullptr);
        return ok;
    };
    std::promise<bool> promise;
    std::future<bool> result = promise.get_future();
    try {
        std::thread([work, promise = std::move(promise)]() mutable { promise.set_value(work()); }).detach();
    } catch (const std::system_error&) {
        return work() ? CheckOutcome::Succeeded : CheckOutcome::Failed;
    }
    if (result.wait_for(timeout) == std::future_status::ready)
        return result.get() ? CheckOutcome::Succeeded : CheckOutcome::Failed;
    state->cancelled = true;
    if (result.wait_for(grace) == std::future_status::ready)
        return CheckOutcome::Failed;
    return CheckOutcome::Abandoned;
}

/// The database object over `path` with its hooks left to the first
/// statement; a file that cannot even be opened gives an object whose
/// statements all fail with that error.
std::shared_ptr<AppDatabase> databaseOver(const QString& path)
{
    try {
        return AppDatabase::openDeferred(path);
    } catch (...) {
        return AppDatabase::unusable(std::current_exception());
    }
}

void createMarker(const QString& folder, const QString& marker)
{
    QDir().mkpath(folder);
    QFile file(marker);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

/// Moves `from` to `to`, or copies it there and removes the original.
bool moveOrCopy(const QuarantineFileOps& ops, const QString& from, const QString& to)
{
    if (ops.rename(from, to))
        return true;
    if (!ops.copy(from, to))
        return false;
    if (ops.remove(from))
        return true;
    ops.remove(to);
    return false;
}

} // namespace

DatabaseLocationException::DatabaseLocationException()
    : std::runtime_error("Der Dokumentenordner konnte nicht ermittelt werden.")
{
}

QuarantineFileOps QuarantineFileOps::system()
{
    QuarantineFileOps ops;
    // A plain rename: QFile::rename would fall back to copying by itself.
    ops.rename = [](const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    ops.copy = [](const QString& from, const QString& to) { return QFile::copy(from, to); };
    ops.remove = [](const QString& path) { return QFile::remove(path); };
    return ops;
}

QString databaseDocumentsFolder(const DatabaseOpenOptions& options)
{
    const QString folder = options.documentsFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        : options.documentsFolder;
    if (folder.isEmpty())
        throw DatabaseLocationException();
    return folder;
}

QString nuvikDatabaseFile(const DatabaseOpenOptions& options)
{
    return QDir(databaseDocumentsFolder(options)).filePath(kDatabaseName);
}

QString databaseOpeningMarker(const DatabaseOpenOptions& options)
{
    return QDir(databaseDocumentsFolder(options)).filePath(kMarkerName);
}

QString quarantineDatabaseFile(const QString& databasePath, qint64 nowMs, const QuarantineFileOps& ops)
{
    try {
        if (!exists(databasePath))
            return {};
        // A copy already set aside in the same millisecond keeps its name.
        const auto nameTaken = [&](const QString& target) {
            if (exists(target))
                return true;
            for (const char* suffix : kCompanionSuffixes) {
                if (exists(target + QLatin1String(suffix)))
                    return true;
            }
            return false;
        };
        QString target;
        for (qint64 ms = nowMs;; ++ms) {
            target = databasePath + QStringLiteral(".broken-") + QString::number(ms);
            if (!nameTaken(target))
                break;
        }
        if (!moveOrCopy(ops, databasePath, target))
            return {};
        for (const char* suffix : kCompanionSuffixes) {
            const QString companion = databasePath + QLatin1String(suffix);
            if (!exists(companion))
                continue;
            // A companion left behind would be taken for part of the fresh
            // file, so one that cannot be moved is removed.
            if (!moveOrCopy(ops, companion, target + QLatin1String(suffix)))
                ops.remove(companion);
        }
        return target;
    } catch (...) {
        return {};
    }
}

std::shared_ptr<AppDatabase> openNuvikDatabase(const DatabaseOpenOptions& options)
{
    const QString folder = databaseDocumentsFolder(options);
    const QString databasePath = QDir(folder).filePath(kDatabaseName);
    const QString marker = QDir(folder).filePath(kMarkerName);
    const auto nowMs = [&] {
        return options.clockMs ? options.clockMs() : QDateTime::currentMSecsSinceEpoch();
    };

    // A marker left over means the previous start died while opening.
    if (exists(marker)) {
        quarantineDatabaseFile(databasePath, nowMs());
        QFile::remove(marker);
    }
    createMarker(folder, marker);

    std::shared_ptr<AppDatabase> probe = databaseOver(databasePath);
    const CheckOutcome outcome =
        checkDatabase(probe, options.checkStatement, options.checkTimeout, options.stopGrace);
    if (outcome == CheckOutcome::Succeeded) {
        QFile::remove(marker);
        return probe;
    }
    if (outcome != CheckOutcome::Abandoned)
        probe->closeConnection();
    probe.reset();

    quarantineDatabaseFile(databasePath, nowMs());
    std::shared_ptr<AppDatabase> fresh = databaseOver(databasePath);
    // When this check fails too the marker stays, so the next start sets the
    // file aside again; the object is returned all the same.
    if (checkDatabase(fresh, options.checkStatement, options.freshCheckTimeout, options.stopGrace)
        == CheckOutcome::Succeeded)
        QFile::remove(marker);
    return fresh;
}

QFuture<std::shared_ptr<AppDatabase>> openNuvikDatabaseAsync(const DatabaseOpenOptions& options)
{
    return QtConcurrent::run([options] { return openNuvikDatabase(options); });
}
