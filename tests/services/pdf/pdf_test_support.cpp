/*
 * Turns finished PDF bytes back into values a test can compare, and makes some of the images and
 * PDFs the tests feed in. Three readers are used: QtPdf rasters in the process, qpdf looks at the
 * structure, and poppler's command line tools work on a temporary copy of the file. The readers
 * parse the bytes afresh on each call; the only state kept between calls is the one-time start of
 * libvips. When an external tool fails, the result is null or empty, so callers check for that
 * first.
 */
#include "pdf_test_support.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QColor>
#include <QImageWriter>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

namespace pdftest {

std::unique_ptr<LoadedPdf> load(const QByteArray& bytes)
{
    auto out = std::make_unique<LoadedPdf>();
    out->bytes = bytes;
    // The buffer points at the copy inside the struct and the document reads from the buffer, so
    // neither may go away before the document. Members are destroyed in reverse order, which takes
    // the document down first.
    out->buffer = std::make_unique<QBuffer>(&out->bytes);
    out->buffer->open(QIODevice::ReadOnly);
    out->doc = std::make_unique<QPdfDocument>();
    out->doc->load(out->buffer.get());
    return out;
}

QByteArray encode(const QImage& img, const char* format, int quality, QImageIOHandler::Transformations t)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setQuality(quality);
    // Formats that can store an orientation, such as JPEG, keep the pixels as they are and get
    // only the tag. For others Qt turns the pixels before writing.
    w.setTransformation(t);
    // A fatal assertion needs a function returning void, so this one records the failure and goes
    // on.
    EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
    return out;
}

QImage render(const QByteArray& pdf, int page, double dpi)
{
    auto loaded = load(pdf);
    const QSizeF pt = loaded->doc->pagePointSize(page);
    // A point is 1/72 inch: a 300 × 200 pt page at 144 dpi becomes 600 × 400 pixels.
    const QSize px = (pt * dpi / 72.0).toSize();
    QImage raw = loaded->doc->render(page, px);
    QImage out(raw.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    for (int y = 0; y < raw.height(); ++y)
        for (int x = 0; x < raw.width(); ++x) {
            // QtPdf leaves unpainted areas transparent, so each pixel is laid over white. Alpha 0
            // gives white, and black at alpha 0.4 gives a grey of 0.6.
            const QColor c = raw.pixelColor(x, y);
            const double a = c.alphaF();
            out.setPixelColor(x, y,
                              QColor::fromRgbF(c.redF() * a + (1 - a), c.greenF() * a + (1 - a), c.blueF() * a + (1 - a)));
        }
    return out;
}

namespace {

/// The PDF as "in.pdf" in `dir`; empty when it cannot be written.
QString pdftestWrite(const QTemporaryDir& dir, const QByteArray& pdf)
{
    // Closed when the function returns, which writes out buffered data before another program
    // opens the file by name.
    QFile file(dir.filePath(QStringLiteral("in.pdf")));
    // A short write counts as failure too, so that no tool is run on half a file.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    return file.fileName();
}

} // namespace

QImage renderWithPoppler(const QByteArray& pdf, int page, double dpi)
{
    // Deletes its folder when it goes out of scope, so the output has to be read into memory
    // before the return.
    QTemporaryDir dir;
    const QString path = pdftestWrite(dir, pdf);
    if (path.isEmpty())
        return {};
    QProcess proc;
    // Callers count pages from 0, pdftoppm from 1.
    const QString number = QString::number(page + 1);
    // First and last page are the same, so one page is rastered. With -singlefile no page number
    // is added to the name, and the output is known to be out.png.
    proc.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                            QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                            QStringLiteral("-singlefile"), path,
                                            dir.filePath(QStringLiteral("out"))});
    // Waiting also fails when the program could not be started, so a missing tool ends in the same
    // null image as a failed run.
    if (!proc.waitForFinished(60000) || proc.exitCode() != 0)
        return {};
    return QImage(dir.filePath(QStringLiteral("out.png")));
}

