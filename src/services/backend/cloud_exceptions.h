#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// Base of the backend failures: a German user text as the text form.
class CloudTextException : public std::exception {
public:
    explicit CloudTextException(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// No backend session: nobody signed in, or a build without backend.
class CloudUnavailableException : public CloudTextException {
public:
    CloudUnavailableException()
        : CloudTextException(QStringLiteral("Cloud-Synchronisierung ist noch nicht eingerichtet."))
    {
    }
    /// A backend refusal the user should read (a German or the backend's own message).
    explicit CloudUnavailableException(QString message) : CloudTextException(std::move(message)) {}
};

/// The backend's AI relay refused or failed a request.
class ManagedAiException : public CloudTextException {
public:
    using CloudTextException::CloudTextException;
};

/// The backend's image functions refused or failed a request.
class ManagedImageException : public CloudTextException {
public:
    using CloudTextException::CloudTextException;
};
