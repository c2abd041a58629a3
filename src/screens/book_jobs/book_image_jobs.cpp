/*
 * Runs the long picture jobs of a book as coroutines: writing alt texts, redrawing in the book's
 * style, rendering for print, upscaling, converting PNG to JPG and adding up the image size. The
 * public functions at the end wrap the widget and the book in guarded pointers, because either can
 * be deleted while a job is suspended. A typical job checks whether there is work, asks for
 * confirmation, awaits one of the book's controllers and reports the outcome as a snack bar
 * message. After an await, a job has to test the guarded pointers again before it dereferences
 * them.
 */
#include "screens/book_jobs/book_image_jobs.h"

#include "l10n/app_localizations.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_tray_controller.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "screens/epub_export/print_render_dialog.h"
#include "utils/storage_paths.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>

namespace {

// Handles the scenes one after another, saving each text before the next is requested, so a
// cancelled or failed run keeps what was already written. With five scenes and a cancel during the
// third, the third is still completed and the closing message reports 3.
FutureTask<void> altTextsJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book, BookImageJobServices s)
{
    const AppLocalizations& t = uiTexts(view);
    // The scenes are copied, not referenced, since the book's own list may change while the loop
    // is suspended.
    std::vector<Scene> scenes;
    for (const Scene& scene : book->scenes())
        if (book->sceneImage(scene))
            scenes.push_back(scene);
    if (scenes.empty()) {
        showSnack(view, t.bookJobsNoSceneImages(), SnackKind::error);
        co_return;
    }
    const int count = static_cast<int>(scenes.size());
    ConfirmOptions options;
    options.confirmLabel = t.bookFrameSheetAltTexts();
    options.destructive = false;
    if (!co_await askJobConfirm(s.confirm, view, t.bookEditorAltTextMessage(count), t.bookFrameSheetAltTexts(),
                                options)
        || !view)
        co_return;
    JobProgress progress;
    progress.open(t.bookFrameSheetAltTexts(), t.altTextRunning(0, count), view);
    int written = 0;
    std::exception_ptr error;
    // Cancelling is only noticed here, between two scenes; a request already under way is awaited
    // to its end. The book is tested here too, because the condition after the confirmation only
    // covers the view.
    for (int i = 0; i < count && book && !progress.cancelRequested(); ++i) {
        progress.setStatus(t.altTextRunning(i + 1, count));
        const Scene& scene = scenes[static_cast<std::size_t>(i)];
        // The path is looked up afresh because the picture may have gone since the list was
        // collected. Such a scene is skipped and not counted, as is one whose file cannot be
        // opened.
        const std::optional<QString> path = book->sceneImage(scene);
        if (!path)
            continue;
        try {
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QString text = co_await awaitFuture(view, s.host->altText(bytes, book->details().bookLanguage()));
            // The book may have been deleted during the request, and the next line would
            // dereference it.
            if (!book)
                break;
            co_await awaitFuture(view, book->texts().setSceneAltText(scene.id, text));
            ++written;
        } catch (...) {
            // The first exception ends the run; it is kept so that the progress display is closed
            // before the error is shown.
            error = std::current_exception();
            break;
        }
    }
    // Cancel, a vanished book, an exception and a normal end all leave the loop towards this call,
    // so the progress display is closed in each case.
    progress.finish();
    if (error)
        showJobError(view, error);
    else if (view)
        showSnack(view, t.altTextDone(written), SnackKind::success);
}

// Errors arrive in two ways: an exception from the awaited run itself, and an error the batch
// stored, which is fetched afterwards.
FutureTask<void> restyleJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book, BookImageJobServices s)
{
    const AppLocalizations& t = uiTexts(view);
    if (!s.host->aiAvailable()) {
        showSnack(view, t.aiNeedsApiKey());
        co_return;
    }
    const int count = book->tray().regenerableSceneCount();
    if (count == 0) {
        showSnack(view, t.bookJobsNoRegenerable());
        co_return;
    }
    ConfirmOptions options;
    options.confirmLabel = t.bookJobsRestyleConfirm();
    options.destructive = false;
    if (!co_await askJobConfirm(s.confirm, view, t.bookEditorRestyleMessage(count, approxCostLabel(s.usage, count)),
                                t.bookJobsRestyleTitle(), options)
        || !view || !book)
        co_return;
    int made = 0;
    std::exception_ptr failure;
    try {
        made = co_await awaitFuture(view, book->sets().regenerateAllInStyle());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        showErrorSnackBar(view, failure);
        co_return;
    }
    if (!book)
        co_return;
    const std::exception_ptr error = book->imageJobs().takeLastBatchError();
    // A partial success counts as success: with 3 pictures made and a stored error, the message
    // reports 3. The error is shown only when nothing was made; zero without an error reports 0.
    if (made > 0 || !error)
        showSnack(view, t.bookEditorImagesRecreated(made));
    else
        showErrorSnackBar(view, error);
}

