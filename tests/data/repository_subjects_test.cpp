/*
 * Checks how a book's characters, places and elements keep their flags, order, scene links and
 * reference pictures as they are inserted, changed, deleted and copied. The fixture's helpers
 * insert rows with short calls and read flags back as a list in loading order, so one comparison
 * covers a whole book or owner. Tests move the clock before an operation and then compare row
 * times and the book's change stamp with it. Deletions are followed through to tombstones and
 * files on disk, and the last test copies subjects with their pictures into a second book.
 */
#include "data/repository_exception.h"
#include "data/schema/record_ops.h"
#include "data/sql/sqlite_connection.h"
#include "repository_pictures_support.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace testpics;

class Subjects : public PictureFixture {
protected:
    Character character(const QString& name, bool protagonist = false)
    {
        return repo.insertCharacter(book.id, {name, "", protagonist, "", "", ""});
    }
    // Reads `book` at the time of the call, so it follows a test that switches to another book.
    std::vector<bool> protagonistFlags()
    {
        std::vector<bool> flags;
        for (const Character& c : repo.loadCharacters(book.id))
            flags.push_back(c.isProtagonist);
        return flags;
    }
    std::vector<bool> primaryFlags(const QString& ownerId)
    {
        std::vector<bool> flags;
        for (const ReferenceImage& r : repo.loadReferenceImages(ownerId))
            flags.push_back(r.isPrimary);
        return flags;
    }
    // Passes no set, so the picture can become its owner's primary one.
    ReferenceImage picture(const QString& ownerId, const QString& kind = "character")
    {
        return repo.addReferenceImageFromBytes(book.id, kind, ownerId, png(solid(2, 2, Qt::red)), std::nullopt);
    }
};

// A wish to be protagonist counts for the first character of a book and for no other. {false,
// true} therefore stores two false flags: the second wish is dropped although the book has no
// protagonist. Creating a book with a list and inserting one by one must give the same result.
TEST_F(Subjects, ANewBookAndSingleInsertsFollowOneProtagonistRule)
{
    struct Case {
        std::vector<bool> wishes;
        std::vector<bool> stored;
    } cases[] = {
        {{}, {}},
        {{true}, {true}},
        {{true, true}, {true, false}},
        {{false, true}, {false, false}},
        {{true, false, true}, {true, false, false}},
    };
    for (const Case& c : cases) {
        NewProject args;
        args.title = QStringLiteral("Neu");
        for (size_t i = 0; i < c.wishes.size(); ++i)
            args.characters.push_back({QString::number(i), "", c.wishes[i], "", "", ""});
        book = repo.createProject(args);
        EXPECT_EQ(protagonistFlags(), c.stored) << "new book of " << c.wishes.size();

        // Starts again with a book without characters, so that the first insert below really is
        // the first.
        book = otherBook();
        for (size_t i = 0; i < c.wishes.size(); ++i)
            character(QString::number(i), c.wishes[i]);
        EXPECT_EQ(protagonistFlags(), c.stored) << "single inserts of " << c.wishes.size();
    }
}

TEST_F(Subjects, ProtagonistRules)
{
    struct Case {
        std::vector<bool> wishes;
        std::vector<bool> stored;
    } cases[] = {
        {{true, true}, {true, false}},
        {{false, true}, {false, false}},
        {{true}, {true}},
    };
    for (const Case& c : cases) {
        for (const Character& ch : repo.loadCharacters(book.id))
            repo.deleteCharacter(ch);
        // Indexes are never renumbered, so start each case in a fresh book.
        book = otherBook();
        for (size_t i = 0; i < c.wishes.size(); ++i)
            character(QString::number(i), c.wishes[i]);
        EXPECT_EQ(protagonistFlags(), c.stored);
    }

    // Two flagged characters (written directly) end with one after setProtagonist.
    std::vector<Character> all = repo.loadCharacters(book.id);
    // The last case left one character, already flagged, so this one is second and starts without
    // the flag.
    const Character third = character("C");
    repo.updateCharacter(all[0].copyWith({.isProtagonist = true}));
    // An update stores the flag as given, unlike an insert, and so the book can end up with two
    // protagonists here.
    repo.updateCharacter(third.copyWith({.isProtagonist = true}));
    all = repo.loadCharacters(book.id);
    ASSERT_EQ(all.size(), 2u);
    advance();
    // This time was stored before the clock moved. It must survive setProtagonist, while the
    // book's change stamp takes the new time.
    const DateTime characterTime = all[1].updatedAt;
    repo.setProtagonist(book.id, all[1].id);
    EXPECT_EQ(protagonistFlags(), (std::vector<bool>{false, true}));
    EXPECT_EQ(repo.loadCharacters(book.id)[1].updatedAt, characterTime) << "flag switch keeps the row time";
    EXPECT_EQ(stamp(), clock);
}

