// The image versions of the scenes: which one is current, stepping back,
// deleting with promotion of the newest remaining one, and the originals.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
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

QFuture<std::vector<ImageVersion>> BookEditorProvider::sceneImageVersions(const QString& sceneId)
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, sceneId] { return repo.loadImageVersions(sceneId); })
        .then(this, [self, sceneId](std::vector<ImageVersion> all) {
            std::vector<ImageVersion> kept;
            for (ImageVersion& version : all)
                if (self->versionInActiveSet(version.setId))
                    kept.push_back(std::move(version));
            const int count = static_cast<int>(kept.size());
            const auto cached = self->m_versionCounts.constFind(sceneId);
            const bool differs = cached == self->m_versionCounts.constEnd() || *cached != count;
            self->m_versionCounts.insert(sceneId, count);
            if (differs)
                emit self->changed(BookChange::Pictures);
            return kept;
        });
}

QFuture<void> BookEditorProvider::activateImageVersion(const QString& sceneId, const ImageVersion& version)
{
    if (isLocked() || indexOfScene(sceneId) < 0)
        return readyVoid();
    return activateVersion(sceneId, version);
}

QFuture<void> BookEditorProvider::activateVersion(const QString& sceneId, const ImageVersion& version)
{
    const std::optional<QString> activeSetId = m_project.activeImageSetId;
    QFuture<bool> moved = QtFuture::makeReadyFuture(false);
    if (activeSetId && version.setId != activeSetId) {
        // A scene has one current picture per set: the chosen one joins the
        // active set, the others of that set become pictures without set.
        moved = m_executor.run([&repo = m_repository, sceneId, versionId = version.id, setId = *activeSetId] {
            for (const ImageVersion& other : repo.loadImageVersions(sceneId))
                if (other.id != versionId && other.setId == setId)
                    repo.setImageVersionSet(other.id, std::nullopt);
            repo.setImageVersionSet(versionId, setId);
            return true;
        });
    }
    auto self = shared_from_this();
    return moved
        .then(this,
              [self, sceneId, version](bool membershipMoved) {
                  self->evict(version.fileName);
                  if (membershipMoved)
                      ++self->m_imageEpoch;
                  return self->writeScene(sceneId, [name = version.fileName, id = version.id](Scene& s) {
                      s.imageFile = name;
                      s.activeImageVersionId = id;
                  });
              })
        .unwrap();
}

QFuture<bool> BookEditorProvider::undoSceneImage(const QString& sceneId)
{
    const std::optional<Scene> scene = sceneById(sceneId);
    if (isLocked() || !scene || !scene->imageFile)
        return QtFuture::makeReadyFuture(false);
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, sceneId] { return repo.loadImageVersions(sceneId); })
        .then(this,
              [self, sceneId](const std::vector<ImageVersion>& versions) {
                  const std::optional<Scene> now = self->sceneById(sceneId);
                  if (self->isLocked() || !now || !now->imageFile)
                      return QtFuture::makeReadyFuture(false);
                  const auto current = std::find_if(versions.begin(), versions.end(), [&](const ImageVersion& v) {
                      return v.fileName == *now->imageFile;
                  });
                  if (current == versions.end() || current == versions.begin())
                      return QtFuture::makeReadyFuture(false);
                  return self->activateVersion(sceneId, *(current - 1)).then([] { return true; });
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::clearSceneImage(const QString& sceneId)
{
    const std::optional<Scene> scene = sceneById(sceneId);
    if (isLocked() || !scene || !scene->imageFile)
        return readyVoid();
    // The epoch moves before the notification the write sends.
    ++m_imageEpoch;
    return writeScene(sceneId, [](Scene& s) {
        s.imageFile.reset();
        s.activeImageVersionId.reset();
    });
}

QFuture<void> BookEditorProvider::deleteImageVersion(const QString& sceneId, const ImageVersion& version)
{
    if (isLocked())
        return readyVoid();
    const std::optional<Scene> scene = sceneById(sceneId);
    const bool wasCurrent = scene && scene->imageFile == version.fileName;
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, sceneId, version] {
            // The repository refuses to delete a stored name that is not a plain file name.
            repo.deleteImageVersion(bookId, version);
            return repo.loadImageVersions(sceneId);
        })
        .then(this,
              [self, sceneId, version, wasCurrent](const std::vector<ImageVersion>& remaining) {
                  self->evict(version.fileName);
                  self->m_versionCounts.insert(sceneId, static_cast<int>(remaining.size()));
                  if (!wasCurrent || self->indexOfScene(sceneId) < 0) {
                      emit self->changed(BookChange::Pictures | BookChange::Scenes);
                      return readyVoid();
                  }
                  std::optional<ImageVersion> newest;
                  if (!remaining.empty())
                      newest = remaining.back();
                  return self->writeScene(sceneId, [newest](Scene& s) {
                      s.imageFile = newest ? std::optional(newest->fileName) : std::nullopt;
                      s.activeImageVersionId = newest ? std::optional(newest->id) : std::nullopt;
                  });
              })
        .unwrap();
}

