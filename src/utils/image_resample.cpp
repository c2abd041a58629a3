#include "utils/image_resample.h"

#include <QFile>
#include <QImageReader>
#include <QLibrary>
#include <QStringList>

#include "utils/app_log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <list>
#include <numeric>
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

namespace {

/// The functions of libvips this file calls, looked up on the first resize.
/// The library pulls in some fifty others (its loaders and savers), none of
/// which the program's start needs, so it is loaded only then.
struct VipsLibrary {
    decltype(&::vips_version) version = nullptr;
    decltype(&::vips_init) init = nullptr;
    decltype(&::vips_cache_set_max) cache_set_max = nullptr;
    decltype(&::vips_error_clear) error_clear = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_free) free = nullptr;
    decltype(&::vips_image_new_from_memory) image_new_from_memory = nullptr;
    decltype(&::vips_image_new_from_buffer) image_new_from_buffer = nullptr;
    decltype(&::vips_image_new_from_source) image_new_from_source = nullptr;
    decltype(&::vips_image_write_to_memory) image_write_to_memory = nullptr;
    decltype(&::vips_image_copy_memory) image_copy_memory = nullptr;
    decltype(&::vips_image_get_width) image_get_width = nullptr;
    decltype(&::vips_image_get_height) image_get_height = nullptr;
    decltype(&::vips_image_get_typeof) image_get_typeof = nullptr;
    decltype(&::vips_image_get_int) image_get_int = nullptr;
    decltype(&::vips_image_hasalpha) image_hasalpha = nullptr;
    decltype(&::vips_image_guess_interpretation) image_guess_interpretation = nullptr;
    decltype(&::vips_image_iskilled) image_iskilled = nullptr;
    decltype(&::vips_source_new_from_file) source_new_from_file = nullptr;
    decltype(&::vips_foreign_find_load_source) foreign_find_load_source = nullptr;
    decltype(&::vips_foreign_find_load_buffer) foreign_find_load_buffer = nullptr;
    decltype(&::vips_region_new) region_new = nullptr;
    decltype(&::vips_region_prepare) region_prepare = nullptr;
    decltype(&::vips_array_double_newv) array_double_newv = nullptr;
    decltype(&::vips_area_unref) area_unref = nullptr;
    decltype(&::vips_resize) resize = nullptr;
    decltype(&::vips_zoom) zoom = nullptr;
    decltype(&::vips_shrink) shrink = nullptr;
    decltype(&::vips_gravity) gravity = nullptr;
    decltype(&::vips_cast_uchar) cast_uchar = nullptr;
    decltype(&::vips_flatten) flatten = nullptr;
    decltype(&::vips_colourspace) colourspace = nullptr;
    decltype(&::vips_extract_band) extract_band = nullptr;
    decltype(&::vips_autorot) autorot = nullptr;
    decltype(&::vips_jpegsave_buffer) jpegsave_buffer = nullptr;
};

struct VipsLoadState {
    std::once_flag once;
    VipsLibrary functions;
    bool ok = false;
    std::atomic<bool> loaded{false};
    QString failure;
};

VipsLoadState& vipsLoadState()
{
    static VipsLoadState s;
    return s;
}

template <class F>
void vipsResolve(QLibrary& lib, const char* name, F& into, QStringList& missing)
{
    into = reinterpret_cast<F>(lib.resolve(name));
    if (!into)
        missing << QString::fromLatin1(name);
}

