/*
 * Builds small books and examines the finished archive: the order and compression of its entries,
 * the XML and CSS text, the prepared pictures and the cases in which no book may be built. Two
 * sample inputs mark the extremes, one with nearly every optional part and one with almost none. A
 * test passes such an input through the service, unpacks the returned bytes into a list of entries
 * and looks entries up by name. The clock and the book id are fixed, because the complete texts
 * are also compared with stored copies. At the end the external tool epubcheck judges whole books
 * in both layouts.
 */
#include "records/tables.h"
#include "services/epub/epub_export_service.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"
#include "utils/user_error.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Fixed and not generated, so that building the same book again can give the same text.
const QString kBookId = QStringLiteral("6f1c2a4e-8b7d-4c1e-9a3f-2d5e7b9c0a11");

// Gives empty bytes when the font is not installed at this path; the callers do not check for
// that.
QByteArray fontFile(const char* name)
{
    QFile f(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The format argument decides the encoding and the name does not, so callers have to keep the two
// in agreement.
QString writeImage(const TestTempDir& dir, const QString& name, QSize size, QColor colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

// `method` is the compression number from the ZIP format: 0 means stored as it is, 8 means
// deflated.
struct ZipEntryInfo {
    QString name;
    quint16 method = 0;
    QByteArray bytes;
};

// Keeps the order of the archive, which the tests rely on. Bytes that are not a ZIP archive give
// an empty list, so a test has to make sure there are entries before it takes one by index.
QList<ZipEntryInfo> readZip(const QByteArray& bytes)
{
    // QBuffer wants an array it may change, and the archive reads from it until the end of the
    // function.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    QList<ZipEntryInfo> out;
    if (!zip.open(QuaZip::mdUnzip))
        return out;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        out << ZipEntryInfo{info.name, info.method, file.readAll()};
        file.close();
    }
    return out;
}

QStringList names(const QList<ZipEntryInfo>& entries)
{
    QStringList out;
    for (const ZipEntryInfo& e : entries)
        out << e.name;
    return out;
}

// A name that is not in the archive gives an empty string, the same as an entry without content.
QString textOf(const QList<ZipEntryInfo>& entries, const QString& name)
{
    for (const ZipEntryInfo& e : entries)
        if (e.name == name)
            return QString::fromUtf8(e.bytes);
    return {};
}

QByteArray bytesOf(const QList<ZipEntryInfo>& entries, const QString& name)
{
    for (const ZipEntryInfo& e : entries)
        if (e.name == name)
            return e.bytes;
    return {};
}

// With a running clock, the stored copies would differ from the output wherever the build time is
// printed. Month, day, hour and minute have one digit, so a missing leading zero would show.
EpubExportService fixedClockService()
{
    return EpubExportService([] { return DateTime::utc(2025, 3, 7, 9, 5, 0); });
}

// An empty layout stands for imageTopTextBottom, so only scenes that need another layout name one.
Scene bookScene(const QString& id, const QString& title, const QString& text, const QString& layout = {})
{
    Scene s{};
    s.id = id;
    s.title = title;
    s.sceneText = text;
    s.layout = layout.isEmpty() ? QStringLiteral("imageTopTextBottom") : layout;
    s.textAlign = QStringLiteral("left");
    return s;
}

/// The small fixture book: cover, dedication, four scenes (one skipped),
/// imprint, author page with photo, publisher page with covers, back cover.
EpubBuildInput fixtureBook(const TestTempDir& dir)
{
    EpubBuildInput in;
    // `p` is a reference into `in`, so the assignment below resets the project inside the input
    // and every later line fills that same object.
    Project& p = in.project;
    p = Project{};
    p.id = kBookId;
    // The & has to be escaped in each XML document that shows the title; the publisher entry
    // "Fuchs <3>" does the same for angle brackets.
    p.title = QStringLiteral("Hase & Igel");
    p.subtitle = QStringLiteral("Ein Wettlauf");
    p.author = QStringLiteral("Mara Klee");
    p.isbn = QStringLiteral("978-3-16-148410-0");
    p.summary = QStringLiteral("Wer ist schneller?\nDer Igel.");
    p.language = QStringLiteral("de");
    p.pageFormat = QStringLiteral("a4");
    p.showDedication = true;
    p.dedicationText = QStringLiteral("Für Lina\nund Ben");
    p.dedicationSymbol = QStringLiteral("♥");
    p.showImprint = true;
    p.edition = QStringLiteral("1. Auflage");
    p.printedIn = QStringLiteral("Deutschland");
    p.publishedAt = DateTime::utc(2024, 5, 1, 8, 0, 0);
    p.showAuthorPage = true;
    p.authorGender = QStringLiteral("female");
    p.authorBio = QStringLiteral("Schreibt gern.");
    p.authorBioAlign = QStringLiteral("left");
    p.authorPhotoPosition = QStringLiteral("left");
    p.showPublisherPage = true;
    // Once trimmed, the first three categories are the same word and the last one is empty, so the
    // list covers both duplicates and blanks.
    p.marketingKit = QStringLiteral("{\"categories\":[\"Tiere\",\" Tiere \",\"Tiere\",\"  \"]}");
    in.layout = EpubLayout::reflowable;
    in.imprint.publisherName = QStringLiteral("Verlag Klee");
    in.publisherHeading = QStringLiteral("  ");
    const QString cover = writeImage(dir, QStringLiteral("cover.jpg"), {300, 400}, Qt::red, "JPEG");
    const QString scene = writeImage(dir, QStringLiteral("scene.png"), {200, 100}, Qt::blue, "PNG");
    in.coverImage = cover;
    in.backCoverImage = writeImage(dir, QStringLiteral("back.png"), {120, 120}, Qt::green, "PNG");
    in.authorPhoto = writeImage(dir, QStringLiteral("me.png"), {80, 100}, Qt::gray, "PNG");
    // s2 has only blanks as text and a picture path that does not exist, so nothing is left to
    // show and it gets no page. The page numbers count the scenes that are kept: s1 becomes
    // sec_00, s3 sec_01 and s4 sec_02.
    in.scenes = {bookScene(QStringLiteral("s1"), QStringLiteral("Der Start"), QStringLiteral("Auf die Plätze, **los**!")),
                 bookScene(QStringLiteral("s2"), QString(), QStringLiteral("  ")),
                 bookScene(QStringLiteral("s3"), QString(), QStringLiteral("- Hase\n- Igel\n\nZiel"),
                           QStringLiteral("imageFloatLeft")),
                 bookScene(QStringLiteral("s4"), QStringLiteral("Ziel"), QString(), QStringLiteral("imageOnly"))};
    // The paths are captured by value because the function is called after fixtureBook() has
    // returned.
    in.sceneImage = [scene, cover](const Scene& s) -> std::optional<QString> {
        if (s.id == QLatin1String("s3"))
            return scene;
        if (s.id == QLatin1String("s4"))
            return cover; // the cover again: stored once
        if (s.id == QLatin1String("s2"))
            return QStringLiteral("/nowhere/missing.png");
        return std::nullopt;
    };
    in.bodyFontFamily = QStringLiteral("DejaVu Sans");
    in.bodyFont = EpubFont{fontFile("DejaVuSans.ttf"), fontFile("DejaVuSans-Bold.ttf")};
    in.specialFontFamily = QStringLiteral("DejaVu Serif");
    // This font has no bold file, so the archive must contain special-regular.ttf and no bold
    // partner.
    in.specialFont = EpubFont{fontFile("DejaVuSerif.ttf"), std::nullopt};
    // The second entry has only an id and a title, which makes the publisher page cope with
    // missing author, genre and year.
    in.publisherEntries = {PublisherEntry{QStringLiteral("b1"), QStringLiteral("Mara Klee"), QStringLiteral("Fuchs <3>"),
                                          QStringLiteral("Bilderbuch"), QStringLiteral("2023"), std::nullopt},
                           PublisherEntry{QStringLiteral("b2"), QString(), QStringLiteral("Bär"), QString(), QString(),
                                          std::nullopt}};
    in.showPublisherCovers = true;
    const QString other = writeImage(dir, QStringLiteral("other.png"), {50, 70}, Qt::yellow, "PNG");
    // Only b1 has a cover, so pub0.png is the single publisher picture in the archive.
    in.publisherCover = [other](const PublisherEntry& e) -> std::optional<QString> {
        return e.projectId == QLatin1String("b1") ? std::optional<QString>(other) : std::nullopt;
    };
    in.authorDetailLines = {QStringLiteral("Berlin"), QStringLiteral("Mutter von zwei Kindern")};
    return in;
}

/// A book that has none of the optional parts and the awkward cases: no
/// cover, a body font without bold, a text-only fixed page with a stored
/// image, crossing marks and a control character.
EpubBuildInput edgeBook(const TestTempDir& dir)
{
    EpubBuildInput in;
    in.project = Project{};
    in.project.id = kBookId;
    in.project.title = QStringLiteral("Kante");
    in.project.pageFormat = QStringLiteral("square");
    const QString image = writeImage(dir, QStringLiteral("s.png"), {64, 64}, Qt::cyan, "PNG");
    // The bold part ends while the italic one is still open, and tags written in that order would
    // overlap and break the XML. The character 0x01 is not allowed in XML 1.0 at all. The blank
    // after \x01 matters too: without it the compiler would read the d as another hex digit.
    in.scenes = {bookScene(QStringLiteral("a"), QStringLiteral("Nur Text"), QStringLiteral("**a _b** c_ und \x01 d"),
                           QStringLiteral("textOnly")),
                 bookScene(QStringLiteral("b"), QString(), QStringLiteral("*x **y* z**"))};
    // Scene a has a picture although its layout shows only text; scene b has none although its
    // layout has room for one.
    in.sceneImage = [image](const Scene& s) -> std::optional<QString> {
        return s.id == QLatin1String("a") ? std::optional<QString>(image) : std::nullopt;
    };
    in.bodyFontFamily = QStringLiteral("DejaVu Sans");
    in.bodyFont = EpubFont{fontFile("DejaVuSans.ttf"), std::nullopt};
    return in;
}

/// Compares each text entry with its stored copy; BILVARO_UPDATE_GOLDEN=1 rewrites them.
void expectGolden(const QList<ZipEntryInfo>& entries, const QString& folder)
{
    const QString base = QStringLiteral(BILVARO_TEST_FIXTURES "/epub/") + folder;
    // In this mode the files are written and nothing is compared, so the test passes whatever the
    // output is. The changes to the stored files then have to be read by a person.
    const bool update = qEnvironmentVariableIntValue("BILVARO_UPDATE_GOLDEN") == 1;
    if (update)
        QDir().mkpath(base);
    for (const ZipEntryInfo& e : entries) {
        // Only text formats are compared. Fonts, pictures and the mimetype entry are left to other
        // tests.
        if (!e.name.endsWith(QLatin1String(".xhtml")) && !e.name.endsWith(QLatin1String(".opf"))
            && !e.name.endsWith(QLatin1String(".ncx")) && !e.name.endsWith(QLatin1String(".css"))
            && !e.name.endsWith(QLatin1String(".xml")))
            continue;
        // The stored copies lie flat in one folder, so slashes become underscores:
        // OEBPS/css/style.css is kept as OEBPS_css_style.css.
        const QString file = base + QLatin1Char('/') + QString(e.name).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (update) {
            QFile out(file);
            // GoogleTest allows the ASSERT macros only in functions that return void, which is why
            // this helper has no result.
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(e.bytes);
            continue;
        }
        EXPECT_EQ(QString::fromUtf8(readFileBytes(file)), QString::fromUtf8(e.bytes)) << e.name.toStdString();
    }
}

// An empty result means that epubcheck reported no error. Every other outcome gives a text,
// including a file that cannot be written and a tool that does not finish, so a caller only has to
// compare with the empty string.
QString epubcheckReport(const QByteArray& epub, const TestTempDir& dir, const QString& name)
{
    const QString path = dir.filePath(name + QStringLiteral(".epub"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write");
    out.write(epub);
    // The tool reads the file from disk, so it must be closed and flushed before the process
    // starts.
    out.close();
    QProcess check;
    // Joins error output and normal output, so the search below sees messages from both.
    check.setProcessChannelMode(QProcess::MergedChannels);
    testtools::startTool(check, QStringLiteral("epubcheck"), {path});
    if (!check.waitForFinished(180000))
        return QStringLiteral("epubcheck did not finish");
    const QString report = QString::fromUtf8(check.readAll());
    // Either sign is enough: an exit code other than 0, or one of the two words in the report.
    if (check.exitCode() != 0 || report.contains(QLatin1String("ERROR")) || report.contains(QLatin1String("FATAL")))
        return report;
    return {};
}

} // namespace

TEST(EpubExportService, FixtureBookEntriesInOrderWithTheirMethods)
{
    TestTempDir dir;
    const QList<ZipEntryInfo> entries = readZip(fixedClockService().build(fixtureBook(dir)));
    // A font or picture stands before the first document that uses it, and package.opf comes last.
    // There are three section pages for four scenes, since one is skipped. The picture of s3 is
    // scene_00 although its page is sec_01, because pictures are counted separately.
    EXPECT_EQ(names(entries),
              (QStringList{"mimetype", "META-INF/container.xml", "OEBPS/fonts/body-regular.ttf",
                           "OEBPS/fonts/body-bold.ttf", "OEBPS/fonts/special-regular.ttf", "OEBPS/css/style.css",
                           "OEBPS/img/cover.jpg", "OEBPS/cover.xhtml", "OEBPS/dedication.xhtml", "OEBPS/sec_00.xhtml",
                           "OEBPS/img/scene_00.png", "OEBPS/sec_01.xhtml", "OEBPS/sec_02.xhtml", "OEBPS/imprint.xhtml",
                           "OEBPS/img/author.png", "OEBPS/author.xhtml", "OEBPS/img/pub0.png", "OEBPS/publisher.xhtml",
                           "OEBPS/img/backcover.png", "OEBPS/backcover.xhtml", "OEBPS/nav.xhtml", "OEBPS/toc.ncx",
                           "OEBPS/package.opf"}));
    // The comparison above does not stop the test, so an empty list has to be caught before
    // entries[0] is read.
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries[0].method, 0) << "mimetype is stored";
    EXPECT_EQ(entries[0].bytes, QByteArray("application/epub+zip"));
    for (qsizetype i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].method, 8) << entries[i].name.toStdString();
    EXPECT_TRUE(textOf(entries, "OEBPS/sec_02.xhtml").contains(QLatin1String("src=\"img/cover.jpg\"")))
        << "a file used twice is stored once, under its first name";
}

// A reader can recognise an EPUB by looking at fixed byte positions without unpacking it. The
// local ZIP header takes 30 bytes, then come the 8 letters of the name, and the 20 characters of
// the content begin at byte 38. An extra field would push them further back.
TEST(EpubExportService, MimetypeSitsAtTheFixedOffsetWithoutExtraField)
{
    TestTempDir dir;
    const QByteArray zip = fixedClockService().build(edgeBook(dir));
    ASSERT_GT(zip.size(), 60);
    EXPECT_EQ(zip.mid(0, 4), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(zip.mid(8, 2), QByteArray(2, '\0')) << "stored";
    // The number is stored with its low byte first, so 8 is written as 08 00. The explicit length
    // of 2 is needed because the zero byte would otherwise end the string.
    EXPECT_EQ(zip.mid(26, 2), QByteArray("\x08\x00", 2)) << "name length";
    EXPECT_EQ(zip.mid(28, 2), QByteArray(2, '\0')) << "no extra field";
    // 8 bytes of name and 20 bytes of content make the 28 compared here.
    EXPECT_EQ(zip.mid(30, 28), QByteArray("mimetypeapplication/epub+zip"));
}

TEST(EpubExportService, GoldenFilesInBothLayouts)
{
    TestTempDir dir;
    EpubBuildInput in = fixtureBook(dir);
    expectGolden(readZip(fixedClockService().build(in)), QStringLiteral("reflowable"));
    // The input stays the same apart from the layout, so differences between the two stored
    // folders come from the layout alone.
    in.layout = EpubLayout::fixed;
    expectGolden(readZip(fixedClockService().build(in)), QStringLiteral("fixed"));
}

TEST(EpubExportService, EdgeBookDeclaresOnlyWhatIsThere)
{
    TestTempDir dir;
    EpubBuildInput in = edgeBook(dir);
    in.layout = EpubLayout::fixed;
    const QList<ZipEntryInfo> entries = readZip(fixedClockService().build(in));
    const QString opf = textOf(entries, "OEBPS/package.opf");
    const QString css = textOf(entries, "OEBPS/css/style.css");
    EXPECT_FALSE(opf.contains(QLatin1String("name=\"cover\""))) << "no cover item, no cover meta";
    EXPECT_FALSE(opf.contains(QLatin1String("dc:publisher"))) << "no publisher, no publisher element";
    EXPECT_FALSE(css.contains(QLatin1String("body-bold"))) << "no bold file, no bold rule";
    EXPECT_TRUE(css.contains(QLatin1String("body-regular.ttf")));
    // The text is matched up to the closing "/>", so an added attribute such as properties="svg"
    // would make the check fail.
    EXPECT_TRUE(opf.contains(QLatin1String("<item id=\"sec-00\" href=\"sec_00.xhtml\" media-type=\"application/xhtml+xml\"/>")))
        << "a text-only page holds no SVG and declares none";
    // The stored picture is listed as an item although the text-only page does not show it.
    EXPECT_TRUE(opf.contains(QLatin1String("<item id=\"img-scene_00\"")));
    EXPECT_FALSE(textOf(entries, "OEBPS/sec_00.xhtml").contains(QChar(0x01)));
    EXPECT_TRUE(opf.contains(QLatin1String("<meta property=\"schema:accessMode\">visual</meta>")));
}

// The only scene has blank text, and there is no cover, picture or optional page, so nothing is
// left that could become a page. The refusal is a UserError, the type that carries a message for
// the user.
TEST(EpubExportService, ABookWithoutPagesIsRefused)
{
    EpubBuildInput in;
    in.project = Project{};
    in.project.id = kBookId;
    in.scenes = {bookScene(QStringLiteral("a"), QStringLiteral("Leer"), QStringLiteral("  "))};
    EXPECT_THROW(fixedClockService().build(in), UserError);
}

TEST(EpubExportService, PicturesThatDoNotDecodeAreEachNamedAndNoBookIsBuilt)
{
    TestTempDir dir;
    // The file is closed when the lambda ends, so its bytes are on disk before the build reads
    // them.
    const auto writeBytes = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    EpubBuildInput in;
    in.project = Project{};
    in.project.id = kBookId;
    in.project.title = QStringLiteral("Kaputte Bilder");
    // Name and first bytes look like a PNG; the damage only shows when the picture is decoded. The
    // broken JPEG further down is made in the same way.
    in.coverImage = writeBytes(QStringLiteral("titel.png"), QByteArray("\x89PNG kaputt"));
    in.scenes = {bookScene(QStringLiteral("a"), QStringLiteral("Eins"), QStringLiteral("Text eins")),
                 bookScene(QStringLiteral("b"), QStringLiteral("Zwei"), QStringLiteral("Text zwei")),
                 bookScene(QStringLiteral("c"), QStringLiteral("Drei"), QStringLiteral("Text drei"))};
    const QString good = writeImage(dir, QStringLiteral("gut.png"), {40, 40}, Qt::red, "PNG");
    const QString broken = writeBytes(QStringLiteral("seite_2.jpg"), QByteArray("\xFF\xD8\xFF abgeschnitten"));
    // Scenes a and c share the good picture and only b gets the broken one, so the message must
    // name two files and leave out the good one.
    in.sceneImage = [&](const Scene& s) -> std::optional<QString> {
        return s.id == QLatin1String("b") ? broken : good;
    };
    try {
        fixedClockService().build(in);
        // Reached only when build() does not throw, since a refusal jumps straight to the handler.
        FAIL() << "built with broken pictures";
    } catch (const UserError& e) {
        // The message must name both files and not stop at the first. It shows the file names
        // without their folders, with the cover before the scene.
        EXPECT_EQ(e.userMessage(), QStringLiteral("Diese Bilder lassen sich nicht verwenden: „titel.png“, „seite_2.jpg“. "
                                                  "Ersetze sie und exportiere das E-Book noch einmal."));
    }
}

// A cover is enough for a book, unlike the blank scene that is refused above. The NCX format
// requires at least one navPoint, so without scenes the cover has to provide it.
TEST(EpubExportService, ACoverAloneGetsANavPoint)
{
    TestTempDir dir;
    EpubBuildInput in;
    in.project = Project{};
    in.project.id = kBookId;
    in.project.title = QStringLiteral("Nur Cover");
    in.coverImage = writeImage(dir, QStringLiteral("c.png"), {40, 40}, Qt::red, "PNG");
    const QList<ZipEntryInfo> entries = readZip(fixedClockService().build(in));
    EXPECT_TRUE(textOf(entries, "OEBPS/toc.ncx")
                    .contains(QLatin1String("<navPoint id=\"np-cover\" playOrder=\"1\"><navLabel><text>Titel</text>"
                                            "</navLabel><content src=\"cover.xhtml\"/></navPoint>")));
    EXPECT_TRUE(textOf(entries, "OEBPS/package.opf").contains(QLatin1String("<meta name=\"cover\" content=\"img-cover\"/>")));
}

TEST(EpubExportService, EnglishBookAndPublicationDateInUtc)
{
    TestTempDir dir;
    EpubBuildInput in = fixtureBook(dir);
    in.project.language = QStringLiteral("en");
    // Midnight in Berlin is the evening before in UTC.
    in.project.publishedAt = DateTime::local(2024, 6, 1, 0, 0, 0);
    const QList<ZipEntryInfo> entries = readZip(fixedClockService().build(in));
    const QString opf = textOf(entries, "OEBPS/package.opf");
    EXPECT_TRUE(opf.contains(QLatin1String("xml:lang=\"en\"")));
    EXPECT_TRUE(opf.contains(QLatin1String("<dc:language>en</dc:language>")));
    // Berlin is two hours ahead of UTC in June, so local midnight is 22:00 on 31 May. The expected
    // date therefore needs a local time zone ahead of UTC.
    EXPECT_TRUE(opf.contains(QLatin1String("<dc:date>2024-05-31</dc:date>")));
    EXPECT_TRUE(textOf(entries, "OEBPS/nav.xhtml").contains(QLatin1String(">Imprint</a>")));
    EXPECT_TRUE(textOf(entries, "OEBPS/author.xhtml").contains(QLatin1String("<h1>About the author</h1>")));
    // The scene page is expected to keep "de" even though the package and the fixed headings
    // follow the project's language.
    EXPECT_TRUE(textOf(entries, "OEBPS/sec_00.xhtml").contains(QLatin1String("xml:lang=\"de\"")));
}

// The longer side is limited to 1600 pixels and the other follows in proportion. For 3000 × 2000
// the height is 2000 · 1600 / 3000 = 1066.7, which is rounded to 1067.
TEST(EpubExportService, PrepareImageCapsGreysAndKeepsUndecodableBytes)
{
    const auto encoded = [](QSize size, const char* format, QColor colour = QColor(200, 100, 50)) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    const QByteArray big = encoded({3000, 2000}, "JPEG");
    // The file ending is passed in capitals and comes back in lower case.
    EpubPreparedImage colour = EpubExportService::prepareImage(big, QStringLiteral(".JPG"), false);
    EXPECT_EQ(colour.extension, QStringLiteral(".jpg"));
    EXPECT_EQ(colour.mediaType, QStringLiteral("image/jpeg"));
    EXPECT_EQ(QSize(colour.width, colour.height), QSize(1600, 1067));
    // Grey pictures come back as PNG, whatever format went in.
    EpubPreparedImage grey = EpubExportService::prepareImage(big, QStringLiteral(".jpeg"), true);
    EXPECT_EQ(grey.extension, QStringLiteral(".png"));
    EXPECT_EQ(QSize(grey.width, grey.height), QSize(1600, 1067));

    // Here the height is the longer side: 4000 shrinks to 1600 and 1000 to 400, which a limit on
    // the width alone would miss.
    const EpubPreparedImage tall = EpubExportService::prepareImage(encoded({1000, 4000}, "PNG"), ".png", false);
    EXPECT_EQ(QSize(tall.width, tall.height), QSize(400, 1600));
    // A picture exactly at the limit keeps its size.
    const EpubPreparedImage exact = EpubExportService::prepareImage(encoded({1600, 1600}, "PNG"), ".png", false);
    EXPECT_EQ(QSize(exact.width, exact.height), QSize(1600, 1600));
    // 0.299·200 + 0.587·100 + 0.114·50 = 124.2
    const EpubPreparedImage small = EpubExportService::prepareImage(encoded({4, 4}, "PNG"), ".png", true);
    // The picture is one flat colour and too small to be scaled, so any pixel shows the bare
    // conversion, with 124.2 cut to 124.
    EXPECT_EQ(qRed(QImage::fromData(small.bytes).pixel(1, 1)), 124);

    // Bytes that do not decode come back unchanged, and a width of 0 is the sign for it. The
    // ending is still put in its usual form, from .jpeg to .jpg.
    const QByteArray junk("not an image");
    const EpubPreparedImage j1 = EpubExportService::prepareImage(junk, QStringLiteral(".jpeg"), false);
    EXPECT_EQ(j1.bytes, junk);
    EXPECT_EQ(j1.extension, QStringLiteral(".jpg"));
    EXPECT_EQ(j1.width, 0);
    // With grey asked for, the media type is PNG even though nothing could be converted.
    const EpubPreparedImage j2 = EpubExportService::prepareImage(junk, QStringLiteral(".webp"), true);
    EXPECT_EQ(j2.mediaType, QStringLiteral("image/png"));
}

TEST(EpubExportService, PhotoTakenUprightStaysUprightInColourAndGrey)
{
    // 3200 × 1600 stored, tagged to be shown turned a quarter clockwise:
    // upright it is 1600 × 3200, the red left half on top.
    QImage stored(3200, 1600, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width() / 2; ++x)
            stored.setPixelColor(x, y, Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Records the turn as a tag in the file and leaves the pixels as they are, the way a camera
    // does when it is held upright.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey);
        const EpubPreparedImage out = EpubExportService::prepareImage(jpeg, QStringLiteral(".jpg"), grey);
        // Upright, 1600 × 3200 is halved to fit the limit. If the tag were ignored, the result
        // would be 1600 × 800.
        EXPECT_EQ(QSize(out.width, out.height), QSize(800, 1600));
        QBuffer read;
        read.setData(out.bytes);
        read.open(QIODevice::ReadOnly);
        QImageReader reader(&read);
        // This also catches a picture that was turned but kept its tag: it would be turned a
        // second time and appear lying on its side.
        reader.setAutoTransform(true); // as a reading system would
        const QImage shown = reader.read();
        ASSERT_EQ(shown.size(), QSize(800, 1600));
        // The colours meet at row 800, so rows 100 and 1500 lie far from the blur that scaling and
        // JPEG leave at the border.
        const QColor top = shown.pixelColor(400, 100), bottom = shown.pixelColor(400, 1500);
        if (grey) {
            // Pure red gives 0.299 · 255 = 76 and pure blue 0.114 · 255 = 29. A tolerance of 20
            // allows for JPEG losses while the two ranges, 57 to 95 and 10 to 48, stay apart.
            EXPECT_LT(std::abs(top.red() - 76), 20); // red's luminance, above blue's
            EXPECT_LT(std::abs(bottom.red() - 29), 20);
        } else {
            EXPECT_GT(top.red(), 200);
            EXPECT_GT(bottom.blue(), 200);
        }
    }
}

TEST(EpubExportService, EveryDocumentIsWellFormed)
{
    TestTempDir dir;
    for (EpubLayout layout : {EpubLayout::reflowable, EpubLayout::fixed}) {
        // The loop variable is a copy, so the layout can be set on it without touching the list.
        for (EpubBuildInput in : {fixtureBook(dir), edgeBook(dir)}) {
            in.layout = layout;
            for (const ZipEntryInfo& e : readZip(fixedClockService().build(in))) {
                if (!e.name.endsWith(QLatin1String(".xhtml")) && !e.name.endsWith(QLatin1String(".opf"))
                    && !e.name.endsWith(QLatin1String(".ncx")))
                    continue;
                QXmlStreamReader reader(e.bytes);
                // atEnd() also becomes true after an error, so the loop ends at the first broken
                // place and the error can be read afterwards.
                while (!reader.atEnd())
                    reader.readNext();
                EXPECT_FALSE(reader.hasError()) << e.name.toStdString() << ": " << reader.errorString().toStdString();
            }
        }
    }
}

TEST(EpubExportService, EpubcheckFindsNoErrors)
{
    // The tool is optional on a developer's machine, so its absence skips the test instead of
    // failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("epubcheck")).isEmpty())
        GTEST_SKIP() << "epubcheck is not installed (scripts/install-deps.sh)";
    TestTempDir dir;
    struct Case {
        const char* name;
        EpubBuildInput input;
    };
    EpubBuildInput coverOnly;
    coverOnly.project = Project{};
    coverOnly.project.id = kBookId;
    coverOnly.project.title = QStringLiteral("Nur Cover");
    coverOnly.coverImage = writeImage(dir, QStringLiteral("c.png"), {40, 40}, Qt::red, "PNG");
    std::vector<Case> cases{{"fixture", fixtureBook(dir)}, {"edge", edgeBook(dir)}, {"cover", coverOnly}};
    // Taken by reference because the layout is written into the input. Three books in two layouts
    // make six runs.
    for (Case& c : cases) {
        for (EpubLayout layout : {EpubLayout::reflowable, EpubLayout::fixed}) {
            c.input.layout = layout;
            // Gives each run its own file in the shared folder, for example edge-fixed.epub.
            const QString name = QString::fromLatin1(c.name) + (layout == EpubLayout::fixed ? "-fixed" : "-reflow");
            // Comparing with the empty string makes GoogleTest print the tool's whole report when
            // a book fails.
            EXPECT_EQ(epubcheckReport(fixedClockService().build(c.input), dir, name), QString()) << name.toStdString();
        }
    }
}
