/*
 * Tests how an exported book is read back, from raw ZIP bytes to typed project data. One table
 * feeds JSON texts to readBookJson and checks either the resulting book or the refusal; a second
 * feeds damaged or untruthful archives to ArchiveReader and checks the error message. The archives
 * are built in memory by helpers that can store bytes raw, change one byte or declare a false
 * size. The remaining tests cover entry names, reading entries back, and links that must follow
 * new ids.
 */
#include "data/book_archive.h"
#include "data/repository_exception.h"
#include "repository_fixture.h"

#include <QBuffer>
#include <functional>
#include <gtest/gtest.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

using namespace bookarchive;

namespace {

// One row of the JSON table. `check` is used only when `ok` is true and may stay empty, which then
// means that reading without an exception is enough.
struct BookJsonCase {
    const char* name;
    const char* json;
    bool ok;
    std::function<void(const ImportedBook&)> check;
};

class BookJsonTypes : public ::testing::TestWithParam<BookJsonCase> {};

// A refused text must throw RepositoryException; for an accepted one, an exception of any type
// fails the test.
TEST_P(BookJsonTypes, ReadsOrRefuses)
{
    const BookJsonCase& c = GetParam();
    if (!c.ok) {
        EXPECT_THROW(readBookJson(QByteArray(c.json)), RepositoryException) << c.json;
        return;
    }
    const ImportedBook book = readBookJson(QByteArray(c.json));
    if (c.check)
        c.check(book);
}

const BookJsonCase kBookJsonCases[] = {
    {"EmptyProjectGivesImportDefaults", R"({"version":1,"project":{}})", true,
     [](const ImportedBook& b) {
         EXPECT_EQ(b.project.title, "Importiertes Buch");
         EXPECT_EQ(b.project.pageFormat, "square");
         EXPECT_EQ(b.project.imageAspect, "square");
         EXPECT_EQ(b.project.imageResolution, "standard");
         EXPECT_EQ(b.project.bookFormat, 4);
         EXPECT_FALSE(b.project.coverTextInImage);
         EXPECT_FALSE(b.project.backCoverTextInImage);
         EXPECT_TRUE(b.project.backCoverUseCover);
         EXPECT_EQ(b.project.backCoverBlurbCell, 12);
         EXPECT_EQ(b.project.coverTitleCell, 2);
         EXPECT_DOUBLE_EQ(b.project.lineHeight, 1.5);
         // EXPECT_FALSE tests that no value is set, which differs from a width of zero.
         EXPECT_FALSE(b.project.customWidthMm);
         EXPECT_TRUE(b.scenes.empty());
         EXPECT_TRUE(b.characters.empty());
     }},
    // Archives before the scene links and annotations read as before.
    {"SceneWithoutLinksOrNotes", R"({"project":{},"scenes":[{"title":"A"}]})", true,
     [](const ImportedBook& b) {
         // The size is asserted before indexing, since element 0 of an empty list must not be
         // touched. The ASSERT leaves only this lambda, which is enough as nothing follows it.
         ASSERT_EQ(b.scenes.size(), 1u);
         EXPECT_TRUE(b.scenes[0].links.isEmpty());
         EXPECT_FALSE(b.scenes[0].scene.editorNotes);
         EXPECT_FALSE(b.scenes[0].scene.hidden);
     }},
    {"SceneLinksSkipOtherMembers",
     R"({"project":{},"scenes":[{"links":["character:c1",7,null,"place:p1"],"hidden":true,"editorNotes":"[]"}]})", true,
     [](const ImportedBook& b) {
         // Members that are not strings, here 7 and null, are dropped and the order is kept. If
         // the whole value is not a list, as in SceneLinksNotAList, the book is refused instead.
         EXPECT_EQ(b.scenes[0].links, (QStringList{"character:c1", "place:p1"}));
         EXPECT_TRUE(b.scenes[0].scene.hidden);
         EXPECT_EQ(b.scenes[0].scene.editorNotes, "[]");
     }},
    {"SceneLinksNotAList", R"({"project":{},"scenes":[{"links":"character:c1"}]})", false, {}},
    {"TitleTrimmed", R"({"project":{"title":"  Der Mond  "}})", true,
     [](const ImportedBook& b) { EXPECT_EQ(b.project.title, "Der Mond"); }},
    {"BlankTitle", R"({"project":{"title":"   "}})", true,
     [](const ImportedBook& b) { EXPECT_EQ(b.project.title, "Importiertes Buch"); }},
    {"NullTextKeepsDefault", R"({"project":{"colorMode":null,"status":null}})", true,
     [](const ImportedBook& b) {
         // An explicit null behaves like a missing key: the default stays.
         EXPECT_EQ(b.project.colorMode, "color");
         EXPECT_EQ(b.project.status, "draft");
     }},
    {"CellCutToInteger", R"({"project":{"coverTitleCell":7.9,"backCoverQrCell":-3.5}})", true,
     [](const ImportedBook& b) {
         // Cutting goes toward zero: -3.5 becomes -3, where rounding down would give -4.
         EXPECT_EQ(b.project.coverTitleCell, 7);
         EXPECT_EQ(b.project.backCoverQrCell, -3);
     }},
    {"AnyNumberForReal", R"({"project":{"lineHeight":2,"coverScrim":0.5}})", true,
     [](const ImportedBook& b) {
         // A real-valued key also takes a JSON integer, so 2 reads as 2.0; the quoted "1.5" in
         // NumberAsString is refused.
         EXPECT_DOUBLE_EQ(b.project.lineHeight, 2.0);
         EXPECT_DOUBLE_EQ(b.project.coverScrim, 0.5);
     }},
    {"NullableTakenOver", R"({"project":{"customWidthMm":150,"plotStructure":"{}","activeImageSetId":null}})", true,
     [](const ImportedBook& b) {
         EXPECT_EQ(b.project.customWidthMm, 150);
         EXPECT_EQ(b.project.plotStructure, "{}");
         EXPECT_FALSE(b.project.activeImageSetId);
     }},
    {"ImageKeys", R"({"project":{"cover":"00_cover.png","backCover":null}})", true,
     [](const ImportedBook& b) {
         // A null image key and an absent one give the same result, no image name.
         EXPECT_EQ(b.cover, "00_cover.png");
         EXPECT_FALSE(b.backCover);
         EXPECT_FALSE(b.authorPhoto);
     }},
    {"SceneAndSubjects",
     R"({"project":{},"scenes":[{"title":"A","sceneText":"T","findX":1,"image":"szenen/seite_01.jpg","hidden":true}],
        "characters":[{"name":"Mia","isProtagonist":true},{"name":"Tom","isProtagonist":true}],
        "places":[{"name":"Wald","containsText":true,"textContent":"Schild"}],"elements":null})",
     true,
     [](const ImportedBook& b) {
         // Both characters keep the protagonist flag; reading does not reduce them to one. A null
         // list, as for the elements, reads as empty, whereas an object in place of a list is
         // refused.
         ASSERT_EQ(b.scenes.size(), 1u);
         EXPECT_EQ(b.scenes[0].scene.title, "A");
         EXPECT_EQ(b.scenes[0].scene.findX, 1.0);
         EXPECT_TRUE(b.scenes[0].scene.hidden);
         EXPECT_EQ(b.scenes[0].scene.layout, "imageTopTextBottom");
         EXPECT_EQ(b.scenes[0].image, "szenen/seite_01.jpg");
         ASSERT_EQ(b.characters.size(), 2u);
         EXPECT_TRUE(b.characters[0].isProtagonist && b.characters[1].isProtagonist);
         ASSERT_EQ(b.places.size(), 1u);
         EXPECT_EQ(b.places[0].textContent, "Schild");
         EXPECT_TRUE(b.elements.empty());
     }},
    {"IntegerKeyAsReal", R"({"project":{"bookFormat":4.0}})", false, {}},
    {"IntegerOrNullAsReal", R"({"project":{"customWidthMm":150.5}})", false, {}},
    {"IntegerBeyondRange", R"({"project":{"textStatus":18446744073709551615}})", false, {}},
    {"CellBeyondRange", R"({"project":{"coverTitleCell":1e300}})", false, {}},
    {"BoolAsNumber", R"({"project":{"dropCap":1}})", false, {}},
    {"StringAsNumber", R"({"project":{"subtitle":5}})", false, {}},
    {"NumberAsString", R"({"project":{"lineHeight":"1.5"}})", false, {}},
    {"TitleAsNumber", R"({"project":{"title":3}})", false, {}},
    {"ImageKeyAsObject", R"({"project":{"cover":{}}})", false, {}},
    {"ScenesNotArray", R"({"project":{},"scenes":{}})", false, {}},
    {"SceneNotObject", R"({"project":{},"scenes":[5]})", false, {}},
    {"SceneWrongType", R"({"project":{},"scenes":[{"findX":"1"}]})", false, {}},
    {"SubjectWrongType", R"({"project":{},"characters":[{"isProtagonist":"ja"}]})", false, {}},
    {"ProjectMissing", R"({"version":1})", false, {}},
    {"ProjectNotObject", R"({"project":[]})", false, {}},
    {"TopLevelArray", R"([{"project":{}}])", false, {}},
    {"NotJson", R"({"project":)", false, {}},
    {"InvalidUtf8", "{\"project\":{\"title\":\"\xff\xfe\"}}", false, {}},
};

