#pragma once

#include "screens/pdf_preview/pdf_preview_screen.h"

#include <QString>

class BookEditorProvider;
class QWidget;

/// The offered file name of a source story PDF: the book title with
/// < > : " / \ | ? * replaced by "_", trimmed ("Buch" when nothing is left),
/// followed by "-Geschichte".
QString sourceStoryFileName(const QString& bookTitle);

/// The preview of the source story: document mode, title "Geschichte", the
/// offered file name, and a builder that prints `text` with the book's
/// author and title as they are at each build.
PdfPreviewParams sourceStoryPreviewParams(BookEditorProvider& editor, const QString& text);

/// Prints `text` (the story as it stands in the caller's field, saved or
/// not) as the working document "Ursprungsgeschichte" and shows it in the
/// PDF preview in document mode; returns when the preview is closed.
void openSourceStoryPdf(QWidget* context, BookEditorProvider& editor, const QString& text, const PdfPreviewDeps& deps);
