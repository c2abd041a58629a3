#pragma once

#include "widgets/small_dialogs.h"

#include <QString>

/// How the PDF preview of the book opens.
struct PdfPreviewRequest {
    QString paperFormat;
    /// Transparency flattened when the PDF is saved or printed.
    bool flattenOnSave = true;
    QString prefsPrefix = QStringLiteral("pdfPreview");
    bool frontCoverAtStart = false;
    bool backCoverAtEnd = false;
    bool pageNumbers = true;
};

/// How the printable scene list opens in the PDF preview.
struct SceneListPdfRequest {
    QString title;
    /// The file name without extension.
    QString fileName;
    SceneListOptions options;
    bool german = true;
};
