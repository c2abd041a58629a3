#pragma once

#include "services/cloud/managed_ai_service.h"
#include "services/cloud/managed_image_service.h"
#include "services/cloud/managed_key_service.h"
#include "utils/future_task.h"

class BackendClient;

/// Text and speech requests relayed through the backend functions "ai-text"
/// and "ai-tts" as the signed-in user. Failures of the function call itself
/// (a status outside 2xx, no answer) reach the caller as FunctionException.
class SupabaseManagedAiService final : public ManagedAiService {
public:
    explicit SupabaseManagedAiService(BackendClient& client) : m_client(client) {}

    bool isAvailable() const override;
    QFuture<Json> postJson(const QString& path, const Json& body, const AbortSignal& abort = {}) override;
    QFuture<QByteArray> postBytes(const QString& path, const Json& body) override;

private:
    FutureTask<Json> relayJson(QString path, Json body, AbortSignal abort);
    FutureTask<QByteArray> relayBytes(QString path, Json body);

    BackendClient& m_client;
};

/// Images made by the backend functions "generate-image" and "edit-image".
/// Every failure of the function call becomes a ManagedImageException; a
/// function that ran into its time limit gets the message that suggests a
/// lower resolution or an own key.
class SupabaseManagedImageService final : public ManagedImageService {
public:
    explicit SupabaseManagedImageService(BackendClient& client) : m_client(client) {}

    bool isAvailable() const override;
    QFuture<QByteArray> generate(const QString& prompt, const QString& size, const QString& quality,
                                 const ManagedImageOutput& output, const AbortSignal& abort = {}) override;
    QFuture<QByteArray> edit(const QList<QByteArray>& images, const std::optional<QByteArray>& mask,
                             const QString& prompt, const QString& size, const QString& quality,
                             const ManagedImageOutput& output, const AbortSignal& abort = {}) override;

    /// The message of a request that hit the functions' time limit.
    static QString timeLimitMessage();

private:
    FutureTask<QByteArray> run(QString function, Json body, AbortSignal abort);

    BackendClient& m_client;
};

/// The backend-issued AI key ("get_active_openai_key"): asked once, then
/// kept in memory (never stored, never logged) until invalidate(). A failed
/// or empty answer stays the answer "no key" until then.
class SupabaseManagedKeyService final : public ManagedKeyService {
public:
    explicit SupabaseManagedKeyService(BackendClient& client) : m_client(client) {}

    QFuture<std::optional<QString>> activeKey() override;
    bool hasActiveKey() const override;
    void invalidate() override;

private:
    FutureTask<std::optional<QString>> fetch(quint64 generation);

    BackendClient& m_client;
    std::optional<QString> m_key;
    bool m_fetched = false;
    /// Raised by invalidate(), so that an answer asked for before it is not cached.
    quint64 m_generation = 0;
};
