/*
 * Tests the service that has a chat model divide a story into picture-book scenes, with the chat
 * call replaced by a plain function so that no HTTP is involved. The helpers build model answers
 * and run one analysis to its end, optionally keeping the request that was sent. The tests pin the
 * exact prompt text, the length limits that decide whether the scenes still hold the whole story,
 * and the switch to the local splitter when the model's answer cannot be used.
 */
#include "services/openai/openai_exception.h"
#include "services/openai/story_analysis_service.h"
#include "services/story_splitter.h"

#include <gtest/gtest.h>

namespace {

// The content is a string, so scenes travel as JSON text inside JSON and the service has to parse
// a second time.
Json chatAnswer(const std::string& content)
{
    return Json{{"choices", Json::array({Json{{"message", Json{{"content", content}}}}})}};
}

// The idea is padded with blanks so that a test can see it being trimmed.
Json scenesAnswer(const QStringList& texts)
{
    Json scenes = Json::array();
    for (const QString& t : texts)
        scenes.push_back(Json{{"text", t.toStdString()}, {"illustration_idea", " Ein Fuchs im Wald. "}});
    return chatAnswer(json::dumpUtf8(Json{{"scenes", scenes}}));
}

// Blocks without turning an event loop, so `chat` must return a future that can finish on its own.
// The lambda's references stay valid because the function waits before it returns.
StoryAnalysisResult analyze(const QString& story, const ChatCall& chat, Json* sent = nullptr)
{
    StoryAnalysisService service([&](const Json& body) {
        if (sent)
            *sent = body;
        return chat(body);
    });
    QFuture<StoryAnalysisResult> f = service.analyzeStory(story, BookLanguage::de);
    f.waitForFinished();
    return f.result();
}

ChatCall answering(const Json& answer)
{
    return [answer](const Json&) { return QtFuture::makeReadyFuture(answer); };
}

} // namespace

TEST(StoryAnalysis, SystemPromptForms)
{
    // The part shared by all prompts; its trailing blank separates it from the closing sentence
    // about the language.
    const QString fixed = QStringLiteral(
        "Wichtig: Übernimm den Originaltext wortwörtlich und vollständig in die\n"
        "Szenen. Nichts umformulieren, nichts kürzen, nichts hinzufügen.\n"
        "Schreibe zu jeder Szene eine \"illustration_idea\": einen konkreten, für den\n"
        "KI-Bildgenerator gpt-image tauglichen Bildprompt (1–3 kurze Sätze).\n"
        "Nenne die Hauptfiguren mit prägnantem Aussehen, die Handlung, den Ort,\n"
        "Tageszeit/Licht und die Stimmung; sei anschaulich und konkret. Gib KEINE\n"
        "Angaben zum Zeichenstil an (der wird separat ergänzt) und kein Text im Bild.\n"
        "Die \"illustration_idea\" in der Sprache des Buchs. ");
    const QString head = QStringLiteral("Du bist ein erfahrener Lektor und Art Director für Kinderbücher.\n"
                                        "Teile die Kurzgeschichte des Nutzers in Szenen für ein Bilderbuch auf -\n"
                                        "eine Szene pro Buchseite, jeweils etwa ");
    // Without options the range is 30 to 90 words, and no line about audience or scene count
    // appears.
    EXPECT_EQ(StoryAnalysisService::systemPrompt(BookLanguage::de, {}),
              head + "30 bis 90 Wörter.\n" + fixed + "Antworte ausschließlich auf Deutsch.");
    // The audience hint is trimmed and stands before the scene count. Choosing English changes the
    // last sentence only; the instructions stay German.
    StoryAnalysisOptions onlyMax;
    onlyMax.maxScenes = 12;
    onlyMax.audienceHint = QStringLiteral("  Kinder ab 4  ");
    EXPECT_EQ(StoryAnalysisService::systemPrompt(BookLanguage::en, onlyMax),
              head + "30 bis 90 Wörter.\nZielgruppe: Kinder ab 4\nTeile die Geschichte in höchstens 12 Szenen auf. "
                  + fixed + "Respond exclusively in English.");
    // With both limits set, one "between" phrase replaces the separate minimum and maximum ones.
    StoryAnalysisOptions both;
    both.minScenes = 4;
    both.maxScenes = 10;
    both.minWordsPerScene = 20;
    both.maxWordsPerScene = 60;
    EXPECT_EQ(StoryAnalysisService::systemPrompt(BookLanguage::de, both),
              head + "20 bis 60 Wörter.\nTeile die Geschichte in insgesamt zwischen 4 und 10 Szenen auf. " + fixed
                  + "Antworte ausschließlich auf Deutsch.");
    StoryAnalysisOptions onlyMin;
    onlyMin.minScenes = 3;
    // The match runs from the word range straight into the count and the fixed part, so it also
    // shows that no audience line slipped in.
    EXPECT_TRUE(StoryAnalysisService::systemPrompt(BookLanguage::de, onlyMin)
                    .contains("Wörter.\nTeile die Geschichte in mindestens 3 Szenen auf. Wichtig:"));
}

