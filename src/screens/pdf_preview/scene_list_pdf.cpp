/*
 * Turns the open book into a scene list document and feeds it to the PDF preview. The opening
 * function derives preview parameters whose document builder first flushes pending saves, then
 * takes a snapshot of the book and hands it to the PDF service. Both waits are chained on the
 * application object's thread, and one shared promise carries either the finished bytes or an
 * error back to the preview. The builder holds the book only weakly, so a book closed in the
 * meantime ends in an error.
 */
#include "screens/pdf_preview/scene_list_pdf.h"

#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "services/pdf/pdf_fonts.h"
#include "widgets/widget_texts.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>

SceneListPdfInput sceneListInputOf(BookEditorProvider& book, const SceneListOptions& options, bool hyphenate)
{
    SceneListPdfInput in;
    in.title = book.project().title;
    in.author = book.project().author;
    for (const Scene& s : book.scenes())
        in.scenes.append(s);
    in.coverImage = book.covers().coverImage();
    in.backCoverImage = book.covers().backCoverImage();
    in.compact = options.compact;
    in.withIdea = options.includeImageIdeas;
    in.hyphenate = hyphenate;
    // The lookup keeps a plain pointer, so the book must still exist whenever the lambda is
    // called.
    BookEditorProvider* b = &book;
    // Used only while the build reads its files, on this thread.
    in.sceneImageOf = [b](const Scene& scene) { return b->sceneImage(scene); };
    return in;
}

std::function<QFuture<QByteArray>()> sceneListBuilderFor(BookEditorProvider& book, const SceneListPdfRequest& request)
{
    const std::weak_ptr<BookEditorProvider> weak = book.weak_from_this();
    // Copied by value because the builder can run long after the request is gone.
    const SceneListOptions options = request.options;
    const bool hyphenate = request.german;
    return [weak, options, hyphenate]() -> QFuture<QByteArray> {
        // Shared because QPromise cannot be copied, while both continuations and the failure
        // helper need it.
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        const auto fail = [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        };
        const std::shared_ptr<BookEditorProvider> open = weak.lock();
        if (!open) {
            fail(std::make_exception_ptr(pdf::PdfError(uiTexts(nullptr).pdfPreviewBookClosedSentence().toStdString())));
            return promise->future();
        }
        open->saving().flushPendingSaves().then(qApp, [weak, options, hyphenate, promise, fail](QFuture<void> saved) {
            try {
                // Rethrows a save error here; taking the future as the parameter lets this step
                // run after a failed save too.
                saved.waitForFinished();
            } catch (...) {
                // A failed save leaves the edits in memory; the list shows them all the same.
            }
            // Locked again because the book may have closed while the save was running.
            const std::shared_ptr<BookEditorProvider> book = weak.lock();
            if (!book)
                return fail(std::make_exception_ptr(pdf::PdfError(uiTexts(nullptr).pdfPreviewBookClosedSentence().toStdString())));
            SceneListPdfService().buildPdf(sceneListInputOf(*book, options, hyphenate))
                .then(qApp, [promise, fail](QFuture<QByteArray> built) {
                    try {
                        // A failed build throws from result(), so its error reaches the preview
                        // through the same promise.
                        promise->addResult(built.result());
                        promise->finish();
                    } catch (...) {
                        fail(std::current_exception());
                    }
                });
        });
        return promise->future();
    };
}

PdfPreviewParams sceneListPreviewParams(BookEditorProvider& book, const SceneListPdfRequest& request)
{
    PdfPreviewParams params;
    params.provider = &book;
    params.title = request.title;
    params.fileName = request.fileName;
    params.prefsPrefix = QStringLiteral("pdfPreview");
    params.flattenOnExport = false;
    const std::function<QFuture<QByteArray>()> build = sceneListBuilderFor(book, request);
    // The layout is ignored; each call saves and reads the book afresh.
    params.documentBuilder = [build](const PreviewLayout&) { return build(); };
    return params;
}

void openSceneListPdf(QWidget* context, BookEditorProvider& book, const SceneListPdfRequest& request,
                      const PdfPreviewDeps& deps)
{
    if (context)
        openPdfPreview(context, sceneListPreviewParams(book, request), deps);
}
