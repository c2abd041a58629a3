/*
 * Opens the image sets screen, the image clean-up and the copying of subjects for a book. The
 * routes capture the context's address and collect their dependencies on each opening, so a screen
 * sees the holders as they are then. The clean-up also gets a callback that removes files from the
 * cloud copy.
 */
#include "app/image_set_openers.h"

#include "app/app_context.h"
#include "widgets/navigation/route_registration.h"
#include "app/subject_manager_openers.h"
#include "providers/ai_usage_provider.h"
#include "providers/cloud_provider.h"
#include "providers/project_list_provider.h"
#include "providers/settings_provider.h"
#include "screens/subject_manager/style_ref_recompute.h"
#include "services/openai/story_tools_service.h"
#include "widgets/copy_subjects_dialog.h"

#include <QPointer>

std::function<QFuture<void>(const QString& bookId, const QStringList& fileNames)> cloudImageRemoval(
    AppContext& context)
{
    // The holder itself decides: without a signed-in, syncing session nothing
    // is sent and the future is ready at once.
    QPointer<CloudProvider> cloud = context.cloud.get();
    // The callback may outlive the cloud holder. The guarded pointer is then null, and the caller
    // gets a finished future. It stays with the holder found at creation, even if the context gets
    // another one.
    return [cloud](const QString& bookId, const QStringList& fileNames) {
        return cloud ? cloud->removeCloudImages(bookId, fileNames) : QtFuture::makeReadyFuture();
    };
}

ImageSetsScreen::Deps imageSetsDepsOf(AppContext& context, BookEditorProvider& book)
{
    AppContext* app = &context;
    ImageSetsScreen::Deps deps;
    // shared_from_this needs a book that is already owned by a shared pointer.
    deps.book = book.shared_from_this();
    deps.prefs = context.prefs.get();
    deps.usage = context.aiUsage.get();
    deps.describer = context.storyTools.get();
    // The view is put together when the recompute starts, with the book passed in at that moment
    // and the context's current settings and hooks.
    deps.recomputeStyleRefs = [app](QWidget* where, BookEditorProvider& shown) {
        SubjectViewContext view;
        view.book = &shown;
        view.prefs = app->prefs.get();
        view.settings = app->settingsProvider.get();
        view.hooks = subjectViewHooksOf(*app);
        return runStyleRefRecompute(where, view, app->storyTools.get());
    };
    return deps;
}

ImageCleanupScreen::Deps imageCleanupDepsOf(AppContext& context, BookEditorProvider& book)
{
    ImageCleanupScreen::Deps deps;
    deps.book = book.shared_from_this();
    deps.prefs = context.prefs.get();
    // The clean-up screen gets a function rather than the cloud holder itself, so it need not
    // check whether one exists.
    deps.removeCloudImages = cloudImageRemoval(context);
    return deps;
}

void installImageSetOpeners(AppContext& context)
{
    AppContext* app = &context;
    registerRoute<ImageSetsRoute>(context.navigator, [app](QWidget* window, BookEditorProvider& book) {
        showImageSetsScreen(window, imageSetsDepsOf(*app, book));
    });
    registerRoute<ImageCleanupRoute>(context.navigator, [app](QWidget* window, BookEditorProvider& book) {
        showImageCleanup(window, imageCleanupDepsOf(*app, book));
    });
    registerRoute<CopySubjectsRoute>(context.navigator,
                                     [app](QWidget* window, BookEditorProvider& book) -> QFuture<std::optional<int>> {
                                         // Without a shelf there is no book to copy from; the
                                         // empty optional is returned at once and no dialog opens.
                                         if (!app->projectList)
                                             return QtFuture::makeReadyFuture(std::optional<int>());
                                         return showCopySubjectsDialog(window, book, *app->projectList);
                                     });
}
