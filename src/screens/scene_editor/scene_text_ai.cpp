/*
 * Connects the scene editor's text calls to the program's story tools. Every call is passed on
 * with its arguments unchanged, and the service's own future is handed back, so nothing is queued,
 * cached or checked on the way. sceneTextAiFrom wraps a service and gives the result out as the
 * interface, which keeps the adapter class private to these lines.
 */
#include "screens/scene_editor/scene_text_ai.h"

#include "services/openai/story_tools_service.h"

namespace {

class StoryToolsTextAi : public SceneTextAi {
public:
    explicit StoryToolsTextAi(const StoryToolsService& tools) : m_tools(tools) {}

    bool offers(Call) const override { return true; }
    QFuture<QString> suggestIllustrationIdea(const QString& characters, const QString& objects, BookLanguage language,
                                             const QString& places, const QString& sceneText, const QString& setting,
                                             const QString& absent, const QString& bible) override
    {
        return m_tools.suggestIllustrationIdea(characters, objects, language, places, sceneText, setting, absent,
                                               bible);
    }
    QFuture<QStringList> suggestSceneTitles(BookLanguage language, const QString& sceneText) override
    {
        return m_tools.suggestSceneTitles(language, sceneText);
    }
    QFuture<QString> reviseText(const QString& instruction, BookLanguage language, const QString& text) override
    {
        return m_tools.reviseText(instruction, language, text);
    }
    QFuture<QString> rhymeText(BookLanguage language, const QString& text, bool playful) override
    {
        return m_tools.rhymeText(language, text, playful);
    }

private:
    // A reference, not a share in ownership: holding the shared pointer from sceneTextAiFrom does
    // not keep the service alive.
    const StoryToolsService& m_tools;
};

} // namespace

std::shared_ptr<SceneTextAi> sceneTextAiFrom(const StoryToolsService& tools)
{
    return std::make_shared<StoryToolsTextAi>(tools);
}
