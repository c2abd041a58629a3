/*
 * Checks the arithmetic and lookup rules behind print formats with fixed inputs. The LuluSpecs
 * tests go from a package code to its binding, page limits and trim, and from a book size and page
 * count back to a default code. The PrintFormats tests cover centimetre texts, matching a measured
 * size to a known format and reading a size out of a label.
 */
#include "services/pod/lulu_package_ids.h"
#include "services/pod/pod_formats.h"
#include "utils/pod_page_count.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace podformats;

TEST(LuluSpecs, PadPageCountRaisesToMinimumAndMultiple)
{
    // The minimum applies first, then rounding up: 33 is above 32 but odd, so it becomes 34, and 5
    // becomes 8 for a multiple of 4. A multiple of 0 skips the rounding.
    EXPECT_EQ(padPageCount(30, 32, 2), 32);
    EXPECT_EQ(padPageCount(33, 32, 2), 34);
    EXPECT_EQ(padPageCount(5, 4, 4), 8);
    EXPECT_EQ(padPageCount(10, 4, 0), 10);
}

TEST(LuluSpecs, DottedIdsAndBindings)
{
    EXPECT_EQ(luluDottedPackageId(u" 0850x0850fcprepb080cw444gxx "_s), u"0850X0850.FC.PRE.PB.080CW444.GXX"_s);
    EXPECT_EQ(luluDottedPackageId(u"0850X0850.FC.PRE.PB.080CW444.GXX"_s), u"0850X0850.FC.PRE.PB.080CW444.GXX"_s);
    EXPECT_EQ(luluDottedPackageId(u"0850X0850FC.PREPB080CW444GXX"_s), u"0850X0850.FC.PRE.PB.080CW444.GXX"_s);
    // A text that does not split into the known parts is only trimmed; its case stays.
    EXPECT_EQ(luluDottedPackageId(u"  mein-Produkt "_s), u"mein-Produkt"_s);
    EXPECT_EQ(luluBindingOf(u"0850X0850FCPRESS060UW444GXX"_s), u"SS"_s);
    EXPECT_EQ(luluBindingOf(u"0850X0850.FC.PRE.SS.060UW444.GXX"_s), u"SS"_s);
    EXPECT_EQ(luluBindingOf(QString()), QString());
    EXPECT_EQ(luluMinPages(u"pb"_s), 32);
    EXPECT_EQ(luluMinPages(u"cw"_s), 24);
    EXPECT_EQ(luluMinPages(u"LW"_s), 24);
    EXPECT_EQ(luluMinPages(u"co"_s), 4);
    // An empty binding gets the same 32 pages as PB.
    EXPECT_EQ(luluMinPages(QString()), 32);
    EXPECT_EQ(luluPageMultiple(u"ss"_s), 4);
    EXPECT_EQ(luluPageMultiple(u"CO"_s), 2);
}

TEST(LuluSpecs, TrimSizeFromTheFirstGroup)
{
    const auto trim = luluTrimMm(u"0850X0850FCPREPB080CW444GXX"_s);
    ASSERT_TRUE(trim);
    EXPECT_NEAR(trim->width, 215.9, 1e-9);
    EXPECT_NEAR(trim->height, 215.9, 1e-9);
    // The first group alone is enough: 0827 is 8.27 in, times 25.4 gives 210.058 mm.
    EXPECT_NEAR(luluTrimMm(u" 0583x0827"_s)->height, 210.058, 1e-9);
    EXPECT_FALSE(luluTrimMm(u"0000X0850FC"_s));
    EXPECT_FALSE(luluTrimMm(u"Quadrat"_s));
}

TEST(LuluSpecs, TrimForBookByRatioClass)
{
    // Nearly square books get a square trim, as 148x156 does. 200 mm lies nearer to 7.50 in (190.5
    // mm), 205 mm nearer to 8.50 in (215.9 mm). Text without two usable sides falls back to
    // 0850X0850.
    const std::pair<const char*, const char*> cases[] = {
        {"210x297", "0827X1169"}, {"148x210", "0583X0827"}, {"200x200", "0750X0750"}, {"205x205", "0850X0850"},
        {"297x210", "1169X0827"}, {"260x200", "1100X0850"}, {"228.6x177.8", "0900X0700"}, {"148x156", "0750X0750"},
        {"216 × 200", "0850X0850"}, {"210,5X297", "0827X1169"}, {"unlesbar", "0850X0850"}, {"0x200", "0850X0850"},
    };
    for (const auto& [text, trim] : cases)
        EXPECT_EQ(luluTrimForBook(QString::fromUtf8(text)), QString::fromLatin1(trim)) << text;
}

