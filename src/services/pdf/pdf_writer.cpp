/*
 * Draws pages through cairo's PDF surface into a byte array and finishes the file with qpdf.
 * PdfImage::fromBytes turns picture bytes into a cairo surface, either a tiny one that carries the
 * JPEG or one with decoded pixels. The drawing methods describe each drawing as a backdrop item
 * and pass it to Impl::paint, which decides how a translucent one can be written opaque. Clips are
 * kept both in cairo and in the backdrop, so save, restore and clipping have to reach both.
 * Metadata must be set before the first page, drawing needs an open page, and finish can run once.
 */
#include "services/pdf/pdf_writer.h"
#include "services/pdf/pdf_backdrop.h"
#include "services/pdf/pdf_fonts_impl.h"
#include "services/pdf/pdf_image_impl.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>

#include <cairo-pdf.h>
#include <cairo.h>

#include "services/pdf/pdf_qpdf_edits.h"

#include <algorithm>
#include <cctype>
#include <vector>
#include <cmath>
#include <cstring>
#include <functional>

namespace pdf {

namespace {

// The closure is the address of Impl::out, so the Impl has to stay in place as long as the surface
// exists.
cairo_status_t pdfWriterAppend(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

void pdfWriterSetColor(cairo_t* cr, const QColor& c)
{
    cairo_set_source_rgba(cr, c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

/// What the markers of a JPEG say about embedding it.
struct PdfWriterJpegFrame {
    /// Baseline, extended or progressive Huffman coding at 8 bits: the PDF
    /// embeds it as it is. Anything else (arithmetic coding, 12 bits,
    /// lossless) is decoded instead, since an embedded copy would show
    /// nothing.
    bool passesThrough = false;
    /// Four components after an Adobe APP14 marker: CMYK stored inverted,
    /// as Photoshop writes it. A reader of the PDF only inverts it back
    /// when the image says so by its decode array.
    bool invertedCmyk = false;
};

// Walks the marker segments from the start of the file to the frame header. Data that makes no
// sense on the way returns the default, which sends the picture to decoding instead of embedding.
PdfWriterJpegFrame pdfWriterJpegFrame(const QByteArray& b)
{
    PdfWriterJpegFrame frame;
    const auto* d = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype n = b.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return frame;
    bool adobe = false;
    qsizetype i = 2;
    // A marker and its length take four bytes; a file that ends earlier has no frame header to
    // offer.
    while (i + 4 <= n) {
        if (d[i] != 0xFF)
            return frame;
        const unsigned char marker = d[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // A repeated start marker, the restart markers and TEM stand alone, with no length behind
        // them.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        // The length is big-endian and counts its own two bytes: 00 10 means 16, so the next
        // marker lies 18 bytes further on. A value below 2 cannot occur in a valid file.
        const int len = (d[i + 2] << 8) | d[i + 3];
        if (len < 2)
            return frame;
        // The name fills the five bytes after the length, hence the least length of 7 and the
        // bound of i + 9.
        if (marker == 0xEE && len >= 7 && i + 9 <= n && std::memcmp(d + i + 4, "Adobe", 5) == 0)
            adobe = true;
        // C4, C8 and CC lie in the range of the frame headers but mean Huffman tables, a reserved
        // code and arithmetic conditioning.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            const bool huffman8 = (marker == 0xC0 || marker == 0xC1 || marker == 0xC2);
            // In a frame header the sample precision is at offset 4, height and width follow, and
            // the component count is at 9.
            frame.passesThrough = huffman8 && i + 4 < n && d[i + 4] == 8;
            // The Adobe marker counts only when it came before the frame header, since the walk
            // ends here.
            frame.invertedCmyk = adobe && i + 9 < n && d[i + 9] == 4;
            return frame;
        }
        // Scan data or the end of the image without a frame header before it: nothing is known, so
        // the picture is decoded.
        if (marker == 0xDA || marker == 0xD9)
            return frame;
        i += 2 + len;
    }
    return frame;
}

/// The PDF with the decode array [1 0 1 0 1 0 1 0] on every embedded CMYK
/// JPEG that carries an Adobe marker, which cairo leaves out: without it
/// every reader shows such a picture as its negative.
QByteArray pdfWriterInvertAdobeCmyk(const QByteArray& pdfBytes)
{
    try {
        // The lambda captures nothing, which lets it pass as the plain function pointer that the
        // qpdf side takes.
        return qpdfedits::invertCmykJpegs(
            pdfBytes, [](const QByteArray& head) { return pdfWriterJpegFrame(head).invertedCmyk; });
    } catch (const std::exception&) {
        throw PdfError("Die Farben eines CMYK-Bildes können nicht in das PDF geschrieben werden.");
    }
}

/// Some pixel of the image is not fully opaque.
bool pdfWriterShowsThrough(const QImage& image)
{
    // One common format puts the alpha in the same place for every input; the scan ends at the
    // first pixel that is not opaque.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255)
                return true;
    }
    return false;
}

/// The surface of a JPEG that passes through: one pixel, never drawn, that
/// drawImage stretches over the picture's raw pixels; cairo embeds the JPEG
/// itself at that size. A surface as large as the picture would be copied
/// whole when it is freed: cairo keeps a snapshot of every surface a page
/// painted and copies the pixels out when the surface goes, which cost more
/// than the rest of a book's pages and file together.
cairo_surface_t* pdfWriterPassThroughSurface()
{
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
}

QString pdfWriterImageError() { return QStringLiteral("Ein Bild kann nicht in das PDF übernommen werden."); }

} // namespace

PdfImage::~PdfImage() = default;

// A JPEG that passes through keeps its bytes, and its orientation is applied when it is drawn.
// Every other picture is decoded and turned upright here. Input that cannot be read throws a
// PdfError, so a returned image has a usable surface.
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

    // Other formats get the default frame and therefore take the decoding path.
    const bool isJpegFormat = reader.format() == "jpeg" || reader.format() == "jpg";
    const PdfWriterJpegFrame frame = isJpegFormat ? pdfWriterJpegFrame(bytes) : PdfWriterJpegFrame{};
    if (frame.passesThrough) {
        // The size comes from the header, without decoding the pixels, and is the size before any
        // turning.
        d.raw = reader.size();
        d.transform = reader.transformation();
        if (d.raw.width() <= 0 || d.raw.height() <= 0)
            throw PdfError(pdfWriterImageError().toStdString());
        // The pixels are never drawn: cairo embeds the JPEG itself.
        d.surface = pdfWriterPassThroughSurface();
        if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS
            || !backdrop::attachMime(d.surface, CAIRO_MIME_TYPE_JPEG, bytes))
            throw PdfError(pdfWriterImageError().toStdString());
        img->m_jpeg = true;
        img->m_invertedCmyk = frame.invertedCmyk;
    } else {
        // The reader turns the pixels now, so no transformation is stored and the raw size is
        // already the upright one.
        reader.setAutoTransform(true);
        QImage decoded = reader.read();
        if (decoded.isNull())
            throw PdfError(pdfWriterImageError().toStdString());
        // An alpha channel that hides nothing is dropped: the image is opaque.
        const bool alpha = decoded.hasAlphaChannel() && pdfWriterShowsThrough(decoded);
        // These Qt formats have the same 32-bit pixel layout as cairo's ARGB32 and RGB24, so rows
        // can be copied byte for byte.
        decoded = decoded.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        d.translucent = alpha;
        d.raw = decoded.size();
        d.surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, d.raw.width(),
                                               d.raw.height());
        if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS)
            throw PdfError(pdfWriterImageError().toStdString());
        // cairo wants a flush before its pixels are touched directly and a dirty mark afterwards.
        cairo_surface_flush(d.surface);
        unsigned char* dst = cairo_image_surface_get_data(d.surface);
        const int stride = cairo_image_surface_get_stride(d.surface);
        // Copied row by row because cairo's stride may differ from Qt's.
        for (int y = 0; y < d.raw.height(); ++y)
            std::memcpy(dst + qsizetype(y) * stride, decoded.constScanLine(y), size_t(d.raw.width()) * 4);
        cairo_surface_mark_dirty(d.surface);
    }
    // cairo stores pictures with the same id once, even when they come from separate PdfImage
    // objects.
    backdrop::attachMime(d.surface, CAIRO_MIME_TYPE_UNIQUE_ID, id.toUtf8());
    // The flag for 90 degrees is also part of the one for 270, so both swap the sides: 4000 × 3000
    // becomes 3000 × 4000.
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
    // Set once an inverted CMYK JPEG has been drawn; finish runs the extra qpdf pass only then.
    bool invertedCmyk = false;
    backdrop::PageBackdrop backdrop;
    /// Translucent images composited onto a plain colour, by image and
    /// colour, so that one drawn on many pages is stored once.
    struct Flattened {
        // Holding the source keeps its address from being reused by another surface, which matters
        // because entries are found by that pointer.
        std::shared_ptr<cairo_surface_t> source;
        QRgb color;
        std::shared_ptr<cairo_surface_t> opaque;
    };
    std::vector<Flattened> flattened;

    ~Impl()
    {
        // The context goes before its surface. Both go while `out` still exists, because cairo may
        // write its last bytes when the surface is destroyed.
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }

    // The guard behind the drawing methods: without an open page they throw instead of drawing
    // into nothing.
    cairo_t* page() const
    {
        if (!cr || !pageOpen)
            throw PdfError("Interner Fehler: keine offene PDF-Seite.");
        return cr;
    }

    backdrop::Item item(backdrop::Item::Kind kind, const QColor& color = Qt::black) const
    {
        backdrop::Item i;
        i.kind = kind;
        i.color = color;
        return i;
    }

    /// Draws the item with `color` (or, for an image, `image` when set).
    using Draw = std::function<void(const QColor& color, cairo_surface_t* image)>;
    void paint(backdrop::Item item, const Draw& draw);
    cairo_surface_t* flattenOnto(const backdrop::Item& image, const QColor& color);
    void clipToShape(const backdrop::Item& item);
};

