/*
 * Checks how a book keeps its style reference pictures, which are stored in a list column and an
 * older single column of the project and copied to the active image set. Most tests write the two
 * columns, open the book, change the references through the controller, and then compare the names
 * in memory with the stored row. Generated pictures come from a fake generator that can hold, fail
 * and record requests, so overlapping and failing runs can be staged. A test peer reaches the
 * batch state and the adoption of a first picture.
 */
#include "book_editor_fixture.h"
#include "book_editor_test_peer.h"

#include "support/fake_image_generator.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_saving_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QFile>
#include <QFileInfo>

namespace {

class StyleRefTest : public BookEditorFixture {
protected:
    // The fake has to be in place before open(), which the tests call later, so that the book
    // works with it.
    StyleRefTest() { imageGenerator = &fake; }

    QString bookId;
    // Creates a new book on each call and points bookId at it. The columns are written before
    // opening, so the book reads them as it would read existing data.
    void openWithColumns(std::optional<QString> list, std::optional<QString> single)
    {
        bookId = createBook();
        Project p = *repo.loadProject(bookId);
        p.styleReferenceFiles = std::move(list);
        p.styleReferenceFile = std::move(single);
        repo.updateProject(p);
        open(bookId);
    }
    /// A picture file in the book's folder.
    void putFile(const QString& name)
    {
        QFile f(QDir(repo.imagesDirectory(bookId)).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(FakeImageGenerator::png());
    }
    // Reads the row again from the repository, so a check on it covers what was written and not
    // what the open book remembers.
    Project storedBook() { return *repo.loadProject(bookId); }

    FakeImageGenerator fake;
};

// A list that is null, blank or broken JSON gives way to the single column. A valid empty list
// does not: "[]" means no references, even with "alt.png" in the single column. Entries that are
// not strings are skipped, so 3 and null drop out and "a.png" and "b.png" remain.
TEST_F(StyleRefTest, ListColumnElseSingleColumn)
{
    struct Case {
        std::optional<QString> list;
        std::optional<QString> single;
        QStringList names;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("alt.png"), {"alt.png"}},
        {QStringLiteral("  "), QStringLiteral("alt.png"), {"alt.png"}},
        {QStringLiteral("kaputt["), QStringLiteral("alt.png"), {"alt.png"}},
        {QStringLiteral("{\"a\":1}"), std::nullopt, {}},
        {QStringLiteral("[]"), QStringLiteral("alt.png"), {}},
        {QStringLiteral("[\"a.png\", 3, \"b.png\", null]"), std::nullopt, {"a.png", "b.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.value_or("none").toStdString());
        // The book of the previous case is disposed of before the next one is opened; in the first
        // round there is none yet.
        if (book)
            await(book->dispose());
        openWithColumns(c.list, c.single);
        EXPECT_EQ(book->references().styleReferenceFileNames(), c.names);
    }
}

// The first toggle takes "alt.png" over from the single column before adding "neu.png", so the old
// reference is not lost. The single column follows the first name of the list: it stays "alt.png",
// then becomes "neu.png" once "alt.png" is toggled off.
TEST_F(StyleRefTest, ToggleOnALegacyBookWritesBothColumns)
{
    openWithColumns(std::nullopt, QStringLiteral("alt.png"));
    await(book->references().toggleStyleReference(QStringLiteral("neu.png"))).waitForFinished();
    EXPECT_EQ(storedBook().styleReferenceFiles, QStringLiteral("[\"alt.png\",\"neu.png\"]"));
    EXPECT_EQ(storedBook().styleReferenceFile, QStringLiteral("alt.png"));
    await(book->references().toggleStyleReference(QStringLiteral("alt.png"))).waitForFinished();
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{"neu.png"});
    EXPECT_EQ(storedBook().styleReferenceFile, QStringLiteral("neu.png"));
}

TEST_F(StyleRefTest, RemovingTheLastClearsBothColumnsAndTheActiveSet)
{
    openWithColumns(QStringLiteral("[\"a.png\"]"), QStringLiteral("a.png"));
    const std::optional<ImageSet> variant =
        await(book->sets().createImageSet(ColorMode::color, "Aquarell", "aquarell", "")).result();
    ASSERT_TRUE(variant);
    // The variant must be active before the removal, because the change is written to the active
    // set as well as to the project.
    await(book->sets().switchImageSet(variant->id)).waitForFinished();
    await(book->references().removeStyleReference(QStringLiteral("a.png"))).waitForFinished();
    // Both project columns go back to null and not to an encoded empty list.
    EXPECT_EQ(storedBook().styleReferenceFiles, std::nullopt);
    EXPECT_EQ(storedBook().styleReferenceFile, std::nullopt);
    for (const ImageSet& set : repo.loadImageSets(bookId)) {
        if (set.id == variant->id) {
            EXPECT_EQ(set.styleRefFiles, "");
        }
    }
    // The stored set was checked above; this is the copy held by the open book.
    EXPECT_EQ(book->sets().activeImageSet()->styleRefFiles, "");

    // Removing a name that is not listed stores nothing and notifies nobody.
    notifications = 0;
    await(book->references().removeStyleReference(QStringLiteral("fremd.png"))).waitForFinished();
    EXPECT_EQ(notifications, 0);
}

TEST_F(StyleRefTest, SwitchedOffReferenceIsNotSentAndRemovalClearsTheMark)
{
    openWithColumns(QStringLiteral("[\"a.png\",\"fehlt.png\"]"), QStringLiteral("a.png"));
    putFile("a.png");
    // The file was written after the book was opened, so its name is evicted before the pictures
    // are read.
    book->evict("a.png");
    EXPECT_EQ(book->references().styleReferenceImages().size(), 1); // a missing file is left out
    EXPECT_TRUE(book->references().hasStyleReference());
    // Switching off keeps the name in the list but leaves its picture out. The other listed file
    // does not exist, so no usable reference remains.
    book->references().toggleStyleReferenceEnabled(QStringLiteral("a.png"));
    EXPECT_FALSE(book->references().isStyleReferenceEnabled(QStringLiteral("a.png")));
    EXPECT_FALSE(book->references().hasStyleReference());
    await(book->references().removeStyleReference(QStringLiteral("a.png"))).waitForFinished();
    // The name is no longer listed, yet it counts as enabled: the mark went with it, so adding the
    // same file again would not start switched off.
    EXPECT_TRUE(book->references().isStyleReferenceEnabled(QStringLiteral("a.png")));
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{"fehlt.png"});
}

TEST_F(StyleRefTest, SceneImageAsStyleReferenceRespectsImageAndLock)
{
    openWithColumns(std::nullopt, std::nullopt);
    // The scene has no picture yet, so the call finishes without adding anything.
    await(book->references().setAsStyleReference(sceneId(0))).waitForFinished();
    EXPECT_TRUE(book->references().styleReferenceFileNames().isEmpty());
    await(book->sceneImages().setSceneImageFromBytes(sceneId(0), FakeImageGenerator::png())).waitForFinished();
    const QString file = *book->scenes()[0].imageFile;
    // The scene now has a picture, which leaves the lock as the only reason for the next call to
    // do nothing. The same call works after unlocking.
    lock();
    await(book->references().setAsStyleReference(sceneId(0))).waitForFinished();
    EXPECT_TRUE(book->references().styleReferenceFileNames().isEmpty());
    await(book->saving().setLocked(false)).waitForFinished();
    await(book->references().setAsStyleReference(sceneId(0))).waitForFinished();
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{file});
    EXPECT_TRUE(book->references().isStyleReference(file));
    // A second time removes it again.
    await(book->references().setAsStyleReference(sceneId(0))).waitForFinished();
    EXPECT_TRUE(book->references().styleReferenceFileNames().isEmpty());
}

