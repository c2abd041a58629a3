#pragma once

#include "data/sql/sql_value.h"

#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

/// A failure reported by SQLite; `code()` is the primary result code.
class SqliteException : public std::runtime_error {
public:
    SqliteException(const QString& message, int code, int extendedCode);
    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_code;
    int m_extendedCode;
};

/// A read-only view of the current row of a running statement.
class SqlRow {
public:
    /// The stored types of a value, as SQLite reports them.
    enum class Type { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

    explicit SqlRow(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    int columnCount() const;
    QString columnName(int index) const;
    /// The column's name as SQLite holds it (UTF-8), or nullptr.
    const char* columnNameUtf8(int index) const;
    SqlValue value(int index) const;
    Type type(int index) const;
    bool isNull(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    QString text(int index) const;
    QByteArray blob(int index) const;
    RowMap toMap(const QString& prefix = {}) const;
    /// The running statement; the same for every row of one query.
    sqlite3_stmt* statement() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
};

/// One statement parameter as a typed view of the caller's value, bound
/// without going through a SqlValue. A text must outlive the call it is
/// passed to.
struct SqlParam {
    enum class Kind : quint8 { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    const QString* text = nullptr;

    static SqlParam null() { return {}; }
    static SqlParam ofInteger(qint64 v) { return {Kind::Integer, v, 0, nullptr}; }
    static SqlParam ofReal(double v) { return {Kind::Real, 0, v, nullptr}; }
    static SqlParam ofText(const QString& v) { return {Kind::Text, 0, 0, &v}; }
};

/// Names a statement that its caller writes from a fixed shape (a table,
/// the kind of statement, the set of columns it names), so that a path run
/// for every row finds its prepared statement without writing or hashing
/// the statement's text.
struct StatementKey {
    static constexpr int maxColumns = 256;
    const void* owner = nullptr;
    quint32 kind = 0;
    std::array<quint64, maxColumns / 64> columns{};

    void addColumn(int index) { columns[static_cast<size_t>(index) / 64] |= quint64(1) << (index % 64); }
    bool operator==(const StatementKey& other) const = default;
};
size_t qHash(const StatementKey& key, size_t seed = 0) noexcept;

/// One connection to an SQLite file through the C API.
///
/// Every connection switches foreign keys on before any other statement, so
/// ON DELETE CASCADE works. Prepared statements are cached by their text.
/// A connection is used from one thread at a time.
class SqliteConnection {
public:
    enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly };

    explicit SqliteConnection(const QString& path, Mode mode = Mode::ReadWriteCreate);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    void close();

    /// Runs one statement with bound parameters; returns the number of changed rows.
    qint64 execute(const QString& sql, const std::vector<SqlValue>& params = {});
    /// Runs the statement named by `key`, prepared on its first use from the
    /// text `makeSql()` returns; returns the number of changed rows. One key
    /// must always stand for the same text.
    template <class MakeSql>
    qint64 execute(const StatementKey& key, MakeSql&& makeSql, std::span<const SqlParam> params)
    {
        sqlite3_stmt* stmt = m_keyedStatements.value(key);
        if (!stmt)
            stmt = prepareKeyed(key, makeSql());
        return run(stmt, params);
    }
    /// Runs several statements separated by semicolons, without parameters.
    void executeScript(const QString& sql);
    /// Calls `onRow` for each result row.
    void query(const QString& sql, const std::vector<SqlValue>& params,
               const std::function<void(const SqlRow&)>& onRow);
    std::vector<RowMap> select(const QString& sql, const std::vector<SqlValue>& params = {},
                               const QString& prefix = {});
    /// The first column of the first row, or NULL when there is none.
    SqlValue scalar(const QString& sql, const std::vector<SqlValue>& params = {});

    qint64 changes() const;
    qint64 lastInsertRowId() const;
    int userVersion();
    void setUserVersion(int version);

    /// Runs `work` in a transaction (a savepoint when one is already open);
    /// commits when it returns, rolls back and rethrows when it throws.
    void transaction(const std::function<void()>& work);
    bool inTransaction() const { return m_transactionDepth > 0; }

    sqlite3* handle() const { return m_db; }

private:
    sqlite3_stmt* prepare(const QString& sql);
    sqlite3_stmt* prepareKeyed(const StatementKey& key, const QString& sql);
    sqlite3_stmt* compile(const QString& sql);
    qint64 run(sqlite3_stmt* stmt, std::span<const SqlParam> params);
    /// Steps a bound statement to its end; `context` names it in errors (its own text when null).
    qint64 stepToEnd(sqlite3_stmt* stmt, int bindResult, const QString* context);
    void checkParameterCount(sqlite3_stmt* stmt, size_t count) const;
    void finalizeAll();
    [[noreturn]] void fail(const QString& context, int rc) const;

    QString m_path;
    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
    QHash<StatementKey, sqlite3_stmt*> m_keyedStatements;
    int m_transactionDepth = 0;
    int m_savepointCounter = 0;
};
