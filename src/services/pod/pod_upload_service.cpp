#include "services/pod/pod_upload_service.h"

#include "data/safe_paths.h"
#include "services/pod/pod_models.h"
#include "services/pod/pod_service.h"
#include "services/sync/backend_client.h"
#include "utils/async.h"
#include "utils/http_exchange.h"
#include "utils/timer_source.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QUrl>
#include <type_traits>

namespace {

const QString kPodBucket = QStringLiteral("book-images");
const QString kPodContentType = QStringLiteral("application/pdf");
const QString kPodCacheControl = QStringLiteral("3600");
constexpr int kPodSignedUrlSeconds = 604'800;

/// The text of the failure an ended future carries; empty when it succeeded.
/// A future cancelled without a result counts as broken off.
template <class T>
std::optional<QString> podUploadFailureText(QFuture<T>& future)
{
    try {
        future.waitForFinished();
    } catch (const PodException& e) {
        return e.message();
    } catch (const BackendDbException& e) {
        return e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unbekannter Fehler");
    }
    bool missing = future.isCanceled();
    if constexpr (!std::is_void_v<T>)
        missing = missing || future.resultCount() == 0;
    if (missing)
        return QStringLiteral("Anfrage abgebrochen");
    return std::nullopt;
}

/// "Upload-Offset" as a byte position inside the file; none when absent,
/// not a number or outside 0 … total.
std::optional<qint64> podUploadOffsetOf(const HttpOutcome& outcome, qint64 total)
{
    bool ok = false;
    const qint64 value = outcome.header("upload-offset").trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > total)
        return std::nullopt;
    return value;
}

/// The network layer's own text is English: it goes in brackets.
QString podUploadConnectionLost(const QString& detail)
{
    return QStringLiteral("Verbindung zum Speicher verloren (%1)").arg(detail);
}

/// An address the access token may be sent to: https, or http to this machine.
bool podUploadUrlTrusted(const QUrl& url)
{
    return url.isValid() && http::isTrustedBaseUrl(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery));
}

/// The upload URL is on the endpoint's server: same scheme, host and port.
bool podSameOrigin(const QUrl& url, const QUrl& endpoint)
{
    const int defaultPort = endpoint.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme().compare(endpoint.scheme(), Qt::CaseInsensitive) == 0 &&
        url.host().compare(endpoint.host(), Qt::CaseInsensitive) == 0 &&
        url.port(defaultPort) == endpoint.port(defaultPort);
}

QByteArray podUploadMetadata(const QString& objectPath)
{
    const auto pair = [](const char* key, const QString& value) -> QByteArray {
        return QByteArray(key) + ' ' + value.toUtf8().toBase64();
    };
    return pair("bucketName", kPodBucket) + ',' + pair("objectName", objectPath) + ','
        + pair("contentType", kPodContentType) + ',' + pair("cacheControl", kPodCacheControl);
}

} // namespace

QString UnavailablePodUploadService::cloudSetupMessage()
{
    return QStringLiteral("Zum Drucken müssen die PDFs in die Cloud hochgeladen werden. Bitte richte die "
                          "Cloud-Synchronisierung ein und melde dich an.");
}

QFuture<QString> UnavailablePodUploadService::uploadPdf(const QByteArray&, CancelCheck, const QString&,
                                                        ProgressCallback, const QString&)
{
    return podservice::failed<QString>(PodException(cloudSetupMessage()));
}

QFuture<void> UnavailablePodUploadService::remove(const QString&, const QStringList&)
{
    return QtFuture::makeReadyFuture();
}

/// One uploadPdf() call from start to end. It owns its bytes (shared with
/// the caller's buffer, never copied), the network manager of the chunked
/// upload and the pending retry wait; it ends exactly once.
struct PodUploadRun : std::enable_shared_from_this<PodUploadRun> {
    /// How the chunked upload ended when it did not complete.
    enum class Outcome { refused, broken, cancelled };

    std::shared_ptr<SupabasePodUploadService*> service;
    std::shared_ptr<BackendClient> backend;
    TimerSource* timers = nullptr;
    SupabasePodUploadService::HttpFactory makeHttp;
    QByteArray bytes;
    PodUploadService::CancelCheck cancelled;
    PodUploadService::ProgressCallback onProgress;
    QString path;
    QPromise<QString> promise;

    // The chunked upload.
    std::unique_ptr<QNetworkAccessManager> http;
    QList<std::pair<QByteArray, QByteArray>> commonHeaders;
    QUrl endpoint;
    QUrl uploadUrl;
    qint64 offset = 0;
    int attempt = 0;
    std::unique_ptr<Timer> wait;
    bool ended = false;

