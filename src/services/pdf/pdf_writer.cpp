#include "services/pdf/pdf_writer.h"
#include "services/pdf/pdf_fonts_impl.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <cairo-pdf.h>
#include <cairo.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstring>

namespace pdf {

namespace {

void pdfWriterFreeMime(void* data) { delete static_cast<QByteArray*>(data); }

/// Attaches bytes to a surface as mime data; cairo owns the copy.
bool pdfWriterAttachMime(cairo_surface_t* surface, const char* type, const QByteArray& bytes)
{
    auto* copy = new QByteArray(bytes);
    const cairo_status_t st = cairo_surface_set_mime_data(
        surface, type, reinterpret_cast<const unsigned char*>(copy->constData()), (unsigned long)copy->size(),
        pdfWriterFreeMime, copy);
    if (st != CAIRO_STATUS_SUCCESS) {
        delete copy;
        return false;
    }
    return true;
}

cairo_status_t pdfWriterAppend(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

void pdfWriterSetColor(cairo_t* cr, const QColor& c)
{
    cairo_set_source_rgba(cr, c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

void pdfWriterRoundedPath(cairo_t* cr, const QRectF& r, double radius)
{
    const double rad = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    if (rad <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void pdfWriterEllipsePath(cairo_t* cr, const QRectF& r)
{
    if (r.width() <= 0 || r.height() <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), 0, 0);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, r.center().x(), r.center().y());
    cairo_scale(cr, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

/// True when the JPEG's frame header is one that the PDF embeds as it is:
/// baseline, extended or progressive Huffman coding at 8 bits. Anything
/// else (arithmetic coding, 12 bits, lossless) is decoded instead, since an
/// embedded copy would show nothing.
bool pdfWriterJpegPassesThrough(const QByteArray& b)
{
    const auto* d = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF)
            return false;
        const unsigned char marker = d[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const int len = (d[i + 2] << 8) | d[i + 3];
        if (len < 2)
            return false;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const bool huffman8 = (marker == 0xC0 || marker == 0xC1 || marker == 0xC2);
            return huffman8 && i + 4 < n && d[i + 4] == 8;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        i += 2 + len;
    }
    return false;
}

QString pdfWriterImageError() { return QStringLiteral("Ein Bild kann nicht in das PDF übernommen werden."); }

} // namespace

struct PdfImage::Impl {
    cairo_surface_t* surface = nullptr;
    QSize raw;
    QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone;
    ~Impl()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

PdfImage::~PdfImage() = default;

std::shared_ptr<const PdfImage> PdfImage::fromBytes(const QByteArray& bytes, const QString& uniqueId)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (bytes.isEmpty() || !reader.canRead())
        throw PdfError(pdfWriterImageError().toStdString());

    std::shared_ptr<PdfImage> img(new PdfImage());
    img->m_impl = std::make_unique<Impl>();
    Impl& d = *img->m_impl;
    // Content-derived id: the same path with other bytes must not reuse
    // the stored copy.
    const QString id = uniqueId + QLatin1Char('#') + QString::number(qHash(bytes), 16) + QLatin1Char(':')
                       + QString::number(bytes.size());

    const bool jpeg = (reader.format() == "jpeg" || reader.format() == "jpg") && pdfWriterJpegPassesThrough(bytes);
    if (jpeg) {
        d.raw = reader.size();
        d.transform = reader.transformation();
        if (d.raw.width() <= 0 || d.raw.height() <= 0)
            throw PdfError(pdfWriterImageError().toStdString());
        // The pixels are never drawn: cairo embeds the JPEG itself.
        d.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, d.raw.width(), d.raw.height());
        if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS
            || !pdfWriterAttachMime(d.surface, CAIRO_MIME_TYPE_JPEG, bytes))
            throw PdfError(pdfWriterImageError().toStdString());
        img->m_jpeg = true;
    } else {
        reader.setAutoTransform(true);
        QImage decoded = reader.read();
        if (decoded.isNull())
            throw PdfError(pdfWriterImageError().toStdString());
        const bool alpha = decoded.hasAlphaChannel();
        decoded = decoded.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        d.raw = decoded.size();
        d.surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, d.raw.width(),
                                               d.raw.height());
        if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS)
            throw PdfError(pdfWriterImageError().toStdString());
        cairo_surface_flush(d.surface);
        unsigned char* dst = cairo_image_surface_get_data(d.surface);
        const int stride = cairo_image_surface_get_stride(d.surface);
        for (int y = 0; y < d.raw.height(); ++y)
            std::memcpy(dst + qsizetype(y) * stride, decoded.constScanLine(y), size_t(d.raw.width()) * 4);
        cairo_surface_mark_dirty(d.surface);
    }
    pdfWriterAttachMime(d.surface, CAIRO_MIME_TYPE_UNIQUE_ID, id.toUtf8());
    const bool turned = d.transform.testFlag(QImageIOHandler::TransformationRotate90);
    img->m_oriented = turned ? d.raw.transposed() : d.raw;
    return img;
}

struct PdfWriter::Impl {
    QByteArray out;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PdfMetadata meta;
    double bleed = 0;
    int pages = 0;
    bool pageOpen = false;
    bool finished = false;

