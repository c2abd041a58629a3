/*
 * Keeps a list of what has been drawn on the current page, so that a translucent item can be
 * replaced by an opaque picture of itself and everything below it. beginPage resets the state;
 * save, restore and addClip then track the clips. placeItem must fill an item's matrix, clips and
 * bounds before record, under or composite uses them. under tells whether a plain colour lies
 * below an area or from which item on the page must be repainted, and composite does that
 * repainting into a pixel surface. The drawing helpers also serve replay, so shapes, slanted text
 * and turned pictures have one definition.
 */
#include "services/pdf/pdf_backdrop.h"

#include "services/pdf/pdf_fonts.h"
#include "utils/image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pdf::backdrop {

namespace {

/// Composites are made at the print resolution, or at a picture's own when
/// that is lower: finer would only enlarge the file.
constexpr double kBackdropPixelsPerPt = 300.0 / 72.0;
// One pixel per point is 72 dpi, the floor for coarse pictures. The pixel limit is applied after
// it and may still go lower.
constexpr double kBackdropCoarsestPerPt = 1.0;
/// A composite larger than this is made coarser (it covers a whole page
/// only when a veil does).
constexpr double kBackdropMaxPixels = 40e6;
/// Slack of the containment tests, in user units.
constexpr double kBackdropSlack = 1e-3;

// Takes over the caller's reference without adding one, so the caller must not destroy the surface
// as well. holdSurface is the variant that adds its own.
std::shared_ptr<cairo_surface_t> backdropAdopt(cairo_surface_t* surface)
{
    return std::shared_ptr<cairo_surface_t>(surface, [](cairo_surface_t* s) { cairo_surface_destroy(s); });
}

// Transforms all four corners, because under a rotation any of them can become the extreme one.
// The result is an upright box and can be larger than the shape: a 10 × 10 square turned by 45°
// gives about 14.1 × 14.1.
QRectF backdropDeviceRect(const cairo_matrix_t& m, const QRectF& r)
{
    double xs[4] = {r.left(), r.right(), r.left(), r.right()};
    double ys[4] = {r.top(), r.top(), r.bottom(), r.bottom()};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        minX = i == 0 ? xs[i] : std::min(minX, xs[i]);
        maxX = i == 0 ? xs[i] : std::max(maxX, xs[i]);
        minY = i == 0 ? ys[i] : std::min(minY, ys[i]);
        maxY = i == 0 ? ys[i] : std::max(maxY, ys[i]);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

/// The point (user space) lies in the rounded rectangle or the ellipse.
bool backdropInside(const QRectF& r, double radius, bool ellipse, double x, double y)
{
    if (ellipse) {
        const double rx = r.width() / 2, ry = r.height() / 2;
        if (rx <= 0 || ry <= 0)
            return false;
        // Scales the ellipse to a unit circle. In one of 100 × 50, the offset (30, 20) becomes
        // (0.6, 0.8), whose squares add up to 1: just on the edge.
        const double dx = (x - r.center().x()) / rx, dy = (y - r.center().y()) / ry;
        return dx * dx + dy * dy <= 1 + kBackdropSlack;
    }
    if (x < r.left() - kBackdropSlack || x > r.right() + kBackdropSlack || y < r.top() - kBackdropSlack
        || y > r.bottom() + kBackdropSlack)
        return false;
    // The same limit as in appendRoundedRect, so that the test agrees with what is drawn.
    const double rad = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    if (rad <= 0)
        return true;
    // The centre of the corner arc nearest to the point (the point itself
    // when it lies in the straight part).
    const double cx = std::clamp(x, r.left() + rad, r.right() - rad);
    const double cy = std::clamp(y, r.top() + rad, r.bottom() - rad);
    // With a 100 × 100 square at the origin and radius 10, the point (1, 1) is 12.7 from the
    // centre (10, 10) and so outside. The point (50, 1) is 9 from (50, 10) and inside.
    return std::hypot(x - cx, y - cy) <= rad + kBackdropSlack;
}

/// Every point of `area` (page points) lies in the shape drawn under `m`.
/// The shapes are convex, so the four corners decide.
bool backdropContains(const cairo_matrix_t& m, const QRectF& shape, double radius, bool ellipse, const QRectF& area)
{
    // The corners are taken back into the shape's own space, where the test is simple. A matrix
    // without an inverse, such as a scale of zero, counts as not containing the area.
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    const double xs[4] = {area.left(), area.right(), area.left(), area.right()};
    const double ys[4] = {area.top(), area.top(), area.bottom(), area.bottom()};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&inverse, &x, &y);
        if (!backdropInside(shape, radius, ellipse, x, y))
            return false;
    }
    return true;
}

