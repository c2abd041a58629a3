// Characters, story entities, their reference pictures and scene links.

#include "data/drift_project_repository.h"
#include "data/repository_exception.h"
#include "data/repository_texts.h"

#include "data/repository_files.h"
#include "data/schema/record_ops.h"
#include "data/safe_paths.h"

namespace {

// These names serve as the changed tables for write() and as the table stored with a tombstone.
// kCharacters and kEntities also go into the DELETE statement that deleteSubject puts together.
const QString kCharacters = QStringLiteral("characters");
const QString kEntities = QStringLiteral("story_entities");
const QString kReferences = QStringLiteral("reference_images");
const QString kSceneRefs = QStringLiteral("scene_refs");
const QString kSubjectTombstones = QStringLiteral("sync_tombstones");
const QString kSubjectBooks = QStringLiteral("projects");

// A link is identified by its three parts, so its tombstone needs an id made from them, for
// example s1|character|c7. deleteSubject and removeSceneRef both build it here; a second format
// would give the same link two different ids.
QString sceneRefRowId(const SceneRef& ref)
{
    return ref.sceneId + QLatin1Char('|') + ref.refKind + QLatin1Char('|') + ref.refId;
}

// Takes the open connection, so it can run inside a transaction that has just changed the
// pictures, as in deleteReferenceImage. The order matters to callers: the first entry is the
// fallback for the primary picture.
std::vector<ReferenceImage> ownerPictures(AppDatabase& db, SqliteConnection& c, const QString& ownerId)
{
    return records::select(c, db.referenceImages(),
                           QStringLiteral("WHERE owner_id = ? ORDER BY sort_index ASC, rowid ASC"), {ownerId});
}

} // namespace

// ---------------------------------------------------------------- characters

std::vector<Character> DriftSubjectStore::loadCharacters(const QString& bookId)
{
    return read([&](SqliteConnection& c) {
        // Sort indices can repeat, because insertCharacter takes the number of characters as the
        // next index. With 0, 1, 2 and the middle one deleted, the count is 2 and the new
        // character also gets 2. rowid then keeps the order stable.
        return records::select(c, m_db.characters(),
                               QStringLiteral("WHERE project_id = ? ORDER BY sort_index ASC, rowid ASC"), {bookId});
    });
}

Character DriftSubjectStore::insertCharacter(const QString& bookId, const CharacterDraft& draft)
{
    Character ch = characterFromDraft(draft, bookId, now());
    // Counted and inserted in one transaction, so two inserts never share an index.
    write({kCharacters, kSubjectBooks}, [&](SqliteConnection& c) {
        const qint64 existing = std::get<qint64>(
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM characters WHERE project_id = ?"), {bookId}));
        // The count is taken before the insert and indices start at 0, so in a book with three
        // characters the new one gets 3. The same count goes to protagonistOnInsert, which decides
        // the flag from it and the draft's wish.
        ch.sortIndex = existing;
        ch.isProtagonist = protagonistOnInsert(draft.isProtagonist, existing);
        records::insert(c, ch);
        touchProject(c, bookId);
    });
    // The index and the flag were set inside the transaction, so the returned character matches
    // the stored row.
    return ch;
}

Character DriftSubjectStore::updateCharacter(const Character& character)
{
    const Character copy = character.copyWith({.updatedAt = now()});
    write({kCharacters, kSubjectBooks}, [&](SqliteConnection& c) {
        // False means that no row has this id any more. Throwing inside the transaction keeps the
        // book's stamp from moving for a change that was not stored.
        if (!records::replace(c, copy))
            throw VanishedRowException(kCharacters, copy.id, repositoryTexts().repositoryCharacterVanished(copy.name));
        touchProject(c, copy.projectId);
    });
    return copy;
}

void DriftSubjectStore::setProtagonist(const QString& bookId, const QString& characterId)
{
    // The flag is cleared for the whole book first and then set for one character; the other way
    // round, the clearing would remove it again. characterId must name an existing character of
    // this book, otherwise the book is left with no protagonist.
    write({kCharacters, kSubjectBooks}, [&](SqliteConnection& c) {
        CharactersCompanion off;
        off.isProtagonist = false;
        records::update(c, off, QStringLiteral("project_id = ?"), {bookId});
        CharactersCompanion on;
        on.isProtagonist = true;
        records::update(c, on, QStringLiteral("id = ?"), {characterId});
        touchProject(c, bookId);
    });
}

void DriftSubjectStore::deleteCharacter(const Character& character)
{
    // Characters and entities share deleteSubject, which tells them apart by the table name alone.
    deleteSubject(kCharacters, character.projectId, character.id, character.referenceImageFile);
}

// ---------------------------------------------------------------- story entities

std::vector<StoryEntity> DriftSubjectStore::loadEntities(const QString& bookId, EntityKind kind)
{
    return read([&](SqliteConnection& c) {
        // The kind is compared by the text from enumName, the form that insertEntity writes. Sort
        // indices are counted per kind, so places and elements each start at 0.
        return records::select(c, m_db.storyEntities(),
                               QStringLiteral("WHERE project_id = ? AND kind = ? ORDER BY sort_index ASC, rowid ASC"),
                               {bookId, enumName(kind)});
    });
}

StoryEntity DriftSubjectStore::insertEntity(const QString& bookId, EntityKind kind, const QString& description,
                                            const QString& name, const EntityOptions& options)
{
    const DateTime time = now();
    StoryEntity e = StoryEntity::withDefaults();
    e.id = newId();
    e.projectId = bookId;
    e.kind = enumName(kind);
    e.name = name;
    e.description = description;
    e.aliases = options.aliases;
    e.note = options.note;
    e.category = options.category;
    e.containsText = options.containsText;
    e.textContent = options.textContent;
    e.createdAt = time;
    e.updatedAt = time;
    write({kEntities, kSubjectBooks}, [&](SqliteConnection& c) {
        // Counted inside the transaction, like the index in insertCharacter, but per book and
        // kind. With two places and five elements, a new place gets 2 and a new element gets 5.
        e.sortIndex = std::get<qint64>(
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM story_entities WHERE project_id = ? AND kind = ?"),
                     {bookId, e.kind}));
        records::insert(c, e);
        touchProject(c, bookId);
    });
    return e;
}

