/*
 * Exercises records that come with files of their own, namely tray items, slot pictures and author
 * photos, and the ISBN pool, which has none. Tests call advance() before a write and compare
 * stamp() with clock to see whether the write moved the book's change stamp. File checks look at
 * the names stored in the rows and then at the folder itself. Authors and pool numbers belong to
 * no book, so their tombstones carry no project id, and their watches are read only after the
 * event loop has run.
 */
#include "data/repository_exception.h"
#include "repository_pictures_support.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace testpics;

class Tray : public PictureFixture {};

TEST_F(Tray, ItemsAndTheirFiles)
{
    // With the clock moved first, the stamp can equal it only if adding the note wrote the stamp.
    advance();
    const BookAsset note = repo.addNoteAsset(book.id, "Merken", "Notiz");
    EXPECT_EQ(stamp(), clock);
    EXPECT_EQ(note.sortIndex, 0);

    const QString docPath = file("Vertrag", "pdf-ish");
    const BookAsset doc = repo.addDocumentAsset(book.id, docPath, "Vertrag");
    // The stored file is named after the row id, while the name the user knows is kept in docName.
    EXPECT_EQ(doc.docFile, "doc__" + doc.id);
    EXPECT_EQ(doc.docName, "Vertrag");
    EXPECT_EQ(doc.sortIndex, 1) << "notes, pictures and documents count together";
    EXPECT_EQ(repo.assetDocumentFile(doc), inFolder(*doc.docFile));
    EXPECT_FALSE(repo.assetDocumentFile(note));

    // A picture whose file is a year old sorts after newer items.
    const QString old = file("alt.JPG", jpeg(solid(2, 2, Qt::red)));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Needs the open handle from the line above, and must come before the import, which takes the
    // item's age from the file.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addYears(-1), QFileDevice::FileModificationTime));
    f.close();
    const BookAsset picture = repo.addImageAssetFromFile(book.id, old, true, "Skizzen", "Alt");
    EXPECT_TRUE(picture.imageFile->startsWith("asset__"));
    EXPECT_TRUE(picture.imageFile->endsWith(".jpg"));
    // mid(7) cuts off the seven characters of "asset__". The rest is an id of its own and not the
    // id of the row.
    EXPECT_NE(picture.id + ".jpg", picture.imageFile->mid(7));
    EXPECT_EQ(picture.group, "Skizzen");
    const auto listed = repo.loadAssets(book.id);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.back().id, picture.id);

    // A JPEG is left alone by the conversion.
    EXPECT_EQ(repo.convertAssetToPng(picture), picture);

    advance();
    const BookAsset renamed = repo.updateAsset(picture.copyWith({.title = "Neu"}));
    EXPECT_EQ(renamed.updatedAt, clock);
    EXPECT_EQ(stamp(), clock);

    // Deleting an item whose file is already gone still records its tombstone.
    QFile::remove(inFolder(*doc.docFile));
    repo.deleteAsset(doc);
    // Deletes through the renamed copy, and the picture file goes as well, although the copy is no
    // longer the record first returned.
    repo.deleteAsset(renamed);
    EXPECT_FALSE(exists(*renamed.imageFile));
    EXPECT_EQ(tombstones("book_assets").size(), 2u);
    // Comparing with the original note also shows that the other items' changes left it untouched.
    EXPECT_EQ(repo.loadAssets(book.id), std::vector<BookAsset>{note});
}

TEST_F(Tray, TiffPictures)
{
    // Each case names a source file, its bytes and the extension expected in the folder. Only a
    // readable TIFF with conversion switched on is rewritten. Undecodable bytes are kept unchanged
    // but still get .png when conversion is on, as does a file without an extension; with
    // conversion off, scan.TIFF keeps its extension in lower case.
    const QByteArray tiffBytes = tiff(solid(3, 3, Qt::yellow));
    struct Case {
        const char* source;
        QByteArray bytes;
        bool convertTiff;
        const char* storedExtension;
        bool decoded;
    } cases[] = {
        {"scan.tif", tiffBytes, true, ".png", true},
        {"scan.TIFF", tiffBytes, false, ".tiff", false},
        {"kaputt.tif", "II*\0x", true, ".png", false},
        {"ohne", "raw", true, ".png", false},
    };
    for (const Case& c : cases) {
        const BookAsset a = repo.addImageAssetFromFile(book.id, file(c.source, c.bytes), c.convertTiff, "", "");
        EXPECT_TRUE(a.imageFile->endsWith(c.storedExtension)) << c.source;
        const QByteArray stored = readAll(inFolder(*a.imageFile));
        // Decoded means re-encoded, so the stored bytes must differ from the source in that case
        // and equal it in all others.
        EXPECT_EQ(stored == c.bytes, !c.decoded) << c.source;
    }

    // Converting later: the row names the PNG, the TIFF is gone.
    const BookAsset kept = repo.loadAssets(book.id)[2];
    // The list runs newest first, so index 2 of the four items is the second case, the TIFF that
    // was kept.
    ASSERT_TRUE(kept.imageFile->endsWith(".tiff"));
    advance();
    const BookAsset converted = repo.convertAssetToPng(kept);
    // chopped(5) removes ".tiff", so the PNG keeps the base name of the file it replaces.
    EXPECT_EQ(*converted.imageFile, kept.imageFile->chopped(5) + ".png");
    EXPECT_FALSE(exists(*kept.imageFile));
    EXPECT_EQ(QImage::fromData(readAll(inFolder(*converted.imageFile)), "PNG").size(), QSize(3, 3));
    EXPECT_EQ(repo.loadAssets(book.id)[2], converted);
    EXPECT_EQ(stamp(), clock);

    // An undecodable TIFF stays as it is.
    const BookAsset broken = repo.addImageAssetFromFile(book.id, file("b.tif", "nope"), false, "", "");
    // The unchanged record comes back instead of an exception, so a caller can convert without
    // checking first.
    EXPECT_EQ(repo.convertAssetToPng(broken), broken);
    EXPECT_TRUE(exists(*broken.imageFile));
}

