#pragma once

#include <QString>

// Pure rules of the book's tray: no storage, no signals.
namespace trayrules {

/// True when handing the file to the desktop could run code: a launcher
/// (".desktop"), a script or an executable by its name or content type, a
/// file starting with "#!", or a file with an execute bit set.
bool wouldRunCode(const QString& path);

/// True for a stored document name the desktop may be handed: one plain file
/// name (no folder part) ending in .pdf, .doc, .docx, .odt, .rtf or .txt (any case).
bool isOpenableDocumentName(const QString& name);

} // namespace trayrules
