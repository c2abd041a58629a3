/*
 * Registers two routes on the navigator: one opens the consistency check for a book, the other
 * puts the page for hiding a character on the navigator's page stack. The check reaches the story
 * tools and the usage figures through a host built anew at each opening. Scenes opened from the
 * check become pages of the check itself, and each replacement page is wired like the first, so
 * later moves stay there too. The handlers hold a plain pointer to the app context, which has to
 * outlive them.
 */
#include "app/subject_check_openers.h"

#include "app/annotation_list_opener.h"
#include "app/app_context.h"
#include "app/metered_host.h"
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
    // The page is sender and context alike, so the connection ends with it; the guarded pointer
    // covers a page that outlives the check.
    QObject::connect(page, &SceneEditorScreen::closeRequested, page, [check, page] {
        if (check)
            check->closePage(page);
    });
    QObject::connect(page, &SceneEditorScreen::replaceRequested, page, [check, page](SceneEditorScreen* next) {
        // With the check gone nothing is left to show the next page, so it is deleted here rather
        // than leaked.
        if (!check) {
            delete next;
            return;
        }
        // Wired before it is shown, so the neighbour can be closed or replaced in turn. The old
        // page is closed last, once its successor is up.
        wireCheckScenePage(check, next);
        check->showPage(next);
        check->closePage(page);
    });
}

/// The check over the story tools (when there are any) and the AI usage's cost batches and prices.
class AppConsistencyHost final : public MeteredHost<ConsistencyCheckHost> {
public:
    AppConsistencyHost(StoryToolsService* tools, AiUsageProvider* usage) : MeteredHost(usage), m_tools(tools) {}

    // False without story tools. check() uses the pointer without testing it, so callers have to
    // ask here first.
    bool available() const override { return m_tools; }
    QFuture<QList<CharacterConsistencyFinding>> check(const QString& description, const QString& name,
                                                      BookLanguage language,
                                                      std::function<void(int, int)> onProgress,
                                                      const QByteArray& reference,
                                                      const QList<SceneIllustration>& samples) override
    {
        return m_tools->checkCharacterConsistency(description, name, language, std::move(onProgress), reference,
                                                  samples);
    }

private:
    StoryToolsService* m_tools;
};

} // namespace

void installSubjectCheckOpeners(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<ConsistencyCheckRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        ConsistencyCheckEnv env;
        env.prefs = app->prefs.get();
        env.host = std::make_shared<AppConsistencyHost>(app->storyTools.get(), app->aiUsage.get());
        ConsistencyCheckScreen* check = showConsistencyCheck(where, book, std::move(env));
        // No screen was opened, so there is nothing to connect.
        if (!check)
            return;
        QObject::connect(check, &ConsistencyCheckScreen::sceneOpenRequested, check, [app, check](const QString& sceneId) {
            // The check's scenes open on the same book holder.
            BookEditorProvider& shown = check->book();
            auto* page = new SceneEditorScreen(shown, sceneId, appSceneEditorEnv(*app, shown));
            wireCheckScenePage(check, page);
            check->showPage(page);
        });
    });

    registerRoute<HideCharacterRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book,
                                                    const QString& sceneId) {
        PageStack* pages = app->navigator.pages();
        if (!where || !pages)
            return;
        auto* screen = new HideCharacterScreen(book, sceneId);
        // The stack is asked for again instead of being captured, so closing acts on the one the
        // navigator has at that moment, and does nothing if there is none.
        QObject::connect(screen, &HideCharacterScreen::closeRequested, screen, [app, screen] {
            if (PageStack* shown = app->navigator.pages())
                shown->closePage(screen);
        });
        pages->pushPage(screen);
    });
}
