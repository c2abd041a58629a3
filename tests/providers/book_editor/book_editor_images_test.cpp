/*
 * Checks the pictures of single scenes: undoing, deleting, importing and activating versions,
 * marking originals, and refusing files that do not decode or are too large. Most tests start from
 * a scene with three versions, act through the scene images controller and compare the open book
 * with the stored rows and the files on disk. Notification counts and the image epoch show whether
 * views were told of a change. Helpers in the middle build damaged, oversized and unusual pictures
 * byte by byte or with libvips.
 */
#include "book_editor_fixture.h"
#include "providers/book_editor/book_references_controller.h"

#include "support/fake_image_generator.h"
#include "utils/user_error.h"
#include "providers/book_editor/book_scene_images_controller.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <functional>
// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

namespace {

/// Scene "A" with three stored versions, oldest first, the last one current.
struct ThreeVersions {
    QString scene;
    std::vector<ImageVersion> versions;
};

} // namespace

class BookEditorImagesTest : public BookEditorFixture {
protected:
    // The versions are added through the repository after opening, so the last one is then
    // activated through the controller to bring both the open book and the stored scene up to
    // date. The notification count starts at zero afterwards, leaving out the preparation.
    ThreeVersions withThreeVersions()
    {
        openBook();
        // The bytes merely begin like a PNG and would not decode. That is enough for tests that
        // compare names, ids and files.
        ThreeVersions out{sceneId(0), {}};
        for (const char* bytes : {"\x89PNG eins", "\x89PNG zwei", "\x89PNG drei"})
            out.versions.push_back(repo.addImageVersion(book->project().id, out.scene, QByteArray(bytes), "generate"));
        await(book->sceneImages().activateImageVersion(out.scene, out.versions[2])).waitForFinished();
        notifications = 0;
        return out;
    }
    std::optional<QString> current(const QString& id) { return book->sceneById(id)->imageFile; }
    // Requires a name that fileForName() accepts, because the result is not checked.
    QString pathOf(const ImageVersion& v) { return *book->fileForName(v.fileName); }
};

TEST_F(BookEditorImagesTest, UndoStepsBackOneVersionAndStopsAtTheOldest)
{
    const auto [a, v] = withThreeVersions();
    EXPECT_EQ(stored(a).imageFile, v[2].fileName);

    EXPECT_TRUE(await(book->sceneImages().undoSceneImage(a)).result());
    EXPECT_EQ(current(a), v[1].fileName);
    EXPECT_EQ(stored(a).activeImageVersionId, v[1].id);
    EXPECT_TRUE(await(book->sceneImages().undoSceneImage(a)).result());
    EXPECT_EQ(stored(a).imageFile, v[0].fileName);

    // Taken after two successful undos, with the oldest version current. A refused undo must move
    // neither the epoch nor the notification count.
    const int epoch = book->imageEpoch();
    notifications = 0;
    EXPECT_FALSE(await(book->sceneImages().undoSceneImage(a)).result());
    EXPECT_EQ(stored(a).imageFile, v[0].fileName);
    EXPECT_EQ(book->imageEpoch(), epoch);
    EXPECT_EQ(notifications, 0);
}

TEST_F(BookEditorImagesTest, UndoWithoutACurrentImageOrAnUnknownOneIsFalse)
{
    const auto [a, v] = withThreeVersions();
    // Clearing takes the picture off the scene but keeps all three versions and their files. Undo
    // steps back from a current picture, so it returns false here even though versions remain.
    await(book->sceneImages().clearSceneImage(a)).waitForFinished();
    EXPECT_FALSE(stored(a).imageFile.has_value());
    EXPECT_EQ(repo.loadImageVersions(a).size(), 3u);
    EXPECT_TRUE(QFile::exists(pathOf(v[2])));
    EXPECT_FALSE(await(book->sceneImages().undoSceneImage(a)).result());
    EXPECT_FALSE(await(book->sceneImages().undoSceneImage(QStringLiteral("unbekannt"))).result());
}

