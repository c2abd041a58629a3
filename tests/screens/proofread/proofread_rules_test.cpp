/*
 * Checks the proofreading rules as plain functions, without a window: cost, stored selections,
 * scene numbers, filtering, export, undo and the footprint animation. Findings are built by hand,
 * some are marked through their fingerprints, and findings and marks then go together into the
 * filter or the export. Expected values are written out in full or computed beside the case, so a
 * changed rule shows up as a different number or text.
 */
#include "screens/proofread/proofread_rules.h"

#include <gtest/gtest.h>

using namespace proofread;

namespace {

ProofFinding finding(qint64 scene, ProofCategory c, ProofSeverity s, const char* quote, const char* suggestion = "",
                     const char* comment = "Hinweis")
{
    // The fields are filled in the struct's order, comment before suggestion and severity last,
    // which differs from the order of the parameters. The texts go through fromUtf8 so that
    // umlauts in the literals survive.
    return {scene, c, QString::fromUtf8(quote), QString::fromUtf8(comment), QString::fromUtf8(suggestion), s};
}

// Stands in for the label function that the export takes as an argument. Everything except
// spelling gets the style label, which is enough because the export test uses just these two
// categories.
QString proofCategoryLabel(ProofCategory c)
{
    return c == ProofCategory::spelling ? QStringLiteral("Rechtschreibung & Grammatik") : QStringLiteral("Stil & Lesefluss");
}

} // namespace

TEST(ProofreadRules, CostFollowsTheTokenEstimate)
{
    // Four characters count as one token: 400 / 4 = 100.
    const ProofSceneItem a{1, QString(400, QLatin1Char('a')), {}};   // t = 100, o = 40
    // The two trailing spaces are trimmed before counting, and the rest is rounded up: 10 / 4 =
    // 2.5 gives 3 tokens.
    const ProofSceneItem b{3, QString(10, QLatin1Char('b')) + "  ", {}};  // t = 3 (trimmed), o = 1
    // Each scene pays for its text plus a fixed 340 tokens at 0.15 per million, and for its output
    // at 0.60 per million. Scene a comes to 0.000066 + 0.000024 = 0.00009.
    const double perA = (100 + 340) / 1e6 * 0.15 + 40 / 1e6 * 0.60;
    const double perB = (3 + 340) / 1e6 * 0.15 + 1 / 1e6 * 0.60;
    // The joined texts "aaa… bbb…  " trim to 411 characters: 103 tokens.
    const double whole = (103 + 400) / 1e6 * 0.15 + 0.00018;
    struct Case {
        const char* name;
        QList<ProofSceneItem> items;
        QList<ProofCategory> categories;
        double expected;
    };
    // Spelling and style together cost one pass per scene, not two, and the age category adds
    // nothing further in the "all four" case. Consistency adds a single pass over the joined text,
    // and it is free with fewer than two scenes because there is nothing to compare.
    const Case cases[] = {
        {"per scene", {a, b}, {ProofCategory::spelling, ProofCategory::style}, perA + perB},
        {"all four", {a, b}, selectableCategories(), perA + perB + whole},
        {"consistency with two scenes", {a, b}, {ProofCategory::consistency}, whole},
        {"consistency with one scene", {a}, {ProofCategory::consistency}, 0},
        {"no scene text", {}, selectableCategories(), 0},
    };
    // One input token is worth 1.5e-7, so a tolerance of 1e-12 still catches a count that is off
    // by one.
    for (const Case& c : cases)
        EXPECT_NEAR(estimatedCostUsd(c.items, c.categories), c.expected, 1e-12) << c.name;
}

TEST(ProofreadRules, StoredSelectionAndSets)
{
    // Unknown names are dropped and the stored order is kept.
    EXPECT_EQ(parseCategories("style,bogus,spelling"), (QList<ProofCategory>{ProofCategory::style, ProofCategory::spelling}));
    // When no known name is left, the selection falls back to the full set, so it never ends up
    // empty.
    EXPECT_EQ(parseCategories("bogus,other"), selectableCategories());
    EXPECT_EQ(parseCategories(""), selectableCategories());
    EXPECT_EQ(formatCategories(selectableCategories()), "spelling,style,consistency,ageAppropriate");
    // Entries that are not strings are turned into text, here 7 into "7". Broken JSON, or JSON
    // that is not an array, gives an empty list instead of an error.
    EXPECT_EQ(parseFingerprints(R"(["spelling|1|Hnd", 7])"), (QStringList{"spelling|1|Hnd", "7"}));
    EXPECT_TRUE(parseFingerprints("{kaputt").isEmpty());
    EXPECT_TRUE(parseFingerprints(R"({"a":1})").isEmpty());
    // Quotes and pipes inside a fingerprint must survive being written and read back.
    EXPECT_EQ(parseFingerprints(formatFingerprints({"a|1|\"x\"", "b|0|"})), (QStringList{"a|1|\"x\"", "b|0|"}));
}

