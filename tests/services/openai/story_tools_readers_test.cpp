/*
 * Feeds fixed model answers to the reader functions and checks the values they return. Two
 * behaviours are kept apart: lenient readers turn malformed answers into empty results, while the
 * readers for findings and subjects throw AiAnswerFormatException on wrong types. Both kinds trim
 * text and drop entries whose essential field is blank. Everything runs on strings in memory,
 * without a client.
 */
#include "services/openai/story_tools_core.h"
#include "services/openai/story_tools_facts.h"
#include "services/openai/story_tools_images.h"
#include "services/openai/story_tools_marketing.h"
#include "services/openai/story_tools_review.h"

#include <gtest/gtest.h>

using namespace storytools;

TEST(StoryToolsReaders, SceneTitlesAreCleaned)
{
    // Trailing full stops go before blanks are trimmed: "Drei Punkte..." loses all three, but in
    // "Punkt und Blank. " the last blank shields the stop, which stays. A title that is empty once
    // its quotes are gone is dropped, and the number 3 is kept as text.
    const std::pair<const char*, QStringList> cases[] = {
        // The German closing mark is stripped too, so the full stop before it goes as well.
        {R"({"titles":["„Der Fuchs.“", "Drei Punkte...", "Punkt und Blank. ", "»Eule«", "\"\"", 3]})",
         {"Der Fuchs", "Drei Punkte", "Punkt und Blank.", "Eule", "3"}},
        {R"({"titles":"Fuchs"})", {}},
        {R"({"other":[]})", {}},
        {"Fuchs, Eule", {}},
    };
    for (const auto& [answer, titles] : cases)
        EXPECT_EQ(readSceneTitles(QString::fromUtf8(answer)), titles) << answer;
}

TEST(StoryToolsReaders, ListsAndRecordsFallBackToEmpty)
{
    // Plain string lists turn numbers into text, so 3 becomes "3". The record readers below don't
    // do that for a name or title: a numeric one drops the record.
    EXPECT_EQ(readContradictions(R"({"contradictions":[3,"", " Mia ist blond. "]})"), (QStringList{"3", "Mia ist blond."}));
    EXPECT_TRUE(readContradictions(R"({"contradictions":"keine"})").isEmpty());
    EXPECT_TRUE(readContradictions("kein JSON").isEmpty());
    EXPECT_EQ(readMarketingItems(R"({"items":[42,"", "Wald"]})"), (QStringList{"42", "Wald"}));
    EXPECT_EQ(readNames(R"({"names":[{"name":" Lu ","note":" kurz "},"x",{"name":" "},{"note":"n"}]})"),
              (QList<NameProposal>{{"Lu", "kurz"}}));
    EXPECT_TRUE(readNames(R"({"names":[{"name":3}]})").isEmpty());
    EXPECT_EQ(readTitles(R"({"titles":[{"title":" A ","subtitle":null},{"title":""},7]})"),
              (QList<TitleProposal>{{"A", ""}}));
    EXPECT_TRUE(readTitles(R"({"titles":[{"title":3}]})").isEmpty());
    // An answer that isn't JSON counts as the detailed description. The same happens to JSON
    // without a usable field, where the raw answer is kept so that its text isn't lost.
    EXPECT_EQ(readStyle("  Weiche Aquarelle. "), (StyleAnalysis{"Weiche Aquarelle.", ""}));
    EXPECT_EQ(readStyle(R"({"short":" Aquarell "})"), (StyleAnalysis{"", "Aquarell"}));
    EXPECT_EQ(readStyle(R"({"detailed":3})"), (StyleAnalysis{R"({"detailed":3})", ""}));
    EXPECT_EQ(readCoaching(R"({"prompt":" P ","tips":[1,""," T "]})"), (PromptCoaching{"P", {"1", "T"}}));
    EXPECT_EQ(readCoaching("nein"), PromptCoaching{});
    // Windows line ends leave no stray carriage return, and blank lines vanish.
    EXPECT_EQ(answerLines("Zeile eins\r\n\r\n  Zeile zwei  \n"), (QStringList{"Zeile eins", "Zeile zwei"}));
    EXPECT_TRUE(readStoryBible(R"({"characters":"x"})").isEmpty());
    EXPECT_TRUE(readMarketingKit("[]").isEmpty());
    EXPECT_EQ(readMarketingKit(R"({"tagline":" T ","keywords":["a",""]})").keywords, QStringList{"a"});
}

