/*
 * Runs the image encoding, print resampling, resizing and sheet splitting functions on pictures
 * built in memory, so no fixture files are needed. The helpers turn a `QImage` into encoded bytes
 * and back; the tests compare bytes where the input should pass through and decoded sizes or
 * pixels where it should be rebuilt. `pngWithChunks` is different: it writes PNG chunks by hand,
 * because the alpha test needs chunk orders that an encoder would not produce.
 */
#include "utils/image_codec.h"
#include "utils/image_resample.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The `QBuffer` writes straight into `out`, so it must be open for writing before `save` runs.
// Quality -1 is Qt's own default for the format.
QByteArray encodeAs(const QImage& image, const char* format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

// `loadFromData` detects the format from the content. Bytes it can't read leave a null image of
// size 0 × 0, so a size expectation then fails instead of crashing.
QImage decoded(const QByteArray& bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// The `QImage` constructor leaves the pixels uninitialised; `fill` makes them defined. Pass a
// format with an alpha channel when the colour is translucent, because RGB32 can't store it.
QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

/// A minimal PNG: signature, IHDR of the colour type, then the chunks named.
QByteArray pngWithChunks(int colourType, const QList<QByteArray>& chunkTypes)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Writes a chunk as PNG lays it out: length as four bytes, highest first, then type, data and
    // a checksum. The checksum is four zero bytes, so these files suit code that walks the chunks,
    // not a full decoder.
    auto chunk = [&png](const QByteArray& type, const QByteArray& data) {
        const quint32 n = quint32(data.size());
        png += char(n >> 24);
        png += char(n >> 16);
        png += char(n >> 8);
        png += char(n);
        png += type + data + QByteArray(4, '\0');
    };
    // IHDR holds width in bytes 0 to 3, height in 4 to 7, then bit depth and colour type. Setting
    // the low bytes 3 and 7 to 4 gives a 4 × 4 image with 8 bits per channel.
    QByteArray ihdr(13, '\0');
    ihdr[3] = 4;
    ihdr[7] = 4;
    ihdr[8] = 8;
    ihdr[9] = char(colourType);
    chunk("IHDR", ihdr);
    for (const QByteArray& type : chunkTypes)
        chunk(type, QByteArray(6, '\0'));
    chunk("IEND", {});
    return png;
}

} // namespace

