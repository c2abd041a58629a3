// The book's characters, places and elements, the cover links and the story
// bible digest. Every subject change is written first and shown after it
// returned, so a failed write leaves the lists as they were.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_editor_rules.h"
#include "providers/book_editor/book_subject_rules.h"

#include "data/repository_executor.h"
#include "models/enum_names.h"
#include "utils/json.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// Builds the key under which a cover list names a subject, for example "character:42".
// toggleAssetRef stores this text and charactersForAsset and entitiesForAsset build it again to
// look it up, so a changed format would orphan the links already saved.
QString subjectLinkKey(const QString& kind, const QString& id)
{
    return kind + QLatin1Char(':') + id;
}

// Built once, on the first call. subjectName compares against this text, and anything else is
// looked up among the entities.
const QString& kCharacterKind()
{
    static const QString kind = QStringLiteral("character");
    return kind;
}

/// Worker side: copies the source's reference pictures that are still on disk
/// to the target; returns the file that becomes the target's main picture.
std::optional<QString> copyReferenceImages(ProjectRepository& repo, const BookEditorProvider& book,
                                           const QString& bookId, const QString& kind, const QString& sourceId,
                                           const QString& targetId)
{
    // The first copied picture is the candidate until a primary one turns up: with sources A, B
    // (primary) and C the value goes A, then B, and C no longer changes it.
    std::optional<QString> candidate;
    std::optional<QString> primaryCopy;
    for (const ReferenceImage& source : repo.loadReferenceImages(sourceId)) {
        // Pictures whose name does not resolve or whose file is gone are skipped. If none is left
        // the function returns nothing, and the callers then leave the main picture of the new
        // subject alone.
        const std::optional<QString> path = book.fileForName(source.fileName);
        if (!path || !QFileInfo::exists(*path))
            continue;
        // From here on the new row's file name and id count; the source's id would point to a
        // picture of the source subject.
        const ReferenceImage copy = repo.addReferenceImageFromFile(bookId, kind, targetId, *path);
        if (!candidate || source.isPrimary)
            candidate = copy.fileName;
        if (source.isPrimary)
            primaryCopy = copy.id;
    }
    // Set only when a primary source picture was really copied. Otherwise the first copied file is
    // still returned, but no picture is marked here.
    if (primaryCopy)
        repo.setPrimaryReferenceImage(targetId, *primaryCopy);
    return candidate;
}

/// Checked anew on every call: the gallery replaces these files while the
/// exists cache still holds its answer.
std::optional<QString> mainImageOnDisk(const BookEditorProvider& book, const std::optional<QString>& name)
{
    const std::optional<QString> path = book.fileForName(name);
    return path && QFileInfo::exists(*path) ? path : std::nullopt;
}

// Finds the stored row with the same id, or falls back to the given one. Callers use it so that
// fields they do not change come from storage and not from a possibly older copy.
template <class Row>
Row storedOrGiven(const std::vector<Row>& stored, const Row& given)
{
    for (const Row& row : stored)
        if (row.id == given.id)
            return row;
    return given;
}

} // namespace

namespace bookrules {

// Reads a stored link list without ever failing: text that is no JSON, or JSON that is no array,
// gives an empty list. Order is kept and a repeated key counts once, so ["a","b","a"] gives a, b.
// Note that charactersForAsset and entitiesForAsset read an empty list as "every subject".
QStringList parseRefList(const QString& stored)
{
    QStringList keys;
    const std::optional<Json> parsed = json::tryParse(stored);
    if (!parsed || !parsed->is_array())
        return keys;
    for (const Json& element : *parsed)
        if (const std::optional<QString> key = json::asString(element); key && !keys.contains(*key))
            keys << *key;
    return keys;
}

// removeAll returns how many entries it removed, so zero means the key was missing and has to be
// added. Toggling "a" in ["a","b"] gives ["b"], and toggling it again gives ["b","a"]. Unreadable
// input counts as empty and is replaced by a list with just this key.
QString toggledRefList(const QString& stored, const QString& key)
{
    QStringList keys = parseRefList(stored);
    if (!keys.removeAll(key))
        keys << key;
    // Starting from an explicit array keeps an emptied list an array when it is written, so
    // parseRefList can read it back.
    Json out = Json::array();
    for (const QString& k : keys)
        out.push_back(json::toStd(k));
    return json::dump(out);
}

// Writes one line per entry: characters first, then items, then the canon as dashed lines. A
// character or item without a description is left out, since its name alone would tell nothing. A
// character Mia with " red coat " and the canon entry "It is winter" give "Mia: red coat" and "-
// It is winter".
QString bibleDigest(const StoryBible& bible)
{
    if (bible.isEmpty())
        return {};
    QString out;
    for (const BibleCharacter& c : bible.characters)
        if (!c.appearance.trimmed().isEmpty())
            out += c.name + QStringLiteral(": ") + c.appearance.trimmed() + QLatin1Char('\n');
    for (const BibleItem& item : bible.items)
        if (!item.description.trimmed().isEmpty())
            out += item.name + QStringLiteral(": ") + item.description.trimmed() + QLatin1Char('\n');
    for (const QString& entry : bible.canon)
        out += QStringLiteral("- ") + entry.trimmed() + QLatin1Char('\n');
    // Takes off the newline after the last entry.
    return out.trimmed();
}

} // namespace bookrules

