/*
 * Builds one fixed set of request bodies and prompt pairs from the story tool builders and runs
 * two kinds of check on it. The first test renders each entry as indented JSON and compares it
 * with a golden file named after the entry's key, or rewrites those files when an environment
 * variable is set. The second walks the same set and checks the rules that the full request bodies
 * share: model, message roles, no sampling options and strict answer schemas. No request is sent,
 * so the inputs must stay constant for the golden files to keep matching.
 */
#include "services/openai/story_analysis_service.h"
#include "services/openai/story_tools_core.h"
#include "services/openai/story_tools_facts.h"
#include "services/openai/story_tools_images.h"
#include "services/openai/story_tools_marketing.h"
#include "services/openai/story_tools_review.h"
#include "services/openai/story_tools_writing.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

using namespace storytools;

namespace {

const BookLanguage de = BookLanguage::de;
const BookLanguage en = BookLanguage::en;

// Gives a prompt pair a JSON form with only the members system and user. As it has no model
// member, EveryBodyFollowsTheSharedRules passes over it, while the golden comparison still covers
// both texts.
Json pairBody(const PromptPair& p) { return Json{{"system", p.system.toStdString()}, {"user", p.user.toStdString()}}; }

/// Every request body or prompt pair under the name of its golden file.
std::map<std::string, Json> goldenCases()
{
    // Keys double as golden file names. Assigning a key a second time would silently replace the
    // earlier case, so each one has to be unique.
    std::map<std::string, Json> c;
    const QString url = QStringLiteral("data:image/png;base64,AAAA");
    // Texts on both sides of a length limit. The longer ones end in a different letter, so a
    // golden file shows whether the last character survived: 6000 times a plus one b loses its b
    // if the text is cut at 6000.
    const QString s6000 = QString(6000, QLatin1Char('a'));
    const QString s6001 = s6000 + QLatin1Char('b');
    const QString s4000 = QString(4000, QLatin1Char('c'));
    const QString s4001 = s4000 + QLatin1Char('d');

    StoryAnalysisOptions onlyMax;
    onlyMax.maxScenes = 12;
    c["story_scenes_only_max"] = StoryAnalysisService::requestBody("Es war einmal.", en, onlyMax);

    // The length bounds are optional and the maximum comes before the minimum: 400 alone fills the
    // first slot, 300 alone the second. The last argument is tried blank, padded and empty.
    c["develop_no_bounds"] = pairBody(developPrompt("ein Fuchs", de, {}, {}, "  "));
    c["develop_only_max"] = pairBody(developPrompt("ein Fuchs", en, 400, {}, " im Wald "));
    c["develop_only_min"] = pairBody(developPrompt("ein Fuchs", de, {}, 300, ""));
    c["continue_empty_direction"] = pairBody(continuePrompt(" ", de, "Wald", ""));
    c["continue_full"] = pairBody(continuePrompt(" Er findet einen Freund ", en, " ", "Der Fuchs lief."));
    c["plot_to_skeleton"] = pairBody(plotToSkeletonPrompt(de, "Plot", "Meer"));
    c["keywords_to_plot"] = pairBody(keywordsToPlotPrompt(de, "- a\n- b", ""));
    c["idea_to_keywords"] = pairBody(ideaToKeywordsPrompt("Idee", de, " Berg "));
    c["revise"] = pairBody(revisePrompt("Kürze den Textabschnitt, ohne Wichtiges zu verlieren.", en, "Text"));
    c["rhyme_plain"] = pairBody(rhymePrompt(de, "Text", false));
    c["rhyme_playful"] = pairBody(rhymePrompt(de, "Text", true));
    c["simpler_word_blank_context"] = pairBody(simplerWordPrompt("  ", de, "Verlies"));
    c["simpler_word_context"] = pairBody(simplerWordPrompt(" Im Verlies war es dunkel. ", en, "Verlies"));
    c["translate_markdown"] = pairBody(translatePrompt(true, "English", " Text "));
    c["translate_plain"] = pairBody(translatePrompt(false, "Français", "Text"));

    c["subjects"] = extractSubjectsRequest(de, "Mia und der Hund.");
    c["bible_blank_characters_6000"] = storyBibleRequest("  ", de, s6000);
    c["bible_characters_6001"] = storyBibleRequest(" Mia, Max ", en, s6001);
    StoryBible bible;
    bible.tone = QStringLiteral("fröhlich");
    bible.canon = QStringList{QStringLiteral("Mia hat rote Haare.")};
    c["contradictions_6001"] = bibleContradictionsRequest(bible, de, s6001);
    // The three kinds of name are plain strings here, not an enum, so each kind is written out
    // once. The first case also gives blank text, a space and a line break, for both free-text
    // inputs.
    c["names_blank"] = namesRequest(" ", "\n", "character", de);
    c["names_place"] = namesRequest(" Eine Reise ", " kurz ", "place", en);
    c["names_element"] = namesRequest("Kontext", "", "element", de);

    // Runs over the enum itself, so a new mode adds two cases and needs two new golden files.
    // Renaming a mode changes the keys and with them the file names.
    for (const DescribeMode mode : enumValues<DescribeMode>()) {
        c["describe_" + enumName(mode).toStdString()] = describeImageRequest(url, " Mia, Wald ", de, mode);
        c["describe_" + enumName(mode).toStdString() + "_blank_subjects"] =
            describeImageRequest(url, "   ", en, mode);
    }
    c["analyze_style"] = analyzeStyleRequest(url);
    c["alt_text"] = altTextRequest(url, en);
    c["read_image_texts"] = readImageTextsRequest(url);
    c["extract_isbns"] = extractIsbnsRequest(url);
    c["coach_minimal"] = coachImagePromptRequest(" ", "", " Fuchs am See ", de, "  ");
    c["coach_full"] = coachImagePromptRequest(" Mia: rote Haare ", " Mia ", "Idee", en, " Szene ");
    c["illustration_idea_minimal"] = pairBody(illustrationIdeaPrompt("", " ", de, "", "Mia spielt.", "", "", ""));
    c["illustration_idea_full"] =
        pairBody(illustrationIdeaPrompt(" Mia ", "Ball", en, "Park", "Mia spielt.", " Sommer ", "Hund", " Fakten "));
    c["cover_color_style_refs"] = pairBody(coverPrompt(ColorMode::color, en, "Story", " Aquarell ", true));
    c["cover_bw_plain"] = pairBody(coverPrompt(ColorMode::blackWhite, de, "Story", " ", false));
    c["back_cover"] = pairBody(backCoverPrompt(ColorMode::color, de, "Story", "Kreide", false));
    c["blurb_blank_title"] = pairBody(blurbPrompt(de, "Story", "  "));
    c["blurb_title"] = pairBody(blurbPrompt(en, "Story", " Mia "));

    // The first scene has padded text and a title, the second blank text and no title. Between
    // them, the page prompt and the whole-book prompt see both forms.
    const QList<ProofSceneItem> items = {{3, " Text eins ", " Titel "}, {5, "  ", ""}};
    const QStringList labels = proofPageLabels({ProofCategory::ageAppropriate, ProofCategory::spelling});
    c["proof_page"] = findingsRequest(proofPagePrompt(labels, de, items[0]));
    c["proof_page_all_labels"] = findingsRequest(proofPagePrompt(
        proofPageLabels({ProofCategory::style, ProofCategory::ageAppropriate, ProofCategory::spelling}), en, items[1]));
    c["proof_consistency"] = findingsRequest(proofConsistencyPrompt(de, items));
    // The same data URL serves as reference and as illustration; the last argument is the scene
    // number shown to the model.
    c["consistency_verdict"] =
        consistencyRequest(consistencySystemPrompt(" groß, blau ", " Mia", de), " Mia", url, url, 4);
    c["consistency_blank_description"] = consistencyRequest(consistencySystemPrompt(" ", "Mia", en), "Mia", url, url, 1);

    c["readability_pages_target"] = readabilityRequest(de, {{1, " Seite "}, {2, " "}}, "ganzer Text", " 4–6 Jahre ");
    c["readability_whole_text"] = readabilityRequest(en, {}, " ganzer Text ", "  ");
    c["titles_blank"] = titlesRequest(" ", de, "  ", "");
    c["titles_4000"] = titlesRequest(" Mia ", de, s4000, " Kurz ");
    c["titles_4001"] = titlesRequest("", en, s4001, "");
    c["scene_titles"] = sceneTitlesRequest(de, " Szenentext ");

    // Each text field is padded with blanks except the story, which sits exactly at 4000
    // characters, so the kit cases below show how the fields are trimmed.
    MarketingBook book{" Mia ", s4000, " Kurz ", " Titel ", " 4–6 Jahre ", " Ana ", " Untertitel "};
    for (const MarketingPlatform platform : enumValues<MarketingPlatform>())
        c["marketing_kit_" + enumName(platform).toStdString()] =
            marketingKitRequest(book, false, de, platform, MarketingTone::warm);
    for (const MarketingTone tone : enumValues<MarketingTone>())
        c["marketing_kit_kdp_" + enumName(tone).toStdString()] =
            marketingKitRequest(book, true, en, MarketingPlatform::general, tone);
    c["marketing_kit_blank"] = marketingKitRequest({}, false, de, MarketingPlatform::general, MarketingTone::warm);
    // Must stay below the kit cases: they read the same book, and the 4001 character story would
    // otherwise end up in their golden files.
    book.story = s4001;
    c["marketing_items_4001"] =
        marketingItemsRequest(book.characters, "Neue Keywords.", de, book.story, book.summary, book.title);
    c["marketing_text"] = pairBody(
        marketingTextPrompt(" Ana ", "", "Eine Tagline.", en, "Story", "", "Titel"));
    return c;
}

QString goldenPath(const std::string& name)
{
    // The fixture macro has to expand to a string literal, since it is joined with the folder name
    // at compile time.
    return QStringLiteral(BILVARO_TEST_FIXTURES "/story_tools/") + QString::fromStdString(name) + ".json";
}

/// Every object of a strict schema lists all its properties as required and
/// forbids others.
void expectStrictSchema(const Json& schema, const std::string& where)
{
    if (schema.is_object()) {
        if (schema.value("type", "") == "object") {
            // An ASSERT leaves only the current call of this helper, so the test goes on with the
            // other nodes and bodies. It also requires the helper to return void.
            ASSERT_TRUE(schema.contains("properties")) << where;
            Json keys = Json::array();
            for (const auto& [k, v] : schema["properties"].items())
                keys.push_back(k);
            // Array equality respects order: for properties that iterate as a, b a required list
            // of b, a fails, just as a shorter one does.
            EXPECT_EQ(schema.value("required", Json::array()), keys) << where;
            // The default of true makes a schema that leaves the member out fail, not only one
            // that allows extra properties.
            EXPECT_EQ(schema.value("additionalProperties", Json(true)), Json(false)) << where;
        }
        // Descends into each value, whatever its key, so objects nested below properties or items
        // are reached as well. Strings, numbers and booleans end the recursion.
        for (const auto& [k, v] : schema.items())
            expectStrictSchema(v, where + "/" + k);
    } else if (schema.is_array()) {
        for (const Json& v : schema)
            expectStrictSchema(v, where);
    }
}

} // namespace

