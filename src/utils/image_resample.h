#pragma once

#include <QImage>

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

} // namespace imageresample