// The row's name becomes part of the test's name, so it must be unique within the table and
// consist of ASCII letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(BookArchive, BookJsonTypes, ::testing::ValuesIn(kBookJsonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BookArchiveNames, SlugsAndEntryNames)
{
    // The number is padded to at least two digits, blanks become underscores and the exclamation
    // mark disappears; letters such as ß stay.
    EXPECT_EQ(sceneEntryBase(2, QStringLiteral("Der große Tag!")), "szenen/seite_02_Der_große_Tag");
    // A blank title adds no suffix at all, unlike slug itself, which falls back to "ohne_titel"
    // when nothing usable is left.
    EXPECT_EQ(sceneEntryBase(3, QStringLiteral("  ")), "szenen/seite_03");
    EXPECT_EQ(sceneEntryBase(100, QString()), "szenen/seite_100");
    EXPECT_EQ(slug(QStringLiteral("?!")), "ohne_titel");
    // A run of spaces gives one underscore, but the tab is dropped without a replacement, hence
    // "a_bc".
    EXPECT_EQ(slug(QStringLiteral("a  b\tc")), "a_bc");
}

TEST(BookArchiveNames, ImageExtension)
{
    // The extension keeps its dot and its case. Without one, ".png" is assumed, and a dot in a
    // folder name, as in "a.b/bild", does not count.
    EXPECT_EQ(imageExtension(QStringLiteral("szenen/seite_01.jpg")), ".jpg");
    EXPECT_EQ(imageExtension(QStringLiteral("refs/char_0.PNG")), ".PNG");
    EXPECT_EQ(imageExtension(QStringLiteral("00_cover")), ".png");
    EXPECT_EQ(imageExtension(QStringLiteral("a.b/bild")), ".png");
    // A blank, a tilde and an overlong extension are refused rather than replaced by the default.
    for (const char* bad : {"bild.p ng", "bild.png~", "x.verylongextension"})
        EXPECT_THROW(imageExtension(QString::fromUtf8(bad)), RepositoryException) << bad;
}