// An opaque drawing goes in as it is. A translucent one is composited onto
// what lies under it, which the page's backdrop knows: onto a plain colour
// it becomes that blend (vector shapes and text stay vectors), over
// pictures it becomes a picture of them with it, clipped to its shape. The
// PDF thus holds no transparency. Only when no such picture can be made is
// the drawing left translucent, for the print services to flatten.
void PdfWriter::Impl::paint(backdrop::Item item, const Draw& draw)
{
    // Has to come first, since the tests below read the item's bounds on the page.
    backdrop.placeItem(item, cr);
    if (item.opaque()) {
        draw(item.color, nullptr);
        // Recorded after drawing, so that a later translucent item finds this one beneath it.
        backdrop.record(std::move(item));
        return;
    }
    if (item.bounds.isEmpty())
        return; // nothing of it would show
    const backdrop::PageBackdrop::Under under = backdrop.under(item.bounds);
    // One plain colour lies under the whole item: 60 % black on white becomes an opaque 40 % grey.
    // The backdrop still records the item with its own colour, not with the blend.
    if (under.color) {
        if (item.kind != backdrop::Item::Kind::image) {
            draw(backdrop::blendOnto(*under.color, item.color), nullptr);
            backdrop.record(std::move(item));
            return;
        }
        // When no flattened copy can be made, the picture goes on to the patch below.
        if (cairo_surface_t* opaque = flattenOnto(item, *under.color)) {
            draw(item.color, opaque);
            backdrop.record(std::move(item));
            return;
        }
    }
    QRect pixels;
    double scale = 1;
    if (const std::shared_ptr<cairo_surface_t> patch = backdrop.composite(item, under.from, &pixels, &scale)) {
        cairo_save(cr);
        // The clip is set while the item's own transformation still applies; the patch after it is
        // placed in page coordinates.
        clipToShape(item);
        cairo_identity_matrix(cr);
        // The patch has `scale` pixels per point: at a scale of 2, a patch that starts at pixel
        // 100 is placed at 50 pt and drawn at half size.
        cairo_translate(cr, pixels.x() / scale, pixels.y() / scale);
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, patch.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        draw(item.color, nullptr);
    }
    backdrop.record(std::move(item));
}

