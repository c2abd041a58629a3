/*
 * Tests loading stories from text, Word and PDF files, and, in the same place, the search for
 * ffmpeg, the storage folders and the display of sizes and dates. The loader tests write their
 * inputs into a temporary folder and tell two failures apart: `StoryFileReadException` for files
 * that can't be opened or parsed, and `UnsupportedStoryFileException` with a German message for
 * content that is refused. The ffmpeg search gets its environment and its probe as functions, so a
 * test can supply both.
 */
#include "utils/ffmpeg_locator.h"
#include "utils/storage_paths.h"
#include "utils/story_file_loader.h"

#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// `ASSERT_TRUE` works only in functions returning void, and it leaves just this helper, not the
// calling test. The file is closed on return, so the bytes are on disk before a loader opens it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writeZip(const QString& path, const QString& entryName, const QByteArray& content)
{
    QuaZip zip(path);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    QuaZipFile entry(&zip);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly, QuaZipNewInfo(entryName)));
    entry.write(content);
    // The entry must be closed before the archive, since closing the archive writes the directory
    // that lists it.
    entry.close();
    zip.close();
}

} // namespace

TEST(StoryFileLoader, SupportedExtensions)
{
    // The case of the extension doesn't matter. `.doc` counts as supported although `load` refuses
    // it, so the user gets the specific message tested below.
    for (const char* yes : {"Story.TXT", "a.md", "b.Docx", "c.doc", "x.text", "y.pdf"})
        EXPECT_TRUE(StoryFileLoader::isSupported(yes)) << yes;
    for (const char* no : {"d.rtf", "noext", "e.docx.bak"})
        EXPECT_FALSE(StoryFileLoader::isSupported(no)) << no;
}

TEST(StoryFileLoader, OldWordIsRefusedWithoutReading)
{
    try {
        // The path doesn't exist, so this message can come only from the extension, before any
        // attempt to open the file.
        StoryFileLoader::load(QStringLiteral("/nonexistent/Geschichte.doc"));
        FAIL();
    } catch (const UnsupportedStoryFileException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Alte .doc-Dateien werden nicht unterstützt. Bitte die Geschichte "
                                              "als .docx, .pdf oder .txt speichern."));
    }
}

TEST(StoryFileLoader, TextIsUtf8ElseLatin1AndNotNormalised)
{
    TestTempDir dir;
    // Trailing blanks and the CRLF must survive, because `load` leaves cleaning up to `normalize`.
    writeBytes(dir.filePath("u.txt"), QStringLiteral("Bär  \r\n").toUtf8());
    // E4 starts a multi-byte sequence in UTF-8, but an `s` follows, so the bytes are invalid there
    // and are read as Latin-1.
    writeBytes(dir.filePath("l.md"), QByteArray("K\xE4se \xFC"));
    EXPECT_EQ(StoryFileLoader::load(dir.filePath("u.txt")), QStringLiteral("Bär  \r\n"));
    EXPECT_EQ(StoryFileLoader::load(dir.filePath("l.md")), QStringLiteral("Käse ü"));
    EXPECT_THROW(StoryFileLoader::load(dir.filePath("missing.txt")), StoryFileReadException);
}

TEST(StoryFileLoader, BinaryDataAndOverlongStoriesAreRefusedInGerman)
{
    TestTempDir dir;
    QByteArray garbage;
    // A generator with a fixed start value gives the same 64 KiB on every run. The top byte is
    // taken because the low bits of such a generator repeat after short periods.
    quint32 x = 12345;
    for (int i = 0; i < 64 * 1024; ++i) {
        x = x * 1103515245u + 12345u;
        garbage.append(char(x >> 24));
    }
    const QByteArray limit(StoryFileLoader::kMaxStoryBytes, 'a');
    const QString notText = QStringLiteral(
        "Die Datei enthält keinen lesbaren Text. Bitte eine Textdatei (.txt, .md), .docx oder .pdf wählen.");
    const QString tooLong = QStringLiteral("Die Geschichte ist zu lang. Es werden höchstens 5 MB Text geladen.");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString refusal; // empty: loads
    };
    // Explicit lengths keep the NUL bytes, at which a plain literal would end. The UTF-16 literal
    // is in two pieces because the `E` would otherwise be read as part of the hex escape before
    // it.
    const std::vector<Case> cases{
        {"random bytes", garbage, notText},
        {"NUL in a text", QByteArray("Es war einmal\0 ein Bär.", 24), notText},
        {"UTF-16 text", QByteArray("\xFF\xFE" "E\0s\0", 6), notText},
        {"Latin-1 with tabs, form feed and DOS end", QByteArray("K\xE4" "se\t\x0C\r\n\x1A"), {}},
        {"exactly the limit", limit, {}},
        {"one byte over", limit + 'a', tooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(dir.filePath("s.txt"), c.bytes);
        // Both outcomes are checked with the same field: loading passes only if `refusal` is
        // empty, and an exception passes only if its message equals it.
        try {
            const QString text = StoryFileLoader::load(dir.filePath("s.txt"));
            EXPECT_TRUE(c.refusal.isEmpty());
            // In the cases that load, one byte becomes one character, so equal sizes show that
            // nothing was dropped, not even the DOS end mark 1A.
            EXPECT_EQ(text.size(), c.bytes.size());
        } catch (const UnsupportedStoryFileException& e) {
            EXPECT_EQ(e.message(), c.refusal);
        }
    }
}

