/*
 * The tests pin down which edits a locked book still accepts. A table pairs each edit with a check
 * on the stored scenes, and one loop runs the table on an unlocked and on a locked book, with a
 * new book for each case. Two further tests cover the lock switch itself and the saved text
 * versions, which can be deleted but not added while the book is locked.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_texts_controller.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <functional>

namespace {

// One row of the table: an edit, how to recognise its effect in storage, and whether it gets
// through the lock.
struct LockCase {
    const char* name;
    // Receives the id of the first scene. Edits that return nothing hand back a ready future, so
    // the loop can wait for all rows in the same way.
    std::function<QFuture<void>(BookEditorProvider&, const QString& a)> run;
    /// Whether the stored scene "A" (or the scene list) shows the change.
    std::function<bool(BookEditorProvider&, const std::vector<Scene>& stored)> changed;
    // Without the lock every edit is expected to work, so this flag matters only in the locked
    // pass.
    bool worksWhenLocked;
};

// Drops the id that insert and duplicate return, so both fit the common signature. If f fails, the
// continuation is skipped and the exception moves on to the returned future.
QFuture<void> voidOf(QFuture<QString> f)
{
    return f.then([](QString) {});
}

} // namespace

TEST_F(BookEditorFixture, LockedBookRefusesEditsExceptTheListedOnes)
{
    // The checks assume the three scenes of createBook(), the first titled "A" with the text "Text
    // A". So insert and duplicate give 4 scenes, delete gives 2, and replacing "Text" by "Satz"
    // gives "Satz A".
    const std::vector<LockCase> cases = {
        {"title", [](BookEditorProvider& b, const QString& a) { b.texts().updateSceneTitle(a, "neu"); return QtFuture::makeReadyFuture(); },
         [](auto&, const auto& s) { return s[0].title == "neu"; }, false},
        {"text", [](BookEditorProvider& b, const QString& a) { b.texts().updateSceneText(a, "neu"); return QtFuture::makeReadyFuture(); },
         [](auto&, const auto& s) { return s[0].sceneText == "neu"; }, false},
        {"idea", [](BookEditorProvider& b, const QString& a) { b.texts().updateIllustrationIdea(a, "neu"); return QtFuture::makeReadyFuture(); },
         [](auto&, const auto& s) { return s[0].illustrationIdea == "neu"; }, false},
        {"aspect", [](BookEditorProvider& b, const QString& a) { b.texts().setSceneImageAspect(a, ImageAspect::portrait); return QtFuture::makeReadyFuture(); },
         [](auto&, const auto& s) { return s[0].imageAspect == QStringLiteral("portrait"); }, true},
        {"hidden", [](BookEditorProvider& b, const QString& a) { return b.sceneList().setSceneHidden(a, true); },
         [](auto&, const auto& s) { return s[0].hidden; }, true},
        {"reviewed", [](BookEditorProvider& b, const QString& a) { return b.sceneList().setScenesReviewed({a}, true); },
         [](auto&, const auto& s) { return s[0].reviewed; }, true},
        {"altText", [](BookEditorProvider& b, const QString& a) { return b.texts().setSceneAltText(a, "Alt"); },
         [](auto&, const auto& s) { return s[0].altText == QStringLiteral("Alt"); }, false},
        {"insert", [](BookEditorProvider& b, const QString&) { return voidOf(b.sceneList().insertEmptySceneAt(0)); },
         [](auto&, const auto& s) { return s.size() == 4; }, false},
        {"duplicate", [](BookEditorProvider& b, const QString& a) { return voidOf(b.sceneList().duplicateScene(a)); },
         [](auto&, const auto& s) { return s.size() == 4; }, false},
        {"delete", [](BookEditorProvider& b, const QString& a) { return b.sceneList().deleteScene(a); },
         [](auto&, const auto& s) { return s.size() == 2; }, false},
        {"reorder", [](BookEditorProvider& b, const QString&) { return b.sceneList().reorderScenes(0, 2); },
         [](auto&, const auto& s) { return s[0].title != "A"; }, false},
        {"replace", [](BookEditorProvider& b, const QString&) { return b.texts().replaceInAllTexts("Text", "Satz", true).then([](int) {}); },
         [](auto&, const auto& s) { return s[0].sceneText == "Satz A"; }, false},
    };
    // The unlocked pass proves that each check can see its edit; without it, a check that never
    // succeeds would look like a working lock.
    for (const bool locked : {false, true}) {
        for (const LockCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (locked ? " gesperrt" : " offen"));
            // A new book per case keeps edits from adding up: a delete after an insert would leave
            // 3 scenes, not the expected 2.
            open(createBook());
            if (locked)
                await(book->saving().setLocked(true)).waitForFinished();
            await(c.run(*book, sceneId(0))).waitForFinished();
            // The title, text, idea and aspect edits return no future of their own, so pending
            // saves need this step before the repository is read.
            settle();
            // For a locked book, "hidden" gives false || true, so the change must be there;
            // "title" gives false || false, so it must not.
            const bool expected = !locked || c.worksWhenLocked;
            EXPECT_EQ(c.changed(*book, repo.loadScenes(book->project().id)), expected);
            // The provider is destroyed only after its disposal has finished.
            await(book->dispose()).waitForFinished();
            book.reset();
        }
    }
}

TEST_F(BookEditorFixture, SetLockedWritesOnlyAChange)
{
    openBook();
    // A new book is not locked, so this call changes nothing and must not notify.
    await(book->saving().setLocked(false)).waitForFinished();
    EXPECT_EQ(notifications, 0);
    await(book->saving().setLocked(true)).waitForFinished();
    EXPECT_TRUE(book->saving().isLocked());
    EXPECT_TRUE(repo.loadProject(book->project().id)->locked);
    EXPECT_EQ(notifications, 1);
}

TEST_F(BookEditorFixture, SavedTextsAreKeptOnlyOnAnOpenBookButDeletedOnALockedOne)
{
    openBook();
    const QString a = sceneId(0);
    const QString field = QStringLiteral("text");
    // Text made of spaces is not kept, even on an unlocked book; the future then holds an empty
    // optional.
    EXPECT_FALSE(await(book->texts().captureSceneTextVersion(a, field, "  ", "manuell gespeichert")).result().has_value());
    const auto kept = await(book->texts().captureSceneTextVersion(a, field, "Erster Satz", "manuell gespeichert")).result();
    ASSERT_TRUE(kept.has_value());
    const StoryVersion story = repo.addStoryVersion(book->project().id, QStringLiteral("Es war einmal"));

    await(book->saving().setLocked(true)).waitForFinished();
    // The refusal is an empty result, not an exception, and the list below still has its one entry
    // from before the lock.
    EXPECT_FALSE(await(book->texts().captureSceneTextVersion(a, field, "Zweiter Satz", "")).result().has_value());
    EXPECT_EQ(await(book->texts().loadSceneTextVersions(a, field)).result().size(), 1u);

    // Both deletions run while the lock is still set, so the empty lists at the end show that it
    // does not stop them.
    await(book->texts().deleteSceneTextVersion(kept->id)).waitForFinished();
    await(book->texts().deleteStoryVersion(story.id)).waitForFinished();
    EXPECT_TRUE(repo.loadSceneTextVersions(a, field).empty());
    EXPECT_TRUE(repo.loadStoryVersions(book->project().id).empty());
}
