#pragma once

#include "utils/cancelled.h"
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class BackendClient;
class QNetworkAccessManager;
class TimerSource;

/// Puts the print files of an order into the backend's file storage and
/// hands back a link the print service can fetch them from for seven days.
/// Every failure is a PodException with a German message, except a cancel
/// (Cancelled). UI thread only; one upload at a time per instance.
class PodUploadService {
public:
    /// Answers true once the user has cancelled the order.
    using CancelCheck = std::function<bool()>;
    /// Byte counts of the file being uploaded: (sent, total).
    using ProgressCallback = std::function<void(qint64 sent, qint64 total)>;

    virtual ~PodUploadService() = default;

    /// Whether print files can go into the storage now (a user is signed in).
    virtual bool isAvailable() const { return true; }

    /// Uploads `bytes` as "<uid>/__pod/<projectId>/<name>" and answers its
    /// signed URL. `cancelled` is read before every chunk of a chunked upload.
    virtual QFuture<QString> uploadPdf(const QByteArray& bytes, CancelCheck cancelled, const QString& name,
                                       ProgressCallback onProgress, const QString& projectId) = 0;
    /// Deletes the book's named print files in one request; never fails.
    virtual QFuture<void> remove(const QString& projectId, const QStringList& names) = 0;
    /// Why the last uploadPdf() sent its file in one request after the
    /// chunked upload was refused; none otherwise.
    virtual std::optional<QString> lastFallbackReason() const = 0;
};

/// The stand-by without a cloud backend: every upload is refused with a
/// request to set up the cloud; removal does nothing.
class UnavailablePodUploadService final : public PodUploadService {
public:
    QFuture<QString> uploadPdf(const QByteArray& bytes, CancelCheck cancelled, const QString& name,
                               ProgressCallback onProgress, const QString& projectId) override;
    QFuture<void> remove(const QString& projectId, const QStringList& names) override;
    std::optional<QString> lastFallbackReason() const override { return std::nullopt; }
    bool isAvailable() const override { return false; }

    /// "Zum Drucken müssen die PDFs in die Cloud hochgeladen werden. …"
    static QString cloudSetupMessage();
};

struct PodUploadRun;

/// The upload into the storage bucket "book-images": files up to 6 MiB in
/// one request, larger ones through the resumable protocol tus 1.0.0 in
/// 6 MiB chunks sent straight out of the caller's buffer. A chunk that
/// fails is retried up to three times at the same position; every request
/// counts as a lost connection after 60 s without a byte moving.
class SupabasePodUploadService final : public PodUploadService {
public:
    using HttpFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;

    /// Largest file sent in one request, and the size of one chunk.
    static constexpr qint64 kSingleRequestLimit = 6'291'456;
    static constexpr qint64 kChunkSize = 6'291'456;
    /// Retries at one position; the next failure ends the upload.
    static constexpr int kRetries = 3;
    /// A request with no bytes moving for this long counts as a lost connection.
    static constexpr std::chrono::milliseconds kStallTimeout{60'000};

    /// `makeHttp` null takes a plain network manager (one per chunked
    /// upload); `timers` null the system timers (retry waits, stall bound).
    explicit SupabasePodUploadService(std::shared_ptr<BackendClient> backend, HttpFactory makeHttp = {},
                                      TimerSource* timers = nullptr);
    ~SupabasePodUploadService() override;

    QFuture<QString> uploadPdf(const QByteArray& bytes, CancelCheck cancelled, const QString& name,
                               ProgressCallback onProgress, const QString& projectId) override;
    QFuture<void> remove(const QString& projectId, const QStringList& names) override;
    std::optional<QString> lastFallbackReason() const override { return m_lastFallbackReason; }
    bool isAvailable() const override;

    /// "Nicht angemeldet – bitte zuerst in der Cloud anmelden."
    static QString signedOutMessage();

private:
    friend struct PodUploadRun;

    std::shared_ptr<BackendClient> m_backend;
    std::optional<QString> m_lastFallbackReason;
    HttpFactory m_makeHttp;
    TimerSource* m_timers;
    /// Cleared when the service goes, so that a run still in flight stops
    /// touching it.
    std::shared_ptr<SupabasePodUploadService*> m_self;
};

/// The one upload service of the run: over the backend client when there
/// is one, else the stand-by.
std::unique_ptr<PodUploadService> makePodUploadService(std::shared_ptr<BackendClient> backend,
                                                       SupabasePodUploadService::HttpFactory makeHttp = {});