TEST(StoryFileLoader, DocxTextWithTabsBreaksAndEntities)
{
    TestTempDir dir;
    // Paragraphs and `w:br` become line breaks and `w:tab` a tab, with or without attributes; the
    // empty paragraphs at the end vanish. Entities are decoded once: `&amp;lt;` must yield `&lt;`
    // and not `<`.
    const QByteArray xml =
        "<?xml version=\"1.0\"?><w:document><w:body>"
        "<w:p><w:r><w:t>Eins</w:t><w:tab/><w:t>zwei</w:t><w:tab w:val=\"x\"/><w:t>drei</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Zeile</w:t><w:br/><w:t>Bär &amp;lt; &quot;Hallo&quot; &apos;x&apos; &lt;b&gt;</w:t></w:r></w:p>"
        "<w:p></w:p><w:p></w:p></w:body></w:document>";
    writeZip(dir.filePath("s.docx"), "word/document.xml", xml);
    EXPECT_EQ(StoryFileLoader::load(dir.filePath("s.docx")),
              QStringLiteral("Eins\tzwei\tdrei\nZeile\nBär &lt; \"Hallo\" 'x' <b>"));

    // A valid archive without `word/document.xml` is refused as unsupported, whereas a file that
    // is no archive, further down, is a read error.
    writeZip(dir.filePath("empty.docx"), "word/other.xml", xml);
    try {
        StoryFileLoader::load(dir.filePath("empty.docx"));
        FAIL();
    } catch (const UnsupportedStoryFileException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Die .docx-Datei konnte nicht gelesen werden."));
    }
    writeBytes(dir.filePath("broken.docx"), "not a zip");
    EXPECT_THROW(StoryFileLoader::load(dir.filePath("broken.docx")), StoryFileReadException);
}

TEST(StoryFileLoader, OversizedDocxEntryIsRefused)
{
    TestTempDir dir;
    // Compresses to a few hundred kilobytes, inflates past the limit.
    writeZip(dir.filePath("bomb.docx"), "word/document.xml", QByteArray(65 * 1024 * 1024, 'a'));
    try {
        StoryFileLoader::load(dir.filePath("bomb.docx"));
        FAIL();
    } catch (const UnsupportedStoryFileException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Die .docx-Datei konnte nicht gelesen werden."));
    }
}

