/*
 * Covers the print format lists of two providers and the two ways to look a page size up in them.
 * Matching accepts a format only within a small tolerance and may find none, while the nearest
 * search ranks formats by a cost and yields one for each positive size tried here. The last test
 * ties list entries to the page formats used for PDF output.
 */
#include "services/pod/pod_formats.h"

#include <gtest/gtest.h>

using namespace podformats;
using namespace Qt::StringLiterals;

TEST(PodFormats, LuluListHoldsTheServiceSizesAndTheThreeDinFormats)
{
    QStringList labels;
    for (const PrintFormatOption& f : kLuluFormats())
        labels << f.label;
    // The lists compare by position, so reordering the formats fails here too; the index lookups
    // into the other list depend on its order in the same way.
    EXPECT_EQ(labels, (QStringList{u"A4 Hochformat"_s, u"A4 Querformat"_s, u"A5 Hochformat"_s,
                                   u"Lulu quadratisch 7,5 in"_s, u"Lulu quadratisch 8,5 in"_s,
                                   u"Lulu quer 9 × 7 in"_s, u"Lulu quer 11 × 8,5 in"_s}));
    EXPECT_EQ(kEpubliFormats().size(), 11u);
    EXPECT_EQ(kEpubliFormats().at(6).labelWithSize(), u"Kinderbuch (14,8 × 15,6 cm)"_s);
}

TEST(PodFormats, MatchingAllowsOneAndAHalfMillimetres)
{
    struct Case {
        double w, h;
        std::optional<QString> label;
    };
    // The tolerance holds per side and includes its limit: 206.5 and 203.5 are both 1.5 mm from
    // 205 and match, 206.6 is 1.6 mm away and does not. Swapping the sides finds the other
    // orientation.
    const Case cases[] = {
        {205, 205, u"Quadrat"_s},
        {206.5, 203.5, u"Quadrat"_s},
        {206.6, 205, std::nullopt},
        {148, 210, u"A5 Hochformat"_s},
        {210, 148, u"A5 Querformat"_s},
        {200, 200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const auto match = matchingFormat(kEpubliFormats(), c.w, c.h);
        EXPECT_EQ(match ? std::optional<QString>(match->label) : std::nullopt, c.label);
    }
}

TEST(PodFormats, NearestKeepsOrientationBeforeRatioAndSize)
{
    // A zero or negative side gives no format at all.
    EXPECT_FALSE(nearestFormat(0, 100));
    EXPECT_FALSE(nearestFormat(100, -1));
    // The same 200 × 200 has no match within the tolerance, yet the search still names the closest
    // square.
    EXPECT_EQ(nearestFormat(200, 200)->label, u"Quadrat"_s);
    // The Lulu landscape 9 × 7 in page is landscape: a landscape format wins over the square.
    EXPECT_EQ(nearestFormat(228.6, 177.8)->label, u"A5 Querformat"_s);
    EXPECT_EQ(nearestFormat(215, 300)->label, u"A4 Hochformat"_s);
    EXPECT_EQ(nearestFormat(300, 212)->label, u"A4 Querformat"_s);
}

TEST(PodFormats, NearestFollowsTheCostOfOrientationRatioAndSize)
{
    struct Case {
        double w, h;
        const char* label;
    };
    // The cost: 10 for another orientation class, 3 × (ratio factor − 1), side differences over w + h.
    const Case cases[] = {
        {200, 200, "Quadrat"},        // the children's book (0.95) is square too, but farther off
        {150, 150, "Kinderbuch"},     // square: the nearer size wins over the exact ratio
        {216, 200, "Quadrat"},        // 1.08 is still square
        {160, 100, "A6 Querformat"},  // 1.6: landscape
        {130, 200, "Sachbuch"},       // 135 × 205 is nearer than 125 × 190
        {170, 240, "Wissenschaft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(nearestFormat(c.w, c.h)->label, QString::fromUtf8(c.label));
    }
}

TEST(PodFormats, EpubliFormatsNameTheirPageFormats)
{
    EXPECT_EQ(kEpubliFormats().at(0).format, PdfFormat::a4);
    EXPECT_EQ(kEpubliFormats().at(7).format, PdfFormat::epubliSquare);
    // An entry may lack a page format, so callers have to test the optional before using it.
    EXPECT_EQ(kEpubliFormats().at(8).format, std::nullopt);
    for (const PrintFormatOption& f : kLuluFormats())
        EXPECT_TRUE(f.format && isLuluReady(*f.format));
}