/// An archive whose only entry claims `declaredSize` bytes but holds `real`
/// deflated bytes, written raw so the header can lie.
QByteArray lyingZip(const QByteArray& real, quint64 declaredSize)
{
    // Deflate the bytes with QuaZip first, then copy them raw under a false size.
    const QByteArray honest = makeZip({{QStringLiteral("big.bin"), real}});
    // QBuffer needs a pointer to a modifiable array that outlives it, so the const archive is
    // copied first.
    QByteArray source = honest;
    QBuffer in(&source);
    QuaZip srcZip(&in);
    srcZip.open(QuaZip::mdUnzip);
    srcZip.goToFirstFile();
    QuaZipFile rawIn(&srcZip);
    int method = 0, level = 0;
    // The final `true` selects raw mode: readAll then returns the deflated bytes as they are, and
    // `method` and `level` are filled in for writing them again.
    rawIn.open(QIODevice::ReadOnly, &method, &level, true);
    const QByteArray compressed = rawIn.readAll();
    QuaZipFileInfo64 info;
    srcZip.getCurrentFileInfo(&info);
    rawIn.close();

    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    QuaZipFile file(&zip);
    QuaZipNewInfo newInfo(QStringLiteral("big.bin"));
    // In raw mode QuaZip cannot work out the original size and takes it from here, which is what
    // lets the header differ from the data.
    newInfo.uncompressedSize = declaredSize;
    // The checksum of the real bytes is passed along because raw writing does not compute one; the
    // declared size is then the only false statement.
    file.open(QIODevice::WriteOnly, newInfo, nullptr, info.crc, method, level, true);
    file.write(compressed);
    file.close();
    // Closing writes the central directory into `out`; before that the bytes are no complete
    // archive.
    zip.close();
    return out;
}

