/*
 * Creates and edits pictures either through the managed image service or directly through the
 * OpenAI client, as managedActive() decides for each request. generate() sends its request
 * straight away, while edit() first prepares its reference files one by one through
 * normalizedReference() and then sends them together. Prepared references are cached, and callers
 * asking for the same file share one worker run. Continuations are bound to the service object and
 * run on its thread, so the cache needs no lock as long as callers use that thread too.
 */
#include "services/openai/image_generation_service.h"

#include "services/cloud/managed_image_service.h"
#include "services/openai/openai_client.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPromise>
#include <cmath>
#include <stdexcept>

namespace {

const QString kImagesGenerations = QStringLiteral("/v1/images/generations");
const QString kImagesEdits = QStringLiteral("/v1/images/edits");

/// The value of a finished future, its failure rethrown.
template <class T>
T finishedValue(QFuture<T>& done)
{
    // This rethrows a stored exception and has to come first: a future that failed also counts as
    // cancelled, so the check below would otherwise hide the real cause behind its general
    // message.
    done.waitForFinished();
    if (done.isCanceled() || done.resultCount() == 0)
        throw OpenAiException(std::nullopt, QStringLiteral("Die Bildanfrage wurde abgebrochen."));
    return done.result();
}

using BytesPromise = std::shared_ptr<QPromise<QByteArray>>;

// Shared because a QPromise cannot be copied, while edit() stores the promise in a std::function,
// which needs copyable captures.
BytesPromise startBytesPromise()
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    return promise;
}

void resolveBytes(const BytesPromise& promise, const QByteArray& bytes)
{
    promise->addResult(bytes);
    promise->finish();
}

void failBytes(const BytesPromise& promise, std::exception_ptr error)
{
    promise->setException(error);
    promise->finish();
}

// Kept as text for the multipart form; the JSON and managed requests convert it to a number. Used
// only when JPEG output was chosen.
QString compressionFor(const QString& quality)
{
    return quality == QLatin1String("high") ? QStringLiteral("95") : QStringLiteral("90");
}

/// Decodes at the target size with the platform decoder; a null image when that fails.
QImage decodeReferenceAtSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A format whose size is not known before decoding ends here; normalizeReferenceBytes() then
    // tries a full decode.
    if (!size.isValid() || size.isEmpty())
        return {};
    const int longest = std::max(size.width(), size.height());
    if (longest > ImageGenerationService::referenceLongEdge) {
        const double s = double(ImageGenerationService::referenceLongEdge) / longest;
        // Has to be set before read(), so that the picture already arrives at the reduced size.
        // With a limit of 1000, for instance, 3000 x 1500 would be read as 1000 x 500. Smaller
        // pictures are not enlarged.
        reader.setScaledSize(QSize(int(std::lround(size.width() * s)), int(std::lround(size.height() * s))));
    }
    return reader.read();
}

imagecodec::ReferenceImage encodeReferencePixels(const QImage& decoded)
{
    const QImage rgba = decoded.convertToFormat(QImage::Format_RGBA8888);
    QByteArray packed;
    packed.resize(qsizetype(rgba.width()) * rgba.height() * 4);
    // Copied row by row, so the buffer holds exactly width * 4 bytes per row whatever line length
    // the QImage uses; 100 x 50 pixels give 20000 bytes.
    for (int y = 0; y < rgba.height(); ++y)
        memcpy(packed.data() + qsizetype(y) * rgba.width() * 4, rgba.constScanLine(y), size_t(rgba.width()) * 4);
    return imagecodec::encodeReferenceImage(packed, rgba.width(), rgba.height());
}

} // namespace

// Reads data[0].b64_json and tests the type at each level first, so an answer of another shape
// ends in the one exception below and not in a JSON type error.
QByteArray firstImageBytes(const Json& answer)
{
    if (answer.is_object()) {
        const auto data = answer.find("data");
        if (data != answer.end() && data->is_array() && !data->empty() && (*data)[0].is_object()) {
            const auto b64 = (*data)[0].find("b64_json");
            if (b64 != (*data)[0].end() && b64->is_string())
                return QByteArray::fromBase64(QByteArray::fromStdString(b64->get<std::string>()));
        }
    }
    throw OpenAiException(std::nullopt, QStringLiteral("OpenAI hat kein Bild zurückgeliefert."));
}

