/*
 * Fills a TextToolsEnv with callables that forward each AI request, arguments unchanged, to one
 * StoryToolsService and hand back the future it returns. The story bible's PDF goes another way,
 * through a service created per call. Preferences, file dialogs and questions keep the defaults of
 * the struct.
 */
#include "screens/text_tools/text_tools_env.h"

#include "services/openai/story_tools_service.h"
#include "services/pdf/working_docs/story_bible_pdf_service.h"

#include <memory>

TextToolsEnv TextToolsEnv::over(StoryToolsService& tools)
{
    // The lambdas copy this pointer and own nothing, so `tools` must outlive the returned
    // environment, its copies and any callable taken from them.
    StoryToolsService* t = &tools;
    TextToolsEnv env;
    env.generateBible = [t](const QString& characters, BookLanguage language, const QString& text) {
        return t->generateStoryBible(characters, language, text);
    };
    env.checkBible = [t](const StoryBible& bible, BookLanguage language, const QString& text) {
        return t->checkBibleContradictions(bible, language, text);
    };
    env.analyzeReadability = [t](BookLanguage language, const QList<ReadabilityPage>& pages,
                                 const QString& wholeText, const QString& targetAge) {
        return t->analyzeReadability(language, pages, wholeText, targetAge);
    };
    env.reviseText = [t](const QString& instruction, BookLanguage language, const QString& text) {
        return t->reviseText(instruction, language, text);
    };
    env.simplerWord = [t](const QString& context, BookLanguage language, const QString& word) {
        return t->simplerWord(context, language, word);
    };
    env.generateNames = [t](const QString& context, const QString& wish, const QString& kind, BookLanguage language) {
        return t->generateNames(context, wish, kind, language);
    };
    env.suggestTitles = [t](const QString& characters, BookLanguage language, const QString& story,
                            const QString& summary) { return t->suggestTitles(characters, language, story, summary); };
    env.coachImagePrompt = [t](const QString& bibleContext, const QString& characters, const QString& idea,
                               BookLanguage language, const QString& sceneText) {
        return t->coachImagePrompt(bibleContext, characters, idea, language, sceneText);
    };
    env.biblePdf = [](const StoryBible& bible, const QString& title) {
        // A new service for each export, kept alive until its document is built.
        auto service = std::make_shared<StoryBiblePdfService>();
        // The continuation passes the bytes on unchanged; its purpose is the captured `service`.
        // Without that capture the last reference would go when this lambda returns, possibly
        // before the future has finished.
        return service->buildPdf(bible, title).then([service](QByteArray bytes) { return bytes; });
    };
    return env;
}
