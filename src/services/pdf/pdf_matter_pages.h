#pragma once

#include "services/pdf/pdf_interior_build.h"

/// The pages built from the book's settings: dedication, special image page,
/// imprint with the wordmark, about the author and the publisher programme.
namespace matterpages {

pdf::PageSpec dedicationPage(const PrintBuild& build, const Project& project, const pdfgeom::PdfPageFormat& format,
                             const std::optional<QByteArray>& symbolJpeg);
pdf::PageSpec specialImagePage(const PrintBuild& build, const pdf::ImageRef& image,
                               const pdfgeom::PdfPageFormat& format);
pdf::PageSpec imprintPage(const PrintBuild& build, const Project& project, const ImprintInfo& imprint,
                          const pdfgeom::PdfPageFormat& format);
pdf::PageSpec authorPage(const PrintBuild& build, const Project& project, const PdfFileForName& fileForName,
                         const pdfgeom::PdfPageFormat& format, const QStringList& authorDetails,
                         const QString& authorBio);
pdf::PageSpec publisherPage(const PrintBuild& build, const QList<PublisherEntry>& catalogue, const QString& heading,
                            const pdfgeom::PdfPageFormat& format, bool showCovers,
                            const PdfCoverResolver& resolveCover, const pdf::ImageRef& background);

} // namespace matterpages
