#pragma once

#include <QImage>

/// Resizing through libvips, the program's one resampling library.
namespace imageresample {

/// `image` resized to exactly `width` × `height` with the bicubic kernel
/// (transparency premultiplied, so edges keep no dark fringe). A null image
/// for a null input, a non-positive size or a libvips failure.
QImage resizeBicubic(const QImage& image, int width, int height);

} // namespace imageresample
