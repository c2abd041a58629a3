// Narration files of the scenes, the front cover and the dedication page.
// Every narration gets a new file name, so a player still holding the old
// file is not disturbed; the old file goes only once nothing links it.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_scene_images_controller.h"
#include "utils/user_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QString>
#include <optional>

namespace {

// Milliseconds since the epoch, so a later narration of the same scene gets a different name.
QString narrationStamp()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

/// Writes the bytes and syncs them to disk before the file appears under its name.
void writeNarrationFile(const QString& path, const QString& name, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and renames it in commit(). If a step fails, the
    // temporary file is dropped and whatever already stood under the path stays as it was.
    QSaveFile file(path);
    // The order matters: each step runs only if the one before succeeded, and a short write counts
    // as a failure, so a truncated narration is never committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(repositoryTexts().bookEditorNarrationNotSaved(name), file.errorString());
}

/// Removes a narration nothing links any more; a failure leaves a stray file, nothing worse.
void removeUnlinkedNarration(const std::optional<QString>& oldPath, const QString& newPath)
{
    // The comparison keeps a file that was just written under the same path from being deleted,
    // and a file already gone is no failure. It warns instead of throwing because the new link is
    // already stored and the save should still count as done.
    if (oldPath && *oldPath != newPath && QFileInfo::exists(*oldPath) && !QFile::remove(*oldPath))
        qWarning("Alte Vertonung nicht gelöscht: %s", qUtf8Printable(*oldPath));
}

} // namespace

// A path does not prove that the file exists: the save methods get theirs from the same call
// before anything is written.
std::optional<QString> BookSceneImagesController::coverAudio() const
{
    return m_book.fileForName(m_session.rows().project.coverAudioFile);
}

std::optional<QString> BookSceneImagesController::dedicationAudio() const
{
    return m_book.fileForName(m_session.rows().project.dedicationAudioFile);
}

std::optional<QString> BookSceneImagesController::sceneAudio(const QString& sceneId) const
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (!scene)
        return std::nullopt;
    return m_book.fileForName(scene->audioFile);
}

// Drops the flag of linkSceneAudio, so a caller cannot tell a refused link from a stored one. A
// failed write still arrives as an exception in the future.
QFuture<void> BookSceneImagesController::setSceneAudioFile(const QString& sceneId, const std::optional<QString>& name)
{
    return linkSceneAudio(sceneId, name).then([](bool) {});
}

// Yields true only after the scene was written, and false when the book is locked or the scene is
// gone. Callers need that difference before they delete a file. An empty name removes the link.
QFuture<bool> BookSceneImagesController::linkSceneAudio(const QString& sceneId, const std::optional<QString>& name)
{
    if (m_session.isLocked() || m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture(false);
    return m_session.writeScene(sceneId, [name](Scene& s) { s.audioFile = name; }).then([] { return true; });
}

// Three steps in a fixed order: write the new file, link it, remove the old one. A failure skips
// the steps after it, so until the new link is stored the scene keeps its old, intact narration.
QFuture<void> BookSceneImagesController::saveSceneNarrationBytes(const QString& sceneId, const QByteArray& bytes)
{
    if (m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture();
    // Must be read before linkSceneAudio runs, which overwrites the name this path comes from.
    const std::optional<QString> oldPath = sceneAudio(sceneId);
    // Scene "s1" at stamp 1700000000000 gives "s1__tts_1700000000000.mp3".
    const QString name = sceneId + QStringLiteral("__tts_") + narrationStamp() + QStringLiteral(".mp3");
    const std::optional<QString> path = m_book.fileForName(name);
    auto self = m_book.shared_from_this();
    return m_executor
        .run([path, name, bytes] {
            // Checked inside the task, so a name without a path fails the returned future like a
            // disk error does, instead of throwing at the caller.
            if (!path)
                throw UserError(repositoryTexts().bookEditorNarrationNotSaved(name),
                                QStringLiteral("not a plain file name"));
            writeNarrationFile(*path, name, bytes);
        })
        .then(&m_book, [self, this, sceneId, name] { return linkSceneAudio(sceneId, name); })
        .unwrap()
        .then(&m_book,
              [self, oldPath, newPath = path.value_or(QString())](bool linked) {
                  // On a locked book the old narration stays linked and is kept.
                  if (!linked)
                      return QtFuture::makeReadyFuture();
                  // The deletion goes back to the worker, and the unwrap below makes the caller's
                  // future wait for it.
                  return self->m_executor.run([oldPath, newPath] { removeUnlinkedNarration(oldPath, newPath); });
              })
        .unwrap();
}

// The same order as for a scene, but the name is stored in the project row, and the flag picks the
// dedication page or the front cover.
QFuture<void> BookSceneImagesController::saveSpecialNarrationBytes(const QByteArray& bytes, bool dedication)
{
    const std::optional<QString> oldPath = dedication ? dedicationAudio() : coverAudio();
    const QString name = QStringLiteral("__") + (dedication ? QStringLiteral("dedication") : QStringLiteral("cover")) +
                         QStringLiteral("_tts_") + narrationStamp() + QStringLiteral(".mp3");
    // The name consists of fixed text and digits only, so value() counts on getting a path.
    const QString path = m_book.fileForName(name).value();
    auto self = m_book.shared_from_this();
    return m_executor.run([path, name, bytes] { writeNarrationFile(path, name, bytes); })
        .then(&m_book,
              [self, name, dedication] {
                  // Both fields have the same type, so the conditional yields the field itself and
                  // the assignment reaches the project. The dedication is announced as a change of
                  // the covers too.
                  return self->writeProject([name, dedication](Project& p) {
                      (dedication ? p.dedicationAudioFile : p.coverAudioFile) = name;
                  }, BookChange::Covers);
              })
        .unwrap()
        .then(&m_book,
              [self, oldPath, path] {
                  return self->m_executor.run([oldPath, path] { removeUnlinkedNarration(oldPath, path); });
              })
        .unwrap();
}

QFuture<void> BookSceneImagesController::deleteSceneAudio(const QString& sceneId)
{
    if (m_session.isLocked() || m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture();
    // Remembered before unlinking, since afterwards the scene no longer names the file.
    const std::optional<QString> path = sceneAudio(sceneId);
    auto self = m_book.shared_from_this();
    // Unlinked first: a failed write leaves the narration linked and in place.
    return linkSceneAudio(sceneId, std::nullopt)
        .then(&m_book,
              [self, path](bool unlinked) {
                  if (!unlinked)
                      return QtFuture::makeReadyFuture();
                  // There is no replacement, so the new path is empty. It never equals the old
                  // path, and the file is removed.
                  return self->m_executor.run([path] { removeUnlinkedNarration(path, QString()); });
              })
        .unwrap();
}

// Only forms a path; nothing is created or linked. The stamp changes between calls, so a caller
// has to keep the result to find its recording again. Empty when the name yields no path.
QString BookSceneImagesController::audioRecordingPath(const QString& sceneId) const
{
    return m_book.fileForName(sceneId + QStringLiteral("__narration_") + narrationStamp() + QStringLiteral(".wav"))
        .value_or(QString());
}
