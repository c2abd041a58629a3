#pragma once

// What the writer has drawn on the open page, so that a translucent drawing
// can be composited onto what lies under it before it reaches the PDF. A
// print file without transparency is taken by the print services as it is;
// one with transparency has every page turned into a picture, and loses its
// fonts and text with that.

#include <QByteArray>
#include <QColor>
#include <QImageIOHandler>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <cairo.h>

#include <memory>
#include <optional>
#include <vector>

namespace pdf::backdrop {

/// Attaches bytes to a surface as mime data; cairo owns the copy.
bool attachMime(cairo_surface_t* surface, const char* type, const QByteArray& bytes);

/// Adds a rounded rectangle (radius 0: plain) or an ellipse to the path.
void appendRoundedRect(cairo_t* cr, const QRectF& r, double radius);
void appendEllipse(cairo_t* cr, const QRectF& r);
void appendShape(cairo_t* cr, const QRectF& r, double radius, bool ellipse);
/// Sets up the image's orientation (raw pixels → upright) scaled into
/// `target`, `source` as the source, and the image's rectangle as the path.
void setImageSource(cairo_t* cr, cairo_surface_t* source, QSize raw, QImageIOHandler::Transformations transform,
                    QSize oriented, const QRectF& target);

/// One clip in the state of a drawing, with the matrix it was set under.
struct Clip {
    cairo_matrix_t matrix;
    QRectF rect;
    double radius = 0;
    bool ellipse = false;
};

/// One drawing as it was asked for, its colour's alpha included.
/// Sets the font size of `cr`, slanted by kObliqueDegrees when `oblique`
/// (the synthetic italic of a face without an italic cut).
void setGlyphScale(cairo_t* cr, double size, bool oblique);

struct Item {
    enum class Kind { shape, line, image, glyphs };
    Kind kind = Kind::shape;
    /// User space → page points.
    cairo_matrix_t matrix;
    std::vector<Clip> clips;
    /// What it may touch, in page points (its clips taken into account).
    QRectF bounds;
    QColor color;
    // A filled rectangle (rounded) or ellipse.
    QRectF rect;
    double radius = 0;
    bool ellipse = false;
    // A line.
    QPointF from;
    QPointF to;
    double width = 0;
    // An image: the whole image scaled into `rect`.
    std::shared_ptr<cairo_surface_t> surface;
    QSize raw;
    QSize oriented;
    QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone;
    bool jpeg = false;
    bool translucent = false;
    // Glyphs.
    std::shared_ptr<cairo_font_face_t> face;
    double size = 0;
    bool oblique = false;
    std::vector<cairo_glyph_t> glyphs;

    /// Nothing under it shows through.
    bool opaque() const;
};

/// The display list of one page.
class PageBackdrop {
public:
    void beginPage(const QSizeF& size);
    void save();
    void restore();
    void addClip(const Clip& clip);
    const std::vector<Clip>& clips() const { return m_clips; }

    /// The item's bounds from its shape, matrix, clips and the page.
    void placeItem(Item& item, cairo_t* cr) const;
    void record(Item item);

    /// What lies under `area`: a single colour when one opaque fill covers
    /// it with nothing drawn over that fill there; otherwise none, and
    /// `from` is the first item to raster (the covering one, or the first
    /// of the page when the paper itself is the ground).
    struct Under {
        std::optional<QColor> color;
        std::size_t from = 0;
    };
    Under under(const QRectF& area) const;

    /// The page under `item` from item `from` on, with `item` painted over
    /// it, as an opaque picture; none when it cannot be made. Colours cover
    /// the whole picture: the caller clips it to the item's shape. JPEGs
    /// under it make it a JPEG. `pixels` and `scale` (pixels per point)
    /// tell where the picture goes.
    std::shared_ptr<cairo_surface_t> composite(const Item& item, std::size_t from, QRect* pixels,
                                               double* scale) const;

private:
    void replay(cairo_t* cr, const cairo_matrix_t& base, const Item& item, bool withClips) const;
    cairo_surface_t* pixelsOf(const Item& image) const;

    QRectF m_page;
    std::vector<Item> m_items;
    std::vector<Clip> m_clips;
    std::vector<std::vector<Clip>> m_saved;
    /// Decoded JPEGs of the page, by their mime-carrying surface.
    mutable std::vector<std::pair<cairo_surface_t*, std::shared_ptr<cairo_surface_t>>> m_decoded;
};

/// `over` painted onto `under` with its own alpha: an opaque colour.
QColor blendOnto(const QColor& under, const QColor& over);

/// A cairo surface or font face held by reference.
std::shared_ptr<cairo_surface_t> holdSurface(cairo_surface_t* surface);
std::shared_ptr<cairo_font_face_t> holdFace(cairo_font_face_t* face);

} // namespace pdf::backdrop
