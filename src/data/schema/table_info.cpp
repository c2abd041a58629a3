#include "data/schema/table_info.h"

#include "utils/number_format.h"

#include <cmath>

QString ColumnDef::sqlTypeName(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text:
        return QStringLiteral("TEXT");
    case ColumnKind::Real:
        return QStringLiteral("REAL");
    case ColumnKind::Integer:
    case ColumnKind::Bool:
    case ColumnKind::Time:
        return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

QString ColumnDef::definitionSql() const
{
    QString sql = QLatin1Char('"') + QString::fromLatin1(sqlName) + QStringLiteral("\" ") + sqlTypeName(kind);
    sql += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    if (defaultSql)
        sql += QStringLiteral(" DEFAULT ") + QString::fromUtf8(defaultSql);
    if (constraint)
        sql += QLatin1Char(' ') + QString::fromLatin1(constraint);
    return sql;
}

const ColumnDef* TableSchema::column(const QString& name) const
{
    for (const ColumnDef& c : columns) {
        if (name == QLatin1String(c.sqlName))
            return &c;
    }
    return nullptr;
}

QString TableSchema::createTableSql() const
{
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS \"") + QString::fromLatin1(sqlName) + QStringLiteral("\" (");
    bool first = true;
    for (const ColumnDef& c : columns) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += c.definitionSql();
    }
    sql += QStringLiteral(", PRIMARY KEY (");
    first = true;
    for (const char* key : primaryKey) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += QLatin1Char('"') + QString::fromLatin1(key) + QLatin1Char('"');
    }
    sql += QStringLiteral("));");
    return sql;
}

InvalidDataException::InvalidDataException(const QString& message, std::vector<IntegrityFailure> failures)
    : std::runtime_error(message.toStdString()), m_failures(std::move(failures))
{
}

TableInfo::TableInfo(const TableSchema& schema, AppDatabase* db, QString alias)
    : m_schema(&schema), m_db(db), m_alias(std::move(alias))
{
}

QString TableInfo::aliasedName() const { return m_alias.isEmpty() ? actualTableName() : m_alias; }

QStringList TableInfo::primaryKey() const
{
    QStringList keys;
    for (const char* key : m_schema->primaryKey)
        keys << QString::fromLatin1(key);
    return keys;
}

QString TableInfo::qualifiedColumn(const ColumnDef& column) const
{
    return QLatin1Char('"') + aliasedName() + QStringLiteral("\".\"") + QString::fromLatin1(column.sqlName)
        + QLatin1Char('"');
}

std::vector<IntegrityFailure> TableInfo::validateIntegrity(const ColumnMap& values, bool isInserting) const
{
    std::vector<IntegrityFailure> failures;
    for (const ColumnDef& c : m_schema->columns) {
        const SqlValue* v = values.find(QString::fromLatin1(c.sqlName));
        if (v) {
            if (isNull(*v) && !c.nullable)
                failures.push_back({QString::fromLatin1(c.fieldName), QString::fromLatin1(reasonNotNullable)});
        } else if (isInserting && c.requiredOnInsert()) {
            failures.push_back({QString::fromLatin1(c.fieldName), QString::fromLatin1(reasonRequired)});
        }
    }
    return failures;
}

void TableInfo::ensureIntegrity(const ColumnMap& values, bool isInserting, const QString& recordText) const
{
    auto failures = validateIntegrity(values, isInserting);
    if (failures.empty())
        return;
    QString message = QStringLiteral("Sorry, ") + recordText + QStringLiteral(" cannot be used for that because: \n");
    for (const auto& f : failures)
        message += QStringLiteral("• ") + f.field + QStringLiteral(": ") + f.reason + QLatin1Char('\n');
    throw InvalidDataException(message, std::move(failures));
}

namespace sqlconv {
namespace {

const SqlValue* lookup(const RowMap& row, const QString& key)
{
    const auto it = row.constFind(key);
    if (it == row.constEnd() || isNull(*it))
        return nullptr;
    return &*it;
}

[[noreturn]] void missing(const QString& key, const char* tableName)
{
    throw RowMappingException(QStringLiteral("Row of %1 has NULL in the NOT NULL column %2")
                                  .arg(QString::fromLatin1(tableName), key)
                                  .toStdString());
}

QString toText(const SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* b = std::get_if<QByteArray>(&v))
        return QString::fromUtf8(*b);
    return sqlValueToString(v);
}

qint64 toInteger(const SqlValue& v)
{
    if (const auto* n = std::get_if<qint64>(&v))
        return *n;
    if (const auto* d = std::get_if<double>(&v))
        return static_cast<qint64>(std::trunc(*d));
    if (const auto* s = std::get_if<QString>(&v))
        return s->trimmed().toLongLong();
    return 0;
}

double toReal(const SqlValue& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* n = std::get_if<qint64>(&v))
        return static_cast<double>(*n);
    if (const auto* s = std::get_if<QString>(&v))
        return s->trimmed().toDouble();
    return 0.0;
}

DateTime toTime(const SqlValue& v) { return DateTime::fromMillisecondsSinceEpoch(toInteger(v) * 1000, false); }

} // namespace

QString readText(const RowMap& row, const QString& key, const char* tableName)
{
    const SqlValue* v = lookup(row, key);
    if (!v)
        missing(key, tableName);
    return toText(*v);
}

std::optional<QString> readTextOrNull(const RowMap& row, const QString& key)
{
    const SqlValue* v = lookup(row, key);
    return v ? std::optional<QString>(toText(*v)) : std::nullopt;
}

qint64 readInteger(const RowMap& row, const QString& key, const char* tableName)
{
    const SqlValue* v = lookup(row, key);
    if (!v)
        missing(key, tableName);
    return toInteger(*v);
}

std::optional<qint64> readIntegerOrNull(const RowMap& row, const QString& key)
{
    const SqlValue* v = lookup(row, key);
    return v ? std::optional<qint64>(toInteger(*v)) : std::nullopt;
}

double readReal(const RowMap& row, const QString& key, const char* tableName)
{
    const SqlValue* v = lookup(row, key);
    if (!v)
        missing(key, tableName);
    return toReal(*v);
}

std::optional<double> readRealOrNull(const RowMap& row, const QString& key)
{
    const SqlValue* v = lookup(row, key);
    return v ? std::optional<double>(toReal(*v)) : std::nullopt;
}

bool readBool(const RowMap& row, const QString& key, const char* tableName)
{
    return readInteger(row, key, tableName) != 0;
}

std::optional<bool> readBoolOrNull(const RowMap& row, const QString& key)
{
    const auto v = readIntegerOrNull(row, key);
    return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

DateTime readTime(const RowMap& row, const QString& key, const char* tableName)
{
    const SqlValue* v = lookup(row, key);
    if (!v)
        missing(key, tableName);
    return toTime(*v);
}

std::optional<DateTime> readTimeOrNull(const RowMap& row, const QString& key)
{
    const SqlValue* v = lookup(row, key);
    return v ? std::optional<DateTime>(toTime(*v)) : std::nullopt;
}

QString show(const QString& v) { return v; }
QString show(qint64 v) { return QString::number(v); }
QString show(double v) { return numfmt::shortestDouble(v); }
QString show(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString show(const DateTime& v) { return v.toString(); }

} // namespace sqlconv
