/*
 * Queues PDF builds on a single worker thread and returns a future for each. A build works from a
 * context that carries the settings, resampler, image cache and callbacks, and the writer
 * functions do the actual work. Callbacks given by the caller are wrapped so that they return to
 * the service's thread through its event loop, which must therefore be running for them to arrive.
 */
#include "services/pdf/pdf_export_service.h"

#include "services/pdf/pdf_build_context.h"
#include "services/pdf/pdf_cover.h"
#include "services/pdf/pdf_interior.h"
#include "utils/constants_deployment.h"
#include "utils/worker_task.h"

#include <QLocale>
#include <QPointer>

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
    // A negative timeout keeps the worker thread alive between builds.
    m_buildThread.setExpiryTimeout(-1);
}

// Blocks until all queued work is done, because findTextCuts reads the members from the build
// thread.
PdfExportService::~PdfExportService() { m_buildThread.waitForDone(); }

// A null argument brings back the default. The cache is held as a bare pointer and not owned, so
// it must outlive every build that uses it.
void PdfExportService::setImagePreparation(PrintResampler resampler, PrintImageCache* cache)
{
    m_resampler = resampler ? std::move(resampler) : defaultPrintResampler();
    m_cache = cache ? cache : &PrintImageCache::shared();
}

QFuture<QByteArray> PdfExportService::enqueue(std::function<QByteArray()> work)
{
    return runWorkerTask(&m_buildThread, std::move(work));
}

// An empty callback stays empty, so a build can tell that nobody listens. The value is copied into
// the queued call because the worker goes on without waiting for it.
template <class T>
std::function<void(const T&)> PdfExportService::onOwnThread(std::function<void(const T&)> callback)
{
    if (!callback)
        return {};
    QPointer<PdfExportService> self(this);
    return [self, callback](const T& value) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [callback, value] { callback(value); }, Qt::QueuedConnection);
    };
}

QFuture<QByteArray> PdfExportService::buildPdf(PdfBuildArgs args, PdfBuildOptions options)
{
    PdfBuildContext context{m_settings, m_resampler, m_cache, onOwnThread(options.onProgress),
                            onOwnThread(options.onTextCuts)};
    // The context now holds the wrapped callbacks; clearing the originals keeps them from being
    // called directly on the build thread.
    options.onProgress = {};
    options.onTextCuts = {};
    return enqueue([args = std::move(args), options = std::move(options), context = std::move(context)] {
        return writeInteriorPdf(args, options, context);
    });
}

// Runs the normal interior writer in measuring mode and drops the bytes it returns, so the line
// breaks come from the same code as in print.
QFuture<QList<PdfTextCut>> PdfExportService::findTextCuts(PdfBuildArgs args, PdfBuildOptions options)
{
    options.onProgress = {};
    options.onTextCuts = {};
    return runWorkerTask(&m_buildThread, [this, args = std::move(args), options = std::move(options)] {
        QList<PdfTextCut> cuts;
        // This callback writes straight into the local list on the build thread; a queued one
        // would run only after the list had been returned.
        PdfBuildContext context{m_settings, m_resampler, m_cache, {}, [&cuts](const QList<PdfTextCut>& found) {
                                    cuts = found;
                                }};
        context.measureOnly = true;
        writeInteriorPdf(args, options, context);
        return cuts;
    });
}

QString pdfTextCutMessage(const PdfTextCut& cut)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // With no printed number the document page is named: pageNumber 0 and pdfPage 14 give "Seite
    // 14". Of 1006 characters with 474 shown, 532 are reported, and the German locale writes the
    // total as 1.006.
    const int page = cut.pageNumber > 0 ? cut.pageNumber : cut.pdfPage;
    return QStringLiteral("Seite %1: %2 von %3 Zeichen passen nicht auf die Seite.")
        .arg(page)
        .arg(german.toString(cut.leftOutChars()), german.toString(cut.totalChars));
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

#include "moc_pdf_export_service.cpp"