TEST(StoryAnalysis, CoverageBounds)
{
    // With 100 characters and no blanks, scene lengths read as percentages: 85 is too little, 40
    // plus 50 is enough, 120 is still accepted and 121 is too much.
    const QString story = QString(100, QLatin1Char('x'));
    const auto scenesOf = [](std::initializer_list<int> lengths) {
        QList<SceneDraft> s;
        for (int n : lengths)
            s << SceneDraft{{}, QString(n, QLatin1Char('x')), {}};
        return s;
    };
    EXPECT_FALSE(StoryAnalysisService::coversOriginal(story, scenesOf({85})));
    EXPECT_TRUE(StoryAnalysisService::coversOriginal(story, scenesOf({40, 50})));
    EXPECT_TRUE(StoryAnalysisService::coversOriginal(story, scenesOf({120})));
    EXPECT_FALSE(StoryAnalysisService::coversOriginal(story, scenesOf({121})));
    EXPECT_FALSE(StoryAnalysisService::coversOriginal(story, {}));
    // A story of blanks has nothing to cover, so the answer is no even when scenes exist.
    EXPECT_FALSE(StoryAnalysisService::coversOriginal(QStringLiteral(" \n "), scenesOf({1})));
    // Whitespace runs count as one blank on both sides.
    EXPECT_TRUE(StoryAnalysisService::coversOriginal(QStringLiteral("a   b\n\nc"), scenesOf({})
                                                                                  << SceneDraft{{}, "a b c", {}}));
}

TEST(StoryAnalysis, AcceptsCoveringScenesAndFallsBackOtherwise)
{
    const QString story = QStringLiteral("Der Fuchs lief durch den Wald.\n\nDie Eule sah ihm nach.");
    Json sent;
    const StoryAnalysisResult ai =
        analyze(story, answering(scenesAnswer({"Der Fuchs lief durch den Wald. ", "Die Eule sah ihm nach."})), &sent);
    EXPECT_TRUE(ai.usedAi);
    ASSERT_EQ(ai.scenes.size(), 2);
    // The blank after the first sentence and those around the idea must be gone.
    EXPECT_EQ(ai.scenes[0], (SceneDraft{{}, "Der Fuchs lief durch den Wald.", "Ein Fuchs im Wald."}));
    EXPECT_EQ(sent["model"], "gpt-4o-mini");
    // The story goes out unchanged as the second message, paragraph break included.
    EXPECT_EQ(sent["messages"][1]["content"], story.toStdString());
    EXPECT_EQ(sent["response_format"]["json_schema"]["name"], "story_scenes");
    EXPECT_FALSE(sent.contains("temperature"));

    // Each failure below must give exactly this list, so users get the same scenes whatever went
    // wrong.
    const QList<SceneDraft> local = StorySplitter::split(story);
    struct Case {
        const char* name;
        ChatCall chat;
    };
    // "Der Fuchs lief." has 15 characters against 53 in the story with its break counted as one
    // blank, far below the lower limit. The last two rows fail in different ways: one through the
    // returned future, the other by throwing before any future exists.
    const Case cases[] = {
        {"too short", answering(scenesAnswer({"Der Fuchs lief."}))},
        {"not JSON", answering(chatAnswer("Hier sind die Szenen"))},
        // Valid JSON of the wrong shape falls back like any other failure.
        {"no scenes", answering(chatAnswer(R"({"szenen":[]})"))},
        {"scenes not a list", answering(chatAnswer(R"({"scenes":"x"})"))},
        {"text a number", answering(chatAnswer(R"({"scenes":[{"text":3,"illustration_idea":"x"}]})"))},
        {"no choices", answering(Json{{"id", "x"}})},
        {"request failed", [](const Json&) {
             return QtFuture::makeExceptionalFuture<Json>(
                 std::make_exception_ptr(OpenAiException(500, QStringLiteral("Fehler"))));
         }},
        {"no key", [](const Json&) -> QFuture<Json> { throw NoApiKeyException(); }},
    };
    for (const Case& c : cases) {
        const StoryAnalysisResult r = analyze(story, c.chat);
        EXPECT_FALSE(r.usedAi) << c.name;
        EXPECT_EQ(r.scenes, local) << c.name;
    }
    // A blank story yields no scenes at all, even though the model offered one.
    const StoryAnalysisResult blank = analyze(QStringLiteral("  \n "), answering(scenesAnswer({"x"})));
    EXPECT_FALSE(blank.usedAi);
    EXPECT_TRUE(blank.scenes.isEmpty());
}
