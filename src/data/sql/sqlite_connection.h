#pragma once

#include "data/sql/sql_value.h"

#include <QHash>
#include <QString>
#include <functional>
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
    explicit SqlRow(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    int columnCount() const;
    QString columnName(int index) const;
    SqlValue value(int index) const;
    bool isNull(int index) const;
    qint64 integer(int index) const;
    double real(int index) const;
    QString text(int index) const;
    QByteArray blob(int index) const;
    RowMap toMap(const QString& prefix = {}) const;

private:
    sqlite3_stmt* m_stmt;
};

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
    void bind(sqlite3_stmt* stmt, const std::vector<SqlValue>& params);
    [[noreturn]] void fail(const QString& context, int rc) const;

    QString m_path;
    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
    int m_transactionDepth = 0;
    int m_savepointCounter = 0;
};