bool backdropCovers(const Item& item, const QRectF& area)
{
    // Lines and glyphs never count as covering, however large they are; neither does anything
    // translucent.
    if (!item.opaque() || (item.kind != Item::Kind::shape && item.kind != Item::Kind::image))
        return false;
    const bool shape = item.kind == Item::Kind::shape;
    // An image is tested as a plain rectangle, whatever its radius and ellipse fields hold.
    if (!backdropContains(item.matrix, item.rect, shape ? item.radius : 0, shape && item.ellipse, area))
        return false;
    // Every clip must contain the area too, or a part of the item could be cut away there. Without
    // clips this holds at once.
    return std::all_of(item.clips.begin(), item.clips.end(), [&](const Clip& c) {
        return backdropContains(c.matrix, c.rect, c.radius, c.ellipse, area);
    });
}

/// Pixels of the image per page point where it is drawn.
double backdropImageDensity(const Item& image)
{
    // The root of the determinant is the mean scale and does not change with rotation. A picture
    // 1200 pixels wide in a 200 unit rectangle at scale 2 covers 400 pt, which gives 3 pixels per
    // point.
    const double det = std::abs(image.matrix.xx * image.matrix.yy - image.matrix.xy * image.matrix.yx);
    const double widthPt = image.rect.width() * std::sqrt(det);
    return widthPt > 0 ? image.oriented.width() / widthPt : kBackdropPixelsPerPt;
}

