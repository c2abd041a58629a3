#include "screens/pdf_preview/source_story_pdf.h"

#include "l10n/app_localizations.h"
#include "providers/book_editor/book_editor_provider.h"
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

void openSourceStoryPdf(QWidget* context, BookEditorProvider& editor, const QString& text)
{
    // Shown in the PDF preview once that screen is part of the program.
    (void)context;
    (void)editor;
    (void)text;
}