// Returns a copy of the picture composited onto the colour, or null on failure. The `flattened`
// list owns the surface, so callers must not destroy it.
cairo_surface_t* PdfWriter::Impl::flattenOnto(const backdrop::Item& image, const QColor& color)
{
    for (const Flattened& f : flattened)
        if (f.source == image.surface && f.color == color.rgb())
            return f.opaque.get();
    // The copy has no alpha and keeps the raw size, so the picture's placement works for it
    // unchanged.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.raw.width(), image.raw.height());
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    // From here on the surface is released on each way out, including the failure below.
    std::shared_ptr<cairo_surface_t> held(out, [](cairo_surface_t* s) { cairo_surface_destroy(s); });
    cairo_t* c = cairo_create(out);
    cairo_set_source_rgb(c, color.redF(), color.greenF(), color.blueF());
    cairo_paint(c);
    cairo_set_source_surface(c, image.surface.get(), 0, 0);
    cairo_paint(c);
    const cairo_status_t status = cairo_status(c);
    cairo_destroy(c);
    if (status != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(out);
    // The copy's id is the source's id with the colour added, such as "@ffffffff" for white. Equal
    // copies are then stored once, while copies on different colours stay apart.
    const unsigned char* id = nullptr;
    unsigned long length = 0;
    cairo_surface_get_mime_data(image.surface.get(), CAIRO_MIME_TYPE_UNIQUE_ID, &id, &length);
    if (id && length > 0)
        backdrop::attachMime(out, CAIRO_MIME_TYPE_UNIQUE_ID,
                            QByteArray(reinterpret_cast<const char*>(id), qsizetype(length)) + '@'
                                + QByteArray::number(color.rgb(), 16));
    flattened.push_back(Flattened{image.surface, color.rgb(), held});
    return out;
}

// Narrows the clip to the item's outline in the current coordinates. The clip stays until the
// surrounding cairo_restore, so the caller has to save first.
void PdfWriter::Impl::clipToShape(const backdrop::Item& item)
{
    cairo_new_path(cr);
    switch (item.kind) {
    case backdrop::Item::Kind::shape:
        backdrop::appendShape(cr, item.rect, item.radius, item.ellipse);
        break;
    case backdrop::Item::Kind::image:
        cairo_rectangle(cr, item.rect.x(), item.rect.y(), item.rect.width(), item.rect.height());
        break;
    case backdrop::Item::Kind::line: {
        // The stroke with its butt ends as a quadrilateral.
        const QPointF d = item.to - item.from;
        const double length = std::hypot(d.x(), d.y());
        // A line without length leaves the path empty, and clipping to an empty path hides
        // everything.
        if (length <= 0)
            break;
        // Half the width at a right angle to the line: a horizontal line of width 2 gives (0, 1),
        // so the quadrilateral is 2 high.
        const QPointF n(-d.y() / length * item.width / 2, d.x() / length * item.width / 2);
        cairo_move_to(cr, item.from.x() + n.x(), item.from.y() + n.y());
        cairo_line_to(cr, item.to.x() + n.x(), item.to.y() + n.y());
        cairo_line_to(cr, item.to.x() - n.x(), item.to.y() - n.y());
        cairo_line_to(cr, item.from.x() - n.x(), item.from.y() - n.y());
        cairo_close_path(cr);
        break;
    }
    case backdrop::Item::Kind::glyphs:
        cairo_set_font_face(cr, item.face.get());
        backdrop::setGlyphScale(cr, item.size, item.oblique);
        cairo_glyph_path(cr, item.glyphs.data(), int(item.glyphs.size()));
        break;
    }
    cairo_clip(cr);
}

PdfWriter::PdfWriter() : m_impl(std::make_unique<Impl>()) {}
PdfWriter::~PdfWriter() = default;

// Read when the first page begins; a later call no longer changes the file.
void PdfWriter::setMetadata(const PdfMetadata& meta) { m_impl->meta = meta; }
// Not used while drawing: finish reads it to add the page boxes, and a value of 0 or less adds
// none.
void PdfWriter::setBleed(double bleedPt) { m_impl->bleed = bleedPt; }
int PdfWriter::pageCount() const { return m_impl->pages; }

void PdfWriter::beginPage(double widthPt, double heightPt)
{
    Impl& d = *m_impl;
    if (d.finished || d.pageOpen)
        throw PdfError("Interner Fehler: PDF-Seite kann nicht begonnen werden.");
    // The surface is created with the first page because cairo needs a size for it. Later pages
    // only change that size, which has to happen before anything is drawn on them.
    if (!d.surface) {
        d.surface = cairo_pdf_surface_create_for_stream(pdfWriterAppend, &d.out, widthPt, heightPt);
        if (cairo_surface_status(d.surface) != CAIRO_STATUS_SUCCESS)
            throw PdfError("Das PDF kann nicht angelegt werden.");
        cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_TITLE, d.meta.title.toUtf8().constData());
        cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_AUTHOR, d.meta.author.toUtf8().constData());
        cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR, "Bilvaro");
        d.cr = cairo_create(d.surface);
        // Hinting would fit glyphs and their widths to a pixel grid; without it they keep the
        // outlines and advances of the font at any size.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(d.cr, options);
        cairo_font_options_destroy(options);
    } else {
        cairo_pdf_surface_set_size(d.surface, widthPt, heightPt);
    }
    // Matched by the restore in endPage, so transformations and clips do not carry over to the
    // next page.
    cairo_save(d.cr);
    d.backdrop.beginPage(QSizeF(widthPt, heightPt));
    d.pageOpen = true;
}