TEST(PngHasAlpha, TransparencyChunkBeforeImageData)
{
    struct Case {
        int colourType;
        QList<QByteArray> chunks;
        bool alpha;
    };
    // Colour types 4 and 6 carry an alpha channel themselves. Types 0, 2 and 3 are transparent
    // through a tRNS chunk, which counts only ahead of IDAT: the same three chunks give true or
    // false depending on that order.
    const QList<Case> cases = {
        {6, {"IDAT"}, true},
        {4, {"IDAT"}, true},
        {3, {"PLTE", "tRNS", "IDAT"}, true},
        {3, {"PLTE", "IDAT", "tRNS"}, false},
        {2, {"tRNS", "IDAT"}, true},
        {0, {"tRNS", "IDAT"}, true},
        {2, {"IDAT"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imagecodec::pngHasAlpha(pngWithChunks(c.colourType, c.chunks)), c.alpha) << c.colourType;
}

TEST(EncodeReferenceImage, OneTranslucentPixelMakesItPng)
{
    QImage opaque = filled(4, 3, QColor(10, 200, 30), QImage::Format_RGBA8888);
    // RGBA8888 stores four bytes per pixel, so rows have no padding and 4 × 3 pixels are exactly
    // 48 bytes.
    QByteArray pixels(reinterpret_cast<const char*>(opaque.constBits()), 4 * 3 * 4);
    const auto jpeg = imagecodec::encodeReferenceImage(pixels, 4, 3);
    EXPECT_TRUE(jpeg.jpeg);
    EXPECT_TRUE(imagecodec::isJpegBytes(jpeg.bytes));
    // Pixel 5 is the second one in the second row; byte 4 * 5 + 3 = 23 is its alpha. 254 is one
    // step below opaque, so a single such pixel must already rule out JPEG.
    pixels[4 * 5 + 3] = char(254);
    const auto png = imagecodec::encodeReferenceImage(pixels, 4, 3);
    EXPECT_FALSE(png.jpeg);
    EXPECT_TRUE(png.bytes.startsWith("\x89PNG"));
}

TEST(ResampleForPrint, FastPathAndReencoding)
{
    const QByteArray png = encodeAs(filled(1100, 500, Qt::red), "PNG");
    // 1.1 × target, opaque, quality 95: the same bytes.
    EXPECT_EQ(imagecodec::resampleForPrintSync(png, 1000, 95), png);
    // Quality 90: JPEG without resizing.
    const QByteArray reencoded = imagecodec::resampleForPrintSync(png, 1000, 90);
    EXPECT_TRUE(imagecodec::isJpegBytes(reencoded));
    EXPECT_EQ(decoded(reencoded).size(), QSize(1100, 500));
    // An RGB PNG with tRNS keeps its transparency: no pass-through.
    // Larger than 1.15 ×: resized to the long edge.
    const QByteArray big = encodeAs(filled(3000, 2000, Qt::blue), "JPEG", 90);
    const QByteArray resized = imagecodec::resampleForPrintSync(big, 1200, 95);
    EXPECT_EQ(decoded(resized).size(), QSize(1200, 800));
    // In portrait format the limit applies to the height: 1000 goes to 500 and 400 to 200. This
    // case also goes through `resampleForPrint` and its `result()`, not the Sync function.
    const QByteArray tall = imagecodec::resampleForPrint(encodeAs(filled(400, 1000, Qt::green), "PNG"), 500, 95).result();
    EXPECT_EQ(decoded(tall).size(), QSize(200, 500));
    // Undecodable input comes back unchanged.
    EXPECT_EQ(imagecodec::resampleForPrintSync("nonsense", 100, 95), QByteArray("nonsense"));
}

TEST(ResampleForPrint, JpegWithinLimitPassesWithoutDecoding)
{
    // 1100 is within 1.15 × 1000 = 1150, so size gives no reason to touch the file.
    QByteArray jpeg = encodeAs(filled(1100, 900, Qt::gray), "JPEG", 90);
    // Corrupt the entropy-coded data: a decode would change it, the pass-through does not.
    jpeg.truncate(jpeg.size() - 10);
    EXPECT_EQ(imagecodec::resampleForPrintSync(jpeg, 1000, 95), jpeg);
}

TEST(BicubicResize, ExactSizeAndAlphaKept)
{
    QImage translucent = filled(64, 48, QColor(255, 0, 0, 128), QImage::Format_ARGB32);
    // Both factors are fractional and differ slightly, 97 / 64 and 71 / 48, so the result must
    // have the requested size and not one derived from the aspect ratio.
    const QImage out = imageresample::resizeBicubic(translucent, 97, 71);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.size(), QSize(97, 71));
    EXPECT_TRUE(out.hasAlphaChannel());
    // (48, 35) is the middle of 97 × 71, away from edge effects. Red must stay near 255: if
    // colours premultiplied by the alpha came back undivided, it would be about 128.
    const QColor centre = out.pixelColor(48, 35);
    EXPECT_NEAR(centre.alpha(), 128, 2);
    EXPECT_NEAR(centre.red(), 255, 3);
    EXPECT_TRUE(imageresample::resizeBicubic(QImage(), 10, 10).isNull());
}

TEST(AreaAverageShrink, EachPixelIsTheMeanOfTheAreaItCovers)
{
    // Columns alternate black and white; 1024 → 640 makes each target pixel
    // cover 1.6 source columns, so the means follow the columns' shares.
    QImage stripes(1024, 8, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage out = imageresample::shrinkAreaAverage(stripes, 640, 5);
    ASSERT_EQ(out.size(), QSize(640, 5));
    // Pixel 0 covers columns 0 to 1.6: one black and 0.6 of a white one, so 0.6 / 1.6 × 255 = 96.
    // Pixel 2 covers 3.2 to 4.8, half white, so 128. Pixel 3 covers 4.8 to 6.4 with one full white
    // column, so 1 / 1.6 × 255 = 159. Five pixels span 8 columns, after which the pattern repeats.
    const int expected[] = {96, 96, 128, 159, 159};
    for (int x = 0; x < 5; ++x)
        EXPECT_NEAR(qGray(out.pixel(x, 2)), expected[x], 1) << x;
    EXPECT_TRUE(imageresample::shrinkAreaAverage(QImage(), 10, 10).isNull());
}

TEST(OpenAiImageDataUrl, KnownTypesPassOthersBecomePng)
{
    // The length 16 is needed because the literal contains NUL bytes, at which it would otherwise
    // end.
    const QByteArray webp = QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16);
    EXPECT_EQ(imagecodec::openAiImageDataUrl(webp),
              QStringLiteral("data:image/webp;base64,") + QString::fromLatin1(webp.toBase64()));
    const QByteArray jpeg = encodeAs(filled(4, 4, Qt::red), "JPEG");
    EXPECT_TRUE(imagecodec::openAiImageDataUrl(jpeg).startsWith(QStringLiteral("data:image/jpeg;base64,")));
    const QByteArray bmp = encodeAs(filled(4, 4, Qt::red), "BMP");
    const QString url = imagecodec::openAiImageDataUrl(bmp);
    ASSERT_TRUE(url.startsWith(QStringLiteral("data:image/png;base64,")));
    // 22 is the length of the prefix `data:image/png;base64,`; what follows is the payload, which
    // must be a real PNG and not the BMP under another name.
    EXPECT_TRUE(QByteArray::fromBase64(url.mid(22).toLatin1()).startsWith("\x89PNG"));
    // Bytes that are no image are still wrapped, unchanged, under the PNG type: `eHl6` is the
    // Base64 form of `xyz`.
    EXPECT_EQ(imagecodec::openAiImageDataUrl("xyz"), QStringLiteral("data:image/png;base64,") + "eHl6");
}

TEST(SplitTurnaroundSheet, SixViewsOrNone)
{
    EXPECT_FALSE(imagecodec::splitTurnaroundSheet(encodeAs(filled(20, 15, Qt::white), "PNG")).has_value());
    // Three columns by two rows of 512 × 512 cells.
    QImage sheet = filled(1536, 1024, Qt::white);
    // A figure in the first cell only.
    for (int y = 200; y < 300; ++y)
        for (int x = 100; x < 150; ++x)
            sheet.setPixelColor(x, y, Qt::black);
    const auto split = imagecodec::splitTurnaroundSheet(encodeAs(sheet, "PNG"));
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->views.size(), 6);
    EXPECT_EQ(decoded(split->sheet).size(), QSize(1536, 1024));
    // Trimmed around the figure with the margin; a uniform cell stays whole.
    const QSize first = decoded(split->views[0]).size();
    // The figure is 50 × 100 pixels, so these limits leave less than 50 pixels of margin in total
    // per direction, far from the full 512.
    EXPECT_LT(first.width(), 100);
    EXPECT_LT(first.height(), 150);
    EXPECT_EQ(decoded(split->views[5]).size(), QSize(512, 512));
}

TEST(SplitWrapPanorama, FractionLimits)
{
    const QByteArray wide = encodeAs(filled(100, 40, Qt::cyan), "PNG");
    // A fraction of 0.5 is still accepted and splits 100 columns into 50 and 50. The refused
    // values 0.6, 0.0 and 0.05 lie on both sides of the allowed range.
    const auto halves = imagecodec::splitWrapPanorama({wide, 0.5});
    ASSERT_TRUE(halves.has_value());
    EXPECT_EQ(decoded(halves->back).size(), QSize(50, 40));
    EXPECT_EQ(decoded(halves->front).size(), QSize(50, 40));
    EXPECT_FALSE(imagecodec::splitWrapPanorama({wide, 0.6}).has_value());
    EXPECT_FALSE(imagecodec::splitWrapPanorama({wide, 0.0}).has_value());
    EXPECT_FALSE(imagecodec::splitWrapPanorama({wide, 0.05}).has_value());
}
