/*
 * Drives the repository's picture storage from input to disk: bytes or a source file go in, and
 * the tests compare the returned record, the file in the book's folder, the loaded rows and the
 * book's change stamp. The shared fixture supplies a book, its scene and its folder, and advance()
 * moves the clock that new times are checked against. Case tables show how content, extension and
 * lossy storage decide the stored name. Other tests follow backups, deletion with tombstones,
 * names that climb out of the folder, image sets, and calls that pair one book with another book's
 * rows.
 */
#include "data/repository_exception.h"
#include "repository_pictures_support.h"

#include <QDir>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace testpics;

class ImageFiles : public PictureFixture {};

// The content can overrule the extension asked for: JPEG bytes passed as ".png" are stored as
// ".jpg", unchanged even when lossy is set. An opaque PNG with lossy set is the one case here that
// is re-encoded. Bytes that cannot be decoded keep both their extension and their content, and the
// two bytes ff d8 alone are too few to count as a JPEG.
TEST_F(ImageFiles, AddImageVersionStoresTheStorageForm)
{
    const QByteArray jpegBytes = jpeg(solid(8, 8, Qt::red));
    const QByteArray opaquePng = png(solid(8, 8, Qt::blue));
    const QByteArray garbage("not a picture at all");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString extension;
        bool lossy;
        QString storedExtension;
        bool keptAsGiven;
    } cases[] = {
        {"jpeg asked as png", jpegBytes, ".png", false, ".jpg", true},
        {"jpeg lossy never re-encoded", jpegBytes, ".png", true, ".jpg", true},
        {"png kept", opaquePng, ".png", false, ".png", true},
        {"png lossy", opaquePng, ".png", true, ".jpg", false},
        {"undecodable lossy", garbage, ".webp", true, ".webp", true},
        {"two bytes of jpeg magic", QByteArray("\xff\xd8"), ".png", false, ".png", true},
    };
    // Taken before the loop moves the clock, so the comparison at the end would show an insert
    // that wrote a new stamp to the book.
    const DateTime before = stamp();
    for (const Case& c : cases) {
        // Gives each version its own time; without it the first and last rows would share
        // createdAt and the isBefore check below would fail.
        advance();
        ImageVersionOptions options;
        options.extension = c.extension;
        options.lossy = c.lossy;
        options.prompt = QStringLiteral("ein Hund");
        const ImageVersion v = repo.addImageVersion(book.id, scene.id, c.bytes, QStringLiteral("generate"), options);
        // A stored name is the scene id, two underscores, the version id and the extension of what
        // was really written, not of what was asked for.
        EXPECT_EQ(v.fileName, scene.id + "__" + v.id + c.storedExtension) << c.name;
        EXPECT_EQ(v.createdAt, clock) << c.name;
        EXPECT_EQ(v.updatedAt, clock) << c.name;
        const QByteArray stored = readAll(inFolder(v.fileName));
        // Re-encoded bytes depend on the encoder, so that case is checked by the JPEG signature
        // instead of by exact content.
        if (c.keptAsGiven)
            EXPECT_EQ(stored, c.bytes) << c.name;
        else
            EXPECT_TRUE(imagecodec::isJpegBytes(stored)) << c.name;
    }
    const auto listed = repo.loadImageVersions(scene.id);
    // ASSERT, because front() and back() below need a filled list.
    ASSERT_EQ(listed.size(), std::size(cases));
    EXPECT_EQ(listed.front().prompt, "ein Hund");
    EXPECT_TRUE(listed.front().createdAt.isBefore(listed.back().createdAt));
    EXPECT_EQ(stamp(), before) << "image versions leave the change stamp alone";
}

// JPEG has no alpha channel, so a lossy save has to blend transparent pixels onto a background.
// The test pins that background to white and checks that the opaque part keeps its colour.
TEST_F(ImageFiles, LossyTransparentPictureGetsWhiteCorners)
{
    // The transparent pixels carry black as their colour, so merely dropping the alpha channel
    // would give black corners and fail the test. The red square covers 15 to 24 on both axes,
    // well away from the corners.
    QImage image = solid(40, 40, QColor(0, 0, 0, 0));
    for (int y = 15; y < 25; ++y)
        for (int x = 15; x < 25; ++x)
            image.setPixelColor(x, y, Qt::red);
    ImageVersionOptions options;
    options.lossy = true;
    const ImageVersion v = repo.addImageVersion(book.id, scene.id, png(image), "paste", options);
    ASSERT_TRUE(v.fileName.endsWith(".jpg"));
    const QImage stored = QImage::fromData(readAll(inFolder(v.fileName)), "JPEG");
    ASSERT_FALSE(stored.isNull());
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39)}) {
        const QColor c = stored.pixelColor(p);
        // The darkest channel must reach 250, so a tint in a single channel fails too; the gap up
        // to 255 leaves room for JPEG loss.
        EXPECT_GE(std::min({c.red(), c.green(), c.blue()}), 250) << p.x() << "," << p.y();
    }
    // (20, 20) lies inside the red square, away from its edges, where JPEG blurs colours into
    // their surroundings. The limits are loose for the same reason.
    EXPECT_GT(stored.pixelColor(20, 20).red(), 200);
    EXPECT_LT(stored.pixelColor(20, 20).green(), 60);
}

