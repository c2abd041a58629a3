/*
 * Checks the finished bytes that PdfWriter produces. A typical test sets bleed or metadata on a
 * writer, adds pages through renderPage, calls finish and gives the bytes to pdftest to be parsed
 * or rastered. Pictures are encoded in memory, so no image files are needed on disk. Embedded
 * images are checked in two ways: by searching the PDF for their exact bytes, and by the colours
 * that show up on the rastered page.
 */
#include "services/pdf/pdf_layout.h"
#include "services/pdf/pdf_writer.h"
#include "utils/pdf_flatten.h"

#include "pdf_test_support.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <gtest/gtest.h>

using namespace pdf;

namespace {

QByteArray writerEncode(const QImage& img, const char* format, int quality = 95,
                  QImageIOHandler::Transformations t = QImageIOHandler::TransformationNone)
{
    return pdftest::encode(img, format, quality, t);
}

/// Left half red, right half blue (so any turn or mirror shows).
QImage writerHalves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The whole picture is blue first and red is painted over the left w / 2 columns.
    img.fill(Qt::blue);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    return img;
}

FontRef writerNunito() { return loadBookFont(BookFont::nunito).regular; }

QByteArray writerOnePage(const QString& text, double bleed = 0)
{
    PdfWriter w;
    // Set for every caller, and the metadata test compares against exactly these two values.
    w.setMetadata({QStringLiteral("Der kleine Drache"), QStringLiteral("Mia Muster")});
    w.setBleed(bleed);
    Paragraph p;
    p.spans = {{text, TextStyle{writerNunito(), 14}}};
    renderPage(w, PageSpec{QSizeF(300, 200), Insets::all(20), nullptr, pdf::text(p), nullptr});
    return w.finish();
}

} // namespace

TEST(PdfWriter, BleedStampsTrimAndBleedBoxesOnEveryPage)
{
    // A5 with 3 mm bleed: 148 × 210 mm trim plus 2 × 8.5039 pt.
    const double bleed = mmToPt(3);
    // 3 mm are 3 × 72 / 25.4 = 8.5039 pt. The width is 419.5276 pt for 148 mm plus twice that,
    // 436.5354.
    const double w = mmToPt(148) + 2 * bleed, h = mmToPt(210) + 2 * bleed;
    EXPECT_NEAR(w, 436.5354, 1e-3);
    EXPECT_NEAR(h, 612.2835, 1e-3);
    PdfWriter writer;
    // The page size given to renderPage already includes the bleed. This call doesn't enlarge the
    // page, it only says how far inside it the trim edge lies.
    writer.setBleed(bleed);
    for (int i = 0; i < 3; ++i)
        renderPage(writer, PageSpec{QSizeF(w, h), Insets::all(bleed + mmToPt(15)), filledRect(QColor("#F8E3D4")),
                                    nullptr, nullptr});
    const QByteArray bytes = writer.finish();
    const auto boxes = pdftest::pageBoxes(bytes);
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& b : boxes) {
        ASSERT_EQ(b.media.size(), 4u);
        ASSERT_EQ(b.trim.size(), 4u);
        ASSERT_EQ(b.bleed.size(), 4u);
        // Boxes are lower left x and y, then upper right x and y. The page starts at 0, so entries
        // 2 and 3 are its width and height.
        EXPECT_NEAR(b.media[2], 436.5354, 1e-2);
        EXPECT_NEAR(b.media[3], 612.2835, 1e-2);
        // The trim box lies one bleed inside the page on every side: from 8.5039 to 436.5354 -
        // 8.5039 = 428.0315 across.
        EXPECT_NEAR(b.trim[0], 8.5039, 1e-3);
        EXPECT_NEAR(b.trim[1], 8.5039, 1e-3);
        EXPECT_NEAR(b.trim[2], b.media[2] - 8.5039, 1e-2);
        EXPECT_NEAR(b.trim[3], b.media[3] - 8.5039, 1e-2);
        // The bleed reaches the edge of the sheet, so both boxes are the same.
        EXPECT_EQ(b.bleed, b.media);
    }
}

TEST(PdfWriter, NoBleedMeansNoPrintBoxes)
{
    const auto boxes = pdftest::pageBoxes(writerOnePage(QStringLiteral("Hallo")));
    ASSERT_EQ(boxes.size(), 1u);
    // pageBoxes gives an empty list for an absent key, so this tells a missing box from one as
    // large as the page.
    EXPECT_TRUE(boxes[0].trim.empty());
    EXPECT_TRUE(boxes[0].bleed.empty());
}

