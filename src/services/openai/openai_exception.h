#pragma once

#include "utils/user_error.h"

#include <QString>
#include <optional>

/// The failure of an AI request: the HTTP status (none for a time-out or a
/// failure without an answer), the German user text that screens show
/// unchanged, and whether the client's own time-out fired.
class OpenAiException : public UserError {
public:
    OpenAiException(std::optional<int> statusCode, const QString& message, bool isTimeout = false);

    const std::optional<int>& statusCode() const { return m_statusCode; }
    const QString& message() const { return userMessage(); }
    bool isTimeout() const { return m_isTimeout; }

    /// The failure of a request that did not answer in time.
    static OpenAiException timeout();

private:
    std::optional<int> m_statusCode;
    bool m_isTimeout = false;
};

/// No usable AI key for a request that goes straight to the provider.
class NoApiKeyException : public UserError {
public:
    NoApiKeyException() : UserError(text()) {}
    static QString text();
};

/// The connection to the AI provider failed before an answer came
/// (refused, reset, name or TLS failure). `detail` is the network layer's text.
class OpenAiConnectionException : public UserError {
public:
    explicit OpenAiConnectionException(const QString& detail);
    const QString& message() const { return userMessage(); }
};
