/*
 * Checks the repository's work on disk: importing book archives, saving book versions with their
 * index, measuring storage and moving the images root. Archives are built in memory and imported,
 * and then the rows and the files are checked together, because a failed operation must leave
 * neither behind. The version tests write damaged or older index files by hand and follow them
 * through loading and the next save. The tests of the images root compare the old and the new
 * location after moves that succeed, are refused, or fail halfway.
 */
#include "data/repository_files.h"
#include "data/repository_exception.h"
#include "data/schema/record_ops.h"
#include "repository_fixture.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RepositoryFiles : public RepositoryFixture {
protected:
    // A file that is missing or cannot be opened reads as empty, so a comparison with non-empty
    // content also proves that the file exists.
    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Looks in the fixture's original root, even after the repository has been switched to another
    // one. The names come in QDir's default order, by name.
    QStringList bookFolders() { return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
};

// ---------------------------------------------------------------- archive import

const char* kBookJson = R"({"version":1,"project":{"title":"  Mond  ","cover":"00_cover.jpg","backCover":"fehlt.png",
  "authorPhoto":"00_autorenfoto","bookFormat":2,"coverTitleCell":7.9},
  "scenes":[{"title":"Eins","sceneText":"Text 1","image":"szenen/seite_01_Eins.jpg"},
            {"title":"","sceneText":"Text 2","image":"szenen/fehlt.png"}],
  "characters":[{"name":"Mia","isProtagonist":true,"image":"refs/char_0.png"},{"name":"Tom","isProtagonist":true}],
  "places":[{"name":"Wald","image":"refs/place_0.webp"}],
  "elements":[{"name":"Ball","containsText":true,"textContent":"7"}]})";

// Matches the book description above with two gaps: the back cover and the second scene's image
// are named there but have no entry. The author photo has an entry without a file extension.
QByteArray sampleArchive()
{
    // The description stands behind the images, so the import has to find it by name and cannot
    // rely on reading it first.
    return makeZip({{"00_cover.jpg", "COVER"},
                    {"00_autorenfoto", "PHOTO"},
                    {"szenen/seite_01_Eins.txt", "Text 1"},
                    {"szenen/seite_01_Eins.jpg", "SCENE1"},
                    {"szenen/seite_02.txt", "Text 2"},
                    {"refs/char_0.png", "CHAR0"},
                    {"refs/place_0.webp", "PLACE0"},
                    {"book.json", kBookJson},
                    {"buch.txt", "Mond\n"}});
}

TEST_F(RepositoryFiles, ImportCreatesANewBookWithItsFiles)
{
    const Project p = repo.importProjectArchive(sampleArchive());
    EXPECT_EQ(repo.loadProject(p.id), p);
    // The title is stored without its surrounding blanks, and the fractional title cell 7.9 is cut
    // to 7, not rounded to 8.
    EXPECT_EQ(p.title, "Mond");
    EXPECT_EQ(p.bookFormat, 2);
    EXPECT_EQ(p.coverTitleCell, 7);
    // The cover gets a fixed name and keeps only the extension of its entry.
    EXPECT_EQ(p.coverImageFile, "cover.jpg");
    // An image that is named but not in the archive leaves the field unset; it does not fail the
    // import.
    EXPECT_FALSE(p.backCoverImageFile);
    // Without an extension in the archive, the photo is stored as .png.
    EXPECT_EQ(p.authorPhotoFile, "authorphoto.png");
    EXPECT_FALSE(p.locked);
    const QString folder = root() + "/" + p.id;
    EXPECT_EQ(readAll(folder + "/cover.jpg"), "COVER");
    EXPECT_EQ(readAll(folder + "/authorphoto.png"), "PHOTO");

    const auto scenes = repo.loadScenes(p.id);
    ASSERT_EQ(scenes.size(), 2u);
    // The file name is built from the new scene's id, so scenes cannot overwrite each other's
    // images, whatever their entries were called.
    EXPECT_EQ(scenes[0].imageFile, scenes[0].id + "__import.jpg");
    EXPECT_EQ(readAll(folder + "/" + *scenes[0].imageFile), "SCENE1");
    const auto versions = records::select(db->connection(), db->imageVersions());
    // Only the first scene has an image, so there is one version, and the scene points to it as
    // the active one.
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0].source, "import");
    EXPECT_EQ(scenes[0].activeImageVersionId, versions[0].id);
    EXPECT_FALSE(scenes[1].imageFile);
    EXPECT_FALSE(scenes[1].activeImageVersionId);

    const auto characters = records::select(db->connection(), db->characters(), "ORDER BY sort_index");
    ASSERT_EQ(characters.size(), 2u);
    // The import keeps both protagonist flags as they are in the archive, whereas creating a book
    // keeps only the first.
    EXPECT_TRUE(characters[0].isProtagonist && characters[1].isProtagonist);
    EXPECT_EQ(characters[0].referenceImageFile, "ref__" + characters[0].id + "__import.png");
    // Descending order by kind puts "place" before "element".
    const auto entities = records::select(db->connection(), db->storyEntities(), "ORDER BY kind DESC");
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0].kind, "place");
    EXPECT_EQ(entities[0].referenceImageFile, "ref__" + entities[0].id + "__import.webp");
    EXPECT_TRUE(entities[1].containsText);
    const auto refs = records::select(db->connection(), db->referenceImages());
    // One reference image each for Mia and the place. Tom and the ball name no image and get no
    // row.
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_TRUE(refs[0].isPrimary && refs[1].isPrimary);
    EXPECT_TRUE(repo.loadTombstones().empty());

    // A second import of the same archive makes another book with new ids, so it touches neither
    // the rows nor the files of the first.
    const Project again = repo.importProjectArchive(sampleArchive());
    EXPECT_NE(again.id, p.id);
    EXPECT_NE(repo.loadScenes(again.id)[0].imageFile, scenes[0].imageFile);
}

