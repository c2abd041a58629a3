// The reference pictures of the book's subjects: the gallery operations, the
// main picture that follows every change of a gallery, and the generated
// references and turnaround sheets with their running-job marks.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/reference_selection.h"

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "models/enum_names.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace {

bool isCharacterKind(const QString& kind)
{
    return kind == QLatin1String("character");
}

/// The gallery's main picture: the primary one, else the first that is no
/// turnaround sheet, else the first.
std::optional<QString> chosenMainPicture(const std::vector<ReferenceImage>& rows)
{
    for (const ReferenceImage& row : rows)
        if (row.isPrimary)
            return row.fileName;
    for (const ReferenceImage& row : rows)
        if (row.viewKind != refselection::sheetViewKind())
            return row.fileName;
    if (!rows.empty())
        return rows.front().fileName;
    return std::nullopt;
}

/// Worker side: the owner's gallery and, when the subject is still stored,
/// its row with the main picture set to the gallery's choice.
struct MainPictureSync {
    std::vector<ReferenceImage> rows;
    std::optional<QString> main;
    std::optional<Character> character;
    std::optional<StoryEntity> entity;
};

MainPictureSync syncMainPictureOnWorker(ProjectRepository& repo, const QString& bookId, const QString& kind,
                                        const QString& ownerId)
{
    MainPictureSync sync;
    sync.rows = repo.loadReferenceImages(ownerId);
    sync.main = chosenMainPicture(sync.rows);
    if (isCharacterKind(kind)) {
        for (Character& c : repo.loadCharacters(bookId))
            if (c.id == ownerId) {
                c.referenceImageFile = sync.main;
                sync.character = repo.updateCharacter(c);
            }
    } else {
        const EntityKind entityKind = enumTryFromName<EntityKind>(kind).value_or(EntityKind::place);
        for (StoryEntity& e : repo.loadEntities(bookId, entityKind))
            if (e.id == ownerId) {
                e.referenceImageFile = sync.main;
                sync.entity = repo.updateEntity(e);
            }
    }
    return sync;
}

} // namespace

// Queries ------------------------------------------------------------------

QFuture<std::vector<ReferenceImage>> BookEditorProvider::activeReferenceImages(const QString& ownerId)
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, ownerId] { return repo.loadReferenceImages(ownerId); })
        .then(this, [self](std::vector<ReferenceImage> rows) {
            std::erase_if(rows, [&](const ReferenceImage& row) { return !self->versionInActiveSet(row.setId); });
            return rows;
        });
}

std::optional<QString> BookEditorProvider::referenceImageFile(const ReferenceImage& row) const
{
    return fileForName(row.fileName);
}

// Main picture and cache ---------------------------------------------------

QFuture<void> BookEditorProvider::syncPrimaryReference(const QString& kind, const QString& ownerId)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, kind, ownerId] {
            return syncMainPictureOnWorker(repo, bookId, kind, ownerId);
        })
        .then(this, [self, ownerId](MainPictureSync sync) {
            self->m_referenceImages.insert(ownerId, std::move(sync.rows));
            if (sync.character)
                for (Character& c : self->m_characters)
                    if (c.id == sync.character->id)
                        c = *sync.character;
            if (sync.entity)
                for (StoryEntity& e : self->m_entities)
                    if (e.id == sync.entity->id)
                        e = *sync.entity;
            if (sync.main)
                self->evict(*sync.main);
            ++self->m_referenceEpoch;
            emit self->changed();
        });
}

QFuture<void> BookEditorProvider::refreshOwnerRefs(const QString& ownerId,
                                                   const std::optional<std::vector<ReferenceImage>>& rows)
{
    if (rows) {
        m_referenceImages.insert(ownerId, *rows);
        return readyVoid();
    }
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, ownerId] { return repo.loadReferenceImages(ownerId); })
        .then(this, [self, ownerId](std::vector<ReferenceImage> loaded) {
            self->m_referenceImages.insert(ownerId, std::move(loaded));
        });
}

QFuture<void> BookEditorProvider::refreshAllRefs()
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.loadAllReferenceImages(bookId); })
        .then(this, [self](std::vector<ReferenceImage> all) {
            self->m_referenceImages.clear();
            for (ReferenceImage& row : all)
                self->m_referenceImages[row.ownerId].push_back(std::move(row));
        });
}

// Gallery changes ----------------------------------------------------------

QFuture<void> BookEditorProvider::addReferenceFromFile(const QString& kind, const QString& ownerId,
                                                       const QString& path)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId, path] {
            const ReferenceImage row = repo.addReferenceImageFromFile(bookId, kind, ownerId, path);
            if (setId)
                repo.setReferenceImageSet(row.id, setId);
        })
        .then(this, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

QFuture<void> BookEditorProvider::addReferenceFromBytes(const QString& kind, const QString& ownerId,
                                                        const QByteArray& bytes)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId, bytes] {
            repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId);
        })
        .then(this, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

QFuture<void> BookEditorProvider::setPrimaryReference(const QString& kind, const QString& ownerId,
                                                      const QString& rowId)
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, ownerId, rowId] { repo.setPrimaryReferenceImage(ownerId, rowId); })
        .then(this, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

QFuture<void> BookEditorProvider::reorderReferences(const QString& ownerId, const QStringList& ids)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, ownerId, ids = std::vector<QString>(ids.begin(), ids.end())] {
            repo.reorderReferenceImages(ids);
            return repo.loadReferenceImages(ownerId);
        })
        .then(this, [self, ownerId](std::vector<ReferenceImage> rows) {
            self->m_referenceImages.insert(ownerId, std::move(rows));
            ++self->m_referenceEpoch;
            emit self->changed();
        });
}

QFuture<void> BookEditorProvider::deleteReference(const QString& kind, const ReferenceImage& row)
{
    if (row.viewKind == refselection::sheetViewKind()) {
        // The views are files beside the sheet, unknown to storage.
        for (int i = 0; i < refselection::kSheetViewCount; ++i) {
            const QString view = refselection::sheetViewFile(row.fileName, i);
            const std::optional<QString> path = fileForName(view);
            if (path && QFileInfo::exists(*path) && QFile::remove(*path))
                evict(view);
        }
    }
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, row] { repo.deleteReferenceImage(row); })
        .then(this,
              [self, kind, row] {
                  self->evict(row.fileName);
                  return self->syncPrimaryReference(kind, row.ownerId);
              })
        .unwrap();
}

// Running jobs -------------------------------------------------------------

bool BookEditorProvider::isGeneratingRef(const QString& subjectId) const
{
    return m_generatingRefs.contains(subjectId);
}

bool BookEditorProvider::isGeneratingSheet(const QString& subjectId) const
{
    return m_generatingSheets.contains(subjectId);
}

void BookEditorProvider::cancelRefGeneration(const QString& subjectId)
{
    if (!m_generatingRefs.contains(subjectId) && !m_generatingSheets.contains(subjectId))
        return;
    m_refCancelRequested.insert(subjectId);
    emit changed();
}
