#pragma once

#include <QImage>
#include <QByteArray>
#include <QString>

#include <optional>

/// Resizing through libvips, the program's one resampling library.
namespace imageresample {

/// `image` resized to exactly `width` × `height` with the bicubic kernel
/// (transparency premultiplied, so edges keep no dark fringe). A null image
/// for a null input, a non-positive size or a libvips failure.
QImage resizeBicubic(const QImage& image, int width, int height);

/// `image` shrunk to exactly `width` × `height` by area averaging (a box
/// filter over the source pixels each target pixel covers): the gentle
/// reduction for small previews. Sizes above the source are left to
/// resizeBicubic; null on the same conditions.
QImage shrinkAreaAverage(const QImage& image, int width, int height);

/// Print bytes of an encoded picture in one libvips pass: a JPEG decoded
/// shrunk on load, transparency flattened onto white, CMYK, grey and 16-bit
/// pictures as 8-bit sRGB, resized with the bicubic kernel to `longEdge` on
/// the longer side when it is longer, turned by its EXIF orientation, and
/// written as a JPEG of `quality` without metadata. None when libvips cannot
/// read the bytes.
std::optional<QByteArray> printJpeg(const QByteArray& bytes, int longEdge, int quality);

/// The largest picture taken in: more than any print needs, and little
/// enough that decoding it stays within reach of the machine.
constexpr int kMaxPictureSide = 16384;
constexpr qint64 kMaxPicturePixels = 200'000'000;

/// What a check of a picture file found. `width` and `height` are those of
/// the header (0 when none could be read).
struct PictureCheck {
    enum class Outcome { usable, unreadable, tooLarge };
    Outcome outcome = Outcome::unreadable;
    int width = 0;
    int height = 0;
};

/// Reads the header of the picture at `path`, refuses one over
/// kMaxPictureSide a side or kMaxPicturePixels, and decodes the rest as a
/// stream (so memory stays small whatever the size) to find a damaged or
/// cut-off file. Formats libvips does not read are decoded by Qt, bounded by
/// its allocation limit. Blocking; the path is taken as a plain file name.
PictureCheck checkPictureFile(const QString& path);

} // namespace imageresample