void loadVips(VipsLoadState& s)
{
    // The soname of the ABI the headers describe.
    QLibrary lib(QStringLiteral("vips"), VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
    if (!lib.load()) {
        s.failure = QStringLiteral("libvips nicht gefunden (%1)").arg(lib.errorString());
        return;
    }
    s.loaded = true;
    VipsLibrary& f = s.functions;
    QStringList missing;
#define BILVARO_VIPS_RESOLVE(member, symbol) vipsResolve(lib, #symbol, f.member, missing)
    BILVARO_VIPS_RESOLVE(version, vips_version);
    BILVARO_VIPS_RESOLVE(init, vips_init);
    BILVARO_VIPS_RESOLVE(cache_set_max, vips_cache_set_max);
    BILVARO_VIPS_RESOLVE(error_clear, vips_error_clear);
    // GLib's, found through libvips, which links them.
    BILVARO_VIPS_RESOLVE(object_unref, g_object_unref);
    BILVARO_VIPS_RESOLVE(free, g_free);
    BILVARO_VIPS_RESOLVE(image_new_from_memory, vips_image_new_from_memory);
    BILVARO_VIPS_RESOLVE(image_new_from_buffer, vips_image_new_from_buffer);
    BILVARO_VIPS_RESOLVE(image_new_from_source, vips_image_new_from_source);
    BILVARO_VIPS_RESOLVE(image_write_to_memory, vips_image_write_to_memory);
    BILVARO_VIPS_RESOLVE(image_copy_memory, vips_image_copy_memory);
    BILVARO_VIPS_RESOLVE(image_get_width, vips_image_get_width);
    BILVARO_VIPS_RESOLVE(image_get_height, vips_image_get_height);
    BILVARO_VIPS_RESOLVE(image_get_typeof, vips_image_get_typeof);
    BILVARO_VIPS_RESOLVE(image_get_int, vips_image_get_int);
    BILVARO_VIPS_RESOLVE(image_hasalpha, vips_image_hasalpha);
    BILVARO_VIPS_RESOLVE(image_guess_interpretation, vips_image_guess_interpretation);
    BILVARO_VIPS_RESOLVE(image_iskilled, vips_image_iskilled);
    BILVARO_VIPS_RESOLVE(source_new_from_file, vips_source_new_from_file);
    BILVARO_VIPS_RESOLVE(foreign_find_load_source, vips_foreign_find_load_source);
    BILVARO_VIPS_RESOLVE(foreign_find_load_buffer, vips_foreign_find_load_buffer);
    BILVARO_VIPS_RESOLVE(region_new, vips_region_new);
    BILVARO_VIPS_RESOLVE(region_prepare, vips_region_prepare);
    BILVARO_VIPS_RESOLVE(array_double_newv, vips_array_double_newv);
    BILVARO_VIPS_RESOLVE(area_unref, vips_area_unref);
    BILVARO_VIPS_RESOLVE(resize, vips_resize);
    BILVARO_VIPS_RESOLVE(zoom, vips_zoom);
    BILVARO_VIPS_RESOLVE(shrink, vips_shrink);
    BILVARO_VIPS_RESOLVE(gravity, vips_gravity);
    BILVARO_VIPS_RESOLVE(cast_uchar, vips_cast_uchar);
    BILVARO_VIPS_RESOLVE(flatten, vips_flatten);
    BILVARO_VIPS_RESOLVE(colourspace, vips_colourspace);
    BILVARO_VIPS_RESOLVE(extract_band, vips_extract_band);
    BILVARO_VIPS_RESOLVE(autorot, vips_autorot);
    BILVARO_VIPS_RESOLVE(jpegsave_buffer, vips_jpegsave_buffer);
#undef BILVARO_VIPS_RESOLVE
    if (!missing.isEmpty()) {
        s.failure = QStringLiteral("libvips ohne %1").arg(missing.join(QStringLiteral(", ")));
        return;
    }
    // What VIPS_INIT checks: the library's ABI is the one of the headers.
    if (f.version(3) - f.version(5) != VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE) {
        s.failure = QStringLiteral("libvips in der falschen Version (%1.%2.%3)")
                        .arg(f.version(0))
                        .arg(f.version(1))
                        .arg(f.version(2));
        return;
    }
    if (f.init("bilvaro") != 0) {
        s.failure = QStringLiteral("libvips ließ sich nicht starten");
        return;
    }
    f.cache_set_max(0); // every call works on fresh pixels; nothing to reuse
    // The library stays loaded for the rest of the process.
    s.ok = true;
}

/// Loads libvips on the first call (thread-safe); false when it is missing,
/// with the reason logged once.
bool vipsReady()
{
    VipsLoadState& s = vipsLoadState();
    std::call_once(s.once, [&s] {
        loadVips(s);
        if (!s.ok)
            AppLog::add(QStringLiteral("Bilder lassen sich nicht umrechnen: ") + s.failure);
    });
    return s.ok;
}

/// The loaded library; only called after vipsReady().
const VipsLibrary& vipsApi() { return vipsLoadState().functions; }

struct VipsImageRef {
    VipsImage* image = nullptr;
    ~VipsImageRef()
    {
        if (image)
            vipsApi().object_unref(image);
    }
};

enum class VipsScaling { bicubic, areaAverage };

QImage resizeWithVips(const QImage& image, int width, int height, VipsScaling scaling)
{
    if (image.isNull() || width <= 0 || height <= 0 || !vipsReady())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage source = image.convertToFormat(alpha ? QImage::Format_RGBA8888_Premultiplied
                                                      : QImage::Format_RGB888);
    const int bands = alpha ? 4 : 3;
    const int rowBytes = source.width() * bands;
    // libvips wants rows without padding.
    QByteArray packed;
    packed.resize(qsizetype(rowBytes) * source.height());
    for (int y = 0; y < source.height(); ++y)
        memcpy(packed.data() + qsizetype(y) * rowBytes, source.constScanLine(y), size_t(rowBytes));

    VipsImageRef in;
    in.image = vipsApi().image_new_from_memory(packed.constData(), size_t(packed.size()), source.width(),
                                          source.height(), bands, VIPS_FORMAT_UCHAR);
    if (!in.image)
        return {};
    const double hscale = double(width) / source.width();
    const double vscale = double(height) / source.height();
    VipsImageRef resized;
    VipsImageRef zoomed;
    int status = 0;
    if (scaling == VipsScaling::bicubic) {
        status = vipsApi().resize(in.image, &resized.image, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_CUBIC,
                             nullptr);
    } else {
        // Exact area averaging for a small rational scale z/s of the longer
        // side: every pixel repeated z times, then blocks of s × s averaged
        // (1024 → 640 is 5/8). Other scales: the box filter for the whole
        // part of the factor and libvips' reduce for the rest.
        const bool wide = source.width() >= source.height();
        const int from = wide ? source.width() : source.height();
        const int to = wide ? width : height;
        const int common = std::gcd(from, to);
        const int zoom = to / common;
        const int block = from / common;
        if (zoom <= 8) {
            status = vipsApi().zoom(in.image, &zoomed.image, zoom, zoom, nullptr);
            if (status == 0)
                status = vipsApi().shrink(zoomed.image, &resized.image, block, block, nullptr);
        } else {
            status = vipsApi().shrink(in.image, &resized.image, 1.0 / hscale, 1.0 / vscale, nullptr);
        }
    }
    if (status != 0) {
        vipsApi().error_clear();
        return {};
    }
    // The rounding of libvips may leave one pixel more or less; fit exactly.
    VipsImageRef fitted;
    if (resized.image->Xsize != width || resized.image->Ysize != height) {
        if (vipsApi().gravity(resized.image, &fitted.image, VIPS_COMPASS_DIRECTION_NORTH_WEST, width, height, "extend",
                         VIPS_EXTEND_COPY, nullptr) != 0) {
            vipsApi().error_clear();
            return {};
        }
    }
    VipsImage* result = fitted.image ? fitted.image : resized.image;
    VipsImageRef uchar;
    if (vipsApi().cast_uchar(result, &uchar.image, nullptr) != 0) {
        vipsApi().error_clear();
        return {};
    }
    size_t size = 0;
    void* pixels = vipsApi().image_write_to_memory(uchar.image, &size);
    if (!pixels)
        return {};
    QImage out(width, height, alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
    const int outRow = width * bands;
    if (size >= size_t(outRow) * size_t(height)) {
        for (int y = 0; y < height; ++y)
            memcpy(out.scanLine(y), static_cast<const char*>(pixels) + size_t(y) * size_t(outRow), size_t(outRow));
    } else {
        out = QImage();
    }
    vipsApi().free(pixels);
    return out;
}

} // namespace

namespace imageresample {

QImage resizeBicubic(const QImage& image, int width, int height)
{
    return resizeWithVips(image, width, height, VipsScaling::bicubic);
}

QImage shrinkAreaAverage(const QImage& image, int width, int height)
{
    if (image.isNull() || width > image.width() || height > image.height())
        return resizeBicubic(image, width, height);
    return resizeWithVips(image, width, height, VipsScaling::areaAverage);
}

} // namespace imageresample

namespace imageresample {

namespace {

bool sizeAllowed(qint64 width, qint64 height)
{
    return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxPicturePixels;
}

PictureCheck checkWithQt(const QString& path)
{
    PictureCheck check;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return check;
    check.width = size.width();
    check.height = size.height();
    if (!sizeAllowed(size.width(), size.height())) {
        check.outcome = PictureCheck::Outcome::tooLarge;
        return check;
    }
    // Qt's allocation limit bounds this decode.
    if (!reader.read().isNull())
        check.outcome = PictureCheck::Outcome::usable;
    return check;
}

struct VipsObjectRef {
    gpointer object = nullptr;
    ~VipsObjectRef()
    {
        if (object)
            vipsApi().object_unref(object);
    }
};

} // namespace

PictureCheck checkPictureFile(const QString& path)
{
    PictureCheck check;
    if (!vipsReady())
        return checkWithQt(path);
    // A source over the file, not a file name: libvips would read options
    // out of a name with brackets in it.
    VipsObjectRef source;
    source.object = vipsApi().source_new_from_file(QFile::encodeName(path).constData());
    if (!source.object) {
        vipsApi().error_clear();
        return check;
    }
    auto* vipsSource = static_cast<VipsSource*>(source.object);
    if (!vipsApi().foreign_find_load_source(vipsSource)) {
        vipsApi().error_clear();
        return checkWithQt(path);
    }
    VipsImageRef image;
    image.image = vipsApi().image_new_from_source(vipsSource, "", "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
                                             VIPS_FAIL_ON_TRUNCATED, nullptr);
    if (!image.image) {
        vipsApi().error_clear();
        return check;
    }
    check.width = vipsApi().image_get_width(image.image);
    check.height = vipsApi().image_get_height(image.image);
    if (!sizeAllowed(check.width, check.height)) {
        check.outcome = PictureCheck::Outcome::tooLarge;
        return check;
    }
    // Every pixel once, in strips, on this thread: a cut-off or damaged file
    // fails here. (Through libvips' worker pool a failing strip is at times
    // only logged, and the picture would pass.)
    VipsObjectRef region;
    region.object = vipsApi().region_new(image.image);
    constexpr int kStrip = 64;
    for (int y = 0; y < check.height; y += kStrip) {
        VipsRect rect{0, y, check.width, std::min(kStrip, check.height - y)};
        if (vipsApi().region_prepare(static_cast<VipsRegion*>(region.object), &rect) != 0) {
            vipsApi().error_clear();
            return check;
        }
    }
    if (vipsApi().image_iskilled(image.image)) {
        vipsApi().error_clear();
        return check;
    }
    check.outcome = PictureCheck::Outcome::usable;
    return check;
}

} // namespace imageresample

namespace imageresample {

namespace {

/// Steps a picture takes through libvips; each holds its output.
struct VipsPrintChain {
    std::list<VipsImageRef> steps; // never moved: each unrefs its own image
    VipsImage* last = nullptr;

    /// Runs `op` on the last image and keeps its result; false on a failure.
    template <typename Op>
    bool then(Op op)
    {
        steps.emplace_back();
        if (op(last, &steps.back().image) != 0 || !steps.back().image) {
            vipsApi().error_clear();
            return false;
        }
        last = steps.back().image;
        return true;
    }
};

/// The JPEG shrink-on-load factor (1, 2, 4 or 8) that leaves the longer side
/// at least `longEdge`: the decoder skips the detail the resize would drop.
int printShrinkOnLoad(int longest, int longEdge)
{
    int shrink = 1;
    while (shrink < 8 && longest / (shrink * 2) >= longEdge)
        shrink *= 2;
    return shrink;
}

} // namespace

std::optional<QByteArray> printJpeg(const QByteArray& bytes, int longEdge, int quality)
{
    if (bytes.isEmpty() || !vipsReady())
        return std::nullopt;
    const char* loader = vipsApi().foreign_find_load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!loader) {
        vipsApi().error_clear();
        return std::nullopt;
    }
    const bool jpeg = QByteArray(loader).startsWith("VipsForeignLoadJpeg");
    VipsPrintChain chain;
    VipsImageRef header;
    header.image = vipsApi().image_new_from_buffer(bytes.constData(), size_t(bytes.size()), "", "access",
                                              VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!header.image) {
        vipsApi().error_clear();
        return std::nullopt;
    }
    const int longest = std::max(header.image->Xsize, header.image->Ysize);
    const bool shrinkNeeded = longEdge > 0 && longest > longEdge;
    const int shrink = jpeg && shrinkNeeded ? printShrinkOnLoad(longest, longEdge) : 1;
    if (shrink > 1) {
        if (!chain.then([&](VipsImage*, VipsImage** out) {
                *out = vipsApi().image_new_from_buffer(bytes.constData(), size_t(bytes.size()), "", "access",
                                                  VIPS_ACCESS_SEQUENTIAL, "shrink", shrink, nullptr);
                return *out ? 0 : -1;
            }))
            return std::nullopt;
    } else {
        chain.last = header.image;
    }
    // Transparency onto white paper first, so that the resize blends no
    // hidden colour into the edges.
    if (vipsApi().image_hasalpha(chain.last)) {
        VipsArrayDouble* white = vipsApi().array_double_newv(1, 255.0);
        const bool ok = chain.then([&](VipsImage* in, VipsImage** out) {
            return vipsApi().flatten(in, out, "background", white, nullptr);
        });
        vipsApi().area_unref(VIPS_AREA(white));
        if (!ok)
            return std::nullopt;
    }
    // CMYK (Adobe's inverted samples are undone by the loader), grey and
    // 16-bit pictures all print as 8-bit sRGB.
    if (vipsApi().image_guess_interpretation(chain.last) != VIPS_INTERPRETATION_sRGB || chain.last->Bands != 3
        || chain.last->BandFmt != VIPS_FORMAT_UCHAR) {
        if (!chain.then([](VipsImage* in, VipsImage** out) {
                return vipsApi().colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
            }))
            return std::nullopt;
        if (chain.last->Bands > 3
            && !chain.then([](VipsImage* in, VipsImage** out) { return vipsApi().extract_band(in, out, 0, "n", 3, nullptr); }))
            return std::nullopt;
        if (!chain.then([](VipsImage* in, VipsImage** out) { return vipsApi().cast_uchar(in, out, nullptr); }))
            return std::nullopt;
    }
    if (shrinkNeeded) {
        // The target in the stored orientation: the turn comes last.
        int w = longEdge;
        int h = longEdge;
        if (header.image->Ysize > header.image->Xsize)
            w = int(std::lround(double(header.image->Xsize) * longEdge / header.image->Ysize));
        else
            h = int(std::lround(double(header.image->Ysize) * longEdge / header.image->Xsize));
        w = std::max(1, w);
        h = std::max(1, h);
        const double hscale = double(w) / chain.last->Xsize;
        const double vscale = double(h) / chain.last->Ysize;
        if (!chain.then([&](VipsImage* in, VipsImage** out) {
                return vipsApi().resize(in, out, hscale, "vscale", vscale, "kernel", VIPS_KERNEL_CUBIC, nullptr);
            }))
            return std::nullopt;
        if ((chain.last->Xsize != w || chain.last->Ysize != h)
            && !chain.then([&](VipsImage* in, VipsImage** out) {
                   return vipsApi().gravity(in, out, VIPS_COMPASS_DIRECTION_NORTH_WEST, w, h, "extend", VIPS_EXTEND_COPY,
                                       nullptr);
               }))
            return std::nullopt;
    }
    // The EXIF turn into the pixels (on the small picture): the JPEG written
    // below carries no tag, so a photo taken upright stays upright.
    int orientation = 1;
    if (vipsApi().image_get_typeof(chain.last, VIPS_META_ORIENTATION) != 0)
        vipsApi().image_get_int(chain.last, VIPS_META_ORIENTATION, &orientation);
    if (orientation > 1) {
        // A turn reads the picture out of order: hold the small one in memory.
        if (!chain.then([](VipsImage* in, VipsImage** out) {
                *out = vipsApi().image_copy_memory(in);
                return *out ? 0 : -1;
            }))
            return std::nullopt;
        if (!chain.then([](VipsImage* in, VipsImage** out) { return vipsApi().autorot(in, out, nullptr); }))
            return std::nullopt;
    }
    void* buffer = nullptr;
    size_t length = 0;
    if (vipsApi().jpegsave_buffer(chain.last, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0) {
        vipsApi().error_clear();
        return std::nullopt;
    }
    QByteArray out(static_cast<const char*>(buffer), qsizetype(length));
    vipsApi().free(buffer);
    return out;
}

} // namespace imageresample
