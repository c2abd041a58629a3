#pragma once

#include <QString>

/// What a PDF export covers: the book block, the cover pages only, or both.
enum class PdfExportTarget { interior, cover, both };

/// The answer of the PDF export format dialog; `formatName` is the name of a
/// `PdfFormat` value made from the chosen format and orientation.
struct PdfExportChoice {
    PdfExportTarget target = PdfExportTarget::interior;
    QString formatName;
    bool bleedMarginActive = false;
    /// Margin of the interior pages, mm.
    double bleedMarginMm = 0;
    /// Margin of cover and back cover, mm.
    double coverBleedMarginMm = 0;
    bool operator==(const PdfExportChoice&) const = default;
};
