// The image versions of the scenes: which one is current, stepping back,
// deleting with promotion of the newest remaining one, and the originals.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "utils/image_resample.h"
#include "utils/user_error.h"

#include <QFileInfo>

#include <QFuture>
#include <QHash>
#include <QString>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// Loads the versions of the scene and returns those that belong to the active set or to none, as
// versionInActiveSet decides. As a side effect the cached count for the scene is brought up to
// date.
QFuture<std::vector<ImageVersion>> BookSceneImagesController::sceneImageVersions(const QString& sceneId)
{
    // The continuation also uses the bare `this`. Holding the book is what keeps it usable until
    // the worker is done.
    auto self = m_book.shared_from_this();
    return m_executor.run([&repo = m_repository, sceneId] { return repo.loadImageVersions(sceneId); })
        .then(&m_book, [self, this, sceneId](std::vector<ImageVersion> all) {
            std::vector<ImageVersion> kept;
            for (ImageVersion& version : all)
                if (self->sets().versionInActiveSet(version.setId))
                    kept.push_back(std::move(version));
            // Counted after filtering, so the cached number is the one for the active set. That is
            // why a switch has to forget all counts.
            const int count = static_cast<int>(kept.size());
            // A count not read yet reads as none: learning that a scene has
            // no versions changes nothing shown, and a change notice would
            // have every view of the book built again right after opening.
            const bool differs = m_versionCounts.value(sceneId, 0) != count;
            // Stored before the signal, so a listener that asks for the count already gets the new
            // one.
            m_versionCounts.insert(sceneId, count);
            if (differs)
                emit self->changed(BookChange::Pictures);
            return kept;
        });
}

QFuture<void> BookSceneImagesController::activateImageVersion(const QString& sceneId, const ImageVersion& version)
{
    // The checks sit here and not in activateVersion, so each caller of that method has to make
    // its own.
    if (m_session.isLocked() || m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture();
    return activateVersion(sceneId, version);
}

// Makes a version the scene's picture. If it is not in the active set yet, it is moved there
// first, and the scene is written only after that has worked.
QFuture<void> BookSceneImagesController::activateVersion(const QString& sceneId, const ImageVersion& version)
{
    // Copied now, because the worker must not read the project row and the active set could change
    // before it runs.
    const std::optional<QString> activeSetId = m_session.rows().project.activeImageSetId;
    QFuture<bool> moved = QtFuture::makeReadyFuture(false);
    // Also true for a version without set, which joins the active set when chosen. Without an
    // active set no membership changes.
    if (activeSetId && version.setId != activeSetId) {
        // A scene has one current picture per set: the chosen one joins the
        // active set, the others of that set become pictures without set.
        moved = m_executor.run([&repo = m_repository, sceneId, versionId = version.id, setId = *activeSetId] {
            // Example with A active: v1 is in A, v2 in B, and v2 is chosen. v1 loses its set and
            // v2 moves to A. If v1 stayed in A and were newer, the next switch to A would bring it
            // back instead of the chosen one.
            for (const ImageVersion& other : repo.loadImageVersions(sceneId))
                if (other.id != versionId && other.setId == setId)
                    repo.setImageVersionSet(other.id, std::nullopt);
            repo.setImageVersionSet(versionId, setId);
            return true;
        });
    }
    auto self = m_book.shared_from_this();
    return moved
        .then(&m_book,
              [self, sceneId, version](bool membershipMoved) {
                  self->evict(version.fileName);
                  // Moved before writeScene, and only when the membership really changed.
                  if (membershipMoved)
                      ++self->m_imageEpoch;
                  return self->writeScene(sceneId, [name = version.fileName, id = version.id](Scene& s) {
                      s.imageFile = name;
                      s.activeImageVersionId = id;
                  });
              })
        .unwrap();
}

// Steps back to the version stored just before the current one. The future yields false when there
// was nothing to step back to and true once the older version has been written.
QFuture<bool> BookSceneImagesController::undoSceneImage(const QString& sceneId)
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (m_session.isLocked() || !scene || !scene->imageFile)
        return QtFuture::makeReadyFuture(false);
    auto self = m_book.shared_from_this();
    return m_executor.run([&repo = m_repository, sceneId] { return repo.loadImageVersions(sceneId); })
        .then(&m_book,
              [self, this, sceneId](const std::vector<ImageVersion>& versions) {
                  // Looked up again, since the scene may have been locked, removed or cleared
                  // while the versions were loading.
                  const std::optional<Scene> now = self->sceneById(sceneId);
                  if (self->m_session->isLocked() || !now || !now->imageFile)
                      return QtFuture::makeReadyFuture(false);
                  // The current version is found by the file the scene shows, not by its stored
                  // version id.
                  const auto current = std::find_if(versions.begin(), versions.end(), [&](const ImageVersion& v) {
                      return v.fileName == *now->imageFile;
                  });
                  // Either the shown file is not among the versions, or it is the oldest. The
                  // second check also keeps the step below from going before the start of the
                  // list.
                  if (current == versions.end() || current == versions.begin())
                      return QtFuture::makeReadyFuture(false);
                  // Versions are oldest first, so with v1, v2, v3 and v3 shown this activates v2.
                  // The list is not filtered by set; activateVersion moves a version of another
                  // set into the active one.
                  return activateVersion(sceneId, *(current - 1)).then([] { return true; });
              })
        .unwrap();
}