std::vector<ListedImage> listImages(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = pdftestWrite(dir, pdf);
    if (path.isEmpty())
        return {};
    QProcess proc;
    proc.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    if (!proc.waitForFinished(60000) || proc.exitCode() != 0)
        return {};
    std::vector<ListedImage> out;
    const QStringList lines = QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The first two lines are the column titles and the rule below them.
    for (const QString& line : lines.mid(2)) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        if (f.size() < 14 || f[2] != QLatin1String("image"))
            continue;
        // "object" and "ID" are two columns, which puts the encoding at 8 and the resolutions at
        // 12 and 13.
        out.push_back(ListedImage{f[0].toInt(), f[3].toInt(), f[4].toInt(), f[8], f[12].toInt(), f[13].toInt()});
    }
    return out;
}

QByteArray adobeCmykJpeg(int width, int height, int c, int m, int y, int k)
{
    // Runs once, on the first call; a failed start is remembered and makes later calls return
    // empty as well.
    static const bool ready = VIPS_INIT("pdftest") == 0;
    if (!ready)
        return {};
    // Four bytes per pixel, one for each ink. The sizes are widened before multiplying, so the
    // product isn't computed in int.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<unsigned char>(c);
        pixels[i + 1] = static_cast<unsigned char>(m);
        pixels[i + 2] = static_cast<unsigned char>(y);
        pixels[i + 3] = static_cast<unsigned char>(k);
    }
    VipsImage* raw = vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 4,
                                                     VIPS_FORMAT_UCHAR);
    if (!raw)
        return {};
    VipsImage* cmyk = nullptr;
    // libvips writes CMYK the Photoshop way: an Adobe marker and inverted samples.
    if (vips_copy(raw, &cmyk, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr) != 0) {
        g_object_unref(raw);
        return {};
    }
    void* buf = nullptr;
    size_t len = 0;
    const int rc = vips_jpegsave_buffer(cmyk, &buf, &len, "Q", 95, "strip", TRUE, nullptr);
    // Released before the result is looked at, so success and failure both let go of the two
    // images.
    g_object_unref(cmyk);
    g_object_unref(raw);
    if (rc != 0)
        return {};
    // The encoded bytes were allocated through GLib, so they are copied out and then released with
    // g_free.
    QByteArray out(static_cast<const char*>(buf), qsizetype(len));
    g_free(buf);
    return out;
}

QRect inkBounds(const QImage& img, int threshold, QRect area)
{
    if (area.isNull())
        area = img.rect();
    // An area outside the image becomes empty here, and the loops below then don't run.
    area = area.intersected(img.rect());
    // The start values are the wrong way round on purpose: the first dark pixel replaces all four.
    // If none is found, r stays -1 and the result is null.
    int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < threshold) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

namespace {
// Reads the page's own dictionary, as trim and bleed boxes are not inherited in PDF. A missing key
// reads as a null object and gives an empty list.
std::vector<double> pdftestRect(QPDFPageObjectHelper& page, const char* key)
{
    QPDFObjectHandle h = page.getObjectHandle().getKey(key);
    if (!h.isRectangle())
        return {};
    const auto r = h.getArrayAsRectangle();
    return {r.llx, r.lly, r.urx, r.ury};
}
} // namespace

std::vector<PageBoxes> pageBoxes(const QByteArray& pdf)
{
    QPDF doc;
    // qpdf reads from the caller's memory without copying it, so the bytes must outlive the
    // document.
    doc.processMemoryFile("t.pdf", pdf.constData(), size_t(pdf.size()));
    std::vector<PageBoxes> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        PageBoxes b;
        // Unlike the other boxes, a MediaBox may be set on a parent in the page tree; getAttribute
        // looks there too.
        QPDFObjectHandle media = page.getAttribute("/MediaBox", false);
        if (media.isRectangle()) {
            const auto r = media.getArrayAsRectangle();
            b.media = {r.llx, r.lly, r.urx, r.ury};
        }
        b.trim = pdftestRect(page, "/TrimBox");
        b.bleed = pdftestRect(page, "/BleedBox");
        out.push_back(b);
    }
    return out;
}

