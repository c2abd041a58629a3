/*
 * Checks the two generated documents that accompany a book, the story bible and the marketing kit.
 * Both are read from JSON that may be damaged, and both are written as Markdown with German
 * headings, where parts without content leave no trace. The bible can also be merged with a newly
 * generated one, in which case the existing entries win.
 */
#include "models/marketing_kit.h"
#include "models/story_bible.h"

#include <gtest/gtest.h>

TEST(StoryBibleDecode, DamagedTextGivesTheEmptyBible)
{
    // Wrong types count as damage too: a place with a numeric description is not kept with an
    // empty one, so that bible is empty as well.
    const std::vector<std::optional<QString>> texts = {
        std::nullopt, "  ", "no json", "[]", R"({"characters": "Fuchs"})", R"({"tone": 3})",
        R"({"places": [{"name": "Wald", "description": 1}]})",
    };
    for (const auto& text : texts) {
        const StoryBible bible = StoryBible::decode(text);
        EXPECT_TRUE(bible.isEmpty()) << (text ? text->toStdString() : "<absent>");
    }
}

TEST(StoryBibleDecode, EntriesAreTrimmedAndOddElementsSkipped)
{
    const StoryBible bible = StoryBible::decode(
        R"({"characters": ["x", {"name": "  Fuchs  ", "notes": null}],
            "timeline": ["  Aufbruch ", "", 3, null], "canon": "nur ein Text", "tone": " heiter "})");
    // "x" is no object and is skipped, while the null notes of the other character become an empty
    // text.
    ASSERT_EQ(bible.characters.size(), 1);
    EXPECT_EQ(bible.characters[0], (BibleCharacter{"Fuchs", "", "", "", ""}));
    // List elements are turned into text, so 3 and null become "3" and "null", and only the blank
    // one is dropped. They are stored as texts from then on, which keeps the round trip below
    // equal.
    EXPECT_EQ(bible.timeline, (QStringList{"Aufbruch", "3", "null"}));
    EXPECT_TRUE(bible.canon.isEmpty());
    EXPECT_EQ(bible.tone, "heiter");
    EXPECT_EQ(StoryBible::decode(bible.encode()), bible);
}

TEST(StoryBibleMerge, AddsOnlyUnknownNamesAndFillsBlankTone)
{
    StoryBible mine;
    mine.characters = {{"Fuchs", "rot", "", "", ""}};
    mine.timeline = {"Anfang"};
    mine.tone = "  ";
    StoryBible generated;
    // "fuchs" matches the existing "Fuchs" when case is ignored, so its "grau" is lost. Both
    // "Igel" entries are added, because new names are compared with the old entries and not with
    // each other.
    generated.characters = {{"fuchs", "grau", "", "", ""}, {"Igel", "", "", "", ""}, {"Igel", "", "", "", ""}};
    generated.timeline = {"ANFANG", "Ende"};
    generated.tone = "ruhig";

    const StoryBible merged = mine.mergedWith(generated);
    QStringList names;
    for (const auto& c : merged.characters)
        names << c.name;
    EXPECT_EQ(names, (QStringList{"Fuchs", "Igel", "Igel"}));
    EXPECT_EQ(merged.characters[0].appearance, "rot");
    EXPECT_EQ(merged.timeline, (QStringList{"Anfang", "Ende"}));
    EXPECT_EQ(merged.tone, "ruhig");

    // mergedWith() returns a new bible, so mine can be used again; a tone that is not blank now
    // keeps the generated one out.
    mine.tone = "heiter";
    EXPECT_EQ(mine.mergedWith(generated).tone, "heiter");
}

