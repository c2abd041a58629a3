#include "services/pdf/pdf_interior.h"

QByteArray writeInteriorPdf(const PdfBuildArgs&, const PdfBuildOptions&, const PdfBuildContext&)
{
    throw PdfBuildError(QStringLiteral("Der PDF-Druck ist in dieser Version noch nicht verfügbar."));
}
