/*
 * Builds whole books, separate covers and wrap covers with PdfExportService and examines the
 * finished bytes: page boxes, fonts, extracted text, embedded pictures, rendered pixels and
 * decoded bar codes. ExportBook supplies the project, four scenes and their picture files, and its
 * args() and fileForName() hand them to a build. Builds run asynchronously, so a test has to pump
 * events until the future finishes, and the book with its files has to stay alive until then.
 * Values captured by the option callbacks are read after that wait.
 */
#include "records/tables.h"
#include "services/pdf/pdf_export_service.h"
#include "utils/pod_page_count.h"
#include "services/video/video_export_service.h"
#include "utils/isbn.h"
#include "pdf_test_support.h"
#include "support/event_wait.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>

#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>


using namespace Qt::StringLiterals;

namespace {

QByteArray encodeExportImage(const QImage& image, const char* format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A failed ASSERT_TRUE leaves only this helper, not the test that called it; it also requires the
// helper to return void.
void writeExportFixture(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

/// A JPEG with an EXIF orientation tag 6 (shown turned a quarter clockwise).
QByteArray withExifOrientation6(const QByteArray& jpeg)
{
    // The lengths are given explicitly because the literals contain zero bytes, at which a plain C
    // string would end.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                     // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12); // orientation = 6
    tiff += QByteArray(4, '\0');
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes but not the marker before it. The payload is 6 +
    // 26 = 32 bytes, so 34 is written, high byte first.
    const int length = int(payload.size()) + 2;
    QByteArray app1("\xFF\xE1", 2);
    app1 += char(length >> 8);
    app1 += char(length & 0xFF);
    app1 += payload;
    // The segment goes in right behind the two-byte start marker; the rest of the JPEG follows
    // unchanged.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

// A small A5 book with its picture files in a directory of its own. Tests change project and
// scenes freely, but must do so before args() or an options struct copies them.
struct ExportBook {
    TestTempDir dir;
    Project project = Project::withDefaults();
    QList<Scene> scenes;
    QByteArray sharedJpeg;

    PdfFileForName fileForName() const
    {
        // The path is captured by value, so the returned function does not depend on this object's
        // address. It builds a path without checking that the file exists.
        const QString root = dir.path();
        return [root](const std::optional<QString>& name) -> std::optional<QString> {
            return name ? std::optional<QString>(QDir(root).filePath(*name)) : std::nullopt;
        };
    }

    Scene sceneWith(const QString& text, const std::optional<QString>& image, const QString& layout)
    {
        Scene s = Scene::withDefaults();
        // The id is the number of scenes so far, so a scene should be appended before the next one
        // is made. In a chain of << the left side is evaluated first, which gives the fixture's
        // scenes the ids 0 to 3.
        s.id = QString::number(scenes.size());
        s.sceneText = text;
        s.imageFile = image;
        s.layout = layout;
        // Picture and text share one page, so without covers in front, scene i of the fixture lies
        // on page index i.
        s.pageMode = u"combined"_s;
        return s;
    }

    ExportBook()
    {
        project.title = u"Lina und der Mond"_s;
        project.author = u"Ida Berg"_s;
        project.pageFormat = u"a5"_s;
        project.language = u"de"_s;
        project.summary = u"Eine Geschichte über Mut."_s;
        // Noise, so that no stretch of the compressed data repeats.
        QImage photo(400, 300, QImage::Format_RGB32);
        // A fixed seed makes the noise the same on every run. The multiplication wraps at 32 bits,
        // which is defined for unsigned values, and the upper 24 bits become the colour.
        quint32 seed = 12345;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                photo.setPixel(x, y, 0xFF000000u | (seed >> 8));
            }
        sharedJpeg = encodeExportImage(photo, "JPG");
        writeExportFixture(dir.filePath(u"shared.jpg"_s), sharedJpeg);
        // Stored lying down with red on the left and blue on the right. Turned a quarter
        // clockwise, as the tag asks, the left side comes to the top.
        QImage halves(200, 100, QImage::Format_RGB32);
        halves.fill(Qt::blue);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                halves.setPixelColor(x, y, Qt::red);
        writeExportFixture(dir.filePath(u"turned.jpg"_s), withExifOrientation6(encodeExportImage(halves, "JPG", 95)));
        QImage png(300, 300, QImage::Format_ARGB32);
        // Alpha 200 makes this picture translucent, so the standard book also takes the path for
        // images that are not opaque.
        png.fill(QColor(40, 160, 90, 200));
        writeExportFixture(dir.filePath(u"green.png"_s), encodeExportImage(png, "PNG"));
        // Two scenes share one file and each scene has its own layout. Tests below rely on this
        // order: the first two for sharing, the last for the turned picture.
        scenes << sceneWith(u"Lina schaut zum Mond hinauf."_s, u"shared.jpg"_s, u"imageTopTextBottom"_s)
               << sceneWith(u"Der Mond lächelt zurück."_s, u"shared.jpg"_s, u"imageLeftTextRight"_s)
               << sceneWith(u"Ein grüner Garten."_s, u"green.png"_s, u"textOverlay"_s)
               << sceneWith(QString(), u"turned.jpg"_s, u"imageOnly"_s);
    }

    PdfBuildArgs args() const
    {
        PdfBuildArgs a;
        a.project = project;
        a.scenes = scenes;
        a.fileForName = fileForName();
        return a;
    }
};

// Pumps events while waiting, since the build may need the event loop to go on. If the build
// failed, result() throws its exception into the test.
QByteArray awaitPdf(QFuture<QByteArray> future) { return pumpUntilFinished(future).result(); }

/// The text of the one code of that format in the image, empty when none.
std::string decodeExportCode(const QImage& image, ZXing::BarcodeFormat format)
{
    // RGB32 lies in memory as blue, green, red and a filler byte on little-endian machines, which
    // is what BGRX means. The view only points into this image, so the copy must live until the
    // code has been read.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const ZXing::ImageView view(rgb.constBits(), rgb.width(), rgb.height(), ZXing::ImageFormat::BGRX,
                                int(rgb.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // An unreadable or absent code gives an empty text, which the ISBN-10 test uses as proof that
    // no bars were printed.
    if (!result.isValid())
        return {};
    // The raw content, read by reference: strings made inside the library
    // are not freed here (its allocations differ from a sanitizer build's).
    const ZXing::ByteArray& raw = result.bytes();
    return std::string(raw.begin(), raw.end());
}

} // namespace

TEST(PdfExportService, InteriorWithBleedHasBoxesFontsTextAndPadding)
{
    ExportBook f;
    f.project.showImprint = true;
    f.project.coverTextInImage = false;
    PdfExportService service;
    PdfBuildOptions options;
    options.bleedMm = 3;
    options.cropMarks = true;
    options.pageMultiple = 4;
    options.coverAtEnd = true;
    QList<PdfBuildProgress> progress;
    options.onProgress = [&](const PdfBuildProgress& p) { progress << p; };
    const QByteArray pdf = awaitPdf(service.buildPdf(f.args(), options));
    ASSERT_TRUE(pdf.startsWith("%PDF"));

    // Counted from the project alone, without building, and compared with the pages actually
    // written.
    const int counted = PdfExportService::interiorPageCount(f.project, f.scenes, {false, true, true});
    const std::vector<pdftest::PageBoxes> boxes = pdftest::pageBoxes(pdf);
    ASSERT_EQ(int(boxes.size()), padPageCount(counted, 0, 4));
    EXPECT_EQ(boxes.size(), 8u);
    // A5 is 148 by 210 mm; 3 mm of bleed on each side makes 154 by 216 mm, or 436.5354 by 612.2835
    // points. The trim box starts 3 mm = 8.5039 points inside. Crop marks are switched on but do
    // not enlarge the media box beyond the bleed.
    for (const pdftest::PageBoxes& b : boxes) {
        ASSERT_EQ(b.media.size(), 4u);
        EXPECT_NEAR(b.media[2] - b.media[0], 436.5354, 0.01);
        EXPECT_NEAR(b.media[3] - b.media[1], 612.2835, 0.01);
        ASSERT_EQ(b.trim.size(), 4u);
        EXPECT_NEAR(b.trim[0] - b.media[0], 8.5039, 0.01);
        EXPECT_NEAR(b.media[3] - b.trim[3], 8.5039, 0.01);
        EXPECT_EQ(b.bleed, b.media);
    }
    const std::map<std::string, std::string> fonts = pdftest::fonts(pdf);
    EXPECT_FALSE(fonts.empty());
    // FontFile2 is the PDF key for an embedded TrueType program; a font that is merely named would
    // depend on the reader's machine.
    for (const auto& [name, file] : fonts)
        EXPECT_EQ(file, "/FontFile2") << name;

    const auto loaded = pdftest::load(pdf);
    QPdfDocument& doc = *loaded->doc;
    ASSERT_EQ(doc.pageCount(), 8);
    EXPECT_TRUE(doc.getAllText(0).text().contains(u"Lina schaut zum Mond"_s)) << doc.getAllText(0).text().toStdString();
    // Page indexes 0 to 3 are the scenes and 4 is the imprint. Index 5 is the padding that brings
    // the total to a multiple of four with the covers at 6 and 7.
    EXPECT_TRUE(doc.getAllText(4).text().contains(u"Ida Berg"_s)); // the imprint
    // The last two pages are the covers, after the padding.
    EXPECT_TRUE(doc.getAllText(6).text().contains(u"Lina und der Mond"_s));
    // No website was set for the build: the back cover makes none up.
    EXPECT_FALSE(doc.getAllText(7).text().contains(u"bilvaro"_s)) << doc.getAllText(7).text().toStdString();

    // A JPEG inside its limit goes in byte for byte, once for both scenes.
    const QByteArray body = f.sharedJpeg.mid(f.sharedJpeg.size() / 2, 400); // entropy data, no shared tables
    EXPECT_EQ(pdftest::countOf(pdf, body), 1);

    // The turned image stands upright: red above, blue below.
    const QImage page = pdftest::render(pdf, 3, 40);
    // Sampled at a fifth and four fifths of the height, well away from the border between the
    // colours, where JPEG loss and scaling mix them.
    const QColor top = page.pixelColor(page.width() / 2, page.height() / 5);
    const QColor bottom = page.pixelColor(page.width() / 2, page.height() * 4 / 5);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 80);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 80);

    // Progress in build order.
    ASSERT_GE(progress.size(), 6);
    EXPECT_EQ(progress.first(), (PdfBuildProgress{PdfBuildPhase::fonts, 0, 1}));
    EXPECT_EQ(progress[1], (PdfBuildProgress{PdfBuildPhase::fonts, 1, 1}));
    // Three pictures for four scenes: the file used twice is prepared once.
    EXPECT_EQ(progress[2], (PdfBuildProgress{PdfBuildPhase::images, 0, 3}));
    EXPECT_EQ(progress.last(), (PdfBuildProgress{PdfBuildPhase::save, 0, 1}));
    EXPECT_TRUE(progress.contains(PdfBuildProgress{PdfBuildPhase::pages, 4, 4}));
}

// A re-encoded picture loses its orientation tag: its pixels must stand
// upright already, in the print and in the film made from the print.
TEST(PdfExportService, ATurnedPhotoStaysUprightWhenItIsReencoded)
{
    ExportBook f;
    struct Case {
        double dpi;
        int quality;
    };
    for (const Case c : {Case{20, 95}, Case{300, 80}}) { // shrunk; recompressed at its size
        SCOPED_TRACE(c.dpi);
        PdfExportService service;
        PdfBuildOptions options;
        // With the cover in front, the turned picture would no longer be at page index 3, nor in
        // the fourth frame.
        options.coverAtEnd = true;
        options.imageDpi = c.dpi;
        options.jpegQuality = c.quality;
        const QByteArray pdf = awaitPdf(service.buildPdf(f.args(), options));
        ASSERT_TRUE(pdf.startsWith("%PDF"));
        // Allows for JPEG loss with wide limits. A picture left lying on its side would have its
        // colour border running down the middle, through both samples.
        const auto upright = [](const QImage& page) {
            const QColor top = page.pixelColor(page.width() / 2, page.height() / 5);
            const QColor bottom = page.pixelColor(page.width() / 2, page.height() * 4 / 5);
            EXPECT_GT(top.red(), 200);
            EXPECT_LT(top.blue(), 80);
            EXPECT_GT(bottom.blue(), 200);
            EXPECT_LT(bottom.red(), 80);
        };
        upright(pdftest::renderWithPoppler(pdf, 3, 40));

        TestTempDir filmDir;
        VideoExportService films([] { return std::optional<QString>(); });
        VideoExportRequest request;
        request.pdf = pdf;
        request.folder = filmDir.filePath(u"film"_s);
        // The film has one frame for each page of the PDF, so a page can be looked up by its
        // number.
        ASSERT_EQ(pumpUntilFinished(films.exportFilm(request)).result().frames, pdftest::load(pdf)->pageCount());
        // Frame files are numbered from 1: frame_0004 is the page with index 3 that was checked
        // above.
        const QImage frame(QDir(request.folder).filePath(u"frame_0004.png"_s));
        ASSERT_FALSE(frame.isNull());
        upright(frame);
    }
}

// Text that does not fit ends at the last whole line, as before, but the
// build names the page and how much is left out, and so does the cheaper
// search that sets only the text.
TEST(PdfExportService, ScenePagesWhoseTextDoesNotFitAreNamedWithWhatIsLeftOut)
{
    ExportBook f;
    QString longText;
    // 120 repeats of 47 characters are 5640, far more than one A5 page can take. The limits below
    // rest on that: less than half, 2820, may be shown.
    for (int i = 0; i < 120; ++i)
        longText += u"Lina läuft über die Wiese und schaut zum Mond. "_s;
    f.scenes[1].sceneText = longText;               // beside the picture
    f.scenes[2].sceneText = longText;               // over the picture
    f.scenes << f.sceneWith(longText, std::nullopt, u"textOnly"_s);
    f.scenes << f.sceneWith(u"Kurz."_s, std::nullopt, u"textOnly"_s);
    PdfExportService service;
    PdfBuildOptions options;
    options.includeCover = false;
    options.includeBackCover = false;
    // Optional, so that a callback that was never called can be told from one called with an empty
    // list.
    std::optional<QList<PdfTextCut>> reported;
    options.onTextCuts = [&](const QList<PdfTextCut>& cuts) { reported = cuts; };
    const QByteArray pdf = awaitPdf(service.buildPdf(f.args(), options));
    ASSERT_TRUE(reported.has_value());
    ASSERT_EQ(reported->size(), 3);
    const auto loaded = pdftest::load(pdf);
    // sceneIndex counts from 0 in the list of scenes, while pdfPage counts from 1 and needs one
    // taken off for the page lookup.
    for (const PdfTextCut& cut : *reported) {
        SCOPED_TRACE(cut.sceneIndex);
        EXPECT_EQ(cut.sceneId, f.scenes[cut.sceneIndex].id);
        EXPECT_GT(cut.shownChars, 20);
        EXPECT_LT(cut.shownChars, longText.size() / 2);
        EXPECT_NEAR(cut.totalChars, longText.trimmed().size(), 2);
        // What the page shows is what the cut says: the start, not the end.
        const QString shown = loaded->doc->getAllText(cut.pdfPage - 1).text();
        EXPECT_TRUE(shown.contains(u"Lina läuft"_s)) << shown.toStdString();
        EXPECT_NEAR(shown.size(), cut.shownChars, 40); // and the page number
    }
    // The cuts come in scene order. Indexes 0, 3 and 5 are absent because their text fits or they
    // have none.
    EXPECT_EQ((*reported)[0].sceneIndex, 1);
    EXPECT_EQ((*reported)[1].sceneIndex, 2);
    EXPECT_EQ((*reported)[2].sceneIndex, 4);

    const QList<PdfTextCut> found = pumpUntilFinished(service.findTextCuts(f.args(), options)).result();
    // Both ways must agree in every field, so a change to how text is fitted has to reach the
    // build and the search alike.
    EXPECT_EQ(found, *reported);

    // The message counts what is missing: 1006 - 474 = 532. Page number and position in the PDF
    // differ on purpose, to show which of them is printed.
    PdfTextCut cut;
    cut.pdfPage = 14;
    cut.pageNumber = 12;
    cut.shownChars = 474;
    cut.totalChars = 1006;
    EXPECT_EQ(pdfTextCutMessage(cut), u"Seite 12: 532 von 1.006 Zeichen passen nicht auf die Seite."_s);
    // A page number of 0 means that the page has none printed, and the message falls back to the
    // position in the PDF.
    cut.pageNumber = 0;
    EXPECT_TRUE(pdfTextCutMessage(cut).startsWith(u"Seite 14:"_s));
}

// A picture in a box beside the text is resampled to the book's print dpi
// for the size it is shown at; one already small enough passes as it is.
TEST(PdfExportService, BoxedPicturesAreEmbeddedAtTheBooksPrintResolution)
{
    ExportBook f;
    QImage big(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    writeExportFixture(f.dir.filePath(u"big.jpg"_s), encodeExportImage(big, "JPG", 90));
    // Another quality gives other bytes, so the two files remain separate pictures even where
    // equal data is shared.
    writeExportFixture(f.dir.filePath(u"big2.jpg"_s), encodeExportImage(big, "JPG", 91));
    f.scenes << f.sceneWith(u"Neben dem Bild."_s, u"big.jpg"_s, u"imageLeftTextRight"_s)
             << f.sceneWith(QString(), u"big2.jpg"_s, u"imageOnly"_s);
    PdfExportService service;
    PdfBuildOptions options;
    // Without covers the fixture's scenes fill pages 1 to 4, and the two large pictures come on
    // pages 5 and 6. The page test in the loop below depends on it.
    options.includeCover = false;
    options.includeBackCover = false;
    const QByteArray pdf = awaitPdf(service.buildPdf(f.args(), options));
    const std::vector<pdftest::ListedImage> images = pdftest::listImages(pdf);
    ASSERT_FALSE(images.empty());
    int pictures = 0;
    for (const pdftest::ListedImage& i : images) {
        if (i.page < 5)
            continue; // the fixture's own small pictures on the first four pages
        ++pictures;
        SCOPED_TRACE(testing::Message() << "page " << i.page << ": " << i.width << "x" << i.height);
        // The upper limit catches a picture embedded at its full size, the lower one a picture
        // shrunk too far. Both axes are checked, since a distorted picture could pass on one
        // alone.
        EXPECT_LE(std::max(i.xPpi, i.yPpi), 450); // 300 dpi, within half again
        EXPECT_GE(std::min(i.xPpi, i.yPpi), 100);
    }
    EXPECT_EQ(pictures, 2);
    // The small shared JPEG still goes in byte for byte.
    EXPECT_EQ(pdftest::countOf(pdf, f.sharedJpeg.mid(f.sharedJpeg.size() / 2, 400)), 1);
}

TEST(PdfExportService, AnItalicSpanPrintsInTheItalicCutOrSlanted)
{
    // The book is local, which works because the wait ends before the function returns. The
    // fixture's scenes are replaced by a single one, so the text sits on one page.
    const auto build = [](const QString& font, const QString& text) {
        ExportBook f;
        f.project.fontFamily = font;
        f.scenes = {f.sceneWith(text, std::nullopt, u"imageTopTextBottom"_s)};
        PdfExportService service;
        return awaitPdf(service.buildPdf(f.args(), PdfBuildOptions{}));
    };
    // Nunito has an italic cut: it is embedded beside the upright face.
    const QByteArray nunito = build(u"nunito"_s, u"Lina schaut *zum Mond* hinauf."_s);
    ASSERT_TRUE(nunito.startsWith("%PDF"));
    bool italicEmbedded = false;
    for (const auto& [name, file] : pdftest::fonts(nunito))
        italicEmbedded |= name.find("Nunito-Italic") != std::string::npos && file == "/FontFile2";
    EXPECT_TRUE(italicEmbedded);
    // The same sentence without the asterisks: the italic cut must not be embedded when no span
    // asks for it.
    const QByteArray upright = build(u"nunito"_s, u"Lina schaut zum Mond hinauf."_s);
    for (const auto& [name, file] : pdftest::fonts(upright))
        EXPECT_EQ(name.find("Italic"), std::string::npos) << name;

    // Patrick Hand has none: the same face, drawn slanted.
    const QByteArray slanted = build(u"patrickHand"_s, u"*Lina schaut zum Mond hinauf.*"_s);
    const QByteArray straight = build(u"patrickHand"_s, u"Lina schaut zum Mond hinauf."_s);
    // Requires the name in every font of the file, so slanting may not bring in another family as
    // a substitute.
    for (const auto& [name, file] : pdftest::fonts(slanted))
        EXPECT_NE(name.find("PatrickHand"), std::string::npos) << name;
    const auto pages = [](const QByteArray& pdf) {
        QList<QImage> out;
        for (int i = 0; i < pdftest::load(pdf)->pageCount(); ++i)
            out << pdftest::render(pdf, i, 40);
        return out;
    };
    const QList<QImage> slantedPages = pages(slanted), straightPages = pages(straight);
    // The pages are compared index by index, so both books need the same number; the asterisks
    // must not change the pagination.
    ASSERT_EQ(slantedPages.size(), straightPages.size());
    int differing = 0;
    for (int i = 0; i < slantedPages.size(); ++i)
        differing += slantedPages[i] != straightPages[i];
    EXPECT_EQ(differing, 1) << "only the page with the text leans";
}

TEST(PdfExportService, PageCountMatchesThePagesWrittenForATableOfBooks)
{
    struct Case {
        const char* name;
        bool evenDedication, split, blanks, back;
    };
    // Each row switches on rules that add or move pages: a dedication on an even page, scenes
    // split in two, and blank pages before or after a scene.
    const Case cases[] = {{"plain", false, false, false, false},
                          {"even dedication", true, false, false, true},
                          {"splits and blanks", false, true, true, true}};
    PdfExportService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportBook f;
        f.project.showDedication = c.evenDedication;
        f.project.dedicationText = u"Für Lina"_s;
        f.project.dedicationPageSide = u"even"_s;
        f.project.summary = c.back ? u"Klappentext"_s : QString();
        if (c.split) {
            f.scenes[0].pageMode = u"textThenImage"_s;
            f.scenes[1].pageMode = u"imageThenText"_s;
        }
        if (c.blanks) {
            f.scenes[2].blankBefore = true;
            f.scenes[3].blankAfter = true;
        }
        // No page total is written down here. The static count is held against the built file, so
        // a change to the page rules has to be made in both.
        EXPECT_EQ(pdftest::load(awaitPdf(service.buildPdf(f.args())))->pageCount(), PdfExportService::interiorPageCount(f.project, f.scenes, {false, true, true}));
    }
}

TEST(PdfExportService, BackCoverCodesDecodeAndCoverTextFollowsTheImage)
{
    ExportBook f;
    f.project.isbn = u"978-3-16-148410-0"_s;
    f.project.backCoverBarcodeCell = 20;
    f.project.backCoverQrUrl = u"https://lina.example/mond"_s;
    f.project.backCoverQrCell = 4;
    f.project.coverTextInImage = false;
    f.project.coverTitleCell = 2;
    f.project.coverAuthorCell = 22;
    // White above and black below, so the automatic ink has to be chosen separately for the title
    // at the top and the author at the bottom.
    QImage cover(500, 500, QImage::Format_RGB32);
    cover.fill(Qt::white);
    for (int y = 250; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            cover.setPixelColor(x, y, Qt::black);
    writeExportFixture(f.dir.filePath(u"cover.png"_s), encodeExportImage(cover, "PNG"));
    f.project.coverImageFile = u"cover.png"_s;
    f.project.coverTitleFont = QString();

    PdfExportService service;
    PdfCoverOptions options;
    options.project = f.project;
    options.fileForName = f.fileForName();
    const QByteArray pdf = awaitPdf(service.buildCoverPdf(options));
    ASSERT_EQ(pdftest::load(pdf)->pageCount(), 2);

    // Rendered at 600 dpi; the bar code sits in the bottom-left cell, the QR
    // code in the top-right one.
    const QImage back = pdftest::render(pdf, 1, 600);
    // With five cells to a row, cell 20 is the first of the last row and cell 4 the last of the
    // first. Decoding only that quarter of the page proves the place as well as the content.
    const QImage barArea = back.copy(0, back.height() / 2, back.width() / 2, back.height() / 2);
    const QImage qrArea = back.copy(back.width() / 2, 0, back.width() / 2, back.height() / 2);
    EXPECT_EQ(decodeExportCode(barArea, ZXing::BarcodeFormat::EAN13), "9783161484100");
    EXPECT_EQ(decodeExportCode(qrArea, ZXing::BarcodeFormat::QRCode), "https://lina.example/mond");

    // Title on the white top: dark ink; author on the black bottom: white.
    const QImage front = pdftest::render(pdf, 0, 72);
    // The picture is white at the top and black at the bottom, so dark pixels above and light ones
    // below can only come from the lettering. A few more than 20 suffice, which leaves room for
    // other fonts and smoothing.
    int darkTop = 0, whiteBottom = 0;
    for (int y = 0; y < front.height() / 4; ++y)
        for (int x = 0; x < front.width(); ++x)
            darkTop += qGray(front.pixel(x, y)) < 80 ? 1 : 0;
    for (int y = front.height() * 3 / 4; y < front.height(); ++y)
        for (int x = 0; x < front.width(); ++x)
            whiteBottom += qGray(front.pixel(x, y)) > 200 ? 1 : 0;
    EXPECT_GT(darkTop, 20);
    EXPECT_GT(whiteBottom, 20);

    // An ISBN-10 prints its line but no bars.
    options.project.isbn = u"3-16-148410-X"_s;
    // The options hold their own copy of the project, so the changes go there; editing the fixture
    // now would not reach the second build.
    options.project.backCoverTextInImage = false;
    const QByteArray tenPdf = awaitPdf(service.buildCoverPdf(options));
    EXPECT_TRUE(pdftest::load(tenPdf)->doc->getAllText(1).text().contains(u"ISBN 3-16-148410-X"_s));
    const QImage tenBack = pdftest::render(tenPdf, 1, 300);
    EXPECT_EQ(decodeExportCode(tenBack.copy(0, tenBack.height() / 2, tenBack.width() / 2, tenBack.height() / 2),
                        ZXing::BarcodeFormat::EAN13),
              "");
}

// The back cover prints the ISBN once (above the bars, hyphenated by the
// ISBN ranges), and a long text above the bar code ends before it.
TEST(PdfExportService, BackCoverIsbnOnceAndTextClearOfTheBarCode)
{
    ExportBook f;
    f.project.isbn = u"9783161484100"_s;
    f.project.backCoverBarcodeCell = 24;
    // A separate ISBN line is asked for in addition to the bar code, which already carries one.
    // The count below shows that they do not both print.
    f.project.backCoverIsbnCell = 14;
    f.project.backCoverTextInImage = false;
    QString blurb;
    for (int i = 0; i < 60; ++i)
        blurb += u"Lina wandert nachts über die Hügel. "_s;
    // Sixty sentences are more than the space can hold, so the text has to be cut short for the
    // bar code's sake.
    f.project.summary = blurb;
    f.project.backCoverBlurbCell = 19; // right above the bar code
    PdfExportService service;
    PdfCoverOptions options;
    options.project = f.project;
    options.fileForName = f.fileForName();
    const QByteArray pdf = awaitPdf(service.buildCoverPdf(options));
    const auto loaded = pdftest::load(pdf);
    ASSERT_EQ(loaded->pageCount(), 2);
    QPdfDocument& doc = *loaded->doc;
    const QString text = doc.getAllText(1).text();
    EXPECT_EQ(text.count(u"ISBN"_s), 1) << text.toStdString();
    // As the publisher registered it: group 3, registrant 16, title 148410.
    EXPECT_TRUE(text.contains(u"ISBN 978-3-16-148410-0"_s)) << text.toStdString();

    // The bar code's box: from its ISBN line down to its digit line.
    const qsizetype label = text.indexOf(u"ISBN"_s);
    // Searched from the label onwards, so that the same digits in the hyphenated line cannot be
    // met before it. There they are split by a hyphen: 148410-0.
    const qsizetype digits = text.indexOf(u"484100"_s, label); // the last digit group under the bars
    ASSERT_GE(label, 0);
    ASSERT_GT(digits, label);
    // Two text boxes, one above and one below the bars, joined into a rectangle that covers the
    // bars between them, since bars are not text and cannot be selected.
    const QRectF code = doc.getSelectionAtIndex(1, int(label), 4).boundingRectangle().united(
        doc.getSelectionAtIndex(1, int(digits), 6).boundingRectangle());
    const qsizetype first = text.indexOf(u"Lina wandert"_s);
    ASSERT_GE(first, 0);
    // The selection has to stop before the author's line, or its box would stretch past the blurb.
    // If the line is not found after the blurb, the rest of the page counts as blurb.
    qsizetype end = text.indexOf(u"Ida Berg"_s, first); // the author's line follows the text
    if (end < 0)
        end = text.size();
    const QRectF words = doc.getSelectionAtIndex(1, int(first), int(end - first)).boundingRectangle();
    // Without a minimum height, a blurb that was left out almost entirely would pass the overlap
    // check.
    EXPECT_GT(words.height(), 10); // some lines of the text…
    EXPECT_FALSE(words.intersects(code)) << "text " << words.bottom() << " code " << code.top(); // …clear of the code
    EXPECT_EQ(decodeExportCode(pdftest::render(pdf, 1, 600), ZXing::BarcodeFormat::EAN13), "9783161484100");
}

TEST(PdfExportService, TheBackCoverPrintsTheMakerWebsiteOnlyWhenTheBuildHasOne)
{
    ExportBook f;
    f.project.backCoverUrlCell = 21;
    f.project.backCoverTextInImage = false;
    // The same book with and without a website: the cell is set both times, so only the service's
    // settings decide.
    for (const QString website : {QString(), u"https://verlag-klee.example"_s}) {
        SCOPED_TRACE(website.toStdString());
        PdfExportSettings settings;
        settings.makerWebsite = website;
        PdfExportService service(settings);
        PdfCoverOptions options;
        options.project = f.project;
        options.fileForName = f.fileForName();
        const QString back = pdftest::load(awaitPdf(service.buildCoverPdf(options)))->doc->getAllText(1).text();
        // An equality of two truths: the address must appear when it is set and must be missing
        // when it is not.
        EXPECT_EQ(back.contains(u"verlag-klee.example"_s), !website.isEmpty()) << back.toStdString();
        EXPECT_FALSE(back.contains(u"https://"_s));
        EXPECT_FALSE(back.contains(u"bilvaro"_s));
    }
}

TEST(PdfExportService, BuildsRunOneAfterTheOtherInTheOrderAsked)
{
    ExportBook f;
    PdfExportService service;
    QStringList order;
    PdfBuildOptions first;
    first.onProgress = [&](const PdfBuildProgress& p) {
        if (p.phase == PdfBuildPhase::save)
            order << u"first"_s;
        // Fonts with nothing done is the first report of a build and save is the last, so the two
        // notes mark its start and end.
        if (p.phase == PdfBuildPhase::fonts && p.done == 0)
            order << u"first starts"_s;
    };
    // Copied first, then given its own callback; the options of the first build keep theirs.
    PdfBuildOptions second = first;
    second.onProgress = [&](const PdfBuildProgress& p) {
        if (p.phase == PdfBuildPhase::save)
            order << u"second"_s;
        if (p.phase == PdfBuildPhase::fonts && p.done == 0)
            order << u"second starts"_s;
    };
    QFuture<QByteArray> a = service.buildPdf(f.args(), first);
    // Asked for while the first build is still pending; awaiting the first before this line would
    // leave nothing to queue.
    QFuture<QByteArray> b = service.buildPdf(f.args(), second);
    // The later build is awaited first. With builds in order the earlier one is finished by then,
    // so the second wait has nothing left to do.
    awaitPdf(b);
    awaitPdf(a);
    EXPECT_EQ(order, (QStringList{u"first starts"_s, u"first"_s, u"second starts"_s, u"second"_s}));
    EXPECT_EQ(a.result().size() > 0, true);
}

TEST(PdfExportService, WrapCoverIsOneSheetOfTheWholeWidth)
{
    ExportBook f;
    f.project.pageFormat = u"square"_s;
    PdfExportService service;
    PdfWrapCoverOptions options;
    options.project = f.project;
    options.fileForName = f.fileForName();
    options.spineWidthMm = 10;
    options.bleedMm = 3;
    const std::vector<pdftest::PageBoxes> boxes = pdftest::pageBoxes(awaitPdf(service.buildWrapCoverPdf(options)));
    ASSERT_EQ(boxes.size(), 1u);
    // Points turned back into millimetres: back 200 + spine 10 + front 200 + 2 * 3 bleed = 416
    // wide, and 200 + 2 * 3 = 206 high.
    EXPECT_NEAR((boxes[0].media[2] - boxes[0].media[0]) / (72 / 25.4), 416, 0.01);
    EXPECT_NEAR((boxes[0].media[3] - boxes[0].media[1]) / (72 / 25.4), 206, 0.01);
}

TEST(PdfExportService, SpineCarriesItsLetteringFromEightMillimetres)
{
    // Ink inside the spine strip, with the front and back panels kept bare.
    const auto spineInk = [](double spineMm, bool showTitle) {
        ExportBook f;
        f.project.pageFormat = u"square"_s;
        // White panels, and texts treated as part of the picture, leave the spine's title as the
        // ink to be found.
        f.project.coverColor = u"#FFFFFF"_s;
        f.project.coverTextInImage = true;
        f.project.spineShowTitle = showTitle;
        f.project.spineShowAuthor = false;
        f.project.spineShowPublisher = false;
        PdfExportService service;
        PdfWrapCoverOptions options;
        options.project = f.project;
        options.fileForName = f.fileForName();
        options.spineWidthMm = spineMm;
        const QByteArray pdf = awaitPdf(service.buildWrapCoverPdf(options));
        const QImage page = pdftest::render(pdf, 0, 72);
        // No bleed is set, so the sheet is the two 200 mm panels plus the spine: 408 mm for a
        // spine of 8.
        const double pxPerMm = page.width() / (400 + spineMm);
        // The strip begins one pixel inside the spine and is two narrower, to keep smoothed panel
        // edges out. For 8 mm at 72 dpi it starts at pixel 567 and is 20 wide; max keeps a very
        // thin spine from giving an empty strip.
        const QRect strip(int(200 * pxPerMm) + 1, 0, std::max(1, int(spineMm * pxPerMm) - 2), page.height());
        return pdftest::inkBounds(page, 128, strip);
    };
    const QRect lettered = spineInk(8, true);
    ASSERT_FALSE(lettered.isEmpty());
    // Read from top to bottom: a tall, narrow run of glyphs about the middle.
    EXPECT_GT(lettered.height(), 3 * lettered.width());
    // The middle of the 200 mm height is about 283.5 pixels at 72 dpi; 20 pixels of leeway allow
    // for uneven letter shapes.
    EXPECT_NEAR(lettered.center().y(), 200 * (72 / 25.4) / 2, 20);
    // A 6 mm spine stays bare even though the title is switched on.
    EXPECT_TRUE(spineInk(6, true).isEmpty());
    // Wide enough but with the title off: this shows that the ink found above was the title.
    EXPECT_TRUE(spineInk(10, false).isEmpty());
}
