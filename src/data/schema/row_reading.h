#pragma once

#include "data/schema/table_info.h"

#include <sqlite3.h>

/// Reads of one column by position, for the generated row mappings: inline,
/// so that a mapping compiles into one run of calls into SQLite, one call per
/// value and each value read once (every call takes the connection's mutex).
///
/// The stored type that matches the column kind is read directly; any other
/// stored type goes through the same conversion as a value of a RowMap, and a
/// NOT NULL column that is NULL or missing throws RowMappingException.
namespace sqlconv::positional {

[[noreturn]] void missingColumn(const ResultLayout& layout, int column);
QString convertText(const SqlRow& row, int index);
qint64 convertInteger(const SqlRow& row, int index);
double convertReal(const SqlRow& row, int index);

/// A column's place in the result (-1 when it is NULL or missing) and its stored type.
struct Stored {
    int index;
    int type;
    bool present() const { return index >= 0; }
};

inline Stored stored(const SqlRow& row, const ResultLayout& layout, int column)
{
    const int i = layout.position(column);
    if (i < 0)
        return {-1, SQLITE_NULL};
    const int type = sqlite3_column_type(row.statement(), i);
    return {type == SQLITE_NULL ? -1 : i, type};
}

inline Stored required(const SqlRow& row, const ResultLayout& layout, int column)
{
    const Stored at = stored(row, layout, column);
    if (!at.present())
        missingColumn(layout, column);
    return at;
}

inline QString text(const SqlRow& row, const ResultLayout& layout, int column, Stored at)
{
    if (at.type != SQLITE_TEXT)
        return convertText(row, at.index);
    sqlite3_stmt* stmt = row.statement();
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at.index));
    return layout.text(column, data, sqlite3_column_bytes(stmt, at.index));
}

inline qint64 integer(const SqlRow& row, Stored at)
{
    return at.type == SQLITE_INTEGER ? sqlite3_column_int64(row.statement(), at.index)
                                     : convertInteger(row, at.index);
}

inline double real(const SqlRow& row, Stored at)
{
    return at.type == SQLITE_FLOAT ? sqlite3_column_double(row.statement(), at.index) : convertReal(row, at.index);
}

inline DateTime timeOf(const SqlRow& row, Stored at)
{
    return DateTime::fromMillisecondsSinceEpoch(integer(row, at) * 1000, false);
}

inline QString readText(const SqlRow& row, const ResultLayout& layout, int column)
{
    return text(row, layout, column, required(row, layout, column));
}

inline std::optional<QString> readTextOrNull(const SqlRow& row, const ResultLayout& layout, int column)
{
    const Stored at = stored(row, layout, column);
    return at.present() ? std::optional<QString>(text(row, layout, column, at)) : std::nullopt;
}

inline qint64 readInteger(const SqlRow& row, const ResultLayout& layout, int column)
{
    return integer(row, required(row, layout, column));
}

inline std::optional<qint64> readIntegerOrNull(const SqlRow& row, const ResultLayout& layout, int column)
{
    const Stored at = stored(row, layout, column);
    return at.present() ? std::optional<qint64>(integer(row, at)) : std::nullopt;
}

inline double readReal(const SqlRow& row, const ResultLayout& layout, int column)
{
    return real(row, required(row, layout, column));
}

inline std::optional<double> readRealOrNull(const SqlRow& row, const ResultLayout& layout, int column)
{
    const Stored at = stored(row, layout, column);
    return at.present() ? std::optional<double>(real(row, at)) : std::nullopt;
}

inline bool readBool(const SqlRow& row, const ResultLayout& layout, int column)
{
    return readInteger(row, layout, column) != 0;
}

inline std::optional<bool> readBoolOrNull(const SqlRow& row, const ResultLayout& layout, int column)
{
    const auto v = readIntegerOrNull(row, layout, column);
    return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

inline DateTime readTime(const SqlRow& row, const ResultLayout& layout, int column)
{
    return timeOf(row, required(row, layout, column));
}

inline std::optional<DateTime> readTimeOrNull(const SqlRow& row, const ResultLayout& layout, int column)
{
    const Stored at = stored(row, layout, column);
    return at.present() ? std::optional<DateTime>(timeOf(row, at)) : std::nullopt;
}

} // namespace sqlconv::positional
