/*
 * The tests link characters, places and elements to scenes through the scene list controller and
 * compare the context texts, the links in memory and the stored link rows. SetUp stores the
 * subjects first and opens the book last, so the tests start from an open book without links.
 * Edits return futures, and a failed write shows itself when its future is waited for, not when
 * the edit is called.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

/// A book with a protagonist, a plain character, a nameless one, a place and an element.
class BookLinksTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        const QString id = createBook();
        // The padding must not reach the context text: the first test expects "Mia (Hauptfigur):
        // ein Mädchen mit roter Mütze", and the true flag shows up there as "(Hauptfigur)".
        mia = repo.insertCharacter(id, CharacterDraft{"Mia", "  ein Mädchen mit roter Mütze ", true}).id;
        // A description of spaces counts as none, so the context shows "Ole" without a colon.
        ole = repo.insertCharacter(id, CharacterDraft{"Ole", "   "}).id;
        // No id is kept, because the tests only need this row to be left out: the known subjects
        // are four names, not five.
        repo.insertCharacter(id, CharacterDraft{"  ", "niemand"});
        wald = repo.insertEntity(id, EntityKind::place, "dunkel", "Wald").id;
        ball = repo.insertEntity(id, EntityKind::element, "", "Ball").id;
        open(id);
    }
    QString mia, ole, wald, ball;
};

TEST_F(BookLinksTest, ContextTextsOfLinkedSubjects)
{
    const QString a = sceneId(0);
    await(book->sceneList().toggleSceneRef(a, "character", mia)).waitForFinished();
    await(book->sceneList().toggleSceneRef(a, "character", ole)).waitForFinished();
    await(book->sceneList().toggleSceneRef(a, "place", wald)).waitForFinished();
    EXPECT_EQ(book->sceneList().sceneCharacterContext(a), "Mia (Hauptfigur): ein Mädchen mit roter Mütze; Ole");
    EXPECT_EQ(book->sceneList().scenePlacesContext(a), "Wald: dunkel");
    EXPECT_EQ(book->sceneList().sceneElementsContext(a), "");
    EXPECT_EQ(book->sceneList().sceneAbsentContext(a), "Ball");
    // The second scene has no links, so its absent list equals the full list of known subjects.
    EXPECT_EQ(book->sceneList().sceneAbsentContext(sceneId(1)), "Mia, Ole, Wald, Ball");
    EXPECT_EQ(book->sceneList().knownSubjectsString(), "Mia, Ole, Wald, Ball");
    EXPECT_EQ(repo.loadSceneRefs(book->project().id).size(), 3u);
}

TEST_F(BookLinksTest, TogglingTwiceLeavesNoLink)
{
    const QString a = sceneId(0);
    await(book->sceneList().toggleSceneRef(a, "element", ball)).waitForFinished();
    EXPECT_TRUE(book->sceneList().sceneIncludes(a, "element", ball));
    await(book->sceneList().toggleSceneRef(a, "element", ball)).waitForFinished();
    EXPECT_FALSE(book->sceneList().sceneHasRefs(a));
    EXPECT_TRUE(repo.loadSceneRefs(book->project().id).empty());
}

TEST_F(BookLinksTest, AFailedLinkWriteTakesTheMemoryChangeBack)
{
    // From here link writes throw; the exception stays in the returned future, which is why
    // EXPECT_THROW wraps waitForFinished and not the toggle.
    repo.failLinks = true;
    auto failed = await(book->sceneList().toggleSceneRef(sceneId(0), "character", mia));
    EXPECT_THROW(failed.waitForFinished(), RepositoryException);
    EXPECT_FALSE(book->sceneList().sceneIncludes(sceneId(0), "character", mia));
}

TEST_F(BookLinksTest, AFailedClearingBringsTheShownLinksBack)
{
    const QString a = sceneId(0);
    await(book->sceneList().toggleSceneRef(a, "character", mia)).waitForFinished();
    await(book->sceneList().toggleSceneRef(a, "place", wald)).waitForFinished();
    repo.failLinks = true;
    auto failed = await(book->sceneList().clearSceneRefs(a));
    EXPECT_THROW(failed.waitForFinished(), RepositoryException);
    // Keys have the form kind, colon, id. Both must be back, so restoring one link is not enough.
    EXPECT_EQ(book->sceneRefs(a), (QSet<QString>{"character:" + mia, "place:" + wald}));
    repo.failLinks = false;
}

TEST_F(BookLinksTest, ClearingAndLinkingDoNothingOnALockedBook)
{
    const QString a = sceneId(0);
    await(book->sceneList().toggleSceneRef(a, "character", mia)).waitForFinished();
    lock();
    await(book->sceneList().toggleSceneRef(a, "place", wald)).waitForFinished();
    await(book->sceneList().clearSceneRefs(a)).waitForFinished();
    // The two refused calls end without an exception and leave the count at 0.
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(book->sceneRefs(a), QSet<QString>{"character:" + mia});
    EXPECT_EQ(repo.loadSceneRefs(book->project().id).size(), 1u);
    // The same clearing now goes through, which shows that the lock alone had stopped it.
    await(book->saving().setLocked(false)).waitForFinished();
    await(book->sceneList().clearSceneRefs(a)).waitForFinished();
    EXPECT_FALSE(book->sceneList().sceneHasRefs(a));
    EXPECT_TRUE(repo.loadSceneRefs(book->project().id).empty());
}