TEST_F(Tray, SlotImageVersions)
{
    advance();
    const AssetImageVersion first = repo.addAssetImageVersion(book.id, "cover", png(solid(2, 2, Qt::red)), "generate");
    EXPECT_EQ(first.fileName, "cover__" + first.id + ".png");
    EXPECT_EQ(stamp(), clock) << "slot versions move the change stamp";
    advance();
    const AssetImageVersion second = repo.addAssetImageVersionFromFile(book.id, "cover", file("c.jpg", jpeg(solid(2, 2, Qt::red))), "import");
    EXPECT_TRUE(second.fileName.endsWith(".jpg"));
    // A picture in another slot, so the two covers found below show that loading filters by slot.
    repo.addAssetImageVersion(book.id, "back", "x", "generate");
    const auto covers = repo.loadAssetImageVersions(book.id, "cover");
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_EQ(covers[0].id, second.id) << "newest first";

    advance();
    // Taken after the clock has moved, to show that assigning a set and deleting a version both
    // leave the book's stamp alone, unlike adding a version.
    const DateTime before = stamp();
    repo.setAssetImageVersionSet(first.id, QStringLiteral("set1"));
    EXPECT_EQ(repo.loadAssetImageVersions(book.id, "cover")[1].setId, "set1");
    EXPECT_EQ(repo.loadAssetImageVersions(book.id, "cover")[1].updatedAt, clock);
    repo.deleteAssetImageVersion(book.id, first);
    EXPECT_FALSE(exists(first.fileName));
    EXPECT_EQ(tombstones("asset_image_versions").size(), 1u);
    EXPECT_EQ(stamp(), before);
    // The slot becomes the start of the file name, as in "cover__" above, so one with path parts
    // is refused.
    EXPECT_THROW(repo.addAssetImageVersion(book.id, "../x", "x", "generate"), RepositoryException);
}

class Authors : public PictureFixture {};

TEST_F(Authors, DeletingAnAuthorDetachesBooksWithoutTouchingTheirStamps)
{
    // The watch has no value until its first result is delivered through the event loop; reading
    // it earlier would give an empty optional.
    auto watch = repo.watchAuthors();
    QCoreApplication::processEvents();
    ASSERT_TRUE(watch->latest());
    EXPECT_TRUE(watch->latest()->empty());

    const QString photo = repo.importAuthorPhoto(file("me.TIFF", tiff(solid(2, 2, Qt::black))));
    EXPECT_TRUE(photo.startsWith("author__"));
    EXPECT_TRUE(photo.endsWith(".png"));
    // The same source imported twice gets two names, so deleting one author's photo cannot take
    // away another's.
    EXPECT_NE(repo.importAuthorPhoto(file("me.TIFF", tiff(solid(2, 2, Qt::black)))), photo);
    const QString authors = root() + "/__authors";
    EXPECT_EQ(repo.resolveAuthorPhoto(photo), authors + "/" + photo);

    AuthorFields fields;
    fields.name = "Zeller";
    fields.firstName = "Ida";
    fields.birthYear = 1980;
    fields.photoFile = photo;
    const Author ida = repo.createAuthor(fields);
    // Reuses the fields but clears the photo, so the file belongs to Ida alone. Albers is created
    // second and must still be listed first.
    fields.name = "Albers";
    fields.photoFile = std::nullopt;
    const Author other = repo.createAuthor(fields);
    QCoreApplication::processEvents();
    ASSERT_EQ(watch->latest()->size(), 2u);
    EXPECT_EQ(watch->latest()->front().id, other.id) << "by name";

    // Clearing optional fields writes NULL.
    const Author cleared = repo.updateAuthor(other.copyWith({.birthYear = std::optional<qint64>()}));
    // An explicitly empty optional in copyWith means "clear"; a field that is left out keeps its
    // value.
    EXPECT_FALSE(repo.loadAuthors().front().birthYear);
    EXPECT_EQ(repo.loadAuthors().front(), cleared);

    Project second = otherBook();
    // Both books are replaced by what updateProject returns, so updatedAt holds the stored stamp
    // for the comparison below.
    for (Project* p : {&book, &second}) {
        p->authorId = ida.id;
        *p = repo.updateProject(*p);
    }
    advance();
    repo.deleteAuthor(ida.id);
    for (const Project* p : {&book, &second}) {
        const Project stored = *repo.loadProject(p->id);
        EXPECT_FALSE(stored.authorId);
        EXPECT_EQ(stored.updatedAt, p->updatedAt);
    }
    EXPECT_FALSE(QFileInfo::exists(authors + "/" + photo));
    // An id without a row is no error and still leaves a tombstone, hence two stones.
    repo.deleteAuthor("unknown");
    const auto stones = tombstones("authors");
    ASSERT_EQ(stones.size(), 2u);
    EXPECT_FALSE(stones[0].projectId);
    EXPECT_EQ(stones[1].rowId, "unknown");
    QCoreApplication::processEvents();
    EXPECT_EQ(watch->latest()->size(), 1u);
}

