#include "app/annotation_list_opener.h"

#include "app/app_context.h"
#include "app/text_tools_openers.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/layout_visibility_provider.h"
#include "screens/scene_editor/annotation_list_dialog.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"

#include <QPointer>

SceneEditorEnv appSceneEditorEnv(AppContext& app, BookEditorProvider& book)
{
    SceneEditorEnv env;
    env.prefs = app.prefs.get();
    env.visibility = app.layoutVisibility.get();
    env.cloud = app.cloud.get();
    env.settings = app.settingsProvider.get();
    env.usage = app.aiUsage.get();
    env.showSettings = app.bookEditorOpeners.settings;
    env.imageHooks.showSettings = app.bookEditorOpeners.settings;
    env.imageHooks.openHideCharacter = app.bookEditorOpeners.hideCharacter;
    AppContext* context = &app;
    BookEditorProvider* held = &book;
    env.openAnnotationList = [context, held](QWidget* where) {
        if (context->bookEditorOpeners.annotationList)
            context->bookEditorOpeners.annotationList(where, *held);
    };
    if (StoryToolsService* tools = app.storyTools.get()) {
        env.storyAi = sceneStoryAiFrom(*tools);
        env.imageHooks.describer = tools;
        env.reviseForAnnotation = [tools](const QString& instruction, BookLanguage language, const QString& text) {
            return tools->reviseText(instruction, language, text);
        };
    }
    addPromptCoach(env, app, book);
    return env;
}

namespace {

/// The page's back button and its moves to neighbour scenes go through the
/// app's page host, as for every other scene page.
void wireAnnotationScenePage(AppContext* app, SceneEditorScreen* screen)
{
    QObject::connect(screen, &SceneEditorScreen::closeRequested, screen, [app, screen] {
        if (app->bookEditorOpeners.closePage)
            app->bookEditorOpeners.closePage(screen);
    });
    QObject::connect(screen, &SceneEditorScreen::replaceRequested, screen, [app, screen](SceneEditorScreen* next) {
        wireAnnotationScenePage(app, next);
        const BookEditorOpeners& o = app->bookEditorOpeners;
        if (o.replacePage) {
            o.replacePage(screen, next);
            return;
        }
        if (o.closePage)
            o.closePage(screen);
        if (o.pushPage)
            o.pushPage(next);
        else
            delete next;
    });
}

} // namespace

void installAnnotationListOpener(AppContext& context)
{
    AppContext* app = &context;
    context.bookEditorOpeners.annotationList = [app](QWidget* where, BookEditorProvider& book) {
        QPointer<QWidget> view(where);
        BookEditorProvider* held = &book;
        showAnnotationListDialog(where, book, [app, view, held](const AnnotationListTarget& target) {
            if (!view || !app->bookEditorOpeners.pushPage || !held->sceneById(target.sceneId))
                return;
            SceneEditorOpening opening;
            opening.highlightOffset = target.offset;
            auto* screen = new SceneEditorScreen(*held, target.sceneId, appSceneEditorEnv(*app, *held), opening);
            wireAnnotationScenePage(app, screen);
            app->bookEditorOpeners.pushPage(screen);
        });
    };
}