    qint64 total() const { return bytes.size(); }

    void progress(qint64 sent)
    {
        if (onProgress)
            onProgress(sent, total());
    }

    QNetworkRequest request(const QUrl& url) const
    {
        QNetworkRequest r(url);
        for (const auto& [name, value] : commonHeaders)
            r.setRawHeader(name, value);
        return r;
    }

    /// Sends one request of the chunked upload; `done` runs unless the run
    /// has ended meanwhile. The pending request keeps the run alive until
    /// its manager goes.
    void send(const QByteArray& method, QNetworkRequest r, const QByteArray& body,
              std::function<void(HttpOutcome)> done)
    {
        http::transfer(*http, std::move(r), method, body, SupabasePodUploadService::kStallTimeout, *timers,
                       [self = shared_from_this(), done = std::move(done)](HttpOutcome outcome) {
                           if (!self->ended)
                               done(std::move(outcome));
                       });
    }

    // --- the whole call ---------------------------------------------------------

    void start()
    {
        if (total() <= SupabasePodUploadService::kSingleRequestLimit) {
            singleRequest();
            return;
        }
        startChunked();
    }

    void singleRequest()
    {
        StorageUploadOptions options;
        options.cacheControl = kPodCacheControl;
        options.upsert = true;
        options.contentType = kPodContentType;
        auto self = shared_from_this();
        onFinished(backend->uploadObject(kPodBucket, path, bytes, options), nullptr, [self](QFuture<void> f) {
            if (const std::optional<QString> failure = podUploadFailureText(f)) {
                self->fail(*failure);
                return;
            }
            self->progress(self->total());
            self->sign();
        });
    }

    void sign()
    {
        auto self = shared_from_this();
        onFinished(backend->createSignedUrl(kPodBucket, path, kPodSignedUrlSeconds), nullptr, [self](QFuture<QString> f) {
            if (const std::optional<QString> failure = podUploadFailureText(f)) {
                self->fail(*failure);
                return;
            }
            self->succeed(f.result());
        });
    }

    void succeed(const QString& url)
    {
        closeHttp();
        ended = true;
        promise.addResult(url);
        promise.finish();
    }

    /// Any failure after the path was built, wrapped for the user.
    void fail(const QString& text)
    {
        failWith(PodException(QStringLiteral("PDF-Upload fehlgeschlagen: ") + text));
    }

    template <class E>
    void failWith(const E& error)
    {
        closeHttp();
        ended = true;
        promise.setException(std::make_exception_ptr(error));
        promise.finish();
    }

    // --- the chunked upload -----------------------------------------------------

    /// The chunked upload ended without completing: a refusal falls back to
    /// one request, anything else ends the call.
    void chunkedEnded(Outcome outcome, const QString& text)
    {
        closeHttp();
        switch (outcome) {
        case Outcome::refused:
            if (SupabasePodUploadService* owner = *service)
                owner->m_lastFallbackReason = text;
            qInfo().noquote() << QStringLiteral("Fortsetzbarer Upload abgelehnt, Datei geht in einem Stück hoch:")
                              << text;
            singleRequest();
            return;
        case Outcome::cancelled:
            failWith(Cancelled(QStringLiteral("Upload abgebrochen")));
            return;
        case Outcome::broken:
            fail(text);
            return;
        }
    }

    void closeHttp()
    {
        wait.reset();
        // Aborts whatever is still open; the replies go with their manager.
        http.reset();
    }

