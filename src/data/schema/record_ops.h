#pragma once

#include "data/schema/table_info.h"
#include "data/sql/sqlite_connection.h"

#include <QStringList>
#include <vector>

/// Writes and reads of records through a connection. Every write runs the
/// table's integrity check first; a failed check stores nothing.
namespace records {

enum class InsertMode { Plain, OrReplace, OrIgnore };

/// INSERT of the given columns (DEFAULT VALUES when there are none).
QString insertSql(const TableSchema& schema, const ColumnMap& columns, InsertMode mode);
/// INSERT … ON CONFLICT (<primary key>) DO UPDATE SET each column = "excluded".column.
QString upsertSql(const TableSchema& schema, const ColumnMap& columns);
/// UPDATE "table" SET … (no WHERE clause).
QString updateSql(const TableSchema& schema, const ColumnMap& columns);
std::vector<SqlValue> valuesOf(const ColumnMap& columns);
/// `"k1" = ? AND "k2" = ?` over the primary key.
QString primaryKeyWhere(const TableSchema& schema);

template <class R>
void insert(SqliteConnection& db, const R& record, InsertMode mode = InsertMode::Plain)
{
    const TableSchema& schema = R::tableSchema();
    const ColumnMap columns = record.toColumns(true);
    TableInfo(schema, nullptr, {}).ensureIntegrity(columns, true, record.toString());
    db.execute(insertSql(schema, columns, mode), valuesOf(columns));
}

/// Inserts an update record; its absent columns take their defaults.
template <class C>
void insertCompanion(SqliteConnection& db, const C& companion, InsertMode mode = InsertMode::Plain)
{
    const TableSchema& schema = C::tableSchema();
    const ColumnMap columns = companion.toColumns();
    TableInfo(schema, nullptr, {}).ensureIntegrity(columns, true, companion.toString());
    db.execute(insertSql(schema, columns, mode), valuesOf(columns));
}

/// Insert, or on a clash of the primary key set the record's non-null columns.
template <class R>
void upsert(SqliteConnection& db, const R& record)
{
    const TableSchema& schema = R::tableSchema();
    const ColumnMap columns = record.toColumns(true);
    TableInfo(schema, nullptr, {}).ensureIntegrity(columns, true, record.toString());
    db.execute(upsertSql(schema, columns), valuesOf(columns));
}

/// Whole-row replacement: UPDATE of the row selected by the primary key with
/// every column, nulls written as NULL. Returns whether a row was changed.
template <class R>
bool replace(SqliteConnection& db, const R& record)
{
    const TableSchema& schema = R::tableSchema();
    const ColumnMap columns = record.toColumns(false);
    TableInfo(schema, nullptr, {}).ensureIntegrity(columns, true, record.toString());
    std::vector<SqlValue> params = valuesOf(columns);
    for (const char* key : schema.primaryKey)
        params.push_back(*columns.find(QString::fromLatin1(key)));
    return db.execute(updateSql(schema, columns) + QStringLiteral(" WHERE ") + primaryKeyWhere(schema), params) > 0;
}

/// Partial update: sets the present columns in every row that `where` selects.
/// Returns the number of rows changed.
template <class C>
qint64 update(SqliteConnection& db, const C& companion, const QString& where,
              const std::vector<SqlValue>& whereParams)
{
    const TableSchema& schema = C::tableSchema();
    const ColumnMap columns = companion.toColumns();
    TableInfo(schema, nullptr, {}).ensureIntegrity(columns, false, companion.toString());
    if (columns.isEmpty())
        return 0;
    std::vector<SqlValue> params = valuesOf(columns);
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    QString sql = updateSql(schema, columns);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return db.execute(sql, params);
}

/// Rows of `SELECT * FROM <table> [WHERE …] [ORDER BY …]`, mapped by the table definition.
template <class Table>
std::vector<typename Table::Row> select(SqliteConnection& db, const Table& table, const QString& whereAndOrder = {},
                                        const std::vector<SqlValue>& params = {})
{
    QString sql = QStringLiteral("SELECT * FROM \"") + table.actualTableName() + QLatin1Char('"');
    if (!whereAndOrder.isEmpty())
        sql += QLatin1Char(' ') + whereAndOrder;
    std::vector<typename Table::Row> rows;
    db.query(sql, params, [&](const SqlRow& row) { rows.push_back(table.map(row.toMap())); });
    return rows;
}

/// Rows of any statement whose columns are those of the table, mapped under `prefix`.
template <class Table>
std::vector<typename Table::Row> query(SqliteConnection& db, const Table& table, const QString& sql,
                                       const std::vector<SqlValue>& params = {}, const QString& prefix = {})
{
    std::vector<typename Table::Row> rows;
    db.query(sql, params, [&](const SqlRow& row) { rows.push_back(table.map(row.toMap(prefix), prefix)); });
    return rows;
}

} // namespace records
