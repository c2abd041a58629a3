#include "utils/image_codec.h"

#include <QBuffer>
#include <QPainter>

namespace imagecodec {
namespace {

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
    if (bytes.size() <= 32 || !isPng(bytes))
        return false;
    const int colourType = quint8(bytes[25]);
    if (colourType == 4 || colourType == 6)
        return true;
    if (colourType != 3)
        return false;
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
            if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
                offset += 2;
                continue;
            }
            const bool startOfFrame = (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7)
                || (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
            if (startOfFrame)
                return std::make_pair(be16(bytes, offset + 7), be16(bytes, offset + 5));
            offset += 2 + be16(bytes, offset + 2);
        }
    }
    return std::nullopt;
}

} // namespace imagecodec
