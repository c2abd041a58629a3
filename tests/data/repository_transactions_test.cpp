// Every repository operation is one transaction: a failure part-way leaves
// the database as it was, and nothing is announced for it.

#include "data/repository_exception.h"
#include "data/repository_texts.h"
#include "repository_pictures_support.h"

#include <QCoreApplication>
#include <QSet>
#include <functional>
#include <map>

namespace {

using namespace testpics;

// Tables whose row counts must survive a failed deletion. A table left out here could lose rows
// unnoticed; sync_tombstones is included so that a stray tombstone shows up too.
const char* const kWatchedTables[] = {"projects",      "scenes",       "story_versions",      "scene_text_versions",
                                      "book_assets",   "asset_image_versions", "authors",     "isbn_pool",
                                      "image_versions", "image_sets",  "characters",          "story_entities",
                                      "reference_images", "scene_refs", "sync_tombstones"};

// Adds three tools to the picture fixture: a snapshot of row counts, a way to make inserts into
// one table fail, and a collector for change announcements.
class RepositoryTransactions : public PictureFixture {
protected:
    // Compares by number of rows only, so a row that was changed but not removed goes unnoticed
    // here. The tests check the book's stamp and the scene order separately for that reason.
    std::map<QString, qint64> tableCounts()
    {
        std::map<QString, qint64> counts;
        for (const char* table : kWatchedTables)
            counts[QLatin1String(table)] = count(QLatin1String(table));
        return counts;
    }

    // Makes the next insert into the table fail with the reason as error text. RAISE(ABORT) undoes
    // only the failing statement and keeps the transaction open, so earlier steps disappear only
    // if the repository rolls back. The trigger name contains the table, so a second call for the
    // same table needs a DROP TRIGGER first, and the reason must not contain a single quote.
    void failInsertsInto(const QString& table, const QString& reason)
    {
        db->connection().execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, '%2'); END")
                                     .arg(table, reason));
    }

    /// Collects every announcement from now on (earlier ones are delivered first).
    void listen()
    {
        // Flushes what is still queued before the set is cleared; otherwise an announcement from
        // the preparation would be counted as one of the tested operation.
        QCoreApplication::processEvents();
        announced.clear();
        if (!listening)
            QObject::connect(&repo.changeNotifier(), &TableChangeNotifier::tablesChanged,
                             [this](const QSet<QString>& tables) { announced.unite(tables); });
        // listen() runs twice per delete case, and the flag keeps that to a single connection.
        listening = true;
    }

    // Delivers queued announcements before reading, so an empty result means that nothing was
    // announced, not that it is still waiting.
    QSet<QString> announcedSoFar()
    {
        QCoreApplication::processEvents();
        return announced;
    }

    // Union of the table names since the last clear; the number and order of announcements are
    // lost.
    QSet<QString> announced;
    bool listening = false;
};

/// One delete operation: `prepare` stores what it deletes and returns the
/// deletion together with a file that must outlive a failed deletion (or none).
struct DeleteCase {
    // Serves as trace label and as title of the book made for the case.
    const char* name;
    // The returned deletion runs after prepare has ended, and it runs twice: once refused, once
    // successfully. It therefore has to hold copies of the records it deletes; only the repository
    // may be captured by reference.
    std::function<std::pair<std::function<void()>, QString>(RepositoryTransactions&, DriftProjectRepository&,
                                                            const Project&, const Scene&)>
        prepare;
};

// A real 2x2 PNG, encoded once and shared by the cases that need a picture file.
const QByteArray& picture()
{
    static const QByteArray bytes = png(solid(2, 2, Qt::red));
    return bytes;
}