TEST_F(RepositoryFiles, FailedImportsLeaveNothingBehind)
{
    struct Case {
        const char* name;
        QByteArray archive;
        // A part of the expected message, not the whole text.
        const char* message;
    };
    // The wrong scene type comes with a valid cover, so the failure is not in the cover itself,
    // and any folder or file made for the book by then has to be cleaned up again.
    const Case cases[] = {
        {"no book.json", makeZip({{"buch.txt", "x"}}), "Kein book.json im Archiv gefunden."},
        {"wrong scene type",
         makeZip({{"a.png", "A"}, {"book.json", R"({"project":{"cover":"a.png"},"scenes":[{"title":1}]})"}}),
         "scenes[0].title"},
        {"bad image extension",
         makeZip({{"a.p~g", "A"}, {"book.json", R"({"project":{"cover":"a.p~g"}})"}}), "Dateiendung"},
        {"escaping entry named by book.json",
         makeZip({{"../../a.png", "A"}, {"book.json", R"({"project":{"cover":"../../a.png"}})"}}), "Eintragsnamen"},
        {"not an object", makeZip({{"book.json", "  [1, 2]"}}), "kein JSON-Objekt"},
        {"not a zip", QByteArray("no zip at all"), "ZIP"},
    };
    // A folder that was there before shows that the clean-up removes only what the failed import
    // made.
    repo.imagesDirectory("vorhanden");
    for (const Case& c : cases) {
        try {
            repo.importProjectArchive(c.archive);
            // Reached only when the import does not throw. ADD_FAILURE records the failure and
            // lets the remaining cases run.
            ADD_FAILURE() << c.name << " imported";
        } catch (const RepositoryException& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.name << ": "
                                                                           << e.message().toStdString();
        }
        EXPECT_EQ(bookFolders(), QStringList{"vorhanden"}) << c.name;
        EXPECT_EQ(count("projects"), 0) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("a.png")));
}

// A hostile name that book.json does not refer to is left out; the book imports.
TEST_F(RepositoryFiles, UnusedHostileEntryIsSkipped)
{
    const Project p = repo.importProjectArchive(makeZip({{"../../boese.png", "X"},
                                                         {"C:/auch.png", "X"},
                                                         {"00_cover.png", "COVER"},
                                                         {"book.json", R"({"project":{"cover":"00_cover.png"}})"}}));
    EXPECT_EQ(readAll(root() + "/" + p.id + "/cover.png"), "COVER");
    // Exactly one file: the skipped entries were not stored in the book's folder under some other
    // name either.
    EXPECT_EQ(QDir(root() + "/" + p.id).entryList(QDir::Files), QStringList{"cover.png"});
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("boese.png")));

    // A byte order mark before the object is no reason to refuse it.
    EXPECT_EQ(repo.importProjectArchive(makeZip({{"book.json", "\xEF\xBB\xBF {\"project\":{\"title\":\"BOM\"}}"}})).title,
              "BOM");
}

