#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include "services/pdf/pdf_fonts.h"

namespace pdf {

/// 1 mm in PDF points.
inline constexpr double kPtPerMm = 72.0 / 25.4;
inline constexpr double mmToPt(double mm) { return mm * kPtPerMm; }

/// The document information entries; the creator is always "Bilvaro".
struct PdfMetadata {
    QString title;
    QString author;
};

/// An image ready for the PDF. JPEG bytes are embedded unchanged (the
/// surface only carries the header's size); any other format Qt reads is
/// decoded and embedded losslessly. Images of the same unique id are
/// stored once per document, however often they are drawn.
class PdfImage {
public:
    /// Throws PdfError when the bytes are no image Qt can identify.
    /// `uniqueId` (for example the file path) lets two draws share one
    /// stored copy; empty means the bytes' own hash.
    static std::shared_ptr<const PdfImage> fromBytes(const QByteArray& bytes, const QString& uniqueId = {});
    ~PdfImage();

    /// Size in pixels after the orientation tag is applied (what aspect
    /// ratios must use).
    QSize size() const { return m_oriented; }
    double aspect() const { return m_oriented.height() > 0 ? double(m_oriented.width()) / m_oriented.height() : 0; }
    bool isJpeg() const { return m_jpeg; }

    struct Impl;
    const Impl& impl() const { return *m_impl; }

private:
    PdfImage() = default;
    std::unique_ptr<Impl> m_impl;
    QSize m_oriented;
    bool m_jpeg = false;
    bool m_invertedCmyk = false;
    friend class PdfWriter;
};
using ImageRef = std::shared_ptr<const PdfImage>;

/// One glyph of a shaped run, positioned in points relative to the run's
/// pen origin.
struct PlacedGlyph {
    quint32 index = 0;
    double x = 0;
    double y = 0;
};

/// A run of shaped text to draw: glyph positions plus the UTF-8 text and
/// the cluster map, so viewers can extract and search the text.
struct GlyphRun {
    FontRef font;
    double size = 12;
    QColor color = Qt::black;
    QByteArray utf8;
    QList<PlacedGlyph> glyphs;
    /// (bytes, glyphs) pairs covering utf8 and glyphs in order.
    QList<QPair<int, int>> clusters;
    /// Slanted by kObliqueDegrees: italic text in a face without an italic cut.
    bool oblique = false;
};

/// Writes a PDF into memory with cairo: pages of any size, vector shapes,
/// images, shaped text with embedded TrueType subsets. Translucent colours
/// and images are composited onto what lies under them as they are drawn,
/// so the PDF holds no transparency. Page boxes for print
/// (TrimBox/BleedBox) are stamped on `finish` when a bleed is set.
/// One writer per document; not shared between threads.
class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    void setMetadata(const PdfMetadata& meta);
    /// Bleed on every side of every page, in points; above 0 gives every
    /// page TrimBox = MediaBox less the bleed and BleedBox = MediaBox.
    void setBleed(double bleedPt);

    void beginPage(double widthPt, double heightPt);
    void endPage();
    int pageCount() const;

    // Drawing, in points, origin at the top left of the current page.
    void save();
    void restore();
    void translate(double dx, double dy);
    /// Turns the drawing by `radians` about the current origin (clockwise on
    /// the page, as y points down).
    void rotate(double radians);
    void fillRect(const QRectF& r, const QColor& c);
    void fillRoundedRect(const QRectF& r, double radius, const QColor& c);
    void fillEllipse(const QRectF& r, const QColor& c);
    void strokeLine(const QPointF& a, const QPointF& b, double width, const QColor& c);
    /// Intersects the clip with a rounded rectangle (radius 0: plain).
    void clipRoundedRect(const QRectF& r, double radius);
    void clipEllipse(const QRectF& r);
    /// The whole image scaled into `target` (no cropping; callers clip).
    void drawImage(const PdfImage& image, const QRectF& target);
    /// Draws the run with its pen origin (baseline start) at `origin`.
    void drawGlyphs(const GlyphRun& run, const QPointF& origin);

    /// Ends the document and returns its bytes; throws PdfError when
    /// cairo or the box stamping fails. The writer is spent afterwards.
    QByteArray finish();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

/// TrimBox (MediaBox inset by `bleedPt`) and BleedBox (= MediaBox) on
/// every page. Throws PdfError when the PDF cannot be read.
QByteArray stampPageBoxes(const QByteArray& pdf, double bleedPt);

/// The same boxes, appended to `pdf` in place as an update of its page
/// dictionaries, without a second copy of the file. Returns false, leaving
/// `pdf` as it was, when its cross-references are a stream, which only a
/// rewrite by stampPageBoxes handles. Throws PdfError when it cannot be read.
bool appendPageBoxes(QByteArray& pdf, double bleedPt);

} // namespace pdf
