#pragma once

#include "data/sql/sql_value.h"
#include "data/sql/sqlite_connection.h"
#include "utils/date_time.h"

#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <concepts>
#include <cstring>
#include <span>
#include <string>
#include <stdexcept>
#include <vector>

class AppDatabase;

/// The five storage kinds of a column.
enum class ColumnKind { Text, Integer, Real, Bool, Time };

/// One column as declared in the schema: SQL name, field name, kind,
/// nullability, DEFAULT (SQL text, or null) and constraint text (or null).
struct ColumnDef {
    const char* sqlName;
    const char* fieldName;
    ColumnKind kind;
    bool nullable;
    const char* defaultSql;
    const char* constraint;

    bool hasDefault() const { return defaultSql != nullptr; }
    /// NOT NULL without a DEFAULT.
    bool requiredOnInsert() const { return !nullable && !hasDefault(); }
    /// The column's text inside CREATE TABLE.
    QString definitionSql() const;
    static QString sqlTypeName(ColumnKind kind);
};

/// The static description of one table.
struct TableSchema {
    const char* sqlName;
    const char* tableClass;
    const char* rowClass;
    const char* companionClass; // nullptr when the table has no update record
    const char* accessor;
    std::span<const ColumnDef> columns;
    std::span<const char* const> primaryKey;

    const ColumnDef* column(const QString& sqlName) const;
    /// CREATE TABLE IF NOT EXISTS … with every column and the PRIMARY KEY clause.
    QString createTableSql() const;
};

/// The table schema of a record or update record type (specialised by the
/// generated table code for each of them).
template <class R>
const TableSchema& tableSchemaOf();

/// One failure of an integrity check: the field name and the reason.
struct IntegrityFailure {
    QString field;
    QString reason;
    bool operator==(const IntegrityFailure&) const = default;
};

/// A write refused by the integrity check before it reached the database.
class InvalidDataException : public std::runtime_error {
public:
    InvalidDataException(const QString& message, std::vector<IntegrityFailure> failures);
    const std::vector<IntegrityFailure>& failures() const { return m_failures; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    std::vector<IntegrityFailure> m_failures;
};

/// A result row that could not become a record (a NOT NULL column read as NULL).
class RowMappingException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where the columns of a table stand in the result of one statement, found
/// once from the result's column names so that each row is then read by
/// position. The result may hold other columns and any order (an upgraded
/// file has added columns at the end); a column it lacks reads as NULL, and
/// of two result columns with one name the later one counts, as in a
/// RowMap. `prefix` only names the columns in mapping errors
/// ("<prefix>.<column>"), as the name-based mapping does.
class ResultLayout {
public:
    ResultLayout(const TableSchema& schema, const SqlRow& row, QString prefix = {});

    /// The result position of column `column` of the table, or -1.
    int position(int column) const { return m_positions[column]; }
    const TableSchema& schema() const { return *m_schema; }
    /// Whether this layout was found for the statement that `row` belongs to.
    bool isFor(const SqlRow& row) const { return row.statement() == m_statement; }
    /// The key a name-based mapping would have looked the column up under.
    QString key(int column) const;
    /// The text of the UTF-8 bytes read from column `column`. A short text
    /// that the column held in the row before is shared with that row's string
    /// instead of being converted again (book ids, enumerated values, defaults).
    QString text(int column, const char* data, qsizetype size) const
    {
        if (data && size > 0 && size <= memoLimit && !m_lastTexts.empty()) {
            const TextMemo& memo = m_lastTexts[static_cast<size_t>(column)];
            if (static_cast<qsizetype>(memo.bytes.size()) == size && !memo.text.isNull()
                && std::memcmp(memo.bytes.data(), data, static_cast<size_t>(size)) == 0)
                return memo.text;
        }
        return convertText(column, data, size);
    }

private:
    // Longer texts (story text, prompts) rarely repeat; converting them is cheaper than comparing.
    static constexpr qsizetype memoLimit = 64;
    struct TextMemo {
        std::string bytes;
        QString text;
    };
    QString convertText(int column, const char* data, qsizetype size) const;

    const TableSchema* m_schema;
    const void* m_statement;
    QString m_prefix;
    QVarLengthArray<int, 64> m_positions;
    mutable std::vector<TextMemo> m_lastTexts;
};

/// A table definition bound to a database object, optionally under an alias.
class TableInfo {
public:
    static constexpr const char* reasonNotNullable =
        "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
    static constexpr const char* reasonRequired = "This value was required, but isn't present";

    TableInfo(const TableSchema& schema, AppDatabase* db, QString alias);

    const TableSchema& schema() const { return *m_schema; }
    AppDatabase* database() const { return m_db; }
    QString actualTableName() const { return QString::fromLatin1(m_schema->sqlName); }
    /// The alias when one is set, else the SQL table name.
    QString aliasedName() const;
    const QString& alias() const { return m_alias; }
    std::span<const ColumnDef> columns() const { return m_schema->columns; }
    QStringList primaryKey() const;
    /// `"<alias or table>"."<column>"`.
    QString qualifiedColumn(const ColumnDef& column) const;

    /// Checks the column map of a record before a write.
    std::vector<IntegrityFailure> validateIntegrity(const ColumnMap& columns, bool isInserting) const;
    /// Runs the check and throws InvalidDataException with the standard message.
    void ensureIntegrity(const ColumnMap& columns, bool isInserting, const QString& recordText) const;
    /// The same, with the record's text made only when the check fails.
    template <class MakeText>
        requires std::invocable<MakeText&>
    void ensureIntegrity(const ColumnMap& columns, bool isInserting, MakeText&& recordText) const
    {
        if (!validateIntegrity(columns, isInserting).empty())
            ensureIntegrity(columns, isInserting, QString(recordText()));
    }

    QString createTableSql() const { return m_schema->createTableSql(); }

private:
    const TableSchema* m_schema;
    AppDatabase* m_db;
    QString m_alias;
};

/// Conversion between record values and stored values, by column kind.
/// Reading a NOT NULL column that is NULL or missing throws RowMappingException.
namespace sqlconv {
QString readText(const RowMap& row, const QString& key, const char* tableName);
std::optional<QString> readTextOrNull(const RowMap& row, const QString& key);
qint64 readInteger(const RowMap& row, const QString& key, const char* tableName);
std::optional<qint64> readIntegerOrNull(const RowMap& row, const QString& key);
double readReal(const RowMap& row, const QString& key, const char* tableName);
std::optional<double> readRealOrNull(const RowMap& row, const QString& key);
bool readBool(const RowMap& row, const QString& key, const char* tableName);
std::optional<bool> readBoolOrNull(const RowMap& row, const QString& key);
DateTime readTime(const RowMap& row, const QString& key, const char* tableName);
std::optional<DateTime> readTimeOrNull(const RowMap& row, const QString& key);

inline SqlValue write(const QString& v) { return v; }
inline SqlValue write(qint64 v) { return v; }
inline SqlValue write(double v) { return v; }
inline SqlValue write(bool v) { return static_cast<qint64>(v ? 1 : 0); }
inline SqlValue write(const DateTime& v) { return v.secondsSinceEpoch(); }
template <class T>
SqlValue write(const std::optional<T>& v)
{
    return v ? write(*v) : SqlValue(std::monostate{});
}
} // namespace sqlconv
