#pragma once

#include "utils/abort_signal.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <optional>

/// What image jobs need of an image service: a picture from a prompt, or an
/// edit of reference files (sent in the order given) with an optional mask.
/// The answer is JPEG when `lossyOutput` asks for it and the service allows
/// it, else PNG. Failures arrive as the service's exceptions
/// (`OpenAiException` with its time-out flag among them).
class ImageGenerator {
public:
    virtual ~ImageGenerator() = default;

    /// `abort` stops the request at once; it then fails with Cancelled.
    virtual QFuture<QByteArray> generate(const QString& prompt, const QString& quality, const QString& size,
                                         bool lossyOutput = false, const AbortSignal& abort = {}) = 0;
    virtual QFuture<QByteArray> edit(const QStringList& images, const QString& prompt, const QString& quality,
                                     const QString& size, const std::optional<QByteArray>& mask = std::nullopt,
                                     bool lossyOutput = false, const AbortSignal& abort = {}) = 0;

    /// Requests go straight to the image API instead of the backend's image
    /// function; a service with one route only ignores it.
    virtual void setForceDirect(bool value) {}
    virtual bool forceDirect() const { return false; }
};
