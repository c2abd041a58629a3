/*
 * Opens the print preview of a book's source story. sourceStoryPreviewParams() bundles the fixed
 * settings with a callback that renders the PDF, and openSourceStoryPdf() hands them to the
 * preview. The callback may run repeatedly and holds the book only weakly.
 */
#include "screens/pdf_preview/source_story_pdf.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "services/pdf/pdf_fonts.h"
#include "services/pdf/working_docs/source_story_pdf_service.h"
#include "widgets/widget_texts.h"

#include <QPromise>

#include <memory>

QString sourceStoryFileName(const QString& bookTitle)
{
    QString base = bookTitle;
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        base.replace(c, QLatin1Char('_'));
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Buch");
    return uiTexts(nullptr).bookPropsSourceStoryPdfFile(base);
}

PdfPreviewParams sourceStoryPreviewParams(BookEditorProvider& editor, const QString& text)
{
    PdfPreviewParams params;
    params.provider = &editor;
    params.title = QStringLiteral("Geschichte");
    params.fileName = sourceStoryFileName(editor.project().title);
    params.prefsPrefix = QStringLiteral("pdfPreview");
    params.flattenOnExport = false;
    params.hasBackCover = false;
    params.allowWrapCover = false;
    params.documentLayoutOptions = false;
    // The editor must be owned by a shared_ptr, otherwise this is empty and each build reports the
    // book as closed.
    const std::weak_ptr<BookEditorProvider> book = editor.weak_from_this();
    params.documentBuilder = [book, text](const PreviewLayout&) -> QFuture<QByteArray> {
        const std::shared_ptr<BookEditorProvider> open = book.lock();
        if (!open) {
            QPromise<QByteArray> failed;
            // An already finished future that carries the exception, so the preview handles it
            // like any failed build.
            failed.start();
            failed.setException(std::make_exception_ptr(pdf::PdfError(uiTexts(nullptr).pdfPreviewBookClosedSentence().toStdString())));
            failed.finish();
            return failed.future();
        }
        // Author and title as they are at the moment of each build.
        return SourceStoryPdfService().buildPdf(open->project().author, open->project().title, text);
    };
    return params;
}

void openSourceStoryPdf(QWidget* context, BookEditorProvider& editor, const QString& text, const PdfPreviewDeps& deps)
{
    if (context)
        openPdfPreview(context, sourceStoryPreviewParams(editor, text), deps);
}
