/*
 * Tests the detection of transparency in PDFs and its removal by turning pages into JPEG images.
 * Inputs come from three sources: Qt's PDF writer, the same output repacked by qpdf so that its
 * objects are compressed, and a tiny handwritten file around one graphics state. Input that has no
 * transparency or can't be processed must come back byte for byte.
 */
#include "utils/pdf_flatten.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

// A4 pages; the first half-transparent red square when `opacity` < 1.
QByteArray makePdf(int pages, double opacity)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dpi one painter unit is one point, so the rectangles below can be read as page
    // measures.
    writer.setResolution(72);
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer starts on its first page, so a break is needed only between pages.
        if (i > 0)
            writer.newPage();
        p.setOpacity(opacity);
        p.fillRect(QRectF(100, 100, 200, 200), Qt::red);
        p.setOpacity(1.0);
        p.fillRect(QRectF(100, 400, 50, 50), Qt::blue);
    }
    // Ending the painter completes the document. Without it `out` would be returned before its
    // last parts were written.
    p.end();
    return out;
}

// The same document with every object in compressed object streams.
QByteArray intoObjectStreams(const QByteArray& pdf)
{
    QPDF doc;
    // qpdf reads from this memory without copying it, so `pdf` must outlive `doc`. The name serves
    // for error messages only.
    doc.processMemoryFile("in.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFWriter w(doc);
    w.setOutputMemory();
    w.setObjectStreamMode(qpdf_o_generate);
    w.setCompressStreams(true);
    w.write();
    auto b = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

// Builds a page without content or cross-reference table, so the verdict depends on the graphics
// state alone.
QByteArray rawPdf(const QByteArray& extGState)
{
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /ExtGState << /G1 "
        + extGState + " >> >> >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
}

} // namespace

TEST(PdfFlatten, TransparencyTestOnRawBytes)
{
    struct Case {
        QByteArray gs;
        // `/ca` is the fill opacity and `/CA` the stroke opacity. `/None` must match as a whole
        // name: `/Nonesuch` begins the same way but counts as a mask.
        bool transparent;
    } cases[] = {
        {"<< /ca 1 /CA 1.0 >>", false},
        {"<< /ca 0.5 >>", true},
        {"<< /CA .3 >>", true},
        {"<< /ca 1 /SMask /None >>", false}, // written by Qt into every graphics state
        {"<< /ca 1 /SMask /Nonesuch >>", true},
        {"<< /SMask 5 0 R /ca 1 >>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pdfHasTransparency(rawPdf(c.gs)), c.transparent) << c.gs.constData();
}

TEST(PdfFlatten, CleanInputPassesUntouched)
{
    const QByteArray clean = makePdf(2, 1.0);
    ASSERT_FALSE(pdfHasTransparency(clean));
    EXPECT_EQ(flattenPdfTransparency(clean), clean);
    // This has an opacity below 1 but no pages to render, so the input is the only sensible
    // result.
    const QByteArray broken("%PDF-1.4 /ca 0.2 nothing else");
    EXPECT_EQ(flattenPdfTransparency(broken), broken);
}

TEST(PdfFlatten, TransparentPagesBecomeOpaqueJpegsAtTheirSize)
{
    const QByteArray transparent = makePdf(2, 0.5);
    const QByteArray hidden = intoObjectStreams(transparent);
    ASSERT_FALSE(hidden.contains("/ca")) << "fixture must hide the alpha in a compressed object stream";
    for (const QByteArray& input : {transparent, hidden}) {
        ASSERT_TRUE(pdfHasTransparency(input));
        const QByteArray flat = flattenPdfTransparency(input);
        ASSERT_NE(flat, input);
        EXPECT_FALSE(pdfHasTransparency(flat));
        EXPECT_TRUE(flat.contains("/DCTDecode"));
        // Qt's A4 is 595 × 842 pt: 2479 × 3508 pixels at 300 dpi, and the
        // page is exactly pixels / 300 × 72 pt.
        EXPECT_TRUE(flat.contains("/MediaBox [ 0 0 594.96 841.92 ]"));
        EXPECT_TRUE(flat.contains("/Width 2479"));
        EXPECT_TRUE(flat.contains("/Height 3508"));

        // `QPdfDocument` reads from the device while it is in use. The order of declaration keeps
        // `copy` and `buffer` alive until `doc` is gone.
        QByteArray copy = flat;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&buffer);
        ASSERT_EQ(doc.pageCount(), 2);
        const QImage page = doc.render(0, QSize(248, 351));
        // Half-transparent red over white stays pink; the empty area is white, not black.
        const QColor pink = page.pixelColor(int(200 / 595.0 * 248), int(200 / 842.0 * 351));
        // Red at half opacity over white is about (255, 128, 128); the range for green leaves room
        // for JPEG losses.
        EXPECT_GT(pink.red(), 230);
        EXPECT_GT(pink.green(), 100);
        EXPECT_LT(pink.green(), 160);
        const QColor empty = page.pixelColor(240, 340);
        EXPECT_GT(empty.lightness(), 245);
    }
}

TEST(PdfFlatten, PageToJpegComposesOntoWhite)
{
    QImage clear(8, 8, QImage::Format_ARGB32);
    // Transparent pixels are black with alpha 0, so merely dropping the alpha would give a black
    // page.
    clear.fill(Qt::transparent);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    clear.save(&b, "PNG");
    QImage jpeg;
    ASSERT_TRUE(jpeg.loadFromData(pageToJpeg(png), "JPEG"));
    EXPECT_FALSE(jpeg.hasAlphaChannel());
    EXPECT_GT(jpeg.pixelColor(4, 4).lightness(), 250);
    EXPECT_EQ(pageToJpeg("not an image"), QByteArray("not an image"));
}
