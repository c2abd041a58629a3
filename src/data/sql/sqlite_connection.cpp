/*
 * Compiles SQL, binds values, steps statements and turns SQLite's rows and failures into Qt values
 * and exceptions. Statements come from two caches, one keyed by SQL text and one by StatementKey,
 * and go back reset and with their bindings cleared. Text parameters are encoded into a
 * SqliteBoundTexts buffer that SQLite reads in place, so each run clears its bindings before that
 * buffer is destroyed. query() takes its statement out of the cache while callbacks run, and
 * select(), scalar() and userVersion() are built on it. transaction() nests through savepoints and
 * a depth counter.
 */
#include "data/sql/sqlite_connection.h"

#include <QVarLengthArray>
#include <sqlite3.h>

namespace {

/// The UTF-8 form of the texts bound for one run of a statement. Texts are
/// bound without a copy inside SQLite (SQLITE_STATIC), so this lives until the
/// run has stepped to its end and the bindings are cleared.
class SqliteBoundTexts {
public:
    /// Room for texts of `units` UTF-16 code units in all; must come before the first add().
    void reserve(qsizetype units) { m_bytes.reserve(units * 3); }

    /// The UTF-8 bytes of `text`: written here when the text is well formed,
    /// else by QString::toUtf8, so that the stored bytes are the same either way.
    std::pair<const char*, qsizetype> add(const QString& text)
    {
        // Zero-length text still needs a non-null pointer, because SQLite binds a null one as
        // NULL. A null QString also has size 0 and is therefore stored as empty text.
        static const char empty[] = "";
        const qsizetype units = text.size();
        if (units == 0)
            return {empty, 0};
        const qsizetype start = m_bytes.size();
        // Three bytes per unit is the worst case, as a surrogate pair turns two units into only
        // four bytes. Growing past the capacity would move the buffer and break pointers that are
        // already bound, so a text that doesn't fit goes to the fallback.
        if (start + units * 3 <= m_bytes.capacity()) {
            m_bytes.resize(start + units * 3);
            const qsizetype written = encode(reinterpret_cast<const char16_t*>(text.constData()), units, m_bytes.data() + start);
            if (written >= 0) {
                // Gives back the unused part of the worst-case room: "é" is one unit, takes three
                // bytes at first and keeps two.
                m_bytes.resize(start + written);
                return {m_bytes.constData() + start, written};
            }
            m_bytes.resize(start);
        }
        // Growing the vector moves the QByteArray objects but not their heap data, so pointers
        // returned earlier stay valid.
        m_fallback.push_back(text.toUtf8());
        return {m_fallback.back().constData(), m_fallback.back().size()};
    }

private:
    // UTF-16 to UTF-8; -1 on an unpaired surrogate.
    static qsizetype encode(const char16_t* src, qsizetype units, char* dst)
    {
        char* out = dst;
        for (qsizetype i = 0; i < units; ++i) {
            const char32_t u = src[i];
            if (u < 0x80) {
                *out++ = static_cast<char>(u);
            } else if (u < 0x800) {
                *out++ = static_cast<char>(0xC0 | (u >> 6));
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                // A high surrogate must be followed directly by a low one; a low one on its own,
                // or a high one at the end of the text, makes the caller fall back to toUtf8().
                if (u > 0xDBFF || i + 1 >= units || src[i + 1] < 0xDC00 || src[i + 1] > 0xDFFF)
                    return -1;
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, written as F0 9F 98 80. The ++i consumes the second half.
                const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (char32_t(src[++i]) - 0xDC00);
                *out++ = static_cast<char>(0xF0 | (c >> 18));
                *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *out++ = static_cast<char>(0xE0 | (u >> 12));
                *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        return out - dst;
    }

    // The inline 4096 bytes hold up to 1365 units (4095 bytes) per run before reserve() needs the
    // heap.
    QVarLengthArray<char, 4096> m_bytes;
    std::vector<QByteArray> m_fallback;
};

int bindSqliteText(sqlite3_stmt* stmt, int index, const QString& text, SqliteBoundTexts& texts)
{
    const auto [data, size] = texts.add(text);
    return sqlite3_bind_text64(stmt, index, data, static_cast<sqlite3_uint64>(size), SQLITE_STATIC, SQLITE_UTF8);
}

/// Binds `params` (SqlValues) in order.
int bindSqliteValues(sqlite3_stmt* stmt, const std::vector<SqlValue>& params, SqliteBoundTexts& texts)
{
    // The lengths are summed first so that the buffer gets its final capacity before any pointer
    // into it is handed to SQLite.
    qsizetype units = 0;
    for (const SqlValue& v : params) {
        if (const auto* s = std::get_if<QString>(&v))
            units += s->size();
    }
    texts.reserve(units);
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlValue& v = params[i];
        // SQLite numbers parameters from 1, so params[0] goes to index 1.
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(v)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (const auto* n = std::get_if<qint64>(&v)) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            rc = bindSqliteText(stmt, index, *s, texts);
        } else if (const auto* b = std::get_if<QByteArray>(&v)) {
            // The blob is bound without a copy, straight from the caller's vector, which must stay
            // unchanged until the bindings are cleared.
            rc = sqlite3_bind_blob64(stmt, index, b->constData(), static_cast<sqlite3_uint64>(b->size()),
                                     SQLITE_STATIC);
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

/// Binds `params` (typed views) in order.
int bindSqliteParams(sqlite3_stmt* stmt, std::span<const SqlParam> params, SqliteBoundTexts& texts)
{
    qsizetype units = 0;
    for (const SqlParam& p : params) {
        if (p.kind == SqlParam::Kind::Text)
            units += p.text->size();
    }
    texts.reserve(units);
    for (size_t i = 0; i < params.size(); ++i) {
        const SqlParam& p = params[i];
        const int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        switch (p.kind) {
        case SqlParam::Kind::Null:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case SqlParam::Kind::Integer:
            rc = sqlite3_bind_int64(stmt, index, p.integer);
            break;
        case SqlParam::Kind::Real:
            rc = sqlite3_bind_double(stmt, index, p.real);
            break;
        case SqlParam::Kind::Text:
            rc = bindSqliteText(stmt, index, *p.text, texts);
            break;
        }
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

} // namespace

// Mixes in every field that operator== compares, so equal keys hash alike. The order of
// addColumn() calls doesn't matter, since columns are bits in a set.
size_t qHash(const StatementKey& key, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, key.owner, key.kind);
    for (quint64 word : key.columns)
        h = qHashMulti(h, word);
    return h;
}

SqliteException::SqliteException(const QString& message, int code, int extendedCode)
    : std::runtime_error(message.toStdString()), m_code(code), m_extendedCode(extendedCode)
{
}

int SqlRow::columnCount() const { return sqlite3_column_count(m_stmt); }

QString SqlRow::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

const char* SqlRow::columnNameUtf8(int index) const { return sqlite3_column_name(m_stmt, index); }

// The cast works because the values of Type, 1 to 5, equal SQLite's own type codes.
SqlRow::Type SqlRow::type(int index) const { return static_cast<Type>(sqlite3_column_type(m_stmt, index)); }

bool SqlRow::isNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

// SQLite converts other stored types and reads NULL as 0, so a caller that must tell NULL from 0
// asks isNull() first.
qint64 SqlRow::integer(int index) const { return sqlite3_column_int64(m_stmt, index); }

double SqlRow::real(int index) const { return sqlite3_column_double(m_stmt, index); }

QString SqlRow::text(int index) const
{
    // The text is fetched before its size because this call may convert the value, and the byte
    // count must be that of the converted text.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    // NULL becomes a null QString, which keeps it distinct from stored empty text.
    if (!data)
        return QString();
    if (size == 0) {
        // The same (empty, not null) string fromUtf8 makes, without a conversion per row.
        static const QString empty = QString::fromUtf8("", 0);
        return empty;
    }
    return QString::fromUtf8(data, size);
}

QByteArray SqlRow::blob(int index) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
    const int size = sqlite3_column_bytes(m_stmt, index);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
    // as a null QByteArray.
    return data ? QByteArray(data, size) : QByteArray();
}

// Asks for the type before reading, so the value keeps its stored type instead of being converted
// by an accessor.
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

// With prefix "b", column "id" is stored under "b.id". When two result columns share a name, the
// later value replaces the earlier one.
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
        // A failed open usually still yields a handle that holds the error, so message and code
        // are read before it is closed. The handle is null only when SQLite couldn't allocate it.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteException(QStringLiteral("Cannot open %1: %2").arg(path, message), rc & 0xff, ext);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Foreign key enforcement is a per-connection setting, so it is made on every open. The
    // destructor doesn't run when a constructor throws, hence the explicit close().
    try {
        executeScript(QStringLiteral("PRAGMA foreign_keys = ON;"));
    } catch (...) {
        close();
        throw;
    }
}

SqliteConnection::~SqliteConnection() { close(); }

void SqliteConnection::finalizeAll()
{
    for (sqlite3_stmt* stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    for (sqlite3_stmt* stmt : std::as_const(m_keyedStatements))
        sqlite3_finalize(stmt);
    m_keyedStatements.clear();
}

// Can be called repeatedly, as m_db is null afterwards. If a query() callback closes the
// connection, sqlite3_close_v2 keeps the handle alive until the running statement is finalized,
// which query() does once it sees m_db null.
void SqliteConnection::close()
{
    finalizeAll();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

// Reads the message from the connection, so it must be called before another SQLite call replaces
// the error. The low byte of a result code is the primary code: 2067 (unique constraint) & 0xff is
// 19 (constraint).
void SqliteConnection::fail(const QString& context, int rc) const
{
    const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("connection closed");
    const int ext = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw SqliteException(QStringLiteral("%1 (%2)").arg(message, context), rc & 0xff, ext);
}

// Compiles only the first statement in the text and ignores what follows it. Blank or comment-only
// text gives nullptr without an error, which callers have to handle.
sqlite3_stmt* SqliteConnection::compile(const QString& sql)
{
    if (!m_db)
        throw SqliteException(QStringLiteral("The database connection is closed"), SQLITE_MISUSE, SQLITE_MISUSE);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(sql, rc);
    }
    return stmt;
}

sqlite3_stmt* SqliteConnection::prepare(const QString& sql)
{
    if (!m_db)
        throw SqliteException(QStringLiteral("The database connection is closed"), SQLITE_MISUSE, SQLITE_MISUSE);
    // Values from an earlier run would otherwise remain bound, and a statement that was not reset
    // can't be bound again.
    if (sqlite3_stmt* cached = m_statements.value(sql)) {
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return cached;
    }
    sqlite3_stmt* stmt = compile(sql);
    if (!stmt) // blank statement
        return nullptr;
    // The whole cache is dropped when it holds 257 statements and another is needed. A statement
    // that query() is stepping isn't in the map, so it survives this.
    if (m_statements.size() > 256) {
        for (sqlite3_stmt* old : std::as_const(m_statements))
            sqlite3_finalize(old);
        m_statements.clear();
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

sqlite3_stmt* SqliteConnection::prepareKeyed(const StatementKey& key, const QString& sql)
{
    sqlite3_stmt* stmt = compile(sql);
    // The keyed execute() passes the result straight to run() without a null check, so blank text
    // has to throw here.
    if (!stmt)
        throw SqliteException(QStringLiteral("Empty statement: %1").arg(sql), SQLITE_MISUSE, SQLITE_MISUSE);
    if (m_keyedStatements.size() > 256) {
        for (sqlite3_stmt* old : std::as_const(m_keyedStatements))
            sqlite3_finalize(old);
        m_keyedStatements.clear();
    }
    m_keyedStatements.insert(key, stmt);
    return stmt;
}

// SQLite would silently treat unbound parameters as NULL, so a short list is refused. Its count is
// the highest parameter index: a statement that uses ?1 twice expects one value.
void SqliteConnection::checkParameterCount(sqlite3_stmt* stmt, size_t count) const
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != static_cast<int>(count)) {
        throw SqliteException(QStringLiteral("Statement expects %1 parameters, got %2").arg(expected).arg(count),
                              SQLITE_RANGE, SQLITE_RANGE);
    }
}

// Takes the bind result so that a binding that failed halfway is cleared here too, before the
// caller's texts go away. Result rows are stepped over and discarded.
qint64 SqliteConnection::stepToEnd(sqlite3_stmt* stmt, int bindResult, const QString* context)
{
    int rc = bindResult;
    if (rc != SQLITE_OK) {
        sqlite3_clear_bindings(stmt);
        fail(QStringLiteral("bind"), rc);
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    // The caller's bound texts live only until it returns.
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE)
        fail(context ? *context : QString::fromUtf8(sqlite3_sql(stmt)), rc);
    return sqlite3_changes64(m_db);
}

qint64 SqliteConnection::run(sqlite3_stmt* stmt, std::span<const SqlParam> params)
{
    checkParameterCount(stmt, params.size());
    // Declared here so that the buffer outlives stepToEnd(), which clears the bindings that point
    // into it.
    SqliteBoundTexts texts;
    return stepToEnd(stmt, bindSqliteParams(stmt, params, texts), nullptr);
}

qint64 SqliteConnection::execute(const QString& sql, const std::vector<SqlValue>& params)
{
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt)
        return 0;
    checkParameterCount(stmt, params.size());
    SqliteBoundTexts texts;
    return stepToEnd(stmt, bindSqliteValues(stmt, params, texts), &sql);
}

// Stops at the first failing statement; those before it keep their effect unless a surrounding
// transaction is rolled back.
void SqliteConnection::executeScript(const QString& sql)
{
    if (!m_db)
        throw SqliteException(QStringLiteral("The database connection is closed"), SQLITE_MISUSE, SQLITE_MISUSE);
    char* error = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message is copied first because SQLite allocated the buffer and sqlite3_free
        // releases it.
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
    SqliteBoundTexts texts;
    const auto giveBack = [&] {
        sqlite3_reset(stmt);
        // The bound texts live in `texts` only until this returns.
        sqlite3_clear_bindings(stmt);
        // If a callback ran the same text, its statement is in the cache by now, and inserting
        // this one would overwrite that pointer and leak it. So this one is finalized, as it is
        // when the connection was closed meanwhile.
        if (m_db && !m_statements.contains(sql))
            m_statements.insert(sql, stmt);
        else
            sqlite3_finalize(stmt);
    };
    int rc;
    try {
        checkParameterCount(stmt, params.size());
        rc = bindSqliteValues(stmt, params, texts);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("bind"), rc);
        // One view serves all rows and shows whatever row the statement is on, so a callback must
        // copy what it wants to keep.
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
            // The exception is built before giveBack() resets the statement, while the connection
            // still holds the error of the failed step.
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
    // Steps through all rows but keeps only the first, even if its value is NULL. A NULL result
    // can therefore mean either a stored NULL or no row.
    query(sql, params, [&](const SqlRow& row) {
        if (first && row.columnCount() > 0)
            result = row.value(0);
        first = false;
    });
    return result;
}

// Counts the rows changed directly by the latest INSERT, UPDATE or DELETE; rows removed by a
// foreign key cascade aren't included.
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
    // The counter rises on each call and is never reset, so names don't repeat: a first outer call
    // uses up sp_1, and the call nested in it gets sp_2.
    const QString savepoint = QStringLiteral("sp_%1").arg(++m_savepointCounter);
    // IMMEDIATE takes the write lock at once, so a busy database fails here, before `work` has
    // run. The depth rises only after this succeeds.
    executeScript(outer ? QStringLiteral("BEGIN IMMEDIATE;") : QStringLiteral("SAVEPOINT %1;").arg(savepoint));
    ++m_transactionDepth;
    try {
        work();
    } catch (...) {
        --m_transactionDepth;
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to
            // remove it. The outer transaction goes on, and its caller may catch the exception and
            // still commit.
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
        // A COMMIT can fail, for example when the database is busy, and leave the transaction
        // open. Autocommit being off shows that, and without the rollback the next BEGIN would
        // fail.
        if (outer && m_db && !sqlite3_get_autocommit(m_db)) {
            try {
                executeScript(QStringLiteral("ROLLBACK;"));
            } catch (...) {
            }
        }
        throw;
    }
}
