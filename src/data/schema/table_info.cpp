/*
 * Turns a table's description into SQL, checks records against it and converts stored values back
 * into field values. The schema methods write the CREATE TABLE text, and TableInfo compares a
 * ColumnMap with the null and required rules before a write, reporting the failures it finds in
 * one exception. ResultLayout matches result columns to table columns by name up front, so that
 * rows can then be read by position. The sqlconv readers take values by name from a RowMap; the
 * positional helpers at the end send stored types that do not match the column through the same
 * conversions.
 */
#include "data/schema/table_info.h"

#include <cmath>
#include <cstring>

// Booleans and times share INTEGER because RecordParams writes them as 0 or 1 and as whole
// seconds.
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

// A required text column named title starts as "title" TEXT NOT NULL. defaultSql and constraint
// are then added verbatim, so they must already be valid SQL, with a text default carrying its own
// quotes.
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

// Compares case-sensitively and returns a pointer into the schema's own columns, or nullptr for an
// unknown name, a result upsertSql depends on.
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
    // IF NOT EXISTS leaves an existing table as it is, so a changed column definition does not
    // reach a database that already has the table by running this again.
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS \"") + QString::fromLatin1(sqlName) + QStringLiteral("\" (");
    bool first = true;
    for (const ColumnDef& c : columns) {
        if (!first)
            sql += QStringLiteral(", ");
        first = false;
        sql += c.definitionSql();
    }
    // A separate clause lets several columns form the key together. SQLite rejects an empty list,
    // so primaryKey needs at least one name.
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

// With the alias "excluded" and the column title this gives "excluded"."title"; without an alias
// the actual table name comes first.
QString TableInfo::qualifiedColumn(const ColumnDef& column) const
{
    return QLatin1Char('"') + aliasedName() + QStringLiteral("\".\"") + QString::fromLatin1(column.sqlName)
        + QLatin1Char('"');
}

std::vector<IntegrityFailure> TableInfo::validateIntegrity(const ColumnMap& values, bool isInserting) const
{
    // The value of each column as ColumnMap::find would give it. Column maps
    // made from records hold their columns in column order, so one walk over
    // both finds them all; any other map is searched column by column.
    const auto& entries = values.entries();
    const auto columns = m_schema->columns;
    QVarLengthArray<const SqlValue*, 64> found(static_cast<qsizetype>(columns.size()), nullptr);
    size_t next = 0;
    bool ordered = true;
    // With columns a, b, c and entries a, c, the walk puts a in slot 0, steps over b and puts c in
    // slot 2. With entries c, a it has already reached the end when a arrives, so ordered turns
    // false.
    for (const auto& [name, value] : entries) {
        while (next < columns.size() && name != QLatin1StringView(columns[next].sqlName))
            ++next;
        if (next == columns.size()) {
            // A rowid entry that matches no remaining column does not count as disorder. Any other
            // name left over here is either out of order or unknown, and the walk cannot tell
            // which.
            ordered = name == QLatin1StringView("rowid");
            if (!ordered)
                break;
            continue;
        }
        found[static_cast<qsizetype>(next++)] = &value;
    }
    if (!ordered) {
        // Each slot is written again, so what the abandoned walk had filled in does not matter.
        for (size_t i = 0; i < columns.size(); ++i)
            found[static_cast<qsizetype>(i)] = values.find(QLatin1StringView(columns[i].sqlName));
    }
    std::vector<IntegrityFailure> failures;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns[i];
        // NULL in a NOT NULL column fails for inserts and updates alike. An absent column counts
        // only on insert, because a partial update leaves it unchanged.
        if (const SqlValue* v = found[static_cast<qsizetype>(i)]) {
            if (isNull(*v) && !c.nullable)
                failures.push_back({QString::fromLatin1(c.fieldName), QString::fromLatin1(reasonNotNullable)});
        } else if (isInserting && c.requiredOnInsert()) {
            failures.push_back({QString::fromLatin1(c.fieldName), QString::fromLatin1(reasonRequired)});
        }
    }
    return failures;
}

// Lists all failures in one message, so a caller sees every bad field at once. Fields appear under
// their fieldName, not their SQL column name.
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

