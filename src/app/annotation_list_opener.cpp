/*
 * Opens the book-wide annotation list and, for a chosen annotation, a scene editor page at its
 * offset. The registered route shows the list; its sceneChosen signal builds a SceneEditorScreen
 * with the environment from appSceneEditorEnv, wires its signals and pushes it on the navigator's
 * page stack. List and page work on the same open BookEditorProvider, which therefore has to
 * outlive both.
 */
#include "app/annotation_list_opener.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "app/image_set_openers.h"
#include "app/text_tools_openers.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/layout_visibility_provider.h"
#include "screens/scene_editor/annotation_list_dialog.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "services/proofreading/language_tool_service.h"
#include "services/openai/tts_service.h"
#include "services/openai/story_tools_service.h"
#include "services/settings/layout_prefs.h"

#include <QPointer>

// Collects what a scene page borrows from the app. The raw pointers stay owned by the AppContext,
// so the page must not outlive it. A service that was not built leaves its function slots unset.
SceneEditorEnv appSceneEditorEnv(AppContext& app, BookEditorProvider& /*book*/)
{
    SceneEditorEnv env;
    env.prefs = app.prefs.get();
    env.blockGuides = app.blockGuides.get();
    env.visibility = app.layoutVisibility.get();
    env.cloud = app.cloud.get();
    env.settings = app.settingsProvider.get();
    env.usage = app.aiUsage.get();
    // The notes list, the designer, the coach, the account and settings
    // screens, the tray picker and the drawing screen, over the app's routes.
    env.host = std::make_shared<SceneEditorRoutes>(app.navigator);
    // The picture hooks share the page's host, so both open screens through the same routes.
    env.imageHooks.host = env.host;
    env.imageHooks.lightbox.cloud = app.cloud.get();
    env.imageHooks.lightbox.removeCloudImages = cloudImageRemoval(app);
    // The lambdas capture the service pointer itself, not the app, so replacing the service later
    // would leave an open page with a dangling pointer.
    if (LanguageToolService* grammar = app.languageTool.get())
        env.checkGrammar = [grammar](const QString& language, const QString& text) {
            return grammar->check(language, text);
        };
    if (StoryToolsService* tools = app.storyTools.get()) {
        env.textAi = sceneTextAiFrom(*tools);
        env.imageHooks.describer = tools;
        env.imageHooks.analyzeStyle = [tools](const QByteArray& image) { return tools->analyzeStyle(image); };
        env.checkAnatomy = [tools](const QByteArray& image, const QString& characters) {
            return tools->checkAnatomy(image, characters);
        };
    }
    // The first call to tts() creates the speech service, so this runs when a page is opened, not
    // when something is read aloud.
    if (TtsService* tts = app.tts())
        env.narration.speak = sceneNarrationSpeakFrom(*tts);
    return env;
}

namespace {

/// The page's back button and its moves to neighbour scenes go through the
/// app's page host, as for every other scene page.
void wireAnnotationScenePage(AppContext* app, SceneEditorScreen* screen)
{
    // The screen is also the connection's context object, so the connection ends with it. The page
    // stack is looked up when the signal arrives, as it may be absent by then.
    QObject::connect(screen, &SceneEditorScreen::closeRequested, screen, [app, screen] {
        if (PageStack* pages = app->navigator.pages())
            pages->closePage(screen);
    });
    // The replacement is wired before it is shown, so moving from scene 1 to 2 and on to 3 keeps
    // working. If there is no page stack, nobody takes over the new screen and it is deleted here.
    QObject::connect(screen, &SceneEditorScreen::replaceRequested, screen, [app, screen](SceneEditorScreen* next) {
        wireAnnotationScenePage(app, next);
        if (PageStack* pages = app->navigator.pages())
            pages->replacePage(screen, next);
        else
            delete next;
    });
}

} // namespace

void installAnnotationListOpener(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<AnnotationListRoute>(context.navigator, [app](QWidget* where, BookEditorProvider& book) {
        // The list can outlast the view it was opened from; the QPointer turns null when that view
        // is destroyed.
        QPointer<QWidget> view(where);
        // A pointer to the book itself, so the lambda below doesn't copy the provider or refer to
        // this call's parameter.
        BookEditorProvider* held = &book;
        AnnotationListDialog* list = showAnnotationListDialog(where, book);
        QObject::connect(list, &AnnotationListDialog::sceneChosen, list, [app, view, held](const AnnotationListTarget& target) {
            PageStack* pages = app->navigator.pages();
            // Checked at the moment of choice: the view or page stack may be gone, and the scene
            // may have been removed since the list was opened.
            if (!view || !pages || !held->sceneById(target.sceneId))
                return;
            SceneEditorOpening opening;
            opening.highlightOffset = target.offset;
            auto* screen = new SceneEditorScreen(*held, target.sceneId, appSceneEditorEnv(*app, *held), opening);
            // Wired before the push, so the page's close and replace signals are handled from the
            // start.
            wireAnnotationScenePage(app, screen);
            pages->pushPage(screen);
        });
    });
}