// The table of delete operations, built on first use. Each entry stores its own rows in the book
// it is given, so entries do not depend on their order. A new delete operation is covered by
// adding an entry here.
const std::vector<DeleteCase>& deleteCases()
{
    using Repo = DriftProjectRepository;
    static const std::vector<DeleteCase> cases = {
        {"project",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene&) {
             // The picture gives the book a file on disk, so the case also shows whether a refused
             // project deletion keeps the image folder.
             const ImageVersion v = repo.addImageVersion(book.id, repo.loadScenes(book.id)[0].id, picture(), "generate");
             return std::pair{std::function<void()>([&repo, id = book.id] { repo.deleteProject(id); }), v.fileName};
         }},
        {"scene",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene& scene) {
             const ImageVersion v = repo.addImageVersion(book.id, scene.id, picture(), "generate");
             return std::pair{std::function<void()>([&repo, scene] { repo.deleteScene(scene); }), v.fileName};
         }},
        {"story version",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene&) {
             // Has no file, so the empty name makes the test skip its two file checks.
             const StoryVersion v = repo.addStoryVersion(book.id, "Es war einmal");
             return std::pair{std::function<void()>([&repo, book, v] { repo.deleteStoryVersion(book.id, v.id); }),
                              QString()};
         }},
        {"scene text version",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene& scene) {
             const SceneTextVersion v = repo.addSceneTextVersion(scene.id, book.id, "sceneText", "Text", "");
             return std::pair{std::function<void()>([&repo, book, v] { repo.deleteSceneTextVersion(book.id, v.id); }),
                              QString()};
         }},
        {"asset",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene&) {
             const BookAsset a = repo.addImageAssetFromBytes(book.id, picture(), "", "Skizze");
             // The item was made from picture bytes, so imageFile is set and can be dereferenced.
             return std::pair{std::function<void()>([&repo, a] { repo.deleteAsset(a); }), *a.imageFile};
         }},
        {"asset version",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene&) {
             const AssetImageVersion v = repo.addAssetImageVersion(book.id, "cover", picture(), "generate");
             return std::pair{std::function<void()>([&repo, book, v] { repo.deleteAssetImageVersion(book.id, v); }),
                              v.fileName};
         }},
        {"author",
         [](RepositoryTransactions&, Repo& repo, const Project&, const Scene&) {
             AuthorFields fields;
             fields.name = "Maler";
             const Author a = repo.createAuthor(fields);
             return std::pair{std::function<void()>([&repo, a] { repo.deleteAuthor(a.id); }), QString()};
         }},
        {"isbn",
         [](RepositoryTransactions&, Repo& repo, const Project&, const Scene&) {
             const IsbnPoolData entry = repo.createIsbn("978-3-16-148410-0", "");
             return std::pair{std::function<void()>([&repo, entry] { repo.deleteIsbn(entry.id); }), QString()};
         }},
        {"image version",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene& scene) {
             const ImageVersion v = repo.addImageVersion(book.id, scene.id, picture(), "generate");
             return std::pair{std::function<void()>([&repo, book, v] { repo.deleteImageVersion(book.id, v); }),
                              v.fileName};
         }},
        {"image set",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene&) {
             // The id is fixed instead of generated, so the deletion can name the set without
             // capturing the record.
             ImageSet set = ImageSet::withDefaults();
             set.id = "set1";
             set.projectId = book.id;
             set.name = "Aquarell";
             set.createdAt = repo.now();
             repo.upsertImageSet(set);
             return std::pair{std::function<void()>([&repo, book] { repo.deleteImageSet(book.id, "set1"); }),
                              QString()};
         }},
        {"character",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene& scene) {
             // Gives the character a picture and a scene reference as well, so a half-finished
             // deletion would show in characters, reference_images or scene_refs.
             const Character ch = repo.insertCharacter(book.id, {"Mia", "", false, "", "", ""});
             const ReferenceImage r =
                 repo.addReferenceImageFromBytes(book.id, "character", ch.id, picture(), std::nullopt);
             repo.addSceneRef(book.id, scene.id, "character", ch.id);
             return std::pair{std::function<void()>([&repo, ch] { repo.deleteCharacter(ch); }), r.fileName};
         }},
        {"entity",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene& scene) {
             const StoryEntity e = repo.insertEntity(book.id, EntityKind::place, "dunkel", "Wald");
             // As with the character, the picture and the scene reference spread the entity over
             // several tables.
             const ReferenceImage r = repo.addReferenceImageFromBytes(book.id, "place", e.id, picture(), std::nullopt);
             repo.addSceneRef(book.id, scene.id, "place", e.id);
             return std::pair{std::function<void()>([&repo, e] { repo.deleteEntity(e); }), r.fileName};
         }},
        {"reference picture",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene&) {
             const Character ch = repo.insertCharacter(book.id, {"Ole", "", false, "", "", ""});
             const ReferenceImage first =
                 repo.addReferenceImageFromBytes(book.id, "character", ch.id, picture(), std::nullopt);
             // This second picture stays, so the case removes one of two pictures and not the
             // character's last one.
             repo.addReferenceImageFromBytes(book.id, "character", ch.id, picture(), std::nullopt);
             return std::pair{std::function<void()>([&repo, first] { repo.deleteReferenceImage(first); }),
                              first.fileName};
         }},
        {"scene ref",
         [](RepositoryTransactions&, Repo& repo, const Project& book, const Scene& scene) {
             // No character with the id c7 is created; the case needs only the reference row,
             // which is found again by scene, kind and id.
             repo.addSceneRef(book.id, scene.id, "character", "c7");
             return std::pair{
                 std::function<void()>([&repo, scene] { repo.removeSceneRef(scene.id, "character", "c7"); }),
                 QString()};
         }},
    };
    return cases;
}

} // namespace