// A source extension is taken over in lower case, so "SCAN.TIFF" ends in ".tiff", and the bytes
// stay as they are; this path does not convert a TIFF. Without an extension, JPEG content gives
// ".jpg". The leading dot of ".hidden" does not start an extension, so that file ends in ".png".
TEST_F(ImageFiles, AddImageVersionFromFileTakesTheSourceExtension)
{
    struct Case {
        const char* source;
        QByteArray bytes;
        const char* storedExtension;
    } cases[] = {
        {"bild", png(solid(4, 4, Qt::green)), ".png"},
        {"foto", jpeg(solid(4, 4, Qt::green)), ".jpg"},
        {"SCAN.TIFF", tiff(solid(4, 4, Qt::green)), ".tiff"},
        {"Mixed.WebP", QByteArray("RIFF....WEBP"), ".webp"},
        {".hidden", QByteArray("x"), ".png"},
    };
    for (const Case& c : cases) {
        const ImageVersion v = repo.addImageVersionFromFile(book.id, scene.id, file(c.source, c.bytes), "import");
        EXPECT_TRUE(v.fileName.endsWith(c.storedExtension)) << c.source << " → " << v.fileName.toStdString();
        EXPECT_EQ(readAll(inFolder(v.fileName)), c.bytes) << c.source;
        EXPECT_EQ(v.source, "import");
    }
}

// Saving under a base name leaves one current file, whatever extension the earlier ones had. The
// file with the same full name moves to the "_prev" name, while a current file with another
// extension is removed without a backup of its own.
TEST_F(ImageFiles, SaveImageBytesReplacesOtherExtensionsAndKeepsOnePreviousFile)
{
    const QByteArray oldPng = png(solid(4, 4, Qt::red));
    const QByteArray oldJpeg = jpeg(solid(4, 4, Qt::blue));
    const QByteArray oldBackup("old backup");
    writeBytes(inFolder("authorphoto.png"), oldPng);
    writeBytes(inFolder("authorphoto.jpg"), oldJpeg);
    writeBytes(inFolder("authorphoto_prev.png"), oldBackup);
    // Shares its first letters with the saved base name, so a cleanup that matched by prefix alone
    // would delete it.
    writeBytes(inFolder("authorphoto2.png"), oldPng);

    const QByteArray newJpeg = jpeg(solid(6, 6, Qt::yellow));
    EXPECT_EQ(repo.saveImageBytes(book.id, "authorphoto", newJpeg), "authorphoto.jpg");
    EXPECT_FALSE(exists("authorphoto.png"));
    EXPECT_EQ(readAll(inFolder("authorphoto.jpg")), newJpeg);
    // The backup holds the old JPEG, since that file had the name being written. The old PNG is
    // gone, and the earlier "_prev.png" stays because its name differs from the new backup's.
    EXPECT_EQ(readAll(inFolder("authorphoto_prev.jpg")), oldJpeg);
    EXPECT_EQ(readAll(inFolder("authorphoto_prev.png")), oldBackup);
    EXPECT_TRUE(exists("authorphoto2.png"));

    // A lossy save of a PNG becomes JPEG; the replaced JPEG is the new backup.
    EXPECT_EQ(repo.saveImageBytes(book.id, "authorphoto", png(noise(32, 32)), true), "authorphoto.jpg");
    // The backup is overwritten on each replacement: oldJpeg was here after the first save, and
    // newJpeg takes its place now.
    EXPECT_EQ(readAll(inFolder("authorphoto_prev.jpg")), newJpeg);
    // Nothing existed under this base name, so there is nothing to back up.
    EXPECT_EQ(repo.saveImageBytes(book.id, "back_logo", oldPng), "back_logo.png");
    EXPECT_FALSE(exists("back_logo_prev.png"));
}

