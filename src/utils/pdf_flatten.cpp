/*
 * Turns each page of a PDF with transparency into one opaque picture. Detection searches the raw
 * bytes and then, if that finds nothing, the parsed objects. Flattening renders a page with Qt,
 * has a worker convert it to JPEG on white, and lets qpdf build a new page that shows only this
 * picture. A second parse of the source, by qpdf, supplies the trim and bleed boxes. A PDF without
 * transparency, or one Qt cannot load, is returned as it came, while a page that fails to render
 * throws.
 */
#include "utils/pdf_flatten.h"
#include "utils/worker_task.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QRegularExpression>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace {

constexpr double kFlattenDpi = 300.0;

bool rawBytesShowTransparency(const QByteArray& pdf)
{
    // "/SMask /None" says there is no mask; Qt's own writer puts it into
    // every graphics state, so it must not count as transparency.
    static const QRegularExpression mask(QStringLiteral("/SMask(?!\\s*/None(?![A-Za-z0-9]))"));
    // Captures the opacity after /ca or /CA, with or without a leading digit: "/ca 0.5" and "/ca
    // .5" both give 0.5 and count, "/ca 1" does not.
    static const QRegularExpression alpha(QStringLiteral("/(?:ca|CA)\\s+(\\d*\\.?\\d+)"));
    // Latin-1 maps each byte to one character, so binary stretches of the file cannot upset the
    // decoding.
    const QString text = QString::fromLatin1(pdf);
    if (text.contains(mask))
        return true;
    for (auto it = alpha.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const double v = it.next().captured(1).toDouble(&ok);
        if (ok && v < 1)
            return true;
    }
    return false;
}

// Applies the rules of the raw-byte search to one parsed object. A stream is judged by its
// dictionary, so an image that carries a soft mask counts.
bool dictionaryShowsTransparency(QPDFObjectHandle dict)
{
    if (dict.isStream())
        dict = dict.getDict();
    if (!dict.isDictionary())
        return false;
    if (dict.hasKey("/SMask")) {
        QPDFObjectHandle mask = dict.getKey("/SMask");
        if (!mask.isNull() && !(mask.isName() && mask.getName() == "/None"))
            return true;
    }
    for (const char* key : {"/ca", "/CA"}) {
        // An absent key yields a null object, which the number test rejects, so no hasKey call is
        // needed.
        QPDFObjectHandle v = dict.getKey(key);
        if (v.isNumber() && v.getNumericValue() < 1)
            return true;
    }
    return false;
}

// Objects inside compressed object streams never show in the raw bytes.
bool objectsShowTransparency(const QByteArray& pdf)
{
    try {
        QPDF doc;
        doc.setSuppressWarnings(true);
        doc.processMemoryFile("input.pdf", pdf.constData(), size_t(pdf.size()));
        for (QPDFObjectHandle& obj : doc.getAllObjects())
            if (dictionaryShowsTransparency(obj))
                return true;
    } catch (const std::exception&) {
        // An unreadable file is judged by its raw bytes alone.
    }
    return false;
}

// Up to four decimals without trailing zeros: 595.2, 841.92.
std::string pdfNumber(double v)
{
    // The fixed format avoids exponents, which PDF numbers do not allow. It also guarantees a
    // decimal point, so the loop stops there: 600.0000 becomes "600." and then "600", not "6".
    QString text = QString::number(v, 'f', 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.toStdString();
}

} // namespace

bool pdfHasTransparency(const QByteArray& pdf)
{
    // The cheap text search runs first; the full parse happens only when it finds nothing.
    return rawBytesShowTransparency(pdf) || objectsShowTransparency(pdf);
}

QByteArray pageToJpeg(const QByteArray& pngBytes)
{
    QImage page;
    if (!page.loadFromData(pngBytes))
        return pngBytes;
    // RGB888 has no alpha channel, and its memory starts out undefined, so the white fill must
    // come before the page is drawn over it.
    QImage rgb(page.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter p(&rgb);
        p.drawImage(0, 0, page);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(rgb))
        throw std::runtime_error("JPEG encoding failed: " + writer.errorString().toStdString());
    return out;
}