// Runs each delete operation twice. First a trigger refuses the tombstone, and rows, stamp, file
// and announcements must be as before; then the trigger is dropped and the same deletion must
// succeed. The first half alone would also pass for a deletion that can never work.
TEST_F(RepositoryTransactions, DeletionWithoutItsTombstoneKeepsTheRowAndAnnouncesNothing)
{
    for (const DeleteCase& c : deleteCases()) {
        SCOPED_TRACE(c.name);
        // A fresh book per case, so the cases do not see each other's rows.
        NewProject args;
        args.title = QString::fromLatin1(c.name);
        // One draft gives the book the one scene that is handed to the cases.
        args.drafts = {{QStringLiteral("Eins"), QStringLiteral("Text"), QStringLiteral("Idee")}};
        const Project b = repo.createProject(args);
        const Scene s = repo.loadScenes(b.id).front();
        auto [deletion, file] = c.prepare(*this, repo, b, s);

        // Set only after prepare, so that the snapshots below include the rows to be deleted and
        // the fault meets the deletion alone.
        failInsertsInto(QStringLiteral("sync_tombstones"), QStringLiteral("kein Grabstein"));
        const auto before = tableCounts();
        const DateTime stampBefore = repo.loadProject(b.id)->updatedAt;
        // Moves the clock after the stamp was read. Without this a stamp written by the failed
        // deletion could equal the old one and go unnoticed.
        advance();
        listen();
        try {
            deletion();
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "the deletion went through without its tombstone";
        } catch (const RepositoryException& e) {
            EXPECT_EQ(e.userMessage(), repositoryTexts().repositoryWriteFailed());
            // The trigger's own text proves that the tombstone insert failed and not some other
            // step.
            EXPECT_TRUE(e.detail().contains(QStringLiteral("kein Grabstein"))) << e.detail().toStdString();
        }
        EXPECT_EQ(tableCounts(), before);
        // In the project case this also needs the book row itself to be back, since the loaded
        // value is dereferenced.
        EXPECT_EQ(repo.loadProject(b.id)->updatedAt, stampBefore);
        EXPECT_TRUE(announcedSoFar().isEmpty());
        // The surviving row still names this file, so the file may be removed only once the
        // deletion is certain to stand.
        if (!file.isEmpty())
            EXPECT_TRUE(QFileInfo::exists(repo.imagesDirectory(b.id) + QLatin1Char('/') + file)) << file.toStdString();
        // Needed for the second attempt, and also because the next case creates a trigger of the
        // same name.
        db->connection().execute(QStringLiteral("DROP TRIGGER refuse_sync_tombstones"));

        // Without the fault the same deletion goes through and is announced.
        listen();
        deletion();
        EXPECT_FALSE(announcedSoFar().isEmpty());
        // Holds for this case alone because the tombstones are cleared at the end of each round.
        EXPECT_FALSE(repo.loadTombstones().empty());
        if (!file.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(repo.imagesDirectory(b.id) + QLatin1Char('/') + file));
        // clearTombstones takes the ids to remove, so the lambda is called on the spot to collect
        // all of them.
        repo.clearTombstones([&] {
            std::vector<QString> ids;
            for (const SyncTombstone& t : repo.loadTombstones())
                ids.push_back(t.id);
            return ids;
        }());
        announced.clear();
    }
}