void PdfWriter::endPage()
{
    // Throws when no page is open. Each save made on the page needs its restore before this point,
    // because only one level is taken back here.
    cairo_t* cr = m_impl->page();
    cairo_restore(cr);
    cairo_show_page(cr);
    m_impl->backdrop.beginPage(QSizeF());
    m_impl->pageOpen = false;
    ++m_impl->pages;
}

void PdfWriter::save()
{
    // cairo and the backdrop keep separate stacks, which must grow and shrink together, or the
    // backdrop would reckon with the wrong clips.
    cairo_save(m_impl->page());
    m_impl->backdrop.save();
}

void PdfWriter::restore()
{
    cairo_restore(m_impl->page());
    m_impl->backdrop.restore();
}

// Only cairo is told: the backdrop is handed the context with each item and the matrix with each
// clip.
void PdfWriter::translate(double dx, double dy) { cairo_translate(m_impl->page(), dx, dy); }

void PdfWriter::rotate(double radians) { cairo_rotate(m_impl->page(), radians); }

void PdfWriter::fillRect(const QRectF& r, const QColor& c) { fillRoundedRect(r, 0, c); }

void PdfWriter::fillRoundedRect(const QRectF& r, double radius, const QColor& c)
{
    // Asked for before the size is checked, so a call without an open page throws even for an
    // empty rectangle. A rectangle without area or with a fully transparent colour then draws
    // nothing.
    cairo_t* cr = m_impl->page();
    if (r.width() <= 0 || r.height() <= 0 || c.alpha() == 0)
        return;
    backdrop::Item item = m_impl->item(backdrop::Item::Kind::shape, c);
    item.rect = r;
    item.radius = radius;
    // paint calls this with the colour to use, either the given one or the opaque blend.
    m_impl->paint(std::move(item), [cr, r, radius](const QColor& color, cairo_surface_t*) {
        pdfWriterSetColor(cr, color);
        cairo_new_path(cr);
        backdrop::appendRoundedRect(cr, r, radius);
        cairo_fill(cr);
    });
}