TEST_F(StyleRefTest, AddFromBytesStoresLossyBelowHighResolution)
{
    openWithColumns(std::nullopt, std::nullopt);
    await(book->references().addStyleReferenceFromBytes(FakeImageGenerator::png())).waitForFinished();
    const QStringList names = book->references().styleReferenceFileNames();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith("style__"));
    // PNG bytes go in and a .jpg name comes out, so the picture is not stored under the format it
    // arrived in.
    EXPECT_TRUE(names[0].endsWith(".jpg"));
    EXPECT_TRUE(book->references().hasStyleReference());
}

TEST_F(StyleRefTest, AddFromFileKeepsTheLowerCaseExtension)
{
    openWithColumns(QStringLiteral("[\"a.png\"]"), QStringLiteral("a.png"));
    const QString source = temp.filePath("Bild.PNG");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(FakeImageGenerator::png());
    // Closing writes out the buffered bytes before the controller reads the file by its path.
    f.close();
    await(book->references().addStyleReferenceFromFile(source)).waitForFinished();
    const QStringList names = book->references().styleReferenceFileNames();
    // The new file is appended, so "a.png" stays first. "Bild.PNG" gets a generated name that
    // keeps only its extension, in lower case.
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0], "a.png");
    EXPECT_TRUE(names[1].startsWith("style__") && names[1].endsWith(".png")) << names[1].toStdString();
    EXPECT_TRUE(QFileInfo::exists(*book->fileForName(names[1])));
}