// A new row's sortIndex is the number of rows already there, and a deletion leaves gaps. A, B and
// C get 0, 1 and 2; after B is deleted two rows remain, so D gets 2 as well and shares it with C.
TEST_F(Subjects, IndexesAndUpdates)
{
    const Character a = character("A");
    const Character b = character("B");
    character("C");
    repo.deleteCharacter(b);
    const auto left = repo.loadCharacters(book.id);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].sortIndex, 0);
    EXPECT_EQ(left[1].sortIndex, 2);
    EXPECT_EQ(character("D").sortIndex, 2) << "the count, not the largest index";

    repo.insertEntity(book.id, EntityKind::place, "Wald", "Wald");
    repo.insertEntity(book.id, EntityKind::place, "Haus", "Haus");
    EntityOptions options;
    options.containsText = true;
    options.textContent = "Ausgang";
    const StoryEntity sign = repo.insertEntity(book.id, EntityKind::element, "Schild", "Schild", options);
    // Indexes are counted per kind: the two places added before do not push the first element past
    // 0.
    EXPECT_EQ(sign.sortIndex, 0);
    EXPECT_EQ(sign.kind, "element");
    EXPECT_EQ(repo.loadEntities(book.id, EntityKind::element), std::vector<StoryEntity>{sign});
    EXPECT_EQ(repo.loadEntities(book.id, EntityKind::place)[1].name, "Haus");

    // Updating a row that is gone writes nothing, leaves the stamp and says so.
    const DateTime before = stamp();
    advance();
    // b was deleted above, so its old copy no longer matches a row. The update must throw and not
    // bring the character back.
    EXPECT_THROW(repo.updateCharacter(b.copyWith({.name = "weg"})), VanishedRowException);
    // A, C and D remain.
    EXPECT_EQ(repo.loadCharacters(book.id).size(), 3u);
    EXPECT_EQ(stamp(), before);
    advance();
    repo.updateEntity(sign.copyWith({.note = "rot"}));
    EXPECT_EQ(repo.loadEntities(book.id, EntityKind::element)[0].note, "rot");
    // In contrast to the failed update, one that finds its row moves the book's change stamp.
    EXPECT_EQ(stamp(), clock);
    (void)a;
}

// Runs the same deletion for a character and for a place. Each has a main picture, two reference
// pictures and links to three scenes, while a second character with its own picture and link must
// come through untouched.
TEST_F(Subjects, DeletingASubjectTakesItsPicturesLinksAndFiles)
{
    const auto scenes = [&] {
        std::vector<Scene> s{scene};
        s.push_back(repo.insertScene(book.id, 1, {"", "zwei", ""}));
        s.push_back(repo.insertScene(book.id, 2, {"", "drei", ""}));
        return s;
    }();
    const Character keep = character("Bleibt");
    repo.addSceneRef(book.id, scene.id, "character", keep.id);
    const ReferenceImage kept = picture(keep.id);

    const auto deleteSubject = [&](const QString& kind) {
        QString id;
        // A file without a reference picture row: it adds no tombstone to the count, but it has to
        // disappear with the subject.
        std::optional<QString> mainPicture = QStringLiteral("main-") + kind + ".png";
        writeBytes(inFolder(*mainPicture), "m");
        if (kind == "character") {
            Character ch = character("Weg");
            // Continues with the returned row, so the one handed to deleteCharacter carries the
            // main picture's name.
            ch = repo.updateCharacter(ch.copyWith({.referenceImageFile = mainPicture}));
            id = ch.id;
            picture(id);
            picture(id);
            for (const Scene& s : scenes)
                repo.addSceneRef(book.id, s.id, kind, id);
            repo.deleteCharacter(ch);
        } else {
            StoryEntity e = repo.insertEntity(book.id, EntityKind::place, "", "Ort");
            e = repo.updateEntity(e.copyWith({.referenceImageFile = mainPicture}));
            id = e.id;
            picture(id, kind);
            picture(id, kind);
            for (const Scene& s : scenes)
                repo.addSceneRef(book.id, s.id, kind, id);
            repo.deleteEntity(e);
        }
        return id;
    };
    for (const QString kind : {"character", "place"}) {
        SCOPED_TRACE(kind.toStdString());
        // Tombstones pile up over both rounds, so the difference is counted.
        const qint64 before = count("sync_tombstones");
        const QString id = deleteSubject(kind);
        EXPECT_EQ(count("sync_tombstones") - before, 6) << "own + 2 pictures + 3 links";
        EXPECT_TRUE(repo.loadReferenceImages(id).empty());
        const auto links = repo.loadSceneRefs(book.id);
        // The remaining link is the one of the character that was kept.
        EXPECT_EQ(links.size(), 1u);
        const auto stones = repo.loadTombstones();
        EXPECT_TRUE(std::any_of(stones.begin(), stones.end(), [&](const SyncTombstone& t) {
            // A link is identified by its three parts, so its tombstone's row id joins scene id,
            // kind and subject id with "|".
            return t.entityTable == "scene_refs" && t.rowId == scenes[2].id + "|" + kind + "|" + id
                && t.projectId == book.id;
        }));
    }
    // Both rounds together wrote two main pictures and four reference pictures; the kept
    // character's file is all that may be left.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{kept.fileName});
}

