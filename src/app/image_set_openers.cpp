#include "app/image_set_openers.h"

#include "app/app_context.h"
#include "providers/ai_usage_provider.h"
#include "providers/project_list_provider.h"
#include "screens/cleanup/image_cleanup_screen.h"
#include "screens/image_sets/image_sets_screen.h"
#include "services/openai/story_tools_service.h"
#include "widgets/copy_subjects_dialog.h"


void installImageSetOpeners(AppContext& context)
{
    AppContext* app = &context;
    context.bookEditorOpeners.imageSets = [app](QWidget* window, BookEditorProvider& book) {
        ImageSetsScreen::Deps deps;
        deps.book = book.shared_from_this();
        deps.prefs = app->prefs.get();
        deps.usage = app->aiUsage.get();
        deps.describer = app->storyTools.get();
        showImageSetsScreen(window, std::move(deps));
    };
    context.bookEditorOpeners.imageCleanup = [app](QWidget* window, BookEditorProvider& book) {
        ImageCleanupScreen::Deps deps;
        deps.book = book.shared_from_this();
        deps.prefs = app->prefs.get();
        // removeCloudImages stays empty: the app has no cloud storage client
        // yet, and until the sign-in exists nobody has files there.
        showImageCleanup(window, std::move(deps));
    };
    context.bookEditorOpeners.copySubjects = [app](QWidget* window, BookEditorProvider& book) -> std::optional<int> {
        if (!app->projectList)
            return std::nullopt;
        return showCopySubjectsDialog(window, book, *app->projectList);
    };
}
