/*
 * These tests cover the ornament between two hairlines, from settings to pixels. A style, a colour
 * switch, a page number and an optional size become a look; the look and a row rectangle become
 * the geometry of ornament and lines; painting then uses the look on an image. Sizes and positions
 * are checked as numbers, the painted result through a few chosen pixels.
 */
#include "widgets/flourish/flourish.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(FlourishLook, DefaultSizeAndEggColours)
{
    const FlourishLook plain = flourishLook(FlourishStyle::classic, true, 3);
    EXPECT_DOUBLE_EQ(plain.size, 26);
    EXPECT_FALSE(plain.eggColor) << "only the egg takes a colour";

    EXPECT_FALSE(flourishLook(FlourishStyle::egg, false, 3).eggColor) << "without colourful eggs: black";
    const auto page0 = flourishLook(FlourishStyle::egg, true, 0).eggColor;
    const auto page7 = flourishLook(FlourishStyle::egg, true, 7).eggColor;
    const auto none = flourishLook(FlourishStyle::egg, true, std::nullopt).eggColor;
    const auto minus3 = flourishLook(FlourishStyle::egg, true, -3).eggColor;
    const auto page3 = flourishLook(FlourishStyle::egg, true, 3).eggColor;
    ASSERT_TRUE(page0 && page7 && none && minus3 && page3);
    // The colours repeat, so page 7 gets that of page 0. A missing page counts as page 0, and the
    // sign is ignored: -3 gives the colour of page 3, not that of a wrapped page 4.
    EXPECT_EQ(*page0, *page7);
    EXPECT_EQ(*page0, *none);
    EXPECT_EQ(*minus3, *page3);
    EXPECT_NE(*page0, *page3);
    // A given size replaces the default of 26.
    EXPECT_DOUBLE_EQ(flourishLook(FlourishStyle::star, false, 1, 9.0).size, 9);
}

TEST(FlourishGeometry, HairlinesMarginsAndNarrowRows)
{
    const FlourishLook look = flourishLook(FlourishStyle::classic, false, 1);
    const FlourishGeometry g = flourishGeometry(QRectF(0, 0, 300, 26), look);
    EXPECT_NEAR(g.thickness, 26.0 / 17.0, 1e-9);
    // The margin is 0.54 of the size: 0.54 * 26 = 14.04. With an ornament 26 wide, a row of 300
    // leaves 300 - 26 - 28.08 = 245.92, or 122.96 for each hairline.
    EXPECT_NEAR(g.margin, 14.04, 1e-9);
    EXPECT_NEAR(g.leftHairline.right() + g.margin, g.ornament.left(), 1e-9);
    EXPECT_NEAR(g.ornament.right() + g.margin, g.rightHairline.left(), 1e-9);
    EXPECT_NEAR(g.rightHairline.right(), 300, 1e-9);
    EXPECT_NEAR(g.leftHairline.width(), g.rightHairline.width(), 1e-9);

    // Ornament and margins need 54.08, far more than 10, so the hairline width must stop at 0
    // instead of going negative.
    const FlourishGeometry narrow = flourishGeometry(QRectF(0, 0, 10, 26), look);
    EXPECT_DOUBLE_EQ(narrow.leftHairline.width(), 0);
    EXPECT_DOUBLE_EQ(narrow.rightHairline.width(), 0);
    EXPECT_DOUBLE_EQ(narrow.ornament.width(), 26) << "the ornament keeps its size";

    const FlourishGeometry egg = flourishGeometry(QRectF(0, 0, 300, 20), flourishLook(FlourishStyle::egg, false, 1, 20.0));
    EXPECT_NEAR(egg.ornament.width(), 0.94 * 20, 1e-9);
    EXPECT_NEAR(egg.ornament.height(), 20, 1e-9);
}

TEST(FlourishEgg, WidestAtFiftySevenPercentAndNarrowOnTop)
{
    // At a height of 100 one unit is one percent, so y = 57 is the 57 percent of the test's name.
    const QPainterPath path = flourishEggPath(QRectF(0, 0, 94, 100));
    EXPECT_NEAR(path.boundingRect().width(), 94, 0.5);
    EXPECT_NEAR(path.boundingRect().height(), 100, 0.5);
    // Measures by sampling every 0.25 units, so the result can fall short of the true width by
    // less than 0.5, little enough for comparing rows.
    auto widthAt = [&path](double y) {
        double left = 1e9, right = -1e9;
        for (double x = 0; x <= 94; x += 0.25) {
            if (path.contains(QPointF(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        return right - left;
    };
    EXPECT_GT(widthAt(57), widthAt(40));
    EXPECT_GT(widthAt(57), widthAt(75));
    EXPECT_LT(widthAt(15), widthAt(85)) << "the top is narrower than the rounded bottom";
}

TEST(FlourishPaint, GlyphsAndEggInkTheMiddle)
{
    struct Case {
        FlourishStyle style;
        bool colorful;
    };
    for (const Case c : {Case{FlourishStyle::classic, false}, Case{FlourishStyle::wave, false},
                         Case{FlourishStyle::egg, false}, Case{FlourishStyle::egg, true}}) {
        QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        paintFlourish(painter, QRectF(0, 0, 200, 30), flourishLook(c.style, c.colorful, 1, 24.0));
        // Painting has to end before the pixels are read.
        painter.end();
        int inked = 0;
        // This strip holds ornament but no hairline. For the egg, 0.94 * 24 = 22.56 wide around x
        // = 100, the left edge is 88.72 and the left line ends 12.96 before it, at 75.76.
        for (int x = 85; x < 115; ++x)
            for (int y = 0; y < 30; ++y)
                inked += image.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(inked, 20) << enumName(c.style).toStdString();
        if (c.style == FlourishStyle::egg) {
            // A point well inside the egg, away from its smoothed edge, so the colour can be
            // compared exactly.
            const QRgb middle = image.pixel(100, 17);
            if (c.colorful)
                EXPECT_EQ(middle, QColor::fromRgba(eggColorArgbForPage(1)).rgb());
            else
                EXPECT_EQ(middle, qRgb(0, 0, 0));
        }
        // The hairlines fade out towards their outer ends.
        EXPECT_GT(image.pixelColor(1, 15).lightness(), image.pixelColor(70, 15).lightness() + 40);
        // x = 130 lies near the inner end of the right hairline and 198 near the outer one,
        // mirroring 70 and 1 on the left. A line of even strength would show no such difference in
        // lightness.
        EXPECT_GT(image.pixelColor(198, 15).lightness(), image.pixelColor(130, 15).lightness() + 40);
    }
}

} // namespace