TEST(LuluSpecs, DefaultPackageIdByPagesAndTrim)
{
    // Below 32 pages the code takes SS, from 32 on PB; the last two lines show the edge. The trim
    // 1169X0827 takes PB even with 24 pages, and SS on 0850X0850 changes the paper to 060UW444.
    EXPECT_EQ(luluDefaultPackageId(24, u"200x200"_s), u"0750X0750FCPRESS080CW444GXX"_s);
    EXPECT_EQ(luluDefaultPackageId(40, u"200x200"_s), u"0750X0750FCPREPB080CW444GXX"_s);
    EXPECT_EQ(luluDefaultPackageId(24, u"297x210"_s), u"1169X0827FCPREPB080CW444GXX"_s);
    EXPECT_EQ(luluDefaultPackageId(24, u"205x205"_s), u"0850X0850FCPRESS060UW444GXX"_s);
    EXPECT_EQ(luluDefaultPackageId(32, u"205x205"_s), u"0850X0850FCPREPB080CW444GXX"_s);
    EXPECT_EQ(luluDefaultPackageId(31, u"148x210"_s), u"0583X0827FCPRESS080CW444GXX"_s);
    EXPECT_EQ(luluDefaultPackageId(32, u"148x210"_s), u"0583X0827FCPREPB080CW444GXX"_s);
}

TEST(PrintFormats, CentimetreTextsAndLabels)
{
    // 215.9 mm is 21.59 cm, rounded to one decimal; a whole number is written without one.
    EXPECT_EQ(formatCm(215.9), u"21,6"_s);
    EXPECT_EQ(formatCm(210), u"21"_s);
    EXPECT_EQ(formatCm(148), u"14,8"_s);
    EXPECT_EQ(sizeLabelCm(210, 297), u"21 × 29,7 cm"_s);
    EXPECT_EQ(kEpubliFormats().at(7).sizeLabelCm(), u"20,5 × 20,5 cm"_s);
}

TEST(PrintFormats, MatchingWithinOneAndAHalfMillimetres)
{
    // 209 × 298 misses A4 by 1 mm on each side and still matches, 208 is 2 mm off and does not.
    EXPECT_EQ(matchingFormat(kEpubliFormats(), 209, 298)->label, u"A4 Hochformat"_s);
    EXPECT_FALSE(matchingFormat(kEpubliFormats(), 208, 297));
    EXPECT_TRUE(sizeFitsEitherWay({210, 297}, 297, 210));
    EXPECT_FALSE(sizeFitsEitherWay({210, 297}, 297, 205));
    EXPECT_EQ(pdfFormatForSize(215, 216), PdfFormat::luluSquare85);
    EXPECT_EQ(pdfFormatForSize(200, 200), PdfFormat::square);
    // The custom format has no size of its own and never matches.
    EXPECT_FALSE(pdfFormatForSize(250, 250));
    EXPECT_EQ(kLuluFormats().size(), 7u);
}

TEST(PrintFormats, SizeFromLabelReadsUnitsAndPaperNames)
{
    struct Case {
        const char* text;
        std::optional<PageSizeMm> size;
    };
    // Without a unit the size of the numbers decides: 20x20 is taken as centimetres, 148×210 as
    // millimetres.
    const Case cases[] = {
        {"21 x 29,7 cm", PageSizeMm{210, 297}},
        {"148×210", PageSizeMm{148, 210}},
        {"20x20", PageSizeMm{200, 200}},
        {"210 x 148 mm", PageSizeMm{210, 148}},
        {"A5 Hochformat", PageSizeMm{148, 210}},
        {"Format a3", PageSizeMm{297, 420}},
        {"DIN A6", PageSizeMm{105, 148}},
        {"Taschenbuch", std::nullopt},
        {"a7", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto size = sizeFromLabel(QString::fromUtf8(c.text));
        // Ends the test on a mismatch, because the lines below read c.size whenever size is set.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.text;
        if (size) {
            EXPECT_NEAR(size->width, c.size->width, 1e-9) << c.text;
            EXPECT_NEAR(size->height, c.size->height, 1e-9) << c.text;
        }
    }
}
