/*
 * The tests check what page settings store and when they write at all, using the repository's list
 * of writes and the notification count as evidence. They cover single scenes, the calls that
 * change all scenes at once, and the lock, which stops both kinds.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_page_settings_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

TEST_F(BookEditorFixture, ALayoutEqualToTheStoredOneWritesNothingASoundAlwaysWrites)
{
    openBook();
    const QString a = sceneId(0);
    // A new scene already has this layout, so the call finds nothing to change.
    await(book->pageSettings().setSceneLayout(a, SceneLayout::imageTopTextBottom)).waitForFinished();
    EXPECT_TRUE(repo.writes().empty());
    // The scene has no sound yet, and still this counts as a write: two calls, two entries.
    // SceneSound::none is stored as an empty value, not as text.
    await(book->pageSettings().setSceneSound(a, SceneSound::none)).waitForFinished();
    await(book->pageSettings().setSceneSound(a, SceneSound::chime)).waitForFinished();
    EXPECT_EQ(repo.writes().size(), 2u);
    EXPECT_EQ(stored(a).soundEffect, QStringLiteral("chime"));
    await(book->pageSettings().setSceneSound(a, SceneSound::none)).waitForFinished();
    EXPECT_EQ(stored(a).soundEffect, std::nullopt);
}

TEST_F(BookEditorFixture, FindGameIsStoredOnlyWhenComplete)
{
    openBook();
    const QString a = sceneId(0);
    // The label is trimmed, and a radius left out becomes 0.12.
    await(book->pageSettings().setSceneFindGame(a, "  Maus ", 0.3, 0.4, std::nullopt)).waitForFinished();
    Scene s = stored(a);
    EXPECT_EQ(s.findLabel, "Maus");
    EXPECT_EQ(s.findRadius, 0.12);
    // With y missing the game is incomplete, so the label, x and radius given here are dropped
    // too, and the game stored before is cleared.
    await(book->pageSettings().setSceneFindGame(a, "Maus", 0.3, std::nullopt, 0.2)).waitForFinished();
    s = stored(a);
    EXPECT_EQ(s.findLabel, "");
    EXPECT_EQ(s.findX, std::nullopt);
    EXPECT_EQ(s.findRadius, std::nullopt);
}

TEST_F(BookEditorFixture, ApplyToAllReachesHiddenScenesAndNotifiesOnce)
{
    openBook();
    await(book->sceneList().setSceneHidden(sceneId(1), true)).waitForFinished();
    // Starts the count anew, so that hiding the scene does not count towards the single
    // notification expected below.
    notifications = 0;
    await(book->pageSettings().setAllSceneParticles(SceneParticle::snow)).waitForFinished();
    EXPECT_EQ(notifications, 1);
    for (const Scene& s : repo.loadScenes(book->project().id))
        EXPECT_EQ(s.particleEffect, QStringLiteral("snow"));
    // Scenes that already have the layout cause no new write, yet the call still notifies, which
    // brings the count to 2.
    const size_t writes = repo.writes().size();
    await(book->pageSettings().setAllSceneLayouts(SceneLayout::imageTopTextBottom)).waitForFinished();
    EXPECT_EQ(repo.writes().size(), writes);
    EXPECT_EQ(notifications, 2);
}

TEST_F(BookEditorFixture, PageSettingsKeepATypedTitleAndToggleTwiceRestores)
{
    openBook();
    const QString a = sceneId(0);
    // The title is typed but not waited for. The page settings that follow must not store the
    // scene with its old title.
    book->texts().updateSceneTitle(a, "getippt");
    await(book->pageSettings().setScenePageType(a, ScenePageType::chapter)).waitForFinished();
    await(book->pageSettings().toggleSceneBlankAfter(a)).waitForFinished();
    await(book->pageSettings().toggleSceneBlankAfter(a)).waitForFinished();
    settle();
    const Scene s = stored(a);
    EXPECT_EQ(s.title, "getippt");
    EXPECT_EQ(s.pageType, "chapter");
    EXPECT_FALSE(s.blankAfter);
}

TEST_F(BookEditorFixture, PageSettingsDoNothingOnALockedBook)
{
    openBook();
    lock();
    await(book->pageSettings().setScenePageType(sceneId(0), ScenePageType::chapter)).waitForFinished();
    await(book->pageSettings().setAllSceneSounds(SceneSound::pop)).waitForFinished();
    await(book->pageSettings().toggleSceneBlankBefore(sceneId(0))).waitForFinished();
    EXPECT_TRUE(repo.writes().empty());
    EXPECT_EQ(notifications, 0);
}
