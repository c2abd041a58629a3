#pragma once

#include "services/pdf/pdf_build_context.h"

#include <QByteArray>

/// The single-page cover document. Runs on the build thread.
QByteArray writeCoverPdf(const PdfCoverOptions& options, const PdfBuildContext& context);
/// The wrap-cover sheet. Runs on the build thread.
QByteArray writeWrapCoverPdf(const PdfWrapCoverOptions& options, const PdfBuildContext& context);
