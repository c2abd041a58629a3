/*
 * Edits a finished PDF held in memory: qpdf parses the bytes, a few dictionary entries change, and
 * the result goes out in one of two ways. The CMYK edit and the full rewrite pass through saved,
 * which writes the whole document again. The box update writes only the page objects behind the
 * existing bytes and chains its table to the one lastXref finds. setBoxes serves both box edits,
 * so they give the same boxes.
 */
#include "services/pdf/pdf_qpdf_edits.h"

// Has to stand before the first qpdf header: it selects the interface built on std::shared_ptr,
// without the old PointerHolder class.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace pdf::qpdfedits {

namespace {

/// The document as bytes, its streams as they are.
QByteArray saved(QPDF& doc)
{
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    // The buffer exists only after write(), and its bytes are copied because it is released on
    // return.
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

/// The offset the file's last `startxref` names, or -1.
qint64 lastXref(const QByteArray& pdf)
{
    const qsizetype at = pdf.lastIndexOf("startxref");
    if (at < 0)
        return -1;
    // 9 is the length of the keyword; "startxref\n1234\n%%EOF" gives 1234.
    qsizetype i = at + 9;
    while (i < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[i])))
        ++i;
    qsizetype end = i;
    while (end < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[end])))
        ++end;
    // Without digits the conversion fails, and an offset beyond the file is refused too; both end
    // as -1.
    bool ok = false;
    const qint64 offset = pdf.mid(i, end - i).toLongLong(&ok);
    return ok && offset >= 0 && offset < pdf.size() ? offset : -1;
}

/// Sets the boxes on every page of `doc`; returns the pages' objects.
std::vector<QPDFObjectHandle> setBoxes(QPDF& doc, double bleedPt)
{
    std::vector<QPDFObjectHandle> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
        // Finds a box inherited from the page tree as well. It is only read, so no copy of a
        // shared one is needed.
        QPDFObjectHandle media = page.getAttribute("/MediaBox", false);
        if (!media.isRectangle())
            continue;
        const QPDFObjectHandle::Rectangle r = media.getArrayAsRectangle();
        // With a bleed of 9, a media box of 0 0 612 810 gives the trim box 9 9 603 801, while the
        // bleed box keeps the full 0 0 612 810.
        QPDFObjectHandle trim = QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
            r.llx + bleedPt, r.lly + bleedPt, r.urx - bleedPt, r.ury - bleedPt));
        page.getObjectHandle().replaceKey("/TrimBox", trim);
        page.getObjectHandle().replaceKey("/BleedBox", QPDFObjectHandle::newArray(r));
        pages.push_back(page.getObjectHandle());
    }
    return pages;
}

} // namespace

QByteArray invertCmykJpegs(const QByteArray& pdf, bool (*invertedCmyk)(const QByteArray& head))
{
    QPDF doc;
    // qpdf reads from this memory without copying it, so the bytes must outlive the document.
    doc.processMemoryFile("print.pdf", pdf.constData(), size_t(pdf.size()));
    for (QPDFObjectHandle obj : doc.getAllObjects()) {
        if (!obj.isStream())
            continue;
        QPDFObjectHandle dict = obj.getDict();
        // A filter given as an array does not match, and an image that already has a decode array
        // keeps it.
        if (!dict.getKey("/Subtype").isNameAndEquals("/Image")
            || !dict.getKey("/Filter").isNameAndEquals("/DCTDecode")
            || !dict.getKey("/ColorSpace").isNameAndEquals("/DeviceCMYK") || dict.hasKey("/Decode"))
            continue;
        // Raw data is the JPEG as embedded, so its markers can be examined.
        const auto raw = obj.getRawStreamData();
        const QByteArray head(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize()));
        if (!invertedCmyk(head))
            continue;
        // Each pair 1 0 maps the lowest sample to full ink and the highest to none, once for each
        // of the four channels.
        QPDFObjectHandle decode = QPDFObjectHandle::newArray();
        for (int c = 0; c < 4; ++c) {
            decode.appendItem(QPDFObjectHandle::newInteger(1));
            decode.appendItem(QPDFObjectHandle::newInteger(0));
        }
        dict.replaceKey("/Decode", decode);
    }
    return saved(doc);
}

bool appendPageBoxes(QByteArray& pdf, double bleedPt)
{
    // Only the page dictionaries change, so they go after the file as an
    // update with its own cross-reference section, the way an editor saves
    // a signed PDF. Rewriting the whole file held it three times at once,
    // which for a book of big pictures is hundreds of megabytes.
    const qint64 previous = lastXref(pdf);
    // A classic table begins with the word xref, a cross-reference stream with an object header.
    if (previous < 0 || !pdf.mid(previous, 4).startsWith("xref"))
        return false; // a cross-reference stream: the caller rewrites the file
    QByteArray update;
    std::vector<std::pair<QPDFObjGen, qint64>> offsets;
    QByteArray trailer;
    {
        QPDF doc;
        doc.processMemoryFile("print.pdf", pdf.constData(), size_t(pdf.size()));
        update += "\n";
        for (QPDFObjectHandle& page : setBoxes(doc, bleedPt)) {
            const QPDFObjGen og = page.getObjGen();
            // Taken before the object's text is added and counted from the start of the final
            // file: behind 5000 bytes and the line break, the first object lies at 5001.
            offsets.emplace_back(og, qint64(pdf.size()) + update.size());
            update.append(QByteArray::number(og.getObj())).append(' ').append(QByteArray::number(og.getGen()));
            update.append(" obj\n");
            update += QByteArray::fromStdString(page.unparseResolved());
            update += "\nendobj\n";
        }
        // Written while the document lives: its references print as such.
        QPDFObjectHandle last = doc.getTrailer().shallowCopy();
        last.removeKey("/XRefStm");
        // Readers follow this link to the old table for the objects that did not change.
        last.replaceKey("/Prev", QPDFObjectHandle::newInteger(previous));
        trailer = QByteArray::fromStdString(last.unparse());
    }
    // No page had a usable media box. The file stays as it is, and true keeps the caller from
    // rewriting it.
    if (offsets.empty())
        return true;
    std::sort(offsets.begin(), offsets.end(),
              [](const auto& a, const auto& b) { return a.first.getObj() < b.first.getObj(); });
    const qint64 xrefAt = qint64(pdf.size()) + update.size();
    update += "xref\n";
    for (const auto& [og, offset] : offsets) {
        // Each object gets a section of its own. An entry must be exactly 20 bytes: ten digits, a
        // space, five digits and the four characters at the end.
        update.append(QByteArray::number(og.getObj())).append(" 1\n");
        update.append(QByteArray::number(offset).rightJustified(10, '0')).append(' ');
        update.append(QByteArray::number(og.getGen()).rightJustified(5, '0')).append(" n \n");
    }
    update.append("trailer\n").append(trailer).append("\nstartxref\n");
    update.append(QByteArray::number(xrefAt)).append("\n%%EOF\n");
    // The caller's bytes change only here, so an exception or a false above leaves them whole.
    pdf += update;
    return true;
}

QByteArray rewriteWithPageBoxes(const QByteArray& pdf, double bleedPt)
{
    QPDF doc;
    doc.processMemoryFile("print.pdf", pdf.constData(), size_t(pdf.size()));
    setBoxes(doc, bleedPt);
    return saved(doc);
}

} // namespace pdf::qpdfedits
