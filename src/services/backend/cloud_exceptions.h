#pragma once

#include "utils/user_error.h"

#include <QString>

/// Base of the backend failures: a German user text as the text form.
class CloudTextException : public UserError {
public:
    explicit CloudTextException(const QString& message) : UserError(message) {}
    const QString& message() const { return userMessage(); }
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