// The cover links name the source book's subjects; after the import they
// name the new ones, and links to subjects the archive lacks are dropped.
TEST_F(RepositoryFiles, ImportedCoverLinksFollowTheNewSubjects)
{
    // Each link list is itself a JSON array stored as text inside the JSON, hence the escaped
    // quotes. The last element has no id, so no link can name it, but it is still imported.
    const QByteArray zip = makeZip({{"book.json", R"({"project":{
        "coverRefs":"[\"character:c1\",\"place:p1\",\"element:gone\"]",
        "backRefs":"[\"element:e1\",\"character:c2\"]"},
      "characters":[{"id":"c1","name":"Mia"},{"id":"c2","name":"Tom"}],
      "places":[{"id":"p1","name":"Wald"}],
      "elements":[{"id":"e1","name":"Ball"},{"name":"ohne Id"}]})"}});
    const Project p = repo.importProjectArchive(zip);
    const auto characters = repo.loadCharacters(p.id);
    const auto places = repo.loadEntities(p.id, EntityKind::place);
    const auto elements = repo.loadEntities(p.id, EntityKind::element);
    ASSERT_EQ(characters.size(), 2u);
    ASSERT_EQ(places.size(), 1u);
    ASSERT_EQ(elements.size(), 2u);
    // c1 and p1 become the new ids of the first character and the place, in the same order.
    // "element:gone" has no subject in the archive and drops out.
    EXPECT_EQ(p.coverRefs, QStringLiteral(R"(["character:%1","place:%2"])").arg(characters[0].id, places[0].id));
    EXPECT_EQ(p.backRefs, QStringLiteral(R"(["element:%1","character:%2"])").arg(elements[0].id, characters[1].id));
    // The rewritten links have to be in the stored row as well, not only in the returned book.
    EXPECT_EQ(repo.loadProject(p.id)->coverRefs, p.coverRefs);
}

TEST_F(RepositoryFiles, FailingTransactionRollsBackRowsAndFiles)
{
    // The id generator hands the second scene the first scene's id, so the
    // insert fails inside the transaction after the image file was written.
    int n = 0;
    // The calls return id-1, id-2, id-3 and then id-2 again. The clash depends on how many ids the
    // import draws before the second scene; if that number changes, the 4 and the repeated id have
    // to change with it.
    DriftProjectRepository clashing(*db, root(), [&] { return ++n == 4 ? QStringLiteral("id-2") : QStringLiteral("id-%1").arg(n); },
                                    [this] { return clock; });
    const QByteArray zip = makeZip({{"a.png", "A"},
                                    {"book.json", R"({"project":{},"scenes":[{"image":"a.png"},{}]})"}});
    // The type of the exception does not matter here, only that no rows and no folder remain.
    EXPECT_ANY_THROW(clashing.importProjectArchive(zip));
    EXPECT_EQ(count("projects"), 0);
    EXPECT_EQ(count("scenes"), 0);
    EXPECT_TRUE(bookFolders().isEmpty());
}

// ---------------------------------------------------------------- saved versions

namespace {

/// A version writer that puts the given bytes into the version's file.
ProjectRepository::ArchiveFileWriter archiveOf(const QByteArray& bytes)
{
    // The bytes are captured by value, so the writer does not depend on the caller's argument
    // still being alive when the repository runs it.
    return [bytes](const QString& path) { repofiles::writeFile(path, bytes); };
}

} // namespace