// Takes the picture off the scene without deleting any version, so it can be activated again
// later.
QFuture<void> BookSceneImagesController::clearSceneImage(const QString& sceneId)
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (m_session.isLocked() || !scene || !scene->imageFile)
        return QtFuture::makeReadyFuture();
    // The epoch moves before the notification the write sends.
    ++m_book.m_imageEpoch;
    return m_session.writeScene(sceneId, [](Scene& s) {
        s.imageFile.reset();
        s.activeImageVersionId.reset();
    });
}

// Deletes one version. If it was the scene's picture, the newest remaining one takes its place;
// otherwise the scene is not written and only a change notice goes out.
QFuture<void> BookSceneImagesController::deleteImageVersion(const QString& sceneId, const ImageVersion& version)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    // Decided before the deletion from the scene as it is now. An absent scene or one without
    // picture gives false.
    const bool wasCurrent = scene && scene->imageFile == version.fileName;
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, sceneId, version] {
            // The repository refuses to delete a stored name that is not a plain file name.
            repo.deleteImageVersion(bookId, version);
            // Read after the deletion in the same task, so the list no longer holds the deleted
            // version.
            return repo.loadImageVersions(sceneId);
        })
        .then(&m_book,
              [self, this, sceneId, version, wasCurrent](const std::vector<ImageVersion>& remaining) {
                  self->evict(version.fileName);
                  m_versionCounts.insert(sceneId, static_cast<int>(remaining.size()));
                  // No scene write follows in this case, so the change has to be announced here.
                  if (!wasCurrent || self->indexOfScene(sceneId) < 0) {
                      emit self->changed(BookChange::Pictures | BookChange::Scenes);
                      return QtFuture::makeReadyFuture();
                  }
                  std::optional<ImageVersion> newest;
                  // The list is oldest first, so the last entry is the newest. With nothing left,
                  // file and version id are both cleared below.
                  if (!remaining.empty())
                      newest = remaining.back();
                  return self->writeScene(sceneId, [newest](Scene& s) {
                      s.imageFile = newest ? std::optional(newest->fileName) : std::nullopt;
                      s.activeImageVersionId = newest ? std::optional(newest->id) : std::nullopt;
                  });
              })
        .unwrap();
}

// Returns quietly for a usable picture and throws a UserError for every other outcome. On the
// executor the exception travels through the future to the caller.
void bookeditor::refuseUnusablePicture(const QString& path)
{
    using imageresample::PictureCheck;
    const PictureCheck check = imageresample::checkPictureFile(path);
    const QString name = QFileInfo(path).fileName();
    switch (check.outcome) {
    case PictureCheck::Outcome::usable:
        return;
    case PictureCheck::Outcome::tooLarge:
        // The pixel limit is shown in whole millions; the division drops any remainder.
        throw UserError(repositoryTexts().bookEditorPictureTooLarge()
                            .arg(name)
                            .arg(check.width)
                            .arg(check.height)
                            .arg(imageresample::kMaxPictureSide)
                            .arg(imageresample::kMaxPicturePixels / 1'000'000),
                        path);
    case PictureCheck::Outcome::unreadable:
        break;
    }
    throw UserError(
        repositoryTexts().bookEditorPictureUnreadable()
            .arg(name),
        path);
}

