#pragma once

#include "records/tables.h"
#include "services/pdf/pdf_export_options.h"

#include <QList>
#include <QString>

/// A file a book names that is not there when an export starts: the export
/// leaves a placeholder or drops the part, and says so before it writes.
struct MissingExportFile {
    /// The stored file name.
    QString name;
    /// What it is for: "Bild der Szene 3 „Am See“", "Cover", "Aufnahme der Szene 3".
    QString use;
    bool operator==(const MissingExportFile&) const = default;
};

/// What an export takes from the book's folder.
struct ExportFileNeeds {
    /// Scene pictures and the pictures of the cover and special pages.
    bool pictures = true;
    /// The scenes' narration recordings.
    bool recordings = false;
};

/// Every file of `scenes` (in order, visible ones) and of the book that is
/// named but not found through `fileForName`, scenes first.
QList<MissingExportFile> missingExportFiles(const Project& project, const QList<Scene>& scenes,
                                            const PdfFileForName& fileForName, ExportFileNeeds needs);
/// "Bild der Szene 3 „Am See“ fehlt: scene_3.jpg"
QString missingExportFileLine(const MissingExportFile& file);
