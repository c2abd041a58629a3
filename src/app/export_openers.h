#pragma once

class AppContext;

/// Sets the book editor's export entries (the export hub, the ZIP archive
/// and the export consent) and the book menu entries that exist in this
/// program (saved versions, the wizard in edit mode), over the program's
/// services. Entries whose screens are not built stay empty.
void installExportOpeners(AppContext& context);
