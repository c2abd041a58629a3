/*
 * Opens the hide-character route through a navigator whose pages go to a recording page host, then
 * checks that the pushed widget is the expected screen for the scene. The screen's own
 * closeRequested signal must come back to that host as a close of the same widget.
 */
#include "app/subject_check_openers.h"
#include "support/recording_pages.h"

#include "app/app_context.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/hide_character/hide_character_screen.h"
#include "support/fake_image_generator.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QSignalSpy>

class SubjectCheckOpenersTest : public BookEditorFixture {
};

TEST_F(SubjectCheckOpenersTest, TheHidingPageIsPushedAndTakenAwayThroughThePageHost)
{
    openBook();
    await(book->sceneImages().setSceneImageFromBytes(sceneId(1), FakeImageGenerator::png(20, 10), QStringLiteral("paste")))
        .waitForFinished();
    AppContext context;
    installSubjectCheckOpeners(context);
    ASSERT_TRUE(context.navigator.offers<ConsistencyCheckRoute>());
    ASSERT_TRUE(context.navigator.offers<HideCharacterRoute>());
    std::unique_ptr<QWidget> page;
    int closed = 0;
    RecordingPages pages;
    context.navigator.setPages(&pages);
    pages.push = [&page](QWidget* p) { page.reset(p); };
    // Only counts the close and leaves the widget alive: push gave it to the unique_ptr, and
    // page.reset() deletes it while host and context still exist.
    pages.close = [&page, &closed](QWidget* p) {
        if (p == page.get())
            ++closed;
    };

    QWidget host;
    context.navigator.open(&host, HideCharacterRoute{book.get(), sceneId(1)});
    auto* screen = qobject_cast<HideCharacterScreen*>(page.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->sceneId(), sceneId(1));
    emit screen->closeRequested();
    EXPECT_EQ(closed, 1);
    page.reset();
}
