#pragma once

#include "models/ai_records.h"
#include "utils/user_error.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class TimerSource;

/// A failed grammar check, with the German text the author sees unchanged.
class LanguageToolException : public UserError {
public:
    explicit LanguageToolException(const QString& message);

    const QString& message() const { return userMessage(); }

    /// No answer (refused, reset, name failure or time-out) from `address`.
    static LanguageToolException unreachable(const QString& address);
    /// User name or API key would travel in the clear (plain http to another machine).
    static LanguageToolException insecureAddress();
    /// An answer with a status other than 200.
    static LanguageToolException status(int status);
    /// An answer that is not a JSON object.
    static LanguageToolException unexpectedAnswer();
};

/// Grammar and style check of one text on a LanguageTool server. The
/// account (address, user name, API key) is read anew for every check, so a
/// change in the settings holds at once. The API key goes only into the
/// request body, never into a log line or a message. UI thread only.
class LanguageToolService {
public:
    using ConfigSource = std::function<LanguageToolConfig()>;
    using HttpFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    static constexpr std::chrono::milliseconds timeout{30'000};

    /// `makeHttp` is called on the first check that goes on the network.
    LanguageToolService(HttpFactory makeHttp, ConfigSource config, TimerSource& timers);
    ~LanguageToolService();
    LanguageToolService(const LanguageToolService&) = delete;
    LanguageToolService& operator=(const LanguageToolService&) = delete;

    /// The server address without trailing slashes; the public API when blank.
    static QString serverAddress(const LanguageToolConfig& config);
    /// The address followed by "/v2/check".
    static QUrl checkUrl(const LanguageToolConfig& config);
    /// The form body: "text", "language", "level=picky" and, when set,
    /// "username" and "apiKey", each value percent-encoded as UTF-8 (a bare
    /// "+" would arrive as a blank and shift every offset after it).
    static QByteArray formBody(const QString& language, const QString& text, const LanguageToolConfig& config);
    /// False when the account (user name or API key) is set and the address
    /// is neither https nor http to this machine: such a check is refused
    /// before anything is sent.
    static bool mayCarryAccount(const LanguageToolConfig& config);
    /// The matches of an answer body in their order; throws
    /// LanguageToolException when the body is not a JSON object.
    static QList<LanguageToolMatch> parseMatches(const QByteArray& body);

    /// The matches of `text` (offsets in UTF-16 units, as in QString). A
    /// blank text answers an empty list without asking the server. Fails
    /// with LanguageToolException.
    QFuture<QList<LanguageToolMatch>> check(const QString& language, const QString& text);

private:
    QNetworkAccessManager& http();

    HttpFactory m_makeHttp;
    std::unique_ptr<QNetworkAccessManager> m_http;
    ConfigSource m_config;
    TimerSource& m_timers;
};
