#include "data/database_opener.h"
#include "utils/worker_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

const QString kDatabaseName = QStringLiteral("nuvik.sqlite");
const QString kMarkerName = QStringLiteral("nuvik.opening");
// Exists only while a leftover opening marker's file is being checked: found
// at a start, it shows that the check itself ended the process before.
const QString kCheckMarkerName = QStringLiteral("nuvik.checking");
// Written into the opening marker when a file is opened again after a
// crashed opening: should that opening crash as well, the file is set aside
// and the program does not crash at every start.
const QByteArray kRetryMark = QByteArrayLiteral("retry");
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

/// A file system layer in front of SQLite's default one, for the first
/// opening's connection alone. It passes everything through until the
/// opening is abandoned; from then on the connection's journal, WAL and
/// shared-memory names (`<live>-journal` …) are turned into those of the
/// set-aside copy, so a connection that is still running can neither create
/// a journal beside the fresh file nor delete the fresh file's own.
/// Instances stay registered for the life of the process, since the
/// connection may outlive every owner.
struct OpeningProbeVfs {
    sqlite3_vfs vfs{};
    sqlite3_vfs* base = nullptr;
    std::string name;
    std::mutex mutex;
    std::string from; ///< the live file's full path as SQLite sees it
    std::string to;   ///< the set-aside copy's path; empty: no redirection
    std::deque<std::string> names; ///< redirected names outlive the files opened by them

    static OpeningProbeVfs& of(sqlite3_vfs* v) { return *static_cast<OpeningProbeVfs*>(v->pAppData); }

    const char* redirect(const char* zName)
    {
        if (!zName)
            return zName;
        std::lock_guard<std::mutex> lock(mutex);
        const std::string_view n(zName);
        if (to.empty() || n.size() <= from.size() || n.substr(0, from.size()) != from)
            return zName;
        const std::string_view rest = n.substr(from.size());
        if (rest != "-journal" && rest != "-wal" && rest != "-shm")
            return zName;
        names.push_back(to + std::string(rest));
        return names.back().c_str();
    }

    static int open(sqlite3_vfs* v, sqlite3_filename zName, sqlite3_file* file, int flags, int* outFlags)
    {
        OpeningProbeVfs& self = of(v);
        const bool mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        return self.base->xOpen(self.base, mainDb ? zName : self.redirect(zName), file, flags, outFlags);
    }
    static int remove(sqlite3_vfs* v, const char* zName, int syncDir)
    {
        OpeningProbeVfs& self = of(v);
        return self.base->xDelete(self.base, self.redirect(zName), syncDir);
    }
    static int access(sqlite3_vfs* v, const char* zName, int flags, int* result)
    {
        OpeningProbeVfs& self = of(v);
        return self.base->xAccess(self.base, self.redirect(zName), flags, result);
    }
    static int fullPathname(sqlite3_vfs* v, const char* zName, int n, char* out)
    {
        return of(v).base->xFullPathname(of(v).base, zName, n, out);
    }
    static void* dlOpen(sqlite3_vfs* v, const char* z) { return of(v).base->xDlOpen(of(v).base, z); }
    static void dlError(sqlite3_vfs* v, int n, char* z) { of(v).base->xDlError(of(v).base, n, z); }
    static void (*dlSym(sqlite3_vfs* v, void* h, const char* z))(void) { return of(v).base->xDlSym(of(v).base, h, z); }
    static void dlClose(sqlite3_vfs* v, void* h) { of(v).base->xDlClose(of(v).base, h); }
    static int randomness(sqlite3_vfs* v, int n, char* z) { return of(v).base->xRandomness(of(v).base, n, z); }
    static int sleep(sqlite3_vfs* v, int us) { return of(v).base->xSleep(of(v).base, us); }
    static int currentTime(sqlite3_vfs* v, double* t) { return of(v).base->xCurrentTime(of(v).base, t); }
    static int lastError(sqlite3_vfs* v, int n, char* z) { return of(v).base->xGetLastError(of(v).base, n, z); }
    static int currentTime64(sqlite3_vfs* v, sqlite3_int64* t)
    {
        return of(v).base->xCurrentTimeInt64(of(v).base, t);
    }

