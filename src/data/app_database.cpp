/*
 * Opens the local SQLite file and brings its schema to the current version before ordinary work
 * uses it. The file's user_version selects the path: 0 builds a fresh schema, another outdated
 * value runs the upgrade steps. openFile does this at once, while openDeferred leaves it to the
 * first run(), which calls finishOpening under the database lock. The opening state and the stored
 * exception make a failed opening repeat its error on later runs. The schema methods use the
 * connection directly and take no lock themselves.
 */
#include "data/app_database.h"

#include "data/migrations.h"

#include <stdexcept>

// The base class is constructed before m_connection, so its constructor may be handed this pointer
// but must not reach for the connection yet.
AppDatabase::AppDatabase(std::unique_ptr<SqliteConnection> connection)
    : DatabaseTables(this), m_connection(std::move(connection))
{
}

std::unique_ptr<AppDatabase> AppDatabase::openFile(const QString& path)
{
    auto db = std::make_unique<AppDatabase>(std::make_unique<SqliteConnection>(path));
    db->runOpeningHooks();
    return db;
}

// The connection object is created here, so an error from its constructor appears at once; only
// the schema work waits for run().
std::unique_ptr<AppDatabase> AppDatabase::openDeferred(const QString& path)
{
    auto db = std::make_unique<AppDatabase>(std::make_unique<SqliteConnection>(path));
    db->m_opening = Opening::Pending;
    return db;
}

// The closed in-memory connection keeps m_connection non-null for connection() and path().
// `failure` must hold an exception, because finishOpening() rethrows it on every run().
std::unique_ptr<AppDatabase> AppDatabase::unusable(std::exception_ptr failure)
{
    auto db = std::make_unique<AppDatabase>(std::make_unique<SqliteConnection>(QStringLiteral(":memory:")));
    db->m_connection->close();
    db->m_opening = Opening::Failed;
    db->m_openingFailure = std::move(failure);
    return db;
}

void AppDatabase::finishOpening()
{
    if (m_opening == Opening::Failed)
        std::rethrow_exception(m_openingFailure);
    // Marked done first: the hooks work on the connection directly, and a
    // nested run() from inside them must not start them again.
    m_opening = Opening::Done;
    try {
        runOpeningHooks();
    } catch (...) {
        // Keeps the exception for later callers: their run() finds Failed and rethrows it instead
        // of trying the hooks again on the same file.
        m_opening = Opening::Failed;
        m_openingFailure = std::current_exception();
        throw;
    }
}

void AppDatabase::runOpeningHooks()
{
    const int from = m_connection->userVersion();
    if (from == 0)
        createFreshSchema();
    else if (from != schemaVersion)
        onUpgrade(from, schemaVersion);
    // SQLite keeps this setting per connection, not in the file, so it is needed even when the
    // version already matches. It has to run outside a transaction, where alone it takes effect.
    m_connection->executeScript(QStringLiteral("PRAGMA foreign_keys = ON;"));
    if (m_connection->userVersion() != schemaVersion)
        m_connection->setUserVersion(schemaVersion);
}