ImageGenerationService::ImageGenerationService(OpenAiClient& client, ManagedImageService& managedImages,
                                               QObject* parent)
    : QObject(parent), m_client(client), m_managedImages(managedImages)
{
}

// Decides whether JPEG is requested. For high quality the caller's wish is ignored: only the
// policy can allow it, and without a policy or without a statement from it the answer is no.
bool ImageGenerationService::lossy(bool lossyOutput, const QString& quality) const
{
    if (quality != QLatin1String("high"))
        return lossyOutput;
    return m_policy ? m_policy->lossyAllowed().value_or(false) : false;
}

// Without a policy, requests go out directly; m_forceDirect overrides a policy that asks for
// managed images.
bool ImageGenerationService::managedActive() const
{
    return !m_forceDirect && m_policy && m_policy->useManagedImages();
}

// Called on the direct paths only, once a picture has been read from the answer and before it is
// delivered.
void ImageGenerationService::logDirect(const QString& kind)
{
    if (!m_policy)
        return;
    try {
        // The answer is not read and a failure never fails the image.
        (void)m_policy->logImageUsage(kind);
    } catch (...) {
    }
}

QFuture<QByteArray> ImageGenerationService::generate(const QString& prompt, const QString& quality,
                                                     const QString& size, bool lossyOutput, const AbortSignal& abort)
{
    const bool jpeg = lossy(lossyOutput, quality);
    if (managedActive()) {
        ManagedImageOutput output;
        if (jpeg) {
            output.format = QStringLiteral("jpeg");
            output.compression = compressionFor(quality).toInt();
        }
        // The managed service's future is handed on as it is, so neither firstImageBytes() nor the
        // usage log is involved.
        return m_managedImages.generate(prompt, size, quality, output, abort);
    }
    Json body = Json::object();
    body["model"] = json::toStd(imageModel);
    body["prompt"] = json::toStd(prompt);
    body["size"] = json::toStd(size);
    body["quality"] = json::toStd(quality);
    body["n"] = 1;
    if (jpeg) {
        body["output_format"] = "jpeg";
        body["output_compression"] = compressionFor(quality).toInt();
    }
    BytesPromise promise = startBytesPromise();
    QFuture<QByteArray> result = promise->future();
    m_client.postJson(kImagesGenerations, body, OpenAiClient::imageTimeout, abort)
        .then(this, [this, promise](QFuture<Json> done) {
            try {
                // Throws when the answer holds no picture, which skips the log below and fails the
                // caller's future.
                const QByteArray bytes = firstImageBytes(finishedValue(done));
                logDirect(QStringLiteral("generate"));
                resolveBytes(promise, bytes);
            } catch (...) {
                failBytes(promise, std::current_exception());
            }
        });
    return result;
}

// Works in three steps: decoding at reduced size, full decoding with scaling afterwards, and
// finally the original bytes. An exception while decoding or encoding also leads to the last step,
// so an unreadable format does not fail the edit here. The JPEG flag later determines file name
// and type in edit().
imagecodec::ReferenceImage ImageGenerationService::normalizeReferenceBytes(const QByteArray& bytes)
{
    try {
        const QImage fast = decodeReferenceAtSize(bytes);
        if (!fast.isNull())
            return encodeReferencePixels(fast);
        QImage full;
        if (full.loadFromData(bytes) && !full.isNull()) {
            if (std::max(full.width(), full.height()) > referenceLongEdge) {
                // Only the longer side is set; the other follows from the aspect ratio.
                full = full.width() >= full.height()
                    ? full.scaledToWidth(referenceLongEdge, Qt::FastTransformation)
                    : full.scaledToHeight(referenceLongEdge, Qt::FastTransformation);
            }
            return encodeReferencePixels(full);
        }
    } catch (...) {
    }
    return {bytes, imagecodec::isJpegBytes(bytes)};
}

