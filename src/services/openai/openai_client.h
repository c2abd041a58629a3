#pragma once

#include "models/ai_records.h"
#include "services/openai/openai_exception.h"
#include "utils/abort_signal.h"
#include "utils/json.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ManagedAiService;
class QNetworkAccessManager;
class QNetworkReply;
class Timer;
class TimerSource;

/// The provider's API base URL: the deployment value when it is https, or
/// http to a loopback address (a local stand-in); anything else is refused
/// with a log line and the provider's own address is used.
QUrl resolveOpenAiBaseUrl(const QString& configured);

/// One text field of a multipart request.
struct MultipartField {
    QString name;
    QString value;
};

/// One file part of a multipart request.
struct MultipartFile {
    QString name;
    QString fileName;
    QString contentType;
    QByteArray bytes;
};

/// A streamed chat answer: fragments in arrival order, then exactly one of
/// finished() or failed(). Nothing is emitted before control returns to the
/// event loop, so connecting right after postJsonStream() is in time.
/// Deleting the object or calling cancel() stops reading and closes the connection.
class OpenAiChatStream : public QObject {
    Q_OBJECT
public:
    ~OpenAiChatStream() override;

    /// Stops reading and closes the connection; emits nothing further.
    void cancel();
    bool isDone() const { return m_done; }
    /// The failure after failed(); null otherwise.
    std::exception_ptr error() const { return m_error; }
    /// The failure's user text (an OpenAiException's message, else the text form).
    QString errorMessage() const;

signals:
    void fragment(const QString& text);
    void finished();
    void failed();

private:
    friend class OpenAiClient;
    explicit OpenAiChatStream(QObject* parent = nullptr);
    void emitFragment(const QString& text);
    void finish();
    void fail(std::exception_ptr error);
    void closeConnection();

    bool m_done = false;
    std::exception_ptr m_error;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<Timer> m_idleTimer;
};

/// The only road to the AI provider. Each of the five operations decides the
/// route anew (the provider with a key, or the backend's relay), applies its
/// time-out on the TimerSource, turns failures into OpenAiException with a
/// German text and reports the token usage of answers. No state between
/// requests; UI thread only.
class OpenAiClient : public QObject {
    Q_OBJECT
public:
    /// Yields the key for a direct request, or none.
    using ApiKeyProvider = std::function<QFuture<std::optional<QString>>()>;
    using Check = std::function<bool()>;

    static constexpr std::chrono::milliseconds defaultTimeout{120'000};
    static constexpr std::chrono::milliseconds imageTimeout{300'000};
    static constexpr std::chrono::milliseconds speechTimeout{180'000};
    static constexpr std::chrono::milliseconds modelsTimeout{30'000};
    /// A stream that delivers no byte for this long fails as a time-out.
    static constexpr std::chrono::milliseconds streamIdleTimeout{120'000};
    /// Upper bound for reading a multipart answer's body after its head.
    static constexpr std::chrono::milliseconds multipartBodyTimeout{300'000};

    using HttpFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    /// `makeHttp` is called on the first request that goes on the network, so
    /// a program that never asks the AI opens no HTTP client.
    OpenAiClient(HttpFactory makeHttp, QUrl baseUrl, TimerSource& timers, QObject* parent = nullptr);
    ~OpenAiClient() override;

    void setApiKeyProvider(ApiKeyProvider provider) { m_apiKeyProvider = std::move(provider); }
    /// The backend relay and the test whether to use it (no own key); both
    /// needed for the relay route.
    void setManagedAi(ManagedAiService* managedAi, Check useManaged);

    /// "/v1/chat/completions" or "/v1/images/generations": the answer object.
    /// `abort` closes the connection at once and fails the call with
    /// Cancelled; nothing of its answer is read.
    QFuture<Json> postJson(const QString& path, const Json& body,
                           std::chrono::milliseconds timeout = defaultTimeout, const AbortSignal& abort = {});
    /// A chat completion streamed as text fragments; the caller owns the stream.
    std::unique_ptr<OpenAiChatStream> postJsonStream(const Json& body);
    /// "/v1/audio/speech": the raw answer bytes.
    QFuture<QByteArray> postBytes(const QString& path, const Json& body);
    /// "/v1/images/edits", always direct: the answer object.
    QFuture<Json> postMultipart(const QString& path, const QList<MultipartField>& fields,
                                const QList<MultipartFile>& files, const AbortSignal& abort = {});
    /// "/v1/models", always direct: the answer object.
    QFuture<Json> getJson(const QString& path);

    /// The German text for a failed answer; the provider's message, when
    /// there is one, is appended in brackets on a new line.
    static QString friendlyMessage(int status, const std::optional<QString>& providerMessage);
    /// The provider's "error"."message" of an answer body, when there is one.
    static std::optional<QString> providerMessage(const QByteArray& body);
    /// A multipart file name safe inside the part header: quotes,
    /// backslashes, control and non-ASCII characters become "_".
    static QString safeFileName(const QString& name);

    const QUrl& baseUrl() const { return m_baseUrl; }

signals:
    /// An answer told its token usage (on the client's thread).
    void usageReported(const TokenUsage& usage);

private:
    bool managedActive() const;
    void reportUsage(const Json& answer);
    QFuture<std::optional<QString>> lookUpKey() const;
    QNetworkAccessManager& http();

    HttpFactory m_makeHttp;
    std::unique_ptr<QNetworkAccessManager> m_http;
    QUrl m_baseUrl;
    TimerSource& m_timers;
    ApiKeyProvider m_apiKeyProvider;
    ManagedAiService* m_managedAi = nullptr;
    Check m_useManaged;
};
