/*
 * Checks the characters, places and elements of a book: adding, changing, copying and deleting
 * them, the scenes that refer to them, and the links that choose which of them a cover describes.
 * The fixture stores the subjects first and then opens the book, and the tests compare the
 * controller's lists with the repository. Subject changes go through even when the book is locked,
 * while cover links do not. A failed write must leave the lists in memory as they were.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include <QFileInfo>

/// A book with one character and one place, opened and locked: subject
/// changes must still be written.
class BookSubjectsTest : public BookEditorFixture {
protected:
    void SetUp() override
    {
        bookId = createBook();
        mia = repo.insertCharacter(bookId, CharacterDraft{"Mia", "ein Mädchen", true});
        wald = repo.insertEntity(bookId, EntityKind::place, "dunkel", "Wald");
        ball = repo.insertEntity(bookId, EntityKind::element, "rund", "Ball");
        // Scene A has a blank picture name, C a picture.
        std::vector<Scene> scenes = repo.loadScenes(bookId);
        // A blank name and a real one let the tests tell "has a picture" from "has some text in
        // the column". No file is created for "bild.png"; the name alone counts.
        scenes[0].imageFile = QStringLiteral("  ");
        scenes[2].imageFile = QStringLiteral("bild.png");
        repo.updateScene(scenes[0]);
        repo.updateScene(scenes[2]);
        open(bookId);
    }
    QStringList storedCharacterNames()
    {
        QStringList out;
        for (const Character& c : repo.loadCharacters(bookId))
            out << c.name;
        return out;
    }
    QString bookId;
    // Snapshots from the time of insertion. They do not follow later changes, and several tests
    // hand them to the controller in that older state.
    Character mia;
    StoryEntity wald, ball;
};

TEST_F(BookSubjectsTest, SubjectChangesAreWrittenOnALockedBook)
{
    lock();
    // The draft asks for the protagonist flag, which Mia already holds.
    await(book->subjects().addCharacter(CharacterDraft{"Ole", "ein Junge", true}));
    await(book->subjects().updateCharacterInfo(mia, QStringLiteral("mit roter Mütze"), QStringLiteral("Mia Maus")));
    // The snapshot still has the old name and description although Mia was just renamed. The copy
    // is made from what is passed in, hence "Mia (Kopie)" with "ein Mädchen" and not "Mia Maus
    // (Kopie)".
    const QString copyId = await(book->subjects().duplicateCharacter(mia)).result();
    await(book->subjects().addEntity(EntityKind::element, QStringLiteral("blau"), QStringLiteral("Boot")));
    await(book->subjects().updateEntityInfo(wald, QStringLiteral("hell"), {.name = QStringLiteral("Lichtung")}));
    await(book->subjects().deleteEntity(ball));

    EXPECT_EQ(storedCharacterNames(), (QStringList{"Mia Maus", "Ole", "Mia (Kopie)"}));
    QStringList names;
    for (const Character& c : book->characters())
        names << c.name;
    EXPECT_EQ(names, storedCharacterNames());
    // A character added to a book with characters never takes the protagonist flag.
    EXPECT_FALSE(book->characters().at(1).isProtagonist);
    EXPECT_EQ(book->subjects().characterById(copyId)->description, QStringLiteral("ein Mädchen"));
    EXPECT_EQ(book->subjects().characterById(mia.id)->description, QStringLiteral("mit roter Mütze"));
    EXPECT_EQ(book->subjects().subjectName(QStringLiteral("place"), wald.id), QStringLiteral("Lichtung"));
    EXPECT_EQ(repo.loadEntities(bookId, EntityKind::place).at(0).description, QStringLiteral("hell"));
    EXPECT_FALSE(book->subjects().entityById(ball.id));
    EXPECT_TRUE(repo.loadEntities(bookId, EntityKind::element).at(0).name == QStringLiteral("Boot"));
    // Six changes give six notifications, one for each.
    EXPECT_EQ(notifications, 6);

    // The flag moves: setting it on Ole takes it from Mia, so there are not two protagonists.
    await(book->subjects().setProtagonist(book->characters().at(1).id));
    EXPECT_FALSE(book->characters().at(0).isProtagonist);
    EXPECT_TRUE(book->characters().at(1).isProtagonist);
    await(book->subjects().deleteCharacter(*book->subjects().characterById(copyId)));
    EXPECT_EQ(storedCharacterNames(), (QStringList{"Mia Maus", "Ole"}));
    EXPECT_EQ(book->characters().size(), 2u);
}

TEST_F(BookSubjectsTest, AFailedSubjectWriteLeavesTheListsAlone)
{
    // The row is deleted behind the controller's back, so the open book still lists Mia when the
    // update is tried.
    repo.deleteCharacter(mia);
    // Saving a row that is gone fails in storage; memory keeps the old row.
    const QFuture<void> done = await(book->subjects().updateCharacterInfo(mia, QStringLiteral("neu")));
    // The await only waits; the error has to be read from the future. Memory may change only after
    // storage has accepted the write, which is why the old description is still there.
    EXPECT_TRUE(bookeditor::failureOf(done));
    EXPECT_EQ(book->subjects().characterById(mia.id)->description, QStringLiteral("ein Mädchen"));
}

TEST_F(BookSubjectsTest, DuplicateCopiesReferencesAndKeepsTheSecondAsPrimary)
{
    repo.addReferenceImageFromBytes(bookId, QStringLiteral("place"), wald.id, QByteArray("eins"), std::nullopt);
    const ReferenceImage second =
        repo.addReferenceImageFromBytes(bookId, QStringLiteral("place"), wald.id, QByteArray("zwei"), std::nullopt);
    const ReferenceImage gone =
        repo.addReferenceImageFromBytes(bookId, QStringLiteral("place"), wald.id, QByteArray("drei"), std::nullopt);
    // The second picture is made primary so that the copy cannot pass by simply taking the first
    // one.
    repo.setPrimaryReferenceImage(wald.id, second.id);
    // Only the file goes, the row stays. A reference without a file cannot be copied, so three
    // rows lead to two copies.
    ASSERT_TRUE(QFile::remove(*book->fileForName(gone.fileName)));

    // The snapshot of the place is older than its references, so they have to be found in storage
    // and not in the passed object.
    const QString copyId = await(book->subjects().duplicateEntity(wald)).result();

    const std::vector<ReferenceImage> copies = repo.loadReferenceImages(copyId);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_FALSE(copies[0].isPrimary);
    EXPECT_TRUE(copies[1].isPrimary);
    const std::optional<StoryEntity> copy = book->subjects().entityById(copyId);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, QStringLiteral("Wald (Kopie)"));
    // Shown at once with its main picture, without reopening the book.
    EXPECT_EQ(copy->referenceImageFile, copies[1].fileName);
    // The copy is shown with its own picture file, not with that of the original, and stands at
    // the end of the places.
    EXPECT_EQ(book->subjects().entityImage(*copy), book->fileForName(copies[1].fileName));
    EXPECT_EQ(book->subjects().entitiesOf(EntityKind::place).back().id, copyId);
}

TEST_F(BookSubjectsTest, DuplicateWithoutFilesHasNoMainPicture)
{
    // Only the snapshot is changed, not the stored row. An empty name stays empty instead of
    // becoming a bare "(Kopie)", and the picture name is not carried over, as there is no
    // reference behind it.
    mia.name.clear();
    mia.referenceImageFile = QStringLiteral("fehlt.png");
    const QString copyId = await(book->subjects().duplicateCharacter(mia)).result();
    const std::optional<Character> copy = book->subjects().characterById(copyId);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, QString());
    EXPECT_FALSE(copy->referenceImageFile);
    EXPECT_TRUE(repo.loadReferenceImages(copyId).empty());
}

TEST_F(BookSubjectsTest, ScenesOfASubject)
{
    await(book->sceneList().toggleSceneRef(sceneId(0), QStringLiteral("character"), mia.id));
    await(book->sceneList().toggleSceneRef(sceneId(2), QStringLiteral("character"), mia.id));
    // Scenes are given as page numbers counted from 1, so the indexes 0 and 2 become 1 and 3.
    EXPECT_EQ(book->subjects().scenesIncludingSubject(QStringLiteral("character"), mia.id), (QList<int>{1, 3}));
    // Only scenes with a picture are redrawn; a blank name is no picture.
    const std::vector<Scene> using_ = book->subjects().scenesUsingSubject(QStringLiteral("character"), mia.id);
    ASSERT_EQ(using_.size(), 1u);
    EXPECT_EQ(using_[0].id, sceneId(2));
    // Places and elements are looked up together by id, so asking for the ball as a place still
    // finds it. Characters are kept apart, so the id of a place gives no name there.
    EXPECT_EQ(book->subjects().subjectName(QStringLiteral("place"), ball.id), QStringLiteral("Ball"));
    EXPECT_EQ(book->subjects().subjectName(QStringLiteral("character"), wald.id), QString());
}

TEST_F(BookSubjectsTest, CoverLinksLimitTheContextTexts)
{
    // Without links a cover describes all subjects, and the protagonist is marked as such.
    EXPECT_EQ(book->subjects().assetCharacterContext(QStringLiteral("cover")), QStringLiteral("Mia (Hauptfigur): ein Mädchen"));
    await(book->subjects().toggleAssetRef(QStringLiteral("cover"), QStringLiteral("place"), wald.id));
    // One link is enough to switch to linked subjects only. With just the place linked, the
    // character and element texts become empty.
    EXPECT_EQ(book->subjects().assetCharacterContext(QStringLiteral("cover")), QString());
    EXPECT_EQ(book->subjects().assetElementsContext(QStringLiteral("cover")), QString());
    EXPECT_EQ(book->subjects().assetPlacesContext(QStringLiteral("cover")), QStringLiteral("Wald: dunkel"));
    // Links are stored as a JSON list of kind and id joined by a colon.
    EXPECT_EQ(repo.loadProject(bookId)->coverRefs, QStringLiteral("[\"place:%1\"]").arg(wald.id));
    // The back cover keeps its own links.
    EXPECT_EQ(book->subjects().assetElementsContext(QStringLiteral("back")), QStringLiteral("Ball: rund"));
}

TEST_F(BookSubjectsTest, AFailedCoverLinkWriteKeepsTheShownLinks)
{
    await(book->subjects().toggleAssetRef(QStringLiteral("back"), QStringLiteral("element"), ball.id));
    // One link exists already, so the comparison below would notice both an added link and a
    // cleared set.
    const QSet<QString> before = book->subjects().assetRefs(QStringLiteral("back"));
    // With the project row gone, the next link cannot be saved. The toggled link must not stay
    // visible after that.
    repo.deleteProject(bookId);
    const QFuture<void> done = await(book->subjects().toggleAssetRef(QStringLiteral("back"), QStringLiteral("place"), wald.id));
    EXPECT_TRUE(bookeditor::failureOf(done));
    EXPECT_EQ(book->subjects().assetRefs(QStringLiteral("back")), before);
}

// Here the lock does apply, unlike for the subjects themselves: nothing is shown, stored or
// notified, and the call ends quietly.
TEST_F(BookSubjectsTest, CoverLinksDoNothingOnALockedBook)
{
    lock();
    await(book->subjects().toggleAssetRef(QStringLiteral("cover"), QStringLiteral("place"), wald.id));
    EXPECT_TRUE(book->subjects().assetRefs(QStringLiteral("cover")).isEmpty());
    EXPECT_EQ(repo.loadProject(bookId)->coverRefs, QString());
    EXPECT_EQ(notifications, 0);
}
