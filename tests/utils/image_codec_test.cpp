#include "utils/image_codec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

namespace {

QByteArray encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

QImage transparentCornerImage()
{
    QImage image(16, 12, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 255));
    image.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    return image;
}

} // namespace

TEST(ImageCodec, StorageJpegFlattensTransparencyOntoWhite)
{
    const QByteArray jpeg = imagecodec::encodeStorageJpeg(encode(transparentCornerImage(), "PNG"));
    ASSERT_TRUE(imagecodec::isJpegBytes(jpeg));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(jpeg));
    EXPECT_EQ(decoded.size(), QSize(16, 12));
    const QColor corner = decoded.pixelColor(0, 0);
    EXPECT_GT(corner.red(), 200);
    EXPECT_GT(corner.green(), 150); // white-ish, not black
}

TEST(ImageCodec, UndecodableInputComesBackUnchanged)
{
    const QByteArray junk("not an image at all");
    EXPECT_EQ(imagecodec::encodeStorageJpeg(junk), junk);
    EXPECT_EQ(imagecodec::encodePrintJpeg(junk), junk);
    EXPECT_FALSE(imagecodec::imageHeaderSize(junk).has_value());
    EXPECT_FALSE(imagecodec::isJpegBytes(QByteArray("\xFF\xD8", 2)));
}

TEST(ImageCodec, HeaderProbes)
{
    QImage opaque(30, 20, QImage::Format_RGB32);
    opaque.fill(Qt::blue);
    const QByteArray png = encode(opaque, "PNG");
    const QByteArray jpeg = encode(opaque, "JPEG", 90);
    EXPECT_EQ(imagecodec::imageHeaderSize(png), std::make_pair(30, 20));
    EXPECT_EQ(imagecodec::imageHeaderSize(jpeg), std::make_pair(30, 20));
    EXPECT_FALSE(imagecodec::pngHasAlpha(png));
    EXPECT_TRUE(imagecodec::pngHasAlpha(encode(transparentCornerImage(), "PNG")));
}