    ~Impl()
    {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }

    cairo_t* page() const
    {
        if (!cr || !pageOpen)
            throw PdfError("Interner Fehler: keine offene PDF-Seite.");
        return cr;
    }
};

PdfWriter::PdfWriter() : m_impl(std::make_unique<Impl>()) {}
PdfWriter::~PdfWriter() = default;

void PdfWriter::setMetadata(const PdfMetadata& meta) { m_impl->meta = meta; }
void PdfWriter::setBleed(double bleedPt) { m_impl->bleed = bleedPt; }
int PdfWriter::pageCount() const { return m_impl->pages; }

void PdfWriter::beginPage(double widthPt, double heightPt)
{
    Impl& d = *m_impl;
    if (d.finished || d.pageOpen)
        throw PdfError("Interner Fehler: PDF-Seite kann nicht begonnen werden.");
    if (!d.surface) {
        d.surface = cairo_pdf_surface_create_for_stream(pdfWriterAppend, &d.out, widthPt, heightPt);
        if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS)
            throw PdfError("Das PDF kann nicht angelegt werden.");
        cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_TITLE, d.meta.title.toUtf8().constData());
        cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_AUTHOR, d.meta.author.toUtf8().constData());
        cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR, "Bilvaro");
        d.cr = cairo_create(d.surface);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(d.cr, options);
        cairo_font_options_destroy(options);
    } else {
        cairo_pdf_surface_set_size(d.surface, widthPt, heightPt);
    }
    cairo_save(d.cr);
    d.pageOpen = true;
}

void PdfWriter::endPage()
{
    cairo_t* cr = m_impl->page();
    cairo_restore(cr);
    cairo_show_page(cr);
    m_impl->pageOpen = false;
    ++m_impl->pages;
}

void PdfWriter::save() { cairo_save(m_impl->page()); }
void PdfWriter::restore() { cairo_restore(m_impl->page()); }
void PdfWriter::translate(double dx, double dy) { cairo_translate(m_impl->page(), dx, dy); }

void PdfWriter::rotate(double radians) { cairo_rotate(m_impl->page(), radians); }

void PdfWriter::fillRect(const QRectF& r, const QColor& c) { fillRoundedRect(r, 0, c); }

void PdfWriter::fillRoundedRect(const QRectF& r, double radius, const QColor& c)
{
    cairo_t* cr = m_impl->page();
    if (r.width() <= 0 || r.height() <= 0 || c.alpha() == 0)
        return;
    pdfWriterSetColor(cr, c);
    cairo_new_path(cr);
    pdfWriterRoundedPath(cr, r, radius);
    cairo_fill(cr);
}

void PdfWriter::fillEllipse(const QRectF& r, const QColor& c)
{
    cairo_t* cr = m_impl->page();
    if (r.width() <= 0 || r.height() <= 0 || c.alpha() == 0)
        return;
    pdfWriterSetColor(cr, c);
    cairo_new_path(cr);
    pdfWriterEllipsePath(cr, r);
    cairo_fill(cr);
}

void PdfWriter::strokeLine(const QPointF& a, const QPointF& b, double width, const QColor& c)
{
    cairo_t* cr = m_impl->page();
    pdfWriterSetColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x(), a.y());
    cairo_line_to(cr, b.x(), b.y());
    cairo_stroke(cr);
}

void PdfWriter::clipRoundedRect(const QRectF& r, double radius)
{
    cairo_t* cr = m_impl->page();
    cairo_new_path(cr);
    pdfWriterRoundedPath(cr, r, radius);
    cairo_clip(cr);
}

void PdfWriter::clipEllipse(const QRectF& r)
{
    cairo_t* cr = m_impl->page();
    cairo_new_path(cr);
    pdfWriterEllipsePath(cr, r);
    cairo_clip(cr);
}

