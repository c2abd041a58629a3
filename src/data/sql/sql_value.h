#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <utility>
#include <variant>
#include <vector>

/// One SQL value as bound to a statement or read from a result row.
using SqlValue = std::variant<std::monostate, qint64, double, QString, QByteArray>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }
QString sqlValueToString(const SqlValue& v);

/// Columns in a fixed order, SQL name to value.
class ColumnMap {
public:
    void insert(const QString& column, SqlValue value) { m_entries.emplace_back(column, std::move(value)); }
    void reserve(size_t count) { m_entries.reserve(count); }
    bool contains(const QString& column) const;
    const SqlValue* find(const QString& column) const;
    bool isEmpty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    const std::vector<std::pair<QString, SqlValue>>& entries() const { return m_entries; }
    bool operator==(const ColumnMap& other) const = default;

private:
    std::vector<std::pair<QString, SqlValue>> m_entries;
};

/// A result row: column name (or "<prefix>.<name>") to stored value.
using RowMap = QHash<QString, SqlValue>;
