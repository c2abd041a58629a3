#pragma once

#include "services/pdf/pdf_interior_build.h"

/// Drawing the cover element grid and the cover pages.
namespace coverlayout {

/// "left" → start, "right" → end, anything else centre.
pdf::Align columnAlignOf(const QString& align);

/// The element groups placed on the 5 × 5 grid inside the area reduced by
/// `inset`, clipped to it; each group in its own box, dark behind it when
/// `scrim` is above 0.
pdf::NodePtr gridOverlay(const PrintBuild& build, const CoverCellMap& cells, const QString& align, double inset,
                         double scrim);

/// The front cover as one page of the format's size without margins.
pdf::PageSpec coverPage(PrintBuild& build, const Project& project, const PdfFileForName& fileForName,
                        const pdfgeom::PdfPageFormat& format, const QString& publisherName);
pdf::PageSpec backCoverPage(PrintBuild& build, const Project& project, const PdfFileForName& fileForName,
                            const pdfgeom::PdfPageFormat& format, const QString& publisherName);

} // namespace coverlayout
