#pragma once

class AppContext;
struct ExportHubDeps;

/// Connects the PDF previews to the app: the preview's services, the book
/// editor's and the designer's PDF export and scene list, and the export
/// hub's PDF entries.
void installPdfPreviewOpeners(AppContext& context);

/// The export hub's PDF format dialog, previews and scene list.
void addPdfPreviewHubDeps(ExportHubDeps& deps);