// Importing differs from adding a version: a TIFF that can be decoded is turned into PNG, and its
// upper-case ".TIF" is recognised as well. The picture is 5 by 3, so a swap of width and height
// would show.
TEST_F(ImageFiles, ImportImageFileConvertsTiffAndBacksUp)
{
    const QImage picture = solid(5, 3, Qt::magenta);
    EXPECT_EQ(repo.importImageFile(book.id, "back_logo", file("LOGO.TIF", tiff(picture))), "back_logo.png");
    const QByteArray stored = readAll(inFolder("back_logo.png"));
    EXPECT_TRUE(stored.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(stored).size(), QSize(5, 3));

    // An undecodable TIFF is stored byte for byte; the earlier PNG is the backup.
    EXPECT_EQ(repo.importImageFile(book.id, "back_logo", file("broken.tiff", "II*\0garbage")), "back_logo.png");
    EXPECT_EQ(readAll(inFolder("back_logo.png")), QByteArray("II*\0garbage"));
    EXPECT_EQ(readAll(inFolder("back_logo_prev.png")), stored);

    // Other sources are copied unchanged, JPEG content under ".png" included.
    const QByteArray jpegBytes = jpeg(picture);
    // The source extension is kept as ".jpeg", not shortened to ".jpg", and the earlier file with
    // another extension is removed.
    EXPECT_EQ(repo.importImageFile(book.id, "back_logo", file("logo.jpeg", jpegBytes)), "back_logo.jpeg");
    EXPECT_FALSE(exists("back_logo.png"));
    EXPECT_EQ(repo.importImageFile(book.id, "style__1", file("x.png", jpegBytes)), "style__1.png");
    EXPECT_EQ(readAll(inFolder("style__1.png")), jpegBytes);
}

// Conversion returns the changed version, or an empty result when it leaves things as they were.
// The three refusals come first, each with its own cause, and the one success follows.
TEST_F(ImageFiles, ConvertImageVersionToJpg)
{
    const auto add = [&](const QByteArray& bytes, const QString& extension) {
        ImageVersionOptions options;
        options.extension = extension;
        return repo.addImageVersion(book.id, scene.id, bytes, "generate", options);
    };
    // Noise compresses badly as PNG, so its JPEG is smaller and the conversion is worth keeping.
    // For the single white pixel below, the JPEG headers alone outweigh the whole PNG.
    const ImageVersion big = add(png(noise(64, 64)), ".png");
    const ImageVersion tiny = add(png(solid(1, 1, Qt::white)), ".png");
    ImageVersion upperJpg = add("x", ".JPG");
    ImageVersion missing = add("x", ".png");
    // The row stays while its file is gone; conversion must report this with an empty result, not
    // with an exception.
    QFile::remove(inFolder(missing.fileName));

    advance();
    // Read after the clock has moved, so a refusal that stamped the book would leave a value
    // different from this one.
    const DateTime before = stamp();
    EXPECT_FALSE(repo.convertImageVersionToJpg(book.id, upperJpg, false));
    EXPECT_FALSE(repo.convertImageVersionToJpg(book.id, missing, false));
    EXPECT_FALSE(repo.convertImageVersionToJpg(book.id, tiny, false)) << "a JPEG larger than the PNG is dropped";
    EXPECT_TRUE(exists(tiny.fileName));
    EXPECT_EQ(stamp(), before);

    advance();
    const auto converted = repo.convertImageVersionToJpg(book.id, big, true);
    ASSERT_TRUE(converted);
    // The version keeps its id and the name keeps its stem; the extension alone changes, and the
    // PNG is removed.
    EXPECT_EQ(converted->fileName, scene.id + "__" + big.id + ".jpg");
    EXPECT_EQ(converted->updatedAt, clock);
    EXPECT_FALSE(exists(big.fileName));
    EXPECT_TRUE(imagecodec::isJpegBytes(readAll(inFolder(converted->fileName))));
    // The returned record must equal the stored row in full. It is the first one listed because it
    // was added first.
    EXPECT_EQ(repo.loadImageVersions(scene.id).front(), *converted);
    EXPECT_EQ(stamp(), clock);
}

// Deletion leaves a tombstone carrying the version's id and its book's id, and does not touch the
// book's change stamp. The clock moves between reading the stamp and deleting, so a new stamp
// would be noticed.
TEST_F(ImageFiles, DeleteImageVersionRemovesRowThenFile)
{
    const ImageVersion v = repo.addImageVersion(book.id, scene.id, png(solid(2, 2, Qt::red)), "generate");
    const DateTime before = stamp();
    advance();
    repo.deleteImageVersion(book.id, v);
    EXPECT_TRUE(repo.loadImageVersions(scene.id).empty());
    EXPECT_FALSE(exists(v.fileName));
    const auto stones = tombstones("image_versions");
    ASSERT_EQ(stones.size(), 1u);
    EXPECT_EQ(stones[0].rowId, v.id);
    EXPECT_EQ(stones[0].projectId, book.id);
    EXPECT_EQ(stamp(), before);
    // Deleting again (file gone) still works.
    EXPECT_NO_THROW(repo.deleteImageVersion(book.id, v));
}