TEST(StoryToolsPrompts, BodiesMatchTheirGoldenFiles)
{
    // Only the presence of the variable counts, so even an empty value switches to writing. In
    // that mode nothing is compared, and golden files whose case is gone stay on disk.
    const bool write = qEnvironmentVariableIsSet("BILVARO_WRITE_GOLDEN");
    for (const auto& [name, body] : goldenCases()) {
        const QString path = goldenPath(name);
        // The closing line break is part of the comparison, so a golden file edited by hand must
        // keep it.
        const QString text = json::dumpPretty(body) + QLatin1Char('\n');
        if (write) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
            continue;
        }
        QFile in(path);
        // A file that can't be opened ends the test at once, whereas a text mismatch is recorded
        // and the remaining cases still run.
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(text, QString::fromUtf8(in.readAll())) << name;
    }
}

TEST(StoryToolsPrompts, EveryBodyFollowsTheSharedRules)
{
    int schemas = 0;
    for (const auto& [name, body] : goldenCases()) {
        if (!body.contains("model"))
            continue;
        EXPECT_TRUE(body["model"] == "gpt-4o-mini" || body["model"] == "gpt-5.5") << name;
        for (const char* sampling : {"temperature", "max_tokens", "max_completion_tokens", "top_p"})
            EXPECT_FALSE(body.contains(sampling)) << name;
        const Json& system = body["messages"][0];
        EXPECT_EQ(system["role"], "system") << name;
        EXPECT_EQ(body["messages"][1]["role"], "user") << name;
        // Bodies with free text answers or another response format skip the schema checks but have
        // already passed the rules above.
        if (body.contains("response_format") && body["response_format"]["type"] == "json_schema") {
            EXPECT_EQ(body["response_format"]["json_schema"]["strict"], true) << name;
            expectStrictSchema(body["response_format"]["json_schema"]["schema"], name);
            ++schemas;
        }
    }
    // Pins how many bodies carry a schema, so the checks in the branch above can't drop out
    // unnoticed. Adding or removing a case with a schema means adjusting this number.
    EXPECT_EQ(schemas, 21);
}