// An owner's first picture outside a set becomes primary and later ones do not, unless they ask
// for it. The flag then moves through an explicit switch and through deletion, and at each step
// the owner has one primary picture.
TEST_F(Subjects, ReferencePicturePrimaries)
{
    const Character ch = character("Mia");
    const QString a = repo.addReferenceImageFromFile(book.id, "character", ch.id, file("a.png", png(solid(3, 3, Qt::red)))).id;
    const QString b = repo.addReferenceImageFromFile(book.id, "character", ch.id, file("b.PNG", "x")).id;
    // This owner has no pictures yet, so it is the set, not the order, that keeps the flag off.
    const auto fromSet =
        repo.addReferenceImageFromBytes(book.id, "character", "fresh-owner", "x", QStringLiteral("set1"));
    EXPECT_FALSE(fromSet.isPrimary) << "a picture of a set is never primary";
    EXPECT_EQ(primaryFlags(ch.id), (std::vector<bool>{true, false}));

    // A picture stored as primary takes the flag over; the unique index holds.
    ReferenceImageOptions options;
    options.isPrimary = true;
    // Given without a dot; the stored name still ends in ".webp".
    options.extension = "webp";
    options.viewKind = "sheet";
    const ReferenceImage c = repo.addReferenceImageFromBytes(book.id, "character", ch.id, "x", std::nullopt, options);
    EXPECT_TRUE(c.fileName.startsWith("ref__" + ch.id + "__"));
    EXPECT_TRUE(c.fileName.endsWith(".webp"));
    EXPECT_EQ(c.sortIndex, 2);
    EXPECT_EQ(primaryFlags(ch.id), (std::vector<bool>{false, false, true}));
    // Goes past the repository to show that the database itself rejects a second primary picture
    // for an owner. Code that moves the flag has to clear the old one before it sets the new one.
    EXPECT_THROW(db->connection().execute("UPDATE reference_images SET is_primary = 1 WHERE id = ?", {a}),
                 SqliteException);

    advance();
    repo.setPrimaryReferenceImage(ch.id, a);
    EXPECT_EQ(primaryFlags(ch.id), (std::vector<bool>{true, false, false}));
    // Index 1 is b, which was not primary before or after the switch. Its time still moves, so the
    // switch writes more rows than the two whose flags change.
    EXPECT_EQ(repo.loadReferenceImages(ch.id)[1].updatedAt, clock);

    // A partial reorder leaves the others' indexes: a and b share index 0 now.
    repo.reorderReferenceImages({b, c.id});
    auto pics = repo.loadReferenceImages(ch.id);
    ASSERT_EQ(pics.size(), 3u);
    EXPECT_EQ(pics[0].id, a);
    EXPECT_EQ(pics[1].id, b);
    EXPECT_EQ(pics[1].sortIndex, 0);
    EXPECT_EQ(pics[2].sortIndex, 1);

    const DateTime before = stamp();
    repo.deleteReferenceImage(pics[2]); // not primary: flags stay
    EXPECT_EQ(primaryFlags(ch.id), (std::vector<bool>{true, false}));
    const ReferenceImage* primary = &pics[0];
    // Deleting the primary picture hands the flag to a remaining one, so b becomes primary without
    // a further call.
    repo.deleteReferenceImage(*primary);
    EXPECT_EQ(primaryFlags(ch.id), (std::vector<bool>{true}));
    EXPECT_EQ(repo.loadReferenceImages(ch.id)[0].id, b);
    EXPECT_FALSE(exists(primary->fileName));
    EXPECT_EQ(tombstones("reference_images").size(), 2u);
    EXPECT_EQ(stamp(), before);
    repo.setReferenceImageSet(b, QStringLiteral("s2"));
    EXPECT_EQ(repo.loadReferenceImages(ch.id).front().setId, "s2");
    // One is b, the other belongs to "fresh-owner": this call goes by book, not by owner.
    EXPECT_EQ(repo.loadAllReferenceImages(book.id).size(), 2u);
}