// Reading and writing follow different rules. A stored name may be read if its resolved path stays
// under the images root, even in another book's folder, while conversion, deletion and saving
// leave such a name alone or throw.
TEST_F(ImageFiles, HostileStoredNamesNeverReachOutsideTheBookFolder)
{
    const Project other = otherBook();
    const QString otherFolder = repo.imagesDirectory(other.id);
    writeBytes(otherFolder + "/shared.png", "inside root");
    const QString outside = temp.filePath("outside.png");
    // Valid noise that would shrink as JPEG, so neither unreadable content nor a larger result can
    // explain why its conversion is refused.
    writeBytes(outside, png(noise(32, 32)));
    writeBytes(root() + "/loose.png", "in root");

    // Paths count from the book's folder, one level below the root. "../loose.png" therefore ends
    // in the root and is readable, while "../../outside.png" leaves it. In
    // "sub/../../../outside.png" the first ".." cancels "sub", and the other two climb out the
    // same way.
    struct Case {
        QString name;
        bool readable;
    } cases[] = {
        {outside, false},
        {"../../outside.png", false},
        {"../" + other.id + "/shared.png", true},
        {otherFolder + "/shared.png", true},
        {"../loose.png", true},
        {"sub/../../../outside.png", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repo.resolveImage(book.id, c.name).has_value(), c.readable) << c.name.toStdString();

        // Writes and deletes accept bare names only.
        ImageVersion v{repo.newId(), scene.id, c.name, {}, {}, "generate", clock, clock, {}};
        // The row is written directly because addImageVersion builds the file name itself and
        // could not produce these.
        records::insert(db->connection(), v);
        EXPECT_FALSE(repo.convertImageVersionToJpg(book.id, v, false)) << c.name.toStdString();
        // Must not throw, yet must leave the named file in place; the exists checks after the loop
        // prove that.
        repo.deleteImageVersion(book.id, v);
        EXPECT_THROW(repo.saveImageBytes(book.id, c.name, "x"), RepositoryException) << c.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(otherFolder + "/shared.png"));
    EXPECT_TRUE(QFileInfo::exists(root() + "/loose.png"));
    // The scene id is the start of the stored name, so separators in it are refused. The extension
    // is the end of the name and gets the same treatment below.
    EXPECT_THROW(repo.addImageVersion(book.id, "../escape", "x", "generate"), RepositoryException);
    ImageVersionOptions slash;
    slash.extension = "/../../x.png";
    EXPECT_THROW(repo.addImageVersion(book.id, scene.id, "x", "generate", slash), RepositoryException);
    // None of the refused calls may leave a file behind, not even a partly written one.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 0);
}

// An absent name and a missing file both give an empty result; an existing file gives its full
// path.
TEST_F(ImageFiles, ResolveImage)
{
    EXPECT_FALSE(repo.resolveImage(book.id, std::nullopt));
    EXPECT_FALSE(repo.resolveImage("fresh", QStringLiteral("missing.png")));
    // A read creates no folder.
    EXPECT_FALSE(QFileInfo::exists(root() + "/fresh"));
    writeBytes(inFolder("cover.png"), "c");
    EXPECT_EQ(repo.resolveImage(book.id, QStringLiteral("cover.png")), inFolder("cover.png"));
}

