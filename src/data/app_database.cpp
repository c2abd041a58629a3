#include "data/app_database.h"

AppDatabase::AppDatabase(std::unique_ptr<SqliteConnection> connection)
    : DatabaseTables(this), m_connection(std::move(connection))
{
}

std::unique_ptr<AppDatabase> AppDatabase::openFile(const QString& path)
{
    auto db = std::make_unique<AppDatabase>(std::make_unique<SqliteConnection>(path));
    if (db->isEmptyFile())
        db->createFreshSchema();
    return db;
}

std::unique_ptr<AppDatabase> AppDatabase::inMemory()
{
    auto db = std::make_unique<AppDatabase>(std::make_unique<SqliteConnection>(QStringLiteral(":memory:")));
    db->createFreshSchema();
    return db;
}

bool AppDatabase::isEmptyFile()
{
    const SqlValue count = m_connection->scalar(
        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    return std::get<qint64>(count) == 0 && m_connection->userVersion() == 0;
}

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

QString AppDatabase::uniquePrimaryReferenceIndex()
{
    return QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS uq_reference_images_primary ON reference_images "
                          "(owner_kind, owner_id) WHERE is_primary = 1");
}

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

void AppDatabase::createFreshSchema()
{
    m_connection->transaction([&] {
        createMissingTables();
        for (const QString& statement : indexStatements())
            m_connection->execute(statement);
        ensureOnePrimaryReferencePerOwner();
        m_connection->setUserVersion(schemaVersion);
    });
}
