/*
 * Hands an image service two answers that are set at construction and stay the same for the
 * object's lifetime; the usage call drops its text and returns an already finished future.
 */
#pragma once

#include "services/openai/image_generation_service.h"

#include <optional>

/// Fixed answers to an image service's questions; nothing is logged.
class FixedImagePolicy final : public ImageGenerationPolicy {
public:
    FixedImagePolicy(std::optional<bool> lossy, bool managed)
        : m_lossy(lossy)
        , m_managed(managed)
    {
    }
    std::optional<bool> lossyAllowed() const override { return m_lossy; }
    bool useManagedImages() const override { return m_managed; }
    QFuture<void> logImageUsage(const QString&) override { return QtFuture::makeReadyFuture(); }

private:
    std::optional<bool> m_lossy;
    bool m_managed;
};
