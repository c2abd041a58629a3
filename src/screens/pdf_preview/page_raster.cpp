/*
 * Turns PDF bytes into PNG pages on a worker task, since rendering would otherwise block the
 * caller. The document is loaded, each page goes through renderPdfPage in order, and progress is
 * posted back as a queued call. An unreadable document or a failed page throws inside the task, so
 * no partial list is returned.
 */
#include "screens/pdf_preview/page_raster.h"

#include "utils/worker_task.h"
#include "widgets/widget_texts.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPdfDocument>
#include <QPointer>

#include <stdexcept>

QImage renderPdfPage(QPdfDocument& doc, int index, double dpi)
{
    // PDF points are 1/72 inch, so 595 points at 144 dpi give 1190 pixels; a side never drops
    // below 1.
    const QSizeF points = doc.pagePointSize(index);
    const QSize pixels(std::max(1, qRound(points.width() * dpi / 72.0)),
                       std::max(1, qRound(points.height() * dpi / 72.0)));
    QImage image = doc.render(index, pixels);
    if (image.isNull())
        throw UserError(uiTexts(nullptr).pdfPreviewPageRenderFailed());
    return image;
}

QFuture<QList<PreviewPage>> rasterPdfPages(const QByteArray& pdf, double dpi, std::function<void(int done)> onPage)
{
    QObject* home = QCoreApplication::instance();
    // Without the application thread as caller the receiver stays null and onPage is not called.
    QPointer<QObject> receiver(QThread::currentThread() == home->thread() ? home : nullptr);
    return runWorkerTask([pdf, dpi, onPage, receiver]() -> QList<PreviewPage> {
        // Declared before the document, which reads from the buffer while rendering.
        QByteArray bytes = pdf;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        if (doc.status() != QPdfDocument::Status::Ready)
            throw UserError(uiTexts(nullptr).pdfPreviewPdfUnreadable());
        QList<PreviewPage> pages;
        const int count = doc.pageCount();
        for (int i = 0; i < count; ++i) {
            const QImage image = renderPdfPage(doc, i, dpi);
            QByteArray png;
            QBuffer out(&png);
            out.open(QIODevice::WriteOnly);
            image.save(&out, "PNG");
            pages.push_back(PreviewPage{png, double(image.width()) / std::max(1, image.height())});
            if (onPage && receiver) {
                const int done = i + 1;
                QMetaObject::invokeMethod(receiver, [onPage, done] { onPage(done); }, Qt::QueuedConnection);
            }
        }
        return pages;
    });
}
