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

#include <memory>

namespace {

/// The assistant's reach into the program: the AI switch, the session's
/// role and the story's PDF preview.
class AppStoryAssistantHost final : public StoryAssistantHost {
public:
    explicit AppStoryAssistantHost(AppContext& app) : m_app(app) {}

    bool aiAvailable() const override { return m_app.settingsProvider && m_app.settingsProvider->aiAvailable(); }
    bool canEdit() const override { return !m_app.cloud || m_app.cloud->canEdit(); }
    bool offersStoryPdf() const override { return true; }
    void openStoryPdf(QWidget* context, BookEditorProvider& book, const QString& story) override
    {
        openSourceStoryPdf(context, book, story, *m_app.pdfPreview);
    }

private:
    AppContext& m_app;
};

} // namespace

void installStoryAssistantOpener(AppContext& context)
{
    AppContext* app = &context;
    // One host for every assistant, kept by the route that opens them.
    auto host = std::make_shared<AppStoryAssistantHost>(context);
    registerRoute<StoryAssistantRoute>(context.navigator, [app, host](QWidget* where, BookEditorProvider& book) -> QFuture<void> {
        std::unique_ptr<StoryAssistantAi> ai;
        if (app->storyTools)
            ai = storyToolsAssistantAi(*app->storyTools);
        StoryAssistantDeps deps;
        deps.book = &book;
        deps.ai = ai.get();
        deps.host = host.get();
        deps.prefs = app->prefs.get();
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
