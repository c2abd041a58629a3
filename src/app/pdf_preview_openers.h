#pragma once

#include <memory>

class AppContext;
struct ExportHubDeps;
struct PdfPreviewDeps;

/// Connects the PDF previews to the app: the preview's services, the book
/// editor's and the designer's PDF export and scene list, and the export
/// hub's PDF entries.
void installPdfPreviewOpeners(AppContext& context);

/// The export hub's PDF format dialog, previews and scene list over the
/// program's preview deps.
void addPdfPreviewHubDeps(ExportHubDeps& deps, std::shared_ptr<const PdfPreviewDeps> preview);