TEST(StoryFileLoader, PdfTextOfAllPagesInOrder)
{
    TestTempDir dir;
    {
        // The inner block destroys the painter and then the writer, which completes the file
        // before it is loaded.
        QPdfWriter writer(dir.filePath("s.pdf"));
        QPainter p(&writer);
        QFont font(QStringLiteral("DejaVu Sans"), 14);
        p.setFont(font);
        p.drawText(QPointF(200, 400), QStringLiteral("Erste Seite"));
        writer.newPage();
        p.drawText(QPointF(200, 400), QStringLiteral("Zweite Seite"));
    }
    const QString text = StoryFileLoader::load(dir.filePath("s.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("Erste Seite"))) << text.toStdString();
    // `indexOf` gives -1 for missing text, so this also fails when the second page is absent.
    EXPECT_GT(text.indexOf(QStringLiteral("Zweite Seite")), text.indexOf(QStringLiteral("Erste Seite")));
    writeBytes(dir.filePath("bad.pdf"), "%PDF-1.4 nonsense");
    EXPECT_THROW(StoryFileLoader::load(dir.filePath("bad.pdf")), StoryFileReadException);
}

TEST(StoryFileLoader, Normalize)
{
    // CRLF and single CR become line breaks, blanks around lines and at both ends go, and the four
    // breaks between `b` and `c` shrink to two, which leaves one empty line.
    EXPECT_EQ(StoryFileLoader::normalize(QStringLiteral("\n a \t\r\nb\r\r\r\rc  \n\n\n")), QStringLiteral("a\nb\n\nc"));
}

TEST(FfmpegLocator, CandidatesFromEnvironmentInOrder)
{
    QStringList tried;
    // The first function stands in for reading the environment, the second for trying a program.
    // The second records its calls in `tried` and accepts a single path, so the order of the
    // search can be compared.
    FfmpegSearch search{[](const char* name) -> QString {
                            if (qstrcmp(name, "FFMPEG") == 0)
                                return QStringLiteral(" /opt/ff/ffmpeg ");
                            if (qstrcmp(name, "FFMPEG_HOME") == 0)
                                return QStringLiteral("/opt/home");
                            return {};
                        },
                        [&](const QString& program) {
                            tried << program;
                            return program == QLatin1String("/opt/home/bin/ffmpeg");
                        }};
    EXPECT_EQ(locateFfmpeg(search), QStringLiteral("/opt/home/bin/ffmpeg"));
    // The bare name comes first, to be found through the search path. Then, for FFMPEG and
    // FFMPEG_HOME in turn, the trimmed value is tried as the program itself, as its folder and as
    // a folder with `bin`. The search ends at the first hit.
    EXPECT_EQ(tried, (QStringList{"ffmpeg", "/opt/ff/ffmpeg", "/opt/ff/ffmpeg/ffmpeg", "/opt/ff/ffmpeg/bin/ffmpeg",
                                  "/opt/home", "/opt/home/ffmpeg", "/opt/home/bin/ffmpeg"}));
    search.works = [](const QString&) { return false; };
    EXPECT_EQ(locateFfmpeg(search), std::nullopt);
}

TEST(FfmpegLocator, SystemProbeRunsWithoutShell)
{
    const FfmpegSearch system = FfmpegSearch::system();
    // A shell would run `true` after the semicolon and report success; taken as one program name
    // this can't start.
    EXPECT_FALSE(system.works(QStringLiteral("ffmpeg; true")));
    EXPECT_FALSE(system.works(QStringLiteral("/nonexistent/ffmpeg")));
    // `false` starts but exits with an error, so the probe must look at the exit code too.
    EXPECT_FALSE(system.works(QStringLiteral("false")));
    // Holds whether or not ffmpeg is installed: two searches must agree.
    EXPECT_EQ(findFfmpeg(), findFfmpeg());
}

TEST(StoragePaths, MigrationOfEarlierName)
{
    TestTempDir dir;
    const QString root = dir.path();
    const QString old = root + "/Fablora/Bilder";
    ASSERT_TRUE(QDir().mkpath(old));
    // The first call really moves the folder on disk and also removes the old parent.
    EXPECT_EQ(StoragePaths::migratedImagesRootPath(old), root + "/Bilvaro/Bilder");
    EXPECT_TRUE(QDir(root + "/Bilvaro/Bilder").exists());
    EXPECT_FALSE(QDir(root + "/Fablora").exists());
    // Only the new folder: use it. Both: keep what was passed.
    EXPECT_EQ(StoragePaths::migratedImagesRootPath(old), root + "/Bilvaro/Bilder");
    // The old folder is created again, so both now exist and neither may be overwritten.
    ASSERT_TRUE(QDir().mkpath(old));
    EXPECT_EQ(StoragePaths::migratedImagesRootPath(old), old);
    EXPECT_EQ(StoragePaths::migratedImagesRootPath(root + "/Other"), root + "/Other");
    EXPECT_EQ(StoragePaths::migratedImagesRootPath(QStringLiteral("  ")), QStringLiteral("  "));
    // This path contains the old name too, but it was never created and doesn't end in the images
    // folder, so it stays as it is.
    EXPECT_EQ(StoragePaths::migratedImagesRootPath(root + "/Nix/Fablora/x"), root + "/Nix/Fablora/x");
}

TEST(StoragePaths, UndoCopiesOfProgramsThatNoLongerRunAreRemoved)
{
    TestTempDir dir;
    const QString root = dir.filePath("cache/undo-copies");
    StoragePaths::setUndoCopiesRoot(root);
    // The template ends in XXXXXX, to be replaced by a unique part. The name begins with the
    // process id, by which a later run can tell whether the owner is still alive.
    const QString mine = StoragePaths::undoCopiesFolderTemplate().replace("XXXXXX", "abc123");
    EXPECT_TRUE(QFileInfo(mine).fileName().startsWith(QString::number(QCoreApplication::applicationPid()) + '-'));
    // 2^22 + 1 is above the largest process id Linux hands out.
    const QString gone = root + "/4194305-def456";
    // No process id in front, so the clean-up must leave this folder alone and count just one
    // removal.
    const QString foreign = root + "/keine-kopien";
    for (const QString& folder : {mine, gone, foreign}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeBytes(folder + "/bild.png", "PNG");
    }
    EXPECT_EQ(StoragePaths::removeStaleUndoCopies(), 1);
    EXPECT_TRUE(QFileInfo::exists(mine + "/bild.png"));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    // Neither the group nor others may read the folder with the copies.
    EXPECT_EQ(QFile::permissions(root) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // The root is shared by the whole process. It is reset because the temporary folder disappears
    // with this test.
    StoragePaths::setUndoCopiesRoot({});
}

TEST(StoragePaths, SuggestionLabels)
{
    const QList<StoragePathOption> s = StoragePaths::suggestions();
    // At least two entries are needed for `front` and `back` to be different suggestions.
    ASSERT_GE(s.size(), 2);
    EXPECT_EQ(s.front().label, QStringLiteral("Dokumente"));
    EXPECT_TRUE(s.front().path.endsWith(QStringLiteral("Bilvaro/Bilder")));
    EXPECT_EQ(s.back().label, QStringLiteral("App-Ordner"));
}

TEST(DisplayFormats, Megabytes)
{
    // The number of decimals follows the unrounded value: 99.96 is below 100 and keeps one, giving
    // "100,0", while 150 has none. 1000 MB is already shown in GB, as 1000 / 1024 = 0.98. 5 GB
    // gets two decimals and 20 GB one.
    const std::pair<double, const char*> cases[] = {
        {0, "0,0 MB"}, {150, "150 MB"}, {99.96, "100,0 MB"}, {12.34, "12,3 MB"},
        {999.4, "999 MB"}, {1000, "0,98 GB"}, {20 * 1024, "20,0 GB"}, {5 * 1024, "5,00 GB"},
    };
    for (const auto& [mb, text] : cases)
        EXPECT_EQ(formatMegabytes(qint64(mb * 1048576)), QString::fromUtf8(text)) << mb;
}

TEST(DisplayFormats, RelativeDateCountsCalendarDaysAcrossClockChanges)
{
    // TZ=Europe/Berlin: clocks go forward on 2024-03-31 and back on 2024-10-27.
    struct Case {
        QDateTime date;
        // Today is passed in, so the result doesn't depend on the clock of the machine.
        QDate today;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 30), QTime(23, 59)), QDate(2024, 3, 31), "gestern"},
        {QDateTime(QDate(2024, 3, 31), QTime(0, 30)), QDate(2024, 4, 1), "gestern"},
        {QDateTime(QDate(2024, 3, 30), QTime(0, 10)), QDate(2024, 4, 1), "30.03.2024"},
        {QDateTime(QDate(2024, 10, 26), QTime(0, 0)), QDate(2024, 10, 27), "gestern"},
        {QDateTime(QDate(2024, 10, 27), QTime(23, 59)), QDate(2024, 10, 28), "gestern"},
        {QDateTime(QDate(2024, 10, 28), QTime(0, 0)), QDate(2024, 10, 28), "heute"},
        {QDateTime(QDate(2024, 10, 29), QTime(9, 0)), QDate(2024, 10, 28), "heute"},
        {QDateTime(QDate(2024, 3, 5), QTime(12, 0)), QDate(2024, 3, 7), "05.03.2024"},
    };
    // From 30 March 0:10 to the start of 1 April only 46 hours and 50 minutes pass, because 31
    // March has 23 hours. Counting full 24-hour spans would give one day, but two calendar days
    // lie between, so the date is shown. A date after today counts as `heute`.
    for (const Case& c : cases)
        EXPECT_EQ(formatRelativeDate(c.date, c.today), QString::fromUtf8(c.text)) << c.date.toString().toStdString();
}