TEST_F(StyleRefTest, OneGenerationAtATimeAndNoneDuringABatch)
{
    openWithColumns(std::nullopt, std::nullopt);
    // Held requests keep the first generation running, so the second call really overlaps with it.
    fake.setHoldAll(true);
    QFuture<void> first = book->references().generateStyleReferenceFromPrompt(QStringLiteral("Aquarell"));
    // The flag is set before the call returns. This lets a second request be turned away at once:
    // it finishes without error and never reaches the generator.
    EXPECT_TRUE(book->references().isGeneratingStyleReference());
    await(book->references().generateStyleReferenceFromPrompt(QStringLiteral("noch einmal"))).waitForFinished();
    EXPECT_EQ(fake.calls().size(), 1u);
    fake.releaseAll();
    await(first).waitForFinished();
    EXPECT_FALSE(book->references().isGeneratingStyleReference());
    EXPECT_EQ(book->references().styleReferenceFileNames().size(), 1);
    EXPECT_EQ(fake.calls()[0].prompt, "Aquarell");
    EXPECT_TRUE(fake.calls()[0].lossy);

    // The peer sets the batch state directly, without running a batch. The number of generator
    // calls must stay at one.
    BookEditorTestPeer::setBatch(*book, 2, false);
    await(book->references().generateStyleReferenceFromPrompt(QStringLiteral("Batch"))).waitForFinished();
    EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(StyleRefTest, FailedGenerationClearsTheFlagAndPassesTheError)
{
    openWithColumns(std::nullopt, std::nullopt);
    fake.script(FakeImageGenerator::Outcome::failed(QStringLiteral("Abgelehnt")));
    // Awaiting does not throw; the error stays in the returned future and is rethrown by
    // waitForFinished(). The flag must be cleared on this path too, or no further generation could
    // start.
    QFuture<void> done = await(book->references().generateStyleReferenceFromPrompt(QStringLiteral("p")));
    EXPECT_THROW(done.waitForFinished(), OpenAiException);
    EXPECT_FALSE(book->references().isGeneratingStyleReference());
    EXPECT_TRUE(book->references().styleReferenceFileNames().isEmpty());
}

TEST_F(StyleRefTest, FirstPictureIsAdoptedOnlyWhenThereIsNone)
{
    openWithColumns(std::nullopt, std::nullopt);
    const std::optional<ImageSet> variant =
        await(book->sets().createImageSet(ColorMode::color, "Aquarell", "aquarell", "")).result();
    await(book->sets().switchImageSet(variant->id)).waitForFinished();
    // Two pictures finishing together: the first one wins.
    QFuture<void> a = BookEditorTestPeer::adoptStyleReference(*book, QStringLiteral("erstes.png"));
    QFuture<void> b = BookEditorTestPeer::adoptStyleReference(*book, QStringLiteral("zweites.png"));
    await(a).waitForFinished();
    await(b).waitForFinished();
    EXPECT_EQ(book->references().styleReferenceFileNames(), QStringList{"erstes.png"});
    EXPECT_EQ(storedBook().styleReferenceFile, QStringLiteral("erstes.png"));
    EXPECT_EQ(storedBook().styleReferenceFiles, QStringLiteral("[\"erstes.png\"]"));
    EXPECT_EQ(book->sets().activeImageSet()->styleRefFiles, QStringLiteral("[\"erstes.png\"]"));
}

} // namespace
