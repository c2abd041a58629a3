/*
 * Drives the annotation hint through a real scene list: annotations go in through the book's texts
 * controller, and the tests read back the hint's visibility, label and button effects. The
 * fixture's cloud object supplies the session role, and the registered route only counts openings,
 * so no annotation page is built. The book has to be open before the list is made, because the
 * list is constructed from it.
 */
#include "screens/book_editor/annotation_hint.h"

#include "providers/book_editor/book_editor_fixture.h"
#include "providers/cloud_provider.h"
#include "screens/book_editor/scene_list_view.h"
#include "providers/book_editor/book_texts_controller.h"
#include "widgets/navigation/route_registration.h"

#include <QLabel>
#include <QToolButton>

class AnnotationHintTest : public BookEditorFixture {
protected:
    std::unique_ptr<SceneListView> makeList()
    {
        SceneListEnv env;
        env.cloud = &cloud;
        registerRoute<AnnotationListRoute>(env.navigator, [this](QWidget*, BookEditorProvider&) { ++opened; });
        auto list = std::make_unique<SceneListView>(*book, env);
        list->resize(500, 700);
        list->show();
        // Delivers the show and layout events, so the visibility checks see a settled list.
        QCoreApplication::processEvents();
        return list;
    }
    // Lives in the fixture because the list's environment gets only its address; it has to outlast
    // the list.
    CloudProvider cloud;
    int opened = 0;
};

TEST_F(AnnotationHintTest, CountsTheBooksOpenAnnotationsUntilDismissed)
{
    openBook();
    auto list = makeList();
    AnnotationHint* hint = list->annotationHint();
    EXPECT_FALSE(hint->isVisibleTo(list.get())) << "no open annotation, no hint";
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("a"), QString(), -1);
    book->texts().addAnnotation(sceneId(2), ProofCategory::style, QStringLiteral("b"), QString(), -1);
    book->texts().addAnnotation(sceneId(2), ProofCategory::style, QStringLiteral("c"), QString(), -1);
    // Of the three annotations one becomes done, so 3 - 1 = 2 are left for the label.
    book->texts().updateAnnotation(sceneId(2), book->texts().annotationsFor(sceneId(2))[0].id, std::nullopt, std::nullopt,
                           AnnotationStatus::done);
    ASSERT_TRUE(hint->isVisibleTo(list.get()));
    EXPECT_EQ(hint->textLabel()->text(), QStringLiteral("2 offene Lektorat-Anmerkung(en) in diesem Buch."));
    hint->showButton()->click();
    EXPECT_EQ(opened, 1);
    list->setSearchText(QStringLiteral("Text"));
    EXPECT_FALSE(hint->isVisibleTo(list.get())) << "a filtered list has no header";
    list->setSearchText(QString());
    EXPECT_TRUE(hint->isVisibleTo(list.get()));
    hint->closeButton()->click();
    // Another open annotation would count again, but after the close button it must not bring the
    // hint back.
    book->texts().addAnnotation(sceneId(1), ProofCategory::style, QStringLiteral("d"), QString(), -1);
    EXPECT_FALSE(hint->isVisibleTo(list.get())) << "dismissed for this visit";
}

TEST_F(AnnotationHintTest, AReviewerSessionSeesNoHint)
{
    openBook();
    UserProfile profile;
    profile.role = UserRole::lektorat;
    cloud.setSignedIn(AuthUser{QStringLiteral("u1"), {}}, profile);
    book->texts().addAnnotation(sceneId(0), ProofCategory::style, QStringLiteral("a"), QString(), -1);
    auto list = makeList();
    EXPECT_FALSE(list->annotationHint()->isVisibleTo(list.get()));
}