TEST(StoryBibleMarkdown, MatchesTheDocumentLayout)
{
    StoryBible onlyTone;
    onlyTone.tone = "heiter";
    EXPECT_EQ(onlyTone.toMarkdown("Mio"), "# Konsistenz-Bibel: Mio\n\n**Ton & Stil:** heiter\n");

    StoryBible full;
    // The second text is the appearance and the fifth the notes. Empty fields give no line, so Lu
    // is left with a bare heading.
    full.characters = {{"Mio", "klein, grünes Fell", "", "", "mag Äpfel"}, {"Lu", "", "", "", ""}};
    full.places = {{"Wald", "dunkel"}};
    full.items = {{"Laterne", "leuchtet"}};
    full.timeline = {"Aufbruch", "Heimkehr"};
    full.canon = {"Mio kann nicht fliegen"};
    EXPECT_EQ(full.toMarkdown("Mio"),
              "# Konsistenz-Bibel: Mio\n"
              "\n## Figuren\n"
              "\n### Mio\n- **Aussehen:** klein, grünes Fell\n- **Notizen:** mag Äpfel\n"
              "\n### Lu\n"
              "\n## Orte\n- **Wald:** dunkel\n"
              "\n## Gegenstände\n- **Laterne:** leuchtet\n"
              "\n## Handlungsverlauf\n1. Aufbruch\n2. Heimkehr\n"
              "\n## Kanon (feste Fakten)\n- Mio kann nicht fliegen\n");
}

TEST(MarketingKitDecode, TextTypeErrorsEmptyTheKitListErrorsOnlyTheList)
{
    // The last text has a valid list of usps, yet the numeric tagline empties the whole kit.
    for (const std::optional<QString>& text :
         {std::optional<QString>(), std::optional<QString>(" "), std::optional<QString>("x"),
          std::optional<QString>("[]"), std::optional<QString>(R"({"tagline": 5, "usps": ["a"]})")})
        EXPECT_TRUE(MarketingKit::decode(text).isEmpty());

    // A text in place of a list costs only that list: the keywords are empty, but tagline and
    // blurbs are still read.
    const MarketingKit kit =
        MarketingKit::decode(R"({"tagline": " Mut! ", "keywords": "Fuchs", "blurbs": [" Eins ", "", 7]})");
    EXPECT_EQ(kit.tagline, "Mut!");
    EXPECT_TRUE(kit.keywords.isEmpty());
    EXPECT_EQ(kit.blurbs, (QStringList{"Eins", "7"}));

    const Json j = kit.copyWith({.socialPosts = QStringList{"p"}, .authorBio = QString("b")}).toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // Empty fields are written as well, so all nine keys appear. Their order is checked too, so
    // Json has to keep the order of insertion; sorted keys would begin with "author_bio".
    EXPECT_EQ(keys, (std::vector<std::string>{"tagline", "blurbs", "social_posts", "keywords", "categories", "usps",
                                              "author_bio", "press_text", "video_script"}));
    EXPECT_EQ(MarketingKit::decode(json::dump(j)).socialPosts, QStringList{"p"});
}

TEST(MarketingKitMarkdown, SectionsInDocumentOrder)
{
    MarketingKit keywordsOnly;
    keywordsOnly.keywords = {"Fuchs", "Mut"};
    EXPECT_EQ(keywordsOnly.toMarkdown("Mio"), "# Marketing-Kit: Mio\n\n## Keywords\n- Fuchs\n- Mut\n");

    MarketingKit blankTagline;
    blankTagline.tagline = "   ";
    // A tagline set directly is not trimmed, so the kit counts as filled although its Markdown has
    // no slogan section.
    EXPECT_FALSE(blankTagline.isEmpty());
    EXPECT_EQ(blankTagline.toMarkdown("Mio"), "# Marketing-Kit: Mio\n");

    MarketingKit full;
    full.tagline = "Mut tut gut";
    full.blurbs = {"B1"};
    full.usps = {"U1"};
    full.socialPosts = {"S1"};
    full.authorBio = "Bio";
    full.pressText = "Presse";
    full.videoScript = "Skript";
    full.keywords = {"K1"};
    full.categories = {"C1"};
    // The sections do not follow the JSON order: usps come before the social posts, and keywords
    // and categories close the document.
    EXPECT_EQ(full.toMarkdown("Mio"),
              "# Marketing-Kit: Mio\n"
              "\n## Slogan\nMut tut gut\n"
              "\n## Klappentexte\n- B1\n"
              "\n## Verkaufsargumente\n- U1\n"
              "\n## Social-Media-Posts\n- S1\n"
              "\n## Autoren-Bio\nBio\n"
              "\n## Pressetext\nPresse\n"
              "\n## Reel-/Vorlese-Teaser\nSkript\n"
              "\n## Keywords\n- K1\n"
              "\n## Kategorien\n- C1\n");
}
