#include "data/sql/sqlite_connection.h"

#include <sqlite3.h>

SqliteException::SqliteException(const QString& message, int code, int extendedCode)
    : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode)
{
}

int SqlRow::columnCount() const { return sqlite3_column_count(m_stmt); }

QString SqlRow::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

bool SqlRow::isNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

qint64 SqlRow::integer(int index) const { return sqlite3_column_int64(m_stmt, index); }

double SqlRow::real(int index) const { return sqlite3_column_double(m_stmt, index); }

QString SqlRow::text(int index) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    return data ? QString::fromUtf8(data, size) : QString();
}

QByteArray SqlRow::blob(int index) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    return data ? QByteArray(data, size) : QByteArray();
}

SqlValue SqlRow::value(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return integer(index);
    case SQLITE_FLOAT:
        return real(index);
    case SQLITE_TEXT:
        return text(index);
    case SQLITE_BLOB:
        return blob(index);
    default:
        return std::monostate{};
    }
}

RowMap SqlRow::toMap(const QString& prefix) const
{
    RowMap map;
    const int count = columnCount();
    map.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = prefix.isEmpty() ? columnName(i) : prefix + QLatin1Char('.') + columnName(i);
        map.insert(name, value(i));
    }
    return map;
}

SqliteConnection::SqliteConnection(const QString& path, Mode mode) : m_path(path)
{
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case Mode::ReadWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case Mode::ReadWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::ReadOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    }
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteException(QStringLiteral("Cannot open %1: %2").arg(path, message), rc & 0xff, ext);
    }
    sqlite3_extended_result_codes(m_db, 1);
    try {
        executeScript(QStringLiteral("PRAGMA foreign_keys = ON;"));
    } catch (...) {
        close();
        throw;
    }
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::close()
{
    for (sqlite3_stmt* stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteConnection::fail(const QString& context, int rc) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("connection closed");
    const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw SqliteException(QStringLiteral("%1 (%2)").arg(message, context), rc & 0xff, ext);
}

sqlite3_stmt* SqliteConnection::prepare(const QString& sql)
{
    if (!m_db)
        throw SqliteException(QStringLiteral("The database connection is closed"), SQLITE_MISUSE, SQLITE_MISUSE);
    if (sqlite3_stmt* cached = m_statements.value(sql)) {
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return cached;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(sql, rc);
    }
    if (!stmt) // blank statement
        return nullptr;
    if (m_statements.size() > 256) {
        for (sqlite3_stmt* old : std::as_const(m_statements))
            sqlite3_finalize(old);
        m_statements.clear();
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

void SqliteConnection::bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(params.size())) {
        throw SqliteException(QStringLiteral("Statement expects %1 parameters, got %2")
                                  .arg(expected)
                                  .arg(params.size()),
                              SQLITE_RANGE, SQLITE_RANGE);
    }
    for (int i = 0; i < expected; ++i) {
        const SqlValue& v = params[static_cast<size_t>(i)];
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else if (const auto* n = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(stmt, i + 1, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, i + 1, *d);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            rc = sqlite3_bind_text64(stmt, i + 1, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* b = std::get_if<QByteArray>(&v)) {
            rc = sqlite3_bind_blob64(stmt, i + 1, b->constData(), static_cast<sqlite3_uint64>(b->size()),
                                     SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fail(QStringLiteral("bind"), rc);
    }
}

qint64 SqliteConnection::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt)
        return 0;
    bind(stmt, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        fail(sql, rc);
    return sqlite3_changes64(m_db);
}

void SqliteConnection::executeScript(const QString& sql)
{
    if (!m_db)
        throw SqliteException(QStringLiteral("The database connection is closed"), SQLITE_MISUSE, SQLITE_MISUSE);
    char* error = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : QStringLiteral("unknown error");
        sqlite3_free(error);
        throw SqliteException(QStringLiteral("%1 (%2)").arg(message, sql), rc & 0xff,
                              sqlite3_extended_errcode(m_db));
    }
}

void SqliteConnection::query(const QString& sql, const std::vector<SqlValue>& params,
                             const std::function<void(const SqlRow&)>& onRow)
{
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt)
        return;
    // Taken out of the cache while rows are read, so that a callback running
    // the same statement text gets a statement of its own.
    m_statements.remove(sql);
    const auto giveBack = [&] {
        sqlite3_reset(stmt);
        if (m_db && !m_statements.contains(sql))
            m_statements.insert(sql, stmt);
        else
            sqlite3_finalize(stmt);
    };
    int rc;
    try {
        bind(stmt, params);
        const SqlRow row(stmt);
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            onRow(row);
    } catch (...) {
        giveBack();
        throw;
    }
    if (rc != SQLITE_DONE) {
        const QString context = sql;
        try {
            fail(context, rc);
        } catch (...) {
            giveBack();
            throw;
        }
    }
    giveBack();
}

std::vector<RowMap> SqliteConnection::select(const QString& sql, const std::vector<SqlValue>& params,
                                             const QString& prefix)
{
    std::vector<RowMap> rows;
    query(sql, params, [&](const SqlRow& row) { rows.push_back(row.toMap(prefix)); });
    return rows;
}

SqlValue SqliteConnection::scalar(const QString& sql, const std::vector<SqlValue>& params)
{
    SqlValue result;
    bool first = true;
    query(sql, params, [&](const SqlRow& row) {
        if (first && row.columnCount() > 0)
            result = row.value(0);
        first = false;
    });
    return result;
}

qint64 SqliteConnection::changes() const { return m_db ? sqlite3_changes64(m_db) : 0; }

qint64 SqliteConnection::lastInsertRowId() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

int SqliteConnection::userVersion()
{
    const SqlValue v = scalar(QStringLiteral("PRAGMA user_version"));
    if (const auto* n = std::get_if<qint64>(&v))
        return static_cast<int>(*n);
    return 0;
}

void SqliteConnection::setUserVersion(int version)
{
    executeScript(QStringLiteral("PRAGMA user_version = %1;").arg(version));
}

void SqliteConnection::transaction(const std::function<void()>& work)
{
    const bool outer = m_transactionDepth == 0;
    const QString savepoint = QStringLiteral("sp_%1").arg(++m_savepointCounter);
    executeScript(outer ? QStringLiteral("BEGIN IMMEDIATE;") : QStringLiteral("SAVEPOINT %1;").arg(savepoint));
    ++m_transactionDepth;
    try {
        work();
    } catch (...) {
        --m_transactionDepth;
        try {
            if (outer)
                executeScript(QStringLiteral("ROLLBACK;"));
            else
                executeScript(QStringLiteral("ROLLBACK TO %1; RELEASE %1;").arg(savepoint));
        } catch (...) {
            // The original failure matters more than a failed rollback.
        }
        throw;
    }
    --m_transactionDepth;
    try {
        executeScript(outer ? QStringLiteral("COMMIT;") : QStringLiteral("RELEASE %1;").arg(savepoint));
    } catch (...) {
        if (outer && m_db && !sqlite3_get_autocommit(m_db)) {
            try {
                executeScript(QStringLiteral("ROLLBACK;"));
            } catch (...) {
            }
        }
        throw;
    }
}