void PdfWriter::fillEllipse(const QRectF& r, const QColor& c)
{
    cairo_t* cr = m_impl->page();
    if (r.width() <= 0 || r.height() <= 0 || c.alpha() == 0)
        return;
    backdrop::Item item = m_impl->item(backdrop::Item::Kind::shape, c);
    item.rect = r;
    // Tells clipToShape to follow an ellipse, matching the outline drawn below.
    item.ellipse = true;
    m_impl->paint(std::move(item), [cr, r](const QColor& color, cairo_surface_t*) {
        pdfWriterSetColor(cr, color);
        cairo_new_path(cr);
        backdrop::appendEllipse(cr, r);
        cairo_fill(cr);
    });
}

void PdfWriter::strokeLine(const QPointF& a, const QPointF& b, double width, const QColor& c)
{
    cairo_t* cr = m_impl->page();
    if (c.alpha() == 0 || width <= 0)
        return;
    backdrop::Item item = m_impl->item(backdrop::Item::Kind::line, c);
    item.from = a;
    item.to = b;
    item.width = width;
    m_impl->paint(std::move(item), [cr, a, b, width](const QColor& color, cairo_surface_t*) {
        pdfWriterSetColor(cr, color);
        cairo_set_line_width(cr, width);
        // Butt ends agree with the quadrilateral that clipToShape builds for a line.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_new_path(cr);
        cairo_move_to(cr, a.x(), a.y());
        cairo_line_to(cr, b.x(), b.y());
        cairo_stroke(cr);
    });
}

