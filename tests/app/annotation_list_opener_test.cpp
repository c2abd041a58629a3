/*
 * Follows an annotation from the list to its place in the scene editor. The installed opener shows
 * the dialog for the route, and opening an item there pushes a page through the navigator's pages.
 * The test catches that page itself instead of letting a root view show it.
 */
#include "app/annotation_list_opener.h"
#include "support/recording_pages.h"

#include "app/app_context.h"
#include "providers/book_editor/book_editor_fixture.h"
#include "screens/scene_editor/annotation_list_dialog.h"
#include "screens/scene_editor/scene_editor_screen.h"
#include "screens/scene_editor/scene_text_pane.h"
#include "providers/book_editor/book_texts_controller.h"

#include <QApplication>
#include <QPlainTextEdit>

class AnnotationListOpenerTest : public BookEditorFixture {
};

TEST_F(AnnotationListOpenerTest, ATappedAnnotationOpensItsSceneAtItsOffset)
{
    openBook();
    book->texts().addAnnotation(sceneId(1), ProofCategory::style, QStringLiteral("kürzer"), QStringLiteral("B"), 5);
    AppContext context;
    installAnnotationListOpener(context);
    ASSERT_TRUE(context.navigator.offers<AnnotationListRoute>());
    std::unique_ptr<QWidget> page;
    RecordingPages pages;
    // The test owns the pushed page from here on and deletes it itself at the end.
    pages.push = [&page](QWidget* p) { page.reset(p); };
    context.navigator.setPages(&pages);

    QWidget host;
    host.show();
    const QString id = book->texts().annotationsFor(sceneId(1))[0].id;
    const QString scene = sceneId(1);
    context.navigator.open(&host, AnnotationListRoute{book.get()});
    auto* dialog = host.findChild<AnnotationListDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->openItem(scene, id);

    auto* screen = qobject_cast<SceneEditorScreen*>(page.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->sceneId(), sceneId(1));
    screen->resize(1200, 800);
    screen->show();
    QCoreApplication::processEvents();
    // The second round handles what the first one posted.
    QCoreApplication::processEvents();
    QPlainTextEdit* text = screen->body()->textPane()->textEdit();
    EXPECT_EQ(text->toPlainText(), "Text B");
    // In "Text B" offset 5 is the spot just before the B, the offset the annotation was given.
    EXPECT_EQ(text->textCursor().position(), 5);
    page.reset();
    QCoreApplication::processEvents();
}