// Upserting by id either inserts or replaces, sets are listed by sortIndex, and membership reports
// each pair of scene and set once, with "no set" as a pair of its own.
TEST_F(ImageFiles, ImageSetsAndMembership)
{
    EXPECT_TRUE(repo.loadSceneSetMembership(book.id).empty());
    ImageSet set = ImageSet::withDefaults();
    set.id = "set1";
    set.projectId = book.id;
    set.name = "Aquarell";
    set.sortIndex = 1;
    set.createdAt = clock;
    const ImageSet inserted = repo.upsertImageSet(set);
    advance();
    ImageSet second = set;
    // Added later but with the lower sortIndex, so its first place in the list proves the sort
    // order.
    second.id = "set0";
    second.sortIndex = 0;
    repo.upsertImageSet(second);
    // Keeps the id "set1", so this upsert replaces that row and the list below holds two sets, not
    // three.
    ImageSet renamed = inserted;
    renamed.name = "Bleistift";
    renamed.styleRefFiles = "";
    const ImageSet replaced = repo.upsertImageSet(renamed);
    EXPECT_EQ(replaced.updatedAt, clock);
    const auto sets = repo.loadImageSets(book.id);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].id, "set0");
    EXPECT_EQ(sets[1], replaced);

    const auto addIn = [&](std::optional<QString> setId) {
        ImageVersionOptions options;
        options.setId = setId;
        return repo.addImageVersion(book.id, scene.id, "x", "generate", options);
    };
    // Four versions in all: two in set1, one without a set, one in set0. That makes three distinct
    // pairs, and the loose one sits at index 2.
    addIn("set1");
    addIn("set1");
    const ImageVersion loose = addIn(std::nullopt);
    addIn("set0");
    advance();
    repo.setImageVersionSet(loose.id, QStringLiteral("set0"));
    repo.setImageVersionSet(loose.id, std::nullopt);
    EXPECT_EQ(repo.loadImageVersions(scene.id)[2].updatedAt, clock);

    const DateTime before = stamp();
    repo.deleteImageSet(book.id, "set1");
    EXPECT_EQ(stamp(), before);
    EXPECT_EQ(tombstones("image_sets").size(), 1u);
    // Deleting a set does not clear it from its versions: set1 is gone from the sets but still
    // appears as a membership of the scene.
    auto membership = repo.loadSceneSetMembership(book.id);
    // Sorted so that the comparison does not depend on the loading order; a missing set counts as
    // an empty string and comes first.
    std::sort(membership.begin(), membership.end(),
              [](const auto& a, const auto& b) { return a.setId.value_or("") < b.setId.value_or(""); });
    const std::vector<SceneSetMembership> expected{
        {scene.id, std::nullopt}, {scene.id, QStringLiteral("set0")}, {scene.id, QStringLiteral("set1")}};
    EXPECT_EQ(membership, expected);
}

} // namespace

// An operation given one book beside a row of another book refuses: no file
// lands in the wrong book's folder and no row changes.
TEST_F(ImageFiles, ABookIdBesideAnotherBooksRowIsRefused)
{
    // Each call below passes this book's id together with a row that belongs to `book`.
    const Project other = otherBook();
    const QString otherFolder = repo.imagesDirectory(other.id);
    const ImageVersion version = repo.addImageVersion(book.id, scene.id, png(solid(2, 2, Qt::red)), "generate");
    const AssetImageVersion slotVersion =
        repo.addAssetImageVersion(book.id, QStringLiteral("cover"), png(solid(2, 2, Qt::blue)), "generate");
    const QString picture = file(QStringLiteral("bild.png"), png(solid(2, 2, Qt::green)));

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const std::vector<Case> cases{
        {"addImageVersion", [&] { repo.addImageVersion(other.id, scene.id, png(solid(2, 2, Qt::red)), "generate"); }},
        {"addImageVersionFromFile", [&] { repo.addImageVersionFromFile(other.id, scene.id, picture, "import"); }},
        {"convertImageVersionToJpg", [&] { repo.convertImageVersionToJpg(other.id, version, false); }},
        {"deleteImageVersion", [&] { repo.deleteImageVersion(other.id, version); }},
        {"deleteAssetImageVersion", [&] { repo.deleteAssetImageVersion(other.id, slotVersion); }},
        {"addSceneTextVersion", [&] { repo.addSceneTextVersion(scene.id, other.id, "sceneText", "Neu", ""); }},
        {"addSceneRef", [&] { repo.addSceneRef(other.id, scene.id, "character", "c1"); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_THROW(test.call(), RepositoryException);
        // The folder starts empty and hidden files count too, so a leftover temporary file would
        // also be caught.
        EXPECT_TRUE(QDir(otherFolder).isEmpty(QDir::Files | QDir::Hidden)) << "a file landed in the other book";
        // One scene version and one cover version were added above, and no text versions or links,
        // so these counts must hold after each call.
        EXPECT_EQ(count("image_versions"), 1);
        EXPECT_EQ(count("asset_image_versions"), 1);
        EXPECT_EQ(count("scene_text_versions"), 0);
        EXPECT_EQ(count("scene_refs"), 0);
        // A refused delete must come before either half of its work: the file is still there and
        // no tombstone was written.
        EXPECT_TRUE(exists(version.fileName));
        EXPECT_TRUE(tombstones("image_versions").empty());
    }
    // The book's own id still works.
    EXPECT_NO_THROW(repo.deleteImageVersion(book.id, version));
    EXPECT_NO_THROW(repo.deleteAssetImageVersion(book.id, slotVersion));
}
