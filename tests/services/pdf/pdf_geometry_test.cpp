/*
 * Checks the size arithmetic for print against worked numbers: trim and bleed go in as
 * millimetres, and page sizes come out in points at 72 to the inch. Page format, crop marks, image
 * pixel limits and wrap cover dimensions are plain calculations here, so no PDF is written. The
 * page-count padding at the end works on integers alone.
 */
#include "records/tables.h"
#include "services/pdf/pdf_cover_geometry.h"
#include "services/pdf/pdf_interior_geometry.h"
#include "utils/pod_page_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

Project geometryBook(const QString& format)
{
    Project p = Project::withDefaults();
    p.pageFormat = format;
    return p;
}

} // namespace

TEST(PdfPageFormat, TrimPlusBleedWithFifteenMillimetreMargins)
{
    struct Case {
        QString format;
        double bleedMm;
        double widthPt, heightPt, marginPt;
    };
    // A5 is 148 × 210 mm, so 3 mm of bleed on both sides gives 154 mm × 72 / 25.4 = 436.5354 pt.
    // The margin is 15 mm plus the bleed, 18 mm = 51.0236 pt. An unknown format name falls back to
    // 200 × 200 mm rather than failing.
    const Case cases[] = {
        {u"a5"_s, 3, 436.5354, 612.2835, 51.0236},
        {u"a5"_s, 0, 419.5276, 595.2756, 42.5197},
        {u"square"_s, 3, 583.9370, 583.9370, 51.0236},
        {u"a4Landscape"_s, 3.175, 859.8898, 613.2756, 51.5197},
        {u"no such format"_s, 0, 566.9291, 566.9291, 42.5197},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.toStdString() + " bleed " + std::to_string(c.bleedMm));
        const pdfgeom::PdfPageFormat f = pdfgeom::resolveFormat(geometryBook(c.format), c.bleedMm);
        EXPECT_NEAR(f.widthPt, c.widthPt, 1e-4);
        EXPECT_NEAR(f.heightPt, c.heightPt, 1e-4);
        EXPECT_NEAR(f.marginPt, c.marginPt, 1e-4);
    }
}

TEST(PdfPageFormat, ExplicitTrimNeedsBothSidesAboveZeroAndFormatNameOverridesTheBook)
{
    const Project a5 = geometryBook(u"a5"_s);
    EXPECT_NEAR(pdfgeom::resolveFormat(a5, 0, std::nullopt, 100.0, 50.0).widthPt, 283.4646, 1e-4);
    // One side alone, or a side of zero, drops the explicit trim and the A5 width of 148 mm stays.
    EXPECT_NEAR(pdfgeom::resolveFormat(a5, 0, std::nullopt, 100.0, std::nullopt).widthPt, 419.5276, 1e-4);
    EXPECT_NEAR(pdfgeom::resolveFormat(a5, 0, std::nullopt, 100.0, 0.0).widthPt, 419.5276, 1e-4);
    EXPECT_NEAR(pdfgeom::resolveFormat(a5, 0, u"a4"_s).heightPt, 841.8898, 1e-4);
    Project custom = geometryBook(u"custom"_s);
    custom.customWidthMm = 150;
    EXPECT_NEAR(pdfgeom::resolveFormat(custom, 0).widthPt, 425.1969, 1e-4);
    EXPECT_NEAR(pdfgeom::resolveFormat(custom, 0).heightPt, 566.9291, 1e-4);
}

TEST(PdfCropMarks, StayInTheBleedAndEndAGapBeforeTheTrimCorner)
{
    struct Case {
        // The expected lengths fit 70 % of the bleed, raised to at least 2 pt and then capped at
        // the bleed: 9 pt gives 6.3, 2.5 pt gives 2.0 instead of 1.75.
        double bleedPt, length;
    };
    // 3 mm and 3.175 mm (9 pt); 1 pt: the marks fill the bleed, never longer.
    const Case cases[] = {{3 * pdfgeom::kPtPerMm, 5.9528}, {9.0, 6.3}, {1.0, 1.0}, {2.5, 2.0}};
    const double w = 436.5354, h = 612.2835;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bleedPt);
        const QList<QRectF> marks = pdfgeom::cropMarkRects(w, h, c.bleedPt);
        ASSERT_EQ(marks.size(), 8);
        const QRectF trim(c.bleedPt, c.bleedPt, w - 2 * c.bleedPt, h - 2 * c.bleedPt);
        for (const QRectF& m : marks) {
            EXPECT_NEAR(std::max(m.width(), m.height()), c.length, 1e-4);
            EXPECT_NEAR(std::min(m.width(), m.height()), 0.5, 1e-9);
            EXPECT_GE(m.left(), 0);
            EXPECT_GE(m.top(), 0);
            EXPECT_LE(m.right(), w + 1e-9);
            EXPECT_LE(m.bottom(), h + 1e-9);
            // Nothing of a mark reaches into the trimmed page.
            EXPECT_FALSE(m.adjusted(1e-6, 1e-6, -1e-6, -1e-6).intersects(trim));
        }
        // The top-left horizontal mark lies on the trim line and ends before the corner.
        EXPECT_DOUBLE_EQ(marks[0].top(), c.bleedPt);
        EXPECT_LE(marks[0].right(), c.bleedPt);
    }
    // Without a bleed there is no room outside the trim, so no marks come back.
    EXPECT_TRUE(pdfgeom::cropMarkRects(w, h, 0).isEmpty());
}

