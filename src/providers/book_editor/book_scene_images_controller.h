#pragma once

// The image versions of the open book's scenes (which one is current,
// stepping back, deleting, pictures from files and bytes, the content
// template and original marks) and the narration files of the scenes, the
// front cover and the dedication page.

#include "providers/book_editor/book_controller_base.h"
#include "data/project_repository.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

class BookSceneImagesController : public BookController<BookSceneImagesController> {
public:
    using BookController::BookController;

    /// The scene's versions of the active set, oldest first; refreshes the cached count.
    QFuture<std::vector<ImageVersion>> sceneImageVersions(const QString& sceneId);
    /// Cached number of versions, 0 when not known yet.
    int sceneVersionCount(const QString& sceneId) const { return m_versionCounts.value(sceneId, 0); }
    /// A new version of the scene was stored: a known count stays true without another read.
    void versionAdded(const QString& sceneId);
    /// The cached counts are of other versions now (another set, rows read again).
    void forgetVersionCounts() { m_versionCounts.clear(); }
    /// Makes the version being stored the scene's current picture, counted as one more.
    QFuture<void> takeNewVersion(const QString& sceneId, QFuture<ImageVersion> added);
    /// Whether any scene has an original picture marked.
    bool hasAnyOriginal() const;
    QFuture<void> activateImageVersion(const QString& sceneId, const ImageVersion& version);
    /// True when the version before the current one became current.
    QFuture<bool> undoSceneImage(const QString& sceneId);
    /// Unlinks the current image; versions and files stay.
    QFuture<void> clearSceneImage(const QString& sceneId);
    /// Deletes the version; when it was current, the newest remaining one takes its place.
    QFuture<void> deleteImageVersion(const QString& sceneId, const ImageVersion& version);
    QFuture<void> setSceneImageFromFile(const QString& sceneId, const QString& path);
    QFuture<void> setSceneImageFromBytes(const QString& sceneId, const QByteArray& bytes,
                                         const QString& source = QStringLiteral("paste"));
    QFuture<void> setSceneContentTemplate(const QString& sceneId, const std::optional<ImageVersion>& version);
    QFuture<void> setSceneOriginal(const QString& sceneId, const std::optional<ImageVersion>& version);
    /// Looks up the file names of the scenes' originals for the cinema; no notification.
    QFuture<void> loadSceneOriginals();
    /// Scene id -> file name of its original, as far as looked up.
    QHash<QString, QString> originalFiles() const { return m_originalFiles; }
    /// The narration file a scene names (not tested for existence); none for an unknown scene.
    std::optional<QString> sceneAudio(const QString& sceneId) const;
    std::optional<QString> coverAudio() const;
    std::optional<QString> dedicationAudio() const;
    QFuture<void> setSceneAudioFile(const QString& sceneId, const std::optional<QString>& name);
    /// Stores synthesised narration under a new name, links it and then removes the old file.
    QFuture<void> saveSceneNarrationBytes(const QString& sceneId, const QByteArray& bytes);
    /// The same for the front cover (false) or the dedication page (true); works on a locked book.
    QFuture<void> saveSpecialNarrationBytes(const QByteArray& bytes, bool dedication);
    QFuture<void> deleteSceneAudio(const QString& sceneId);
    /// Where a new recording of the scene goes; empty when the scene id is no plain name.
    QString audioRecordingPath(const QString& sceneId) const;

private:
    QFuture<void> activateVersion(const QString& sceneId, const ImageVersion& version);
    /// True when the link was written.
    QFuture<bool> linkSceneAudio(const QString& sceneId, const std::optional<QString>& name);

    QHash<QString, int> m_versionCounts;
    QHash<QString, QString> m_originalFiles;
};