TEST(ImageCodec, PaletteTransparencyCountsOnlyBeforeImageData)
{
    // Minimal palette PNG chunk layout: signature, IHDR (colour type 3), then chunks.
    auto chunk = [](const char* type, int length) {
        QByteArray c;
        c.append(char(0)).append(char(0)).append(char(0)).append(char(length));
        c.append(type, 4);
        c.append(QByteArray(length + 4, '\0'));
        return c;
    };
    QByteArray head("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr = chunk("IHDR", 13);
    ihdr[8 + 9] = char(3); // colour type lives at file offset 25
    const QByteArray before = head + ihdr + chunk("PLTE", 3) + chunk("tRNS", 1) + chunk("IDAT", 2);
    const QByteArray after = head + ihdr + chunk("PLTE", 3) + chunk("IDAT", 2) + chunk("tRNS", 1);
    EXPECT_TRUE(imagecodec::pngHasAlpha(before));
    EXPECT_FALSE(imagecodec::pngHasAlpha(after));
}

namespace {

qint64 statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

/// A 6000 × 4000 JPEG, written by libvips in strips (never whole in memory here).
QByteArray bigJpeg()
{
    VipsImage* grey = nullptr;
    void* out = nullptr;
    size_t size = 0;
    QByteArray bytes;
    if (vips_grey(&grey, 6000, 4000, nullptr) == 0 && vips_jpegsave_buffer(grey, &out, &size, nullptr) == 0)
        bytes = QByteArray(static_cast<const char*>(out), qsizetype(size));
    g_free(out);
    if (grey)
        g_object_unref(grey);
    return bytes;
}

} // namespace

// A big JPEG is shrunk while it is decoded: the whole picture (96 MB of
// pixels) is never in memory, measured by the peak of a child process.
TEST(ImageCodec, BigJpegIsShrunkWhileDecoding)
{
    // The peak is measured in a process of its own. It is started afresh,
    // not forked: the picture library's threads may hold a lock at the
    // moment of a fork, and the forked child would then wait for ever.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray jpeg = bigJpeg();
    ASSERT_FALSE(jpeg.isEmpty());
    EXPECT_EXIT(
        {
            std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak (VmHWM)
            const qint64 start = statusKiB("VmRSS");
            const QImage image = imagecodec::decodeShrunk(jpeg, 1600);
            const qint64 peak = statusKiB("VmHWM") - start;
            std::fprintf(stderr, "%dx%d, peak %lld KiB\n", image.width(), image.height(), static_cast<long long>(peak));
            std::_Exit(image.width() == 1600 && image.height() == 1066 && peak < 60 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace {

/// Left half red, right half blue, stored with the orientation tag `t`.
QByteArray turnedHalvesJpeg(int w, int h, QImageIOHandler::Transformations t)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            img.setPixelColor(x, y, Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setTransformation(t);
    writer.write(img);
    return out;
}

/// Qt's own upright reading of the file.
QImage uprightByQt(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

bool sameSide(const QImage& a, const QImage& b, QPointF at)
{
    const QColor ca = a.pixelColor(int(at.x() * (a.width() - 1)), int(at.y() * (a.height() - 1)));
    const QColor cb = b.pixelColor(int(at.x() * (b.width() - 1)), int(at.y() * (b.height() - 1)));
    return std::abs(ca.red() - cb.red()) < 60 && std::abs(ca.blue() - cb.blue()) < 60;
}

} // namespace

// Whatever re-encodes a picture drops its EXIF tag, so the decoded pixels
// must already stand as the tag says: compared with Qt's upright reading.
TEST(ImageCodec, ShrunkDecodeAppliesTheExifOrientation)
{
    using T = QImageIOHandler::Transformation;
    const QImageIOHandler::Transformations turns[] = {
        T::TransformationNone,     T::TransformationMirror,         T::TransformationFlip,
        T::TransformationRotate180, T::TransformationRotate90,       T::TransformationMirrorAndRotate90,
        T::TransformationFlipAndRotate90, T::TransformationRotate270,
    };
    for (const auto t : turns) {
        for (const int longEdge : {0, 40}) {
            SCOPED_TRACE(testing::Message() << int(t) << " / " << longEdge);
            const QByteArray jpeg = turnedHalvesJpeg(80, 48, t);
            const QImage upright = uprightByQt(jpeg);
            const QImage decoded = imagecodec::decodeShrunk(jpeg, longEdge);
            ASSERT_FALSE(decoded.isNull());
            const QSize expected = longEdge ? upright.size().scaled(40, 40, Qt::KeepAspectRatio) : upright.size();
            EXPECT_EQ(decoded.size(), expected);
            for (const QPointF at : {QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.1, 0.9), QPointF(0.9, 0.9)})
                EXPECT_TRUE(sameSide(decoded, upright, at)) << at.x() << "," << at.y();
        }
    }
}

TEST(ImageCodec, PrintResampleTurnsPixelsWhenReencodingAndKeepsTheTagWhenPassingThrough)
{
    const QByteArray turned = turnedHalvesJpeg(200, 100, QImageIOHandler::TransformationRotate90);
    const QImage upright = uprightByQt(turned);
    ASSERT_EQ(upright.size(), QSize(100, 200));

    // At or below the limit the file passes unchanged, tag and all.
    EXPECT_EQ(imagecodec::resampleForPrintSync(turned, 200, 95), turned);

    struct Case {
        int longEdge;
        int quality;
        QSize size;
    };
    for (const Case& c : {Case{100, 95, {50, 100}}, Case{200, 80, {100, 200}}}) {
        SCOPED_TRACE(c.longEdge);
        const QByteArray out = imagecodec::resampleForPrintSync(turned, c.longEdge, c.quality);
        ASSERT_NE(out, turned);
        QBuffer buffer;
        buffer.setData(out);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
        const QImage pixels = reader.read();
        EXPECT_EQ(pixels.size(), c.size);
        EXPECT_TRUE(sameSide(pixels, upright, {0.5, 0.1}));
        EXPECT_TRUE(sameSide(pixels, upright, {0.5, 0.9}));
    }
}
