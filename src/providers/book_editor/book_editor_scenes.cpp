// The scene list: inserting, duplicating, deleting, restoring, moving,
// hiding and marking reviewed.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_rules.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include "data/repository_executor.h"
#include "data/safe_paths.h"
#include "utils/storage_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

/// Imports a picture file as the scene's first image version ("import") and
/// makes it the scene's image; worker side.
Scene importSceneImage(ProjectRepository& repo, const QString& bookId, Scene scene, const QString& path)
{
    // The version row must exist first, since both fields copied here come from it. They are set
    // together so that the scene's file name and active version id name the same picture, and
    // updateScene then stores the row.
    const ImageVersion version = repo.addImageVersionFromFile(bookId, scene.id, path, QStringLiteral("import"));
    scene.imageFile = version.fileName;
    scene.activeImageVersionId = version.id;
    return repo.updateScene(scene);
}

} // namespace

// Runs a change to the scene rows on the executor and reloads the scenes in the same job. The
// continuation, in the book's thread, takes over the fresh list, emits the change and hands on the
// result of the work. If the job ends in an exception, the continuation is skipped and the scenes
// in memory stay as they were.
template <class R, class F> QFuture<R> BookSceneListController::structuralChange(F work)
{
    // Held by the continuation, so the book outlives the pending job.
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, work = std::move(work)]() mutable {
            // The work comes before loadScenes, so the list returned with its result already shows
            // the change.
            R result = work(repo, bookId);
            return std::pair<R, std::vector<Scene>>(std::move(result), repo.loadScenes(bookId));
        })
        .then(&m_book, [self](std::pair<R, std::vector<Scene>> done) {
            self->takeReloadedScenes(std::move(done.second));
            emit self->changed(BookChange::Scenes);
            return std::move(done.first);
        });
}

QFuture<QString> BookSceneListController::insertEmptySceneAt(int position)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture(QString());
    // Measured against the scenes in memory now, before the job is queued.
    const int at = bookrules::clampPosition(position, static_cast<int>(m_session.rows().scenes.size()));
    return structuralChange<QString>([at](ProjectRepository& repo, const QString& bookId) {
        return repo.insertSceneAt(bookId, at, QString(), QString()).id;
    });
}

// Copies a scene to the place right after it, with its links and its picture. For a locked book or
// an unknown id the future holds the id passed in, where insertEmptySceneAt gives an empty string.
QFuture<QString> BookSceneListController::duplicateScene(const QString& id)
{
    const int index = m_session.indexOfScene(id);
    if (m_session.isLocked() || index < 0)
        return QtFuture::makeReadyFuture(id);
    // A copy, because the worker needs the values later and a reload may replace the rows
    // meanwhile.
    const Scene source = m_session.rows().scenes[index];
    SceneInsertOptions options;
    options.title = bookrules::copyTitle(source.title);
    options.layout = source.layout;
    options.pageMode = source.pageMode;
    options.textAlign = source.textAlign;
    options.containsText = source.containsText;
    options.textContent = source.textContent;
    std::vector<std::pair<QString, QString>> links;
    // Link keys have the form kind:refId. A key that cannot be split is skipped.
    for (const QString& key : m_session.rows().sceneRefs.value(id))
        if (auto link = bookrules::splitLinkKey(key))
            links.push_back(*link);
    const std::optional<QString> image = m_book.sceneImage(source);

    auto self = m_book.shared_from_this();
    return structuralChange<QString>(
               [at = index + 1, source, options, links, image](ProjectRepository& repo, const QString& bookId) {
                   // The insert comes first because the links and the image version are stored
                   // under the new scene's id. A source at index 2 gives at = 3.
                   Scene copy = repo.insertSceneAt(bookId, at, source.illustrationIdea, source.sceneText, options);
                   for (const auto& [kind, refId] : links)
                       repo.addSceneRef(bookId, copy.id, kind, refId);
                   // The copy gets its own file, never the source's.
                   if (image)
                       importSceneImage(repo, bookId, copy, *image);
                   return copy.id;
               })
        .then(&m_book, [self, links](QString copyId) {
            // structuralChange reloads the scenes but not the links, so the new ones are added to
            // the map in memory by hand. The test keeps operator[] from creating an empty entry
            // for a scene without links.
            if (!links.empty()) {
                QSet<QString>& refs = self->m_sceneRefs[copyId];
                for (const auto& [kind, refId] : links)
                    refs.insert(kind + QLatin1Char(':') + refId);
            }
            // The scenes are already reloaded at this point, so the row carries the file name the
            // worker stored.
            if (self->sceneById(copyId) && self->sceneById(copyId)->imageFile)
                self->evict(*self->sceneById(copyId)->imageFile);
            return copyId;
        });
}

QFuture<void> BookSceneListController::deleteScene(const QString& id)
{
    return deleteScenes({id});
}