// An insert in the middle touches more rows than the new one. Putting a scene at 1 means that Zwei
// and Drei move from 1 and 2 to 2 and 3; if that happened before the refused insert, it has to be
// undone.
TEST_F(RepositoryTransactions, FailedSceneInsertLeavesTheOrderAsItWas)
{
    repo.insertSceneAt(book.id, 1, "Zwei", "");
    repo.insertSceneAt(book.id, 2, "Drei", "");
    // Pairs text with stored index, so a gap such as 0, 2, 3 is noticed even when the sequence of
    // the scenes is unchanged.
    const auto order = [&] {
        std::vector<std::pair<QString, qint64>> out;
        for (const Scene& s : repo.loadScenes(book.id))
            out.emplace_back(s.illustrationIdea, s.sortIndex);
        return out;
    };
    const auto before = order();
    // The fixture's book starts with one scene, and the two inserts above make three.
    ASSERT_EQ(before.size(), 3u);
    failInsertsInto(QStringLiteral("scenes"), QStringLiteral("voll"));
    listen();
    EXPECT_THROW(repo.insertSceneAt(book.id, 1, "Neu", ""), RepositoryException);
    EXPECT_EQ(order(), before);
    EXPECT_TRUE(announcedSoFar().isEmpty());
}

// Provokes four kinds of database failure and checks that each one gives the localised message for
// the user and keeps the technical cause in the detail.
TEST_F(RepositoryTransactions, DatabaseFailuresReachTheUserInGerman)
{
    struct FailureCase {
        const char* name;
        std::function<void()> operation;
        QString message;
        QString detailPart;
    };
    const AppLocalizations& texts = repositoryTexts();
    // Refuses updates of scenes only, so the other three cases are not affected by it.
    db->connection().execute(
        "CREATE TRIGGER refuse_scene_update BEFORE UPDATE ON scenes BEGIN SELECT RAISE(ABORT, 'Szene gesperrt'); END");
    // The order matters: the third case drops story_versions and the fourth creates it again in a
    // looser form. Swapped, the CREATE TABLE would meet the existing table. The operations run in
    // the loop below, not while the list is built.
    const std::vector<FailureCase> cases = {
        {"character of no book", [&] { repo.insertCharacter("no-such-book", {"Mia", "", true, "", "", ""}); },
         texts.repositoryWriteFailed(), "FOREIGN KEY"},
        {"refused update", [&] { repo.updateScene(scene); }, texts.repositoryWriteFailed(), "Szene gesperrt"},
        {"missing table",
         [&] {
             db->connection().execute("DROP TABLE story_versions");
             repo.loadStoryVersions(book.id);
         },
         texts.repositoryReadFailed(), "no such table"},
        {"damaged row",
         [&] {
             // A file written by another program: the text column lost its NOT NULL.
             db->connection().executeScript("CREATE TABLE story_versions (id TEXT, project_id TEXT, content TEXT, "
                                            "note TEXT, created_at INTEGER, updated_at INTEGER);");
             // Stores NULL as content, so the query itself succeeds and the failure comes from
             // mapping the row.
             db->connection().execute("INSERT INTO story_versions VALUES ('v1', ?, NULL, '', 0, NULL)", {book.id});
             repo.loadStoryVersions(book.id);
         },
         texts.repositoryDamagedRow(), "NULL"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.operation();
            ADD_FAILURE() << "no failure";
        } catch (const UserError& e) {
            // The message must match the localised text exactly, while the detail only has to
            // contain the given part, since the rest of its wording comes from elsewhere.
            EXPECT_EQ(e.userMessage(), c.message);
            EXPECT_TRUE(e.detail().contains(c.detailPart)) << e.detail().toStdString();
        }
    }
}
