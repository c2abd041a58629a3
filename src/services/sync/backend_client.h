#pragma once

#include "services/cloud/cloud_config.h"
#include "utils/json.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class TimerSource;

/// The signed-in backend user: user id and access token (kept in memory only).
struct BackendSessionInfo {
    QString userId;
    QString accessToken;

    bool operator==(const BackendSessionInfo&) const = default;
};

/// The holder of the current backend sign-in; empty while signed out. The
/// cloud account fills it; every backend call reads it anew.
class BackendSession {
public:
    std::optional<BackendSessionInfo> current() const;
    void set(std::optional<BackendSessionInfo> session);

private:
    mutable std::mutex m_mutex;
    std::optional<BackendSessionInfo> m_session;
};

/// The answer of a backend function: its HTTP status and its body, decoded
/// as JSON when it is JSON, else as a JSON text (null when empty).
struct FunctionResponse {
    int status = 0;
    Json body;
};

/// A function call that did not succeed: an answer outside 200 … 299 (its
/// status and decoded body) or no answer at all (status 0, null body).
class FunctionError : public std::exception {
public:
    FunctionError(int status, Json body, QString text);

    int status() const { return m_status; }
    const Json& body() const { return m_body; }
    /// "HTTP 502" or the connection failure's text; never holds a token.
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    int m_status;
    Json m_body;
    QString m_text;
    QByteArray m_utf8;
};

/// The road to the cloud backend. UI thread only.
class BackendClient {
public:
    virtual ~BackendClient() = default;

    /// The signed-in user, none while signed out.
    virtual std::optional<BackendSessionInfo> session() const = 0;
    /// Invokes the backend function `name` with a JSON body; fails with FunctionError.
    virtual QFuture<FunctionResponse> invokeFunction(const QString& name, const Json& body) = 0;
};

/// The backend over HTTP: POST "<base>/functions/v1/<name>" with the
/// session's bearer token and the publishable key.
class HttpBackendClient final : public BackendClient {
public:
    using HttpFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    /// `makeHttp` null takes a plain network manager; `timers` null the system timers.
    HttpBackendClient(CloudConfig config, std::shared_ptr<BackendSession> session, HttpFactory makeHttp = {},
                      TimerSource* timers = nullptr);
    ~HttpBackendClient() override;

    std::optional<BackendSessionInfo> session() const override;
    QFuture<FunctionResponse> invokeFunction(const QString& name, const Json& body) override;

    /// The body decoded as JSON when it parses, else as text; null when empty.
    static Json decodeBody(const QByteArray& body);

private:
    CloudConfig m_config;
    std::shared_ptr<BackendSession> m_session;
    HttpFactory m_makeHttp;
    TimerSource* m_timers;
    std::shared_ptr<QNetworkAccessManager> m_http;
};
