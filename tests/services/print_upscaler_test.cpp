/*
 * Tests the enlargement of images for print, either to the pixel size of a page or to the long
 * edge of a reference image. Generated single-colour PNGs go in, and the tests look at the
 * resulting size, the flag and, where nothing changes, the untouched bytes.
 */
#include "services/print_upscaler.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

TEST(PrintUpscaler, ExamplesForAnA4Page)
{
    // At 300 dpi, 210 / 25.4 × 300 is 2480.3 and 297 / 25.4 × 300 is 3507.9, each rounded to the
    // nearest pixel.
    EXPECT_EQ(printupscaler::pixelsForDpi(210, 297), std::make_pair(2480, 3508));
    const UpscaleResult big = printupscaler::upscaleForPrint(pngOf(1024, 1024), 210, 297).result();
    EXPECT_TRUE(big.upscaled);
    // The square has to cover the page, so the longer side sets the factor: 3508 / 1024, about
    // 3.43.
    EXPECT_EQ(big.width, 3508);
    EXPECT_EQ(big.height, 3508);
    EXPECT_EQ(QImage::fromData(big.bytes).size(), QSize(3508, 3508));

    // Covering the page would take a factor of about 6.9; the result stops at 4.
    const UpscaleResult capped = printupscaler::upscaleForPrintSync(pngOf(512, 512), 210, 297);
    EXPECT_EQ(capped.width, 2048);
    EXPECT_EQ(capped.height, 2048);

    const QByteArray already = pngOf(2480, 3508);
    const UpscaleResult same = printupscaler::upscaleForPrintSync(already, 210, 297);
    EXPECT_FALSE(same.upscaled);
    EXPECT_EQ(same.bytes, already);
    EXPECT_EQ(same.width, 2480);

    const UpscaleResult broken = printupscaler::upscaleForPrintSync("x", 210, 297);
    EXPECT_FALSE(broken.upscaled);
    EXPECT_EQ(broken.width, 0);
}

TEST(PrintUpscaler, MatchLongEdgeLimits)
{
    QImage reference(20000, 10, QImage::Format_RGB32);
    reference.fill(Qt::white);
    QByteArray referencePng;
    QBuffer buffer(&referencePng);
    buffer.open(QIODevice::WriteOnly);
    reference.save(&buffer, "PNG");
    // The long edges would call for a factor of 10, but the image grows only fourfold.
    const UpscaleResult r = printupscaler::upscaleToMatchLongEdge(pngOf(2000, 1000), referencePng).result();
    EXPECT_TRUE(r.upscaled);
    EXPECT_EQ(r.width, 8000);
    EXPECT_EQ(r.height, 4000);

    const QByteArray image = pngOf(300, 200);
    const UpscaleResult undecodable = printupscaler::matchLongEdgeSync(image, "nope");
    EXPECT_FALSE(undecodable.upscaled);
    EXPECT_EQ(undecodable.bytes, image);
    // The image itself is readable, so its real width is reported even though the reference is
    // not.
    EXPECT_EQ(undecodable.width, 300);
    EXPECT_EQ(printupscaler::matchLongEdgeSync(image, pngOf(300, 10)).upscaled, false);
}