TEST(AuthorPhotos, EmptyNameTouchesNoFolder)
{
    // Built without the fixture, because the image folder must not exist yet when the test starts.
    TestTempDir temp;
    auto db = AppDatabase::inMemory();
    DriftProjectRepository repo(*db, temp.filePath("images"));
    EXPECT_FALSE(repo.resolveAuthorPhoto(QString()));
    EXPECT_FALSE(repo.resolveAuthorPhoto(std::nullopt));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("images")));
    // Saving creates the folder, and the bytes are stored as given, under .png, without being
    // decoded.
    const QString name = repo.saveAuthorPhotoBytes("bytes");
    EXPECT_TRUE(name.endsWith(".png"));
    EXPECT_EQ(readAll(temp.filePath("images/__authors/") + name), "bytes");
    EXPECT_FALSE(repo.resolveAuthorPhoto(QStringLiteral("../__authors/../../x")));
}

class IsbnPool : public PictureFixture {};

TEST_F(IsbnPool, AddIsbnsSkipsNumbersThePoolOrTheListHolds)
{
    advance();
    repo.createIsbn(" 9783161484100 ", " Verlag ");
    repo.createIsbn("3-16-148410-x", "");
    // The cases run in order against one growing pool. Numbers are compared without blanks and
    // hyphens and regardless of case, so 316148410X matches the stored 3-16-148410-x. Three
    // spellings of one new number add one entry, and "- -" has nothing left to add.
    struct Case {
        std::vector<QString> list;
        int added;
    } cases[] = {
        {{"978-3-16-148410-0"}, 0},
        {{"978 3 16 148410 0"}, 0},
        {{"316148410X"}, 0},
        {{"978-1-4028-9462-6", " 978 1 4028 9462 6 "}, 1},
        {{"- -", "", "   "}, 0},
        {{"979-10-90636-07-1", "9791090636071", "979-1-09-063607-1"}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repo.addIsbns(c.list, "Stapel"), c.added) << c.list.front().toStdString();

    auto watch = repo.watchIsbnPool();
    QCoreApplication::processEvents();
    ASSERT_TRUE(watch->latest());
    std::vector<QString> stored;
    for (const IsbnPoolData& e : *watch->latest())
        stored.push_back(e.isbn);
    // Sorted by number and not by time of entry. Each number keeps the spelling that came first,
    // with outer blanks removed.
    const std::vector<QString> expected{"3-16-148410-x", "978-1-4028-9462-6", "9783161484100", "979-10-90636-07-1"};
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(watch->latest()->at(2).note, "Verlag");

    // createIsbn does not look for duplicates; updates write NULLs; deletes leave a tombstone.
    repo.createIsbn("9783161484100", "");
    // Position 1 is 978-1-4028-9462-6, taken before the event loop delivers the duplicate created
    // above.
    IsbnPoolData entry = watch->latest()->at(1);
    entry.assignedProjectId = book.id;
    entry.assignedTitle = book.title;
    entry = repo.updateIsbn(entry);
    entry.assignedProjectId = std::nullopt;
    repo.updateIsbn(entry);
    repo.deleteIsbn(entry.id);
    QCoreApplication::processEvents();
    // Four entries, plus the duplicate, minus the deleted one.
    EXPECT_EQ(watch->latest()->size(), 4u);
    EXPECT_EQ(stamp(), book.updatedAt) << "assigning a number leaves the book's change stamp";
    const auto stones = tombstones("isbn_pool");
    ASSERT_EQ(stones.size(), 1u);
    EXPECT_FALSE(stones[0].projectId);
}

} // namespace