QByteArray flattenPdfTransparency(const QByteArray& pdf)
{
    if (!pdfHasTransparency(pdf))
        return pdf;
    // The document reads from the buffer while pages render, so this copy and the buffer must
    // outlive it; declaring them first ensures that.
    QByteArray input = pdf;
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&source);
    if (doc.status() != QPdfDocument::Status::Ready || doc.pageCount() == 0)
        return pdf;

    // The print boxes (TrimBox, BleedBox) of the source pages, carried over
    // to the flattened pages scaled to their size.
    QPDF sourceDoc;
    // These helpers refer to objects owned by sourceDoc, which therefore has to stay alive through
    // the page loop.
    std::vector<QPDFPageObjectHelper> sourcePages;
    try {
        sourceDoc.processMemoryFile("source.pdf", pdf.constData(), size_t(pdf.size()));
        sourcePages = QPDFPageDocumentHelper(sourceDoc).getAllPages();
    } catch (const std::exception&) {
        // If qpdf cannot read the source, the pages are still flattened, just without their print
        // boxes.
        sourcePages.clear();
    }

    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper pages(out);
    for (int i = 0; i < doc.pageCount(); ++i) {
        const QSizeF points = doc.pagePointSize(i);
        // PDF units are 1/72 inch: a page of 595.2 × 841.92 points becomes 2480 × 3508 pixels.
        const QSize pixels = (points * kFlattenDpi / 72.0).toSize();
        QImage rendered = doc.render(i, pixels);
        if (rendered.isNull())
            throw std::runtime_error("page " + std::to_string(i + 1) + " could not be rendered");
        QByteArray png;
        {
            QBuffer pngBuffer(&png);
            pngBuffer.open(QIODevice::WriteOnly);
            rendered.save(&pngBuffer, "PNG");
        }
        // Frees the large bitmap before the worker decodes the PNG into another one.
        rendered = QImage();
        // One page at a time on a worker: only one page image is held at once.
        const QByteArray jpeg = runWorkerTask([&png] { return pageToJpeg(png); }).result();
        // The worker task holds a reference to this array, so it may be cleared only after
        // result() has returned.
        png.clear();

        // The page size is computed back from the rounded pixels so that the picture fills it
        // exactly: a width of 595.276 points gives 2480 pixels and thus 595.2 points.
        const double w = pixels.width() / kFlattenDpi * 72.0;
        const double h = pixels.height() / kFlattenDpi * 72.0;
        // The JPEG goes in as it is (DCTDecode), so nothing is re-encoded and
        // no soft mask can appear.
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&out, std::string(jpeg.constData(), size_t(jpeg.size())));
        QPDFObjectHandle imageDict = image.getDict();
        imageDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        imageDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        // Width, height, colour space and bit depth have to describe the JPEG data, which keeps
        // the pixel size of the rendering.
        imageDict.replaceKey("/Width", QPDFObjectHandle::newInteger(pixels.width()));
        imageDict.replaceKey("/Height", QPDFObjectHandle::newInteger(pixels.height()));
        imageDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
        imageDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        imageDict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
        // Paints a white rectangle over the page, then scales the unit square in which PDF draws
        // images to w × h. Each q/Q pair confines its graphics state.
        const std::string content = "q 1 g 0 0 " + pdfNumber(w) + " " + pdfNumber(h) + " re f Q q " + pdfNumber(w)
            + " 0 0 " + pdfNumber(h) + " 0 0 cm /Im0 Do Q\n";
        QPDFObjectHandle contents = QPDFObjectHandle::newStream(&out, content);
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                         QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                         QPDFObjectHandle::newReal(pdfNumber(w)),
                                         QPDFObjectHandle::newReal(pdfNumber(h))}));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", contents);
        // The page list may be empty or shorter than the rendered document, hence the bounds
        // check.
        if (size_t(i) < sourcePages.size()) {
            QPDFObjectHandle media = sourcePages[size_t(i)].getAttribute("/MediaBox", false);
            if (media.isRectangle()) {
                const auto m = media.getArrayAsRectangle();
                // Boxes are shifted by the media origin, because the new page starts at 0,0, and
                // then scaled. With a MediaBox from 10 to 610 and w = 600, sx is 1 and a trim edge
                // at 20 lands at 10. An empty extent falls back to 1 to avoid a division by zero.
                const double sx = m.urx > m.llx ? w / (m.urx - m.llx) : 1;
                const double sy = m.ury > m.lly ? h / (m.ury - m.lly) : 1;
                for (const char* key : {"/TrimBox", "/BleedBox"}) {
                    QPDFObjectHandle box = sourcePages[size_t(i)].getAttribute(key, false);
                    if (!box.isRectangle())
                        continue;
                    const auto r = box.getArrayAsRectangle();
                    page.replaceKey(key, QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                             (r.llx - m.llx) * sx, (r.lly - m.lly) * sy, (r.urx - m.llx) * sx,
                                             (r.ury - m.lly) * sy)));
                }
            }
        }
        // The false argument appends the page at the end, which keeps the source order.
        pages.addPage(out.makeIndirectObject(page), false);
    }
    doc.close();
    QPDFWriter writer(out);
    writer.setOutputMemory();
    // Uses a fixed file ID instead of one generated for each run.
    writer.setStaticID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // Copies the bytes, since the writer's buffer is released when this function returns.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}