StrictRead readStrictly(const QByteArray& pdf)
{
    StrictRead out;
    QPDF strict;
    // Without recovery a damaged cross-reference table is an error instead of being rebuilt
    // silently.
    strict.setAttemptRecovery(false);
    // Keeps warnings off the console only; they are still collected for anyWarnings.
    strict.setSuppressWarnings(true);
    try {
        strict.processMemoryFile("t.pdf", pdf.constData(), size_t(pdf.size()));
        out.pages = strict.getAllPages().size();
        // Set after the pages are counted, since walking the page tree can throw as well and the
        // file then counts as not read.
        out.read = true;
    } catch (const std::exception&) {
        return out;
    }
    out.warnings = strict.anyWarnings();
    return out;
}

std::map<std::string, std::string> fonts(const QByteArray& pdf)
{
    QPDF doc;
    doc.processMemoryFile("t.pdf", pdf.constData(), size_t(pdf.size()));
    std::map<std::string, std::string> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        QPDFObjectHandle res = page.getAttribute("/Resources", false);
        if (!res.isDictionary() || !res.getKey("/Font").isDictionary())
            continue;
        QPDFObjectHandle fontsDict = res.getKey("/Font");
        for (const std::string& key : fontsDict.getKeys()) {
            QPDFObjectHandle f = fontsDict.getKey(key);
            std::string file;
            QPDFObjectHandle desc = f.getKey("/FontDescriptor");
            // A composite font has no descriptor of its own; it sits on the descendant font.
            if (!desc.isDictionary() && f.getKey("/DescendantFonts").isArray())
                desc = f.getKey("/DescendantFonts").getArrayItem(0).getKey("/FontDescriptor");
            if (desc.isDictionary())
                for (const char* k : {"/FontFile2", "/FontFile3", "/FontFile"})
                    if (desc.hasKey(k)) {
                        file = k;
                        break;
                    }
            // Keyed by font name, so a font used on several pages gives one entry. The resource
            // name stands in when there is no base font name.
            out[f.getKey("/BaseFont").isName() ? f.getKey("/BaseFont").getName() : key] = file;
        }
    }
    return out;
}

QByteArray withTranslucentSquare(const QByteArray& pdf)
{
    QPDF doc;
    doc.processMemoryFile("t.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(doc).getAllPages().at(0);
    QPDFObjectHandle state = QPDFObjectHandle::parse("<< /Type /ExtGState /ca 0.5 >>");
    // Asks for a private copy if the resources are shared or inherited, so the change stays on the
    // first page.
    QPDFObjectHandle resources = page.getAttribute("/Resources", true);
    if (!resources.getKey("/ExtGState").isDictionary())
        resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary());
    resources.getKey("/ExtGState").replaceKey("/TestHalf", doc.makeIndirectObject(state));
    // Appended after the existing content, so the red square is painted over it and there is
    // something to blend with. It is 40 pt wide, 10 pt from the lower left corner, and q and Q
    // keep its opacity from leaking out.
    page.addPageContents(QPDFObjectHandle::newStream(&doc, "q /TestHalf gs 1 0 0 rg 10 10 40 40 re f Q\n"), false);
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Matches don't overlap, as the search goes on behind each one: "aa" is found once in "aaa". The
// needle must not be empty, or the search would never move on.
int countOf(const QByteArray& hay, const QByteArray& needle)
{
    int n = 0;
    for (qsizetype i = hay.indexOf(needle); i >= 0; i = hay.indexOf(needle, i + needle.size()))
        ++n;
    return n;
}

} // namespace pdftest
