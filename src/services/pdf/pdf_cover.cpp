#include "services/pdf/pdf_cover.h"

#include "services/pdf/pdf_interior.h"

QByteArray writeCoverPdf(const PdfCoverOptions&, const PdfBuildContext&)
{
    throw PdfBuildError(QStringLiteral("Der PDF-Druck ist in dieser Version noch nicht verfügbar."));
}

QByteArray writeWrapCoverPdf(const PdfWrapCoverOptions&, const PdfBuildContext&)
{
    throw PdfBuildError(QStringLiteral("Der PDF-Druck ist in dieser Version noch nicht verfügbar."));
}