void AppDatabase::onUpgrade(int from, int to)
{
    // Earlier releases ran their upgrades before switching foreign keys on;
    // the data statements rely on that (rows of old files may point nowhere).
    m_connection->executeScript(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    try {
        m_connection->transaction([&] {
            // Tables come first so the steps find them. A table created here already has its
            // current columns, so a later AddColumn step for it meets a duplicate, which
            // safeAddColumn() tolerates.
            createMissingTables();
            for (const UpgradeStep& step : schemaUpgradeSteps()) {
                // The lower bound is exclusive and the upper inclusive: from 20 to 99, a step of
                // version 20 is skipped and those of 21 to 99 run, in list order.
                if (from < step.version && step.version <= to)
                    applyUpgradeStep(step, from);
            }
            m_connection->setUserVersion(to);
        });
    } catch (...) {
        m_connection->executeScript(QStringLiteral("PRAGMA foreign_keys = ON;"));
        throw;
    }
    m_connection->executeScript(QStringLiteral("PRAGMA foreign_keys = ON;"));
}

void AppDatabase::applyUpgradeStep(const UpgradeStep& step, int from)
{
    for (const UpgradeAction& action : step.actions) {
        switch (action.kind) {
        case UpgradeAction::Kind::AddColumn: {
            // The step holds only names; the definition comes from the current tables. A column
            // named by an old step must therefore stay in the schema, or the lookup throws and the
            // whole upgrade rolls back.
            const TableInfo* table = nullptr;
            for (const TableInfo* candidate : allTables()) {
                if (candidate->actualTableName() == action.table)
                    table = candidate;
            }
            const ColumnDef* column = table ? table->schema().column(action.column) : nullptr;
            if (!column)
                throw std::logic_error("upgrade step names an unknown column: " + action.table.toStdString() + "."
                                       + action.column.toStdString());
            safeAddColumn(table->schema(), *column);
            break;
        }
        case UpgradeAction::Kind::CreateTable:
            for (const TableInfo* table : allTables()) {
                if (table->actualTableName() == action.table)
                    m_connection->executeScript(table->createTableSql());
            }
            break;
        case UpgradeAction::Kind::Statement:
            m_connection->executeScript(action.sql);
            break;
        case UpgradeAction::Kind::IndexList:
            // Files that reach this step before image_versions had set_id
            // (versions 3 to 20) go without that one index.
            createIndexes(hasColumn(QStringLiteral("image_versions"), QStringLiteral("set_id")));
            break;
        case UpgradeAction::Kind::PrimaryReferenceIndex:
            ensureOnePrimaryReferencePerOwner();
            break;
        // The statements depend on the version the file started from, not on the version of this
        // step, which is why `from` is passed down.
        case UpgradeAction::Kind::CellRemap:
            for (const QString& statement : cellRemapStatements(from))
                m_connection->executeScript(statement);
            break;
        }
    }
}

// SQLite has no IF NOT EXISTS for ADD COLUMN, so the error text tells an existing column from a
// real failure; any other error is rethrown.
void AppDatabase::safeAddColumn(const TableSchema& table, const ColumnDef& column)
{
    try {
        m_connection->executeScript(QStringLiteral("ALTER TABLE \"") + QString::fromLatin1(table.sqlName)
                                    + QStringLiteral("\" ADD COLUMN ") + column.definitionSql() + QLatin1Char(';'));
    } catch (const SqliteException& e) {
        if (!e.message().toLower().contains(QLatin1String("duplicate column")))
            throw;
    }
}

void AppDatabase::createIndexes(bool withImageVersionSetIndex)
{
    for (const QString& statement : indexStatements()) {
        // The trailing space ends the index name, so a longer name with the same beginning would
        // not be skipped.
        if (!withImageVersionSetIndex && statement.contains(QLatin1String("idx_image_versions_set ")))
            continue;
        m_connection->executeScript(statement);
    }
}

// A table that does not exist yields no rows and so false, not an error. COUNT(*) always returns
// an integer, which std::get relies on.
bool AppDatabase::hasColumn(const QString& table, const QString& column)
{
    return std::get<qint64>(m_connection->scalar(
               QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?"), {table, column}))
        > 0;
}

// Going through run() completes a pending opening first, so the copy has the current schema.
// SQLite refuses VACUUM inside a transaction, so this must not be called from within one.
void AppDatabase::backupInto(const QString& path)
{
    // The target is bound, not spliced: any character of the path is safe.
    run([&](SqliteConnection& c) { c.execute(QStringLiteral("VACUUM INTO ?"), {path}); });
}

void AppDatabase::closeConnection()
{
    // Waits for work on other threads to finish. It takes the lock itself instead of using run(),
    // so closing does not start a pending opening. The lock is recursive, so a call from inside
    // run() on the same thread would close the connection under that work.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_connection->close();
}

std::unique_ptr<AppDatabase> AppDatabase::inMemory()
{
    auto db = std::make_unique<AppDatabase>(std::make_unique<SqliteConnection>(QStringLiteral(":memory:")));
    db->createFreshSchema();
    return db;
}

// Reads the connection directly, so asking does not start a pending opening. Once the hooks have
// run the answer is false, since the version is no longer 0.
bool AppDatabase::isEmptyFile()
{
    const SqlValue count = m_connection->scalar(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    return std::get<qint64>(count) == 0 && m_connection->userVersion() == 0;
}

// Leaves an existing table untouched even if it lacks newer columns; adding those is the job of
// the upgrade steps.
void AppDatabase::createMissingTables()
{
    for (const TableInfo* table : allTables())
        m_connection->executeScript(table->createTableSql());
}

const QStringList& AppDatabase::indexStatements()
{
    static const QStringList statements{
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_scenes_project_sort ON scenes (project_id, sort_index)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_characters_project ON characters (project_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_story_entities_project_kind ON story_entities (project_id, kind)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_reference_images_owner ON reference_images (owner_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_reference_images_project ON reference_images (project_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_image_versions_scene ON image_versions (scene_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_image_versions_set ON image_versions (set_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_image_sets_project ON image_sets (project_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_book_assets_project ON book_assets (project_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_scene_refs_project ON scene_refs (project_id)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sync_tombstones_deleted ON sync_tombstones (deleted_at)"),
    };
    return statements;
}

// The index covers only rows with is_primary = 1, so an owner may have many other references but
// not a second primary.
QString AppDatabase::uniquePrimaryReferenceIndex()
{
    return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_reference_images_primary ON reference_images "
                          "(owner_kind, owner_id) WHERE is_primary = 1");
}

// For one owner with primaries c (sort_index 2), b (0) and a (0), the inner query picks a, and the
// update clears the flag on b and c. Creating the unique index before this would fail on such
// rows.
void AppDatabase::ensureOnePrimaryReferencePerOwner()
{
    // Keep the first primary of each owner (lowest sort_index, then id) and
    // demote the others, so the unique index can be created.
    m_connection->execute(QStringLiteral(
        "UPDATE reference_images SET is_primary = 0 WHERE is_primary = 1 AND id NOT IN ("
        "SELECT (SELECT r2.id FROM reference_images r2 WHERE r2.is_primary = 1 AND r2.owner_kind = r.owner_kind "
        "AND r2.owner_id = r.owner_id ORDER BY r2.sort_index ASC, r2.id ASC LIMIT 1) "
        "FROM reference_images r WHERE r.is_primary = 1 GROUP BY r.owner_kind, r.owner_id)"));
    m_connection->executeScript(uniquePrimaryReferenceIndex());
}

// The version is written in the same transaction as the tables and indexes, so an interrupted
// creation leaves the version at 0 and the next opening starts afresh. Tables must precede the
// indexes that name them.
void AppDatabase::createFreshSchema()
{
    m_connection->transaction([&] {
        createMissingTables();
        createIndexes();
        ensureOnePrimaryReferencePerOwner();
        m_connection->setUserVersion(schemaVersion);
    });
}