    /// Sends the connection's companion files of `livePath` to `copyPath`'s.
    void redirectTo(const QString& livePath, const QString& copyPath)
    {
        const auto fullPath = [&](const QString& path) {
            std::string full(size_t(base->mxPathname) + 1, '\0');
            const QByteArray name = QFile::encodeName(path);
            if (base->xFullPathname(base, name.constData(), base->mxPathname + 1, full.data()) != SQLITE_OK)
                return name.toStdString();
            full.resize(std::strlen(full.c_str()));
            return full;
        };
        const std::string full = fullPath(livePath);
        const std::string copy = fullPath(copyPath);
        std::lock_guard<std::mutex> lock(mutex);
        from = full;
        to = copy;
    }
};

std::mutex probeRegistration;

/// Opens the first opening's database through a new OpeningProbeVfs.
std::shared_ptr<AppDatabase> probeOver(const QString& path, OpeningProbeVfs*& layer)
{
    static std::atomic<int> counter{0};
    sqlite3_initialize();
    // The connection takes the default layer at its opening; the default is
    // put back at once, so no other connection goes through this one.
    std::lock_guard<std::mutex> lock(probeRegistration);
    auto* probe = new OpeningProbeVfs; // stays registered: see the class comment
    probe->base = sqlite3_vfs_find(nullptr);
    probe->name = "bilvaro-opening-" + std::to_string(++counter);
    sqlite3_vfs& v = probe->vfs;
    v.iVersion = std::min(probe->base->iVersion, 2);
    v.szOsFile = probe->base->szOsFile;
    v.mxPathname = probe->base->mxPathname;
    v.zName = probe->name.c_str();
    v.pAppData = probe;
    v.xOpen = &OpeningProbeVfs::open;
    v.xDelete = &OpeningProbeVfs::remove;
    v.xAccess = &OpeningProbeVfs::access;
    v.xFullPathname = &OpeningProbeVfs::fullPathname;
    v.xDlOpen = &OpeningProbeVfs::dlOpen;
    v.xDlError = &OpeningProbeVfs::dlError;
    v.xDlSym = &OpeningProbeVfs::dlSym;
    v.xDlClose = &OpeningProbeVfs::dlClose;
    v.xRandomness = &OpeningProbeVfs::randomness;
    v.xSleep = &OpeningProbeVfs::sleep;
    v.xCurrentTime = &OpeningProbeVfs::currentTime;
    v.xGetLastError = &OpeningProbeVfs::lastError;
    v.xCurrentTimeInt64 = &OpeningProbeVfs::currentTime64;
    layer = probe;
    sqlite3_vfs_register(&v, 1);
    std::shared_ptr<AppDatabase> db;
    try {
        db = AppDatabase::openDeferred(path);
    } catch (...) {
        db = AppDatabase::unusable(std::current_exception());
    }
    sqlite3_vfs_register(probe->base, 1);
    return db;
}

/// Moves (or removes) companion files beside the live path that can only
/// come from an abandoned connection, before the fresh file is created: a
/// journal found there would be rolled into the fresh file as "hot".
void sweepCompanions(const QString& databasePath, const QString& copyPath)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = databasePath + QLatin1String(suffix);
        if (!QFileInfo::exists(companion))
            continue;
        const QString target = copyPath + QLatin1String(suffix);
        if (QFileInfo::exists(target) || !QFile::rename(companion, target))
            QFile::remove(companion);
    }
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

QByteArray readMarker(const QString& marker)
{
    QFile file(marker);
    return file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
}

void writeMarker(const QString& marker, const QByteArray& content)
{
    QFile file(marker);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
        file.flush();
        file.close();
    }
}