FutureTask<void> printQualityJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book, BookImageJobServices s)
{
    const AppLocalizations& t = uiTexts(view);
    // Refuses to start while a picture batch is registered, before any planning is done.
    if (book->imageJobs().batchTotal() >= 1) {
        showSnack(view, t.bookJobsBatchRunning());
        co_return;
    }
    const std::optional<PrintRenderPlan> planned = co_await jobStepOrError(view, book->print().planPrintRender());
    if (!planned || !view || !book)
        co_return;
    // Refers into `planned`, which lives in the coroutine frame and so stays valid across the
    // confirmation below.
    const PrintRenderPlan& plan = *planned;
    const int n = static_cast<int>(plan.items.size());
    if (n == 0) {
        showSnack(view, t.bookEditorPrintRenderNothing(plan.alreadyOk));
        co_return;
    }
    // The estimate grows linearly with the number of pictures: 12 planned items pass about 1.2 to
    // the formatter.
    const QString price = formatAiPrice(s.usage, n * 0.1);
    ConfirmOptions options;
    options.confirmLabel = t.bookJobsPrintRenderConfirm();
    options.destructive = false;
    if (!co_await askJobConfirm(s.confirm, view,
                                t.bookEditorPrintRenderConfirm(n, plan.alreadyOk, plan.missing, printRenderMinutes(n), price),
                                t.bookJobsPrintRenderTitle(), options)
        || !view || !book)
        co_return;
    // The run goes first, then its dialog, which stays open with the result.
    QFuture<PrintRenderReport> running = book->print().runPrintRender(plan);
    showPrintRenderDialog(view, *book);
    // The result is not used here; awaiting it keeps this job's future unfinished until the run
    // has ended.
    co_await jobStepOrError(view, running);
}

FutureTask<void> upscaleJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book, BookImageJobServices s)
{
    const AppLocalizations& t = uiTexts(view);
    ConfirmOptions options;
    options.confirmLabel = t.sceneLbUpscaleConfirm();
    options.destructive = false;
    options.dontAskAgainKey = QStringLiteral("upscaleLowResImages");
    if (!co_await askJobConfirm(s.confirm, view, t.bookJobsUpscaleMessage(), t.sceneLbUpscaleTitle(), options)
        || !view || !book)
        co_return;
    // The project is read only up to the next await; the page size is copied out of it first, so
    // nothing refers into the book while suspended.
    const Project& project = book->project();
    const PageSizeMm size =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    const std::optional<int> upscaled = co_await jobStepOrError(view, book->print().upscaleAllSceneImages(size.width, size.height));
    // No value means the step gave no result and the job ends without a message of its own; a
    // value of 0 means it ran but found nothing to upscale.
    if (!upscaled || !view)
        co_return;
    if (*upscaled == 0)
        showSnack(view, t.bookJobsUpscaleNothing());
    else
        showSnack(view, t.bookJobsUpscaleDone(*upscaled), SnackKind::success);
}

FutureTask<void> jpgJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book, BookImageJobServices s)
{
    const AppLocalizations& t = uiTexts(view);
    ConfirmOptions options;
    options.confirmLabel = t.bookJobsJpgConfirm();
    options.destructive = true;
    if (!co_await askJobConfirm(s.confirm, view, t.bookJobsJpgMessage(), t.bookJobsJpgTitle(), options) || !view
        || !book)
        co_return;
    showSnack(view, t.bookJobsJpgRunning());
    // Copied before the first await so that the cloud removal below does not need the book any
    // more.
    const QString bookId = book->project().id;
    BookPrintController::JpgConversion result;
    std::exception_ptr error;
    try {
        result = co_await awaitFuture(view, book->print().convertAllPngVersionsToJpg());
        // Cloud copies are removed only after the conversion has returned the replaced file names.
        // An exception from either step leads to the error message, even if the conversion itself
        // had finished.
        if (!result.oldFileNames.isEmpty())
            co_await awaitFuture(view, s.host->removeCloudImages(bookId, result.oldFileNames));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        showJobError(view, error);
        co_return;
    }
    if (result.converted > 0)
        showSnack(view, t.bookEditorConvertJpgDone(result.converted, formatMegabytes(result.bytesSaved)),
                  SnackKind::success);
    else
        showSnack(view, t.bookJobsJpgNothing());
}

// Changes nothing and therefore asks nothing; it needs only the number format from the services.
FutureTask<void> imageSizeJob(QPointer<QWidget> view, QPointer<BookEditorProvider> book, bool germanNumbers)
{
    const std::optional<qint64> bytes = co_await jobStepOrError(view, book->tray().totalImageBytes());
    if (bytes && view)
        showSnack(view, uiTexts(view).bookEditorImageSizeSnack(formatImageSize(*bytes, germanNumbers)));
}

} // namespace

QFuture<void> generateBookAltTexts(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    // The services are copied into the coroutine, so the caller's object may go once this returns;
    // what `host` points to is not copied with it.
    return altTextsJob(context, &book, s);
}

QFuture<void> regenerateBookInStyle(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    return restyleJob(context, &book, s);
}

QFuture<void> renderBookPrintQuality(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    return printQualityJob(context, &book, s);
}

QFuture<void> upscaleBookImages(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    return upscaleJob(context, &book, s);
}

QFuture<void> convertBookPngToJpg(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    return jpgJob(context, &book, s);
}

QFuture<void> showBookImageSize(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    return imageSizeJob(context, &book, s.germanNumbers);
}