/// A cached normalisation: its result, or the callers waiting for it.
struct ImageGenerationService::ReferenceEntry {
    // Once true, value is valid and new callers are answered immediately.
    bool done = false;
    imagecodec::ReferenceImage value;
    // Holds the first caller too, so the worker's continuation serves all of them alike.
    QList<std::shared_ptr<QPromise<imagecodec::ReferenceImage>>> waiting;
};

// Returns the prepared reference from the cache, joins a run in progress or starts a new one. Each
// caller gets a promise of its own, and failures are not kept.
QFuture<imagecodec::ReferenceImage> ImageGenerationService::normalizedReference(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        // Reported through the future and not thrown, so callers deal with a single failure path.
        return QtFuture::makeExceptionalFuture<imagecodec::ReferenceImage>(std::make_exception_ptr(
            std::runtime_error(QStringLiteral("Referenzbild nicht gefunden: %1").arg(info.fileName()).toStdString())));
    }
    // Modification time and size are part of the key, so a file saved again normally gets a new
    // entry; the old one stays until the limit pushes it out.
    const QString key = info.absoluteFilePath() + u'|'
        + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|' + QString::number(info.size());
    auto waiter = std::make_shared<QPromise<imagecodec::ReferenceImage>>();
    waiter->start();
    QFuture<imagecodec::ReferenceImage> result = waiter->future();
    for (const auto& cached : std::as_const(m_referenceCache)) {
        if (cached.first != key)
            continue;
        if (cached.second->done) {
            waiter->addResult(cached.second->value);
            waiter->finish();
        } else {
            cached.second->waiting.append(waiter);
        }
        return result;
    }
    ++m_normalisationsStarted;
    auto entry = std::make_shared<ReferenceEntry>();
    entry->waiting.append(waiter);
    // Entered before the worker starts, so that a second request for the file finds the entry and
    // waits instead of decoding it again.
    m_referenceCache.append({key, entry});
    const QString file = info.absoluteFilePath();
    // The worker receives only the path; entry and cache are touched again in the continuation on
    // the service's thread.
    runWorkerTask([file] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw UserError(QStringLiteral("Referenzbild kann nicht gelesen werden: %1 (%2)")
                                .arg(QFileInfo(file).fileName(), f.errorString()));
        return normalizeReferenceBytes(f.readAll());
    }).then(this, [this, key, entry](QFuture<imagecodec::ReferenceImage> done) {
        // The list is detached first, because finishing a promise may run a caller's continuation
        // that asks for a reference again.
        const auto waiting = std::exchange(entry->waiting, {});
        try {
            entry->value = finishedValue(done);
            entry->done = true;
            // Trimmed after a success only, oldest entry first; a cache hit does not renew an
            // entry's place. An entry pushed out while its worker still runs keeps serving its
            // callers, since the continuation holds it.
            while (m_referenceCache.size() > referenceCacheLimit)
                m_referenceCache.removeFirst();
            for (const auto& w : waiting) {
                w->addResult(entry->value);
                w->finish();
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Removed so that a later request tries the file again. Compared by entry and not by
            // key, because this entry may already have been pushed out and the same key entered
            // anew.
            m_referenceCache.removeIf([&entry](const auto& cached) { return cached.second == entry; });
            for (const auto& w : waiting) {
                w->setException(error);
                w->finish();
            }
        }
    });
    return result;
}

namespace {

/// One edit on its way: references are normalised one after another.
struct ImageEditRun {
    QStringList files;
    // normalised[i] belongs to files[i], and the current size is the index of the next file to
    // prepare.
    QList<imagecodec::ReferenceImage> normalised;
};

} // namespace