TEST(PdfImageLimits, LongestSideAtTheDpiOfThePartTheLayoutGivesTheImage)
{
    const pdfgeom::PdfPageFormat a5 = pdfgeom::resolveFormat(geometryBook(u"a5"_s), 3);
    EXPECT_EQ(pdfgeom::maxPxFor(a5.widthPt, a5.heightPt), 2552); // ceil(612.28 / 72 × 300)
    struct Case {
        QString layout, pageMode;
        bool image, text;
        int share;
        int expected;
    };
    // In the first two rows the share is a percentage of the page height. At 60 that is 367 pt,
    // less than the width of 436.54 pt, so the width decides and gives 1819 px. A share of 90 is
    // cut to 85, giving 520.44 pt and 2169 px; uncut it would be 2297.
    const Case cases[] = {
        {u"imageTopTextBottom"_s, u"combined"_s, true, true, 60, 1819}, // max(w, 0.6 h)
        {u"imageFloatRight"_s, u"combined"_s, true, true, 90, 2169},    // share 85
        {u"imageLeftTextRight"_s, u"combined"_s, true, true, 40, 2552}, // width halved, height whole
        {u"textOverlay"_s, u"combined"_s, true, true, 60, 2552},
        // A two-page scene gives the image a page of its own.
        {u"imageTopTextBottom"_s, u"textThenImage"_s, true, true, 60, 2552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.toStdString());
        Scene s = Scene::withDefaults();
        s.layout = c.layout;
        s.pageMode = c.pageMode;
        if (c.image)
            s.imageFile = u"a.png"_s;
        s.sceneText = c.text ? u"Text"_s : QString();
        EXPECT_EQ(pdfgeom::sceneImageMaxPx(s, a5, 300, c.share), c.expected);
    }
}

TEST(PdfWrapCover, SpineEstimateExplicitSpineAndSheetSize)
{
    const Project square = geometryBook(u"square"_s);
    struct Case {
        int pages;
        std::optional<double> spine;
        double expectedMm;
    };
    // The estimates fit 0.06 mm a page with an odd count rounded up: 133 pages count as 134,
    // giving 8.04 mm. Zero pages still give 2 mm. An explicit spine may be thinner than that, but
    // zero and NaN fall back to the estimate.
    const Case cases[] = {{0, std::nullopt, 2.0},
                          {100, std::nullopt, 6.0},
                          {133, std::nullopt, 8.04},
                          {100, 1.5, 1.5},
                          {100, 0.0, 6.0},
                          {100, std::numeric_limits<double>::quiet_NaN(), 6.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        const WrapCoverDimensions d = wrapDimensions(c.pages, square, c.spine, 3);
        EXPECT_NEAR(d.spinePt / pdfgeom::kPtPerMm, c.expectedMm, 1e-9);
    }
    // The width is bleed, cover, spine, cover, bleed: 3 + 200 + 10 + 200 + 3 = 416 mm. The folds
    // lie on either side of the spine, at 203 and 213 mm, as fractions of that total.
    const WrapCoverDimensions d = wrapDimensions(0, square, 10.0, 3);
    EXPECT_NEAR(d.totalWidthMm(), 416, 1e-9);
    EXPECT_NEAR(d.totalHeightMm(), 206, 1e-9);
    EXPECT_NEAR(d.foldA(), 203.0 / 416, 1e-12);
    EXPECT_NEAR(d.foldB(), 213.0 / 416, 1e-12);
    // safetyFracX is measured from the sheet edge and includes the bleed (3 + 5 mm);
    // safetyMarginFracX leaves it out.
    EXPECT_NEAR(d.safetyFracX(), 8.0 / 416, 1e-12);
    EXPECT_NEAR(d.safetyMarginFracX(), 5.0 / 416, 1e-12);
    // A print service's trim size wins over the book's format only as a pair.
    EXPECT_NEAR(wrapDimensions(0, square, 10.0, 0, 0.12, 150.0, 150.0).totalWidthMm(), 310, 1e-9);
    EXPECT_NEAR(wrapDimensions(0, square, 10.0, 0, 0.12, 150.0, std::nullopt).totalWidthMm(), 410, 1e-9);
}

TEST(PodPageCount, RaisesToTheMinimumThenToTheMultiple)
{
    struct Case {
        int count, minimum, multiple, expected;
    };
    // The order matters for 10, 24, 5: raising to 24 and then rounding up gives 25, whereas
    // rounding first would end at 24, which is no multiple of 5. A multiple of zero or less means
    // no rounding.
    const Case cases[] = {{13, 0, 4, 16}, {16, 0, 4, 16}, {30, 24, 1, 30}, {10, 24, 4, 24},
                          {10, 24, 5, 25}, {7, 0, 0, 7},  {7, 0, -3, 7},   {0, 0, 4, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(padPageCount(c.count, c.minimum, c.multiple), c.expected)
            << c.count << " " << c.minimum << " " << c.multiple;
}
