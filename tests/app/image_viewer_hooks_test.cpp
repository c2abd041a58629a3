/*
 * Checks that a RootView fills the viewer peers of its AppContext and that they offer nothing more
 * once it is gone. Each test opens real viewers on a small picture written by the fixture, hands
 * them the peers of its own context and reads the tooltips of their action buttons. The prompt
 * dialog and the crop editor are then looked up as the active modal widget. Buttons are told apart
 * by their German tooltips, so new wording there fails these tests.
 */
#include "app/app_context.h"
#include "app/root_view.h"
#include "screens/image_edit/image_edit_screen.h"
#include "services/openai/openai_client.h"
#include "services/openai/story_tools_service.h"
#include "support/temp_dir.h"
#include "utils/timer_source.h"
#include "widgets/image_cache.h"
#include "widgets/image_viewer.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

class ViewerHooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        path = dir.filePath(QStringLiteral("bild.png"));
        // A fatal failure here makes GoogleTest skip the test body, so no viewer is opened on a
        // picture that was not written.
        ASSERT_TRUE(image.save(path));
    }
    // The fixture object, and with it the temporary directory, is destroyed only after TearDown,
    // so the shared cache comes to rest while the picture still exists.
    void TearDown() override { ImageCache::instance().waitForIdle(); }

    /// A wide viewer of the picture with a prompt and the given peers, shown.
    std::unique_ptr<ImageViewerDialog> openViewer(ImageViewerPeers* peers)
    {
        ImageViewerOptions options;
        options.peers = peers;
        options.prompt = QStringLiteral("Ein Fuchs im Schnee");
        options.style = QStringLiteral("Aquarell");
        auto viewer = std::make_unique<ImageViewerDialog>(nullptr, path, options);
        viewer->resize(1000, 700);
        viewer->show();
        QCoreApplication::processEvents();
        return viewer;
    }
    // Opens a viewer of its own, copies the tooltips and destroys the viewer on return, so each
    // call shows what the peers offer at that moment.
    QStringList viewerButtons(ImageViewerPeers* peers)
    {
        QStringList out;
        // The viewer lives until its buttons are read.
        const auto viewer = openViewer(peers);
        for (QToolButton* b : viewer->actionButtons())
            out << b->toolTip();
        return out;
    }

    TestTempDir dir;
    QString path;
};

/// The modal window in front, unless it is the viewer itself; null otherwise.
QDialog* frontDialogOverTheViewer()
{
    // qobject_cast passes null through, so no modal widget at all and a modal widget that is no
    // QDialog both end as null.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dialog && !qobject_cast<ImageViewerDialog*>(dialog) ? dialog : nullptr;
}

TEST_F(ViewerHooksTest, TheAppGivesTheViewerItsPromptAndCropViews)
{
    AppContext context;
    // The viewer has a prompt in its options here and still shows no button for it: the button
    // needs the peers as well.
    ASSERT_TRUE(viewerButtons(context.imageViewerPeers.get()).filter(QStringLiteral("Prompt anzeigen")).isEmpty())
        << "nothing set before start";
    {
        // The inner scope ends the root view while the context lives on, so the checks after it
        // see what the root view leaves behind. The viewer below is declared later and is
        // therefore destroyed first.
        RootView root(context);
        ImageViewerPeers* peers = context.imageViewerPeers.get();
        const QStringList buttons = viewerButtons(peers);
        EXPECT_TRUE(buttons.contains(QStringLiteral("Prompt anzeigen")));
        EXPECT_FALSE(buttons.contains(QStringLiteral("Bildinhalt beschreiben"))) << "no text service, no describe";

        // The prompt button opens the prompt dialog.
        const auto viewer = openViewer(peers);
        // It opens without waiting for its closing: the click has returned with it in front.
        viewer->actionButtons().front()->click();
        // The click went to the first action button, so this also expects the prompt button at the
        // front of the list.
        QDialog* prompt = frontDialogOverTheViewer();
        ASSERT_NE(prompt, nullptr) << "no prompt dialog opened";
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Bild-Prompt"));
        prompt->reject();

        // The crop editor opens as the image editor page with the crop labels;
        // the call returns with the editor open.
        EXPECT_TRUE(
            showImageCropEditor(nullptr, peers, path, [](const QByteArray&) { return QtFuture::makeReadyFuture(); }));
        // Stays empty when the active modal widget is no ImageEditScreen, so the check below fails
        // for a missing editor as well as for a wrong label.
        QString saveLabel;
        if (auto* editor = qobject_cast<ImageEditScreen*>(QApplication::activeModalWidget())) {
            saveLabel = editor->saveButton()->text();
            editor->reject();
        }
        EXPECT_TRUE(saveLabel.contains(QStringLiteral("Zugeschnittenes Bild übernehmen"))) << saveLabel.toStdString();
    }
    EXPECT_FALSE(viewerButtons(context.imageViewerPeers.get()).contains(QStringLiteral("Prompt anzeigen")))
        << "gone with the root view";
    // An empty save callback will do, as the call must answer false without an editor.
    EXPECT_FALSE(showImageCropEditor(nullptr, context.imageViewerPeers.get(), path, {}));
}

TEST_F(ViewerHooksTest, WithATextServiceTheViewerOffersTheDescription)
{
    AppContext context;
    context.openAi = std::make_unique<OpenAiClient>(OpenAiClient::HttpFactory{}, QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                    TimerSource::system());
    // The service takes a reference to the client, so the client has to be made first. The first
    // test has neither and its viewer lacks this button.
    context.storyTools = std::make_unique<StoryToolsService>(*context.openAi);
    RootView root(context);
    EXPECT_TRUE(viewerButtons(context.imageViewerPeers.get()).contains(QStringLiteral("Bildinhalt beschreiben")));
}

} // namespace
