// The scenes, the story versions and the scene text versions.

#include "data/drift_project_repository.h"

#include "data/repository_exception.h"
#include "data/repository_texts.h"
#include "data/schema/record_ops.h"
#include "data/sql/sqlite_connection.h"

#include <QSet>

namespace {

const QString kSceneRows = QStringLiteral("scenes");
const QString kSceneBooks = QStringLiteral("projects");
const QString kSceneTombstones = QStringLiteral("sync_tombstones");

} // namespace

// ---------------------------------------------------------------- scenes

std::vector<Scene> DriftSceneStore::loadScenes(const QString& bookId)
{
    return read([&](SqliteConnection& c) {
        // insertNewScene counts its position in this same order, so an index into this list can be
        // handed to it directly.
        return records::select(c, m_db.scenes(), QStringLiteral("WHERE project_id = ? ORDER BY sort_index ASC"),
                               {bookId});
    });
}

Scene DriftSceneStore::insertNewScene(const Scene& scene)
{
    // Changed inside the transaction and returned, so the caller gets the sort index that was
    // really stored, which may differ from the position it asked for.
    Scene placed = scene;
    // The shift and the insert stand or fall together: a failed insert leaves no gap.
    write({kSceneRows, kSceneBooks}, [&](SqliteConnection& c) {
        // The index is a position in the book's order. Stored sort indices can
        // have gaps (a deleted scene leaves one), so the new scene goes right
        // after the scene now in front of that position (or the last one).
        qint64 sortIndex = 0;
        // With stored indices 0, 1, 3 and position 2, OFFSET 1 finds index 1; the new scene gets 2
        // and the last one moves from 3 to 4. Position 3 finds index 3 and gives 4, with nothing
        // to shift. Position 0 or below skips the search and keeps 0.
        if (scene.sortIndex > 0) {
            std::optional<qint64> before;
            c.query(QStringLiteral("SELECT sort_index FROM scenes WHERE project_id = ? ORDER BY sort_index "
                                   "LIMIT 1 OFFSET ?"),
                    {scene.projectId, scene.sortIndex - 1}, [&](const SqlRow& row) { before = row.integer(0); });
            // The position lies past the end. With indices 0, 1, 3 and position 9, MAX gives 3 and
            // the scene is appended as 4. In an empty book MAX is NULL, before stays unset and the
            // index becomes 0.
            if (!before)
                c.query(QStringLiteral("SELECT MAX(sort_index) FROM scenes WHERE project_id = ?"), {scene.projectId},
                        [&](const SqlRow& row) {
                            if (!row.isNull(0))
                                before = row.integer(0);
                        });
            sortIndex = before ? *before + 1 : 0;
        }
        placed.sortIndex = sortIndex;
        // Makes room before the insert, so the new scene has its index to itself. The whole tail
        // moves by one, which keeps its order and its gaps.
        c.execute(QStringLiteral("UPDATE scenes SET sort_index = sort_index + 1 WHERE project_id = ? AND sort_index >= ?"),
                  {placed.projectId, placed.sortIndex});
        records::insert(c, placed);
        touchProject(c, placed.projectId);
    });
    return placed;
}

Scene DriftSceneStore::insertSceneAt(const QString& bookId, qint64 index, const QString& illustrationIdea,
                                     const QString& sceneText, const SceneInsertOptions& options)
{
    const DateTime time = now();
    Scene s = Scene::withDefaults();
    s.id = newId();
    s.projectId = bookId;
    // This is a position in the book, not yet a stored index; insertNewScene replaces it with the
    // real one.
    s.sortIndex = index;
    s.title = options.title;
    s.sceneText = sceneText;
    s.illustrationIdea = illustrationIdea;
    s.imageFile = options.imageFile;
    s.lastImagePrompt = options.lastImagePrompt;
    s.layout = options.layout;
    s.pageMode = options.pageMode;
    s.pageType = QStringLiteral("normal");
    s.textAlign = options.textAlign;
    s.containsText = options.containsText;
    s.textContent = options.textContent;
    // One time value serves both stamps, so a new scene starts with equal created and updated
    // times.
    s.createdAt = time;
    s.updatedAt = time;
    return insertNewScene(s);
}

Scene DriftSceneStore::insertScene(const QString& bookId, qint64 index, const SceneDraft& draft)
{
    // The draft's title is kept: a titled scene from the wizard or the story
    // analysis must not lose its title on the way into the book.
    SceneInsertOptions options;
    options.title = draft.title;
    // The illustration idea comes before the scene text. Both are plain strings, so swapping them
    // would still compile and store each in the other's column.
    return insertSceneAt(bookId, index, draft.illustrationIdea, draft.text, options);
}

Scene DriftSceneStore::updateScene(const Scene& scene)
{
    Scene copy = scene;
    copy.updatedAt = now();
    write({kSceneRows, kSceneBooks}, [&](SqliteConnection& c) {
        // A false result means the row is gone, for example deleted while the caller still held
        // the scene. The throw comes before touchProject, so a failed update does not stamp the
        // book as changed.
        if (!records::replace(c, copy))
            throw VanishedRowException(kSceneRows, scene.id, repositoryTexts().repositorySceneVanished());
        touchProject(c, scene.projectId);
    });
    return copy;
}