QFuture<void> BookSceneListController::deleteScenes(const QStringList& ids)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // Unknown ids and repeats are dropped and the order is kept: a, a, x with x unknown becomes a.
    QStringList known;
    for (const QString& id : ids)
        if (m_session.indexOfScene(id) >= 0 && !known.contains(id))
            known.append(id);
    if (known.isEmpty())
        return QtFuture::makeReadyFuture();

    // The repository removes a deleted scene's files; a copy of its current
    // picture is kept aside so that undoing the deletion can bring it back.
    std::vector<std::pair<QString, QString>> keepAside;
    // In the application's cache, not the system's temporary folder: a copy
    // left by a crash is found and removed at the next start.
    if (!m_keptImages)
        m_keptImages.emplace(StoragePaths::undoCopiesFolderTemplate());
    // Without a usable folder the deletion still goes ahead, just with nothing kept aside.
    if (m_keptImages->isValid()) {
        // The copy is named after scene id and file name, so scene s1 with p.png becomes s1_p.png.
        // restoreScene builds the same name to find it, so the two must change together.
        for (const QString& id : known)
            if (const std::optional<QString> image =
                    m_book.sceneImage(m_session.rows().scenes[m_session.indexOfScene(id)]))
                keepAside.emplace_back(*image, m_keptImages->filePath(id + QLatin1Char('_') +
                                                                      QFileInfo(*image).fileName()));
    }
    auto self = m_book.shared_from_this();
    return structuralChange<int>([known, keepAside](ProjectRepository& repo, const QString& bookId) {
               // Copying has to finish before the loop below deletes the scenes and their files.
               // QFile::copy does not overwrite, so a copy left by an earlier deletion of the same
               // scene is removed first.
               for (const auto& [from, to] : keepAside) {
                   QFile::remove(to);
                   QFile::copy(from, to);
               }
               for (const QString& id : known)
                   repo.deleteScene(bookeditor::storedScene(repo, bookId, id));
               // The count is ignored by the continuation. A value is needed because
               // structuralChange puts the result into a std::pair, which cannot hold void.
               return static_cast<int>(known.size());
           })
        .then(&m_book, [self, known](int) {
            // The repository removed their links with the rows.
            for (const QString& id : known)
                self->m_sceneRefs.remove(id);
        });
}

// Brings a scene back by inserting a new row built from the caller's saved Scene, as the old row
// is gone.
QFuture<void> BookSceneListController::restoreScene(const Scene& scene, int position)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    const int at = bookrules::clampPosition(position, static_cast<int>(m_session.rows().scenes.size()));
    SceneInsertOptions options;
    options.title = scene.title;
    options.layout = scene.layout;
    options.pageMode = scene.pageMode;
    options.textAlign = scene.textAlign;
    options.lastImagePrompt = scene.lastImagePrompt;
    // The deleted scene's files are gone; its kept-aside picture comes back as
    // a new version, so the restored scene never names a missing file.
    std::optional<QString> kept;
    // The name becomes part of a path, so it must be a plain segment. With no kept copy the scene
    // returns without a picture.
    if (m_keptImages && scene.imageFile && safepaths::isPlainSegment(*scene.imageFile)) {
        const QString path = m_keptImages->filePath(scene.id + QLatin1Char('_') + *scene.imageFile);
        if (QFileInfo::exists(path))
            kept = path;
    }
    return structuralChange<int>([scene, options, at, kept](ProjectRepository& repo, const QString& bookId) {
        Scene restored = repo.insertSceneAt(bookId, at, scene.illustrationIdea, scene.sceneText, options);
        if (kept)
            importSceneImage(repo, bookId, restored, *kept);
        // A filler value for structuralChange; the empty continuation turns the future into
        // QFuture<void>.
        return 0;
    }).then([](int) {});
}

// Changes the list in memory first and stores the order afterwards. Unlike the other moves of rows
// it does not go through structuralChange, so nothing is reloaded.
QFuture<void> BookSceneListController::reorderScenes(int from, int to)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    QStringList ids;
    for (const Scene& scene : m_session.rows().scenes)
        ids.append(scene.id);
    const std::optional<QStringList> order = bookrules::movedOrder(ids, from, to);
    if (!order)
        return QtFuture::makeReadyFuture();
    std::vector<Scene> reordered;
    reordered.reserve(m_session.rows().scenes.size());
    // indexOfScene searches the present rows, so these are replaced only after the loop. Moving A
    // behind C in A, B, C gives B, C, A with sortIndex 0, 1, 2.
    for (int i = 0; i < order->size(); ++i) {
        reordered.push_back(m_session.rows().scenes[m_session.indexOfScene(order->at(i))]);
        // Later whole-row writes keep the new order.
        reordered.back().sortIndex = i;
    }
    m_session.rows().scenes = std::move(reordered);
    // The list shows the new order before it is stored.
    m_session.notify(BookChange::Scenes);
    std::vector<QString> stored(order->begin(), order->end());
    return m_executor.run(
        [&repo = m_repository, bookId = m_session.rows().project.id, stored] { repo.reorderScenes(bookId, stored); });
}

QFuture<void> BookSceneListController::setSceneHidden(const QString& id, bool hidden)
{
    return setScenesHidden({id}, hidden);
}

// Collects a change for scenes whose flag really differs and passes them on together. When all ids
// are unknown or already in the wanted state, nothing is written.
QFuture<void> BookSceneListController::setScenesHidden(const QStringList& ids, bool hidden)
{
    std::vector<std::pair<QString, BookSession::SceneChange>> changes;
    for (const QString& id : ids)
        if (const auto scene = m_book.sceneById(id); scene && scene->hidden != hidden)
            changes.emplace_back(id, [hidden](Scene& s) { s.hidden = hidden; });
    if (changes.empty())
        return QtFuture::makeReadyFuture();
    return m_session.writeScenes(changes, false);
}

QFuture<void> BookSceneListController::setSceneReviewed(const QString& id, bool reviewed)
{
    return setScenesReviewed({id}, reviewed);
}

// Works as setScenesHidden does, on the reviewed flag: ids already in the wanted state add no
// change, and an empty list ends without a write.
QFuture<void> BookSceneListController::setScenesReviewed(const QStringList& ids, bool reviewed)
{
    std::vector<std::pair<QString, BookSession::SceneChange>> changes;
    for (const QString& id : ids)
        if (const auto scene = m_book.sceneById(id); scene && scene->reviewed != reviewed)
            changes.emplace_back(id, [reviewed](Scene& s) { s.reviewed = reviewed; });
    if (changes.empty())
        return QtFuture::makeReadyFuture();
    return m_session.writeScenes(changes, false);
}
