#include "services/pdf/pdf_export_service.h"

#include "services/pdf/pdf_build_context.h"
#include "services/pdf/pdf_cover.h"
#include "services/pdf/pdf_interior.h"
#include "utils/constants_deployment.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

PdfExportSettings PdfExportSettings::defaults()
{
    PdfExportSettings s;
    // Without a website set for the build the back cover leaves its line out.
    s.makerWebsite = deployment::makerWebsite().trimmed();
    return s;
}

PdfExportService::PdfExportService(PdfExportSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_resampler(defaultPrintResampler()),
      m_cache(&PrintImageCache::shared())
{
    // One build thread: builds queue up and run in the order they were asked for.
    m_buildThread.setMaxThreadCount(1);
    m_buildThread.setExpiryTimeout(-1);
}

PdfExportService::~PdfExportService() { m_buildThread.waitForDone(); }

void PdfExportService::setImagePreparation(PrintResampler resampler, PrintImageCache* cache)
{
    m_resampler = resampler ? std::move(resampler) : defaultPrintResampler();
    m_cache = cache ? cache : &PrintImageCache::shared();
}

QFuture<QByteArray> PdfExportService::enqueue(std::function<QByteArray()> work)
{
    return QtConcurrent::run(&m_buildThread, std::move(work));
}

PdfProgressCallback PdfExportService::onOwnThread(PdfProgressCallback callback)
{
    if (!callback)
        return {};
    QPointer<PdfExportService> self(this);
    return [self, callback](const PdfBuildProgress& progress) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [callback, progress] { callback(progress); }, Qt::QueuedConnection);
    };
}

QFuture<QByteArray> PdfExportService::buildPdf(PdfBuildArgs args, PdfBuildOptions options)
{
    PdfBuildContext context{m_settings, m_resampler, m_cache, onOwnThread(options.onProgress)};
    options.onProgress = {};
    return enqueue([args = std::move(args), options = std::move(options), context = std::move(context)] {
        return writeInteriorPdf(args, options, context);
    });
}

QFuture<QByteArray> PdfExportService::buildCoverPdf(PdfCoverOptions options)
{
    PdfBuildContext context{m_settings, m_resampler, m_cache, {}};
    return enqueue([options = std::move(options), context = std::move(context)] {
        return writeCoverPdf(options, context);
    });
}

QFuture<QByteArray> PdfExportService::buildWrapCoverPdf(PdfWrapCoverOptions options)
{
    PdfBuildContext context{m_settings, m_resampler, m_cache, {}};
    return enqueue([options = std::move(options), context = std::move(context)] {
        return writeWrapCoverPdf(options, context);
    });
}
