/*
 * Checks how the book tray finds pictures that can be deleted, deletes them, and adds up the space
 * the image folder takes. The cleanup tests write rows and files through the repository, open the
 * book, and pass the items from collectCleanupImages on to deleteCleanupImages. Rows go in before
 * the book is opened, and bookId must be set before the folder or version helpers are used. The
 * last two tests put plain files of known size in the folder and compare sums, moving a test clock
 * to see when a walk is repeated.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_image_rules.h"

#include "support/fake_image_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using Source = BookTrayController::CleanupSource;

class StorageTest : public BookEditorFixture {
protected:
    static QByteArray png() { return FakeImageGenerator::png(); }

    QString folder() { return repo.imagesDirectory(bookId); }
    // Parent folders are created first, so a relative path such as "sub/d.png" works in an empty
    // or removed folder. The ASSERT leaves only this helper, so a test carries on after a failed
    // open. The file is flushed and closed when it goes out of scope, before its size is read.
    void writeFile(const QString& relative, const QByteArray& bytes)
    {
        const QString path = QDir(folder()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Without a setId the version belongs to no image set, which matters because cleanup treats
    // versions of a set differently.
    ImageVersion version(const QString& sceneId, const std::optional<QString>& setId = std::nullopt)
    {
        ImageVersionOptions options;
        options.setId = setId;
        return repo.addImageVersion(bookId, sceneId, png(), "generate", options);
    }
    // Changes the stored scene, not an open book, so call it before open(). The scene is loaded
    // afresh each time, which keeps the fields written by earlier calls. An unknown id changes
    // nothing.
    void updateScene(const QString& sceneId, const std::function<void(Scene&)>& change)
    {
        for (Scene s : repo.loadScenes(bookId))
            if (s.id == sceneId) {
                change(s);
                repo.updateScene(s);
            }
    }
    // Keeps the order of the items, so comparing the result also checks the order in which cleanup
    // lists them.
    static QStringList keys(const std::vector<BookTrayController::CleanupImage>& items)
    {
        QStringList out;
        for (const auto& item : items)
            out << item.key();
        return out;
    }

    QString bookId;
};

// Every picture but four has a reason to stay, and each reason is given to a different version, so
// a lost rule shows up as one extra key.
TEST_F(StorageTest, CleanupOffersOnlyPicturesNothingStillUses)
{
    bookId = createBook();
    const std::vector<Scene> scenes = repo.loadScenes(bookId);
    const QString a = scenes[0].id;
    const QString b = scenes[1].id;
    const ImageVersion original = version(a);
    const ImageVersion contentTemplate = version(a);
    const ImageVersion bookStyle = version(a);
    const ImageVersion singleColumnStyle = version(a);
    const ImageVersion setStyle = version(a);
    const ImageVersion gone = version(a);
    const ImageVersion free1 = version(a);
    const ImageVersion current = version(a);
    const ImageVersion onlyOfB = version(b);
    // The row stays while its file goes. Such a version has nothing to free, so it must not be
    // offered, and its row still counts at the end.
    QFile::remove(QDir(folder()).filePath(gone.fileName));
    updateScene(a, [&](Scene& s) {
        s.imageFile = current.fileName;
        s.activeImageVersionId = current.id;
        s.originalImageVersionId = original.id;
        s.contentTemplateVersionId = contentTemplate.id;
    });
    // The picture of scene B is its current one, so B adds nothing to the list.
    updateScene(b, [&](Scene& s) {
        s.imageFile = onlyOfB.fileName;
        s.activeImageVersionId = onlyOfB.id;
    });

    const AssetImageVersion coverTemplate = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
    const AssetImageVersion coverFree = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
    const AssetImageVersion coverNow = repo.addAssetImageVersion(bookId, "cover", png(), "generate");
    const AssetImageVersion backFree = repo.addAssetImageVersion(bookId, "back", png(), "generate");
    Project p = *repo.loadProject(bookId);
    p.coverImageFile = coverNow.fileName;
    p.coverTemplateVersionId = coverTemplate.id;
    // The list column wins for the requests, but the single column is kept too.
    p.styleReferenceFiles = imagerules::encodeFileList({bookStyle.fileName});
    p.styleReferenceFile = singleColumnStyle.fileName;
    repo.updateProject(p);
    ImageSet set = ImageSet::withDefaults();
    set.id = QStringLiteral("set-1");
    set.projectId = bookId;
    set.name = QStringLiteral("Malbuch");
    set.styleRefFiles = *imagerules::encodeFileList({setStyle.fileName});
    set.createdAt = DateTime::now();
    repo.upsertImageSet(set);

    // A note without a picture lives in the same tray as the picture below. It must not be
    // offered, and it is the one asset left after the deletion.
    repo.addNoteAsset(bookId, QStringLiteral("nur Text"), QString());
    const BookAsset trayPicture = repo.addImageAssetFromBytes(bookId, png(), QString(), QStringLiteral("Hof"));
    open(bookId);
    // Opening the book does not load the tray assets. Collecting has to load them itself, or the
    // tray picture would be missing from the list.
    EXPECT_FALSE(book->tray().assetsLoaded());

    const auto items = await(book->tray().collectCleanupImages()).result();
    EXPECT_TRUE(book->tray().assetsLoaded());
    // The expected order is scene versions, cover versions, back versions, then tray assets.
    EXPECT_EQ(keys(items), (QStringList{QStringLiteral("sceneVersion:") + free1.id,
                                        QStringLiteral("coverVersion:") + coverFree.id,
                                        QStringLiteral("backVersion:") + backFree.id,
                                        QStringLiteral("bookAsset:") + trayPicture.id}));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].sceneId, a);
    EXPECT_EQ(items[0].pageNumber, 1);
    EXPECT_EQ(items[0].sceneTitle, QStringLiteral("A"));
    // The size comes from the file on disk; covers, which belong to no page, report page number 0.
    EXPECT_EQ(items[0].bytes, QFileInfo(items[0].file).size());
    EXPECT_GT(items[0].bytes, 0);
    EXPECT_EQ(items[1].assetKind, QStringLiteral("cover"));
    EXPECT_EQ(items[1].pageNumber, 0);
    EXPECT_EQ(items[2].assetKind, QStringLiteral("back"));
    EXPECT_EQ(items[3].asset->id, trayPicture.id);

    // The result names the deleted files in the order of the items handed in.
    const QStringList deleted = await(book->tray().deleteCleanupImages(items)).result();
    EXPECT_EQ(deleted, (QStringList{free1.fileName, coverFree.fileName, backFree.fileName, *trayPicture.imageFile}));
    for (const auto& item : items)
        EXPECT_FALSE(QFileInfo::exists(item.file)) << item.fileName.toStdString();
    // Scene A had eight versions and loses one, so seven rows remain, including the one whose file
    // was already gone. The cover goes from three to two, the tray from two assets to one.
    EXPECT_EQ(repo.loadImageVersions(a).size(), 7u);
    EXPECT_EQ(repo.loadAssetImageVersions(bookId, "cover").size(), 2u);
    EXPECT_EQ(book->tray().assets().size(), 1u);
    EXPECT_EQ(book->sceneById(a)->imageFile, current.fileName);
    EXPECT_TRUE(await(book->tray().collectCleanupImages()).result().empty());
}

// Nothing in the book points at the set versions here; being the newest of their set is what keeps
// them. Of the two "set-mal" pages the older is offered, while the single "set-aqua" page stays.
// The version without a set gets no such protection.
TEST_F(StorageTest, CleanupKeepsTheNewestPageAndCoverOfEverySet)
{
    bookId = createBook();
    const QString a = repo.loadScenes(bookId)[0].id;
    const ImageVersion colouringOld = version(a, QStringLiteral("set-mal"));
    const ImageVersion colouringPage = version(a, QStringLiteral("set-mal"));
    const ImageVersion watercolourPage = version(a, QStringLiteral("set-aqua"));
    const ImageVersion withoutSet = version(a);
    const ImageVersion current = version(a);
    updateScene(a, [&](Scene& s) { s.imageFile = current.fileName; });
    ImageVersionOptions inSet;
    inSet.setId = QStringLiteral("set-mal");
    // The same rule applies to each cover kind on its own: the older cover of the set is offered,
    // and the only back cover is kept.
    const AssetImageVersion coverOld = repo.addAssetImageVersion(bookId, "cover", png(), "generate", inSet);
    const AssetImageVersion coverOfSet = repo.addAssetImageVersion(bookId, "cover", png(), "generate", inSet);
    const AssetImageVersion backOfSet = repo.addAssetImageVersion(bookId, "back", png(), "generate", inSet);
    open(bookId);

    const auto items = await(book->tray().collectCleanupImages()).result();
    EXPECT_EQ(keys(items), (QStringList{QStringLiteral("sceneVersion:") + colouringOld.id,
                                        QStringLiteral("sceneVersion:") + withoutSet.id,
                                        QStringLiteral("coverVersion:") + coverOld.id}));
    Q_UNUSED(colouringPage);
    Q_UNUSED(watercolourPage);
    Q_UNUSED(coverOfSet);
    Q_UNUSED(backOfSet);
}

TEST_F(StorageTest, AFailingDeletionStillReportsWhatWentBefore)
{
    bookId = createBook();
    const QString a = repo.loadScenes(bookId)[0].id;
    version(a);
    version(a);
    open(bookId);
    auto items = await(book->tray().collectCleanupImages()).result();
    ASSERT_EQ(items.size(), 2u);
    // The repository refuses a version that names a scene of another book.
    items[1].version->sceneId = repo.loadScenes(createBook())[0].id;
    // The list is shared with the running deletion and filled as it goes. A failed future carries
    // no result, so this is how the caller learns that the first file is already gone.
    auto soFar = std::make_shared<QStringList>();
    QFuture<QStringList> run = book->tray().deleteCleanupImages(items, soFar);
    await(run);
    EXPECT_EQ(*soFar, QStringList{items[0].fileName});
}

TEST_F(StorageTest, ALockedBookDeletesNothing)
{
    bookId = createBook();
    const QString a = repo.loadScenes(bookId)[0].id;
    version(a);
    open(bookId);
    const auto items = await(book->tray().collectCleanupImages()).result();
    ASSERT_EQ(items.size(), 1u);
    // The items are collected before locking, so this shows that the deletion itself checks the
    // lock. It ends with an empty list rather than an error.
    lock();
    EXPECT_TRUE(await(book->tray().deleteCleanupImages(items)).result().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(items[0].file));
}

TEST_F(StorageTest, PageNumbersFollowTheSortIndexHiddenScenesCounted)
{
    bookId = createBook();
    const std::vector<Scene> scenes = repo.loadScenes(bookId);
    // With the second scene hidden, the third one still counts as page 3, not as the second
    // visible page.
    updateScene(scenes[1].id, [](Scene& s) { s.hidden = true; });
    version(scenes[2].id);
    open(bookId);
    const auto items = await(book->tray().collectCleanupImages()).result();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].pageNumber, 3);
}

TEST_F(StorageTest, TotalsCountWhatTheirViewsShow)
{
    bookId = createBook();
    open(bookId);
    // The folder is emptied so that only the files below count. A missing folder gives a total of
    // 0.
    QDir(folder()).removeRecursively();
    EXPECT_EQ(await(book->tray().totalImageBytes()).result(), 0);

    writeFile(QStringLiteral("a.png"), QByteArray(100, 'a'));
    writeFile(QStringLiteral("b.JPG"), QByteArray(20, 'b'));
    writeFile(QStringLiteral("c.tiff"), QByteArray(3, 'c'));
    writeFile(QStringLiteral("logo.svg"), QByteArray(1000, 's'));
    writeFile(QStringLiteral("versions/version__1.zip"), QByteArray(5000, 'z'));
    writeFile(QStringLiteral("sub/d.png"), QByteArray(7, 'd'));
    // 100 + 20 + 3 = 123: the extension is matched without regard to case, while the SVG, the
    // archive and the picture in the subfolder are left out. The changed total right after the 0
    // also shows that this sum is not held back like the storage walk.
    EXPECT_EQ(await(book->tray().totalImageBytes()).result(), 123);
    // Links are not followed: the linked picture counts once.
    ASSERT_TRUE(QFile::link(QDir(folder()).filePath(QStringLiteral("a.png")),
                            QDir(folder()).filePath(QStringLiteral("sub/link.png"))));
    EXPECT_EQ(await(book->tray().storageBytes()).result(), 100 + 20 + 3 + 1000 + 5000 + 7);
}

TEST_F(StorageTest, StorageWalksAreSharedForThirtySeconds)
{
    bookId = createBook();
    open(bookId);
    QDir(folder()).removeRecursively();
    // Both calls are made before either is awaited, so the second arrives while the first is still
    // pending.
    QFuture<qint64> first = book->tray().storageBytes();
    QFuture<qint64> together = book->tray().storageBytes();
    EXPECT_EQ(await(first).result(), 0);
    EXPECT_EQ(await(together).result(), 0);
    EXPECT_TRUE(QFileInfo(book->imagesDir()).isDir()) << "the walk creates the missing folder";

    writeFile(QStringLiteral("neu.png"), QByteArray(42, 'n'));
    // The new file stays unseen at 10,000 ms and at 29,999 ms, and is counted at 31,000 ms. The
    // age runs from the walk, not from the last request: otherwise the request at 29,999 ms would
    // have kept the old total alive.
    timers.advance(10'000);
    EXPECT_EQ(await(book->tray().storageBytes()).result(), 0);
    timers.advance(19'999);
    EXPECT_EQ(await(book->tray().storageBytes()).result(), 0);
    timers.advance(1'001);
    EXPECT_EQ(await(book->tray().storageBytes()).result(), 42);
}

} // namespace