// All three sources end up as ".png". The readable TIFF is really converted, shown by decoding it
// as PNG with its size of 4 by 2, while the broken TIFF and the file without an extension keep
// their bytes.
TEST_F(Subjects, ReferencePictureFromTiff)
{
    struct Case {
        const char* source;
        QByteArray bytes;
        bool decoded;
    } cases[] = {
        {"scan.TIF", tiff(solid(4, 2, Qt::cyan)), true},
        {"broken.tiff", "II*\0no", false},
        {"noext", "raw", false},
    };
    for (const Case& c : cases) {
        const ReferenceImage r = repo.addReferenceImageFromFile(book.id, "place", "p1", file(c.source, c.bytes));
        EXPECT_TRUE(r.fileName.endsWith(".png")) << c.source;
        const QByteArray stored = readAll(inFolder(r.fileName));
        if (c.decoded)
            EXPECT_EQ(QImage::fromData(stored, "PNG").size(), QSize(4, 2)) << c.source;
        else
            EXPECT_EQ(stored, c.bytes) << c.source;
        EXPECT_TRUE(r.prompt.isEmpty());
        EXPECT_FALSE(r.setId);
    }
}

// Adding the same link twice leaves one row and raises no error. Removing a link that does not
// exist writes no tombstone, so tombstones stand for rows that were really there.
TEST_F(Subjects, SceneLinks)
{
    advance();
    repo.addSceneRef(book.id, scene.id, "character", "c7");
    repo.addSceneRef(book.id, scene.id, "character", "c7");
    EXPECT_EQ(repo.loadSceneRefs(book.id).size(), 1u);
    EXPECT_EQ(stamp(), clock);

    advance();
    repo.removeSceneRef(scene.id, "character", "nobody");
    EXPECT_TRUE(tombstones("scene_refs").empty());
    repo.removeSceneRef(scene.id, "character", "c7");
    EXPECT_TRUE(repo.loadSceneRefs(book.id).empty());
    const auto stones = tombstones("scene_refs");
    ASSERT_EQ(stones.size(), 1u);
    EXPECT_EQ(stones[0].rowId, scene.id + "|character|c7");
    EXPECT_EQ(stones[0].projectId, book.id);
    // The clock moved after the links were added, so a stamp written by the removal would equal
    // it.
    EXPECT_NE(stamp(), clock) << "removing a link leaves the change stamp";
}

class CopySubjects : public Subjects {};

