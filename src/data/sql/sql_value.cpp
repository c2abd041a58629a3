/*
 * Gives SQL values a readable text form and looks columns up by name in an ordered list of
 * entries.
 */
#include "data/sql/sql_value.h"

#include "utils/number_format.h"

QString sqlValueToString(const SqlValue& v)
{
    struct Visitor {
        QString operator()(std::monostate) const { return QStringLiteral("NULL"); }
        QString operator()(qint64 i) const { return QString::number(i); }
        QString operator()(double d) const { return numfmt::shortestDouble(d); }
        QString operator()(const QString& s) const { return s; }
        QString operator()(const QByteArray& b) const { return QStringLiteral("<%1 bytes>").arg(b.size()); }
    };
    return std::visit(Visitor{}, v);
}

bool ColumnMap::contains(const QString& column) const { return find(column) != nullptr; }

// Scans in insertion order, so the first of two entries with one name wins; the pointer refers
// into m_entries and may dangle after the next insert().
const SqlValue* ColumnMap::find(const QString& column) const
{
    for (const auto& [name, value] : m_entries) {
        if (name == column)
            return &value;
    }
    return nullptr;
}
