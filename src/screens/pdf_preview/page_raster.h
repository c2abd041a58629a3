#pragma once

#include "screens/pdf_preview/preview_types.h"

#include <QImage>

class QPdfDocument;

/// Rasters every page of `pdf` at `dpi` on a worker with QtPdf (a document
/// over an in-memory buffer), encoding each page as PNG; `onPage(done)` runs
/// on the calling thread after each page. Fails for bytes that are no PDF.
QFuture<QList<PreviewPage>> rasterPdfPages(const QByteArray& pdf, double dpi, std::function<void(int done)> onPage);

/// Page `index` of a loaded document at `dpi`; throws std::runtime_error when
/// it does not render.
QImage renderPdfPage(QPdfDocument& doc, int index, double dpi);