/// A ZIP whose entries are stored without compression, as the archive
/// writer stores pictures.
QByteArray storedZip(const std::vector<ZipEntry>& entries)
{
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    for (const ZipEntry& e : entries) {
        QuaZipFile file(&zip);
        // Method 0 stores the bytes unchanged. Raw mode stays off, so QuaZip computes the checksum
        // itself and the zero passed for it has no effect.
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(e.name), nullptr, 0, 0, 0);
        file.write(e.bytes);
        file.close();
    }
    zip.close();
    return out;
}

/// A stored picture of `size` bytes whose every byte is known.
QByteArray knownBytes(int size, int seed)
{
    // The array starts uninitialized because the loop sets every byte. Without `i / 251` the
    // pattern would repeat every 256 bytes; with it, seed 1 gives 7 at index 0 but 8 at index 256,
    // so bytes read from a wrong offset are noticed.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7 + i / 251) & 0xff);
    return bytes;
}

/// `zip` with one byte inside `entry`'s stored bytes changed.
QByteArray withChangedByte(QByteArray zip, const QByteArray& entry, int at)
{
    // Searching for the first 64 bytes works only for stored entries, since deflated data would
    // not contain them. If they are not found, the archive is returned unchanged. `at` counts from
    // the entry's first byte and must lie inside it.
    const qsizetype start = zip.indexOf(entry.left(64));
    if (start >= 0)
        zip[start + at] = char(zip[start + at] ^ 0x5a);
    return zip;
}

// The archive is a function, so it is built when its test runs and not while the table is
// initialized. Empty `limits` braces keep the defaults of ArchiveLimits, and `messagePart` needs
// to be only a piece of the message.
struct HostileZipCase {
    const char* name;
    std::function<QByteArray()> archive;
    ArchiveLimits limits;
    const char* messagePart;
};

class HostileArchives : public ::testing::TestWithParam<HostileZipCase> {};

TEST_P(HostileArchives, AreRefusedWithGermanMessage)
{
    const HostileZipCase& c = GetParam();
    const QByteArray zip = c.archive();
    // An empty result would mean that the builder failed, and a refusal would then prove nothing
    // about the case.
    ASSERT_FALSE(zip.isEmpty());
    // Opening and reading share one try block, because a refusal may come at either step.
    try {
        // Every entry is asked for, the hostile names too.
        ArchiveReader reader(zip, c.limits);
        for (const QString& name : reader.names() + reader.hostileNames())
            reader.read(name);
        // Reached only if the archive opened and every entry could be read.
        FAIL() << "accepted " << c.name;
    } catch (const RepositoryException& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
    }
}

// Each size row exceeds its limit in a different way: 1000 real bytes declared as 3 GiB, one entry
// of 300000 bytes against 100000, and two of 60000 that fit singly but add up to 120000.
const HostileZipCase kHostileCases[] = {
    {"ParentEntry", [] { return makeZip({{"../evil.png", "x"}, {"book.json", "{}"}}); }, {}, "ungültigen Eintragsnamen"},
    {"NestedParentEntry", [] { return makeZip({{"szenen/../../evil.png", "x"}}); }, {}, "ungültigen Eintragsnamen"},
    {"AbsoluteEntry", [] { return makeZip({{"/tmp/evil.png", "x"}}); }, {}, "ungültigen Eintragsnamen"},
    {"BackslashEntry", [] { return makeZip({{"..\\evil.png", "x"}}); }, {}, "ungültigen Eintragsnamen"},
    {"DriveEntry", [] { return makeZip({{"C:/evil.png", "x"}}); }, {}, "ungültigen Eintragsnamen"},
    {"HugeDeclaredSize", [] { return lyingZip(QByteArray(1000, 'a'), quint64(3) << 30); }, {}, "zu groß"},
    {"RealSizeBeyondBudget", [] { return makeZip({{"a.bin", QByteArray(300000, 'a')}}); },
     ArchiveLimits{100000, 10}, "zu groß"},
    {"SumBeyondBudget",
     [] { return makeZip({{"a.bin", QByteArray(60000, 'a')}, {"b.bin", QByteArray(60000, 'b')}}); },
     ArchiveLimits{100000, 10}, "zu groß"},
    {"TooManyEntries",
     [] {
         // Twelve one-byte entries stay far below the byte limit, so only the entry limit of 10
         // can refuse them.
         std::vector<ZipEntry> many;
         for (int i = 0; i < 12; ++i)
             many.push_back({QStringLiteral("e%1").arg(i), "x"});
         return makeZip(many);
     },
     ArchiveLimits{100000, 10}, "zu viele Einträge"},
    {"NotAZip", [] { return QByteArray("PK\x03\x04 this is not really a zip file"); }, {}, "beschädigt"},
    {"StoredByteChanged",
     [] {
         // The sizes remain right and only a byte far into the entry differs, so the checksum has
         // to reveal it, after the data has been read.
         const QByteArray picture = knownBytes(700000, 1);
         return withChangedByte(storedZip({{"bild.jpg", picture}}), picture, 600000);
     },
     {}, "Prüfsumme"},
    {"StoredEntryCutShort",
     [] {
         // The central directory survives at the end, but the picture's bytes stop early.
         const QByteArray picture = knownBytes(700000, 2);
         QByteArray zip = storedZip({{"bild.jpg", picture}});
         // Of the 700000 picture bytes 1000 stay and 699000 are cut out, while the headers still
         // state the full size.
         const qsizetype start = zip.indexOf(picture.left(64));
         return QByteArray(zip.left(start + 1000) + zip.mid(start + picture.size()));
     },
     {}, "beschädigt"},
};

