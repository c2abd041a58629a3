#pragma once

#include <QByteArray>

/// True when the PDF shows transparency: "/SMask" or a /ca or /CA below 1,
/// in the raw bytes or in any object (object streams included).
bool pdfHasTransparency(const QByteArray& pdf);

/// The input when it has no transparency (or no page renders); otherwise a
/// new PDF of one opaque 300 dpi JPEG per page. Blocking; throws
/// std::runtime_error when a page fails to render or convert.
QByteArray flattenPdfTransparency(const QByteArray& pdf);

/// One rendered page (PNG) onto white as JPEG quality 92; the input when it
/// cannot be decoded.
QByteArray pageToJpeg(const QByteArray& pngBytes);
