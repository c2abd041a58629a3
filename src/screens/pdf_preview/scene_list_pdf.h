#pragma once

#include "screens/pdf_preview/pdf_preview_requests.h"
#include "screens/pdf_preview/pdf_preview_screen.h"
#include "services/pdf/working_docs/scene_list_pdf_service.h"

#include <QByteArray>
#include <QFuture>
#include <functional>

class BookEditorProvider;
class QWidget;

/// The scene list's input from the open book as it is now: title, author,
/// all scenes (hidden ones included), cover and back-cover files and the
/// scene images through the book's own lookup.
SceneListPdfInput sceneListInputOf(BookEditorProvider& book, const SceneListOptions& options, bool hyphenate);

/// The preview's document builder of the scene list: saves the book's
/// pending edits, then builds the list from the book as it is then.
std::function<QFuture<QByteArray>()> sceneListBuilderFor(BookEditorProvider& book, const SceneListPdfRequest& request);

/// The preview of the scene list: document mode with the request's title
/// and file name, unflattened, built by `sceneListBuilderFor`.
PdfPreviewParams sceneListPreviewParams(BookEditorProvider& book, const SceneListPdfRequest& request);

/// Shows the scene list in the PDF preview in document mode (title, file
/// name and options as the request says); returns when the preview closes.
void openSceneListPdf(QWidget* context, BookEditorProvider& book, const SceneListPdfRequest& request,
                      const PdfPreviewDeps& deps);