void bookeditor::refuseUnusablePicture(const QString& path)
{
    using imageresample::PictureCheck;
    const PictureCheck check = imageresample::checkPictureFile(path);
    const QString name = QFileInfo(path).fileName();
    switch (check.outcome) {
    case PictureCheck::Outcome::usable:
        return;
    case PictureCheck::Outcome::tooLarge:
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

QFuture<void> BookEditorProvider::setSceneImageFromFile(const QString& sceneId, const QString& path)
{
    if (isLocked() || indexOfScene(sceneId) < 0)
        return readyVoid();
    return takeNewVersion(
        sceneId, m_executor.run([&repo = m_repository, bookId = m_project.id, sceneId, path,
                                 setId = m_project.activeImageSetId] {
            bookeditor::refuseUnusablePicture(path);
            ImageVersion version = repo.addImageVersionFromFile(bookId, sceneId, path, QStringLiteral("import"));
            if (setId) {
                repo.setImageVersionSet(version.id, setId);
                version.setId = setId;
            }
            return version;
        }));
}

QFuture<void> BookEditorProvider::setSceneImageFromBytes(const QString& sceneId, const QByteArray& bytes,
                                                         const QString& source)
{
    if (isLocked() || indexOfScene(sceneId) < 0)
        return readyVoid();
    ImageVersionOptions options;
    options.setId = m_project.activeImageSetId;
    return takeNewVersion(sceneId,
                          m_executor.run([&repo = m_repository, bookId = m_project.id, sceneId, bytes, source, options] {
                              return repo.addImageVersion(bookId, sceneId, bytes, source, options);
                          }));
}

QFuture<void> BookEditorProvider::takeNewVersion(const QString& sceneId, QFuture<ImageVersion> added)
{
    auto self = shared_from_this();
    return added
        .then(this,
              [self, sceneId](const ImageVersion& version) {
                  self->evict(version.fileName);
                  // A known count stays true without another read.
                  if (self->m_versionCounts.contains(sceneId))
                      ++self->m_versionCounts[sceneId];
                  return self->writeScene(sceneId, [name = version.fileName, id = version.id](Scene& s) {
                      s.imageFile = name;
                      s.activeImageVersionId = id;
                  });
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::setSceneContentTemplate(const QString& sceneId,
                                                          const std::optional<ImageVersion>& version)
{
    const std::optional<QString> id = version ? std::optional(version->id) : std::nullopt;
    return writeSetting(sceneId, nullptr, [id](Scene& s) { s.contentTemplateVersionId = id; });
}

QFuture<void> BookEditorProvider::setSceneOriginal(const QString& sceneId, const std::optional<ImageVersion>& version)
{
    if (isLocked() || indexOfScene(sceneId) < 0)
        return readyVoid();
    // The looked-up file belongs to the old mark; the next lookup finds the new one.
    m_originalFiles.remove(sceneId);
    const std::optional<QString> id = version ? std::optional(version->id) : std::nullopt;
    return writeSetting(sceneId, nullptr, [id](Scene& s) { s.originalImageVersionId = id; });
}

QFuture<void> BookEditorProvider::loadSceneOriginals()
{
    std::vector<std::pair<QString, QString>> wanted; // scene id, original version id
    for (const Scene& scene : m_scenes) {
        if (!scene.originalImageVersionId)
            m_originalFiles.remove(scene.id);
        else if (!m_originalFiles.contains(scene.id))
            wanted.emplace_back(scene.id, *scene.originalImageVersionId);
    }
    if (wanted.empty())
        return readyVoid();
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, wanted] {
            QHash<QString, std::pair<QString, QString>> found; // scene id -> version id, file name
            for (const auto& [sceneId, versionId] : wanted)
                for (const ImageVersion& version : repo.loadImageVersions(sceneId))
                    if (version.id == versionId)
                        found.insert(sceneId, {versionId, version.fileName});
            return found;
        })
        .then(this, [self](const QHash<QString, std::pair<QString, QString>>& found) {
            for (auto it = found.begin(); it != found.end(); ++it) {
                // Only while the scene still marks that version.
                const std::optional<Scene> scene = self->sceneById(it.key());
                if (scene && scene->originalImageVersionId == it->first)
                    self->m_originalFiles.insert(it.key(), it->second);
            }
        });
}