TEST_F(BookEditorImagesTest, DeletingTheCurrentVersionPromotesTheNewestRemaining)
{
    const auto [a, v] = withThreeVersions();
    await(book->sceneImages().deleteImageVersion(a, v[2])).waitForFinished();
    EXPECT_FALSE(QFile::exists(pathOf(v[2])));
    // With v[2] gone, v[1] is the newest one left and takes over, both as file name and as version
    // id.
    EXPECT_EQ(current(a), v[1].fileName);
    EXPECT_EQ(stored(a).activeImageVersionId, v[1].id);
    EXPECT_EQ(book->sceneImages().sceneVersionCount(a), 2);

    // Not the current one: the current image stays.
    await(book->sceneImages().deleteImageVersion(a, v[0])).waitForFinished();
    EXPECT_EQ(stored(a).imageFile, v[1].fileName);
    EXPECT_EQ(book->sceneImages().sceneVersionCount(a), 1);

    // Deleting the last version leaves nothing to promote, so both fields of the scene become
    // empty.
    await(book->sceneImages().deleteImageVersion(a, v[1])).waitForFinished();
    EXPECT_FALSE(stored(a).imageFile.has_value());
    EXPECT_FALSE(stored(a).activeImageVersionId.has_value());
    EXPECT_EQ(book->sceneImages().sceneVersionCount(a), 0);
    // At least one notification for each of the three deletions.
    EXPECT_GE(notifications, 3);
}

// Reading a scene's versions tells the book's views only when the count they
// show changes: a count never read counts as none.
TEST_F(BookEditorImagesTest, ReadingVersionsTellsAChangeOnlyWhenTheShownCountChanges)
{
    const auto [a, v] = withThreeVersions();
    // The preparation may already have left a count behind. Forgetting it makes the next reading
    // of this scene count as a change from none to three.
    book->sceneImages().forgetVersionCounts();
    const QString b = sceneId(1);
    notifications = 0;
    EXPECT_TRUE(await(book->sceneImages().sceneImageVersions(b)).result().empty());
    EXPECT_EQ(notifications, 0) << "no versions, none shown before";
    EXPECT_EQ(await(book->sceneImages().sceneImageVersions(a)).result().size(), 3u);
    EXPECT_EQ(notifications, 1) << "three where none were shown";
    EXPECT_EQ(book->sceneImages().sceneVersionCount(a), 3);
    (void)await(book->sceneImages().sceneImageVersions(a)).result();
    EXPECT_EQ(notifications, 1) << "the same count again";
}

