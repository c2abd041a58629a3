#pragma once

// The scene list of the open book (inserting, duplicating, deleting,
// restoring, moving, hiding and marking reviewed) and the subjects linked to
// its scenes, with the prompt texts built from those links.

#include "providers/book_editor/book_controller_base.h"
#include "data/project_repository.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

class BookSceneListController : public BookController<BookSceneListController> {
public:
    using BookController::BookController;

    // Scene list.
    QFuture<QString> insertEmptySceneAt(int position);
    QFuture<QString> duplicateScene(const QString& id);
    QFuture<void> deleteScene(const QString& id);
    QFuture<void> deleteScenes(const QStringList& ids);
    QFuture<void> restoreScene(const Scene& scene, int position);
    QFuture<void> reorderScenes(int from, int to);
    QFuture<void> setSceneHidden(const QString& id, bool hidden);
    QFuture<void> setScenesHidden(const QStringList& ids, bool hidden);
    QFuture<void> setSceneReviewed(const QString& id, bool reviewed);
    QFuture<void> setScenesReviewed(const QStringList& ids, bool reviewed);

    // Subjects linked to scenes ("<kind>:<id>" keys) and the prompt texts built
    // from them. Link changes do nothing on a locked book.
    bool sceneIncludes(const QString& sceneId, const QString& kind, const QString& id) const;
    bool sceneHasRefs(const QString& sceneId) const;
    std::vector<Character> charactersInScene(const QString& sceneId) const;
    std::vector<StoryEntity> entitiesInScene(const QString& sceneId, EntityKind kind) const;
    QFuture<void> toggleSceneRef(const QString& sceneId, const QString& kind, const QString& id);
    QFuture<void> clearSceneRefs(const QString& sceneId);
    QString sceneCharacterContext(const QString& sceneId) const;
    QString scenePlacesContext(const QString& sceneId) const;
    QString sceneElementsContext(const QString& sceneId) const;
    /// Names of the subjects not linked to the scene, characters first, joined with ", ".
    QString sceneAbsentContext(const QString& sceneId) const;
    /// The trimmed names of all subjects of the book, joined with ", ".
    QString knownSubjectsString() const;

private:
    /// Runs `work(repository, bookId) -> R` on the worker, then reloads the
    /// scene list (keeping the pending text edits of dirty scenes) and notifies once.
    template <class R, class F> QFuture<R> structuralChange(F work);
    /// Ends a link write: on failure the scene's links in memory return to `before`.
    void takeLinkWrite(const QFuture<void>& done, const QString& sceneId, const QSet<QString>& before, bool notify);

    /// Pictures of deleted scenes, kept until the book is closed so that a
    /// restored scene gets its picture back.
    std::optional<QTemporaryDir> m_keptImages;
};
