/*
 * Pins how a print package code becomes a German description and how it is cut into its parts. The
 * first test compares whole descriptions, the second checks the splitting on its own.
 */
#include "l10n/app_localizations_de.h"
#include "services/pod/lulu_package_ids.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(LuluPackageDescription, DescribesListedComputedAndUnknownParts)
{
    const AppLocalizationsDe t;
    struct Case {
        QString code;
        std::optional<QString> description;
    };
    // The trim 0800X1000 is computed: 8.00 in × 25.4 is 203.2 mm, shown as 20,3 cm. The unknown
    // colour XY is shown as written, while one character too many after GXX makes the whole code
    // unreadable.
    const Case cases[] = {
        {u"0850X0850FCPREPB080CW444GXX"_s,
         u"21,59 × 21,59 cm (8,5 × 8,5 in, quadratisch) · Farbe · Premium · Softcover (Klebebindung) · "
         u"80# gestrichen, weiß (ca. 118 g/m²) · Glänzend"_s},
        {u"0800X1000.FC.STD.PB.080CW444.GXX"_s,
         u"20,3 × 25,4 cm (8.0 × 10.0 in) · Farbe · Standard · Softcover (Klebebindung) · "
         u"80# gestrichen, weiß (ca. 118 g/m²) · Glänzend"_s},
        {u"0827x1250.bw.std.co.060uc444.mxx"_s,
         u"21,0 × 31,8 cm (8.27 × 12.5 in) · Schwarz-Weiß · Standard · Spiralbindung (Coil) · "
         u"60# ungestrichen, creme (ca. 90 g/m², nur Schwarz-Weiß) · Matt"_s},
        {u"0850X0850XYSTDPB080CW444GXX"_s,
         u"21,59 × 21,59 cm (8,5 × 8,5 in, quadratisch) · XY · Standard · Softcover (Klebebindung) · "
         u"80# gestrichen, weiß (ca. 118 g/m²) · Glänzend"_s},
        {u"0850X0850FCSTDPB080CW444GXXX"_s, std::nullopt},
        {u"abc"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeLuluPackageId(t, c.code), c.description) << c.code.toStdString();
}

TEST(LuluPackageDescription, SegmentsIgnoreDotsAndCase)
{
    const auto segments = luluPackageSegments(u" 0850x0850.fc.std.pb.080cw444.gxx "_s);
    ASSERT_TRUE(segments);
    // Index 3 is the binding, after trim, colour and quality.
    EXPECT_EQ((*segments)[3], u"PB"_s);
    EXPECT_TRUE(luluPackageSegments(u"0850X0850..FC.STD.PB.080CW444.GXX"_s)) << "every dot is removed";
    // Blanks around a code are trimmed, but blanks between the parts do not count as separators.
    EXPECT_FALSE(luluPackageSegments(u"0850X0850 FC STD PB 080CW444 GXX"_s));
}