TEST_F(BookEditorImagesTest, ImportedFileWithoutExtensionBecomesACurrentPng)
{
    openBook();
    const QString a = sceneId(0);
    const QString source = temp.filePath(QStringLiteral("bild_ohne_endung"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The content is a real PNG while the name has no extension, so the ending expected below can
    // only come from the bytes.
    file.write(FakeImageGenerator::png());
    file.close();

    await(book->sceneImages().setSceneImageFromFile(a, source)).waitForFinished();
    const auto versions = await(book->sceneImages().sceneImageVersions(a)).result();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_TRUE(versions[0].fileName.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(versions[0].source, "import");
    EXPECT_EQ(stored(a).imageFile, versions[0].fileName);
    EXPECT_EQ(book->sceneImages().sceneVersionCount(a), 1);

    await(book->sceneImages().setSceneImageFromBytes(a, QByteArray("\x89PNG eingefügt"))).waitForFinished();
    const auto after = repo.loadImageVersions(a);
    // Scene versions come oldest first, so the pasted picture is at index 1.
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].source, "paste");
    EXPECT_EQ(current(a), after[1].fileName);
    EXPECT_EQ(book->sceneImages().sceneVersionCount(a), 2);
}

TEST_F(BookEditorImagesTest, ActivatingInAnActiveSetMovesTheMembership)
{
    const QString bookId = createBook();
    // Set and active set id are stored before the book opens, so that it starts with the set
    // active.
    ImageSet set;
    set.projectId = bookId;
    set.name = QStringLiteral("Aquarell");
    set.styleLabel = QStringLiteral("aquarell");
    set = repo.upsertImageSet(set);
    Project project = *repo.loadProject(bookId);
    project.activeImageSetId = set.id;
    repo.updateProject(project);
    open(bookId);
    const QString a = sceneId(0);
    ImageVersionOptions inSet;
    inSet.setId = set.id;
    // One version outside the set and one inside it. Activating the outside one has to swap their
    // membership.
    const ImageVersion old = repo.addImageVersion(bookId, a, QByteArray("\x89PNG alt"), "generate");
    const ImageVersion styled = repo.addImageVersion(bookId, a, QByteArray("\x89PNG stil"), "generate", inSet);

    const int epoch = book->imageEpoch();
    await(book->sceneImages().activateImageVersion(a, old)).waitForFinished();
    // One step more than the same call takes without an active set, where the epoch grows by one.
    EXPECT_EQ(book->imageEpoch(), epoch + 2);
    // Afterwards the activated version is the scene's only one in the set, and the version that
    // was in it before belongs to none.
    for (const ImageVersion& v : repo.loadImageVersions(a))
        EXPECT_EQ(v.setId, v.id == old.id ? std::optional(set.id) : std::nullopt) << v.fileName.toStdString();
    EXPECT_EQ(stored(a).imageFile, old.fileName);
    (void)styled;
}

TEST_F(BookEditorImagesTest, WithoutActiveSetActivatingChangesNoMembership)
{
    const auto [a, v] = withThreeVersions();
    const int epoch = book->imageEpoch();
    await(book->sceneImages().activateImageVersion(a, v[0])).waitForFinished();
    EXPECT_EQ(book->imageEpoch(), epoch + 1);
    for (const ImageVersion& version : repo.loadImageVersions(a))
        EXPECT_FALSE(version.setId.has_value());
}

TEST_F(BookEditorImagesTest, OriginalsAreLookedUpAndDroppedWithTheirMark)
{
    const auto [a, v] = withThreeVersions();
    // Setting the mark stores the version's id in the scene. The file name is looked up by
    // loadSceneOriginals(), which is why each change below is followed by that call.
    await(book->sceneImages().setSceneOriginal(a, v[1])).waitForFinished();
    EXPECT_EQ(stored(a).originalImageVersionId, v[1].id);
    await(book->sceneImages().loadSceneOriginals()).waitForFinished();
    EXPECT_EQ(book->sceneImages().originalFiles().value(a), v[1].fileName);

    // A new mark is looked up again, not answered from the old entry.
    await(book->sceneImages().setSceneOriginal(a, v[0])).waitForFinished();
    await(book->sceneImages().loadSceneOriginals()).waitForFinished();
    EXPECT_EQ(book->sceneImages().originalFiles().value(a), v[0].fileName);

    // Removing the mark must also remove the looked-up entry, or the old file would still be
    // offered as the original.
    await(book->sceneImages().setSceneOriginal(a, std::nullopt)).waitForFinished();
    await(book->sceneImages().loadSceneOriginals()).waitForFinished();
    EXPECT_FALSE(book->sceneImages().originalFiles().contains(a));
}

TEST_F(BookEditorImagesTest, HostileVersionNamesNeverTouchFilesOutsideTheFolder)
{
    // One name climbs out of the images folder, the other is an absolute path.
    for (const QString& hostile : {QStringLiteral("../opfer.png"), temp.filePath(QStringLiteral("opfer.png"))}) {
        SCOPED_TRACE(hostile.toStdString());
        const auto [a, v] = withThreeVersions();
        // An absolute name is returned as it is by absoluteFilePath(), so both names lead to a
        // file outside the images folder.
        const QString victim = QDir(book->imagesDir()).absoluteFilePath(hostile);
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bleibt");
        file.close();

        // Keeps the id of a real version and changes only the file name, so the controller finds
        // the version and has to judge the name itself.
        ImageVersion forged = v[0];
        forged.fileName = hostile;
        EXPECT_FALSE(book->fileForName(hostile).has_value());
        await(book->sceneImages().activateImageVersion(a, forged)).waitForFinished();
        // The scene shows no picture for such a name, because it does not resolve to a file in the
        // folder.
        EXPECT_FALSE(book->sceneImage(*book->sceneById(a)).has_value());
        await(book->sceneImages().deleteImageVersion(a, forged)).waitForFinished();
        EXPECT_TRUE(QFile::exists(victim));
        // Each round opens a new book, so the previous one has to be closed first.
        await(book->dispose()).waitForFinished();
        book.reset();
    }
}

TEST_F(BookEditorImagesTest, LockedBookKeepsItsImages)
{
    using Op = std::function<QFuture<void>(BookEditorProvider&, const QString&, const std::vector<ImageVersion>&)>;
    // Each entry starts one changing call and returns a future without a value. Undo yields a
    // bool, which is dropped so that it fits the common type.
    const std::vector<std::pair<const char*, Op>> cases = {
        {"activate", [](auto& b, const QString& a, const auto& v) { return b.sceneImages().activateImageVersion(a, v[0]); }},
        {"undo", [](auto& b, const QString& a, const auto&) { return b.sceneImages().undoSceneImage(a).then([](bool) {}); }},
        {"clear", [](auto& b, const QString& a, const auto&) { return b.sceneImages().clearSceneImage(a); }},
        {"delete", [](auto& b, const QString& a, const auto& v) { return b.sceneImages().deleteImageVersion(a, v[2]); }},
        {"bytes", [](auto& b, const QString& a, const auto&) { return b.sceneImages().setSceneImageFromBytes(a, "\x89PNG neu"); }},
        {"template", [](auto& b, const QString& a, const auto& v) { return b.sceneImages().setSceneContentTemplate(a, v[0]); }},
        {"original", [](auto& b, const QString& a, const auto& v) { return b.sceneImages().setSceneOriginal(a, v[0]); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        const auto [a, v] = withThreeVersions();
        // Read before locking, after the three versions are in place, so any difference later
        // comes from the call under test.
        const Scene before = stored(a);
        lock();
        await(run(*book, a, v)).waitForFinished();
        const Scene after = stored(a);
        EXPECT_EQ(after.imageFile, before.imageFile);
        EXPECT_EQ(after.contentTemplateVersionId, before.contentTemplateVersionId);
        EXPECT_EQ(after.originalImageVersionId, before.originalImageVersionId);
        // Catches the calls that would alter the number of versions, deleting and pasting, which
        // the scene's fields alone might not show.
        EXPECT_EQ(repo.loadImageVersions(a).size(), 3u);
        EXPECT_EQ(notifications, 0);
        await(book->dispose()).waitForFinished();
        book.reset();
    }
}

namespace {

// Computes the CRC-32 that PNG chunks carry, bit by bit and without a table. The inner step turns
// the lowest bit into a mask: 1 gives all ones and applies the polynomial, 0 gives zero and leaves
// just the shift.
quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps a byte such as 0x89 from being sign-extended to 0xFFFFFF89 where char is
        // signed, which would spoil the upper bits.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds length, type, data and checksum in the order PNG requires. The length counts the data
// alone, while the checksum covers type and data.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    // Appends the highest byte first, as PNG stores numbers: 60000 becomes 00 00 EA 60.
    const auto be32 = [&](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((v >> shift) & 0xFF));
    };
    be32(quint32(data.size()));
    const QByteArray body = QByteArray(type) + data;
    chunk.append(body);
    be32(crc32Of(body));
    return chunk;
}

/// About 1 KB of PNG whose header declares 60000 × 60000 pixels.
QByteArray bombPng()
{
    QByteArray ihdr;
    for (int i = 0; i < 2; ++i)
        ihdr.append(QByteArray::fromHex("0000EA60")); // 60000
    ihdr.append(QByteArray::fromHex("0802000000")); // 8 bit RGB
    // A zlib header and 1000 zero bytes are no pixels for such a picture. A refusal that names the
    // size therefore has to come from the header, before anything is decoded.
    QByteArray idat = QByteArray::fromHex("789C") + QByteArray(1000, '\0');
    return QByteArray::fromHex("89504E470D0A1A0A") + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat)
           + pngChunk("IEND", {});
}

/// A PNG of noise cut off in the middle of its pixel data.
QByteArray truncatedPng()
{
    QImage noise(64, 64, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run. Noise hardly compresses, so pixel data
    // makes up nearly the whole file and a cut at 60 percent falls inside it.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xFF000000u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    return png.left(png.size() * 6 / 10);
}

/// A JPEG whose EXIF orientation says "turn 90° clockwise".
QByteArray exifRotatedJpeg()
{
    const QByteArray jpeg = FakeImageGenerator::jpeg(16, 8);
    // "Exif\0\0", a little-endian TIFF header and one IFD entry: Orientation (0x0112) = 6.
    const QByteArray exif = QByteArray("Exif\0\0", 6)
                            + QByteArray::fromHex("49492A0008000000" "0100" "120103000100000006000000" "00000000");
    QByteArray app1 = QByteArray::fromHex("FFE1");
    // The length field of a JPEG segment counts its own two bytes. The 32 bytes of EXIF data give
    // 34, written high byte first as 00 22.
    const int length = exif.size() + 2;
    app1.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    // The segment goes directly behind the two-byte start marker, ahead of everything else in the
    // file.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

/// A four-channel (CMYK) JPEG, as print shops hand them out.
QByteArray cmykJpeg()
{
    // The pointers start as null because the calls below are chained: the first failure skips the
    // rest, and the result stays empty.
    VipsImage* black = nullptr;
    VipsImage* cmyk = nullptr;
    void* out = nullptr;
    size_t size = 0;
    QByteArray bytes;
    if (vips_black(&black, 16, 16, "bands", 4, nullptr) == 0
        && vips_copy(black, &cmyk, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr) == 0
        && vips_jpegsave_buffer(cmyk, &out, &size, nullptr) == 0)
        bytes = QByteArray(static_cast<const char*>(out), qsizetype(size));
    // Comes after the bytes were copied into the array. g_free() accepts null, g_object_unref()
    // does not, hence the checks on the two images.
    g_free(out);
    if (cmyk)
        g_object_unref(cmyk);
    if (black)
        g_object_unref(black);
    return bytes;
}

} // namespace

// Pictures the author picks are read before they are stored: a damaged one or
// one far larger than any print needs is refused in German, naming the file;
// unusual but sound ones come in.
TEST_F(BookEditorImagesTest, PicturesThatDoNotDecodeOrAreHugeAreRefusedAndUnusualOnesImport)
{
    const QByteArray cmyk = cmykJpeg();
    // An empty array means libvips could not build the picture. Stopping here keeps that from
    // looking like a failed import.
    ASSERT_FALSE(cmyk.isEmpty());
    ASSERT_EQ(QImage::fromData(cmyk).size(), QSize(16, 16));
    struct Case {
        const char* file;
        QByteArray bytes;
        QString refusal; // empty: imported
    };
    // The oversized picture breaks both limits: 60000 is above 16384 pixels per side, and 60000 ×
    // 60000 makes 3600 megapixels.
    const std::vector<Case> cases{
        {"kaputt.png", truncatedPng(),
         "Das Bild „kaputt.png“ lässt sich nicht lesen: Die Datei ist beschädigt oder kein unterstütztes Bild."},
        {"riesig.png", bombPng(),
         "Das Bild „riesig.png“ ist mit 60000 × 60000 Pixeln zu groß. Erlaubt sind höchstens 16384 Pixel je Seite "
         "und 200 Megapixel."},
        {"text.png", QByteArray("kein Bild"),
         "Das Bild „text.png“ lässt sich nicht lesen: Die Datei ist beschädigt oder kein unterstütztes Bild."},
        {"druck.jpg", cmyk, {}},
        {"gedreht.jpg", exifRotatedJpeg(), {}},
    };
    // The file has 1059 bytes: 8 for the signature, 25 for the header chunk, 1014 for the data
    // chunk and 12 for the end chunk. Its size on disk gives no hint of the declared dimensions.
    ASSERT_LT(bombPng().size(), 1100);
    openBook();
    const Character mia = repo.insertCharacter(book->project().id, {QStringLiteral("Mia"), {}, false, {}, {}, {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString a = sceneId(0);
        // All cases import into the same scene, so earlier successes add up and each case is
        // measured against its own starting count.
        const size_t before = await(book->sceneImages().sceneImageVersions(a)).result().size();
        const QString source = temp.filePath(QString::fromUtf8(c.file));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        auto done = await(book->sceneImages().setSceneImageFromFile(a, source));
        QString refusal;
        try {
            // Waiting rethrows the exception stored in the future. If none is thrown the text
            // stays empty, which is what the imported cases expect.
            done.waitForFinished();
        } catch (const UserError& e) {
            refusal = e.userMessage();
        }
        EXPECT_EQ(refusal, c.refusal);
        // A refused picture must leave no version behind, an accepted one adds exactly one.
        EXPECT_EQ(await(book->sceneImages().sceneImageVersions(a)).result().size(), before + (c.refusal.isEmpty() ? 1 : 0));
        // References are read the same way.
        if (!c.refusal.isEmpty()) {
            // The character serves as owner for the reference. The refusal has to come before
            // anything is stored, so the character's list stays empty through all refused cases.
            EXPECT_THROW(await(book->references().addReferenceFromFile("character", mia.id, source)).waitForFinished(), UserError);
            EXPECT_TRUE(repo.loadReferenceImages(mia.id).empty());
        }
    }
}