QFuture<QByteArray> ImageGenerationService::edit(const QStringList& images, const QString& prompt,
                                                 const QString& quality, const QString& size,
                                                 const std::optional<QByteArray>& mask, bool lossyOutput,
                                                 const AbortSignal& abort)
{
    // Format and route are fixed at the call, so a policy change while the references are being
    // prepared does not affect this edit.
    const bool jpeg = lossy(lossyOutput, quality);
    const bool managed = managedActive();
    BytesPromise promise = startBytesPromise();
    QFuture<QByteArray> result = promise->future();
    auto run = std::make_shared<ImageEditRun>();
    run->files = images;

    // Runs after edit() has returned, hence the captures by value.
    auto send = [this, run, promise, prompt, quality, size, mask, jpeg, managed, abort] {
        if (managed) {
            ManagedImageOutput output;
            if (jpeg) {
                output.format = QStringLiteral("jpeg");
                output.compression = compressionFor(quality).toInt();
            }
            QList<QByteArray> bytes;
            for (const auto& r : std::as_const(run->normalised))
                bytes.append(r.bytes);
            m_managedImages.edit(bytes, mask, prompt, size, quality, output, abort)
                .then(this, [promise](QFuture<QByteArray> done) {
                    try {
                        resolveBytes(promise, finishedValue(done));
                    } catch (...) {
                        failBytes(promise, std::current_exception());
                    }
                });
            return;
        }
        QList<MultipartFile> parts;
        // One picture uses the plain field name, several use the array form.
        const QString field = run->files.size() == 1 ? QStringLiteral("image") : QStringLiteral("image[]");
        for (qsizetype i = 0; i < run->files.size(); ++i) {
            const imagecodec::ReferenceImage& r = run->normalised[i];
            const QString base = QFileInfo(run->files[i]).completeBaseName();
            // Extension and type follow the prepared bytes, not the file on disk: photo.webp
            // encoded as PNG is sent as photo.png.
            parts.append({field, base + (r.jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png")),
                          r.jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/png"), r.bytes});
        }
        // The mask goes out with the bytes it came with; only the references are normalised.
        if (mask)
            parts.append({QStringLiteral("mask"), QStringLiteral("mask.png"), QStringLiteral("image/png"), *mask});
        QList<MultipartField> fields = {{QStringLiteral("model"), imageModel},
                                        {QStringLiteral("prompt"), prompt},
                                        {QStringLiteral("size"), size},
                                        {QStringLiteral("quality"), quality},
                                        {QStringLiteral("n"), QStringLiteral("1")}};
        if (jpeg) {
            fields.append({QStringLiteral("output_format"), QStringLiteral("jpeg")});
            fields.append({QStringLiteral("output_compression"), compressionFor(quality)});
        }
        m_client.postMultipart(kImagesEdits, fields, parts, abort).then(this, [this, promise](QFuture<Json> done) {
            try {
                const QByteArray bytes = firstImageBytes(finishedValue(done));
                logDirect(QStringLiteral("edit"));
                resolveBytes(promise, bytes);
            } catch (...) {
                failBytes(promise, std::current_exception());
            }
        });
    };

    // Normalise the files in list order, then send.
    auto next = std::make_shared<std::function<void()>>();
    *next = [this, run, promise, send, weakNext = std::weak_ptr<std::function<void()>>(next)] {
        // With two files this function runs three times: sizes 0 and 1 each start a normalisation,
        // size 2 sends. An empty list sends at once.
        if (run->normalised.size() == run->files.size()) {
            send();
            return;
        }
        // The function refers to itself only weakly, as a strong pointer among its own captures
        // would form a cycle that is never freed. The strong pointer taken here travels with the
        // continuation and keeps the function alive until this file is done.
        auto self = weakNext.lock();
        normalizedReference(run->files[run->normalised.size()])
            .then(this, [run, promise, self](QFuture<imagecodec::ReferenceImage> done) {
                try {
                    run->normalised.append(finishedValue(done));
                } catch (...) {
                    // The first reference that fails ends the edit before any request is sent.
                    failBytes(promise, std::current_exception());
                    return;
                }
                if (self)
                    (*self)();
            });
    };
    // The chain keeps itself alive until the last step; then it is dropped.
    auto keep = next;
    // Queued, so that the first step runs from the event loop on the service's thread and not
    // inside this call.
    QMetaObject::invokeMethod(this, [keep] { (*keep)(); }, Qt::QueuedConnection);
    return result;
}

#include "moc_image_generation_service.cpp"
