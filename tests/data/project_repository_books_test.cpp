/*
 * Runs a project repository against a database and an images folder, covering books, scenes,
 * version histories, tombstones and live summaries. A test usually builds its books through the
 * repository, changes them, and then compares three views: what the repository loads back, raw row
 * counts in the tables, and the files on disk. Time comes from a clock the tests step by hand, so
 * wherever an order by change time is expected, an advance has to sit between the writes. Rows
 * that must get round the repository's own caps and checks are inserted directly on the same
 * connection.
 */
#include "data/repository_files.h"
#include "data/repository_exception.h"
#include "data/schema/record_ops.h"
#include "repository_fixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class BooksAndScenes : public RepositoryFixture {
protected:
    // Sets only the title and the drafts, so every other value is a NewProject default. Without
    // drafts the book has no scenes.
    Project makeBook(const QString& title, std::vector<SceneDraft> drafts = {})
    {
        NewProject args;
        args.title = title;
        args.drafts = std::move(drafts);
        return repo.createProject(args);
    }

    // Writes the row without going through the repository, so no image file is created and the
    // file name is stored unchecked. A test that needs the file on disk has to write it
    // separately.
    void addImageVersion(const Scene& scene, const QString& id, const QString& file)
    {
        records::insert(db->connection(),
                        ImageVersion{id, scene.id, file, {}, {}, QStringLiteral("generate"), clock, clock, {}});
    }
};

TEST_F(BooksAndScenes, FrameFoldersAndSyncState)
{
    // Setting up the repository does not create the images root; the first request for a book
    // folder does, along with the folder itself.
    EXPECT_FALSE(QFileInfo::exists(root()));
    const QString folder = repo.imagesDirectory(QStringLiteral("b1"));
    EXPECT_EQ(folder, root() + "/b1");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A book id becomes a folder name, so an id that is empty, a dot name, or holds a slash, a
    // backslash or a colon is refused with an exception instead of being turned into a path.
    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "x:y"})
        EXPECT_THROW(repo.imagesDirectory(QString::fromUtf8(bad)), RepositoryException) << bad;

    AppDatabase& database = *db;
    // A root made only of blanks counts as not set and falls back to the default location.
    DriftProjectRepository byDefault(database, QStringLiteral("   "));
    EXPECT_TRUE(byDefault.currentImagesRootPath().endsWith("/Nuvik/images"));

    EXPECT_FALSE(repo.getSyncState("sync.remoteWatermark"));
    // The second write to a key replaces the first, so the table still holds one row for it.
    repo.setSyncState("sync.remoteWatermark", "1");
    repo.setSyncState("sync.remoteWatermark", "2");
    EXPECT_EQ(repo.getSyncState("sync.remoteWatermark"), "2");
    EXPECT_EQ(count("sync_state"), 1);

    // The clock step gives the two tombstones different times, and the earlier one is expected
    // first. The project id is optional: the author's tombstone has none.
    repo.recordTombstone(db->connection(), "authors", "a1");
    advance();
    repo.recordTombstone(db->connection(), "scene_refs", "s1|character|c7", QStringLiteral("b1"));
    const auto all = repo.loadTombstones();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].rowId, "a1");
    EXPECT_FALSE(all[0].projectId);
    // An empty id list clears nothing; it must not be read as "clear all".
    repo.clearTombstones({});
    EXPECT_EQ(count("sync_tombstones"), 2);
    repo.clearTombstones({all[0].id});
    EXPECT_EQ(repo.loadTombstones().size(), 1u);
}

TEST_F(BooksAndScenes, CreateProjectWritesNewBookDefaults)
{
    NewProject args;
    args.title = QStringLiteral("Mia");
    // The fields of a draft are title, text and illustration idea. Empty titles are allowed.
    args.drafts = {{"Anfang", "Es war einmal", "Wald"}, {"", "Ende", ""}};
    args.characters = {{"Mia", "mutig", true, "", "", ""}, {"Tom", "", true, "", "", ""}};
    args.font = BookFont::andika;
    const Project p = repo.createProject(args);

    // The returned book has to equal the stored row, so defaults and stamps must be in the
    // returned value too, not only in the database.
    const auto stored = repo.loadProject(p.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, p);
    EXPECT_EQ(p.bookFormat, 4);
    EXPECT_EQ(p.imageAspect, "landscape");
    EXPECT_EQ(p.pageFormat, "a5Landscape");
    EXPECT_EQ(p.imageResolution, "draft");
    EXPECT_EQ(p.fontFamily, "andika");
    EXPECT_TRUE(p.coverTextInImage);
    EXPECT_EQ(p.createdAt, p.updatedAt);

    const auto scenes = repo.loadScenes(p.id);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0].sortIndex, 0);
    EXPECT_EQ(scenes[1].sortIndex, 1);
    EXPECT_EQ(scenes[0].title, "Anfang");
    EXPECT_EQ(scenes[0].createdAt, p.createdAt);
    EXPECT_EQ(count("characters"), 2);
    // One protagonist per book, as for single inserts: the first character keeps its flag.
    EXPECT_EQ(std::get<qint64>(db->connection().scalar("SELECT SUM(is_protagonist) FROM characters")), 1);
}