// Characters ---------------------------------------------------------------

QFuture<void> BookSubjectsController::addCharacter(const CharacterDraft& draft)
{
    // The continuation holds self, so the lists it changes still exist when the worker is done,
    // however late that is.
    auto self = keepAlive();
    // The book id is copied here, on the caller's side, so the worker does not read m_project
    // while it may be changing. The repository is held by reference and has to outlive the job.
    return m_executor.run([&repo = m_repository, bookId = m_project.id, draft] { return repo.insertCharacter(bookId, draft); })
        .then(&m_book, [self](Character stored) {
            // The list takes the row the repository returned, not the draft. An exception in the
            // worker skips this continuation and travels on in the future. With m_book as context
            // it runs on the book's thread.
            self->m_characters.push_back(std::move(stored));
            self->m_session.notify(BookChange::References);
        });
}

// The description is always written; an optional that is not set keeps the stored value. So a name
// of nullopt leaves the name as it is, while an empty note clears the note.
QFuture<void> BookSubjectsController::updateCharacterInfo(const Character& character, const QString& description,
                                                      std::optional<QString> name, std::optional<QString> aliases,
                                                      std::optional<QString> note, std::optional<QString> category)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, character, description, name, aliases, note, category] {
            // The change goes onto the stored row; a row gone from storage is saved as given.
            Character row = storedOrGiven(repo.loadCharacters(bookId), character);
            row.description = description;
            row.name = name.value_or(row.name);
            row.aliases = aliases.value_or(row.aliases);
            row.note = note.value_or(row.note);
            row.category = category.value_or(row.category);
            return repo.updateCharacter(row);
        })
        .then(&m_book, [self](Character stored) {
            // A character that left the list while the write was running is not added back,
            // because only a row with the same id is replaced.
            for (Character& c : self->m_characters)
                if (c.id == stored.id)
                    c = stored;
            self->m_session.notify(BookChange::References);
        });
}

QFuture<void> BookSubjectsController::setProtagonist(const QString& characterId)
{
    // The list is read back whole in the same job, so that any other row the repository changed
    // while moving the mark is shown correctly too.
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, characterId] {
            repo.setProtagonist(bookId, characterId);
            return repo.loadCharacters(bookId);
        })
        .then(&m_book, [self](std::vector<Character> loaded) {
            self->m_characters = std::move(loaded);
            self->m_session.notify(BookChange::References);
        });
}

// Returns the id of the new character. The row is inserted first because the pictures need its id,
// and the main picture is set last because its file name is known only after copying.
QFuture<QString> BookSubjectsController::duplicateCharacter(const Character& character)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, book = &m_book, bookId = m_project.id, character] {
            CharacterDraft draft;
            draft.name = bookrules::copyTitle(character.name);
            draft.description = character.description;
            draft.aliases = character.aliases;
            draft.note = character.note;
            draft.category = character.category;
            Character copy = repo.insertCharacter(bookId, draft);
            if (const std::optional<QString> mainFile =
                    copyReferenceImages(repo, *book, bookId, kCharacterKind(), character.id, copy.id)) {
                // updateCharacter gets the whole row, so it is read again after the picture calls;
                // writing the row from the insert could put back older values.
                copy = storedOrGiven(repo.loadCharacters(bookId), copy);
                copy.referenceImageFile = mainFile;
                repo.updateCharacter(copy);
            }
            // Read after the last write, so the list that replaces m_characters already contains
            // the copy together with its main picture.
            return std::make_pair(copy.id, repo.loadCharacters(bookId));
        })
        .then(&m_book, [self](std::pair<QString, std::vector<Character>> result) {
            self->m_characters = std::move(result.second);
            self->m_session.notify(BookChange::References);
            return result.first;
        });
}

