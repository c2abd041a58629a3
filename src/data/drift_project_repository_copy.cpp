// Taking characters, places and elements over from another book.

#include "data/drift_project_repository.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Linear search, run once for each subject loaded in copySubjectsIntoProject. It answers yes or
// no, so the order of the ids and repeated ids make no difference.
bool listed(const std::vector<QString>& ids, const QString& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// An empty file name counts as no picture, just like a missing one.
bool isSet(const std::optional<QString>& name) { return name && !name->isEmpty(); }

} // namespace

std::vector<CopyableSubject> DriftSubjectStore::loadCopyableSubjects(const QString& sourceBookId)
{
    const QString folder = imagesDir(sourceBookId);
    // Picks one name by preference: the subject's main picture, then the reference picture flagged
    // primary, then the first one in sort order. The name is chosen before the file is looked up,
    // so a chosen name without a file gives no thumbnail; the next candidate is not tried.
    const auto thumbOf = [&](const QString& id, const std::optional<QString>& mainPicture) -> std::optional<QString> {
        std::optional<QString> name;
        if (isSet(mainPicture)) {
            name = mainPicture;
        } else {
            const auto pictures = loadReferenceImages(id);
            const auto primary = std::find_if(pictures.begin(), pictures.end(),
                                              [](const ReferenceImage& r) { return r.isPrimary; });
            if (primary != pictures.end())
                name = primary->fileName;
            else if (!pictures.empty())
                name = pictures.front().fileName;
        }
        if (!name)
            return std::nullopt;
        const QString path = readablePath(folder, *name);
        // An empty path means readablePath found no usable path for the name. The isFile test then
        // drops names whose file is gone from the folder.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return std::nullopt;
        return path;
    };

    std::vector<CopyableSubject> subjects;
    for (const Character& ch : loadCharacters(sourceBookId))
        subjects.push_back({ch.id, QStringLiteral("character"), ch.name, ch.description,
                            thumbOf(ch.id, ch.referenceImageFile)});
    // Places come before elements and both follow the characters; inside a group the loader's sort
    // order holds. enumName gives the same kind text that insertEntity stores in the rows.
    for (EntityKind kind : {EntityKind::place, EntityKind::element}) {
        for (const StoryEntity& e : loadEntities(sourceBookId, kind))
            subjects.push_back({e.id, enumName(kind), e.name, e.description, thumbOf(e.id, e.referenceImageFile)});
    }
    return subjects;
}

// Copies one subject's pictures to its new owner and returns the file name meant as that owner's
// main picture, or none when nothing was copied. The caller inserts the new owner first, because
// its id goes into the file names and the picture rows.
std::optional<QString> DriftSubjectStore::copySubjectPictures(const QString& sourceFolder,
                                                              const QString& targetBookId,
                                                              const QString& sourceOwnerId,
                                                              const QString& newOwnerId,
                                                              const QString& ownerKind,
                                                              const std::optional<QString>& mainPicture)
{
    // Turns a name without a usable file into an empty path, so one missing source file skips that
    // picture instead of ending the whole copy.
    const auto existingSource = [&](const QString& name) {
        const QString path = readablePath(sourceFolder, name);
        return path.isEmpty() || !QFileInfo(path).isFile() ? QString() : path;
    };

    const auto pictures = loadReferenceImages(sourceOwnerId);
    // Without reference rows the main picture is the sole source. It is stored as a reference
    // picture of the new owner, so the copy gets a row, flagged primary as the owner's first,
    // where the source had none.
    if (pictures.empty()) {
        if (!isSet(mainPicture))
            return std::nullopt;
        const QString path = existingSource(*mainPicture);
        if (path.isEmpty())
            return std::nullopt;
        return addReferenceImageFromFile(targetBookId, ownerKind, newOwnerId, path).fileName;
    }

    std::optional<QString> result;
    std::optional<QString> primaryCopy;
    for (const ReferenceImage& picture : pictures) {
        const QString path = existingSource(picture.fileName);
        if (path.isEmpty())
            continue;
        const ReferenceImage copy = addReferenceImageFromFile(targetBookId, ownerKind, newOwnerId, path);
        // The first copied picture is the fallback. With pictures a, b (primary) and c, the result
        // is a's copy, then b's copy, and c no longer changes it.
        if (!result)
            result = copy.fileName;
        if (picture.isPrimary) {
            result = copy.fileName;
            primaryCopy = copy.id;
        }
    }
    // insertReferenceRow flagged the first copy as primary, since the new owner had no pictures
    // yet. This moves the flag to the copy of the source's primary; without one, the first copy
    // keeps it and matches the returned name.
    if (primaryCopy)
        setPrimaryReferenceImage(newOwnerId, *primaryCopy);
    return result;
}

int DriftSubjectStore::copySubjectsIntoProject(const std::vector<QString>& characterIds,
                                               const std::vector<QString>& elementIds,
                                               const std::vector<QString>& placeIds,
                                               const QString& sourceBookId, const QString& targetBookId)
{
    const QString sourceFolder = imagesDir(sourceBookId);
    int count = 0;
    if (!characterIds.empty()) {
        // Walking the source book instead of the id list keeps the source order, passes over ids
        // the book does not hold, and copies a repeated id once.
        for (const Character& source : loadCharacters(sourceBookId)) {
            if (!listed(characterIds, source.id))
                continue;
            // A copied character never becomes the protagonist of the target book.
            const Character copy = insertCharacter(
                targetBookId,
                {source.name, source.description, false, source.aliases, source.note, source.category});
            const auto picture = copySubjectPictures(sourceFolder, targetBookId, source.id, copy.id,
                                                     QStringLiteral("character"), source.referenceImageFile);
            // The pictures need the new character's id, so the main picture can only follow in a
            // second write. It starts from the inserted copy, which already holds the sort index
            // that insertCharacter assigned.
            if (picture)
                updateCharacter(copy.copyWith({.referenceImageFile = picture}));
            // Subjects are counted, not pictures: one whose picture files are all missing still
            // counts.
            ++count;
        }
    }
    // The id lists are held by pointer, so one loop serves both kinds without copying them.
    const std::pair<EntityKind, const std::vector<QString>*> kinds[] = {{EntityKind::place, &placeIds},
                                                                         {EntityKind::element, &elementIds}};
    for (const auto& [kind, ids] : kinds) {
        if (ids->empty())
            continue;
        for (const StoryEntity& source : loadEntities(sourceBookId, kind)) {
            if (!listed(*ids, source.id))
                continue;
            const StoryEntity copy =
                insertEntity(targetBookId, kind, source.description, source.name, EntityOptions::of(source));
            const auto picture = copySubjectPictures(sourceFolder, targetBookId, source.id, copy.id, enumName(kind),
                                                     source.referenceImageFile);
            if (picture)
                updateEntity(copy.copyWith({.referenceImageFile = picture}));
            ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------- subject recovery

SubjectRecoveryResult DriftSubjectStore::recoverSubjectsFromBackup(const QString& bookId)
{
    // The recovery moves the stamp only when some row (a scene link counts)
    // came back; that is also when the live queries must hear of it.
    return ::recoverSubjectsFromBackup(m_db, bookId, [this](const QString& id) {
        // The callback restores nothing itself. Its body moves the book's stamp, while the table
        // list announces the rows that the called function has brought back. The leading :: above
        // is needed, because the plain name would find this member function first.
        write({QStringLiteral("characters"), QStringLiteral("story_entities"), QStringLiteral("reference_images"),
               QStringLiteral("scene_refs"), QStringLiteral("projects")},
              [&](SqliteConnection& c) { touchProject(c, id); });
    });
}
