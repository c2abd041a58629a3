/*
 * Cuts a story into picture-book scenes through a chat call, with a local split as the fallback.
 * analyzeStory() sends the prompt and a JSON schema, readScenes() checks the shape of the answer,
 * and coversOriginal() compares its length with the story's. An answer that fails either check is
 * replaced as a whole by StorySplitter's scenes, so model scenes and local scenes are never mixed.
 */
#include "services/openai/story_analysis_service.h"

#include "services/openai/ai_models.h"
#include "services/openai/openai_client.h"
#include "services/story_splitter.h"

#include <QRegularExpression>

using namespace storytools;

// The stored call holds a reference to the client, which must outlive this service and its copies.
StoryAnalysisService::StoryAnalysisService(OpenAiClient& client)
    : m_chat([&client](const Json& body) { return client.postJson(QStringLiteral("/v1/chat/completions"), body); })
{
}

QString StoryAnalysisService::systemPrompt(BookLanguage language, const StoryAnalysisOptions& o)
{
    QString p = QStringLiteral("Du bist ein erfahrener Lektor und Art Director für Kinderbücher.\n"
                               "Teile die Kurzgeschichte des Nutzers in Szenen für ein Bilderbuch auf -\n"
                               "eine Szene pro Buchseite, jeweils etwa ")
        + QString::number(o.minWordsPerScene.value_or(30)) + QStringLiteral(" bis ")
        + QString::number(o.maxWordsPerScene.value_or(90)) + QStringLiteral(" Wörter.\n");
    const QString hint = o.audienceHint.trimmed();
    if (!hint.isEmpty())
        p += QStringLiteral("Zielgruppe: ") + hint + QLatin1Char('\n');
    // Both bounds, such as 8 and 12, ask for a range; a single bound becomes an upper or lower
    // limit, and with neither the prompt names no scene count.
    if (o.minScenes && o.maxScenes)
        p += QStringLiteral("Teile die Geschichte in insgesamt zwischen ") + QString::number(*o.minScenes)
            + QStringLiteral(" und ") + QString::number(*o.maxScenes) + QStringLiteral(" Szenen auf. ");
    else if (o.maxScenes)
        p += QStringLiteral("Teile die Geschichte in höchstens ") + QString::number(*o.maxScenes)
            + QStringLiteral(" Szenen auf. ");
    else if (o.minScenes)
        p += QStringLiteral("Teile die Geschichte in mindestens ") + QString::number(*o.minScenes)
            + QStringLiteral(" Szenen auf. ");
    p += QStringLiteral(
        "Wichtig: Übernimm den Originaltext wortwörtlich und vollständig in die\n"
        "Szenen. Nichts umformulieren, nichts kürzen, nichts hinzufügen.\n"
        "Schreibe zu jeder Szene eine \"illustration_idea\": einen konkreten, für den\n"
        "KI-Bildgenerator gpt-image tauglichen Bildprompt (1–3 kurze Sätze).\n"
        "Nenne die Hauptfiguren mit prägnantem Aussehen, die Handlung, den Ort,\n"
        "Tageszeit/Licht und die Stimmung; sei anschaulich und konkret. Gib KEINE\n"
        "Angaben zum Zeichenstil an (der wird separat ergänzt) und kein Text im Bild.\n"
        "Die \"illustration_idea\" in der Sprache des Buchs. ");
    // Every language after German answers in English.
    p += enumIndex(language) > enumIndex(BookLanguage::de) ? QStringLiteral("Respond exclusively in English.")
                                                           : QStringLiteral("Antworte ausschließlich auf Deutsch.");
    return p;
}

Json StoryAnalysisService::requestBody(const QString& story, BookLanguage language, const StoryAnalysisOptions& o)
{
    // readScenes() looks up these same property names, so a rename has to be made in both places.
    const Json schema = objectSchema(
        {{"scenes",
          arrayOf(objectSchema({{"text", typeSchema("string")}, {"illustration_idea", typeSchema("string")}}))}});
    return chatBody(aimodels::kChatModel, systemPrompt(language, o), story,
                    jsonSchemaFormat("story_scenes", schema));
}

std::optional<QList<SceneDraft>> StoryAnalysisService::readScenes(const Json& answer)
{
    try {
        const auto object = answerObject(answerContent(answer));
        if (!object)
            return std::nullopt;
        const auto scenes = object->find("scenes");
        if (scenes == object->end() || !scenes->is_array())
            return std::nullopt;
        QList<SceneDraft> drafts;
        for (const Json& scene : *scenes) {
            // One malformed scene rejects the whole answer, since skipping it would drop part of
            // the story.
            if (!scene.is_object())
                return std::nullopt;
            const auto text = scene.find("text");
            const auto idea = scene.find("illustration_idea");
            // The types are checked before get() because the catch below handles
            // AiAnswerFormatException only.
            if (text == scene.end() || !text->is_string() || idea == scene.end() || !idea->is_string())
                return std::nullopt;
            // The first member stays empty because the schema asks the model for text and idea
            // only.
            drafts << SceneDraft{QString(), QString::fromStdString(text->get<std::string>()).trimmed(),
                                 QString::fromStdString(idea->get<std::string>()).trimmed()};
        }
        // An empty "scenes" array gives an empty list here, not nullopt; coversOriginal() then
        // turns it down.
        return drafts;
    } catch (const AiAnswerFormatException&) {
        return std::nullopt;
    }
}

bool StoryAnalysisService::coversOriginal(const QString& story, const QList<SceneDraft>& scenes)
{
    if (scenes.isEmpty())
        return false;
    static const QRegularExpression ws(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Whitespace runs shrink to one space, so different line breaks or indentation do not shift
    // the length comparison.
    const auto normalize = [](const QString& t) { return QString(t).replace(ws, QStringLiteral(" ")).trimmed(); };
    const qsizetype storyLength = normalize(story).size();
    // A blank story would otherwise make the division below run by zero.
    if (storyLength == 0)
        return false;
    qsizetype sum = 0;
    for (const SceneDraft& d : scenes)
        sum += normalize(d.text).size();
    const double ratio = static_cast<double>(sum) / static_cast<double>(storyLength);
    // For a normalised story of 1000 characters, scene texts totalling 900 to 1200 pass; 850 gives
    // 0.85 and leads to the local split.
    return ratio >= 0.9 && ratio <= 1.2;
}

QFuture<StoryAnalysisResult> StoryAnalysisService::analyzeStory(const QString& story, BookLanguage language,
                                                                const StoryAnalysisOptions& options) const
{
    // Story and bounds are captured by value because the fallback may run after the caller's
    // references are gone.
    const auto local = [story, min = options.minScenes, max = options.maxScenes] {
        return StoryAnalysisResult{StorySplitter::split(story, min, max), false};
    };
    QFuture<Json> answer;
    try {
        // The call can throw before it returns a future, which onFailed() below would not see,
        // hence the separate catch.
        answer = m_chat(requestBody(story, language, options));
    } catch (...) {
        return QtFuture::makeReadyFuture(local());
    }
    return answer
        .then([story, local](const Json& a) {
            const auto scenes = readScenes(a);
            if (scenes && coversOriginal(story, *scenes))
                return StoryAnalysisResult{*scenes, true};
            return local();
        })
        .onFailed([local] { return local(); });
}