    void startChunked()
    {
        progress(0);
        const std::optional<BackendSessionInfo> session = backend->session();
        if (!session || session->accessToken.isEmpty()) {
            chunkedEnded(Outcome::refused, QStringLiteral("Nicht angemeldet."));
            return;
        }
        QByteArray apiKey;
        for (const auto& [name, value] : backend->storageHeaders()) {
            if (name.compare("apikey", Qt::CaseInsensitive) == 0)
                apiKey = value;
        }
        commonHeaders = {{QByteArrayLiteral("Authorization"), "Bearer " + session->accessToken.toUtf8()}};
        if (!apiKey.isEmpty())
            commonHeaders.append({QByteArrayLiteral("apikey"), apiKey});
        commonHeaders.append({QByteArrayLiteral("Tus-Resumable"), QByteArrayLiteral("1.0.0")});
        commonHeaders.append({QByteArrayLiteral("x-upsert"), QByteArrayLiteral("true")});
        endpoint = QUrl(backend->storageEndpoint() + QStringLiteral("/upload/resumable"));
        // The token travels with every request: only to https or this machine.
        if (!podUploadUrlTrusted(endpoint)) {
            chunkedEnded(Outcome::refused, QStringLiteral("Die Cloud-Adresse ist ungültig (nur https)."));
            return;
        }
        http = makeHttp ? makeHttp() : std::make_unique<QNetworkAccessManager>();

        QNetworkRequest create = request(endpoint);
        create.setRawHeader("Upload-Length", QByteArray::number(total()));
        create.setRawHeader("Upload-Metadata", podUploadMetadata(path));
        send("POST", create, {}, [this](HttpOutcome outcome) {
            if (!outcome.answered) {
                chunkedEnded(Outcome::broken, podUploadConnectionLost(outcome.error));
                return;
            }
            if (outcome.status != 201) {
                chunkedEnded(Outcome::refused,
                             QStringLiteral("Resumable-Upload konnte nicht gestartet werden (HTTP %1).").arg(outcome.status));
                return;
            }
            const QByteArray location = outcome.header("location").trimmed();
            if (location.isEmpty()) {
                chunkedEnded(Outcome::refused, QStringLiteral("Upload-URL fehlt."));
                return;
            }
            const QUrl given = QUrl::fromEncoded(location);
            uploadUrl = given.scheme().isEmpty() ? endpoint.resolved(given) : given;
            if (!podUploadUrlTrusted(uploadUrl)) {
                chunkedEnded(Outcome::refused, QStringLiteral("Upload-URL ungültig (nur https)."));
                return;
            }
            // The token goes with every chunk: only to the server that was asked.
            if (!podSameOrigin(uploadUrl, endpoint)) {
                chunkedEnded(Outcome::refused,
                             QStringLiteral("Die Upload-Adresse zeigt auf einen anderen Server als die Cloud – "
                                            "der Upload wurde abgebrochen."));
                return;
            }
            offset = 0;
            attempt = 0;
            nextChunk();
        });
    }

    void nextChunk()
    {
        if (offset >= total()) {
            sign();
            return;
        }
        if (cancelled && cancelled()) {
            chunkedEnded(Outcome::cancelled, {});
            return;
        }
        const qint64 end = std::min(offset + SupabasePodUploadService::kChunkSize, total());
        const QByteArrayView chunk = QByteArrayView(bytes).sliced(offset, end - offset);
        QNetworkRequest patch = request(uploadUrl);
        patch.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/offset+octet-stream"));
        patch.setRawHeader("Upload-Offset", QByteArray::number(offset));
        // The body is a view into the caller's buffer: nothing is copied.
        const QByteArray body = QByteArray::fromRawData(chunk.data(), chunk.size());
        send("PATCH", patch, body, [this, end](HttpOutcome outcome) { chunkAnswered(outcome, end); });
    }

    void chunkAnswered(const HttpOutcome& outcome, qint64 end)
    {
        if (!outcome.answered) {
            lostConnection(outcome.error);
            return;
        }
        const QString text = QString::fromUtf8(outcome.body);
        if (outcome.status == 200 || outcome.status == 204) {
            const qint64 confirmed = podUploadOffsetOf(outcome, total()).value_or(end);
            if (confirmed <= offset) {
                // An answer that confirms nothing counts as a failure at this
                // position, so that such a server cannot keep the upload
                // going round for ever.
                if (++attempt > SupabasePodUploadService::kRetries) {
                    chunkedEnded(Outcome::refused,
                                 QStringLiteral("Upload-Teil abgelehnt (HTTP %1): kein Fortschritt bestätigt")
                                     .arg(outcome.status));
                    return;
                }
                askOffset();
                return;
            }
            offset = confirmed;
            attempt = 0;
            progress(offset);
            nextChunk();
            return;
        }
        if (outcome.status == 409) {
            if (++attempt > SupabasePodUploadService::kRetries) {
                chunkedEnded(Outcome::refused, QStringLiteral("Upload-Teil abgelehnt (HTTP 409, Offset-Konflikt): ") + text);
                return;
            }
            askOffset();
            return;
        }
        chunkedEnded(Outcome::refused, QStringLiteral("Upload-Teil abgelehnt (HTTP %1): ").arg(outcome.status) + text);
    }