TEST_F(BooksAndScenes, SummariesCountScenesAndFollowTheChangeStamp)
{
    const Project empty = makeBook("Leer");
    advance();
    const Project three = makeBook("Drei", {{"", "a", ""}, {"", "b", ""}, {"", "c", ""}});
    // An image is given to one scene of three, so the scene count (3) and the illustrated count
    // (1) cannot be mistaken for each other.
    Scene withImage = repo.loadScenes(three.id)[1];
    withImage.imageFile = QStringLiteral("bild.png");
    advance();
    repo.updateScene(withImage);

    auto summaries = repo.loadProjectSummaries();
    ASSERT_EQ(summaries.size(), 2u);
    // Summaries come with the latest change first. This book was both created and changed after
    // the empty one.
    EXPECT_EQ(summaries[0].project.id, three.id);
    EXPECT_EQ(summaries[0].sceneCount, 3);
    EXPECT_EQ(summaries[0].illustratedSceneCount, 1);
    EXPECT_EQ(summaries[1].sceneCount, 0);
    EXPECT_EQ(summaries[1].illustratedSceneCount, 0);

    // The insert happens at the same clock time as the other book's last change. Only the step
    // before the following update gives this book the strictly newest stamp and so the first
    // place.
    const Scene first = repo.insertSceneAt(empty.id, 0, "", "neu");
    advance();
    repo.updateScene(first);
    summaries = repo.loadProjectSummaries();
    EXPECT_EQ(summaries[0].project.id, empty.id);
    EXPECT_TRUE(summaries[0].project.updatedAt.isAfter(empty.updatedAt));
}

TEST_F(BooksAndScenes, UpdatesOfMissingRowsFail)
{
    const Project p = makeBook("Buch", {{"", "a", ""}});
    const Scene scene = repo.loadScenes(p.id)[0];
    advance();
    // The new stamp is in the returned copy; the argument keeps the old one. A caller that goes on
    // working with the book should use the returned value.
    const Project updated = repo.updateProject(p);
    EXPECT_TRUE(updated.updatedAt.isAfter(p.updatedAt));
    EXPECT_EQ(repo.loadProject(p.id), updated);

    // Only the id differs from a real scene. The book it names exists, so the exception can come
    // only from the missing scene row.
    Scene ghost = scene;
    ghost.id = QStringLiteral("gibt-es-nicht");
    EXPECT_THROW(repo.updateScene(ghost), RepositoryException);
    EXPECT_EQ(repo.loadProject(p.id)->updatedAt, updated.updatedAt) << "a failed update moved the stamp";
    repo.deleteProject(p.id);
    // An update must not bring a deleted book back as a new row.
    EXPECT_THROW(repo.updateProject(updated), RepositoryException);
    EXPECT_FALSE(repo.loadProject(p.id));
}

TEST_F(BooksAndScenes, InsertShiftsLaterScenesAndKeepsDraftTitle)
{
    const Project p = makeBook("Buch", {{"", "0", ""}, {"", "1", ""}, {"", "2", ""}});
    // Reads the scenes anew on each call and pairs text with sort index, so both the loaded order
    // and the stored numbers are checked.
    const auto sortOf = [&] {
        std::vector<std::pair<QString, qint64>> out;
        for (const Scene& s : repo.loadScenes(p.id))
            out.emplace_back(s.sceneText, s.sortIndex);
        return out;
    };
    // Inserting at 0 moves the old scenes from 0, 1, 2 to 1, 2, 3.
    repo.insertScene(p.id, 0, {"Titel bleibt", "neu", "Idee"});
    EXPECT_EQ(sortOf(), (std::vector<std::pair<QString, qint64>>{{"neu", 0}, {"0", 1}, {"1", 2}, {"2", 3}}));
    EXPECT_EQ(repo.loadScenes(p.id)[0].title, "Titel bleibt");
    EXPECT_EQ(repo.loadScenes(p.id)[0].illustrationIdea, "Idee");

    repo.deleteScene(repo.loadScenes(p.id)[2]); // "1" at 2 leaves a gap
    // The indices are now 0, 1, 3. Position 2 is the place before the third scene, which moves
    // from 3 to 4 although index 2 was free: the shift does not close the gap.
    repo.insertSceneAt(p.id, 2, "", "mitte");
    EXPECT_EQ(sortOf(), (std::vector<std::pair<QString, qint64>>{{"neu", 0}, {"0", 1}, {"mitte", 2}, {"2", 4}}));
    // Position 5 lies beyond the four scenes, so the new one goes to the end, with an index one
    // above the highest so far (4).
    repo.insertSceneAt(p.id, 5, "", "ende");
    EXPECT_EQ(sortOf().back(), (std::pair<QString, qint64>{"ende", 5}));

    std::vector<QString> ids;
    // Each id is put at the front, which gives the list in reverse order.
    for (const Scene& s : repo.loadScenes(p.id))
        ids.insert(ids.begin(), s.id);
    // Reordering numbers the five scenes from 0 to 4 again, so the gap left by the deletion is
    // gone.
    repo.reorderScenes(p.id, ids);
    EXPECT_EQ(repo.loadScenes(p.id).front().sceneText, "ende");
    EXPECT_EQ(repo.loadScenes(p.id).back().sortIndex, 4);
}

