#pragma once

#include <QString>
#include <stdexcept>

/// A repository operation that was refused or could not be completed. The
/// message is German and meant for the user ("Import fehlgeschlagen: " + text).
class RepositoryException : public std::runtime_error {
public:
    explicit RepositoryException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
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