/// True when `databasePath` passes SQLite's quick check (or does not exist,
/// so there is nothing to lose). The check reads through a read-only
/// connection; only a file with a hot journal, left by a write that was cut
/// off, is checked read-write, since reading it needs the rollback that any
/// opening does first.
bool passesQuickCheck(const QString& databasePath)
{
    if (!exists(databasePath))
        return true;
    const auto check = [&](SqliteConnection::Mode mode) {
        try {
            SqliteConnection c(databasePath, mode);
            bool ok = false;
        int rows = 0;
        c.query(QStringLiteral("PRAGMA quick_check"), {}, [&](const SqlRow& row) {
            ++rows;
            ok = rows == 1 && row.text(0) == QLatin1String("ok");
        });
            return ok && rows == 1;
        } catch (...) {
            return false;
        }
    };
    if (check(SqliteConnection::Mode::ReadOnly))
        return true;
    return QFileInfo(databasePath + QStringLiteral("-journal")).size() > 0 && check(SqliteConnection::Mode::ReadWrite);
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
    : UserError(QStringLiteral("Der Dokumentenordner konnte nicht ermittelt werden."))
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

    QStringList setAside;
    const auto setFileAside = [&] {
        const QString copy = quarantineDatabaseFile(databasePath, nowMs());
        if (!copy.isEmpty())
            setAside << copy;
        return copy;
    };

    // A marker left over means the previous start died while opening. That
    // alone says nothing about the file (the process may have been killed),
    // so the file is checked first; it is set aside only when the check
    // fails, when a check ended the process before, or when a second opening
    // after a crash died as well.
    bool retry = false;
    if (exists(marker)) {
        const QString checkMarker = QDir(folder).filePath(kCheckMarkerName);
        const bool checkCrashed = exists(checkMarker);
        const bool crashedAgain = readMarker(marker).startsWith(kRetryMark);
        bool sound = false;
        if (!checkCrashed && !crashedAgain) {
            createMarker(folder, checkMarker);
            sound = passesQuickCheck(databasePath);
        }
        if (!sound)
            setFileAside();
        retry = sound;
        QFile::remove(checkMarker);
        QFile::remove(marker);
    }
    createMarker(folder, marker);
    if (retry)
        writeMarker(marker, kRetryMark);

    OpeningProbeVfs* layer = nullptr;
    std::shared_ptr<AppDatabase> probe = probeOver(databasePath, layer);
    if (options.onFirstOpening && probe->connection().handle())
        options.onFirstOpening(probe->connection().handle());
    const CheckOutcome outcome =
        checkDatabase(probe, options.checkStatement, options.checkTimeout, options.stopGrace);
    const auto report = [&] {
        if (options.onSetAside) {
            for (const QString& copy : setAside)
                options.onSetAside(copy);
        }
    };
    if (outcome == CheckOutcome::Succeeded) {
        QFile::remove(marker);
        report();
        return probe;
    }
    if (outcome != CheckOutcome::Abandoned)
        probe->closeConnection();
    probe.reset();

    const QString copy = setFileAside();
    if (outcome == CheckOutcome::Abandoned) {
        // The connection still runs on its worker: from now on its journal
        // goes with the set-aside copy, and whatever it created beside the
        // live path in the meantime goes there too.
        if (!copy.isEmpty()) {
            layer->redirectTo(databasePath, copy);
            sweepCompanions(databasePath, copy);
        }
    }
    std::shared_ptr<AppDatabase> fresh = databaseOver(databasePath);
    // When this check fails too the marker stays, so the next start sets the
    // file aside again; the object is returned all the same.
    if (checkDatabase(fresh, options.checkStatement, options.freshCheckTimeout, options.stopGrace)
        == CheckOutcome::Succeeded)
        QFile::remove(marker);
    report();
    return fresh;
}

QFuture<std::shared_ptr<AppDatabase>> openNuvikDatabaseAsync(const DatabaseOpenOptions& options)
{
    return runWorkerTask([options] { return openNuvikDatabase(options); });
}
