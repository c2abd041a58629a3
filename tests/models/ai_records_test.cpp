/*
 * Checks how records from AI answers, grammar checks and saved scene notes are read from JSON and
 * written back. Most tests feed partial or malformed input to a fromJson, decode or parseList
 * function and expect a default, a skipped entry or an empty list; a token count of the wrong type
 * is the case that throws. Records that can be written again go through toJson or encode and back,
 * so reader and writer have to change together. Markdown, fingerprints and stored annotations are
 * compared as exact strings, which makes their wording, separators and key order part of the
 * contract.
 */
#include "models/ai_records.h"

#include <gtest/gtest.h>

TEST(TokenUsage, ReadsEitherKeySetAndDerivesTheTotal)
{
    EXPECT_EQ(TokenUsage::fromJson(std::nullopt), std::nullopt);
    EXPECT_EQ(TokenUsage::fromJson(Json::object()), std::nullopt);
    // With no total_tokens key the total is the sum of both counts: 120 + 30 = 150.
    EXPECT_EQ(TokenUsage::fromJson(Json{{"input_tokens", 120}, {"output_tokens", 30}}),
              (TokenUsage{120, 30, 150}));
    // prompt_tokens wins over input_tokens, hence 5 and not 99. The missing output count reads as
    // 0, and a given total is kept instead of summed, with 9.7 cut to 9 rather than rounded to 10.
    EXPECT_EQ(TokenUsage::fromJson(Json{{"prompt_tokens", 5}, {"input_tokens", 99}, {"total_tokens", 9.7}}),
              (TokenUsage{5, 0, 9}));
    // A number inside a string is not converted; it throws instead of counting as missing.
    EXPECT_THROW(TokenUsage::fromJson(Json{{"total_tokens", "9"}}), ModelJsonError);
}

TEST(ReadabilityReport, LenientListsAndMarkdown)
{
    // A bare string for tips is dropped, not wrapped into a list of one, and the 1 among the
    // scenes is skipped while the object stays. The input has no key for fitsTarget, so true is
    // its default.
    const ReadabilityReport r = ReadabilityReport::fromJson(
        Json{{"age_range", " 4–6 "}, {"tips", "lies laut"}, {"scenes", Json::array({1, Json{{"scene", 2}}})}});
    EXPECT_TRUE(r.fitsTarget);
    EXPECT_TRUE(r.tips.isEmpty());
    ASSERT_EQ(r.scenes.size(), 1);
    EXPECT_EQ(ReadabilityReport::fromJson(r.toJson()), r);

    ReadabilityReport onlyAge;
    onlyAge.ageRange = "4–6";
    EXPECT_EQ(onlyAge.toMarkdown("Mio"), "# Lesbarkeit & Alter: Mio\n\n**Empfohlenes Lesealter:** 4–6\n");

    ReadabilityReport full;
    full.readingLevel = "leicht";
    full.targetAge = "5";
    full.fitsTarget = false;
    full.targetNote = "zu lang";
    full.assessment = "Gut vorlesbar.";
    full.scenes = {{1, "5", "kurz"}, {2, "6", ""}};
    full.difficultWords = {"Laterne", "Abenteuer"};
    full.tips = {"Kürzer"};
    // The empty ageRange is replaced by a dash, with the reading level after it in brackets. Scene
    // 2 has an empty note, so its line ends after the age without a trailing dash.
    EXPECT_EQ(full.toMarkdown("Mio"),
              "# Lesbarkeit & Alter: Mio\n"
              "\n**Empfohlenes Lesealter:** — (leicht)\n"
              "\n**Zielalter 5:** passt nicht — zu lang\n"
              "\nGut vorlesbar.\n"
              "\n## Pro Seite\n- **Szene 1:** 5 — kurz\n- **Szene 2:** 6\n"
              "\n## Schwierige Wörter\nLaterne, Abenteuer\n"
              "\n## Tipps\n- Kürzer\n");
}

TEST(SceneAnnotation, StoredListsDecodeLeniently)
{
    // Each text is paired with the number of annotations that survive. In the last one the 5 is no
    // object and "b" has a note of the wrong type, so only "a" and "c" remain.
    const std::vector<std::pair<std::optional<QString>, int>> cases = {
        {std::nullopt, 0},
        {"  ", 0},
        {"{x", 0},
        {R"({"id": "a"})", 0},
        {R"([{"note": "ohne id"}])", 0},
        {R"([{"id": "a"}, 5, {"id": "b", "note": 3}, {"id": "c"}])", 2},
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(SceneAnnotation::decode(text).size(), count) << (text ? text->toStdString() : "<absent>");
    // An empty list is stored as absent, not as "[]"; decode turns absent back into an empty list.
    EXPECT_EQ(SceneAnnotation::encode({}), std::nullopt);
}

TEST(SceneAnnotation, LegacyResolvedFlagAndOptionalKeys)
{
    // The old resolved flag counts only when there is no status key. "a" has none and becomes
    // done; "b" has an unknown status, which still takes precedence and falls back to open.
    const QList<SceneAnnotation> read =
        SceneAnnotation::decode(R"([{"id": "a", "note": "n", "resolved": true, "category": "nope"},
                                    {"id": "b", "status": "weird", "resolved": true, "start": 4, "quote": "Hund",
                                     "category": "spelling", "createdAt": "2025-03-01T10:00:00Z"}])");
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].status, AnnotationStatus::done);
    EXPECT_EQ(read[0].category, ProofCategory::other);
    EXPECT_EQ(read[1].status, AnnotationStatus::open);

    // The old flag is written back as a status, and the unset quote, start and createdAt are left
    // out.
    const Json first = read[0].toJson();
    EXPECT_EQ(first, (Json{{"id", "a"}, {"note", "n"}, {"category", "other"}, {"status", "done"}}));
    EXPECT_EQ(SceneAnnotation::decode(SceneAnnotation::encode(read)), read);
}