TEST_F(RepositoryFiles, SavedBookVersions)
{
    const QString book = "b1";
    // A book without saved versions gives an empty list, not an error, and loading already creates
    // the versions folder.
    EXPECT_TRUE(repo.loadBookVersions(book).empty());
    EXPECT_TRUE(QFileInfo(root() + "/b1/versions").isDir());

    const BookVersion older = repo.saveBookVersion(book, archiveOf("ZIP1"), "Erster", 3);
    advance();
    const BookVersion newer = repo.saveBookVersion(book, archiveOf("ZIP2"), "Zweiter", 4);
    const auto listed = repo.loadBookVersions(book);
    ASSERT_EQ(listed.size(), 2u);
    // The list is newest first, while the index file keeps the order of saving, with new entries
    // at the end. The index is written as a single line.
    EXPECT_EQ(listed[0], newer);
    EXPECT_EQ(listed[1], older);
    const QString index = QString::fromUtf8(readAll(root() + "/b1/versions/index.json"));
    EXPECT_LT(index.indexOf(older.id), index.indexOf(newer.id));
    EXPECT_FALSE(index.contains('\n'));
    EXPECT_EQ(readAll(repo.bookVersionFile(book, newer.id)), "ZIP2");
    EXPECT_EQ(QFileInfo(root() + "/b1/versions/" + older.fileName()).size(), 4);

    // The archive file is already gone, and deleting the version must still succeed and take its
    // entry out of the index.
    QFile::remove(root() + "/b1/versions/" + older.fileName());
    repo.deleteBookVersion(book, older.id);
    ASSERT_EQ(repo.loadBookVersions(book).size(), 1u);
    EXPECT_THROW(repo.bookVersionFile(book, older.id), RepositoryException);
    // Ids that would lead out of the versions folder or to the index itself are refused, for
    // reading as well as for deleting.
    EXPECT_THROW(repo.bookVersionFile(book, "../../geheim"), RepositoryException);
    EXPECT_THROW(repo.deleteBookVersion(book, "../index"), RepositoryException);

    writeBytes(root() + "/b1/versions/index.json",
               R"([{"id":"x","sceneCount":2.7},{"id":"y","label":"L","createdAt":"2026-01-01T10:00:00.000"}])");
    // Missing or odd values do not hide an entry: 2.7 scenes become 2, and a missing time becomes
    // the epoch. That makes "x" the oldest, so it is listed last although it stands first in the
    // file.
    auto lenient = repo.loadBookVersions(book);
    ASSERT_EQ(lenient.size(), 2u);
    EXPECT_EQ(lenient[1].id, "x");
    EXPECT_EQ(lenient[1].sceneCount, 2);
    EXPECT_EQ(lenient[1].createdAt.microsecondsSinceEpoch(), 0);

    // The index is a valid list in each of these, but its only entry is unusable: a numeric id, a
    // numeric label, or no object at all. Such entries are left out without an exception.
    for (const char* broken : {R"([{"id":1}])", R"([{"id":"x","label":5}])", "[3]"}) {
        writeBytes(root() + "/b1/versions/index.json", broken);
        EXPECT_TRUE(repo.loadBookVersions(book).empty()) << broken;
    }
    // One text is not JSON, the other is JSON but not a list. The first load reports the problem
    // and moves the file aside, so the second finds no index and returns an empty list.
    for (const char* unparsable : {"{kaputt", R"({"id":"x"})"}) {
        writeBytes(root() + "/b1/versions/index.json", unparsable);
        EXPECT_THROW(repo.loadBookVersions(book), RepositoryException) << unparsable;
        EXPECT_TRUE(repo.loadBookVersions(book).empty()) << unparsable;
    }
    // With the broken index out of the way, the next save starts a new list that holds only
    // itself.
    const BookVersion fresh = repo.saveBookVersion(book, archiveOf("ZIP3"), "Neu", 1);
    EXPECT_EQ(repo.loadBookVersions(book), std::vector<BookVersion>{fresh});
}