TEST_F(BooksAndScenes, DeleteSceneRemovesItsFilesAndLeavesOneTombstone)
{
    const Project p = makeBook("Buch", {{"", "a", ""}});
    Scene scene = repo.loadScenes(p.id)[0];
    const QString folder = repo.imagesDirectory(p.id);
    for (const char* f : {"current.png", "v1.png", "v2.png", "keep.mp3"})
        writeBytes(folder + "/" + f, "x");
    writeBytes(temp.filePath("outside.png"), "x");
    scene.imageFile = QStringLiteral("current.png");
    scene.audioFile = QStringLiteral("keep.mp3");
    // The returned scene is kept, so the deletion below works with the row as stored, including
    // its file names.
    scene = repo.updateScene(scene);
    addImageVersion(scene, "v1", "v1.png");
    addImageVersion(scene, "v2", "v2.png");
    addImageVersion(scene, "v3", "../outside.png");
    repo.addSceneTextVersion(scene.id, p.id, "text", "alt", "");

    // Deleting a scene removes its current image and the images of its versions, but leaves the
    // audio file, even though the scene names it.
    repo.deleteScene(scene);
    EXPECT_FALSE(QFileInfo::exists(folder + "/current.png"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/v1.png"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/v2.png"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/keep.mp3"));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("outside.png"))) << "a stored name reached outside the book folder";
    EXPECT_EQ(count("image_versions"), 0);
    EXPECT_EQ(count("scene_text_versions"), 0);
    // The version rows go with their scene and get no tombstones of their own; the one for the
    // scene stands for them all.
    ASSERT_EQ(repo.loadTombstones().size(), 1u);
    EXPECT_EQ(repo.loadTombstones()[0].entityTable, "scenes");
    EXPECT_EQ(repo.loadTombstones()[0].projectId, p.id);
}

TEST_F(BooksAndScenes, DeleteProjectCascadesAndRemovesTheFolder)
{
    const Project p = makeBook("Buch", {{"", "a", ""}});
    const Project other = makeBook("Anderes", {{"", "b", ""}});
    const Scene scene = repo.loadScenes(p.id)[0];
    addImageVersion(scene, "v1", "v1.png");
    repo.addStoryVersion(p.id, "Geschichte");
    // A saved version puts its archive below the book's folder, so the deletion has to remove
    // nested folders as well.
    repo.saveBookVersion(p.id, [](const QString& path) { repofiles::writeFile(path, "zip"); }, "Stand", 1);
    writeBytes(repo.imagesDirectory(p.id) + "/v1.png", "x");

    repo.deleteProject(p.id);
    EXPECT_FALSE(QFileInfo::exists(root() + "/" + p.id));
    EXPECT_TRUE(QFileInfo::exists(root()));
    // The one scene left belongs to the other book.
    EXPECT_EQ(count("scenes"), 1);
    EXPECT_EQ(count("image_versions"), 0);
    EXPECT_EQ(count("story_versions"), 0);
    const auto stones = repo.loadTombstones();
    ASSERT_EQ(stones.size(), 1u);
    EXPECT_EQ(stones[0].entityTable, "projects");
    EXPECT_EQ(stones[0].rowId, p.id);
    EXPECT_EQ(repo.loadScenes(other.id).size(), 1u);

    // Deleting an unknown book is no error. It still records a tombstone, and it must not create a
    // folder for that id.
    repo.deleteProject("unbekannt");
    EXPECT_EQ(tombstones("projects").size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(root() + "/unbekannt"));
    // As a folder name, ".." would lead to the parent of the images root, so the id has to be
    // refused before anything is removed.
    EXPECT_THROW(repo.deleteProject(".."), RepositoryException);
    EXPECT_TRUE(QFileInfo::exists(root()));
}

TEST_F(BooksAndScenes, LiveSummariesFollowWrites)
{
    auto watch = repo.watchProjectSummaries();
    int updates = 0;
    // Connecting after the watch was created misses nothing: the first result is delivered through
    // the event loop, not during creation.
    QObject::connect(watch.get(), &TableWatch::updated, [&] { ++updates; });
    QCoreApplication::processEvents();
    ASSERT_EQ(updates, 1);
    EXPECT_TRUE(watch->latest()->empty());

    const Project p = makeBook("Buch", {{"", "a", ""}});
    repo.insertSceneAt(p.id, 1, "", "b");
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 2) << "writes in one call stack arrive as one notification";
    ASSERT_EQ(watch->latest()->size(), 1u);
    EXPECT_EQ(watch->latest()->front().sceneCount, 2);

    repo.setSyncState("k", "v");
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 2) << "a table the query does not read";
}

