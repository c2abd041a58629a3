/*
 * Starts picture jobs for a book from the user interface and reports how they ended as short
 * messages. Enlarging asks for confirmation first, then runs `upscaleAsset`; an aspect change
 * builds its prompt and goes through `runEdit`. The jobs finish later, so their handlers run in
 * the application object's thread and check through a guarded pointer whether the widget still
 * exists before showing anything.
 */
#include "widgets/upscale_asset_action.h"
#include "providers/book_editor/book_covers_controller.h"

#include "models/enum_names.h"
#include "providers/book_editor/book_print_controller.h"
#include "services/print_upscaler.h"
#include "services/prompts/prompt_builder.h"
#include "widgets/dialog_answer.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_texts.h"

#include <QApplication>

namespace coveraction {

PageSizeMm pageSizeOf(const Project& project)
{
    return sizeMm(enumFromName<PdfFormat>(project.pageFormat), project.customWidthMm, project.customHeightMm);
}

QFuture<void> runEdit(QPointer<QWidget> context, std::weak_ptr<BookEditorProvider> book, const QString& slot,
                      const QString& prompt, const AssetEditOptions& options, bool withRetry)
{
    // The book is held only while the edit is being started. The handlers below capture the weak
    // pointer, so a waiting retry does not keep a closed book alive.
    const std::shared_ptr<BookEditorProvider> b = book.lock();
    if (!b || !context)
        return QtFuture::makeReadyFuture();
    // Any slot other than "cover" is treated as the back cover.
    QFuture<void> edit = slot == QLatin1String("cover") ? b->covers().editCover(prompt, options) : b->covers().editBackCover(prompt, options);
    // Handling the failure here means the returned future ends normally, even when the widget is
    // gone and no message appears.
    return edit.onFailed(qApp, [context, book, slot, prompt, options, withRetry] {
        const std::exception_ptr error = std::current_exception();
        if (!context)
            return;
        std::function<void()> retry;
        // The retry passes `true` again, so a repeated failure offers another one.
        if (withRetry)
            retry = [context, book, slot, prompt, options] { runEdit(context, book, slot, prompt, options, true); };
        showErrorSnackBar(context, error, retry);
    });
}

} // namespace coveraction

namespace {

// The enlargement once it was confirmed.
QFuture<void> upscaleAsset(QWidget* context, BookEditorProvider& book, const QString& slot)
{
    QPointer<QWidget> guard(context);
    const PageSizeMm page = coveraction::pageSizeOf(book.project());
    return book.print().upscaleAssetImage(slot, page.width, page.height)
        .then(qApp,
              [guard](const std::optional<UpscaleResult>& result) {
                  // No result means there was nothing to enlarge, which passes without a message.
                  if (!guard || !result)
                      return;
                  const AppLocalizations& l = uiTexts(guard);
                  // A result that was not upscaled means the picture was already sharp enough,
                  // which is reported as information and not as a failure.
                  if (result->upscaled)
                      showSnack(guard, l.imgUpscaleDone(result->width, result->height), SnackKind::success);
                  else
                      showSnack(guard, l.assetUpscaleAlreadySharp(), SnackKind::info);
              })
        .onFailed(qApp, [guard] {
            const std::exception_ptr error = std::current_exception();
            if (guard)
                showErrorSnackBar(guard, error);
        });
}

} // namespace

QFuture<void> confirmAndUpscaleAsset(QWidget* context, BookEditorProvider& book, const QString& slot,
                                     LayoutPrefs* prefs)
{
    const AppLocalizations& t = uiTexts(context);
    ConfirmOptions options;
    options.confirmLabel = t.assetUpscaleConfirm();
    options.destructive = false;
    options.dontAskAgainKey = QStringLiteral("upscaleImage");
    // Keeps the book alive while the question is open and until the job is started. The book must
    // be owned by a shared pointer, or this call throws.
    auto held = book.shared_from_this();
    return afterAnswer(confirmLater(context, prefs, t.assetUpscaleMessage(), t.assetUpscaleTitle(), options), context,
                       [context, held, slot](bool yes) {
                           return yes ? upscaleAsset(context, *held, slot) : QtFuture::makeReadyFuture();
                       });
}

QFuture<void> reformatAssetAspect(QWidget* context, BookEditorProvider& book, const QString& slot, int widthPart,
                                  int heightPart, const AiAccess* access)
{
    if (!ensureAiAllowed(context, access))
        return QtFuture::makeReadyFuture();
    const PromptBuilder* builder = book.promptBuilder();
    AssetEditOptions options;
    options.size = apiSizeString(widthPart, heightPart);
    // Only the aspect is meant to change, so the edit is asked to keep the source resolution.
    options.preserveSourceResolution = true;
    const QString prompt = builder ? builder->aspectChangePrompt(widthPart, heightPart) : QString();
    return coveraction::runEdit(QPointer<QWidget>(context), book.weak_from_this(), slot, prompt, options, false);
}