// Covers four kinds of source: a character with several pictures, a place with just a main
// picture, an element whose file is missing, and an element whose main picture lies outside the
// book. All four are copied, but pictures come along only where a file can be read.
TEST_F(CopySubjects, CopiesSubjectsWithTheirPictures)
{
    const Project target = otherBook("Ziel");
    // Occupies index 0 and the protagonist's role in the target, so the copied hero must arrive at
    // index 1 without the flag.
    repo.insertCharacter(target.id, {"Schon da", "", true, "", "", ""});

    // A protagonist with three pictures, the second primary.
    Character hero = character("Held", true);
    std::vector<ReferenceImage> pics;
    // Three colours give three different files, so a mix-up between copies would show in the byte
    // comparison.
    for (const auto colour : {Qt::red, Qt::green, Qt::blue})
        pics.push_back(repo.addReferenceImageFromBytes(book.id, "character", hero.id, png(solid(2, 2, colour)),
                                                       std::nullopt));
    // Makes the second picture primary, because a copy that simply flagged the first one would
    // otherwise pass.
    repo.setPrimaryReferenceImage(hero.id, pics[1].id);
    hero = repo.updateCharacter(hero.copyWith({.aliases = "H", .referenceImageFile = pics[1].fileName}));

    // A place with only a main picture; an element whose files are all gone.
    StoryEntity place = repo.insertEntity(book.id, EntityKind::place, "dunkel", "Wald");
    writeBytes(inFolder("wald.png"), "wald");
    place = repo.updateEntity(place.copyWith({.referenceImageFile = QStringLiteral("wald.png")}));
    EntityOptions signText;
    signText.containsText = true;
    signText.textContent = "STOP";
    StoryEntity sign = repo.insertEntity(book.id, EntityKind::element, "rot", "Schild", signText);
    const ReferenceImage gone = picture(sign.id, "element");
    // The picture row and the main picture's name both stay, and both now point to a missing file.
    QFile::remove(inFolder(gone.fileName));
    sign = repo.updateEntity(sign.copyWith({.referenceImageFile = gone.fileName}));
    // A hostile name in the source rows is not read.
    StoryEntity sneaky = repo.insertEntity(book.id, EntityKind::element, "", "Trick");
    sneaky = repo.updateEntity(sneaky.copyWith({.referenceImageFile = temp.filePath("outside.png")}));
    writeBytes(temp.filePath("outside.png"), "secret");

    const auto offered = repo.loadCopyableSubjects(book.id);
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[0].kind, "character");
    // The thumbnail is the full path of the main picture. It stays empty for the two elements,
    // whose files are missing or outside the book.
    EXPECT_EQ(offered[0].thumb, inFolder(pics[1].fileName));
    EXPECT_EQ(offered[1].kind, "place");
    EXPECT_EQ(offered[1].thumb, inFolder("wald.png"));
    EXPECT_EQ(offered[2].kind, "element");
    EXPECT_FALSE(offered[2].thumb);
    EXPECT_FALSE(offered[3].thumb);

    const int copied =
        repo.copySubjectsIntoProject({hero.id}, {sign.id, sneaky.id}, {place.id}, book.id, target.id);
    EXPECT_EQ(copied, 4);

    const auto characters = repo.loadCharacters(target.id);
    ASSERT_EQ(characters.size(), 2u);
    const Character& copy = characters[1];
    EXPECT_NE(copy.id, hero.id);
    EXPECT_FALSE(copy.isProtagonist);
    EXPECT_EQ(copy.aliases, "H");
    EXPECT_EQ(copy.sortIndex, 1);
    const auto copies = repo.loadReferenceImages(copy.id);
    // Three, not four: the main picture is the same file as the second reference picture and must
    // not be copied twice.
    ASSERT_EQ(copies.size(), 3u);
    const QString targetFolder = repo.imagesDirectory(target.id);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copies[i].isPrimary, i == 1) << i;
        EXPECT_EQ(copies[i].projectId, target.id);
        // File names are built from the new owner's id, so source and copy do not share a name.
        EXPECT_TRUE(copies[i].fileName.startsWith("ref__" + copy.id + "__"));
        EXPECT_EQ(readAll(targetFolder + "/" + copies[i].fileName), readAll(inFolder(pics[i].fileName))) << i;
    }
    // The main picture must name the copied file, not the source's.
    EXPECT_EQ(copy.referenceImageFile, copies[1].fileName);

    const auto places = repo.loadEntities(target.id, EntityKind::place);
    ASSERT_EQ(places.size(), 1u);
    const auto placePics = repo.loadReferenceImages(places[0].id);
    // The place had a main picture file but no reference picture row; copying creates one and
    // makes it primary.
    ASSERT_EQ(placePics.size(), 1u);
    EXPECT_TRUE(placePics[0].isPrimary);
    EXPECT_EQ(places[0].referenceImageFile, placePics[0].fileName);
    EXPECT_EQ(readAll(targetFolder + "/" + placePics[0].fileName), "wald");

    const auto elements = repo.loadEntities(target.id, EntityKind::element);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_TRUE(elements[0].containsText);
    EXPECT_EQ(elements[0].textContent, "STOP");
    for (const StoryEntity& e : elements) {
        EXPECT_TRUE(repo.loadReferenceImages(e.id).empty());
        // With nothing to read, the copy's main picture is cleared, so it does not carry a name
        // that leads nowhere.
        EXPECT_FALSE(e.referenceImageFile);
    }

    // Copying again gives new, independent subjects.
    EXPECT_EQ(repo.copySubjectsIntoProject({hero.id}, {}, {}, book.id, target.id), 1);
    // The character that was there first plus two copies of the hero.
    EXPECT_EQ(repo.loadCharacters(target.id).size(), 3u);
    EXPECT_EQ(repo.loadReferenceImages(hero.id).size(), 3u) << "the source is untouched";
}

} // namespace
