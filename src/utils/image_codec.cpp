/*
 * Inspects, converts, resizes and cuts up encoded pictures. The header readers look at PNG and
 * JPEG bytes directly, which lets the print path decide whether a picture can pass unchanged
 * before anything is decoded. Pixel work goes through QImage, with transparency flattened onto
 * white before most JPEG encoding. Failure is reported in two ways: the conversions for storage
 * and print hand back their input, while the plain encoders return empty bytes and the splitters
 * return no value.
 */
#include "utils/image_codec.h"

#include <QBuffer>
#include <QImageReader>

#include "utils/image_resample.h"
#include "utils/worker_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <cstdlib>

namespace imagecodec {
namespace {

// Big-endian, as PNG stores its numbers. The casts to quint8 stop a signed char from spreading its
// sign bit; the caller must have checked that four bytes exist at this position.
quint32 be32(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}

int be16(const QByteArray& b, qsizetype at) { return (int(quint8(b[at])) << 8) | int(quint8(b[at + 1])); }

bool isPng(const QByteArray& b)
{
    return b.size() >= 4 && quint8(b[0]) == 137 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

// Empty bytes stand for failure, even if part of the file had been written. A quality of -1 leaves
// the choice to Qt's image writer.
QByteArray encodeImage(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, quality))
        return {};
    return out;
}

// Unlike encodeImage(), this falls back to the input, so the result of a failed conversion may
// still be in another format.
QByteArray encodeJpeg(const QByteArray& bytes, int quality)
{
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return bytes;
    if (image.hasAlphaChannel())
        image = flattenOntoWhite(image);
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", quality) || out.isEmpty())
        return bytes;
    return out;
}

} // namespace

bool isJpegBytes(const QByteArray& bytes)
{
    return bytes.size() >= 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 && quint8(bytes[2]) == 0xFF;
}

QByteArray encodeStorageJpeg(const QByteArray& bytes) { return encodeJpeg(bytes, 90); }

QByteArray encodePrintJpeg(const QByteArray& bytes) { return encodeJpeg(bytes, 95); }