// Fills m_positions, indexed by table column, with the place of that column in the result. Columns
// the result lacks keep -1, which the positional readers treat like NULL.
ResultLayout::ResultLayout(const TableSchema& schema, const SqlRow& row, QString prefix)
    : m_schema(&schema), m_statement(row.statement()), m_prefix(std::move(prefix)),
      m_positions(static_cast<qsizetype>(schema.columns.size()), -1)
{
    const int count = row.columnCount();
    const int columns = static_cast<int>(schema.columns.size());
    for (int i = 0; i < count; ++i) {
        const char* name = row.columnNameUtf8(i);
        if (!name)
            continue;
        // A result of the table's own columns has column i at position i.
        if (i < columns && std::strcmp(name, schema.columns[static_cast<size_t>(i)].sqlName) == 0) {
            m_positions[i] = i;
            continue;
        }
        // For SELECT b, a over the columns a, b, the name b at place 0 sets m_positions[1] to 0,
        // and a then sets m_positions[0] to 1. Names the table does not have are ignored; when a
        // name occurs twice, as a join can produce, the later place wins.
        for (int c = 0; c < columns; ++c) {
            if (std::strcmp(name, schema.columns[static_cast<size_t>(c)].sqlName) == 0) {
                m_positions[c] = i;
                break;
            }
        }
    }
}

// The prefix p and the column title give "p.title"; missingColumn uses this as the column name in
// its error.
QString ResultLayout::key(int column) const
{
    const QString name = QString::fromLatin1(m_schema->columns[static_cast<size_t>(column)].sqlName);
    return m_prefix.isEmpty() ? name : m_prefix + QLatin1Char('.') + name;
}

// Decodes UTF-8 and remembers the latest short text of each column together with its bytes. Null
// data gives a null QString, while zero bytes give an empty one; empty texts and those above
// memoLimit leave the memo untouched.
QString ResultLayout::convertText(int column, const char* data, qsizetype size) const
{
    if (!data)
        return QString();
    if (size > memoLimit || size == 0)
        return QString::fromUtf8(data, size);
    // The slots are created on first use, so a layout that never converts a short text allocates
    // none.
    if (m_lastTexts.empty())
        m_lastTexts.resize(m_schema->columns.size());
    TextMemo& memo = m_lastTexts[static_cast<size_t>(column)];
    // The bytes must be copied, since SQLite's own buffer does not survive the next step of the
    // statement.
    memo.bytes.assign(data, static_cast<size_t>(size));
    memo.text = QString::fromUtf8(data, size);
    return memo.text;
}

namespace sqlconv {
namespace {

// Treats an absent key and a stored NULL alike. The pointer refers into the row, so it is valid
// only while the row exists unchanged.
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

// Blob bytes are read as UTF-8; the remaining types take the form sqlValueToString gives them.
QString toText(const SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    if (const auto* b = std::get_if<QByteArray>(&v))
        return QString::fromUtf8(*b);
    return sqlValueToString(v);
}

// Reals are cut toward zero, so -2.7 becomes -2. Text must be a whole number once trimmed: " 42 "
// gives 42, but "3.5" and "abc" give 0, as does a blob. No error is raised for these.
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

// Times are stored in seconds, so 1700000000 becomes 1700000000000 milliseconds. The inline timeOf
// for positional reads must keep the same factor and flag.
DateTime toTime(const SqlValue& v) { return DateTime::fromMillisecondsSinceEpoch(toInteger(v) * 1000, false); }

} // namespace

// Like the other readers without OrNull, throws when the key is absent or NULL; tableName serves
// only that message. The OrNull readers return nullopt in the same case.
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

// Any nonzero number is true, so a stored 2 counts as true as well as 1.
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

namespace positional {

// Must not return, because required() would otherwise go on with index -1; missing() always
// throws. Here column is the table column, not the place in the result.
void missingColumn(const ResultLayout& layout, int column) { missing(layout.key(column), layout.schema().sqlName); }

// Unlike missingColumn, the converters take the place in the result. They build a full SqlValue,
// which the inline readers avoid when the stored type already matches.
QString convertText(const SqlRow& row, int index) { return toText(row.value(index)); }

qint64 convertInteger(const SqlRow& row, int index) { return toInteger(row.value(index)); }

double convertReal(const SqlRow& row, int index) { return toReal(row.value(index)); }

} // namespace positional

} // namespace sqlconv