StoryEntity DriftSubjectStore::updateEntity(const StoryEntity& entity)
{
    const StoryEntity copy = entity.copyWith({.updatedAt = now()});
    write({kEntities, kSubjectBooks}, [&](SqliteConnection& c) {
        // Works like the check in updateCharacter: a vanished entity raises an exception instead
        // of being inserted again.
        if (!records::replace(c, copy))
            throw VanishedRowException(kEntities, copy.id, repositoryTexts().repositoryEntityVanished(copy.name));
        touchProject(c, copy.projectId);
    });
    return copy;
}

void DriftSubjectStore::deleteEntity(const StoryEntity& entity)
{
    deleteSubject(kEntities, entity.projectId, entity.id, entity.referenceImageFile);
}

// Removes a character or an entity with its reference pictures and scene links. The rows and their
// tombstones go in one transaction, then the files. Pictures and links are found by the subject's
// id alone, without its kind, so ids must be unique across characters and entities.
void DriftSubjectStore::deleteSubject(const QString& table, const QString& bookId, const QString& subjectId,
                                      const std::optional<QString>& mainPicture)
{
    // Declared outside the transaction, because the file names are still needed after the rows are
    // deleted.
    std::vector<ReferenceImage> pictures;
    write({table, kReferences, kSceneRefs, kSubjectTombstones, kSubjectBooks}, [&](SqliteConnection& c) {
        // Pictures and links are read before the deletes. Afterwards nothing would be left to tell
        // which tombstones to write or which files to remove.
        pictures = ownerPictures(m_db, c, subjectId);
        const auto links = records::select(c, m_db.sceneRefs(), QStringLiteral("WHERE ref_id = ?"), {subjectId});
        // A table name cannot be bound as an SQL parameter, so it is joined into the text. The two
        // callers pass fixed names from the top of this file; text from elsewhere must not be
        // passed here.
        c.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {subjectId});
        recordTombstone(c, table, subjectId, bookId);
        c.execute(QStringLiteral("DELETE FROM reference_images WHERE owner_id = ?"), {subjectId});
        c.execute(QStringLiteral("DELETE FROM scene_refs WHERE ref_id = ?"), {subjectId});
        // Each picture and each link gets its own tombstone, as the one for the subject names only
        // the subject's row. Pictures are recorded by id, links by the combined id.
        for (const ReferenceImage& picture : pictures)
            recordTombstone(c, kReferences, picture.id, bookId);
        for (const SceneRef& link : links)
            recordTombstone(c, kSceneRefs, sceneRefRowId(link), bookId);
        touchProject(c, bookId);
    });

    // The rows are gone for good; the files follow. A file that cannot be
    // deleted stays behind as an orphan, never as a file a row still names.
    std::vector<std::optional<QString>> files{mainPicture};
    // The main picture can repeat one of these names, since copySubjectPictures uses the file of a
    // reference picture as the main one. The list may therefore hold a name twice.
    for (const ReferenceImage& picture : pictures)
        files.emplace_back(picture.fileName);
    repofiles::removeStoredFiles(imagesDir(bookId), files);
}

// ---------------------------------------------------------------- reference pictures