QImage flattenOntoWhite(const QImage& image)
{
    QImage out(image.size(), QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

bool pngHasAlpha(const QByteArray& bytes)
{
    // The signature (8 bytes) and the complete IHDR chunk (25) make 33 bytes; the colour type is
    // at index 25, after width, height and bit depth.
    if (bytes.size() <= 32 || !isPng(bytes))
        return false;
    const int colourType = quint8(bytes[25]);
    if (colourType == 4 || colourType == 6)
        return true;
    // Grey and RGB declare a transparent colour with tRNS as well.
    if (colourType != 0 && colourType != 2 && colourType != 3)
        return false;
    // Walks the chunks after the signature. Besides its data a chunk has 12 bytes of length, type
    // and checksum, so an IHDR of 13 data bytes at 8 leads to the next chunk at 33. Data cut off
    // before a deciding chunk counts as having no alpha.
    qsizetype offset = 8;
    while (offset + 8 <= bytes.size()) {
        const quint32 length = be32(bytes, offset);
        const QByteArray type = bytes.mid(offset + 4, 4);
        if (type == "tRNS")
            return true;
        if (type == "IDAT" || type == "IEND")
            return false;
        offset += qsizetype(length) + 12;
    }
    return false;
}

std::optional<std::pair<int, int>> imageHeaderSize(const QByteArray& bytes)
{
    if (bytes.size() > 24 && isPng(bytes))
        return std::make_pair(int(be32(bytes, 16)), int(be32(bytes, 20)));
    if (bytes.size() > 4 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8) {
        qsizetype offset = 2;
        while (offset + 9 < bytes.size() && quint8(bytes[offset]) == 0xFF) {
            const int marker = quint8(bytes[offset + 1]);
            // These markers stand alone with no length field, so only their two bytes are skipped.
            if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
                offset += 2;
                continue;
            }
            // C4, C8 and CC lie within the range but are not frame headers, hence the gaps.
            const bool startOfFrame = (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7)
                || (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
            // After marker, length and precision a frame header stores the height first, at offset
            // + 5, then the width at offset + 7; the pair is returned as width, height.
            if (startOfFrame)
                return std::make_pair(be16(bytes, offset + 7), be16(bytes, offset + 5));
            // The stored length includes its own two bytes but not the marker: a segment of length
            // 16 at offset 2 leads to 20. Even a length of 0 moves on by 2, so the loop ends.
            offset += 2 + be16(bytes, offset + 2);
        }
    }
    return std::nullopt;
}

QByteArray encodePng(const QImage& image)
{
    return encodeImage(image, "PNG");
}

QByteArray encodeJpegImage(const QImage& image, int quality)
{
    return encodeImage(image, "JPEG", quality);
}

ReferenceImage encodeReferenceImage(const QByteArray& rgba, int width, int height)
{
    // Invalid sizes or too few bytes give the input back with jpeg false. Widening to qsizetype
    // before multiplying keeps large dimensions from overflowing int.
    if (width <= 0 || height <= 0 || rgba.size() < qsizetype(width) * height * 4)
        return {rgba, false};
    bool opaque = true;
    const auto* data = reinterpret_cast<const uchar*>(rgba.constData());
    for (qsizetype i = 3; i < qsizetype(width) * height * 4; i += 4) {
        if (data[i] != 255) {
            opaque = false;
            break;
        }
    }
    // Wraps the caller's bytes without copying them, so rgba has to stay alive and unchanged until
    // the encoding is done.
    const QImage pixels(data, width, height, width * 4, QImage::Format_RGBA8888);
    if (!opaque)
        return {encodeImage(pixels, "PNG"), false};
    return {encodeImage(pixels.convertToFormat(QImage::Format_RGB888), "JPEG", 90), true};
}

namespace {

/// `image` with an EXIF orientation applied: mirror first, then the turns.
QImage imagecodecTurned(const QImage& image, QImageIOHandler::Transformations t)
{
    QImage out = image;
    // Qt composes the turns from flags: a half turn is mirror plus flip, and 270 degrees is mirror
    // plus flip plus Rotate90. Doing the mirroring first and the quarter turn second therefore
    // covers all eight orientations.
    if (t.testFlag(QImageIOHandler::TransformationMirror) || t.testFlag(QImageIOHandler::TransformationFlip))
        out = out.mirrored(t.testFlag(QImageIOHandler::TransformationMirror),
                           t.testFlag(QImageIOHandler::TransformationFlip));
    if (t.testFlag(QImageIOHandler::TransformationRotate90))
        out = out.transformed(QTransform().rotate(90));
    return out;
}

} // namespace

QImage decodeShrunk(const QByteArray& bytes, int longEdge)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Read without the turn first: the size and the scaled decode are in the
    // stored orientation.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    const QImageIOHandler::Transformations turn = reader.transformation();
    // The bound is a square, so it holds for the stored and the turned orientation alike. Where
    // the reader can't tell the size in advance, the picture is decoded in full. The minimum of 1
    // matters for extreme shapes: 10000 × 3 shrunk to 1000 would otherwise get height 0.
    if (size.isValid() && longEdge > 0 && std::max(size.width(), size.height()) > longEdge) {
        // The JPEG reader decodes at a reduced scale for a smaller size.
        reader.setScaledSize(size.scaled(longEdge, longEdge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    // Whatever is made of these pixels is written without the EXIF tag, so
    // the tag's turn goes into the pixels: a photo taken upright stays so.
    if (!image.isNull() && turn != QImageIOHandler::TransformationNone)
        image = imagecodecTurned(image, turn);
    return image;
}

QByteArray resampleForPrintSync(const QByteArray& bytes, int longEdge, int quality)
{
    try {
        // The 15 % tolerance avoids resampling for a small gain: with a longEdge of 2000, a
        // picture of 2200 keeps its size and one of 2400 is reduced.
        const double limit = longEdge * 1.15;
        // Taken when the header gives a size. Other formats, and pictures for which printJpeg()
        // returns nothing, go on to the Qt path below.
        if (const auto size = imageHeaderSize(bytes)) {
            const int longest = std::max(size->first, size->second);
            if (longest <= limit && !pngHasAlpha(bytes) && quality >= 95)
                return bytes;
            // One streamed pass through libvips: a JPEG decoded shrunk on
            // load, no whole-size copy of the picture in memory.
            if (const auto out = imageresample::printJpeg(bytes, longest > limit ? longEdge : 0, quality))
                return *out;
        }
        // Decoded at twice the print size at most: a huge picture never sits
        // in memory whole, and the bicubic step below still has detail to use.
        QImage image = decodeShrunk(bytes, longEdge * 2);
        if (image.isNull())
            return bytes;
        const int longest = std::max(image.width(), image.height());
        const bool alpha = image.hasAlphaChannel();
        // Repeats the earlier test on the decoded picture, for formats whose size the header
        // reader doesn't know.
        if (longest <= limit && !alpha && quality >= 95)
            return bytes;
        // The longer side becomes exactly longEdge and the other follows the proportions. With
        // longEdge 2000, a 6000 × 4000 picture is first decoded at 4000 × 2666 and then resized to
        // 2000 × 1333.
        if (longest > limit) {
            int w = longEdge;
            int h = longEdge;
            if (image.height() > image.width())
                w = int(std::lround(double(image.width()) * longEdge / image.height()));
            else
                h = int(std::lround(double(image.height()) * longEdge / image.width()));
            image = imageresample::resizeBicubic(image, std::max(1, w), std::max(1, h));
            if (image.isNull())
                return bytes;
        }
        if (image.hasAlphaChannel())
            image = flattenOntoWhite(image);
        const QByteArray out = encodeImage(image, "JPEG", quality);
        return out.isEmpty() ? bytes : out;
    } catch (...) {
        // Keeps the promise to return the input on failure for exceptions too, such as running out
        // of memory.
        return bytes;
    }
}

QFuture<QByteArray> resampleForPrint(const QByteArray& bytes, int longEdge, int quality)
{
    // The bytes are captured by value, because the caller's array may be gone by the time the
    // worker runs.
    return runWorkerTask([bytes, longEdge, quality] { return resampleForPrintSync(bytes, longEdge, quality); });
}

QString openAiImageDataUrl(const QByteArray& bytes)
{
    const auto startsWith = [&bytes](qsizetype at, const char* text) {
        return bytes.mid(at, qsizetype(strlen(text))) == QByteArray(text);
    };
    QString mime;
    if (bytes.size() >= 8 && bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        mime = QStringLiteral("image/png");
    else if (isJpegBytes(bytes))
        mime = QStringLiteral("image/jpeg");
    else if (bytes.size() >= 4 && startsWith(0, "GIF8"))
        mime = QStringLiteral("image/gif");
    else if (bytes.size() >= 12 && startsWith(0, "RIFF") && startsWith(8, "WEBP"))
        mime = QStringLiteral("image/webp");
    QByteArray payload = bytes;
    // Unrecognised data is converted to PNG if Qt can decode it; otherwise the payload stays as it
    // came.
    if (mime.isEmpty()) {
        mime = QStringLiteral("image/png");
        QImage image;
        if (image.loadFromData(bytes) && !image.isNull()) {
            const QByteArray png = encodePng(image);
            if (!png.isEmpty())
                payload = png;
        }
    }
    return QStringLiteral("data:") + mime + QStringLiteral(";base64,") + QString::fromLatin1(payload.toBase64());
}

namespace {

/// The figure inside a cell: the box of pixels that differ from the corner
/// colour by more than 30 in a channel (every second pixel), with a margin.
QImage trimTurnaroundCell(const QImage& cell)
{
    const int w = cell.width();
    const int h = cell.height();
    // Sampled one pixel in from the edges. The cell must be RGB32, as its rows are read as QRgb
    // below, and large enough for these points; splitTurnaroundSheet() provides both.
    const QPoint corners[] = {{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}};
    double r = 0, g = 0, b = 0;
    for (const QPoint& p : corners) {
        const QRgb c = cell.pixel(p);
        r += qRed(c);
        g += qGreen(c);
        b += qBlue(c);
    }
    r /= 4;
    g /= 4;
    b /= 4;
    int minX = w, minY = h, maxX = -1, maxY = -1;
    for (int y = 0; y < h; y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(cell.constScanLine(y));
        for (int x = 0; x < w; x += 2) {
            const QRgb c = line[x];
            // The largest channel difference decides: against a background of 250, a grey of 225
            // still counts as background and one of 215 as figure.
            const double diff = std::max({std::abs(qRed(c) - r), std::abs(qGreen(c) - g), std::abs(qBlue(c) - b)});
            if (diff > 30) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // Nothing stood out from the background, so the cell is kept whole.
    if (maxX < 0)
        return cell;
    // The margin is 6 % of the longer side plus 2 pixels: a box spanning 100 × 200 gets 14. It
    // also makes up for edge pixels missed by testing every second one.
    const int m = int(std::lround(0.06 * std::max(maxX - minX, maxY - minY))) + 2;
    const int x0 = std::max(minX - m, 0);
    const int y0 = std::max(minY - m, 0);
    // maxX and maxY are inclusive, so the extra 1 turns them into exclusive ends for the width and
    // height.
    const int x1 = std::min(w, maxX + m + 1);
    const int y1 = std::min(h, maxY + m + 1);
    return cell.copy(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

std::optional<TurnaroundSplit> splitTurnaroundSheet(const QByteArray& bytes)
{
    QImage sheet;
    if (!sheet.loadFromData(bytes) || sheet.isNull())
        return std::nullopt;
    // Integer division leaves out the remainder: a sheet 1024 wide has cells of 341, and its last
    // column of pixels belongs to no view.
    const int cellW = sheet.width() / 3;
    const int cellH = sheet.height() / 2;
    if (cellW < 8 || cellH < 8)
        return std::nullopt;
    const QImage rgb = sheet.convertToFormat(QImage::Format_RGB32);
    TurnaroundSplit split;
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QImage cell = rgb.copy(column * cellW, row * cellH, cellW, cellH);
            // Appended even when encoding fails, so the list keeps six entries and a view's index
            // still tells its cell.
            split.views.append(encodeImage(trimTurnaroundCell(cell), "JPEG", 90));
        }
    }
    split.sheet = encodeImage(sheet.hasAlphaChannel() ? flattenOntoWhite(sheet) : sheet, "JPEG", 90);
    return split;
}

std::optional<PanoramaSplit> splitWrapPanorama(const std::pair<QByteArray, double>& input)
{
    QImage image;
    if (!image.loadFromData(input.first) || image.isNull())
        return std::nullopt;
    const double fraction = input.second;
    // Written as a negated range so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(fraction > 0 && fraction <= 0.5))
        return std::nullopt;
    // The back is cut from the left and the front from the right. At 2000 pixels and a share of
    // 0.45 they take columns 0 to 899 and 1100 to 1999, and the 200 between are dropped.
    const int c = int(std::lround(image.width() * fraction));
    if (c < 8)
        return std::nullopt;
    PanoramaSplit split;
    split.back = encodePng(image.copy(0, 0, c, image.height()));
    split.front = encodePng(image.copy(image.width() - c, 0, c, image.height()));
    return split;
}

} // namespace imagecodec
