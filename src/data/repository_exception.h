#pragma once

#include "utils/user_error.h"

#include <QString>

/// A repository operation that was refused or could not be completed. The
/// message is German and meant for the user ("Import fehlgeschlagen: " + text);
/// the technical cause (SQLite text, path) goes into detail() for the log.
class RepositoryException : public UserError {
public:
    explicit RepositoryException(const QString& message, const QString& detail = {})
        : UserError(message, detail)
    {
    }
    const QString& message() const { return userMessage(); }
};

/// An update found no row to write: the row was deleted elsewhere (another
/// window, the cloud sync) after the caller loaded it. Nothing was written.
/// Callers tell it from a failed write and drop their stale copy.
class VanishedRowException : public RepositoryException {
public:
    VanishedRowException(const QString& table, const QString& rowId, const QString& message)
        : RepositoryException(message), m_table(table), m_rowId(rowId)
    {
    }
    /// The table the row was to be written to ("projects", "scenes", …).
    const QString& table() const { return m_table; }
    const QString& rowId() const { return m_rowId; }

private:
    QString m_table;
    QString m_rowId;
};
