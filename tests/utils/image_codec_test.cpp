#include "utils/image_codec.h"

#include <QBuffer>
#include <QImage>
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
