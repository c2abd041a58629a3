#pragma once

// Reading back what the PDF writer produced: pages rastered by QtPdf, page
// boxes and fonts by libqpdf.

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QPdfDocument>
#include <QRect>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pdftest {

/// A loaded document; keeps its bytes alive for QtPdf.
struct LoadedPdf {
    QByteArray bytes;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QPdfDocument> doc;
    int pageCount() const { return doc->pageCount(); }
};
std::unique_ptr<LoadedPdf> load(const QByteArray& bytes);

/// The image in `format` at `quality`, with an orientation tag.
QByteArray encode(const QImage& img, const char* format, int quality = 95,
                  QImageIOHandler::Transformations t = QImageIOHandler::TransformationNone);

/// The page rastered at `dpi`, white background.
QImage render(const QByteArray& pdf, int page, double dpi);

/// The page rastered by poppler's pdftoppm at `dpi` (null when it fails):
/// the reader most print shops check with.
QImage renderWithPoppler(const QByteArray& pdf, int page, double dpi);

/// A CMYK JPEG as Photoshop writes it (Adobe marker, inverted samples),
/// filled with one ink mix (0..255 each).
QByteArray adobeCmykJpeg(int width, int height, int c, int m, int y, int k);

/// One line of `pdfimages -list`: an image as drawn on a page.
struct ListedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    QString encoding;
    int xPpi = 0;
    int yPpi = 0;
};
/// Every image drawing of the document as poppler's pdfimages lists it
/// (empty when the tool fails).
std::vector<ListedImage> listImages(const QByteArray& pdf);

/// Bounding box of the pixels darker than `threshold` (0..255 luminance)
/// inside `area` (the whole image when null); null when none.
QRect inkBounds(const QImage& img, int threshold = 128, QRect area = {});

struct PageBoxes {
    std::vector<double> media, trim, bleed; // llx lly urx ury; empty when absent
};
std::vector<PageBoxes> pageBoxes(const QByteArray& pdf);

/// What a strict reader (qpdf, no recovery) makes of a file.
struct StrictRead {
    bool read = false; // false when the reader gave up
    std::size_t pages = 0;
    bool warnings = false;
};
StrictRead readStrictly(const QByteArray& pdf);

/// Every font of every page: BaseFont → the font file key of its
/// descriptor ("/FontFile2" for TrueType, "" when not embedded).
std::map<std::string, std::string> fonts(const QByteArray& pdf);

/// The PDF with a half-transparent square drawn on its first page: a file
/// that really has transparency.
QByteArray withTranslucentSquare(const QByteArray& pdf);

/// How often `needle` occurs in `hay`.
int countOf(const QByteArray& hay, const QByteArray& needle);

} // namespace pdftest