void PdfWriter::clipRoundedRect(const QRectF& r, double radius)
{
    cairo_t* cr = m_impl->page();
    backdrop::Clip clip{{}, r, radius, false};
    // The rectangle is in the current coordinates, so the matrix is kept with it; a later
    // translate or rotate must not move the clip.
    cairo_get_matrix(cr, &clip.matrix);
    m_impl->backdrop.addClip(clip);
    cairo_new_path(cr);
    backdrop::appendRoundedRect(cr, r, radius);
    cairo_clip(cr);
}

void PdfWriter::clipEllipse(const QRectF& r)
{
    cairo_t* cr = m_impl->page();
    // The last value marks the clip as an ellipse, which makes the radius irrelevant.
    backdrop::Clip clip{{}, r, 0, true};
    cairo_get_matrix(cr, &clip.matrix);
    m_impl->backdrop.addClip(clip);
    cairo_new_path(cr);
    backdrop::appendEllipse(cr, r);
    cairo_clip(cr);
}

void PdfWriter::drawImage(const PdfImage& image, const QRectF& target)
{
    cairo_t* cr = m_impl->page();
    const PdfImage::Impl& d = image.impl();
    const QSize oriented = image.size();
    if (target.width() <= 0 || target.height() <= 0 || oriented.isEmpty())
        return;
    backdrop::Item item = m_impl->item(backdrop::Item::Kind::image);
    item.rect = target;
    // The recorded item can outlive the PdfImage, so it holds the surface itself.
    item.surface = backdrop::holdSurface(d.surface);
    item.raw = d.raw;
    item.oriented = oriented;
    item.transform = d.transform;
    item.jpeg = image.isJpeg();
    // Once set it stays set: a single such picture is enough for the whole file to need the edit.
    m_impl->invertedCmyk = m_impl->invertedCmyk || image.m_invertedCmyk;
    item.translucent = d.translucent;
    const bool passThrough = image.isJpeg();
    m_impl->paint(std::move(item), [cr, &d, oriented, target, passThrough](const QColor&, cairo_surface_t* flat) {
        cairo_save(cr);
        // Sets the source and also lays the path that the cairo_fill below needs. A flattened copy
        // takes the place of the picture's own surface when paint provides one.
        backdrop::setImageSource(cr, flat ? flat : d.surface, d.raw, d.transform, oriented, target);
        if (!flat && passThrough) {
            // The JPEG's one-pixel stand-in spans its raw pixels.
            cairo_matrix_t toPixel;
            // A pattern matrix leads from drawing coordinates to the pattern: for a JPEG 3000
            // wide, x = 3000 maps to 1, so the single pixel covers all of it. A flattened copy has
            // its full pixels and needs no such scaling.
            cairo_matrix_init_scale(&toPixel, 1.0 / d.raw.width(), 1.0 / d.raw.height());
            cairo_pattern_set_matrix(cairo_get_source(cr), &toPixel);
        }
        cairo_fill(cr);
        cairo_restore(cr);
    });
}