TEST_F(BooksAndScenes, SceneTextVersionsKeepTheNewestThirty)
{
    const Project p = makeBook("Buch", {{"", "a", ""}});
    const QString scene = repo.loadScenes(p.id)[0].id;
    // 35 older versions written directly, as before the cap applied, plus
    // versions of the other field that must not count.
    for (int i = 0; i < 35; ++i) {
        // Gives old0 to old34 times one second apart, with old34 being 34 seconds ahead of the
        // clock.
        records::insert(db->connection(), SceneTextVersion{QStringLiteral("old%1").arg(i), scene, p.id, "text",
                                                           QString::number(i), "", clock.addSeconds(i), {}});
    }
    for (int i = 0; i < 3; ++i)
        repo.addSceneTextVersion(scene, p.id, "idea", "idee", "");
    // The clock must pass the time of old34, or the version added next would not be the newest.
    advance(100);
    const SceneTextVersion added = repo.addSceneTextVersion(scene, p.id, "text", "neu", "manuell gespeichert");

    const auto versions = repo.loadSceneTextVersions(scene, "text");
    // 35 old versions and the new one make 36. The cap of 30 drops the six oldest, old0 to old5,
    // each with a tombstone, so old6 is now the last.
    ASSERT_EQ(versions.size(), 30u);
    EXPECT_EQ(versions.front(), added);
    EXPECT_EQ(versions.back().id, "old6");
    EXPECT_EQ(tombstones("scene_text_versions").size(), 6u);
    EXPECT_EQ(repo.loadSceneTextVersions(scene, "idea").size(), 3u);

    // Within one second the version just added is still kept.
    for (int i = 0; i < 31; ++i)
        repo.addSceneTextVersion(scene, p.id, "idea", QString::number(i), "");
    // The 31 versions share one clock time, so the order of adding has to decide between them. By
    // time alone, the trimming could drop the version just saved.
    const auto ideas = repo.loadSceneTextVersions(scene, "idea");
    ASSERT_EQ(ideas.size(), 30u);
    EXPECT_EQ(ideas.front().content, "30");

    for (int i = 0; i < 40; ++i)
        repo.addStoryVersion(p.id, QString::number(i));
    // Story versions have no such cap: all 40 stay until one is deleted explicitly, which leaves a
    // tombstone.
    EXPECT_EQ(repo.loadStoryVersions(p.id).size(), 40u);
    repo.deleteStoryVersion(p.id, repo.loadStoryVersions(p.id)[0].id);
    EXPECT_EQ(repo.loadStoryVersions(p.id).size(), 39u);
    EXPECT_EQ(tombstones("story_versions").size(), 1u);
}

} // namespace

TEST_F(BooksAndScenes, InsertPositionCountsScenesAcrossAGapOfADeletedOne)
{
    const Project p = makeBook("Buch", {{"", "a", ""}, {"", "b", ""}, {"", "c", ""}});
    repo.deleteScene(repo.loadScenes(p.id)[0]); // sort indices 1 and 2 remain
    // Two scenes remain, so position 2 means the end. Taken as a raw sort index, it would put the
    // new scene before "c", which holds index 2.
    repo.insertSceneAt(p.id, 2, "", "hinten");
    // Position 1 lies between "b" and "c". Taken as a sort index, it would mean the place before
    // "b", which holds index 1.
    repo.insertSceneAt(p.id, 1, "", "mitte");
    std::vector<QString> texts;
    for (const Scene& s : repo.loadScenes(p.id))
        texts.push_back(s.sceneText);
    EXPECT_EQ(texts, (std::vector<QString>{"b", "mitte", "c", "hinten"}));
}
