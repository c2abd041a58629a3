#include "app/image_viewer_hooks.h"

#include "app/app_context.h"
#include "screens/image_edit/image_edit_screen.h"
#include "services/openai/story_tools_service.h"
#include "widgets/describe_image_dialog.h"
#include "widgets/image_lightbox.h"
#include "widgets/image_viewer.h"

#include <QFileInfo>

void installImageViewerHooks(AppContext& context)
{
    ImageViewerHooks& hooks = ImageViewerHooks::instance();
    hooks.showPrompt = [](QWidget* parent, const QString& prompt, const QString& style) {
        showImagePromptDialog(parent, prompt, style);
    };
    if (context.storyTools) {
        AppContext* app = &context;
        hooks.describe = [app](QWidget* parent, const QByteArray& imageBytes) {
            if (app->storyTools)
                showDescribeImageDialog(parent, *app->storyTools, imageBytes);
        };
    } else {
        hooks.describe = nullptr;
    }
    hooks.openCropEditor = [](QWidget* parent, const ImageCropEditorRequest& request) {
        ImageEditOptions options;
        options.file = request.file;
        options.baseName = QFileInfo(request.file).completeBaseName();
        options.onSave = request.onSave;
        options.saveLabel = request.saveLabel;
        options.savedMessage = request.savedMessage;
        showImageEditScreen(parent, std::move(options));
    };
}

void clearImageViewerHooks()
{
    ImageViewerHooks::instance() = {};
}