ReferenceImage DriftSubjectStore::insertReferenceRow(const QString& bookId, const QString& ownerKind,
                                                     const QString& ownerId, const QString& fileName,
                                                     std::optional<bool> isPrimary, const QString& prompt,
                                                     const QString& style, const QString& viewKind,
                                                     const std::optional<QString>& setId)
{
    const DateTime time = now();
    // The primary flag and the sort index are placeholders here. Both depend on how many pictures
    // the owner has, which is known only inside the transaction.
    ReferenceImage row{newId(), bookId, ownerKind, ownerId, fileName, false, 0, prompt, style, time, setId, viewKind,
                       time};
    write({kReferences}, [&](SqliteConnection& c) {
        {
            const qint64 existing = std::get<qint64>(
                c.scalar(QStringLiteral("SELECT COUNT(*) FROM reference_images WHERE owner_id = ?"), {ownerId}));
            row.sortIndex = existing;
            // Without a wish from the caller, the first picture of an owner becomes primary: no
            // existing pictures gives true, two give false. An explicit value wins in both
            // directions, so a first picture can also be stored as not primary.
            row.isPrimary = isPrimary.value_or(existing == 0);
            if (row.isPrimary) {
                // One primary picture per owner (a unique index holds the
                // database to it): a picture stored as primary takes the
                // flag over instead of failing.
                ReferenceImagesCompanion off;
                off.isPrimary = false;
                off.updatedAt = std::optional<DateTime>(time);
                // Must run before the insert, because the unique index would reject a second
                // primary row. The is_primary condition limits the new stamp to the picture that
                // loses the flag; the owner's others keep their time.
                records::update(c, off, QStringLiteral("owner_kind = ? AND owner_id = ? AND is_primary = 1"),
                                {ownerKind, ownerId});
            }
            records::insert(c, row);
        }
    });
    return row;
}

ReferenceImage DriftSubjectStore::addReferenceImageFromFile(const QString& bookId, const QString& ownerKind,
                                                            const QString& ownerId, const QString& sourcePath)
{
    const QString folder = imagesDir(bookId);
    // The fresh id makes every name new, so adding a picture does not overwrite an earlier one of
    // the same owner and no backup is needed.
    const QString name = QStringLiteral("ref__") + ownerId + QStringLiteral("__") + newId()
        + repofiles::importExtension(sourcePath);
    const QString path = safepaths::child(folder, name);
    // The file comes before the row, so no row is stored when the import fails.
    repofiles::writeImport(sourcePath, path);
    return repofiles::discardOnFailure(path, [&] {
        // No wish about the flag is passed, so the owner's first picture becomes primary. Prompt,
        // style and view kind stay empty and the picture belongs to no set.
        return insertReferenceRow(bookId, ownerKind, ownerId, name, std::nullopt, {}, {}, {}, std::nullopt);
    });
}

ReferenceImage DriftSubjectStore::addReferenceImageFromBytes(const QString& bookId, const QString& ownerKind,
                                                             const QString& ownerId, const QByteArray& bytes,
                                                             const std::optional<QString>& setId,
                                                             const ReferenceImageOptions& options)
{
    const QString folder = imagesDir(bookId);
    // The dot is added here, so options.extension has to come without one.
    const QString name =
        QStringLiteral("ref__") + ownerId + QStringLiteral("__") + newId() + QLatin1Char('.') + options.extension;
    const QString path = safepaths::child(folder, name);
    repofiles::writeFile(path, bytes);
    // A picture that belongs to a set is stored as not primary, even if the options ask for it or
    // the owner has no other picture. Without a set the wish passes through, and none again means
    // "primary if first".
    const std::optional<bool> primary = setId ? std::optional(false) : options.isPrimary;
    return repofiles::discardOnFailure(path, [&] {
        return insertReferenceRow(bookId, ownerKind, ownerId, name, primary, options.prompt, options.style,
                                  options.viewKind, setId);
    });
}

std::vector<ReferenceImage> DriftSubjectStore::loadReferenceImages(const QString& ownerId)
{
    return read([&](SqliteConnection& c) { return ownerPictures(m_db, c, ownerId); });
}

std::vector<ReferenceImage> DriftSubjectStore::loadAllReferenceImages(const QString& bookId)
{
    return read([&](SqliteConnection& c) {
        return records::select(c, m_db.referenceImages(),
                               QStringLiteral("WHERE project_id = ? ORDER BY sort_index ASC, rowid ASC"), {bookId});
    });
}

