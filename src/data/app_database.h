#pragma once

#include "data/schema/tables.h"
#include "data/sql/sqlite_connection.h"

#include <QStringList>
#include <exception>
#include <memory>
#include <mutex>

struct UpgradeStep;

/// The database object of the local SQLite file: one table definition per
/// table (accessors `projects()`, `scenes()`, …) over one connection.
///
/// A fresh file gets the 17 tables in creation order, the indexes and
/// schema version 99; a file of an earlier version is upgraded step by step.
class AppDatabase : public DatabaseTables {
public:
    static constexpr int schemaVersion = 99;

    explicit AppDatabase(std::unique_ptr<SqliteConnection> connection);
    /// Opens (or creates) the file at `path` and runs the opening hooks at once:
    /// a new file gets the schema, an older one is upgraded to version 99.
    static std::unique_ptr<AppDatabase> openFile(const QString& path);
    /// Opens the file at `path` but leaves the opening hooks to the first run():
    /// no other statement runs before they are done, and when they fail, that
    /// run() and every later one fail with the same error.
    static std::unique_ptr<AppDatabase> openDeferred(const QString& path);
    /// An object whose every run() fails with `failure`, for a file that could
    /// not be opened at all.
    static std::unique_ptr<AppDatabase> unusable(std::exception_ptr failure);
    /// An in-memory database with the current schema, for tests and tools.
    static std::unique_ptr<AppDatabase> inMemory();

    /// The connection. Code that may run on several threads goes through run().
    SqliteConnection& connection() { return *m_connection; }

    /// Runs `work(connection)` under the database lock: statements and whole
    /// transactions from different threads run one after another on the one
    /// connection. The lock is recursive, so nested calls are fine.
    template <class F>
    decltype(auto) run(F&& work)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_opening != Opening::Done)
            finishOpening();
        return work(*m_connection);
    }
    const QString& path() const { return m_connection->path(); }

    /// True when the file holds none of this program's tables yet.
    bool isEmptyFile();
    /// Creates the 17 tables, the indexes and sets user_version to 99.
    void createFreshSchema();
    /// Runs every CREATE TABLE IF NOT EXISTS statement in creation order.
    void createMissingTables();
    /// The index statements that follow the tables, in order (without the unique index).
    static const QStringList& indexStatements();
    static QString uniquePrimaryReferenceIndex();
    /// Leaves one primary reference per owner and creates the unique index.
    void ensureOnePrimaryReferencePerOwner();

    /// The opening hooks: creation for a new file (version 0), the upgrade for
    /// any other version than 99, then foreign keys on and version 99.
    void runOpeningHooks();
    /// Runs the upgrade steps above `from` and writes `to` as the version. The
    /// steps and the version write are one transaction: a failed upgrade
    /// leaves the file as it was.
    void onUpgrade(int from, int to);
    /// ALTER TABLE … ADD COLUMN with the column's current definition; a column
    /// that exists already ("duplicate column") is left as it is.
    void safeAddColumn(const TableSchema& table, const ColumnDef& column);
    /// Runs the index statements; the image-version set index only when asked.
    void createIndexes(bool withImageVersionSetIndex = true);
    /// Whether `table` has a column named `column` in the open file.
    bool hasColumn(const QString& table, const QString& column);

    /// Writes a consistent copy of the database to `path` (VACUUM INTO); fails
    /// when the file exists already.
    void backupInto(const QString& path);
    /// Closes the connection; later statements fail.
    void closeConnection();

private:
    enum class Opening { Done, Pending, Failed };
    void finishOpening();
    void applyUpgradeStep(const UpgradeStep& step, int from);

    std::unique_ptr<SqliteConnection> m_connection;
    std::recursive_mutex m_mutex;
    Opening m_opening = Opening::Done;
    std::exception_ptr m_openingFailure;
};