TEST(ProofreadRules, ScenesKeepTheirNumbersInTheBook)
{
    std::vector<Scene> scenes(3);
    scenes[0].sceneText = "Eins";
    // A scene of mere whitespace is left out, but it still uses up its number. The third scene
    // therefore stays number 3 although it is the second item.
    scenes[1].sceneText = " ";
    scenes[2].sceneText = "Drei";
    scenes[2].title = "Sturm";
    const QList<ProofSceneItem> items = sceneItems(scenes);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].number, 3);
    EXPECT_EQ(items[1].title, "Sturm");
}

TEST(ProofreadRules, VisibleOrderFiltersAndSharedFingerprints)
{
    const QList<ProofFinding> all = {
        finding(2, ProofCategory::style, ProofSeverity::low, "lang"),
        finding(1, ProofCategory::spelling, ProofSeverity::low, "Hnd", "Hund"),
        finding(2, ProofCategory::spelling, ProofSeverity::high, "Katse", "Katze"),
        finding(1, ProofCategory::spelling, ProofSeverity::low, "Hnd", "Hund!"),  // same fingerprint
        finding(0, ProofCategory::consistency, ProofSeverity::medium, "Mia"),
    };
    // Marks hold fingerprints, not findings. A fingerprint covers category, scene and quote but
    // not the suggestion, so resolving all[1] also resolves all[3], which suggests "Hund!".
    Marks marks;
    marks.resolved = {all[1].fingerprint()};
    marks.dismissed = {all[0].fingerprint()};
    auto quotes = [](const QList<ProofFinding>& list) {
        QStringList out;
        for (const ProofFinding& f : list)
            out << QStringLiteral("%1:%2").arg(f.scene).arg(f.quote);
        return out;
    };
    // By default resolved findings stay in view and dismissed ones are hidden. Scene 0, used for
    // findings about the whole book, sorts to the front.
    EXPECT_EQ(quotes(visible(all, marks, {selectableCategories(), false, false})),
              (QStringList{"0:Mia", "1:Hnd", "1:Hnd", "2:Katse"}));
    // With both flags set the picture turns round: the two resolved "Hnd" entries go and the
    // dismissed "lang" appears, behind "Katse" although it came first in the input.
    EXPECT_EQ(quotes(visible(all, marks, {selectableCategories(), true, true})), (QStringList{"0:Mia", "2:Katse", "2:lang"}));
    EXPECT_EQ(quotes(visible(all, marks, {{ProofCategory::style}, false, true})), (QStringList{"2:lang"}));
    // The list is already sorted by scene, so the four findings fall into three groups: scene 0,
    // scene 1 with two entries, and scene 2.
    const auto groups = grouped(visible(all, marks, {selectableCategories(), false, false}));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[1].first, 1);
    EXPECT_EQ(groups[1].second.size(), 2);
}

TEST(ProofreadRules, ExportIsByteForByte)
{
    // The second finding has no quote and a suggestion of two spaces, so its lines for "Stelle"
    // and "Vorschlag" are left out of the report.
    const QList<ProofFinding> shown = {
        finding(1, ProofCategory::spelling, ProofSeverity::high, "Hnd", "Hund", "Tippfehler"),
        finding(1, ProofCategory::style, ProofSeverity::low, "", "  ", "Zu lang"),
        finding(3, ProofCategory::spelling, ProofSeverity::medium, "Katse", "Katze", "Tippfehler"),
    };
    Marks marks;
    marks.resolved = {shown[0].fingerprint()};
    marks.dismissed = {shown[2].fingerprint()};
    // The export writes what it is given: the dismissed finding is still listed, with a note.
    // Filtering has to happen before the call.
    EXPECT_EQ(exportMarkdown("Mias Reise", shown, marks, proofCategoryLabel),
              QStringLiteral("# Lektoratsprotokoll: Mias Reise\n"
                             "\n## Szene 1\n"
                             "\n- **Rechtschreibung & Grammatik** (Wichtig) _(erledigt)_\n"
                             "  - Stelle: „Hnd\"\n"
                             "  - Hinweis: Tippfehler\n"
                             "  - Vorschlag: Hund\n"
                             "\n- **Stil & Lesefluss** (Gering)\n"
                             "  - Hinweis: Zu lang\n"
                             "\n## Szene 3\n"
                             "\n- **Rechtschreibung & Grammatik** (Mittel) _(ignoriert)_\n"
                             "  - Stelle: „Katse\"\n"
                             "  - Hinweis: Tippfehler\n"
                             "  - Vorschlag: Katze\n"));
    EXPECT_EQ(exportMarkdown("Leer", {}, marks, proofCategoryLabel), QStringLiteral("# Lektoratsprotokoll: Leer\n"));
}

