#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>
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
/// True when a PNG declares transparency: colour types 4 and 6, or grey, RGB
/// or palette with a tRNS chunk before IDAT.
bool pngHasAlpha(const QByteArray& bytes);
/// Width and height read from a PNG header or a JPEG frame marker, without decoding.
std::optional<std::pair<int, int>> imageHeaderSize(const QByteArray& bytes);

/// An encoded reference picture: JPEG when opaque, else PNG.
struct ReferenceImage {
    QByteArray bytes;
    bool jpeg = false;
};
/// Tightly packed 8-bit RGBA pixels: PNG when any alpha is below 255, else JPEG quality 90.
ReferenceImage encodeReferenceImage(const QByteArray& rgba, int width, int height);

/// The picture in `bytes` decoded with its longer side at most `longEdge`:
/// a larger JPEG is shrunk while it is decoded (a fraction of the memory of
/// the whole picture), other formats are decoded and then scaled. The EXIF
/// orientation is applied to the pixels (the result is upright). Null when
/// the bytes do not decode.
QImage decodeShrunk(const QByteArray& bytes, int longEdge);

/// Print-ready bytes: images over 1.15 × `longEdge` are resized (bicubic) to
/// `longEdge` and encoded as JPEG at `quality`; images at size pass unchanged
/// when opaque and `quality` ≥ 95. The input unchanged on any failure.
QByteArray resampleForPrintSync(const QByteArray& bytes, int longEdge, int quality);
/// resampleForPrintSync on a background worker.
QFuture<QByteArray> resampleForPrint(const QByteArray& bytes, int longEdge, int quality);

/// "data:<type>;base64,…" for PNG, JPEG, GIF and WebP as they are; any other
/// decodable image as PNG; undecodable bytes under the PNG type.
QString openAiImageDataUrl(const QByteArray& bytes);

/// The whole sheet and its six trimmed views (3 columns × 2 rows, reading order), JPEG quality 90.
struct TurnaroundSplit {
    QByteArray sheet;
    QList<QByteArray> views;
};
std::optional<TurnaroundSplit> splitTurnaroundSheet(const QByteArray& bytes);

/// The outer strips of a wrap-around cover as PNG; the spine between is dropped.
struct PanoramaSplit {
    QByteArray back;
    QByteArray front;
};
/// `input.second`: the share of the width one panel takes (0 < share ≤ 0.5).
std::optional<PanoramaSplit> splitWrapPanorama(const std::pair<QByteArray, double>& input);

/// PNG bytes of an image (empty on failure).
QByteArray encodePng(const QImage& image);
/// JPEG bytes of an image at `quality` (empty on failure).
QByteArray encodeJpegImage(const QImage& image, int quality);

} // namespace imagecodec
