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
