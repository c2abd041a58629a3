#include "app/subject_check_openers.h"

#include "app/annotation_list_opener.h"
#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "providers/ai_usage_provider.h"
#include "providers/book_editor/book_editor_provider.h"
#include "screens/consistency_check/consistency_check_screen.h"
#include "screens/hide_character/hide_character_screen.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "services/openai/story_tools_service.h"

#include <QPointer>

namespace {

/// A scene editor page inside the check; its neighbour moves stay there too.
void wireCheckScenePage(QPointer<ConsistencyCheckScreen> check, SceneEditorScreen* page)
{
    QObject::connect(page, &SceneEditorScreen::closeRequested, page, [check, page] {
        if (check)
            check->closePage(page);
    });
    QObject::connect(page, &SceneEditorScreen::replaceRequested, page, [check, page](SceneEditorScreen* next) {
        if (!check) {
            delete next;
            return;
        }
        wireCheckScenePage(check, next);
        check->showPage(next);
        check->closePage(page);
    });
}

} // namespace

void installSubjectCheckOpeners(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<ConsistencyCheckRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        ConsistencyCheckEnv env;
        env.prefs = app->prefs.get();
        if (StoryToolsService* tools = app->storyTools.get())
            env.check = [tools](const QString& description, const QString& name, BookLanguage language,
                                std::function<void(int, int)> onProgress, const QByteArray& reference,
                                const QList<SceneIllustration>& samples) {
                return tools->checkCharacterConsistency(description, name, language, std::move(onProgress),
                                                        reference, samples);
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
        env.openScene = [app](ConsistencyCheckScreen& screen, const QString& sceneId) {
            // The check's scenes open on the same book holder.
            BookEditorProvider& book = screen.book();
            auto* page = new SceneEditorScreen(book, sceneId, appSceneEditorEnv(*app, book));
            wireCheckScenePage(&screen, page);
            screen.showPage(page);
        };
        showConsistencyCheck(where, book, std::move(env));
    });

    registerRoute<HideCharacterRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book,
                                                    const QString& sceneId) {
        PageStack* pages = app->navigator.pages();
        if (!where || !pages)
            return;
        auto* screen = new HideCharacterScreen(book, sceneId);
        QObject::connect(screen, &HideCharacterScreen::closeRequested, screen, [app, screen] {
            if (PageStack* shown = app->navigator.pages())
                shown->closePage(screen);
        });
        pages->pushPage(screen);
    });
}
