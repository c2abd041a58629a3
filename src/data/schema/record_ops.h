#pragma once

#include "data/schema/table_info.h"
#include "data/sql/sqlite_connection.h"

#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <optional>
#include <span>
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

/// The columns of a record as typed statement parameters, gathered by the
/// record's visitColumns(), with the key of the statement that names exactly
/// those columns. Texts are views of the record's fields.
class RecordParams {
public:
    /// Statement kinds, part of the statement key.
    enum class Kind : quint32 { Insert, InsertOrReplace, InsertOrIgnore, Upsert, Replace };
    static Kind insertKind(InsertMode mode);

    RecordParams(const TableSchema& schema, Kind kind);

    void operator()(int column, const QString& v) { add(column, SqlParam::ofText(v)); }
    void operator()(int column, qint64 v) { add(column, SqlParam::ofInteger(v)); }
    void operator()(int column, double v) { add(column, SqlParam::ofReal(v)); }
    void operator()(int column, bool v) { add(column, SqlParam::ofInteger(v ? 1 : 0)); }
    void operator()(int column, const DateTime& v) { add(column, SqlParam::ofInteger(v.secondsSinceEpoch())); }
    template <class T>
    void operator()(int column, const std::optional<T>& v)
    {
        if (v)
            (*this)(column, *v);
        else
            add(column, SqlParam::null());
    }

    /// Whether the gathered columns pass the table's integrity check. When
    /// they do not, the caller runs the check on the column map, which
    /// explains the failure in the standard message.
    bool passesIntegrity(bool isInserting) const;
    /// Appends the values of the primary key columns, for a WHERE clause.
    void appendPrimaryKey();
    const StatementKey& key() const { return m_key; }
    std::span<const SqlParam> params() const { return {m_params.constData(), static_cast<size_t>(m_params.size())}; }

private:
    void add(int column, SqlParam param)
    {
        m_key.addColumn(column);
        m_columns.push_back(column);
        m_params.push_back(param);
    }

    const TableSchema* m_schema;
    StatementKey m_key;
    QVarLengthArray<int, 160> m_columns;
    QVarLengthArray<SqlParam, 160> m_params;
};

/// Gathers the record's columns and runs its integrity check.
template <class R>
RecordParams checkedParams(const R& record, RecordParams::Kind kind, bool nullToAbsent, bool isInserting)
{
    RecordParams params(tableSchemaOf<R>(), kind);
    visitColumns(record, nullToAbsent, params);
    if (!params.passesIntegrity(isInserting))
        TableInfo(tableSchemaOf<R>(), nullptr, {}).ensureIntegrity(toColumns(record, nullToAbsent), isInserting,
                                                                 record.toString());
    return params;
}

// Writes of whole records go straight from the fields to a statement that is
// prepared once per connection and set of columns; the statement text is
// only written on its first use.

template <class R>
void insert(SqliteConnection& db, const R& record, InsertMode mode = InsertMode::Plain)
{
    const RecordParams params = checkedParams(record, RecordParams::insertKind(mode), true, true);
    db.execute(
        params.key(), [&]() -> QString { return insertSql(tableSchemaOf<R>(), toColumns(record, true), mode); }, params.params());
}

/// Inserts an update record; its absent columns take their defaults.
template <class C>
void insertCompanion(SqliteConnection& db, const C& companion, InsertMode mode = InsertMode::Plain)
{
    const TableSchema& schema = tableSchemaOf<C>();
    const ColumnMap columns = toColumns(companion);
    TableInfo(schema, nullptr, {}).ensureIntegrity(columns, true, [&] { return companion.toString(); });
    db.execute(insertSql(schema, columns, mode), valuesOf(columns));
}

/// Insert, or on a clash of the primary key set the record's non-null columns.
template <class R>
void upsert(SqliteConnection& db, const R& record)
{
    const RecordParams params = checkedParams(record, RecordParams::Kind::Upsert, true, true);
    db.execute(
        params.key(), [&]() -> QString { return upsertSql(tableSchemaOf<R>(), toColumns(record, true)); }, params.params());
}

/// Whole-row replacement: UPDATE of the row selected by the primary key with
/// every column, nulls written as NULL. Returns whether a row was changed.
template <class R>
bool replace(SqliteConnection& db, const R& record)
{
    RecordParams params = checkedParams(record, RecordParams::Kind::Replace, false, true);
    params.appendPrimaryKey();
    const auto sql = [&]() -> QString {
        return updateSql(tableSchemaOf<R>(), toColumns(record, false)) + QStringLiteral(" WHERE ")
            + primaryKeyWhere(tableSchemaOf<R>());
    };
    return db.execute(params.key(), sql, params.params()) > 0;
}

/// Partial update: sets the present columns in every row that `where` selects.
/// Returns the number of rows changed.
template <class C>
qint64 update(SqliteConnection& db, const C& companion, const QString& where,
              const std::vector<SqlValue>& whereParams)
{
    const TableSchema& schema = tableSchemaOf<C>();
    const ColumnMap columns = toColumns(companion);
    TableInfo(schema, nullptr, {}).ensureIntegrity(columns, false, [&] { return companion.toString(); });
    if (columns.isEmpty())
        return 0;
    std::vector<SqlValue> params = valuesOf(columns);
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    QString sql = updateSql(schema, columns);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return db.execute(sql, params);
}

/// Maps the rows of one statement by column position; the positions are
/// found from the column names at the first row.
template <class Table>
class RowMapper {
public:
    explicit RowMapper(const Table& table, QString prefix = {}) : m_table(&table), m_prefix(std::move(prefix)) {}

    typename Table::Row operator()(const SqlRow& row)
    {
        if (!m_layout || !m_layout->isFor(row))
            m_layout.emplace(m_table->schema(), row, m_prefix);
        return m_table->map(row, *m_layout);
    }

private:
    const Table* m_table;
    QString m_prefix;
    std::optional<ResultLayout> m_layout;
};

/// Rows of any statement whose columns are those of the table, mapped under
/// `prefix` (which names the columns in mapping errors).
template <class Table>
std::vector<typename Table::Row> query(SqliteConnection& db, const Table& table, const QString& sql,
                                       const std::vector<SqlValue>& params = {}, const QString& prefix = {})
{
    using Row = typename Table::Row;
    // The size of this thread's previous result of the same row type is the
    // best guess for this one: reserving it spares moving whole records while
    // the vector grows. Capped so that one big result leaves no big reservations.
    constexpr size_t reserveLimit = std::max<size_t>(1, (256 * 1024) / sizeof(Row));
    thread_local size_t previousCount = 0;
    std::vector<Row> rows;
    rows.reserve(std::min(previousCount, reserveLimit));
    RowMapper<Table> mapper(table, prefix);
    db.query(sql, params, [&](const SqlRow& row) { rows.push_back(mapper(row)); });
    previousCount = rows.size();
    return rows;
}

/// Rows of `SELECT * FROM <table> [WHERE …] [ORDER BY …]`, mapped by the table definition.
template <class Table>
std::vector<typename Table::Row> select(SqliteConnection& db, const Table& table, const QString& whereAndOrder = {},
                                        const std::vector<SqlValue>& params = {})
{
    QString sql = QStringLiteral("SELECT * FROM \"") + table.actualTableName() + QLatin1Char('"');
    if (!whereAndOrder.isEmpty())
        sql += QLatin1Char(' ') + whereAndOrder;
    return query(db, table, sql, params);
}

} // namespace records
