#include "app/cover_design_openers.h"

#include "app/app_context.h"
#include "services/openai/story_tools_service.h"

CoverDesignEnv coverDesignEnvFor(AppContext& context)
{
    CoverDesignEnv env;
    env.prefs = context.prefs.get();
    env.settings = context.settingsProvider.get();
    if (StoryToolsService* tools = context.storyTools.get())
        env.readImageTexts = [tools](const QByteArray& image) { return tools->readImageTexts(image); };
    return env;
}