TEST(PdfWriter, FlatteningKeepsThePrintBoxes)
{
    PdfWriter writer;
    writer.setBleed(9);
    // The fill has alpha 150 of 255, so the next check also shows that a translucent colour alone
    // puts no transparency in the file.
    renderPage(writer, PageSpec{QSizeF(200, 100), Insets::all(20), filledRect(QColor(0, 0, 0, 150)), nullptr, nullptr});
    // The writer leaves no transparency of its own; the flattening is for a
    // file that has some.
    const QByteArray written = writer.finish();
    ASSERT_FALSE(pdfHasTransparency(written));
    const QByteArray transparent = pdftest::withTranslucentSquare(written);
    ASSERT_TRUE(pdfHasTransparency(transparent));
    const QByteArray flat = flattenPdfTransparency(transparent);
    // Different bytes show that the flattening did something and didn't hand its input back.
    ASSERT_NE(flat, transparent);
    ASSERT_FALSE(pdfHasTransparency(flat));
    const auto boxes = pdftest::pageBoxes(flat);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].trim.size(), 4u);
    // The tolerance is wider than for boxes straight from the writer, as these have been through
    // the flattening.
    EXPECT_NEAR(boxes[0].trim[0], 9, 0.3);
    EXPECT_NEAR(boxes[0].trim[2], boxes[0].media[2] - 9, 0.3);
    EXPECT_NEAR(boxes[0].bleed[3], boxes[0].media[3], 0.3);
}

TEST(PdfWriter, PrintBoxesGoOnTopOfTheFileAsAnUpdateThatAStrictReaderTakes)
{
    PdfWriter writer;
    writer.setBleed(9);
    for (int i = 0; i < 2; ++i)
        renderPage(writer, PageSpec{QSizeF(200, 100), Insets::all(20), filledRect(QColor(0, 0, 0)), nullptr, nullptr});
    const QByteArray written = writer.finish();
    // The boxes are an update after the file cairo wrote, not a rewrite of it.
    EXPECT_EQ(written.count("startxref"), 2);
    EXPECT_EQ(written.count("%%EOF"), 2);

    // The strict reader repairs nothing, so a wrong offset in the appended part fails here where a
    // lenient viewer might still open the file.
    const pdftest::StrictRead strict = pdftest::readStrictly(written);
    ASSERT_TRUE(strict.read);
    EXPECT_EQ(strict.pages, 2u);
    EXPECT_FALSE(strict.warnings);

    const auto boxes = pdftest::pageBoxes(written);
    ASSERT_EQ(boxes.size(), 2u);
    // Checked on both pages, since the update has to reach each page and not just the first.
    for (const auto& b : boxes) {
        ASSERT_EQ(b.trim.size(), 4u);
        EXPECT_NEAR(b.trim[0], 9, 0.01);
        EXPECT_NEAR(b.trim[3], b.media[3] - 9, 0.01);
        ASSERT_EQ(b.bleed.size(), 4u);
        EXPECT_NEAR(b.bleed[2], b.media[2], 0.01);
    }
    // And the file still renders.
    auto doc = pdftest::load(written);
    EXPECT_EQ(doc->pageCount(), 2);
}

TEST(PdfWriter, TextIsExtractableAndFontsAreEmbeddedTrueTypeSubsets)
{
    // Umlauts and ß come back as text only if the PDF maps its glyphs to the right characters.
    const QString text = QStringLiteral("Größer als Bären");
    const QByteArray bytes = writerOnePage(text);
    auto doc = pdftest::load(bytes);
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_TRUE(doc->doc->getAllText(0).text().contains(text)) << doc->doc->getAllText(0).text().toStdString();
    const auto fonts = pdftest::fonts(bytes);
    ASSERT_FALSE(fonts.empty());
    for (const auto& [name, file] : fonts) {
        EXPECT_EQ(file, "/FontFile2") << name;
        // A subset font carries a tag of six capitals and a plus sign before its name, as in
        // ABCDEF+Name.
        EXPECT_NE(name.find('+'), std::string::npos) << name << " is not a subset";
    }
}

