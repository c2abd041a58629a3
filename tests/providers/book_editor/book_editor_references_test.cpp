/*
 * Drives the picture galleries of a character and a place through an opened book: adding,
 * promoting, deleting, reordering, filtering by image set and cancelling. The fixture and its
 * helpers write straight to storage through repo; once open(bookId) has loaded the book, the
 * changes go through book->references(). Results are then compared on both sides, in the loaded
 * book and in rows read back through repo. The epoch and notification counters show how often a
 * change was announced.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"

#include "providers/book_editor/reference_selection.h"
#include "support/fake_image_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

/// A book with the character Mia and the place Wald, galleries set up in
/// storage before the book is opened.
class ReferenceGalleryTest : public BookEditorFixture {
protected:
    // The book comes first because both inserts need its id. It is not opened here, so a test can
    // still seed its own gallery.
    void SetUp() override
    {
        bookId = createBook();
        mia = repo.insertCharacter(bookId, CharacterDraft{"Mia", "ein Mädchen", true});
        wald = repo.insertEntity(bookId, EntityKind::place, "dunkel", "Wald");
    }
    QString path(const QString& name) { return QDir(repo.imagesDirectory(bookId)).filePath(name); }
    // Bypasses the controller, so the owner's main picture is not updated; the reorder test
    // depends on that. Without a value for primary the choice is left to the repository, and
    // without a set id the picture belongs to no set.
    ReferenceImage addRef(const QString& ownerKind, const QString& ownerId, const QString& viewKind = {},
                          std::optional<bool> primary = std::nullopt,
                          const std::optional<QString>& setId = std::nullopt)
    {
        ReferenceImageOptions options;
        options.viewKind = viewKind;
        options.isPrimary = primary;
        return repo.addReferenceImageFromBytes(bookId, ownerKind, ownerId, FakeImageGenerator::png(), setId, options);
    }
    // Reads the loaded book. The lookup result is dereferenced unchecked, so the book must be open
    // and Mia must exist.
    std::optional<QString> miaMain() { return book->subjects().characterById(mia.id)->referenceImageFile; }
    // Reads the rows afresh, so a main picture changed only in memory would differ from miaMain.
    // An unknown character and one without a picture both give nullopt.
    std::optional<QString> storedMiaMain()
    {
        for (const Character& c : repo.loadCharacters(bookId))
            if (c.id == mia.id)
                return c.referenceImageFile;
        return std::nullopt;
    }
    // Only stores the set. To make it active, a test writes the returned id into the project
    // before opening the book.
    QString addSet(const QString& name)
    {
        ImageSet set;
        set.projectId = bookId;
        set.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        set.name = name;
        set.styleLabel = name;
        repo.upsertImageSet(set);
        return set.id;
    }

    QString bookId;
    Character mia;
    StoryEntity wald;
};

TEST_F(ReferenceGalleryTest, TheMainPictureFollowsAddsPromotionsAndDeletes)
{
    open(bookId);
    // Taken as a baseline because only the step matters: one add must raise the epoch by exactly
    // one.
    const int epoch = book->references().referenceEpoch();
    await(book->references().addReferenceFromBytes("character", mia.id, FakeImageGenerator::png()));
    ASSERT_EQ(book->referenceImages(mia.id).size(), 1u);
    const ReferenceImage first = book->referenceImages(mia.id).at(0);
    EXPECT_EQ(miaMain(), first.fileName);
    EXPECT_EQ(storedMiaMain(), first.fileName);
    EXPECT_EQ(book->references().referenceEpoch(), epoch + 1);
    EXPECT_EQ(notifications, 1);

    // A later picture is appended at index 1 and does not push out the main one; that takes an
    // explicit promotion.
    await(book->references().addReferenceFromBytes("character", mia.id, FakeImageGenerator::png(4, 4)));
    const ReferenceImage second = book->referenceImages(mia.id).at(1);
    EXPECT_EQ(miaMain(), first.fileName);
    await(book->references().setPrimaryReference("character", mia.id, second.id));
    EXPECT_EQ(miaMain(), second.fileName);

    // The deleted primary's place goes to the first remaining picture.
    await(book->references().deleteReference("character", book->referenceImages(mia.id).at(1)));
    EXPECT_EQ(miaMain(), first.fileName);
    EXPECT_FALSE(QFileInfo::exists(path(second.fileName)));
    // The remaining picture has moved up to index 0. Removing it must clear the main picture in
    // memory and in storage, not leave the name of a deleted file.
    await(book->references().deleteReference("character", book->referenceImages(mia.id).at(0)));
    EXPECT_EQ(miaMain(), std::nullopt);
    EXPECT_EQ(storedMiaMain(), std::nullopt);
    EXPECT_TRUE(book->referenceImages(mia.id).empty());
}

TEST_F(ReferenceGalleryTest, APlainPictureIsChosenBeforeASheetWhenNoneIsPrimary)
{
    // The sheet is stored first and neither picture is primary, so going by order alone would pick
    // the sheet. Expecting the plain one shows that the view kind decides.
    addRef("place", wald.id, "sheet", false);
    const ReferenceImage plain = addRef("place", wald.id, {}, false);
    open(bookId);
    // A third picture is not primary either: the gallery has pictures.
    await(book->references().addReferenceFromBytes("place", wald.id, FakeImageGenerator::png()));
    EXPECT_EQ(book->subjects().entityById(wald.id)->referenceImageFile, plain.fileName);
    EXPECT_EQ(repo.loadEntities(bookId, EntityKind::place).at(0).referenceImageFile, plain.fileName);
}

TEST_F(ReferenceGalleryTest, DeletingASheetRemovesTheViewsThatExist)
{
    const ReferenceImage sheet = addRef("character", mia.id, "sheet");
    // Gaps on purpose: views 1, 3 and 4 do not exist, and the deletion has to cope with that. Each
    // file is closed when f leaves scope, before the sheet is deleted.
    for (int i : {0, 2, 5}) {
        QFile f(path(refselection::sheetViewFile(sheet.fileName, i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    open(bookId);
    await(book->references().deleteReference("character", sheet));
    const QStringList left = QDir(repo.imagesDirectory(bookId)).entryList(QDir::Files);
    // The filter matches substrings, so a leftover view whose name contains the sheet's file name
    // is caught as well as the sheet itself.
    EXPECT_TRUE(left.filter(sheet.fileName).isEmpty()) << left.join(", ").toStdString();
    EXPECT_TRUE(repo.loadReferenceImages(mia.id).empty());
}

TEST_F(ReferenceGalleryTest, ReorderingReloadsTheGalleryAndKeepsTheMainPicture)
{
    const ReferenceImage a = addRef("character", mia.id);
    const ReferenceImage b = addRef("character", mia.id);
    open(bookId);
    const int epoch = book->references().referenceEpoch();
    // The ids are given in the new order, so b moves from index 1 to index 0. Both pictures must
    // survive the reload.
    await(book->references().reorderReferences(mia.id, {b.id, a.id}));
    ASSERT_EQ(book->referenceImages(mia.id).size(), 2u);
    EXPECT_EQ(book->referenceImages(mia.id).at(0).id, b.id);
    EXPECT_EQ(book->references().referenceEpoch(), epoch + 1);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(storedMiaMain(), std::nullopt); // nothing synced: a reorder alone does not choose
}

TEST_F(ReferenceGalleryTest, TheActiveSetFiltersReadsAndTakesNewPictures)
{
    const QString active = addSet("Aquarell");
    const QString other = addSet("Kohle");
    Project p = *repo.loadProject(bookId);
    p.activeImageSetId = active;
    repo.updateProject(p);
    // One picture without a set, one in the active set and one in the other. Reads through the
    // active set must give the first two, in that order.
    const ReferenceImage none = addRef("character", mia.id);
    const ReferenceImage inActive = addRef("character", mia.id, {}, std::nullopt, active);
    addRef("character", mia.id, {}, std::nullopt, other);
    open(bookId);

    const std::vector<ReferenceImage> shown = await(book->references().activeReferenceImages(mia.id)).result();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, none.id);
    EXPECT_EQ(shown[1].id, inActive.id);
    // The cache keeps every set.
    EXPECT_EQ(book->referenceImages(mia.id).size(), 3u);

    const QString source = path("quelle.png");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FakeImageGenerator::png());
    // Closing flushes the buffered bytes; f stays in scope, so without this the import could read
    // an incomplete file.
    f.close();
    await(book->references().addReferenceFromFile("character", mia.id, source));
    // The call names no set, so the id found on the newest row must have come from the project's
    // active set.
    EXPECT_EQ(repo.loadReferenceImages(mia.id).back().setId, active);
}

TEST_F(ReferenceGalleryTest, CancellingWhenNothingRunsChangesNothing)
{
    open(bookId);
    book->references().cancelRefGeneration(mia.id);
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(book->references().isGeneratingRef(mia.id));
    EXPECT_FALSE(book->references().isGeneratingSheet(mia.id));
}
