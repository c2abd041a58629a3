#pragma once

#include "services/backend/cloud_exceptions.h"
#include "utils/abort_signal.h"
#include "utils/json.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

/// AI requests routed through the backend's own AI access ("ai-text" and
/// "ai-tts"), for signed-in users without an own key.
class ManagedAiService {
public:
    virtual ~ManagedAiService() = default;
    /// The backend client holds a signed-in session.
    virtual bool isAvailable() const = 0;
    /// Relays one provider request; the provider's answer object as it came.
    /// `abort` closes the relay's connection and fails it with Cancelled.
    virtual QFuture<Json> postJson(const QString& path, const Json& body, const AbortSignal& abort = {}) = 0;
    /// Relays a speech request; the audio bytes.
    virtual QFuture<QByteArray> postBytes(const QString& path, const Json& body) = 0;
};

/// Stand-by used without a backend: never available, every relay refused.
class UnavailableManagedAiService final : public ManagedAiService {
public:
    bool isAvailable() const override { return false; }
    QFuture<Json> postJson(const QString&, const Json&, const AbortSignal& = {}) override
    {
        return QtFuture::makeExceptionalFuture<Json>(std::make_exception_ptr(CloudUnavailableException()));
    }
    QFuture<QByteArray> postBytes(const QString&, const Json&) override
    {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(CloudUnavailableException()));
    }
};