TEST(ProofAndGrammarFindings, FingerprintStyleMatchesAndUrl)
{
    const ProofFinding f{3, ProofCategory::spelling, "Hund", "c", "s", ProofSeverity::high};
    EXPECT_EQ(f.fingerprint(), "spelling|3|Hund");
    EXPECT_EQ(f.copyWith("neu").suggestion, "neu");
    // The suggestion is not part of the fingerprint, so a finding keeps its identity when its
    // suggestion is replaced.
    EXPECT_EQ(f.copyWith("neu").fingerprint(), f.fingerprint());

    // Only the object with a string value yields a replacement; the 3 and the numeric value are
    // skipped. The category id makes this match a style hint, while further down the rule id alone
    // is enough.
    const LanguageToolMatch typo = LanguageToolMatch::fromJson(
        Json{{"offset", 2}, {"replacements", Json::array({Json{{"value", "der"}}, 3, Json{{"value", 1}}})},
             {"rule", Json{{"id", "X"}, {"category", Json{{"id", "typography"}, {"name", "T"}}}}}});
    EXPECT_TRUE(typo.isStyle());
    EXPECT_EQ(typo.replacements, QStringList{"der"});
    const LanguageToolMatch bare = LanguageToolMatch::fromJson(Json{{"rule", "kaputt"}});
    EXPECT_FALSE(bare.isStyle());
    EXPECT_TRUE(LanguageToolMatch::fromJson(Json{{"rule", Json{{"id", "de_style_rep"}}}}).isStyle());

    EXPECT_EQ((LanguageToolConfig{"  ", "", ""}).effectiveUrl(), "https://api.languagetool.org");
    EXPECT_EQ((LanguageToolConfig{" http://localhost:8081 ", "", ""}).effectiveUrl(), "http://localhost:8081");
}

TEST(AnatomyIssues, OnlyNamedProblemsAreKept)
{
    const QList<AnatomyIssue> issues = AnatomyIssue::parseList(
        R"({"issues": [{"problem": "  "}, {"problem": " sechs Finger ", "location": " linke Hand "}, "x"]})");
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].label(), "sechs Finger (linke Hand)");
    EXPECT_EQ((AnatomyIssue{"Ohr", ""}).label(), "Ohr");
    // Text that is not JSON, a list at the top level and an issues value that is no list all give
    // an empty result.
    for (const char* other : {"nope", "[]", R"({"issues": {}})"})
        EXPECT_TRUE(AnatomyIssue::parseList(other).isEmpty()) << other;

    const CharacterConsistencyFinding c = CharacterConsistencyFinding::fromJson(Json{{"verdict", "huge"}});
    EXPECT_EQ(c.verdict, ConsistencyVerdict::absent);
    EXPECT_EQ(CharacterConsistencyFinding::fromJson(c.toJson()), c);
}

TEST(SceneAnnotation, StoredFormKeepsTheKeyOrderAndDropsEmptyIds)
{
    SceneAnnotation a;
    a.id = QStringLiteral("n1");
    a.note = QStringLiteral("Komma fehlt");
    a.quote = QStringLiteral("Hund");
    // 0 is a real position and must be written; the unset start is -1, as the read below shows.
    a.start = 0;
    a.category = ProofCategory::ageAppropriate;
    a.status = AnnotationStatus::discarded;
    a.createdAt = DateTime::local(2025, 3, 5, 14, 7);
    SceneAnnotation bare;
    bare.id = QStringLiteral("n2");
    bare.note = QStringLiteral("ohne Stelle");
    EXPECT_EQ(SceneAnnotation::encode({a, bare}),
              QStringLiteral(R"([{"id":"n1","note":"Komma fehlt","quote":"Hund","start":0,"category":"ageAppropriate",)"
                             R"("status":"discarded","createdAt":"2025-03-05T14:07:00.000"},)"
                             R"({"id":"n2","note":"ohne Stelle","category":"other","status":"open"}])"));
    EXPECT_EQ(SceneAnnotation::decode(SceneAnnotation::encode({a, bare})), (QList<SceneAnnotation>{a, bare}));

    // An empty id drops the entry just like a missing one. An unreadable createdAt is milder: the
    // entry stays and only the date is absent.
    const QList<SceneAnnotation> read = SceneAnnotation::decode(
        R"([{"id": "", "note": "leer"}, {"id": "x", "resolved": false, "category": "Stil"},
            {"id": "y", "resolved": "ja", "createdAt": "gestern"}])");
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].id, "x");
    EXPECT_EQ(read[0].status, AnnotationStatus::open);
    EXPECT_EQ(read[0].category, ProofCategory::other);
    EXPECT_EQ(read[0].start, -1);
    EXPECT_EQ(read[1].status, AnnotationStatus::open) << "only a true flag means done";
    EXPECT_EQ(read[1].createdAt, std::nullopt);
}
