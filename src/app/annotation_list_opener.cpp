#include "app/annotation_list_opener.h"

#include "app/app_context.h"
#include "app/image_set_openers.h"
#include "app/text_tools_openers.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/layout_visibility_provider.h"
#include "screens/scene_editor/annotation_list_dialog.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/sketch/sketch_screen.h"
#include "services/proofreading/language_tool_service.h"
#include "services/openai/tts_service.h"
#include "services/openai/story_tools_service.h"
#include "widgets/ablage_image_picker.h"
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
    env.imageHooks.lightbox.cloud = app.cloud.get();
    env.imageHooks.lightbox.removeCloudImages = cloudImageRemoval(app);
    env.imageHooks.pickTrayImage = [](QWidget* where, BookEditorProvider& shown) {
        return pickAblageImageOrHint(where, shown);
    };
    env.imageHooks.sketch = [](QWidget* where, const QString& background, const QString& title) {
        return showSketchScreen(where, background, title);
    };
    env.showAccountStatus = app.bookEditorOpeners.accountStatus;
    AppContext* context = &app;
    BookEditorProvider* held = &book;
    env.openAnnotationList = [context, held](QWidget* where) {
        if (context->bookEditorOpeners.annotationList)
            context->bookEditorOpeners.annotationList(where, *held);
    };
    env.openDesigner = [context, held](QWidget* where, const QString& sceneId) {
        const BookEditorOpeners& o = context->bookEditorOpeners;
        if (o.designerAtScene)
            o.designerAtScene(where, *held, sceneId);
        else if (o.designer)
            o.designer(where, *held);
    };
    if (LanguageToolService* grammar = app.languageTool.get())
        env.checkGrammar = [grammar](const QString& language, const QString& text) {
            return grammar->check(language, text);
        };
    if (StoryToolsService* tools = app.storyTools.get()) {
        env.storyAi = sceneStoryAiFrom(*tools);
        env.imageHooks.describer = tools;
        env.imageHooks.analyzeStyle = [tools](const QByteArray& image) { return tools->analyzeStyle(image); };
        env.checkAnatomy = [tools](const QByteArray& image, const QString& characters) {
            return tools->checkAnatomy(image, characters);
        };
        env.revisionAi = sceneRevisionAiFrom(*tools);
        env.reviseForAnnotation = [tools](const QString& instruction, BookLanguage language, const QString& text) {
            return tools->reviseText(instruction, language, text);
        };
    }
    if (TtsService* tts = app.tts())
        env.narration.speak = sceneNarrationSpeakFrom(*tts);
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
