/*
 * Checks how the print safe zone of a book cover follows from the project and the guide mode, and
 * how it becomes a German prompt sentence. A small builder supplies the project; the tests then go
 * from margins through sentence to the cover prompts, so a change in the percentages or wording
 * shows up at the stage where it starts.
 */
#include "services/pod/print_safe_zone.h"

#include "records/tables.h"
#include "services/prompts/cover_layout_prompt.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Bleed starts inactive although a bleed width is set, so a test has to switch it on for the
// margin to count.
Project safeZoneBook(std::optional<qint64> w, std::optional<qint64> h)
{
    Project p{};
    p.pageFormat = u"square"_s;
    p.coverPageWidthMm = w;
    p.coverPageHeightMm = h;
    p.bleedMarginActive = false;
    p.coverBleedMarginMm = 11.0;
    return p;
}

} // namespace

TEST(PrintSafeZone, MarginsByGuideModeAndPageSize)
{
    struct Case {
        std::optional<qint64> w, h;
        bool bleed;
        const char* mode;
        // Percentages in the order top and bottom, outer edge, spine edge, as the sentence test
        // reads them out.
        PrintSafeZone zone;
    };
    // Shares grow as the page shrinks, but not without end: 18 % of 50 mm is 9 mm, while 20 % of
    // 30 mm is only 6 mm. At 200 × 300 only the height share drops, from 6 to 5.
    const Case cases[] = {
        {200, 200, false, "order", {6, 6, 5}},
        {200, 200, false, "pdf", {5, 5, 5}},
        {200, 200, true, "pdf", {4, 4, 4}},
        {50, 50, false, "order", {18, 18, 12}},
        {30, 30, false, "order", {20, 20, 19}},
        {200, 300, false, "order", {5, 6, 5}},
    };
    for (const Case& c : cases) {
        Project p = safeZoneBook(c.w, c.h);
        p.bleedMarginActive = c.bleed;
        EXPECT_EQ(PrintSafeZone::of(p, QString::fromLatin1(c.mode)), c.zone) << *c.w << c.mode;
    }
}

TEST(PrintSafeZone, WithoutCoverSizeThePageFormatCounts)
{
    // A height without a width does not count as a size: "custom" yields the margins of the 200 ×
    // 200 row, and "a4" those of a taller page.
    Project p = safeZoneBook(std::nullopt, 300);
    p.pageFormat = u"custom"_s;
    EXPECT_EQ(PrintSafeZone::of(p, u"order"_s), (PrintSafeZone{6, 6, 5}));
    p.pageFormat = u"a4"_s;
    EXPECT_EQ(PrintSafeZone::of(p, u"order"_s), (PrintSafeZone{5, 6, 5}));
}

TEST(PrintSafeZone, SentenceLongAndShortForm)
{
    const QString head = u"Druck-Sicherheitszone: Alle Schriften sowie Gesichter und Köpfe der Figuren liegen "
                         u"vollständig im sicheren Bereich, mit "_s;
    const QString tail = u"; der Hintergrund läuft trotzdem bis an alle Ränder."_s;
    const PrintSafeZone zone{6, 6, 5};
    // The flag swaps the sides: true puts the spine on the left, false on the right, and the
    // smaller 5 % stays with the spine.
    EXPECT_EQ(zone.sentence(true), head + u"mindestens 6 % der Bildhöhe Abstand zum oberen und unteren Rand, 6 % der "
                                          u"Bildbreite zum rechten Rand und 5 % zum linken Rand (Buchrücken)"_s + tail);
    EXPECT_EQ(zone.sentence(false), head + u"mindestens 6 % der Bildhöhe Abstand zum oberen und unteren Rand, 6 % der "
                                           u"Bildbreite zum linken Rand und 5 % zum rechten Rand (Buchrücken)"_s + tail);
    // Three equal margins collapse into one figure for all edges, without naming the spine.
    EXPECT_EQ((PrintSafeZone{5, 5, 5}).sentence(true), head + u"mindestens 5 % Abstand zu allen Bildrändern"_s + tail);
}

TEST(PrintSafeZone, CoverPromptsTakeTheBooksZoneWhenNoOtherSourceIsGiven)
{
    const Project p = safeZoneBook(200, 200);
    const QString sentence = printSafeZoneSentence(p, u"order"_s, true);
    EXPECT_EQ(coverlayout::safetySentenceFor(p, u"order"_s, {}, true), sentence);
    EXPECT_EQ(coverlayout::safetySentenceFor(p, u"order"_s, {}, false), printSafeZoneSentence(p, u"order"_s, false));
    // Without a guide mode there is no zone, hence an empty sentence.
    EXPECT_TRUE(coverlayout::safetySentenceFor(p, std::nullopt, {}, true).isEmpty());
    EXPECT_TRUE(coverLayoutPromptFor(p, {}, u"order"_s).contains(sentence));
}