TEST(StoryToolsReaders, ReadabilityTakesTheTargetAge)
{
    // The target age comes from the caller, trimmed, and the answer's own "99" is ignored. Without
    // a verdict in the answer the text counts as fitting.
    const ReadabilityReport r = readReadability(R"({"age_range":"4–6","target_age":"99"})", " 5 Jahre ");
    EXPECT_EQ(r.targetAge, QStringLiteral("5 Jahre"));
    EXPECT_TRUE(r.fitsTarget);
    EXPECT_EQ(readReadability(R"({"age_range":"4–6"})", "  ").targetAge, QString());
    // An unreadable answer gives the default report, in which even the caller's target age is
    // absent.
    EXPECT_EQ(readReadability("kein JSON", "5"), ReadabilityReport{});
    EXPECT_EQ(readReadability(R"({"assessment":4})", ""), ReadabilityReport{});
}

TEST(StoryToolsReaders, FindingsAndQuotePairs)
{
    // Only one matching outer pair is removed: two marks on each side leave one, and a lone mark
    // stays. The pair „ and “ is not stripped here, although readSceneTitles does strip it, so the
    // two can't simply share one rule.
    const std::pair<const char*, const char*> quotes[] = {
        {"«Hallo»", "Hallo"}, {"„Hallo“", "„Hallo“"}, {"„Hallo\"", "Hallo"}, {"\" Hallo \"", "Hallo"},
        {"»Hallo«", "Hallo"}, {"‚Hallo‘", "Hallo"},   {"“Hallo”", "Hallo"},  {"\"", "\""},
        {" x ", "x"},         {"\"\"a\"\"", "\"a\""},
    };
    for (const auto& [in, out] : quotes)
        EXPECT_EQ(stripQuotes(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    // The index 2.7 is cut to 2. The second finding has no index and takes the fallback 9, along
    // with category other and severity medium. The bare string and the blank comment are skipped.
    const auto findings = readFindings(
        R"({"findings":[{"scene_index":2.7,"category":"age","severity":"high","quote":" q ","comment":" c ",
            "suggestion":" «s» "},{"comment":"ohne Szene"},"x",{"comment":""}]})",
        9);
    ASSERT_EQ(findings.size(), 2);
    EXPECT_EQ(findings[0], (ProofFinding{2, ProofCategory::ageAppropriate, "q", "c", "s", ProofSeverity::high}));
    EXPECT_EQ(findings[1], (ProofFinding{9, ProofCategory::other, "", "ohne Szene", "", ProofSeverity::medium}));
    EXPECT_TRUE(readFindings("{}", 0).isEmpty());
    // An object without findings is an empty result, but a wrong type at any of these levels, from
    // the root down to a single field, rejects the whole answer.
    for (const char* bad : {"kein JSON", "[]", R"({"findings":{}})", R"({"findings":[{"scene_index":"1"}]})",
                            R"({"findings":[{"comment":5}]})"})
        EXPECT_THROW(readFindings(QString::fromUtf8(bad), 0), AiAnswerFormatException) << bad;
}

TEST(StoryToolsReaders, SubjectsFailOnWrongTypes)
{
    // Null is treated like an absent value, both for a description and for a whole list. Wrong
    // types, as in the loop below, throw instead of being skipped.
    const ExtractedSubjects s = readSubjects(
        R"({"characters":[{"name":" Mia ","description":null},{"name":" "}],"places":null})");
    EXPECT_EQ(s.characters, (QList<SubjectSuggestion>{{"Mia", ""}}));
    EXPECT_TRUE(s.places.isEmpty() && s.elements.isEmpty());
    for (const char* bad : {"kein JSON", R"({"places":"Wald"})", R"({"places":["Wald"]})",
                            R"({"places":[{"name":1}]})"})
        EXPECT_THROW(readSubjects(QString::fromUtf8(bad)), AiAnswerFormatException) << bad;
}