void backdropSetColor(cairo_t* cr, const QColor& c)
{
    cairo_set_source_rgba(cr, c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

} // namespace

void backdropFreeMime(void* data) { delete static_cast<QByteArray*>(data); }

bool attachMime(cairo_surface_t* surface, const char* type, const QByteArray& bytes)
{
    // cairo keeps only the pointer, so a heap object has to keep the bytes alive. On success the
    // surface owns it and frees it through backdropFreeMime; on failure it is still ours and is
    // deleted here.
    auto* copy = new QByteArray(bytes);
    const cairo_status_t st = cairo_surface_set_mime_data(
        surface, type, reinterpret_cast<const unsigned char*>(copy->constData()), (unsigned long)copy->size(),
        backdropFreeMime, copy);
    if (st != CAIRO_STATUS_SUCCESS) {
        delete copy;
        return false;
    }
    return true;
}

void setGlyphScale(cairo_t* cr, double size, bool oblique)
{
    // cairo_set_font_size replaces the whole font matrix, so an upright run also clears the slant
    // of the run before it.
    if (!oblique) {
        cairo_set_font_size(cr, size);
        return;
    }
    // Font space runs downwards like the page: the tops of the glyphs (negative
    // y) move right.
    cairo_matrix_t m;
    cairo_matrix_init(&m, size, 0, -std::tan(kObliqueDegrees * M_PI / 180) * size, size, 0, 0);
    cairo_set_font_matrix(cr, &m);
}

// Adds to the current path and does not clear it; start with cairo_new_path when only this shape
// is wanted.
void appendShape(cairo_t* cr, const QRectF& r, double radius, bool ellipse)
{
    if (ellipse)
        appendEllipse(cr, r);
    else
        appendRoundedRect(cr, r, radius);
}

void appendRoundedRect(cairo_t* cr, const QRectF& r, double radius)
{
    // At most half the shorter side, or the arcs would overlap: radius 20 on 30 × 10 becomes 5.
    const double rad = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    if (rad <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Without a new sub-path cairo would draw a line from the current point to the first arc. The
    // straight sides come from cairo_arc itself, which joins each arc to the end of the last.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - rad, y + rad, rad, -M_PI / 2, 0);
    cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, M_PI / 2);
    cairo_arc(cr, x + rad, y + h - rad, rad, M_PI / 2, M_PI);
    cairo_arc(cr, x + rad, y + rad, rad, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void appendEllipse(cairo_t* cr, const QRectF& r)
{
    // Scaling by zero would give a matrix without an inverse and put the context into an error
    // state that stops all later drawing.
    if (r.width() <= 0 || r.height() <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), 0, 0);
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, r.center().x(), r.center().y());
    cairo_scale(cr, r.width() / 2, r.height() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // Restores the matrix but keeps the path, so a later stroke is not distorted by the ellipse's
    // scaling.
    cairo_restore(cr);
}

void setImageSource(cairo_t* cr, cairo_surface_t* source, QSize raw, QImageIOHandler::Transformations transform,
                    QSize oriented, const QRectF& target)
{
    // This changes the context's matrix for good, so callers need cairo_save and cairo_restore
    // around it. It leaves the picture's outline as the current path, ready for a fill.
    cairo_translate(cr, target.x(), target.y());
    // Uses the upright size: a raw 400 × 300 picture with a quarter turn is 300 × 400, and a
    // target of 150 × 200 scales it by 0.5 both ways.
    cairo_scale(cr, target.width() / oriented.width(), target.height() / oriented.height());
    // Raw pixel space → upright space: mirror, flip, then a quarter turn
    // clockwise (the order Qt applies the orientation tag in).
    cairo_matrix_t m;
    cairo_matrix_init_identity(&m);
    const double w = raw.width(), h = raw.height();
    if (transform.testFlag(QImageIOHandler::TransformationMirror)) {
        cairo_matrix_t s;
        cairo_matrix_init(&s, -1, 0, 0, 1, w, 0);
        // cairo_matrix_multiply applies its first operand first, so each step is added after the
        // earlier ones.
        cairo_matrix_multiply(&m, &m, &s);
    }
    if (transform.testFlag(QImageIOHandler::TransformationFlip)) {
        cairo_matrix_t s;
        cairo_matrix_init(&s, 1, 0, 0, -1, 0, h);
        cairo_matrix_multiply(&m, &m, &s);
    }
    if (transform.testFlag(QImageIOHandler::TransformationRotate90)) {
        cairo_matrix_t s;
        // (x, y) → (h − y, x)
        cairo_matrix_init(&s, 0, 1, -1, 0, h, 0);
        // For raw 400 × 300 the corner (0, 0) goes to (300, 0), the top right, and (0, 300) goes
        // to (0, 0).
        cairo_matrix_multiply(&m, &m, &s);
    }
    cairo_transform(cr, &m);
    // The source is bound to the matrix in force now, so it has to follow cairo_transform.
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
}

bool Item::opaque() const
{
    return kind == Kind::image ? !translucent : color.alpha() == 255;
}

// Treats `under` as opaque and ignores its alpha; the result is opaque. Black at alpha 0.25 over
// white gives 1 × 0.75, a light grey.
QColor blendOnto(const QColor& under, const QColor& over)
{
    const double a = over.alphaF();
    const auto mix = [a](double u, double o) { return o * a + u * (1 - a); };
    return QColor::fromRgbF(float(mix(under.redF(), over.redF())), float(mix(under.greenF(), over.greenF())),
                            float(mix(under.blueF(), over.blueF())));
}

std::shared_ptr<cairo_surface_t> holdSurface(cairo_surface_t* surface)
{
    return backdropAdopt(cairo_surface_reference(surface));
}

std::shared_ptr<cairo_font_face_t> holdFace(cairo_font_face_t* face)
{
    return std::shared_ptr<cairo_font_face_t>(cairo_font_face_reference(face),
                                              [](cairo_font_face_t* f) { cairo_font_face_destroy(f); });
}

void PageBackdrop::beginPage(const QSizeF& size)
{
    m_page = QRectF(QPointF(0, 0), size);
    m_items.clear();
    m_clips.clear();
    m_saved.clear();
    // Entries are found by the bare address of a surface, which means nothing once the items
    // holding the surfaces are gone, so both lists are cleared together.
    m_decoded.clear();
}

// Stores the whole clip list, so restore drops every clip added since.
void PageBackdrop::save() { m_saved.push_back(m_clips); }

void PageBackdrop::restore()
{
    // A restore without a matching save is ignored and leaves the clips as they are.
    if (m_saved.empty())
        return;
    m_clips = std::move(m_saved.back());
    m_saved.pop_back();
}

void PageBackdrop::addClip(const Clip& clip) { m_clips.push_back(clip); }

// Reads the matrix from the context, so it must be called while the item's own transform is set.
void PageBackdrop::placeItem(Item& item, cairo_t* cr) const
{
    cairo_get_matrix(cr, &item.matrix);
    item.clips = m_clips;
    QRectF local;
    switch (item.kind) {
    case Item::Kind::shape:
    case Item::Kind::image:
        local = item.rect;
        break;
    case Item::Kind::line:
        // normalized allows lines drawn in any direction, and the half width gives flat ones an
        // area. From (10, 20) to (110, 20) at width 2 the box is 9 to 111 by 19 to 21; with no
        // height it would count as empty.
        local = QRectF(item.from, item.to).normalized().adjusted(-item.width / 2, -item.width / 2, item.width / 2,
                                                                 item.width / 2);
        break;
    // An empty run leaves `local` null, so its bounds are empty and record drops it.
    case Item::Kind::glyphs: {
        // The writer has set the run's face and size. The extents are
        // measured from the first glyph's position.
        if (item.glyphs.empty())
            break;
        cairo_text_extents_t ext;
        cairo_glyph_extents(cr, item.glyphs.data(), int(item.glyphs.size()), &ext);
        local = QRectF(item.glyphs.front().x + ext.x_bearing, item.glyphs.front().y + ext.y_bearing, ext.width,
                       ext.height)
                    .adjusted(-1, -1, 1, 1);
        break;
    }
    }
    // Clips are taken as boxes here, so the bounds can be larger than the visible part but not
    // smaller. An extra layer costs time; a lost one would leave a hole in the composite.
    QRectF bounds = backdropDeviceRect(item.matrix, local).intersected(m_page);
    for (const Clip& c : item.clips)
        bounds = bounds.intersected(backdropDeviceRect(c.matrix, c.rect));
    item.bounds = bounds;
}

void PageBackdrop::record(Item item)
{
    if (!item.bounds.isEmpty())
        m_items.push_back(std::move(item));
}

// Walks from the newest item down to the first one covering the whole area. A colour in the answer
// means that a flat tone lies there, and blending is enough. Without one, the index says where
// composite has to start: with a red shape below text, it is the index of the shape.
PageBackdrop::Under PageBackdrop::under(const QRectF& area) const
{
    bool drawnOver = false;
    for (std::size_t i = m_items.size(); i-- > 0;) {
        const Item& item = m_items[i];
        if (!item.bounds.intersects(area))
            continue;
        if (backdropCovers(item, area)) {
            // A covering picture has no single colour, so it gives only the index.
            if (!drawnOver && item.kind == Item::Kind::shape)
                return Under{item.color, i};
            return Under{std::nullopt, i};
        }
        drawnOver = true;
    }
    // The paper, white.
    if (!drawnOver)
        return Under{QColor(Qt::white), 0};
    // Items touch the area but none covers it, so everything is repainted from the first item on
    // white.
    return Under{std::nullopt, 0};
}

cairo_surface_t* PageBackdrop::pixelsOf(const Item& image) const
{
    if (!image.jpeg)
        return image.surface.get();
    for (const auto& [source, decoded] : m_decoded)
        if (source == image.surface.get())
            return decoded.get();
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    cairo_surface_get_mime_data(image.surface.get(), CAIRO_MIME_TYPE_JPEG, &data, &length);
    if (!data || length == 0)
        return nullptr;
    // Wraps the surface's own bytes without copying; they stay valid while the image item holds
    // the surface.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(length));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The orientation is the drawing's matrix, as for the embedded JPEG.
    reader.setAutoTransform(false);
    QImage decoded = reader.read();
    // setImageSource scales by image.raw, so pixels of another size would be misplaced. The null
    // result makes composite give up.
    if (decoded.isNull() || decoded.size() != image.raw)
        return nullptr;
    decoded = decoded.convertToFormat(QImage::Format_RGB32);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, decoded.width(), decoded.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Direct access to the pixels needs the flush before and cairo_surface_mark_dirty after it.
    // Rows are copied one by one because the two strides may differ.
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < decoded.height(); ++y)
        std::memcpy(dst + qsizetype(y) * stride, decoded.constScanLine(y), size_t(decoded.width()) * 4);
    cairo_surface_mark_dirty(surface);
    m_decoded.emplace_back(image.surface.get(), backdropAdopt(surface));
    // m_decoded owns this surface until the next beginPage, so the caller must not destroy it.
    return surface;
}

// `base` leads from page points to the pixels of the target and is applied after each item's own
// matrix.
void PageBackdrop::replay(cairo_t* cr, const cairo_matrix_t& base, const Item& item, bool withClips) const
{
    cairo_save(cr);
    cairo_matrix_t m;
    if (withClips) {
        for (const Clip& c : item.clips) {
            // Each clip is set under the matrix it was made with, and cairo intersects it with
            // those before. The final cairo_restore removes them all.
            cairo_matrix_multiply(&m, &c.matrix, &base);
            cairo_set_matrix(cr, &m);
            cairo_new_path(cr);
            appendShape(cr, c.rect, c.radius, c.ellipse);
            cairo_clip(cr);
        }
    }
    cairo_matrix_multiply(&m, &item.matrix, &base);
    cairo_set_matrix(cr, &m);
    switch (item.kind) {
    case Item::Kind::shape:
        backdropSetColor(cr, item.color);
        cairo_new_path(cr);
        appendShape(cr, item.rect, item.radius, item.ellipse);
        cairo_fill(cr);
        break;
    case Item::Kind::line:
        backdropSetColor(cr, item.color);
        cairo_set_line_width(cr, item.width);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_new_path(cr);
        cairo_move_to(cr, item.from.x(), item.from.y());
        cairo_line_to(cr, item.to.x(), item.to.y());
        cairo_stroke(cr);
        break;
    case Item::Kind::image:
        if (cairo_surface_t* pixels = pixelsOf(item)) {
            setImageSource(cr, pixels, item.raw, item.transform, item.oriented, item.rect);
            // Repeats the edge pixels outwards; otherwise the filter would mix in transparency and
            // leave a pale fringe. It has to follow setImageSource, which creates the pattern.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_fill(cr);
        }
        break;
    case Item::Kind::glyphs:
        cairo_set_font_face(cr, item.face.get());
        setGlyphScale(cr, item.size, item.oblique);
        backdropSetColor(cr, item.color);
        cairo_show_glyphs(cr, item.glyphs.data(), int(item.glyphs.size()));
        break;
    }
    cairo_restore(cr);
}

// `from` is the index given by under, and `item` needs its bounds from placeItem. Returns null
// when there is nothing to draw or a step fails, and then leaves `pixels` and `scale` untouched.
// On success they tell the pixel rectangle on the page and the pixels per point.
std::shared_ptr<cairo_surface_t> PageBackdrop::composite(const Item& item, std::size_t from, QRect* pixels,
                                                        double* scale) const
{
    const QRectF area = item.bounds;
    if (area.isEmpty())
        return nullptr;
    std::vector<const Item*> layers;
    for (std::size_t i = from; i < m_items.size(); ++i)
        if (m_items[i].bounds.intersects(area))
            layers.push_back(&m_items[i]);
    layers.push_back(&item);

    double s = kBackdropPixelsPerPt;
    bool jpeg = false;
    bool anyImage = false;
    double finest = 0;
    for (const Item* layer : layers) {
        if (layer->kind != Item::Kind::image)
            continue;
        // A picture that cannot be read leaves the drawing to the flattening.
        if (!pixelsOf(*layer))
            return nullptr;
        anyImage = true;
        jpeg = jpeg || layer->jpeg;
        finest = std::max(finest, backdropImageDensity(*layer));
    }
    // The finest picture sets the scale: a density of 6 is cut to about 4.17, 2 stays and 0.5 is
    // raised to 1. Without pictures the full print resolution stays.
    if (anyImage)
        s = std::clamp(finest, kBackdropCoarsestPerPt, kBackdropPixelsPerPt);
    const auto pixelRect = [&area](double k) {
        // Rounds outwards to whole pixels, so the area is covered up to its edges.
        return QRectF(area.x() * k, area.y() * k, area.width() * k, area.height() * k).toAlignedRect();
    };
    QRect px = pixelRect(s);
    const double count = double(px.width()) * double(px.height());
    if (count > kBackdropMaxPixels) {
        // The pixel count grows with the square of the scale, hence the root: 160 million pixels
        // halve it.
        s *= std::sqrt(kBackdropMaxPixels / count);
        px = pixelRect(s);
    }
    if (px.isEmpty())
        return nullptr;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, px.width(), px.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    std::shared_ptr<cairo_surface_t> held = backdropAdopt(surface);
    cairo_t* cr = cairo_create(surface);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would fit the glyphs to this pixel grid and shift them against the page's vector
    // text.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_matrix_t base;
    // Moves the corner of the pixel rectangle to the origin. At scale 2, an area starting at x =
    // 10.3 has px.x() = 20, and that edge lands at pixel 0.6.
    cairo_matrix_init(&base, s, 0, 0, s, -px.x(), -px.y());
    // Stops before the last layer, which is the item itself and is drawn differently below.
    for (std::size_t i = 0; i + 1 < layers.size(); ++i)
        replay(cr, base, *layers[i], true);
    if (item.kind == Item::Kind::image) {
        replay(cr, base, item, false);
    } else {
        // The colour over all of it: the PDF shows it only inside the item's shape.
        backdropSetColor(cr, item.color);
        cairo_paint(cr);
    }
    // cairo keeps its first error, so one check covers all the drawing above, but it must come
    // before cairo_destroy.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    if (status != CAIRO_STATUS_SUCCESS)
        return nullptr;
    // Makes sure that all drawing has reached the memory that the QImage below reads without
    // copying.
    cairo_surface_flush(surface);
    if (jpeg) {
        // Over a photograph a JPEG keeps the file small; the vector shape
        // around it stays sharp.
        const QImage view(cairo_image_surface_get_data(surface), px.width(), px.height(),
                          cairo_image_surface_get_stride(surface), QImage::Format_RGB32);
        const QByteArray bytes = imagecodec::encodeJpegImage(view, 95);
        // If the encoding fails, the surface simply stays without JPEG data and keeps its pixels.
        if (!bytes.isEmpty())
            attachMime(surface, CAIRO_MIME_TYPE_JPEG, bytes);
    }
    *pixels = px;
    *scale = s;
    return held;
}

} // namespace pdf::backdrop
