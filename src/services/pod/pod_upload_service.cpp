#include "services/pod/pod_upload_service.h"

#include "services/pod/pod_models.h"
#include "services/pod/pod_service.h"
#include "services/sync/backend_client.h"
#include "utils/timer_source.h"

#include <QNetworkAccessManager>

QString PodUploadCancelled::message() { return QStringLiteral("Upload abgebrochen"); }

const char* PodUploadCancelled::what() const noexcept { return "Upload abgebrochen"; }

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

QFuture<QString> SupabasePodUploadService::uploadPdf(const QByteArray&, CancelCheck, const QString&,
                                                     ProgressCallback, const QString&)
{
    m_lastFallbackReason.reset();
    return podservice::failed<QString>(PodException(signedOutMessage()));
}

QFuture<void> SupabasePodUploadService::remove(const QString&, const QStringList&)
{
    return QtFuture::makeReadyFuture();
}

std::unique_ptr<PodUploadService> makePodUploadService(std::shared_ptr<BackendClient> backend,
                                                       SupabasePodUploadService::HttpFactory makeHttp)
{
    if (!backend)
        return std::make_unique<UnavailablePodUploadService>();
    return std::make_unique<SupabasePodUploadService>(std::move(backend), std::move(makeHttp));
}
