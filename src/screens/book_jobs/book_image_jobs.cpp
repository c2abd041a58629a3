#include "screens/book_jobs/book_image_jobs.h"

#include "l10n/app_localizations.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/editor_common/book_editor_helpers.h"
#include "screens/epub_export/print_render_dialog.h"
#include "utils/storage_paths.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>

void generateBookAltTexts(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    QPointer<QWidget> view = context;
    const AppLocalizations& t = uiTexts(context);
    std::vector<Scene> scenes;
    for (const Scene& scene : book.scenes())
        if (book.sceneImage(scene))
            scenes.push_back(scene);
    if (scenes.empty()) {
        showSnack(context, t.bookJobsNoSceneImages(), SnackKind::error);
        return;
    }
    const int count = static_cast<int>(scenes.size());
    ConfirmOptions options;
    options.confirmLabel = t.bookFrameSheetAltTexts();
    options.destructive = false;
    if (!s.confirm(context, t.bookEditorAltTextMessage(count), t.bookFrameSheetAltTexts(), options) || !view)
        return;
    QPointer<BookJobProgressDialog> progress =
        new BookJobProgressDialog(t.bookFrameSheetAltTexts(), t.altTextRunning(0, count), view);
    int written = 0;
    for (int i = 0; i < count && view && !(progress && progress->cancelRequested()); ++i) {
        if (progress)
            progress->setStatus(t.altTextRunning(i + 1, count));
        const Scene& scene = scenes[static_cast<std::size_t>(i)];
        const std::optional<QString> path = book.sceneImage(scene);
        if (!path)
            continue;
        try {
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QString text = waitForJobStep(s.altText(bytes, book.bookLanguage()));
            // The editor (and with it the book state) may have gone meanwhile.
            if (!view)
                break;
            waitForJobStep(book.setSceneAltText(scene.id, text));
            ++written;
        } catch (...) {
            showJobError(view, std::current_exception());
            if (progress)
                progress->finish();
            return;
        }
    }
    if (progress)
        progress->finish();
    if (view)
        showSnack(view, t.altTextDone(written), SnackKind::success);
}

void regenerateBookInStyle(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    QPointer<QWidget> view = context;
    const AppLocalizations& t = uiTexts(context);
    if (!s.aiAvailable || !s.aiAvailable()) {
        showSnack(context, t.aiNeedsApiKey());
        return;
    }
    const int count = book.regenerableSceneCount();
    if (count == 0) {
        showSnack(context, t.bookJobsNoRegenerable());
        return;
    }
    ConfirmOptions options;
    options.confirmLabel = t.bookJobsRestyleConfirm();
    options.destructive = false;
    if (!s.confirm(context, t.bookEditorRestyleMessage(count, approxCostLabel(s.usage, count)), t.bookJobsRestyleTitle(),
                   options)
        || !view)
        return;
    int made = 0;
    try {
        made = waitForJobStep(book.regenerateAllInStyle());
    } catch (...) {
        if (view)
            showErrorSnackBar(view, std::current_exception());
        return;
    }
    if (!view)
        return;
    const std::exception_ptr error = book.takeLastBatchError();
    if (made > 0 || !error)
        showSnack(view, t.bookEditorImagesRecreated(made));
    else
        showErrorSnackBar(view, error);
}

void renderBookPrintQuality(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    QPointer<QWidget> view = context;
    const AppLocalizations& t = uiTexts(context);
    if (book.batchTotal() >= 1) {
        showSnack(context, t.bookJobsBatchRunning());
        return;
    }
    const std::optional<PrintRenderPlan> planned = jobStepOrError(view, book.planPrintRender());
    if (!planned || !view)
        return;
    const PrintRenderPlan& plan = *planned;
    const int n = static_cast<int>(plan.items.size());
    if (n == 0) {
        showSnack(view, t.bookEditorPrintRenderNothing(plan.alreadyOk));
        return;
    }
    const QString price = formatAiPrice(s.usage, n * 0.1);
    ConfirmOptions options;
    options.confirmLabel = t.bookJobsPrintRenderConfirm();
    options.destructive = false;
    if (!s.confirm(view, t.bookEditorPrintRenderConfirm(n, plan.alreadyOk, plan.missing, printRenderMinutes(n), price),
                   t.bookJobsPrintRenderTitle(), options)
        || !view)
        return;
    // The run goes first, then its dialog, which stays open with the result.
    QFuture<PrintRenderReport> running = book.runPrintRender(plan);
    showPrintRenderDialog(view, book);
    jobStepOrError(view, running);
}

void upscaleBookImages(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    QPointer<QWidget> view = context;
    const AppLocalizations& t = uiTexts(context);
    ConfirmOptions options;
    options.confirmLabel = t.sceneLbUpscaleConfirm();
    options.destructive = false;
    options.dontAskAgainKey = QStringLiteral("upscaleLowResImages");
    if (!s.confirm(context, t.bookJobsUpscaleMessage(), t.sceneLbUpscaleTitle(), options) || !view)
        return;
    const Project& project = book.project();
    const PageSizeMm size =
        sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
    const std::optional<int> upscaled = jobStepOrError(view, book.upscaleAllSceneImages(size.width, size.height));
    if (!upscaled || !view)
        return;
    if (*upscaled == 0)
        showSnack(view, t.bookJobsUpscaleNothing());
    else
        showSnack(view, t.bookJobsUpscaleDone(*upscaled), SnackKind::success);
}

void convertBookPngToJpg(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    QPointer<QWidget> view = context;
    const AppLocalizations& t = uiTexts(context);
    ConfirmOptions options;
    options.confirmLabel = t.bookJobsJpgConfirm();
    options.destructive = true;
    if (!s.confirm(context, t.bookJobsJpgMessage(), t.bookJobsJpgTitle(), options) || !view)
        return;
    showSnack(view, t.bookJobsJpgRunning());
    const QString bookId = book.project().id;
    BookEditorProvider::JpgConversion result;
    try {
        result = waitForJobStep(book.convertAllPngVersionsToJpg());
        if (!result.oldFileNames.isEmpty() && s.removeCloudImages)
            waitForJobStep(s.removeCloudImages(bookId, result.oldFileNames));
    } catch (...) {
        showJobError(view, std::current_exception());
        return;
    }
    if (!view)
        return;
    if (result.converted > 0)
        showSnack(view, t.bookEditorConvertJpgDone(result.converted, formatMegabytes(result.bytesSaved)),
                  SnackKind::success);
    else
        showSnack(view, t.bookJobsJpgNothing());
}

void showBookImageSize(QWidget* context, BookEditorProvider& book, const BookImageJobServices& s)
{
    QPointer<QWidget> view = context;
    const std::optional<qint64> bytes = jobStepOrError(view, book.totalImageBytes());
    if (bytes && view)
        showSnack(view, uiTexts(view).bookEditorImageSizeSnack(formatImageSize(*bytes, s.germanNumbers)));
}