void PdfWriter::drawGlyphs(const GlyphRun& run, const QPointF& origin)
{
    cairo_t* cr = m_impl->page();
    if (!run.font || run.glyphs.isEmpty() || run.color.alpha() == 0)
        return;
    // Face and scale are set before paint, because the drawing below relies on the context's
    // current font.
    cairo_set_font_face(cr, run.font->impl().cairoFace);
    backdrop::setGlyphScale(cr, run.size, run.oblique);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(size_t(run.glyphs.size()));
    // Glyph positions in the run are relative to its origin; cairo wants them absolute.
    for (const PlacedGlyph& g : run.glyphs)
        glyphs.push_back({g.index, origin.x() + g.x, origin.y() + g.y});
    std::vector<cairo_text_cluster_t> clusters;
    // Each cluster ties a number of text bytes to a number of glyphs, such as the three bytes of
    // "ffi" to one ligature.
    int bytes = 0, glyphCount = 0;
    for (const auto& c : run.clusters) {
        clusters.push_back({c.first, c.second});
        bytes += c.first;
        glyphCount += c.second;
    }
    backdrop::Item item = m_impl->item(backdrop::Item::Kind::glyphs, run.color);
    item.face = backdrop::holdFace(run.font->impl().cairoFace);
    item.size = run.size;
    item.oblique = run.oblique;
    item.glyphs = glyphs;
    m_impl->paint(std::move(item), [&](const QColor& color, cairo_surface_t*) {
        pdfWriterSetColor(cr, color);
        // The clusters must cover text and glyphs exactly, otherwise cairo puts the context into
        // an error state and later drawing is lost. When the sums differ, the glyphs are drawn
        // without their text.
        if (!clusters.empty() && bytes == run.utf8.size() && glyphCount == run.glyphs.size())
            cairo_show_text_glyphs(cr, run.utf8.constData(), int(run.utf8.size()), glyphs.data(),
                                   int(glyphs.size()), clusters.data(), int(clusters.size()),
                                   cairo_text_cluster_flags_t(0));
        else
            cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    });
}

// Closes an open page, lets cairo write the rest and then applies the edits to the bytes. A
// document without pages throws, and so does a second call.
QByteArray PdfWriter::finish()
{
    Impl& d = *m_impl;
    if (d.finished)
        throw PdfError("Interner Fehler: das PDF ist schon abgeschlossen.");
    if (d.pageOpen)
        endPage();
    if (!d.surface)
        throw PdfError("Das PDF hat keine Seiten.");
    // Read before the context is destroyed, since drawing errors are kept there and not only on
    // the surface.
    const cairo_status_t drawStatus = cairo_status(d.cr);
    cairo_destroy(d.cr);
    d.cr = nullptr;
    // Writes the end of the file into d.out, so the bytes may be taken only after this.
    cairo_surface_finish(d.surface);
    const cairo_status_t st = cairo_surface_status(d.surface);
    cairo_surface_destroy(d.surface);
    d.surface = nullptr;
    // Set before the error check, so a failed document cannot be finished again.
    d.finished = true;
    if (drawStatus != CAIRO_STATUS_SUCCESS || st != CAIRO_STATUS_SUCCESS)
        throw PdfError(QStringLiteral("Das PDF kann nicht geschrieben werden (%1).")
                           .arg(QString::fromUtf8(cairo_status_to_string(drawStatus != CAIRO_STATUS_SUCCESS ? drawStatus : st)))
                           .toStdString());
    QByteArray out = std::move(d.out);
    // Comes before the boxes: this edit writes the whole file again, while the boxes are, where
    // possible, only added behind it.
    if (d.invertedCmyk)
        out = pdfWriterInvertAdobeCmyk(out);
    // False means that nothing was added, so stampPageBoxes starts from the same bytes.
    if (d.bleed > 0 && !appendPageBoxes(out, d.bleed))
        out = stampPageBoxes(out, d.bleed);
    return out;
}

bool appendPageBoxes(QByteArray& pdf, double bleedPt)
{
    // Turns qpdf's exceptions into a PdfError; the bytes are still unchanged when one is thrown.
    try {
        return qpdfedits::appendPageBoxes(pdf, bleedPt);
    } catch (const std::exception&) {
        throw PdfError("Die Druckränder (Beschnitt) können nicht in das PDF geschrieben werden.");
    }
}

QByteArray stampPageBoxes(const QByteArray& pdfBytes, double bleedPt)
{
    // The copy shares its data with the input until the update is appended, and the input stays as
    // it was.
    QByteArray out = pdfBytes;
    if (appendPageBoxes(out, bleedPt))
        return out;
    try {
        // Works from the input again, for files whose cross-reference data the update cannot
        // extend.
        return qpdfedits::rewriteWithPageBoxes(pdfBytes, bleedPt);
    } catch (const std::exception&) {
        throw PdfError("Die Druckränder (Beschnitt) können nicht in das PDF geschrieben werden.");
    }
}

} // namespace pdf