// An unreadable entry hides only itself and survives the next save; an
// unparsable index is kept aside with a German message instead of being
// replaced by a list holding only the next save.
TEST_F(RepositoryFiles, DamagedVersionIndexLosesNothing)
{
    struct Case {
        const char* name;
        QByteArray index;
        QStringList listed;        // ids before the save, newest first; empty with a broken index
        bool keptAside;
        QStringList afterSave;     // ids after one more save ("neu" for it)
        QString keptRaw;           // an unreadable entry still in the file after the save
    };
    // The entry in the middle has a number as its id and cannot be read; its neighbours can.
    const QByteArray good = R"([{"id":"a","createdAt":"2026-01-01T10:00:00.000"},{"id":1},)"
                            R"({"id":"b","createdAt":"2026-01-02T10:00:00.000"}])";
    const std::vector<Case> cases{
        {"one bad entry between good ones", good, {"b", "a"}, false, {"neu", "b", "a"}, R"({"id":1})"},
        {"every entry bad", R"([3,{"id":"x","label":5}])", {}, false, {"neu"}, R"("label":5)"},
        {"not JSON", "[{\"id\":\"a\"", {}, true, {"neu"}, {}},
        {"not a list", R"({"id":"a"})", {}, true, {"neu"}, {}},
    };
    const QString book = "b1";
    const QString folder = root() + "/b1/versions";
    // The name ends with the clock's milliseconds at the time of loading. It is computed once for
    // all cases, so each case has to load with the clock at this value.
    const QString aside = folder + "/index.json.broken-" + QString::number(clock.millisecondsSinceEpoch());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Also removes a file set aside by the case before, which has the same name and would
        // spoil the check that none exists.
        QDir(folder).removeRecursively();
        writeBytes(folder + "/index.json", test.index);

        // The id of the new save is not known in advance, so its label is used to show it as
        // "neu".
        const auto ids = [&] {
            QStringList out;
            for (const BookVersion& v : repo.loadBookVersions(book))
                out << (v.label == "Neu" ? QStringLiteral("neu") : v.id);
            return out;
        };
        if (test.keptAside) {
            // The message has to say that the index is damaged and name the file it was kept in,
            // so that the user can find it.
            try {
                repo.loadBookVersions(book);
                ADD_FAILURE() << "no message for a broken index";
            } catch (const RepositoryException& e) {
                EXPECT_TRUE(e.message().contains("beschädigt")) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QFileInfo(aside).fileName())) << e.message().toStdString();
            }
            // Set aside unchanged, byte for byte.
            EXPECT_EQ(readAll(aside), test.index);
        } else {
            EXPECT_EQ(ids(), test.listed);
            EXPECT_FALSE(QFileInfo::exists(aside));
        }
        // The save gets a time 10 milliseconds later. Stepping back afterwards keeps the name
        // computed before the loop right for the next case.
        clock = clock.addMilliseconds(10);
        repo.saveBookVersion(book, archiveOf("ZIP"), "Neu", 1);
        clock = clock.addMilliseconds(-10);
        EXPECT_EQ(ids(), test.afterSave);
        // Saving rewrites the index, so an entry that could not be read has to be carried over as
        // it was, not dropped.
        if (!test.keptRaw.isEmpty())
            EXPECT_TRUE(QString::fromUtf8(readAll(folder + "/index.json")).contains(test.keptRaw));
    }
}

// Two saves within one second list newest first: the index keeps
// milliseconds, and entries of one time (older indexes held whole seconds)
// are ordered by their place in the file.
TEST_F(RepositoryFiles, SavedVersionsOfOneSecondListNewestFirst)
{
    const QString book = "b1";
    clock = clock.addMilliseconds(100);
    const BookVersion first = repo.saveBookVersion(book, archiveOf("Z1"), "Eins", 1);
    // 100 plus 800 puts the second and third save at 900 milliseconds, still in the same second as
    // the first.
    clock = clock.addMilliseconds(800);
    const BookVersion second = repo.saveBookVersion(book, archiveOf("Z2"), "Zwei", 1);
    const BookVersion third = repo.saveBookVersion(book, archiveOf("Z3"), "Drei", 1); // same millisecond
    // Makes sure of the situation under test: if the saves fell into different seconds, whole
    // seconds would be enough to order them.
    EXPECT_EQ(second.createdAt.secondsSinceEpoch(), first.createdAt.secondsSinceEpoch());
    const auto listed = repo.loadBookVersions(book);
    ASSERT_EQ(listed.size(), 3u);
    // The second and third save have equal times, so the one later in the file counts as newer.
    EXPECT_EQ(listed[0].id, third.id);
    EXPECT_EQ(listed[1].id, second.id);
    EXPECT_EQ(listed[2].id, first.id);
    EXPECT_TRUE(QString::fromUtf8(readAll(root() + "/b1/versions/index.json")).contains(".900"));

    // The old form without milliseconds still reads, ties by position.
    writeBytes(root() + "/b1/versions/index.json",
               R"([{"id":"a","createdAt":"2026-01-01T10:00:00"},{"id":"b","createdAt":"2026-01-01T10:00:00"},)"
               R"({"id":"c","createdAt":"2025-12-31T10:00:00"}])");
    const auto old = repo.loadBookVersions(book);
    ASSERT_EQ(old.size(), 3u);
    // "b" stands after "a" with the same time and comes first. "c" stands last in the file but is
    // a day older, so the time decides before the position does.
    EXPECT_EQ(old[0].id, "b");
    EXPECT_EQ(old[1].id, "a");
    EXPECT_EQ(old[2].id, "c");
}

