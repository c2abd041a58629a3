#pragma once

#include <QByteArray>

// The edits of a finished PDF that go through qpdf. They sit apart from the
// writer, with a header of nothing but Qt, because qpdf's own headers build
// as C++17 only with some compilers (see bilvaro_qpdf_sources). Each throws
// std::exception when the file cannot be read; the writer turns that into
// its own error.
namespace pdf::qpdfedits {

/// The PDF with the decode array [1 0 1 0 1 0 1 0] on every embedded CMYK
/// JPEG whose first bytes `invertedCmyk` takes for inverted samples.
QByteArray invertCmykJpegs(const QByteArray& pdf, bool (*invertedCmyk)(const QByteArray& head));

/// Adds trim and bleed boxes to every page as an update after the file.
/// False, with `pdf` as it was, when the file ends in a cross-reference
/// stream, which an update of this kind cannot extend.
bool appendPageBoxes(QByteArray& pdf, double bleedPt);

/// The whole file written again with trim and bleed boxes on every page.
QByteArray rewriteWithPageBoxes(const QByteArray& pdf, double bleedPt);

} // namespace pdf::qpdfedits
