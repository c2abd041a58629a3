/*
 * Drives the scene list of an open book through reordering, inserting, duplicating, deleting,
 * restoring and hiding. Most tests compare the editor's scenes in memory with the rows in the
 * repository and count the notifications in between. Rows written straight to the repository are
 * picked up by disposing the editor and opening the book again. Pictures are followed down to
 * their files, since a copied or restored scene must not name a file it does not have.
 */
#include "book_editor_fixture.h"

#include "utils/storage_paths.h"
#include "providers/book_editor/book_scene_list_controller.h"

TEST_F(BookEditorFixture, ReorderShowsTheNewOrderBeforeItIsStored)
{
    openBook();
    // The future is kept and not awaited yet, so the next checks see the state right after the
    // call; the stored order is read only after the wait.
    auto moving = book->sceneList().reorderScenes(0, 2);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(titles(), (QStringList{"B", "C", "A"}));
    // The indices are renumbered along with the move: A went from position 0 to 2 and carries
    // sortIndex 2.
    EXPECT_EQ(book->scenes()[2].sortIndex, 2);
    await(moving).waitForFinished();
    EXPECT_EQ(storedTitles(), (QStringList{"B", "C", "A"}));
}

TEST_F(BookEditorFixture, ReorderClampsTheTargetAndIgnoresABadSource)
{
    openBook();
    // Target 9 is cut to the last position, 2, where C already stands, so the order stays.
    await(book->sceneList().reorderScenes(2, 9)).waitForFinished();
    EXPECT_EQ(titles(), (QStringList{"A", "B", "C"}));
    notifications = 0;
    // With three scenes the valid sources are 0 to 2. Source 3 is dropped without a notification
    // rather than clamped like a target.
    await(book->sceneList().reorderScenes(3, 0)).waitForFinished();
    EXPECT_EQ(notifications, 0);
}

TEST_F(BookEditorFixture, InsertClampsThePosition)
{
    openBook();
    // -3 ends up at the front and 1000 at the end, giving five scenes with an untitled one on
    // either side.
    await(book->sceneList().insertEmptySceneAt(-3)).waitForFinished();
    await(book->sceneList().insertEmptySceneAt(1000)).waitForFinished();
    EXPECT_EQ(titles(), (QStringList{"", "A", "B", "C", ""}));
    EXPECT_EQ(storedTitles(), titles());
}

TEST_F(BookEditorFixture, DuplicateCopiesLinksAndImportsTheImageAsANewVersion)
{
    openBook();
    const QString a = sceneId(0);
    const Character hero = repo.insertCharacter(book->project().id, CharacterDraft{QStringLiteral("Mia")});
    repo.addSceneRef(book->project().id, a, QStringLiteral("character"), hero.id);
    // The bytes are no decodable picture; storing and copying them has to work without decoding.
    const ImageVersion picture = repo.addImageVersion(book->project().id, a, QByteArray("\x89PNG bild"), "generate");
    Scene withImage = stored(a);
    withImage.imageFile = picture.fileName;
    repo.updateScene(withImage);
    // The link and the picture were written past the open editor, so it is closed and opened again
    // to load them before duplicating.
    await(book->dispose()).waitForFinished();
    open(book->project().id);

    const QString copy = await(book->sceneList().duplicateScene(a)).result();
    EXPECT_EQ(titles(), (QStringList{"A", "A (Kopie)", "B", "C"}));
    const Scene copied = stored(copy);
    ASSERT_TRUE(copied.imageFile.has_value());
    // The copy needs a file name of its own, otherwise both scenes would depend on one file.
    EXPECT_NE(*copied.imageFile, picture.fileName);
    const auto versions = repo.loadImageVersions(copy);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].source, "import");
    EXPECT_EQ(book->sceneRefs(copy), QSet<QString>{"character:" + hero.id});
    // One link for the original and one for the copy.
    EXPECT_EQ(repo.loadSceneRefs(book->project().id).size(), 2u);
}

TEST_F(BookEditorFixture, RestoredSceneGetsItsPictureBack)
{
    // The kept copy lives in the application's cache, in a folder named by this process.
    const QString cache = temp.filePath(QStringLiteral("cache/undo-copies"));
    StoragePaths::setUndoCopiesRoot(cache);
    // The root is a process-wide setting. The destructor resets it even when a failed ASSERT
    // leaves the test early, so later tests don't inherit this folder.
    struct ResetRoot {
        ~ResetRoot() { StoragePaths::setUndoCopiesRoot({}); }
    } reset;
    openBook();
    const QString b = sceneId(1);
    const ImageVersion picture = repo.addImageVersion(book->project().id, b, QByteArray("\x89PNG bild"), "generate");
    Scene withImage = stored(b);
    withImage.imageFile = picture.fileName;
    repo.updateScene(withImage);
    await(book->dispose()).waitForFinished();
    open(book->project().id);

    // A copy by value, because the scene leaves the editor's list with the deletion and
    // restoreScene needs its data afterwards.
    const Scene deleted = *book->sceneById(b);
    await(book->sceneList().deleteScene(b)).waitForFinished();
    EXPECT_EQ(titles(), (QStringList{"A", "C"}));
    // The file has left the book's folder, so the picture can only come back from the kept copy
    // checked below.
    EXPECT_FALSE(QFile::exists(*book->fileForName(picture.fileName)));
    const QStringList folders = QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(folders.first().startsWith(QString::number(QCoreApplication::applicationPid()) + '-'));
    EXPECT_EQ(QDir(cache + '/' + folders.first()).entryList(QDir::Files).size(), 1);
    await(book->sceneList().restoreScene(deleted, 1)).waitForFinished();
    EXPECT_EQ(titles(), (QStringList{"A", "B", "C"}));
    const Scene restored = book->scenes()[1];
    ASSERT_TRUE(restored.imageFile.has_value());
    EXPECT_TRUE(book->sceneImage(restored).has_value());
}

TEST_F(BookEditorFixture, BulkHideNotifiesOnceAndOnlyForAChange)
{
    openBook();
    // The unknown id is skipped without spoiling the call: two of three scenes become hidden, one
    // stays in the book, and there is a single notification.
    await(book->sceneList().setScenesHidden({sceneId(0), QStringLiteral("unbekannt"), sceneId(2)}, true)).waitForFinished();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(book->hiddenSceneCount(), 2);
    EXPECT_EQ(book->bookScenes().size(), 1u);
    // Both scenes are hidden already, so the count of notifications stays at 1.
    await(book->sceneList().setScenesHidden({sceneId(0), sceneId(2)}, true)).waitForFinished();
    EXPECT_EQ(notifications, 1);
}

TEST_F(BookEditorFixture, RestoredSceneWithoutAKeptPictureNamesNoFile)
{
    openBook();
    const QString b = sceneId(1);
    Scene deleted = *book->sceneById(b);
    await(book->sceneList().deleteScene(b)).waitForFinished();
    // A picture the scene never had on disk cannot come back.
    deleted.imageFile = QStringLiteral("weg.png");
    await(book->sceneList().restoreScene(deleted, 1)).waitForFinished();
    ASSERT_EQ(book->scenes().size(), 3u);
    const Scene restored = book->scenes()[1];
    EXPECT_EQ(restored.title, deleted.title);
    EXPECT_FALSE(restored.imageFile.has_value());
    // The stored row is checked as well, so the dead name cannot return when the book is next
    // loaded.
    EXPECT_FALSE(stored(restored.id).imageFile.has_value());
}
