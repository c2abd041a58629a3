#include "app/story_assistant_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "providers/cloud_provider.h"
#include "providers/settings_provider.h"
#include "screens/pdf_preview/source_story_pdf.h"
#include "screens/story_assistant/story_assistant_ai.h"
#include "screens/story_assistant/story_assistant_parts.h"
#include "screens/story_assistant/story_assistant_screen.h"
#include "services/settings/layout_prefs.h"

void installStoryAssistantOpener(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<StoryAssistantRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) -> QFuture<void> {
        std::unique_ptr<StoryAssistantAi> ai;
        if (app->storyTools)
            ai = storyToolsAssistantAi(*app->storyTools);
        StoryAssistantDeps deps;
        deps.book = &book;
        deps.ai = ai.get();
        deps.aiAvailable = [app] { return app->settingsProvider && app->settingsProvider->aiAvailable(); };
        deps.canEdit = [app] { return !app->cloud || app->cloud->canEdit(); };
        deps.prefs = app->prefs.get();
        deps.openStoryPdf = [preview = app->pdfPreview](QWidget* context, BookEditorProvider& editor,
                                                        const QString& story) {
            openSourceStoryPdf(context, editor, story, *preview);
        };
        StoryAssistantServices services;
        services.tools = app->storyTools.get();
        services.settings = app->settingsProvider.get();
        services.cloud = app->cloud.get();
        services.prefs = app->prefs.get();
        addStoryAssistantParts(deps, services);
        // The modal runs until it is closed; the requests live as long.
        showStoryAssistant(where, std::move(deps));
        return QtFuture::makeReadyFuture();
    });
}