TEST(ProofreadRules, UndoSwapsBackOnlyItsOwnPassage)
{
    const QString original = QStringLiteral("Der Hnd lief. Die Katse schlief.");
    const QString first = QStringLiteral("Der Hund lief. Die Katse schlief.");
    const QString second = QStringLiteral("Der Hund lief. Die Katze schlief.");
    // The span is widened to whole words. A bare character comparison of "Hnd" and "Hund" would
    // yield just an inserted "u", too little to find the passage again later.
    const ChangedSpan one = changedSpan(original, first);
    EXPECT_EQ(one.before, "Hnd");
    EXPECT_EQ(one.after, "Hund");
    const ChangedSpan two = changedSpan(first, second);
    // The first goes back, the second stays.
    EXPECT_EQ(undoSpan(second, one), QStringLiteral("Der Hnd lief. Die Katze schlief."));
    EXPECT_EQ(undoSpan(second, two), QStringLiteral("Der Hund lief. Die Katse schlief."));
    // The author rewrote the passage: nothing to swap back.
    EXPECT_EQ(undoSpan(QStringLiteral("Der Dackel lief. Die Katze schlief."), one), std::nullopt);
    // A first occurrence only.
    EXPECT_EQ(replaceFirst("ab ab", "ab", "x"), QStringLiteral("x ab"));
    // An empty search text would match at any position, so it counts as not found.
    EXPECT_EQ(replaceFirst("ab", "", "x"), std::nullopt);
    EXPECT_EQ(replaceFirst("ab", "c", "x"), std::nullopt);
}

TEST(ProofreadRules, FootprintsBehindTheDetectiveBothWays)
{
    struct Case {
        double t;
        bool back;
        QList<double> xs;
        QList<double> opacities;
    };
    // Prints lie at 18 + 244 * k / 7, from 18 to 262, and fade out over 150 units behind the foot.
    // At t = 1 the foot is at 234: k = 0 and 1 are more than 150 away, k = 7 is still ahead, so k
    // = 2 to 6 remain.
    const Case cases[] = {
        {0, false, {18}, {0.6 * (1 - 28.0 / 150)}},
        {1, false,
         {18 + 244.0 * 2 / 7, 18 + 244.0 * 3 / 7, 18 + 244.0 * 4 / 7, 18 + 244.0 * 5 / 7, 18 + 244.0 * 6 / 7},
         {0.6 * (1 - (234 - (18 + 244.0 * 2 / 7)) / 150), 0.6 * (1 - (234 - (18 + 244.0 * 3 / 7)) / 150),
          0.6 * (1 - (234 - (18 + 244.0 * 4 / 7)) / 150), 0.6 * (1 - (234 - (18 + 244.0 * 5 / 7)) / 150),
          0.6 * (1 - (234 - (18 + 244.0 * 6 / 7)) / 150)}},
        {1, true, {262}, {0.6 * (1 - 28.0 / 150)}},
    };
    for (const Case& c : cases) {
        const QList<Footprint> prints = footprints(c.t, c.back);
        // The sizes must match before the loop, which indexes both expected lists by the position
        // of the print.
        ASSERT_EQ(prints.size(), c.xs.size()) << c.t << c.back;
        for (int i = 0; i < prints.size(); ++i) {
            EXPECT_NEAR(prints[i].x, c.xs[i], 1e-9);
            EXPECT_NEAR(prints[i].opacity, c.opacities[i], 1e-9);
        }
    }
    EXPECT_NEAR(footprints(0, false)[0].opacity, 0.488, 0.001);
    EXPECT_NEAR(footprints(1, false)[0].opacity, 0.015, 0.001);
    EXPECT_NEAR(footprints(1, false)[4].opacity, 0.573, 0.001);
    // Walking back from the start, the footprints to the right of the foot show.
    EXPECT_EQ(footprints(0, true).size(), 5);
    EXPECT_DOUBLE_EQ(detectiveX(1), 196);
}