// Storage goes first, then the entry with this id leaves the list. The worker and the continuation
// hold their own copies, because the caller's reference may be gone by then.
QFuture<void> BookSubjectsController::deleteCharacter(const Character& character)
{
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, character] { repo.deleteCharacter(character); })
        .then(&m_book, [self, id = character.id] {
            std::erase_if(self->m_characters, [&](const Character& c) { return c.id == id; });
            self->m_session.notify(BookChange::References);
        });
}

// Places and elements ------------------------------------------------------

QFuture<void> BookSubjectsController::addEntity(EntityKind kind, const QString& description, const QString& name,
                                            const EntityOptions& options)
{
    // Places and elements share m_entities; the new row goes to the end whatever its kind, and
    // entitiesOf tells them apart later.
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, kind, description, name, options] {
            return repo.insertEntity(bookId, kind, description, name, options);
        })
        .then(&m_book, [self](StoryEntity stored) {
            self->m_entities.push_back(std::move(stored));
            self->m_session.notify(BookChange::References);
        });
}

// Works like updateCharacterInfo: the description is always replaced, while fields not set in info
// keep their stored value.
QFuture<void> BookSubjectsController::updateEntityInfo(const StoryEntity& entity, const QString& description,
                                                   const EntityInfo& info)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, entity, description, info] {
            // loadEntities reads a single kind, so the row's kind text has to become the enum
            // first. A text the enum does not know is looked up among the places, and if the id is
            // not found there the entity is saved as given.
            const EntityKind kind = enumTryFromName<EntityKind>(entity.kind).value_or(EntityKind::place);
            StoryEntity row = storedOrGiven(repo.loadEntities(bookId, kind), entity);
            row.description = description;
            row.name = info.name.value_or(row.name);
            row.containsText = info.containsText.value_or(row.containsText);
            row.textContent = info.textContent.value_or(row.textContent);
            row.aliases = info.aliases.value_or(row.aliases);
            row.note = info.note.value_or(row.note);
            row.category = info.category.value_or(row.category);
            return repo.updateEntity(row);
        })
        .then(&m_book, [self](StoryEntity stored) {
            for (StoryEntity& e : self->m_entities)
                if (e.id == stored.id)
                    e = stored;
            self->m_session.notify(BookChange::References);
        });
}

// Returns the id of the new entity. Unlike duplicateCharacter it does not read the list again but
// appends the one row that the last repository call returned.
QFuture<QString> BookSubjectsController::duplicateEntity(const StoryEntity& entity)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, book = &m_book, bookId = m_project.id, entity] {
            const EntityKind kind = enumTryFromName<EntityKind>(entity.kind).value_or(EntityKind::place);
            StoryEntity copy = repo.insertEntity(bookId, kind, entity.description, bookrules::copyTitle(entity.name),
                                                 EntityOptions::of(entity));
            // The kind goes on as the source's own text, not as the enum, so the copied pictures
            // are filed under the same kind as the entity.
            if (const std::optional<QString> mainFile =
                    copyReferenceImages(repo, *book, bookId, entity.kind, entity.id, copy.id)) {
                copy.referenceImageFile = mainFile;
                copy = repo.updateEntity(copy);
            }
            return copy;
        })
        .then(&m_book, [self](StoryEntity copy) {
            // Taken before the move in the next line, after which copy.id could no longer be
            // relied on.
            QString id = copy.id;
            self->m_entities.push_back(std::move(copy));
            self->m_session.notify(BookChange::References);
            return id;
        });
}

QFuture<void> BookSubjectsController::deleteEntity(const StoryEntity& entity)
{
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, entity] { repo.deleteEntity(entity); })
        .then(&m_book, [self, id = entity.id] {
            // The id alone decides, so this works for places and elements alike, and an id that is
            // no longer listed changes nothing.
            std::erase_if(self->m_entities, [&](const StoryEntity& e) { return e.id == id; });
            self->m_session.notify(BookChange::References);
        });
}

// Subject queries ----------------------------------------------------------

std::vector<StoryEntity> BookSubjectsController::entitiesOf(EntityKind kind) const
{
    // Every kind other than place is answered with the elements, so a third kind would need its
    // own case here.
    return kind == EntityKind::place ? m_book.places() : m_book.elements();
}

// Returns a copy and not a pointer, because setProtagonist and duplicateCharacter replace the
// whole list and would leave a pointer dangling.
std::optional<Character> BookSubjectsController::characterById(const QString& id) const
{
    for (const Character& c : m_characters)
        if (c.id == id)
            return c;
    return std::nullopt;
}

std::optional<StoryEntity> BookSubjectsController::entityById(const QString& id) const
{
    for (const StoryEntity& e : m_entities)
        if (e.id == id)
            return e;
    return std::nullopt;
}

