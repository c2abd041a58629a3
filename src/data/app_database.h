#pragma once

#include "data/schema/tables.h"
#include "data/sql/sqlite_connection.h"

#include <QStringList>
#include <memory>
#include <mutex>

/// The database object of the local SQLite file: one table definition per
/// table (accessors `projects()`, `scenes()`, …) over one connection.
///
/// A fresh file gets the 17 tables in creation order, the indexes and
/// schema version 99.
class AppDatabase : public DatabaseTables {
public:
    static constexpr int schemaVersion = 99;

    explicit AppDatabase(std::unique_ptr<SqliteConnection> connection);
    /// Opens (or creates) the file at `path`; a file without tables gets the schema.
    static std::unique_ptr<AppDatabase> openFile(const QString& path);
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

private:
    std::unique_ptr<SqliteConnection> m_connection;
    std::recursive_mutex m_mutex;
};
