/*
 * Turns table schemas and column maps into SQL text with positional "?" markers, and checks and
 * completes the typed parameters bound to such statements. Markers and values line up because the
 * builders and valuesOf walk ColumnMap::entries() in the same order. For whole records the
 * header's templates gather the fields into RecordParams, run passesIntegrity and execute, calling
 * the builders here only for the statement text. A replacement then needs the key values too,
 * which are appended after the check to match primaryKeyWhere.
 */
#include "data/schema/record_ops.h"

#include <cstring>

namespace records {
namespace {

QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

QString columnList(const ColumnMap& columns)
{
    QStringList names;
    for (const auto& [name, value] : columns.entries())
        names << quoted(name);
    return names.join(QStringLiteral(", "));
}

// A count of 3 gives "?, ?, ?". Markers bind by position, so the count must equal the number of
// values passed.
QString placeholders(size_t count)
{
    QStringList marks;
    for (size_t i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

QString insertSql(const TableSchema& schema, const ColumnMap& columns, InsertMode mode)
{
    QString verb = QStringLiteral("INSERT");
    if (mode == InsertMode::OrReplace)
        verb = QStringLiteral("INSERT OR REPLACE");
    else if (mode == InsertMode::OrIgnore)
        verb = QStringLiteral("INSERT OR IGNORE");
    const QString table = quoted(QString::fromLatin1(schema.sqlName));
    // SQLite rejects an empty column list, so a row made only of defaults needs its own form.
    if (columns.isEmpty())
        return verb + QStringLiteral(" INTO ") + table + QStringLiteral(" DEFAULT VALUES");
    return verb + QStringLiteral(" INTO ") + table + QStringLiteral(" (") + columnList(columns)
        + QStringLiteral(") VALUES (") + placeholders(columns.size()) + QLatin1Char(')');
}

QString upsertSql(const TableSchema& schema, const ColumnMap& columns)
{
    // The incoming row is named by the table definition under the alias "excluded".
    const TableInfo excluded(schema, nullptr, QStringLiteral("excluded"));
    QStringList keys;
    for (const char* key : schema.primaryKey)
        keys << quoted(QString::fromLatin1(key));
    QStringList sets;
    for (const auto& [name, value] : columns.entries()) {
        const ColumnDef* def = schema.column(name);
        // A known column title becomes "title" = "excluded"."title" and takes the incoming value.
        // A name the schema lacks is set to itself, which keeps the stored value.
        sets << quoted(name) + QStringLiteral(" = ") + (def ? excluded.qualifiedColumn(*def) : quoted(name));
    }
    QString sql = insertSql(schema, columns, InsertMode::Plain) + QStringLiteral(" ON CONFLICT(")
        + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (sets.isEmpty())
        return sql + QStringLiteral(" DO NOTHING");
    return sql + QStringLiteral(" DO UPDATE SET ") + sets.join(QStringLiteral(", "));
}

QString updateSql(const TableSchema& schema, const ColumnMap& columns)
{
    QStringList sets;
    for (const auto& [name, value] : columns.entries())
        sets << quoted(name) + QStringLiteral(" = ?");
    // Needs at least one column, since an empty SET list is not valid SQL; update() returns before
    // calling this with an empty map.
    return QStringLiteral("UPDATE ") + quoted(QString::fromLatin1(schema.sqlName)) + QStringLiteral(" SET ")
        + sets.join(QStringLiteral(", "));
}

std::vector<SqlValue> valuesOf(const ColumnMap& columns)
{
    std::vector<SqlValue> values;
    values.reserve(columns.size());
    for (const auto& [name, value] : columns.entries())
        values.push_back(value);
    return values;
}

RecordParams::Kind RecordParams::insertKind(InsertMode mode)
{
    switch (mode) {
    case InsertMode::OrReplace:
        return Kind::InsertOrReplace;
    case InsertMode::OrIgnore:
        return Kind::InsertOrIgnore;
    case InsertMode::Plain:
        break;
    }
    return Kind::Insert;
}

// The schema's address goes into the statement key and is read again by later calls, so the schema
// must outlive this object.
RecordParams::RecordParams(const TableSchema& schema, Kind kind) : m_schema(&schema)
{
    m_key.owner = &schema;
    m_key.kind = static_cast<quint32>(kind);
}

// Must run before appendPrimaryKey: the first loop needs m_params and m_columns to be equally
// long, and appended key values have no entry in m_columns.
bool RecordParams::passesIntegrity(bool isInserting) const
{
    for (qsizetype i = 0; i < m_params.size(); ++i) {
        if (m_params[i].kind == SqlParam::Kind::Null && !m_schema->columns[static_cast<size_t>(m_columns[i])].nullable)
            return false;
    }
    if (isInserting) {
        for (size_t c = 0; c < m_schema->columns.size(); ++c) {
            // Presence is one bit per column in 64-bit words: column 70 is bit 6 of word 1.
            const bool present = (m_key.columns[c / 64] >> (c % 64)) & 1;
            if (!present && m_schema->columns[c].requiredOnInsert())
                return false;
        }
    }
    return true;
}

// Follows the order of schema.primaryKey, as primaryKeyWhere does, so each value meets its marker.
// It bypasses add(), which leaves the statement key describing only the record's columns.
void RecordParams::appendPrimaryKey()
{
    for (const char* key : m_schema->primaryKey) {
        SqlParam value;
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            if (std::strcmp(m_schema->columns[static_cast<size_t>(m_columns[i])].sqlName, key) == 0) {
                value = m_params[i];
                break;
            }
        }
        m_params.push_back(value);
    }
}

QString primaryKeyWhere(const TableSchema& schema)
{
    QStringList parts;
    for (const char* key : schema.primaryKey)
        parts << quoted(QString::fromLatin1(key)) + QStringLiteral(" = ?");
    return parts.join(QStringLiteral(" AND "));
}

} // namespace records