// Any kind text other than "character" is looked up among the entities, without checking that the
// entity is of that kind. An unknown id gives an empty name.
QString BookSubjectsController::subjectName(const QString& kind, const QString& id) const
{
    if (kind == kCharacterKind()) {
        const std::optional<Character> c = characterById(id);
        return c ? c->name : QString();
    }
    const std::optional<StoryEntity> e = entityById(id);
    return e ? e->name : QString();
}

std::optional<QString> BookSubjectsController::characterImage(const Character& character) const
{
    return mainImageOnDisk(m_book, character.referenceImageFile);
}

std::optional<QString> BookSubjectsController::entityImage(const StoryEntity& entity) const
{
    return mainImageOnDisk(m_book, entity.referenceImageFile);
}

// Lists just the scenes that have a picture. If a subject occurs in scenes 2 and 5 and only 5 has
// one, this returns scene 5, while scenesIncludingSubject returns both numbers.
std::vector<Scene> BookSubjectsController::scenesUsingSubject(const QString& kind, const QString& id) const
{
    std::vector<Scene> out;
    for (const Scene& scene : m_scenes)
        if (m_book.sceneList().sceneIncludes(scene.id, kind, id) && scene.imageFile && !scene.imageFile->trimmed().isEmpty())
            out.push_back(scene);
    return out;
}

// Gives scene numbers counted from 1, not indexes: the scene at index 0 is reported as 1.
QList<int> BookSubjectsController::scenesIncludingSubject(const QString& kind, const QString& id) const
{
    QList<int> out;
    for (size_t i = 0; i < m_scenes.size(); ++i)
        if (m_book.sceneList().sceneIncludes(m_scenes[i].id, kind, id))
            out << static_cast<int>(i) + 1;
    return out;
}

// Cover links --------------------------------------------------------------

QSet<QString> BookSubjectsController::assetRefs(const QString& asset) const
{
    // Any asset text other than "cover" means the back, the same choice as in toggleAssetRef; both
    // have to agree, or links would be read from another list than they are written to.
    const QStringList keys =
        bookrules::parseRefList(asset == QLatin1String("cover") ? m_project.coverRefs : m_project.backRefs);
    return QSet<QString>(keys.begin(), keys.end());
}

QFuture<void> BookSubjectsController::toggleAssetRef(const QString& asset, const QString& kind, const QString& id)
{
    // A locked book gets a finished future and no write.
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    const bool cover = asset == QLatin1String("cover");
    // Toggled on the stored list, so quick toggles in a row all count; memory
    // takes the saved row, and a failed write leaves it as it was.
    return m_session.writeProject([cover, key = subjectLinkKey(kind, id)](Project& stored) {
        QString& list = cover ? stored.coverRefs : stored.backRefs;
        list = bookrules::toggledRefList(list, key);
    }, BookChange::Covers | BookChange::References);
}

// Without links every character belongs to the asset; the first link narrows the choice. With
// three characters and no links all three are returned, after linking one only that one, and after
// unlinking it all three again. The list is shared by all kinds, so a single link to an entity
// already leaves no characters.
std::vector<Character> BookSubjectsController::charactersForAsset(const QString& asset) const
{
    const QSet<QString> links = assetRefs(asset);
    std::vector<Character> out;
    for (const Character& c : m_characters)
        if (links.isEmpty() || links.contains(subjectLinkKey(kCharacterKind(), c.id)))
            out.push_back(c);
    return out;
}

// The key is built from the kind text of the row, so a link counts only if it was toggled with
// exactly that text.
std::vector<StoryEntity> BookSubjectsController::entitiesForAsset(const QString& asset, EntityKind kind) const
{
    const QSet<QString> links = assetRefs(asset);
    std::vector<StoryEntity> out;
    for (const StoryEntity& e : entitiesOf(kind))
        if (links.isEmpty() || links.contains(subjectLinkKey(e.kind, e.id)))
            out.push_back(e);
    return out;
}

// Follows charactersForAsset, so a cover without links describes all characters.
QString BookSubjectsController::assetCharacterContext(const QString& asset) const
{
    return bookrules::characterContext(charactersForAsset(asset));
}

QString BookSubjectsController::assetPlacesContext(const QString& asset) const
{
    return bookrules::entityContext(entitiesForAsset(asset, EntityKind::place));
}

QString BookSubjectsController::assetElementsContext(const QString& asset) const
{
    return bookrules::entityContext(entitiesForAsset(asset, EntityKind::element));
}

// Decoded from the project row on every call, so a changed story bible takes effect at once.
QString BookSubjectsController::bibleContext() const
{
    return bookrules::bibleDigest(StoryBible::decode(m_project.storyBible));
}
