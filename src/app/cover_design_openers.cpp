#include "app/cover_design_openers.h"

#include "app/app_context.h"
#include "screens/cover_design/cover_design_dialog.h"
#include "screens/cover_design/spine_design.h"
#include "services/openai/story_tools_service.h"

namespace {

// The entries belong to the cover cards of the editor; an editor built
// without them takes the second overload and nothing is filled.
template <class Openers>
auto fillCoverDesignEntries(Openers& openers, AppContext& context, int)
    -> decltype(openers.coverDesign, openers.spineDesign, void())
{
    AppContext* app = &context;
    openers.coverDesign = [app](QWidget* parent, BookEditorProvider& book, bool allowGenerate) {
        return showCoverDesignDialog(parent, book, coverDesignEnvFor(*app), allowGenerate);
    };
    openers.spineDesign = [app](QWidget* parent, BookEditorProvider& book) {
        editSpineLayout(parent, book, coverDesignEnvFor(*app));
    };
}

template <class Openers>
void fillCoverDesignEntries(Openers&, AppContext&, long)
{
}

} // namespace

CoverDesignEnv coverDesignEnvFor(AppContext& context)
{
    CoverDesignEnv env;
    env.prefs = context.prefs.get();
    env.settings = context.settingsProvider.get();
    if (StoryToolsService* tools = context.storyTools.get())
        env.readImageTexts = [tools](const QByteArray& image) { return tools->readImageTexts(image); };
    return env;
}

void installCoverDesignOpeners(AppContext& context)
{
    fillCoverDesignEntries(context.bookEditorOpeners, context, 0);
}
