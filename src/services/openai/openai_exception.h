#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

/// The failure of an AI request: the HTTP status (none for a time-out or a
/// failure without an answer), the German user text that screens show
/// unchanged, and whether the client's own time-out fired.
class OpenAiException : public std::exception {
public:
    OpenAiException(std::optional<int> statusCode, QString message, bool isTimeout = false);

    const std::optional<int>& statusCode() const { return m_statusCode; }
    const QString& message() const { return m_message; }
    bool isTimeout() const { return m_isTimeout; }
    /// The text form is the user text.
    const char* what() const noexcept override { return m_utf8.constData(); }

    /// The failure of a request that did not answer in time.
    static OpenAiException timeout();

private:
    std::optional<int> m_statusCode;
    QString m_message;
    bool m_isTimeout = false;
    QByteArray m_utf8;
};

/// No usable AI key for a request that goes straight to the provider.
class NoApiKeyException : public std::exception {
public:
    static QString text();
    const char* what() const noexcept override;
};

/// The connection to the AI provider failed before an answer came
/// (refused, reset, name or TLS failure). `detail` is the network layer's text.
class OpenAiConnectionException : public std::exception {
public:
    explicit OpenAiConnectionException(const QString& detail);
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