// ---------------------------------------------------------------- storage

TEST_F(RepositoryFiles, StorageUsageListsFoldersLargestFirst)
{
    // The images root does not exist yet; the result is an empty usage, not an error.
    EXPECT_EQ(repo.imageStorageUsage(), ImageStorageUsage{});
    NewProject args;
    args.title = "Mein Buch";
    const Project p = repo.createProject(args);
    writeBytes(root() + "/" + p.id + "/a.png", QByteArray(5, 'a'));
    // No book has this id, so the folder is reported as orphaned. Its files count at any depth: 12
    // and 8 bytes make 20.
    writeBytes(root() + "/waise/b.png", QByteArray(12, 'b'));
    writeBytes(root() + "/waise/tief/c.png", QByteArray(8, 'c'));
    writeBytes(root() + "/__authors/d.png", QByteArray(10, 'd'));
    // A file directly in the root belongs to no folder and is not counted, not even in the total.
    writeBytes(root() + "/lose.png", QByteArray(100, 'x'));
    // Folders without files do not appear in the list.
    QDir().mkpath(root() + "/leer/unterordner");
    // The link is made before its target, which a symbolic link allows. The 1000 bytes written
    // there next must not be counted for the folder.
    QFile::link(temp.filePath("x"), root() + "/waise/link.png");
    writeBytes(temp.filePath("x"), QByteArray(1000, 'x'));

    const ImageStorageUsage usage = repo.imageStorageUsage();
    // 20 + 10 + 5. The loose file and the link's target would add 100 and 1000.
    EXPECT_EQ(usage.totalBytes, 35);
    const std::vector<ProjectStorageEntry> expected{{"waise", "(verwaister Ordner)", 20},
                                                    {"__authors", "Autorenfotos", 10},
                                                    {p.id, "Mein Buch", 5}};
    EXPECT_EQ(usage.projects, expected);
}

TEST_F(RepositoryFiles, MovingTheImagesRoot)
{
    writeBytes(root() + "/b1/a.png", "1");
    writeBytes(root() + "/b2/a.png", "2");
    writeBytes(root() + "/b3/a.png", "3");
    const QString target = temp.filePath("neu");
    // Two kinds of existing destination: b2 holds a foreign file, while b3 is empty. Only the
    // first stands in the way of the move.
    writeBytes(target + "/b2/fremd.png", "F");
    QDir().mkpath(target + "/b3");

    // An occupied destination would strand b2 in the old root: refuse, move nothing.
    EXPECT_THROW(repo.setImagesRoot(target, true), RepositoryException);
    EXPECT_EQ(repo.currentImagesRootPath(), root());
    // Even b1, whose destination is free, stays where it was: the refusal comes without a partial
    // move.
    EXPECT_EQ(bookFolders(), (QStringList{"b1", "b2", "b3"}));

    // The file has to go first, because rmdir removes only empty folders.
    QFile::remove(target + "/b2/fremd.png");
    QDir().rmdir(target + "/b2");
    repo.setImagesRoot(target, true);
    EXPECT_EQ(repo.currentImagesRootPath(), target);
    EXPECT_TRUE(bookFolders().isEmpty());
    EXPECT_EQ(readAll(target + "/b2/a.png"), "2");
    EXPECT_EQ(readAll(target + "/b3/a.png"), "3") << "an empty destination folder is replaced";

    // Three spellings of the current root. Moving it onto itself must leave the books alone, and
    // "x" does not exist, so the last spelling has to be resolved from the text of the path.
    for (const QString& same : QStringList{target + "/", target + "/./", target + "/x/.."}) {
        repo.setImagesRoot(same, true);
        EXPECT_EQ(readAll(target + "/b1/a.png"), "1") << same.toStdString();
    }
    // A new root inside the current one is refused with and without moving, and the folder is not
    // created in the attempt.
    EXPECT_THROW(repo.setImagesRoot(target + "/b1/innen", true), RepositoryException);
    EXPECT_THROW(repo.setImagesRoot(target + "/innen", false), RepositoryException);
    EXPECT_FALSE(QFileInfo::exists(target + "/innen"));

    const QString other = temp.filePath("anders");
    // Without moving, only the path changes; the books stay in the former root.
    repo.setImagesRoot(other, false);
    EXPECT_EQ(repo.currentImagesRootPath(), other);
    EXPECT_EQ(readAll(target + "/b1/a.png"), "1");
}

