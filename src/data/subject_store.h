#pragma once

#include "data/schema/tables.h"
#include "data/subject_recovery.h"
#include "models/drafts.h"
#include "models/prompt_choices.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

/// The optional values of a reference picture stored from bytes.
struct ReferenceImageOptions {
    /// Without its dot.
    QString extension = QStringLiteral("png");
    /// None: primary exactly when the owner has no picture yet.
    std::optional<bool> isPrimary;
    QString prompt;
    QString style;
    QString viewKind;
};

/// The optional values of a new place or element.
struct EntityOptions {
    QString aliases;
    QString category;
    QString note;
    QString textContent;
    bool containsText = false;

    /// The optional values an existing place or element carries, for a copy of it.
    static EntityOptions of(const StoryEntity& entity)
    {
        return {entity.aliases, entity.category, entity.note, entity.textContent, entity.containsText};
    }
};

/// A subject of another book offered for copying.
struct CopyableSubject {
    /// The subject's id in the source book.
    QString id;
    /// "character", "place" or "element".
    QString kind;
    QString name;
    QString description;
    /// Path of a picture of the subject in the source book folder, when one exists.
    std::optional<QString> thumb;

    bool operator==(const CopyableSubject&) const = default;
};

/// A book's subjects: its characters, places and elements with their
/// reference pictures and scene links, their recovery from a set-aside copy
/// of the database, and copying them over from another book.
class SubjectStore {
public:
    virtual ~SubjectStore() = default;

    // Characters and story entities.
    virtual std::vector<Character> loadCharacters(const QString& bookId) = 0;
    virtual Character insertCharacter(const QString& bookId, const CharacterDraft& draft) = 0;
    virtual Character updateCharacter(const Character& character) = 0;
    virtual void setProtagonist(const QString& bookId, const QString& characterId) = 0;
    /// Deletes the character with its reference pictures, scene links and files.
    virtual void deleteCharacter(const Character& character) = 0;
    virtual std::vector<StoryEntity> loadEntities(const QString& bookId, EntityKind kind) = 0;
    virtual StoryEntity insertEntity(const QString& bookId, EntityKind kind, const QString& description,
                                     const QString& name, const EntityOptions& options = {}) = 0;
    virtual StoryEntity updateEntity(const StoryEntity& entity) = 0;
    virtual void deleteEntity(const StoryEntity& entity) = 0;

    // Reference pictures.
    virtual ReferenceImage addReferenceImageFromFile(const QString& bookId, const QString& ownerKind,
                                                     const QString& ownerId, const QString& sourcePath) = 0;
    virtual ReferenceImage addReferenceImageFromBytes(const QString& bookId, const QString& ownerKind,
                                                      const QString& ownerId, const QByteArray& bytes,
                                                      const std::optional<QString>& setId,
                                                      const ReferenceImageOptions& options = {}) = 0;
    virtual std::vector<ReferenceImage> loadReferenceImages(const QString& ownerId) = 0;
    virtual std::vector<ReferenceImage> loadAllReferenceImages(const QString& bookId) = 0;
    virtual void setPrimaryReferenceImage(const QString& ownerId, const QString& referenceId) = 0;
    virtual void reorderReferenceImages(const std::vector<QString>& ids) = 0;
    virtual void setReferenceImageSet(const QString& referenceId, const std::optional<QString>& setId) = 0;
    virtual void deleteReferenceImage(const ReferenceImage& reference) = 0;

    // Scene references.
    virtual std::vector<SceneRef> loadSceneRefs(const QString& bookId) = 0;
    virtual void addSceneRef(const QString& bookId, const QString& sceneId, const QString& refKind,
                             const QString& refId) = 0;
    virtual void removeSceneRef(const QString& sceneId, const QString& refKind, const QString& refId) = 0;

    // Subject recovery.
    /// Brings back the book's characters, places, elements, reference pictures
    /// and scene links that the newest set-aside copy of the database holds
    /// and the live one lacks; existing rows stay as they are. Announces the
    /// changed tables and moves the book's change stamp when anything came
    /// back. Throws NoBackupFoundException when there is no set-aside copy.
    virtual SubjectRecoveryResult recoverSubjectsFromBackup(const QString& bookId) = 0;

    // Copying subjects between books.
    virtual std::vector<CopyableSubject> loadCopyableSubjects(const QString& sourceBookId) = 0;
    /// Copies the chosen subjects with their pictures as new subjects; returns how many.
    virtual int copySubjectsIntoProject(const std::vector<QString>& characterIds,
                                        const std::vector<QString>& elementIds,
                                        const std::vector<QString>& placeIds, const QString& sourceBookId,
                                        const QString& targetBookId) = 0;
};