void PdfWriter::drawImage(const PdfImage& image, const QRectF& target)
{
    cairo_t* cr = m_impl->page();
    const PdfImage::Impl& d = image.impl();
    const QSize oriented = image.size();
    if (target.width() <= 0 || target.height() <= 0 || oriented.isEmpty())
        return;
    cairo_save(cr);
    cairo_translate(cr, target.x(), target.y());
    cairo_scale(cr, target.width() / oriented.width(), target.height() / oriented.height());
    // Raw pixel space → upright space: mirror, flip, then a quarter turn
    // clockwise (the order Qt applies the orientation tag in).
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    const double w = d.raw.width(), h = d.raw.height();
    if (d.transform.testFlag(QImageIOHandler::TransformationMirror)) {
        cairo_matrix_t s;
        cairo_matrix_init(&s, -1, 0, 0, 1, w, 0);
        cairo_matrix_multiply(&m, &m, &s);
    }
    if (d.transform.testFlag(QImageIOHandler::TransformationFlip)) {
        cairo_matrix_t s;
        cairo_matrix_init(&s, 1, 0, 0, -1, 0, h);
        cairo_matrix_multiply(&m, &m, &s);
    }
    if (d.transform.testFlag(QImageIOHandler::TransformationRotate90)) {
        cairo_matrix_t s;
        // (x, y) → (h − y, x)
        cairo_matrix_init(&s, 0, 1, -1, 0, h, 0);
        cairo_matrix_multiply(&m, &m, &s);
    }
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, d.surface, 0, 0);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

void PdfWriter::drawGlyphs(const GlyphRun& run, const QPointF& origin)
{
    cairo_t* cr = m_impl->page();
    if (!run.font || run.glyphs.isEmpty())
        return;
    cairo_set_font_face(cr, run.font->impl().cairoFace);
    cairo_set_font_size(cr, run.size);
    pdfWriterSetColor(cr, run.color);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(size_t(run.glyphs.size()));
    for (const PlacedGlyph& g : run.glyphs)
        glyphs.push_back({g.index, origin.x() + g.x, origin.y() + g.y});
    std::vector<cairo_text_cluster_t> clusters;
    int bytes = 0, glyphCount = 0;
    for (const auto& c : run.clusters) {
        clusters.push_back({c.first, c.second});
        bytes += c.first;
        glyphCount += c.second;
    }
    if (!clusters.empty() && bytes == run.utf8.size() && glyphCount == run.glyphs.size())
        cairo_show_text_glyphs(cr, run.utf8.constData(), int(run.utf8.size()), glyphs.data(), int(glyphs.size()),
                               clusters.data(), int(clusters.size()), cairo_text_cluster_flags_t(0));
    else
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
}

QByteArray PdfWriter::finish()
{
    Impl& d = *m_impl;
    if (d.finished)
        throw PdfError("Interner Fehler: das PDF ist schon abgeschlossen.");
    if (d.pageOpen)
        endPage();
    if (!d.surface)
        throw PdfError("Das PDF hat keine Seiten.");
    const cairo_status_t drawStatus = cairo_status(d.cr);
    cairo_destroy(d.cr);
    d.cr = nullptr;
    cairo_surface_finish(d.surface);
    const cairo_status_t st = cairo_surface_status(d.surface);
    cairo_surface_destroy(d.surface);
    d.surface = nullptr;
    d.finished = true;
    if (drawStatus != CAIRO_STATUS_SUCCESS || st != CAIRO_STATUS_SUCCESS)
        throw PdfError(QStringLiteral("Das PDF kann nicht geschrieben werden (%1).")
                           .arg(QString::fromUtf8(cairo_status_to_string(drawStatus != CAIRO_STATUS_SUCCESS ? drawStatus : st)))
                           .toStdString());
    QByteArray out = std::move(d.out);
    if (d.bleed > 0)
        out = stampPageBoxes(out, d.bleed);
    return out;
}

QByteArray stampPageBoxes(const QByteArray& pdfBytes, double bleedPt)
{
    try {
        QPDF doc;
        doc.processMemoryFile("print.pdf", pdfBytes.constData(), size_t(pdfBytes.size()));
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(doc).getAllPages()) {
            QPDFObjectHandle media = page.getAttribute("/MediaBox", false);
            if (!media.isRectangle())
                continue;
            const QPDFObjectHandle::Rectangle r = media.getArrayAsRectangle();
            QPDFObjectHandle trim = QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                r.llx + bleedPt, r.lly + bleedPt, r.urx - bleedPt, r.ury - bleedPt));
            page.getObjectHandle().replaceKey("/TrimBox", trim);
            page.getObjectHandle().replaceKey("/BleedBox", QPDFObjectHandle::newArray(r));
        }
        QPDFWriter writer(doc);
        writer.setOutputMemory();
        writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception&) {
        throw PdfError("Die Druckränder (Beschnitt) können nicht in das PDF geschrieben werden.");
    }
}

} // namespace pdf
