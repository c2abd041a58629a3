/*
 * Builds the environment that the cover, back-cover and spine dialogs work with and registers a
 * route for each. The routes capture the context's address and call coverDesignEnvFor when they
 * are opened, so a dialog gets the holders the context has at that moment. The environment only
 * borrows plain pointers, so those holders must outlive the dialog that uses them.
 */
#include "app/cover_design_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "screens/cover_design/back_cover_dialog.h"
#include "screens/cover_design/cover_design_dialog.h"
#include "screens/cover_design/spine_design.h"
#include "records/tables.h"
#include "services/openai/story_tools_service.h"
#include "services/pdf/pdf_export_service.h"

CoverDesignEnv coverDesignEnvFor(AppContext& context)
{
    CoverDesignEnv env;
    env.prefs = context.prefs.get();
    env.viewerPeers = context.imageViewerPeers.get();
    env.blockGuides = context.blockGuides.get();
    env.settings = context.settingsProvider.get();
    // Without story tools readImageTexts keeps its default value; otherwise the lambda holds the
    // bare pointer, which does not keep the service alive.
    if (StoryToolsService* tools = context.storyTools.get())
        env.readImageTexts = [tools](const QByteArray& image) { return tools->readImageTexts(image); };
    // The spine estimate counts the pages the print PDF would really have.
    env.interiorPageCount = [](const Project& project, const std::vector<Scene>& scenes) {
        // The export takes a QList, hence the copy; the static call needs no PDF holder in the
        // context.
        return PdfExportService::interiorPageCount(project, QList<Scene>(scenes.begin(), scenes.end()));
    };
    return env;
}

void installCoverDesignOpeners(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<CoverDesignRoute>(context.navigator, [app](QWidget* parent, BookEditorProvider& book, bool allowGenerate) {
        return showCoverDesignDialog(parent, book, coverDesignEnvFor(*app), allowGenerate);
    });
    registerRoute<BackCoverDesignRoute>(context.navigator, [app](QWidget* parent, BookEditorProvider& book, bool allowGenerate) {
        return showBackCoverDesignDialog(parent, book, coverDesignEnvFor(*app), allowGenerate);
    });
    registerRoute<SpineDesignRoute>(context.navigator, [app](QWidget* parent, BookEditorProvider& book) {
        editSpineLayout(parent, book, coverDesignEnvFor(*app));
    });
}
