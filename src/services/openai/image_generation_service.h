#pragma once

#include "services/openai/image_generator.h"
#include "utils/image_codec.h"
#include "utils/json.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class ManagedImageService;
class OpenAiClient;

/// What the image service asks the program before and after a request.
class ImageGenerationPolicy {
public:
    virtual ~ImageGenerationPolicy() = default;
    /// The print image format allows JPEG (none counts as no).
    virtual std::optional<bool> lossyAllowed() const = 0;
    /// Signed in with neither an own nor a backend-issued key: the backend draws.
    virtual bool useManagedImages() const = 0;
    /// After each successful direct request with "generate" or "edit"; the
    /// answer is not read and a failure never fails the image.
    virtual QFuture<void> logImageUsage(const QString& kind) = 0;
};

/// Turns a finished prompt into image bytes: `generate` from text, `edit`
/// from text plus reference files and an optional mask. Chooses between the
/// provider (through OpenAiClient) and the backend's image functions,
/// decides JPEG or PNG output and normalises references (≤ 1024 px long
/// edge, JPEG when opaque) once per file version. UI thread only.
class ImageGenerationService : public QObject, public ImageGenerator {
    Q_OBJECT
public:
    static constexpr int referenceCacheLimit = 48;
    static constexpr int referenceLongEdge = 1024;
    static inline const QString imageModel = QStringLiteral("gpt-image-2.5-flare");

    ImageGenerationService(OpenAiClient& client, ManagedImageService& managedImages, QObject* parent = nullptr);

    /// The program's answers; none: PNG for "high", direct requests, nothing
    /// logged. It outlives the service.
    void setPolicy(ImageGenerationPolicy* policy) { m_policy = policy; }
    void setForceDirect(bool value) override { m_forceDirect = value; }
    bool forceDirect() const override { return m_forceDirect; }

    QFuture<QByteArray> generate(const QString& prompt, const QString& quality, const QString& size,
                                 bool lossyOutput = false, const AbortSignal& abort = {}) override;
    QFuture<QByteArray> edit(const QStringList& images, const QString& prompt, const QString& quality,
                             const QString& size, const std::optional<QByteArray>& mask = std::nullopt,
                             bool lossyOutput = false, const AbortSignal& abort = {}) override;

    /// Whether the answer is JPEG: the caller's wish, except for "high",
    /// where the print image format decides.
    bool lossy(bool lossyOutput, const QString& quality) const;
    bool managedActive() const;

    /// A reference picture reduced and re-encoded (fast path: decoding at the
    /// target size; fallback: full decode and nearest-neighbour); the input
    /// unchanged when it cannot be decoded.
    static imagecodec::ReferenceImage normalizeReferenceBytes(const QByteArray& bytes);
    /// The normalised reference of a file, shared while pending and cached by path, time and size.
    QFuture<imagecodec::ReferenceImage> normalizedReference(const QString& path);

    int referenceCacheSize() const { return int(m_referenceCache.size()); }
    /// How many normalisations were started (the cache saves the rest).
    int normalisationsStarted() const { return m_normalisationsStarted; }

private:
    void logDirect(const QString& kind);

    OpenAiClient& m_client;
    ManagedImageService& m_managedImages;
    ImageGenerationPolicy* m_policy = nullptr;
    bool m_forceDirect = false;
    struct ReferenceEntry;
    /// Oldest first; an entry is pending until its normalisation ends.
    QList<QPair<QString, std::shared_ptr<ReferenceEntry>>> m_referenceCache;
    int m_normalisationsStarted = 0;
};

/// The picture of an image answer ("data"[0]."b64_json"), or the failure
/// "OpenAI hat kein Bild zurückgeliefert.".
QByteArray firstImageBytes(const Json& answer);
