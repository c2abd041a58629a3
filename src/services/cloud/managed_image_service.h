#pragma once

#include "services/backend/cloud_exceptions.h"
#include "utils/abort_signal.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

/// The output choice of a backend image request; both absent for PNG.
struct ManagedImageOutput {
    std::optional<QString> format;
    std::optional<int> compression;
};

/// The backend's image functions ("generate-image", "edit-image"), used for
/// signed-in users with neither an own nor a backend-issued key.
class ManagedImageService {
public:
    virtual ~ManagedImageService() = default;
    virtual bool isAvailable() const = 0;
    /// The generated image bytes. `abort` closes the connection at once and
    /// fails the request with Cancelled.
    virtual QFuture<QByteArray> generate(const QString& prompt, const QString& size, const QString& quality,
                                         const ManagedImageOutput& output, const AbortSignal& abort = {}) = 0;
    /// The edited image bytes; `images` already normalised.
    virtual QFuture<QByteArray> edit(const QList<QByteArray>& images, const std::optional<QByteArray>& mask,
                                     const QString& prompt, const QString& size, const QString& quality,
                                     const ManagedImageOutput& output, const AbortSignal& abort = {}) = 0;
};

/// Stand-by used without a backend.
class UnavailableManagedImageService final : public ManagedImageService {
public:
    bool isAvailable() const override { return false; }
    QFuture<QByteArray> generate(const QString&, const QString&, const QString&, const ManagedImageOutput&,
                                 const AbortSignal& = {}) override
    {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(CloudUnavailableException()));
    }
    QFuture<QByteArray> edit(const QList<QByteArray>&, const std::optional<QByteArray>&, const QString&,
                             const QString&, const QString&, const ManagedImageOutput&,
                             const AbortSignal& = {}) override
    {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(CloudUnavailableException()));
    }
};
