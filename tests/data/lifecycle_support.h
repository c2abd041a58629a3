#pragma once

// Helpers shared by the database lifecycle tests: files of earlier releases
// and short queries.

#include "data/app_database.h"
#include "data/migrations.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace lifecycle {

/// Gives `c` (an empty file) the tables of `version` and that version number.
inline void writeOldSchema(SqliteConnection& c, int version)
{
    for (const QString& statement : schemaStatementsAtVersion(version))
        c.executeScript(statement);
    c.setUserVersion(version);
}

inline qint64 integer(SqliteConnection& c, const QString& sql, const std::vector<SqlValue>& params = {})
{
    return std::get<qint64>(c.scalar(sql, params));
}

inline QString text(SqliteConnection& c, const QString& sql, const std::vector<SqlValue>& params = {})
{
    const SqlValue value = c.scalar(sql, params);
    return std::holds_alternative<QString>(value) ? std::get<QString>(value) : QStringLiteral("<null>");
}

/// "name type notnull default pk" of every column of `table`, in no order.
inline QSet<QString> columnsOf(SqliteConnection& c, const QString& table)
{
    QSet<QString> columns;
    c.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {table},
            [&](const SqlRow& row) {
                columns.insert(QStringList{row.text(0), row.text(1), row.text(2),
                                           row.isNull(3) ? QStringLiteral("<none>") : row.text(3), row.text(4)}
                                   .join(QLatin1Char(' ')));
            });
    return columns;
}

inline QStringList namesOf(SqliteConnection& c, const QString& type)
{
    QStringList names;
    c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY name"),
            {type}, [&](const SqlRow& row) { names.append(row.text(0)); });
    return names;
}

} // namespace lifecycle
