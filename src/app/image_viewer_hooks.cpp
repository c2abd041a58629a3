/*
 * Gives the image viewer the dialogs and the editor page it opens through an interface. The
 * context owns the one peers object, which installImageViewerHooks creates and
 * clearImageViewerHooks destroys; users hold plain pointers to it, so none may be used after
 * clearing.
 */
#include "app/image_viewer_hooks.h"

#include "app/app_context.h"
#include "screens/image_edit/image_edit_screen.h"
#include "services/openai/story_tools_service.h"
#include "widgets/describe_image_dialog.h"
#include "widgets/image_lightbox.h"
#include "widgets/image_viewer.h"

#include <QFileInfo>

namespace {

/// The program's prompt dialog, describe dialog and image editor page.
class AppImageViewerPeers final : public ImageViewerPeers {
public:
    // Whether describing is possible is fixed here, so the story tools must be in the context
    // before the peers are made.
    explicit AppImageViewerPeers(AppContext& app) : m_app(app), m_describes(app.storyTools != nullptr) {}

    void showPrompt(QWidget* parent, const QString& prompt, const QString& style) override
    {
        showImagePromptDialog(parent, prompt, style);
    }
    bool canDescribe() const override { return m_describes; }
    void describe(QWidget* parent, const QByteArray& imageBytes) override
    {
        // canDescribe keeps its first answer, so the tools are checked again before they are
        // dereferenced.
        if (m_app.storyTools)
            showDescribeImageDialog(parent, *m_app.storyTools, imageBytes);
    }
    void openCropEditor(QWidget* parent, const ImageCropEditorRequest& request) override
    {
        ImageEditOptions options;
        options.file = request.file;
        // Only the last suffix is dropped: "cover.v2.png" becomes "cover.v2".
        options.baseName = QFileInfo(request.file).completeBaseName();
        options.onSave = request.onSave;
        options.saveLabel = request.saveLabel;
        options.savedMessage = request.savedMessage;
        showImageEditScreen(parent, std::move(options));
    }

private:
    AppContext& m_app;
    // Describing needs the AI text tools the run started with.
    const bool m_describes;
};

} // namespace

void installImageViewerHooks(AppContext& context)
{
    context.imageViewerPeers = std::make_unique<AppImageViewerPeers>(context);
}

void clearImageViewerHooks(AppContext& context)
{
    context.imageViewerPeers.reset();
}
