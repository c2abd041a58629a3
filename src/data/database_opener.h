#pragma once

#include "data/app_database.h"
#include "utils/user_error.h"

#include <QFuture>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

struct sqlite3;

/// The documents folder could not be determined, so there is no place for the database.
class DatabaseLocationException : public UserError {
public:
    DatabaseLocationException();
};

/// Where and how the live database is opened. The defaults are those of the
/// program; tests point the folder elsewhere and shorten the bounds.
struct DatabaseOpenOptions {
    /// Empty: the platform's documents folder.
    QString documentsFolder;
    /// Bound of the first opening with all its upgrades.
    std::chrono::milliseconds checkTimeout{25000};
    /// Bound of the check of the fresh file after a failed first opening.
    std::chrono::milliseconds freshCheckTimeout{25000};
    /// How long a timed-out opening may take to stop after it was cancelled,
    /// before it is abandoned.
    std::chrono::milliseconds stopGrace{5000};
    /// The statement whose answer proves that the file works.
    QString checkStatement = QStringLiteral("SELECT 1");
    /// Milliseconds since 1970-01-01 UTC for the quarantine name; empty: the system clock.
    std::function<qint64()> clockMs;
    /// Called with the first opening's connection before its check (tests
    /// install SQL functions there to stand for a hanging opening).
    std::function<void(sqlite3*)> onFirstOpening;
    /// Called, on the opening's thread, with the path of each file this
    /// opening set aside, so that the author can be told at start.
    std::function<void(const QString& copyPath)> onSetAside;
};

/// The file operations of the quarantine, replaceable for tests.
struct QuarantineFileOps {
    std::function<bool(const QString& from, const QString& to)> rename;
    std::function<bool(const QString& from, const QString& to)> copy;
    std::function<bool(const QString& path)> remove;
    static QuarantineFileOps system();
};

/// The documents folder of `options`; throws DatabaseLocationException when unknown.
QString databaseDocumentsFolder(const DatabaseOpenOptions& options = {});
/// `<documents>/nuvik.sqlite`.
QString nuvikDatabaseFile(const DatabaseOpenOptions& options = {});
/// `<documents>/nuvik.opening`: exists only while an opening is in progress.
QString databaseOpeningMarker(const DatabaseOpenOptions& options = {});

/// Sets the database file aside as `<path>.broken-<ms>`, together with its
/// `-wal`, `-shm` and `-journal` companions (as `<copy>-wal` …). When the
/// file cannot be renamed it is copied and then removed; when neither works it
/// stays where it is. A name already taken moves on to the next millisecond.
/// Never throws. Returns the copy's path, or an empty text when nothing was set aside.
QString quarantineDatabaseFile(const QString& databasePath, qint64 nowMs,
                               const QuarantineFileOps& ops = QuarantineFileOps::system());

/// Opens the live database with the crash marker and the bounded check:
/// a start that crashed while opening has its file checked (read-only quick
/// check) and set aside only when it fails the check, when the check itself
/// crashed before, or when the file's second opening crashed again; a file that cannot be opened or
/// upgraded, or an opening that takes longer than its bound sets the file
/// aside and continues with a fresh, empty database. An opening that does
/// not stop is left running, but its journal files are redirected to the
/// set-aside copy's names, so they never meet the fresh file. Returns a database object
/// in every case; throws only DatabaseLocationException. Blocks the calling
/// thread for the opening (the work itself runs on a worker thread).
std::shared_ptr<AppDatabase> openNuvikDatabase(const DatabaseOpenOptions& options = {});

/// openNuvikDatabase on a pool thread, for callers that must not block.
QFuture<std::shared_ptr<AppDatabase>> openNuvikDatabaseAsync(const DatabaseOpenOptions& options = {});