TEST(PdfWriter, MetadataNamesTitleAuthorAndCreator)
{
    auto doc = pdftest::load(writerOnePage(QStringLiteral("x")));
    EXPECT_EQ(doc->doc->metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Der kleine Drache"));
    EXPECT_EQ(doc->doc->metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Mia Muster"));
    // The helper passes only title and author, so this value is added by the writer itself.
    EXPECT_EQ(doc->doc->metaData(QPdfDocument::MetaDataField::Creator).toString(), QStringLiteral("Bilvaro"));
}

TEST(PdfWriter, JpegGoesInByteForByteAndOnceForTwoDraws)
{
    const QByteArray jpeg = writerEncode(writerHalves(64, 48), "jpeg", 80);
    PdfWriter writer;
    for (int page = 0; page < 2; ++page) {
        // A new image object per page, as two scenes sharing a file get.
        auto img = PdfImage::fromBytes(jpeg, QStringLiteral("/book/images/a.jpg"));
        EXPECT_TRUE(img->isJpeg());
        renderPage(writer, PageSpec{QSizeF(200, 200), Insets::all(10), nullptr, image(img, ImageFit::contain), nullptr});
    }
    const QByteArray bytes = writer.finish();
    // Finding the whole JPEG as one byte string shows that it was not encoded again. Finding it
    // once shows that the two image objects share one copy in the file.
    EXPECT_EQ(pdftest::countOf(bytes, jpeg), 1);
}

TEST(PdfWriter, OnlyJpegCodingsThePdfCarriesPassThrough)
{
    QByteArray progressive;
    {
        QBuffer buf(&progressive);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        // Progressive coding is something PDF readers decode, so such a file may go in unchanged
        // like a baseline one.
        w.setProgressiveScanWrite(true);
        ASSERT_TRUE(w.write(writerHalves(32, 32)));
    }
    EXPECT_TRUE(PdfImage::fromBytes(progressive)->isJpeg());

    // The same file marked as arithmetic-coded (SOF9): never embedded as it
    // is, where a viewer would show an empty picture.
    QByteArray arithmetic = writerEncode(writerHalves(32, 32), "jpeg");
    // FF C0 starts the frame header of a baseline JPEG. Changing its second byte alters only the
    // declared coding; the data behind it stays as it was.
    const qsizetype sof = arithmetic.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    arithmetic[sof + 1] = char(0xC9);
    // Two outcomes are fine: the image is decoded to pixels, or it is refused with a PdfError.
    // Only passing the bytes through would fail the test.
    try {
        auto img = PdfImage::fromBytes(arithmetic);
        EXPECT_FALSE(img->isJpeg());
    } catch (const PdfError&) {
        SUCCEED();
    }
}

TEST(PdfWriter, AdobeCmykJpegPrintsInItsColoursNotAsANegative)
{
    // Pure red in ink: no cyan, full magenta and yellow, no black.
    const QByteArray red = pdftest::adobeCmykJpeg(24, 24, 0, 255, 255, 0);
    ASSERT_FALSE(red.isEmpty());
    // With a bleed the file gets the print box update on top, without one it doesn't, so the
    // colours are checked in both kinds of file.
    for (const double bleed : {0.0, mmToPt(3)}) {
        SCOPED_TRACE(bleed);
        PdfWriter writer;
        writer.setBleed(bleed);
        auto pic = PdfImage::fromBytes(red);
        EXPECT_TRUE(pic->isJpeg()); // still embedded as it is, in CMYK
        renderPage(writer, PageSpec{QSizeF(100, 100), Insets{}, nullptr, image(pic, ImageFit::cover), nullptr});
        const QByteArray pdfBytes = writer.finish();
        EXPECT_EQ(pdftest::countOf(pdfBytes, red), 1);
        const QImage page = pdftest::renderWithPoppler(pdfBytes, 0, 72);
        // Null when pdftoppm can't be run, so this test needs poppler's tools on the machine.
        ASSERT_FALSE(page.isNull());
        const QColor c = page.pixelColor(page.width() / 2, page.height() / 2);
        // Read as a negative, the inks would be full cyan and black without magenta or yellow, and
        // red would fall far below 180.
        EXPECT_GT(c.red(), 180) << c.name().toStdString();
        EXPECT_LT(c.green(), 100) << c.name().toStdString();
        EXPECT_LT(c.blue(), 100) << c.name().toStdString();
    }
}

TEST(PdfWriter, PngIsDecodedAndDrawn)
{
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(QColor(0, 128, 0));
    PdfWriter writer;
    auto pic = PdfImage::fromBytes(writerEncode(img, "png"));
    // Only JPEG bytes are embedded as they are. A PNG is decoded, so the test looks at the colour
    // on the page and not for the file's bytes.
    EXPECT_FALSE(pic->isJpeg());
    renderPage(writer, PageSpec{QSizeF(100, 100), Insets{}, nullptr, image(pic, ImageFit::cover), nullptr});
    const QImage page = pdftest::render(writer.finish(), 0, 72);
    const QColor c = page.pixelColor(50, 50);
    EXPECT_LT(c.red(), 40);
    EXPECT_GT(c.green(), 100);
}

TEST(PdfWriter, ExifOrientationIsAppliedByTheTransform)
{
    struct Case {
        QImageIOHandler::Transformations t;
        // Quarter turns swap the sides of the 80 × 40 picture to 40 × 80; half turns and mirroring
        // keep them.
        QSize oriented;
    };
    const Case cases[] = {
        {QImageIOHandler::TransformationNone, {80, 40}},
        {QImageIOHandler::TransformationRotate90, {40, 80}},
        {QImageIOHandler::TransformationRotate180, {80, 40}},
        {QImageIOHandler::TransformationRotate270, {40, 80}},
        {QImageIOHandler::TransformationMirror, {80, 40}},
        {QImageIOHandler::TransformationFlipAndRotate90, {40, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.t));
        // The pixels are stored as they are, with the orientation tag.
        const QByteArray jpeg = writerEncode(writerHalves(80, 40), "jpeg", 95, c.t);
        auto img = PdfImage::fromBytes(jpeg);
        // The size as seen after the orientation is applied, not the stored one. Layout relies on
        // it for the aspect ratio.
        const QSize sz = img->size();
        EXPECT_EQ(sz, c.oriented);
        PdfWriter writer;
        // The page is as many points large as the picture has pixels, so at 72 dpi the two can be
        // compared pixel by pixel.
        renderPage(writer, PageSpec{QSizeF(sz), Insets{}, nullptr, image(img, ImageFit::cover), nullptr});
        const QImage page = pdftest::render(writer.finish(), 0, 72);
        auto near = [](QColor a, QColor b) {
            // The halves are pure red and pure blue, so green says nothing. The wide tolerance
            // allows for JPEG losses and scaling.
            return std::abs(a.red() - b.red()) < 60 && std::abs(a.blue() - b.blue()) < 60;
        };
        // Compare with Qt's own upright reading of the same file.
        QBuffer buf;
        buf.setData(jpeg);
        QImageReader reader(&buf);
        // Off by default in Qt; without it the reader would return the stored pixels and ignore
        // the tag.
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        EXPECT_EQ(upright.size(), sz);
        // The point near the left edge tells the halves apart when they lie side by side, the one
        // near the top edge when a quarter turn has put them one above the other.
        const QPoint top(sz.width() / 2, 4), left(4, sz.height() / 2);
        EXPECT_TRUE(near(page.pixelColor(top), upright.pixelColor(top)));
        EXPECT_TRUE(near(page.pixelColor(left), upright.pixelColor(left)));
    }
}

TEST(PdfWriter, UnreadableImageBytesFailWithAGermanMessage)
{
    // Three ways to be unreadable: no bytes, bytes of no image format, and a JPEG that breaks off
    // right after its start marker.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not an image at all"), QByteArray("\xFF\xD8\xFF", 3)}) {
        try {
            PdfImage::fromBytes(bad);
            // Reached only when nothing was thrown, so accepting bad bytes can't pass unnoticed.
            ADD_FAILURE() << "accepted " << bad.toHex().toStdString();
        } catch (const PdfError& e) {
            // The message is meant for the user, so the check is for a German word in it and not
            // for the full wording.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Bild")));
        }
    }
}

TEST(PdfWriter, PagesOfDifferentSizes)
{
    PdfWriter writer;
    // With all three nodes null the page is blank, but it must still be counted and keep its own
    // size.
    renderPage(writer, PageSpec{QSizeF(100, 200), Insets{}, nullptr, nullptr, nullptr});
    renderPage(writer, PageSpec{QSizeF(300, 150), Insets{}, nullptr, nullptr, nullptr});
    // Pages are counted as they are added, before finish is called.
    EXPECT_EQ(writer.pageCount(), 2);
    auto doc = pdftest::load(writer.finish());
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_EQ(doc->doc->pagePointSize(0).toSize(), QSize(100, 200));
    EXPECT_EQ(doc->doc->pagePointSize(1).toSize(), QSize(300, 150));
}
