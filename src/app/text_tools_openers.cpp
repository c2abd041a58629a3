#include "app/text_tools_openers.h"

#include "app/annotation_list_opener.h"
#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/cloud_provider.h"
#include "screens/proofread/proofreading_screen.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/text_tools/idea_dialogs.h"
#include "screens/text_tools/prompt_coach_dialog.h"
#include "screens/text_tools/readability_dialog.h"
#include "screens/text_tools/story_bible_dialog.h"
#include "services/openai/story_tools_service.h"
#include "widgets/modal_screen.h"

#include <QPointer>

namespace {

TextToolsEnv appTextToolsEnv(AppContext& app)
{
    TextToolsEnv env = app.storyTools ? TextToolsEnv::over(*app.storyTools) : TextToolsEnv{};
    env.prefs = app.prefs.get();
    QPointer<CloudProvider> cloud = app.cloud.get();
    env.canEdit = [cloud] { return !cloud || cloud->canEdit(); };
    return env;
}

} // namespace

void installTextToolsOpeners(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<StoryBibleRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        showStoryBibleDialog(where, book, appTextToolsEnv(*app));
    });
    registerRoute<ReadabilityRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        showReadabilityDialog(where, book, appTextToolsEnv(*app));
    });
    registerRoute<NameIdeasRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        showNameGeneratorDialog(where, book, appTextToolsEnv(*app));
    });
    registerRoute<TitleIdeasRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        showTitleSuggestionsDialog(where, book, appTextToolsEnv(*app));
    });
    registerRoute<PromptCoachRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book, const QString& sceneId) {
        // The coach works on the scene as it stands when it opens.
        if (const std::optional<Scene> scene = book.sceneById(sceneId))
            showPromptCoachDialog(where, book, *scene, appTextToolsEnv(*app));
    });
    registerRoute<ProofreadingRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        ProofreadingEnv env;
        env.prefs = app->prefs.get();
        if (StoryToolsService* tools = app->storyTools.get())
            env.proofread = [tools](const QSet<ProofCategory>& categories, BookLanguage language,
                                    std::function<void()> onConsistency, std::function<void(int, int)> onPage,
                                    const QList<ProofSceneItem>& items) {
                return tools->proofreadBook(categories, language, std::move(onConsistency), std::move(onPage), items);
            };
        if (AiUsageProvider* usage = app->aiUsage.get()) {
            QPointer<AiUsageProvider> held(usage);
            env.beginCostBatch = [held] {
                if (held)
                    held->beginCostBatch();
            };
            env.endCostBatch = [held] {
                if (held)
                    held->endCostBatch();
            };
            env.formatPrice = [held](double usd) { return formatAiPrice(held.data(), usd); };
        }
        QPointer<CloudProvider> cloud = app->cloud.get();
        env.canEdit = [cloud] { return !cloud || cloud->canEdit(); };
        env.openScene = [app](ProofreadingScreen& screen, const QString& sceneId, const QString& quote) {
            // The scene opens on the same book holder, over the findings, which stay.
            // The finding's passage is marked where the scene opens.
            SceneEditorOpening opening;
            opening.highlightQuote = quote;
            auto* page = new SceneEditorScreen(screen.book(), sceneId, appSceneEditorEnv(*app, screen.book()), opening);
            QObject::connect(page, &SceneEditorScreen::closeRequested, page, [page] {
                if (ModalScreen* modal = ModalScreen::of(page))
                    modal->finish();
            });
            openModalScreen(screen.window(), page, QStringLiteral("proofreadScene"), app->prefs.get(), nullptr, {}, 900,
                            760);
        };
        showProofreadingScreen(where, book, std::move(env));
    });
}

void addPromptCoach(SceneEditorEnv& env, AppContext& app, BookEditorProvider& book)
{
    AppContext* context = &app;
    BookEditorProvider* held = &book;
    env.openCoach = [context, held](QWidget* where, const QString& sceneId) {
        if (context->navigator.offers<PromptCoachRoute>())
            context->navigator.open(where, PromptCoachRoute{held, sceneId});
    };
}