// Moves the primary flag to one picture of the owner. copySubjectPictures calls it after copying,
// and deleteReferenceImage from inside its own transaction. referenceId must name a picture of
// this owner; otherwise the owner is left without a primary one.
void DriftSubjectStore::setPrimaryReferenceImage(const QString& ownerId, const QString& referenceId)
{
    const DateTime time = now();
    write({kReferences}, [&](SqliteConnection& c) {
        ReferenceImagesCompanion off;
        off.isPrimary = false;
        off.updatedAt = std::optional<DateTime>(time);
        // Clearing comes first, because setting the new flag while the old one stands would break
        // the unique index. All of the owner's pictures get the new stamp here, not just the two
        // whose flag changes.
        records::update(c, off, QStringLiteral("owner_id = ?"), {ownerId});
        ReferenceImagesCompanion on;
        on.isPrimary = true;
        on.updatedAt = std::optional<DateTime>(time);
        records::update(c, on, QStringLiteral("id = ?"), {referenceId});
    });
}

void DriftSubjectStore::reorderReferenceImages(const std::vector<QString>& ids)
{
    const DateTime time = now();
    write({kReferences}, [&](SqliteConnection& c) {
        // The place in the list becomes the sort index, so z, x, y are stored as 0, 1, 2. The
        // primary flag stays where it is. Pictures left out keep their index, so callers pass all
        // pictures of the owner.
        for (size_t i = 0; i < ids.size(); ++i) {
            ReferenceImagesCompanion change;
            change.sortIndex = qint64(i);
            change.updatedAt = std::optional<DateTime>(time);
            records::update(c, change, QStringLiteral("id = ?"), {ids[i]});
        }
    });
}

void DriftSubjectStore::setReferenceImageSet(const QString& referenceId, const std::optional<QString>& setId)
{
    ReferenceImagesCompanion change;
    // Only the set and the stamp are changed; a picture that is primary stays primary when it
    // joins a set.
    change.setId = setId;
    change.updatedAt = std::optional<DateTime>(now());
    write({kReferences}, [&](SqliteConnection& c) { records::update(c, change, QStringLiteral("id = ?"), {referenceId}); });
}

void DriftSubjectStore::deleteReferenceImage(const ReferenceImage& reference)
{
    write({kReferences, kSubjectTombstones}, [&](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM reference_images WHERE id = ?"), {reference.id});
        recordTombstone(c, kReferences, reference.id, reference.projectId);
        // The flag is read from the caller's object, not from the database, so the object has to
        // be current. An outdated one could leave the flag unassigned or move it needlessly.
        if (reference.isPrimary) {
            // Read after the DELETE, so the deleted picture cannot be chosen again. With pictures
            // at 0 (primary), 1 and 2, deleting the first makes the one at 1 primary. If none
            // remain, there is nothing to flag.
            const auto remaining = ownerPictures(m_db, c, reference.ownerId);
            if (!remaining.empty())
                setPrimaryReferenceImage(reference.ownerId, remaining.front().id);
        }
    });
    // Runs after the transaction, so a failed delete leaves the row together with its file.
    repofiles::removeStoredFiles(imagesDir(reference.projectId), {reference.fileName});
}

// ---------------------------------------------------------------- scene links

std::vector<SceneRef> DriftSubjectStore::loadSceneRefs(const QString& bookId)
{
    // No order is given, so callers must not rely on the sequence of the links.
    return read(
        [&](SqliteConnection& c) { return records::select(c, m_db.sceneRefs(), QStringLiteral("WHERE project_id = ?"), {bookId}); });
}

void DriftSubjectStore::addSceneRef(const QString& bookId, const QString& sceneId, const QString& refKind,
                                    const QString& refId)
{
    // The link row stores both the book and the scene, so the scene is checked against the book
    // before the row is written.
    requireSceneOfBook(sceneId, bookId);
    const SceneRef link{bookId, sceneId, refKind, refId};
    write({kSceneRefs, kSubjectBooks}, [&](SqliteConnection& c) {
        // With OrReplace, adding a link that already exists replaces the row instead of failing on
        // its key, so repeated calls leave a single link.
        records::insert(c, link, records::InsertMode::OrReplace);
        touchProject(c, bookId);
    });
}

void DriftSubjectStore::removeSceneRef(const QString& sceneId, const QString& refKind, const QString& refId)
{
    // SELECT and DELETE share this text, so the row that is looked up is the row that is deleted.
    // It is static because it does not change between calls.
    static const QString where = QStringLiteral("WHERE scene_id = ? AND ref_kind = ? AND ref_id = ?");
    write({kSceneRefs, kSubjectTombstones}, [&](SqliteConnection& c) {
        const auto found = records::select(c, m_db.sceneRefs(), where, {sceneId, refKind, refId});
        // A link that does not exist ends the call here, so no tombstone is written for something
        // that was not deleted.
        if (found.empty())
            return;
        c.execute(QStringLiteral("DELETE FROM scene_refs ") + where, {sceneId, refKind, refId});
        // The caller passes no book id, so the row read before the DELETE supplies it for the
        // tombstone.
        recordTombstone(c, kSceneRefs, sceneRefRowId(found.front()), found.front().projectId);
    });
}