// Moving to another file system copies book folders; a folder that cannot
// move (a link, which cannot be copied) undoes the moves made so far, so every
// book stays visible in the old root.
TEST_F(RepositoryFiles, AFailedMoveOfTheImagesRootPutsEveryBookBack)
{
    // On Linux this is a file system in memory. A rename cannot cross file systems, so a root
    // there makes the repository copy the folders. QTemporaryDir removes its folder at the end of
    // the test.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/bilvaro-root-XXXXXX"));
    // Equal mount points would mean that a plain rename works, links included, and the failing
    // cases would not fail.
    if (!elsewhere.isValid() || QStorageInfo(elsewhere.path()).rootPath() == QStorageInfo(temp.path()).rootPath())
        GTEST_SKIP() << "needs a second file system for the new root";

    struct Case {
        const char* name;
        QStringList books;      // folders of the old root; "*_link" ones are links to a folder outside
        bool moves;
    };
    // The prefixes "a" and "z" put the link before or after the plain books when the folders are
    // taken in name order, so one failure comes with nothing to undo and the other with two books
    // already copied.
    const std::vector<Case> cases{
        {"every book arrives", {"b1", "b2"}, true},
        {"a link fails after two copies", {"b1", "b2", "z_link"}, false},
        {"a link fails first", {"a_link", "b1"}, false},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString oldRoot = temp.filePath(QStringLiteral("alt%1").arg(round));
        // The counter goes up only here, after the old root has used it, so both roots of a case
        // have the same number and no case sees the folders of another.
        const QString newRoot = elsewhere.filePath(QStringLiteral("neu%1").arg(round++));
        for (const QString& book : test.books) {
            if (book.endsWith("_link")) {
                writeBytes(temp.filePath("ziel/x.png"), "L");
                // QFile::link does not create parent folders, and when the link comes first,
                // nothing else has made the old root yet.
                QDir().mkpath(oldRoot);
                ASSERT_TRUE(QFile::link(temp.filePath("ziel"), oldRoot + "/" + book));
            } else {
                // Each file holds the name of its own book, so contents that end up in the wrong
                // folder would show.
                writeBytes(oldRoot + "/" + book + "/a.png", book.toUtf8());
            }
        }
        // A repository of its own, because each case needs its own starting root. It shares the
        // fixture's database and clock.
        DriftProjectRepository moving(*db, oldRoot, {}, [this] { return clock; });

        if (test.moves) {
            moving.setImagesRoot(newRoot, true);
            EXPECT_EQ(moving.currentImagesRootPath(), newRoot);
            // System is included because QDir otherwise passes over links whose target does not
            // exist.
            EXPECT_TRUE(QDir(oldRoot).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
        } else {
            EXPECT_THROW(moving.setImagesRoot(newRoot, true), RepositoryException);
            EXPECT_EQ(moving.currentImagesRootPath(), oldRoot);
            // Copies made before the failure have to be gone too, or the books would exist in both
            // roots.
            EXPECT_TRUE(QDir(newRoot).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
        }
        // After a failure the books have to be complete in the old root, including those that had
        // already arrived in the new one.
        const QString where = test.moves ? newRoot : oldRoot;
        for (const QString& book : test.books) {
            if (!book.endsWith("_link"))
                EXPECT_EQ(readAll(where + "/" + book + "/a.png"), book.toUtf8()) << book.toStdString();
        }
    }
}

} // namespace