// Imports a file as a new version and makes it current. Book id and active set are read here,
// before the work moves to the executor.
QFuture<void> BookSceneImagesController::setSceneImageFromFile(const QString& sceneId, const QString& path)
{
    if (m_session.isLocked() || m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture();
    return takeNewVersion(sceneId, m_executor.run([&repo = m_repository, bookId = m_session.rows().project.id, sceneId,
                                                   path, setId = m_session.rows().project.activeImageSetId] {
        // Checked before the repository is asked to add anything, so a refused file leaves no
        // version behind.
        bookeditor::refuseUnusablePicture(path);
        ImageVersion version = repo.addImageVersionFromFile(bookId, sceneId, path, QStringLiteral("import"));
        // This way of adding takes no set, so the set id is written in a second step and repeated
        // on the returned copy.
        if (setId) {
            repo.setImageVersionSet(version.id, setId);
            version.setId = setId;
        }
        return version;
    }));
}

QFuture<void> BookSceneImagesController::setSceneImageFromBytes(const QString& sceneId, const QByteArray& bytes,
                                                                const QString& source)
{
    if (m_session.isLocked() || m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture();
    ImageVersionOptions options;
    // Here the set goes along with the options, so no second write is needed as in the file
    // import.
    options.setId = m_session.rows().project.activeImageSetId;
    return takeNewVersion(
        sceneId, m_executor.run([&repo = m_repository, bookId = m_session.rows().project.id, sceneId, bytes, source,
                                 options] { return repo.addImageVersion(bookId, sceneId, bytes, source, options); }));
}

// Raises only a count that is already known. An unknown one stays unknown, because starting it at
// 1 would hide the versions that exist already.
void BookSceneImagesController::versionAdded(const QString& sceneId)
{
    if (const auto known = m_versionCounts.find(sceneId); known != m_versionCounts.end())
        ++*known;
}

bool BookSceneImagesController::hasAnyOriginal() const
{
    return std::any_of(m_scenes.begin(), m_scenes.end(),
                       [](const Scene& s) { return s.originalImageVersionId.has_value(); });
}

// Last step shared by both ways of adding a picture. It makes the new version current once it is
// stored. If adding failed, the continuation is skipped, the scene keeps its picture and the error
// reaches the caller.
QFuture<void> BookSceneImagesController::takeNewVersion(const QString& sceneId, QFuture<ImageVersion> added)
{
    auto self = m_book.shared_from_this();
    return added
        .then(&m_book,
              [self, this, sceneId](const ImageVersion& version) {
                  self->evict(version.fileName);
                  // Counted before the scene write, whose notification may lead views to ask for
                  // the number.
                  versionAdded(sceneId);
                  return self->writeScene(sceneId, [name = version.fileName, id = version.id](Scene& s) {
                      s.imageFile = name;
                      s.activeImageVersionId = id;
                  });
              })
        .unwrap();
}

// An empty version removes the template mark. Only the id is stored on the scene, not the file.
QFuture<void> BookSceneImagesController::setSceneContentTemplate(const QString& sceneId,
                                                                 const std::optional<ImageVersion>& version)
{
    const std::optional<QString> id = version ? std::optional(version->id) : std::nullopt;
    return m_book.writeSetting(sceneId, nullptr, [id](Scene& s) { s.contentTemplateVersionId = id; });
}

// Marks a version as the scene's original, or removes the mark when none is given. Which picture
// is shown does not change.
QFuture<void> BookSceneImagesController::setSceneOriginal(const QString& sceneId,
                                                          const std::optional<ImageVersion>& version)
{
    if (m_session.isLocked() || m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture();
    // The looked-up file belongs to the old mark; the next lookup finds the new one.
    m_originalFiles.remove(sceneId);
    const std::optional<QString> id = version ? std::optional(version->id) : std::nullopt;
    return m_book.writeSetting(sceneId, nullptr, [id](Scene& s) { s.originalImageVersionId = id; });
}

// Fills the cache of original file names for scenes that have a mark but no entry yet, and drops
// entries of scenes without mark. Calling it again looks up only what is still missing.
QFuture<void> BookSceneImagesController::loadSceneOriginals()
{
    std::vector<std::pair<QString, QString>> wanted; // scene id, original version id
    for (const Scene& scene : m_session.rows().scenes) {
        if (!scene.originalImageVersionId)
            m_originalFiles.remove(scene.id);
        else if (!m_originalFiles.contains(scene.id))
            wanted.emplace_back(scene.id, *scene.originalImageVersionId);
    }
    // Everything is known already, so no task is queued.
    if (wanted.empty())
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, wanted] {
            QHash<QString, std::pair<QString, QString>> found; // scene id -> version id, file name
            for (const auto& [sceneId, versionId] : wanted)
                for (const ImageVersion& version : repo.loadImageVersions(sceneId))
                    if (version.id == versionId)
                        found.insert(sceneId, {versionId, version.fileName});
            return found;
        })
        .then(&m_book, [self, this](const QHash<QString, std::pair<QString, QString>>& found) {
            for (auto it = found.begin(); it != found.end(); ++it) {
                // Only while the scene still marks that version.
                const std::optional<Scene> scene = self->sceneById(it.key());
                // The version id travels with the file name for this check. If the mark moved from
                // v1 to v2 during the lookup, the file of v1 is dropped and not cached under the
                // new mark.
                if (scene && scene->originalImageVersionId == it->first)
                    m_originalFiles.insert(it.key(), it->second);
            }
        });
}
