#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>
#include <utility>

/// Pure helpers on encoded image files (bytes in, bytes out, no shared
/// state): safe to run on background workers.
namespace imagecodec {

/// True when the bytes begin FF D8 FF.
bool isJpegBytes(const QByteArray& bytes);
/// JPEG at quality 90 for storage, alpha flattened onto white; the input unchanged on any failure.
QByteArray encodeStorageJpeg(const QByteArray& bytes);
/// JPEG at quality 95 for print; the input unchanged on any failure.
QByteArray encodePrintJpeg(const QByteArray& bytes);
/// A new opaque RGB image of the same size: the source composited over white.
QImage flattenOntoWhite(const QImage& image);
/// True when a PNG declares transparency (colour types 4 and 6, or a palette with tRNS before IDAT).
bool pngHasAlpha(const QByteArray& bytes);
/// Width and height read from a PNG header or a JPEG frame marker, without decoding.
std::optional<std::pair<int, int>> imageHeaderSize(const QByteArray& bytes);

} // namespace imagecodec
