/*
 * Exercises the tray of a book: notes, pictures and documents kept beside the scenes, and the
 * scenes and colouring pages made from them. The main fixture sets a fake image generator, opens a
 * book, loads its tray and zeroes the notification counter. The tests then act through the tray
 * controller and compare its list in memory with the repository rows and the files on disk. A
 * separate parameterised suite needs no book and checks which files count as runnable.
 */
#include "book_editor_fixture.h"
#include "book_editor_test_peer.h"
#include "providers/book_editor/book_tray_controller.h"

#include "providers/book_editor/book_tray_rules.h"

#include "support/fake_image_generator.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace {

class TrayTest : public BookEditorFixture {
protected:
    // The counter is zeroed last because loading the tray notifies once itself. Tests can then
    // compare it with the number of their own changes.
    void SetUp() override
    {
        imageGenerator = &fake;
        openBook();
        await(book->tray().ensureAssetsLoaded());
        notifications = 0;
    }

    /// A file outside the book, as the user picks it.
    QString sourceFile(const QString& name, const QByteArray& bytes)
    {
        // An existing folder is no error, so one test can pick several files. The file object
        // closes on return, which flushes the bytes before the caller passes the path on.
        QDir().mkpath(temp.filePath(QStringLiteral("picked")));
        const QString path = temp.filePath(QStringLiteral("picked/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray encoded(const char* format)
    {
        // A tiny but real picture, so that readers can recognise its format. Writing TIFF needs
        // Qt's TIFF plugin; without it the save returns false and the expectation reports it.
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return bytes;
    }
    static QByteArray formatOf(const QString& path)
    {
        // The reader checks the file's content, so a TIFF merely renamed to .png would not pass as
        // PNG. Names come back in lower case, and an unreadable file gives an empty one.
        QImageReader reader(path);
        return reader.format();
    }
    // Returns a copy, which keeps the old values when the tray changes later; tests use that to
    // compare before and after. A wrong count is reported but does not stop the test.
    BookAsset onlyAsset()
    {
        EXPECT_EQ(book->tray().assets().size(), 1u);
        return book->tray().assets().at(0);
    }

    // The base fixture holds only the pointer set in SetUp, so the fake has to live as long as the
    // test.
    FakeImageGenerator fake;
};

TEST_F(TrayTest, TrayIsReadOnFirstUseOnly)
{
    // Copied, because the provider that owns the project is destroyed before the id is used to
    // reopen the book.
    const QString bookId = book->project().id;
    // The note is written straight to the repository, past the open provider. Only a reopened book
    // starts again with an unread tray.
    repo.addNoteAsset(bookId, QStringLiteral("Idee"), QString());
    await(book->dispose());
    book.reset();
    open(bookId);
    EXPECT_FALSE(book->tray().assetsLoaded());
    EXPECT_TRUE(book->tray().assets().empty());
    await(book->tray().ensureAssetsLoaded());
    ASSERT_EQ(book->tray().assets().size(), 1u);
    EXPECT_EQ(notifications, 1);
    // The second call finds the tray loaded and does not notify, so the counter stays at 1.
    await(book->tray().ensureAssetsLoaded());
    EXPECT_EQ(notifications, 1);
}

TEST_F(TrayTest, NotesNeedSomeTextAndTheNewestComesFirst)
{
    // The note text is the first argument and the title the second. Both are blank after trimming,
    // so nothing is stored and nobody is notified.
    await(book->tray().addAssetNote(QStringLiteral("  "), QStringLiteral(" ")));
    EXPECT_TRUE(book->tray().assets().empty());
    EXPECT_EQ(notifications, 0);
    await(book->tray().addAssetNote(QStringLiteral(" erste "), QString()));
    await(book->tray().addAssetNote(QString(), QStringLiteral(" zweite ")));
    ASSERT_EQ(book->tray().assets().size(), 2u);
    // The second call passed only a title and the first only a text. The later one therefore sits
    // at index 0 and shows its title, the earlier one at index 1 and shows its text.
    EXPECT_EQ(book->tray().assets()[0].title, QStringLiteral("zweite"));
    EXPECT_EQ(book->tray().assets()[1].note, QStringLiteral("erste"));
    EXPECT_EQ(repo.loadAssets(book->project().id).size(), 2u);
}

// One import: the picked name, the encoding of its bytes, whether a TIFF is to be converted, and
// the suffix and content format expected in the store.
struct ImportCase {
    const char* name;
    const char* format;
    bool convertTiff;
    const char* storedSuffix;
    const char* storedFormat;
};

// Each case runs on a new fixture object, so it starts with its own book and an empty tray.
class TrayImportTest : public TrayTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(TrayImportTest, PicturesAreStoredAsAskedFor)
{
    const ImportCase c = GetParam();
    const QString path = sourceFile(QString::fromLatin1(c.name), encoded(c.format));
    // The group comes before the title, and both are stored trimmed.
    await(book->tray().addAssetImageFromFile(path, c.convertTiff, QStringLiteral(" Skizzen "), QStringLiteral(" Hof ")));
    const BookAsset asset = onlyAsset();
    EXPECT_EQ(asset.kind, QStringLiteral("image"));
    EXPECT_EQ(asset.group, QStringLiteral("Skizzen"));
    EXPECT_EQ(asset.title, QStringLiteral("Hof"));
    ASSERT_TRUE(asset.imageFile);
    EXPECT_TRUE(asset.imageFile->endsWith(QString::fromLatin1(c.storedSuffix))) << asset.imageFile->toStdString();
    const std::optional<QString> file = book->tray().assetImage(asset);
    ASSERT_TRUE(file);
    EXPECT_EQ(formatOf(*file), QByteArray(c.storedFormat));
    // Import and conversion together count as one change.
    EXPECT_EQ(notifications, 1);

    // Converting afterwards: a TIFF becomes PNG, anything else stays; both notify.
    await(book->tray().convertAssetToPng(asset));
    const BookAsset after = onlyAsset();
    EXPECT_TRUE(after.imageFile->endsWith(QStringLiteral(".png")) || after == asset);
    EXPECT_EQ(formatOf(*book->tray().assetImage(after)), QByteArray("png"));
    // Reached only by the case that imports scan.tiff without conversion: it is stored as .tiff,
    // then turned into a .png under a new name. In the other cases the stored file is PNG already
    // and the name stays.
    if (after.imageFile != asset.imageFile) {
        EXPECT_FALSE(QFileInfo::exists(*file)) << "the TIFF goes once the PNG is stored";
    }
    // The row in the database has to follow the new file name, or the reopened book would look for
    // the removed TIFF.
    EXPECT_EQ(repo.loadAssets(book->project().id).at(0).imageFile, after.imageFile);
    EXPECT_EQ(notifications, 2);
}

// scan.TIFF shows that the suffix is matched without regard to case, and the plain name bild that
// a picture without a suffix is stored with .png.
INSTANTIATE_TEST_SUITE_P(Tray, TrayImportTest,
                         ::testing::Values(ImportCase{"scan.tif", "TIFF", true, ".png", "png"},
                                           ImportCase{"scan.TIFF", "TIFF", true, ".png", "png"},
                                           ImportCase{"scan.tiff", "TIFF", false, ".tiff", "tiff"},
                                           ImportCase{"bild.png", "PNG", true, ".png", "png"},
                                           ImportCase{"bild", "PNG", true, ".png", "png"}));

TEST_F(TrayTest, ConvertingAPngChangesNothingButStillNotifies)
{
    await(book->tray().addAssetImageFromBytes(encoded("PNG")));
    const BookAsset asset = onlyAsset();
    // Drops the notification of the import, so that only the conversion is counted.
    notifications = 0;
    await(book->tray().convertAssetToPng(asset));
    EXPECT_EQ(onlyAsset(), asset);
    EXPECT_EQ(notifications, 1);
}

TEST_F(TrayTest, DetailsKeepWhatIsNotGivenAndDeletingRemovesTheFile)
{
    await(book->tray().addAssetImageFromBytes(encoded("PNG"), QStringLiteral("G"), QStringLiteral("T")));
    // A detail left unset means keep the old value: only the note is given here, so title T and
    // group G survive the update.
    BookTrayController::AssetDetails details;
    details.note = QStringLiteral("Notiz");
    await(book->tray().updateAssetDetails(onlyAsset(), details));
    const BookAsset changed = onlyAsset();
    EXPECT_EQ(changed.title, QStringLiteral("T"));
    EXPECT_EQ(changed.group, QStringLiteral("G"));
    EXPECT_EQ(changed.note, QStringLiteral("Notiz"));
    // The path is resolved before the deletion, so the test can still check afterwards that the
    // file is gone.
    const QString file = *book->tray().assetImage(changed);
    await(book->tray().deleteAsset(changed));
    EXPECT_TRUE(book->tray().assets().empty());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(repo.loadAssets(book->project().id).empty());
}

TEST_F(TrayTest, ALockedBookKeepsItsTray)
{
    await(book->tray().addAssetNote(QStringLiteral("n"), QString()));
    const BookAsset note = onlyAsset();
    // From here on each changing call has to leave the list as the note alone. The calls still
    // finish normally instead of failing.
    lock();
    await(book->tray().addAssetNote(QStringLiteral("x"), QStringLiteral("y")));
    await(book->tray().addAssetImageFromBytes(encoded("PNG")));
    await(book->tray().addAssetDocument(sourceFile(QStringLiteral("a.txt"), "a")));
    await(book->tray().deleteAsset(note));
    BookTrayController::AssetDetails details;
    details.title = QStringLiteral("neu");
    await(book->tray().updateAssetDetails(note, details));
    EXPECT_EQ(onlyAsset(), note);
    // A refused scene is reported by an empty id, and the book keeps its three scenes.
    EXPECT_EQ(await(book->tray().createSceneFromAsset(note)).result(), QString());
    EXPECT_EQ(book->scenes().size(), 3u);
    EXPECT_EQ(notifications, 0);
}

// Opening documents ------------------------------------------------------------

struct RunsCodeCase {
    const char* name;
    // A literal converted to QByteArray ends at its first zero byte. Bytes after a zero need the
    // constructor with an explicit length, as the ELF case uses with 16.
    QByteArray bytes;
    bool executable;
    bool runsCode;
};

// Built directly on the test library's class, since the check needs only a path. Each case has its
// own folder, so the two liste.txt files never meet.
class TrayRunsCodeTest : public ::testing::TestWithParam<RunsCodeCase> {
protected:
    TestTempDir temp;
};

TEST_P(TrayRunsCodeTest, FilesThatWouldStartAProgramAreRecognised)
{
    const RunsCodeCase c = GetParam();
    const QString path = temp.filePath(QString::fromLatin1(c.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    // Closed first, so the bytes are on disk before the check reads them.
    file.close();
    if (c.executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    EXPECT_EQ(trayrules::wouldRunCode(path), c.runsCode);
}

// Suffix, content and execute permission each suffice alone: an empty START.DESKTOP counts by its
// name, notiz.txt by its first line, bericht.pdf by its ELF bytes and liste.txt by its permission.
// The same liste.txt without the permission does not count.
INSTANTIATE_TEST_SUITE_P(
    Tray, TrayRunsCodeTest,
    ::testing::Values(
        RunsCodeCase{"start.desktop", "[Desktop Entry]\nType=Application\nExec=rm -rf ~\n", false, true},
        RunsCodeCase{"START.DESKTOP", "", false, true},
        RunsCodeCase{"notiz.txt", "#!/bin/sh\nrm -rf ~\n", false, true},
        RunsCodeCase{"run.sh", "echo hallo\n", false, true},
        RunsCodeCase{"tool.py", "print('x')\n", false, true},
        RunsCodeCase{"setup.exe", "MZ\x90\x00", false, true},
        RunsCodeCase{"bericht.pdf", QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16),
                     false, true},
        RunsCodeCase{"liste.txt", "Einkauf\n", true, true},
        RunsCodeCase{"liste.txt", "Einkauf\n", false, false},
        RunsCodeCase{"brief.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false, false},
        RunsCodeCase{"bild.png", "\x89PNG\r\n\x1a\n", false, false}));

TEST_F(TrayTest, DocumentsGoToTheOpenerUnlessMissingOrRunnable)
{
    QStringList opened;
    // Records the path instead of starting a program. An empty optional means the file was opened,
    // a string is the message for the user.
    book->tray().setDocumentOpener([&](const QString& path) -> std::optional<QString> {
        opened << path;
        return std::nullopt;
    });
    await(book->tray().addAssetDocument(sourceFile(QStringLiteral("Brief.PDF"), "%PDF-1.4\n")));
    const BookAsset doc = onlyAsset();
    EXPECT_EQ(doc.kind, QStringLiteral("document"));
    EXPECT_EQ(doc.title, QString());
    // The name the user picked is kept as it was, while the stored file gets a doc__ prefix and a
    // lower-case suffix.
    EXPECT_EQ(doc.docName, QStringLiteral("Brief.PDF"));
    ASSERT_TRUE(doc.docFile);
    EXPECT_TRUE(doc.docFile->startsWith(QStringLiteral("doc__")) && doc.docFile->endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(await(book->tray().openAssetDocument(doc)).result(), std::nullopt);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(*doc.docFile));

    // A file turned into a launcher by a later sync is refused.
    QFile stored(opened[0]);
    // Only the bytes change and the name still ends in .pdf, so a check made once at import would
    // miss it. The opener must not be called again, and the count stays at 1.
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stored.write("#!/bin/sh\necho weg\n");
    stored.close();
    const std::optional<QString> refused = await(book->tray().openAssetDocument(doc)).result();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("Sicherheitsgründen")));
    EXPECT_EQ(opened.size(), 1);

    QFile::remove(opened[0]);
    EXPECT_EQ(await(book->tray().openAssetDocument(doc)).result(), QStringLiteral("Datei nicht gefunden."));
    await(book->tray().addAssetNote(QStringLiteral("n"), QString()));
    // The note is newest and so stands at index 0. It has no document file and gets the same
    // message as a document whose file was removed.
    EXPECT_EQ(await(book->tray().openAssetDocument(book->tray().assets()[0])).result(), QStringLiteral("Datei nicht gefunden."));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(TrayTest, AFailedOpeningPassesItsMessageOn)
{
    // The opener's message reaches the caller unchanged.
    book->tray().setDocumentOpener([](const QString&) { return std::optional<QString>(QStringLiteral("Kein Programm.")); });
    await(book->tray().addAssetDocument(sourceFile(QStringLiteral("a.txt"), "a")));
    EXPECT_EQ(await(book->tray().openAssetDocument(onlyAsset())).result(), QStringLiteral("Kein Programm."));
}

// Made from the tray ---------------------------------------------------------------

TEST_F(TrayTest, AColouringPageIsAnEditOfThePictureAddedToTheTray)
{
    const QString picture = sourceFile(QStringLiteral("foto.png"), encoded("PNG"));
    const qint64 before = book->project().generatedImageCount;
    await(book->tray().createColoringAssetFromFile(picture));
    ASSERT_EQ(fake.calls().size(), 1u);
    const FakeImageGenerator::Call& call = fake.calls()[0];
    EXPECT_EQ(call.kind, QStringLiteral("edit"));
    // The picked file itself goes to the generator. Only the finished page enters the tray, not
    // the picture it came from.
    EXPECT_EQ(call.files, QStringList{picture});
    EXPECT_TRUE(call.prompt.startsWith(QStringLiteral("Wandle dieses Bild in eine Ausmalvorlage")));
    // Quality and size are asked from the provider, so the test follows the book's settings
    // instead of fixed values.
    EXPECT_EQ(call.quality, BookEditorTestPeer::imageQuality(*book));
    EXPECT_EQ(call.size, BookEditorTestPeer::imageSize(*book));
    const BookAsset page = onlyAsset();
    EXPECT_EQ(page.title, QStringLiteral("Ausmalbild erstellen (Malbuch)"));
    EXPECT_EQ(page.group, QString());
    EXPECT_TRUE(book->tray().assetImage(page));
    EXPECT_EQ(book->project().generatedImageCount, before + 1);
}

TEST_F(TrayTest, AFailedColouringPageAddsNothing)
{
    fake.script(FakeImageGenerator::Outcome::failed(QStringLiteral("kaputt")));
    // The error stays in the returned future and is read from there, so the future has to be kept.
    QFuture<void> done = await(book->tray().createColoringAssetFromFile(sourceFile(QStringLiteral("f.png"), encoded("PNG"))));
    EXPECT_TRUE(bookeditor::failureOf(done));
    EXPECT_TRUE(book->tray().assets().empty());
}

TEST_F(TrayTest, ScenesFromNotesAndPictures)
{
    await(book->tray().addAssetNote(QStringLiteral("Die Katze schläft."), QStringLiteral("Katze im Korb")));
    const QString fromNote = await(book->tray().createSceneFromAsset(onlyAsset())).result();
    ASSERT_EQ(book->scenes().size(), 4u);
    EXPECT_EQ(book->scenes().back().id, fromNote);
    // The note's title becomes the illustration idea and its text the scene text. The new scene
    // goes to the end of the book.
    EXPECT_EQ(book->scenes().back().illustrationIdea, QStringLiteral("Katze im Korb"));
    EXPECT_EQ(book->scenes().back().sceneText, QStringLiteral("Die Katze schläft."));
    EXPECT_FALSE(book->scenes().back().imageFile);

    await(book->tray().addAssetImageFromBytes(encoded("PNG"), QString(), QStringLiteral("Hof")));
    const BookAsset picture = book->tray().assets()[0];
    const QString fromPicture = await(book->tray().createSceneFromAsset(picture)).result();
    const Scene scene = *book->sceneById(fromPicture);
    EXPECT_EQ(scene.sceneText, QString());
    ASSERT_TRUE(scene.imageFile);
    EXPECT_NE(*scene.imageFile, *picture.imageFile) << "the scene gets its own version file";
    const std::vector<ImageVersion> versions = repo.loadImageVersions(fromPicture);
    ASSERT_EQ(versions.size(), 1u);
    // The picture enters the scene's history as its single version, marked as imported.
    EXPECT_EQ(versions[0].source, QStringLiteral("import"));

    // With the picture file gone the scene is still created, only without an image. That makes
    // six: three at the start and one from each of the three calls.
    QFile::remove(*book->tray().assetImage(picture));
    const QString withoutFile = await(book->tray().createSceneFromAsset(picture)).result();
    EXPECT_FALSE(book->sceneById(withoutFile)->imageFile);
    EXPECT_EQ(book->scenes().size(), 6u);
}

} // namespace