void DriftSceneStore::deleteScene(const Scene& scene)
{
    // The changed tables go beyond scenes, because rows that belong to the scene are affected by
    // its deletion as well. The versions found are handed out of the transaction, since their
    // files are removed only after it.
    const auto versions = write({kSceneRows, QStringLiteral("image_versions"), QStringLiteral("scene_refs"),
                                 QStringLiteral("scene_text_versions"), kSceneTombstones, kSceneBooks},
                                [&](SqliteConnection& c) {
                                    // Must be read before the DELETE: once the scene is gone, its
                                    // version rows can no longer be relied on to supply the file
                                    // names.
                                    auto found = records::select(c, m_db.imageVersions(),
                                                                 QStringLiteral("WHERE scene_id = ? ORDER BY created_at ASC"),
                                                                 {scene.id});
                                    c.execute(QStringLiteral("DELETE FROM scenes WHERE id = ?"), {scene.id});
                                    recordTombstone(c, kSceneRows, scene.id, scene.projectId);
                                    touchProject(c, scene.projectId);
                                    return found;
                                });
    // Starts with the scene's own picture, which may be none or may repeat the file name of one of
    // the versions.
    std::vector<std::optional<QString>> files{scene.imageFile};
    for (const ImageVersion& v : versions)
        files.emplace_back(v.fileName);
    deleteFiles(scene.projectId, files);
}

void DriftSceneStore::reorderScenes(const QString& bookId, const std::vector<QString>& ids)
{
    write({kSceneRows, kSceneBooks}, [&](SqliteConnection& c) {
        // The place in the list becomes the sort index: c, a, b are stored as 0, 1, 2, which also
        // closes gaps. Scenes left out keep their old index and could share one with a listed
        // scene, so callers pass the book's full order.
        for (size_t i = 0; i < ids.size(); ++i) {
            ScenesCompanion change;
            change.sortIndex = qint64(i);
            change.updatedAt = now();
            records::update(c, change, QStringLiteral("id = ?"), {ids[i]});
        }
        touchProject(c, bookId);
    });
}

// ---------------------------------------------------------------- text versions

StoryVersion DriftSceneStore::addStoryVersion(const QString& bookId, const QString& text)
{
    const DateTime time = now();
    const StoryVersion v{newId(), bookId, text, QString(), time, time};
    write({QStringLiteral("story_versions")}, [&](SqliteConnection& c) { records::insert(c, v); });
    return v;
}

std::vector<StoryVersion> DriftSceneStore::loadStoryVersions(const QString& bookId)
{
    return read([&](SqliteConnection& c) {
        // Newest first, unlike the image versions. Versions with the same time are ordered by
        // rowid, so the one inserted last comes first.
        return records::select(c, m_db.storyVersions(),
                               QStringLiteral("WHERE project_id = ? ORDER BY created_at DESC, rowid DESC"), {bookId});
    });
}

void DriftSceneStore::deleteStoryVersion(const QString& bookId, const QString& versionId)
{
    // Delete and tombstone belong to one transaction, so the deletion is recorded exactly when the
    // row goes.
    write({QStringLiteral("story_versions"), kSceneTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM story_versions WHERE id = ?"), {versionId});
        recordTombstone(c, QStringLiteral("story_versions"), versionId, bookId);
    });
}

SceneTextVersion DriftSceneStore::addSceneTextVersion(const QString& sceneId, const QString& bookId,
                                                      const QString& field, const QString& content,
                                                      const QString& note)
{
    // The scene id and the book id are stored side by side in the row, so they are checked against
    // each other before anything is written.
    requireSceneOfBook(sceneId, bookId);
    const DateTime time = now();
    const SceneTextVersion v{newId(), sceneId, bookId, field, content, note, time, time};
    // Insert and trimming form one unit. The load and the delete inside open their own read() and
    // write(), so this code depends on both being usable within a write() that is already running.
    write({QStringLiteral("scene_text_versions"), kSceneTombstones}, [&](SqliteConnection& c) {
        records::insert(c, v);
        // Versions of one second share their time; the insertion order decides
        // among them, so the version just written is never the one dropped.
        const auto all = loadSceneTextVersions(sceneId, field);
        // The list is newest first, so everything from index sceneTextVersionCap on is the oldest
        // part. With a cap of N and N + 1 rows, just index N is deleted. The cap holds for each
        // scene and field separately, and below it the loop does not run.
        for (size_t i = sceneTextVersionCap; i < all.size(); ++i)
            deleteSceneTextVersion(bookId, all[i].id);
    });
    return v;
}

std::vector<SceneTextVersion> DriftSceneStore::loadSceneTextVersions(const QString& sceneId,
                                                                     const QString& field)
{
    return read([&](SqliteConnection& c) {
        // addSceneTextVersion relies on this order when it trims. Sorting the other way would make
        // it delete the newest versions, including the one just written.
        return records::select(c, m_db.sceneTextVersions(),
                               QStringLiteral("WHERE scene_id = ? AND field = ? ORDER BY created_at DESC, rowid DESC"),
                               {sceneId, field});
    });
}

void DriftSceneStore::deleteSceneTextVersion(const QString& bookId, const QString& versionId)
{
    // Also runs for each version dropped by the cap, so trimmed versions leave tombstones just
    // like those deleted directly.
    write({QStringLiteral("scene_text_versions"), kSceneTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM scene_text_versions WHERE id = ?"), {versionId});
        recordTombstone(c, QStringLiteral("scene_text_versions"), versionId, bookId);
    });
}