    void lostConnection(const QString& text)
    {
        if (++attempt > SupabasePodUploadService::kRetries) {
            chunkedEnded(Outcome::broken, podUploadConnectionLost(text));
            return;
        }
        // The step leaves the timer's callback first, so that the run may
        // drop the timer on the way.
        wait = timers->start(std::chrono::seconds(2 * attempt), false, [self = shared_from_this()] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (!self->ended)
                        self->askOffset();
                },
                Qt::QueuedConnection);
        });
    }

    /// Continues from the offset the server names, or from the current one
    /// when it names none.
    void askOffset()
    {
        send("HEAD", request(uploadUrl), {}, [this](HttpOutcome outcome) {
            if (outcome.answered) {
                if (const std::optional<qint64> server = podUploadOffsetOf(outcome, total()))
                    offset = *server;
            }
            nextChunk();
        });
    }
};

SupabasePodUploadService::SupabasePodUploadService(std::shared_ptr<BackendClient> backend, HttpFactory makeHttp,
                                                   TimerSource* timers)
    : m_backend(std::move(backend))
    , m_makeHttp(std::move(makeHttp))
    , m_timers(timers ? timers : &TimerSource::system())
    , m_self(std::make_shared<SupabasePodUploadService*>(this))
{
}

SupabasePodUploadService::~SupabasePodUploadService() { *m_self = nullptr; }

QString SupabasePodUploadService::signedOutMessage()
{
    return QStringLiteral("Nicht angemeldet – bitte zuerst in der Cloud anmelden.");
}

bool SupabasePodUploadService::isAvailable() const
{
    const std::optional<BackendSessionInfo> session = m_backend ? m_backend->session() : std::nullopt;
    return session && !session->userId.isEmpty();
}

QFuture<QString> SupabasePodUploadService::uploadPdf(const QByteArray& bytes, CancelCheck cancelled,
                                                     const QString& name, ProgressCallback onProgress,
                                                     const QString& projectId)
{
    const std::optional<BackendSessionInfo> session = m_backend ? m_backend->session() : std::nullopt;
    if (!session || session->userId.isEmpty())
        return podservice::failed<QString>(PodException(signedOutMessage()));
    // The object path is built from these; a separator or ".." in either
    // would place the file outside the book's folder.
    if (!safepaths::isPlainSegment(projectId) || !safepaths::isPlainSegment(name)
        || !safepaths::isPlainSegment(session->userId))
        return podservice::failed<QString>(
            PodException(QStringLiteral("PDF-Upload fehlgeschlagen: ungültige Buch-ID oder ungültiger Dateiname.")));
    m_lastFallbackReason.reset();

    auto run = std::make_shared<PodUploadRun>();
    run->service = m_self;
    run->backend = m_backend;
    run->timers = m_timers;
    run->makeHttp = m_makeHttp;
    run->bytes = bytes;
    run->cancelled = std::move(cancelled);
    run->onProgress = std::move(onProgress);
    run->path = session->userId + QStringLiteral("/__pod/") + projectId + QLatin1Char('/') + name;
    run->promise.start();
    QFuture<QString> future = run->promise.future();
    // The run keeps itself alive through its pending steps; it starts from
    // the event loop so that the caller holds the future before any progress.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [run] { run->start(); }, Qt::QueuedConnection);
    return future;
}

QFuture<void> SupabasePodUploadService::remove(const QString& projectId, const QStringList& names)
{
    const std::optional<BackendSessionInfo> session = m_backend ? m_backend->session() : std::nullopt;
    if (!session || session->userId.isEmpty() || !safepaths::isPlainSegment(projectId))
        return QtFuture::makeReadyFuture();
    QStringList paths;
    for (const QString& name : names) {
        if (safepaths::isPlainSegment(name))
            paths.append(session->userId + QStringLiteral("/__pod/") + projectId + QLatin1Char('/') + name);
    }
    if (paths.isEmpty())
        return QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    onFinished(m_backend->removeObjects(kPodBucket, paths), nullptr, [promise](QFuture<void> f) {
        // Removal is tidying up: a failure leaves orphans, nothing more.
        if (const std::optional<QString> failure = podUploadFailureText(f))
            qInfo().noquote() << QStringLiteral("Druckdateien nicht entfernt:") << *failure;
        promise->finish();
    });
    return future;
}

std::unique_ptr<PodUploadService> makePodUploadService(std::shared_ptr<BackendClient> backend,
                                                       SupabasePodUploadService::HttpFactory makeHttp)
{
    if (!backend)
        return std::make_unique<UnavailablePodUploadService>();
    return std::make_unique<SupabasePodUploadService>(std::move(backend), std::move(makeHttp));
}