// The prefix BookArchive may be used again because the fixture differs; it has to be unique only
// within one fixture.
INSTANTIATE_TEST_SUITE_P(BookArchive, HostileArchives, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BookArchiveEntries, StoredAndDeflatedEntriesReadBackExactlyInAnyOrder)
{
    // Over one read chunk, and read out of their order in the file.
    const QByteArray big = knownBytes(1300000, 3);
    const QByteArray small = knownBytes(5000, 4);
    QByteArray zip = storedZip({{"szenen/a.jpg", big}, {"szenen/b.png", small}, {"leer.jpg", {}}});
    ArchiveReader stored(zip);
    // The second entry is read before the first and once more at the end, so a read must not
    // depend on where the previous one stopped.
    EXPECT_EQ(stored.read("szenen/b.png"), small);
    EXPECT_EQ(stored.read("szenen/a.jpg"), big);
    // An entry of zero bytes is valid and reads as empty instead of throwing.
    EXPECT_TRUE(stored.read("leer.jpg").isEmpty());
    EXPECT_EQ(stored.read("szenen/b.png"), small);

    ArchiveReader deflated(makeZip({{"book.json", "{\"titel\":\"Rasko\"}"}, {"a.jpg", big}}));
    EXPECT_EQ(deflated.read("a.jpg"), big);
    EXPECT_EQ(deflated.read("book.json"), "{\"titel\":\"Rasko\"}");
}

TEST(BookArchiveEntries, FilesListedDirectoriesSkippedLaterNameWins)
{
    ArchiveReader reader(makeZip({{"szenen/", {}},
                                  {"szenen/seite_01.txt", "eins"},
                                  {"leer.png", {}},
                                  {"../weg.png", "x"},
                                  {"book.json", "alt"},
                                  {"book.json", "neu"}}));
    // The folder entry is left out, the name that leads outside the archive is kept apart, and the
    // doubled book.json is listed once.
    EXPECT_EQ(reader.names(), (QStringList{"szenen/seite_01.txt", "leer.png", "book.json"}));
    EXPECT_EQ(reader.hostileNames(), QStringList{"../weg.png"});
    EXPECT_EQ(reader.read("szenen/seite_01.txt"), "eins");
    EXPECT_TRUE(reader.read("leer.png").isEmpty());
    EXPECT_EQ(reader.read("book.json"), "neu");
    // No name and an unknown name simply give false, but a name that was set apart as hostile
    // throws, so it cannot pass for a missing picture.
    EXPECT_FALSE(reader.usable(std::nullopt));
    EXPECT_FALSE(reader.usable(QStringLiteral("fehlt.png")));
    EXPECT_THROW(reader.usable(QStringLiteral("../weg.png")), RepositoryException);
    // The caller's own limit applies as well: "neu" has 3 bytes and only 2 are allowed.
    EXPECT_THROW(reader.read("book.json", 2, "zu groß"), RepositoryException);
}

TEST(BookArchiveLinks, CoverLinksFollowTheNewIds)
{
    const QHash<QString, QString> ids{{"character:c1", "character:N1"}, {"place:p1", "place:N2"}};
    // Known ids are replaced in their order; "element:x" has no new id and 3 is not a string, so
    // both are dropped.
    EXPECT_EQ(remapSubjectLinks(R"(["character:c1","element:x","place:p1",3])", ids),
              R"(["character:N1","place:N2"])");
    EXPECT_EQ(remapSubjectLinks("", ids), "");
    // Text that is not JSON comes back unchanged instead of throwing.
    EXPECT_EQ(remapSubjectLinks("kaputt", ids), "kaputt");
}

} // namespace
