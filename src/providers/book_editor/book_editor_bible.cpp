// The story bible and the operations that fill the subject archive in bulk:
// filling blank descriptions from the bible, bringing back lost subjects from
// a set-aside copy of the database, and copying subjects from another book.

#include "providers/book_editor/book_details_controller.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "data/repository_executor.h"
#include "data/subject_recovery.h"
#include "models/story_bible.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// One description the bible fills: the subject and its new text.
struct BibleFill {
    // Exactly one of the two subjects is set, and applyBibleToArchive picks the update call by
    // testing this one. Both are copies taken while planning, so a fill stays valid even if the
    // book's lists are replaced before its turn.
    std::optional<Character> character;
    std::optional<StoryEntity> entity;
    QString description;
};

/// Places, then elements, as the book lists them.
std::vector<StoryEntity> bibleLoadEntities(ProjectRepository& repo, const QString& bookId)
{
    // The order matters beyond this function: the result replaces the book's entity list as it is,
    // so places have to come before elements here.
    std::vector<StoryEntity> entities = repo.loadEntities(bookId, EntityKind::place);
    for (StoryEntity& element : repo.loadEntities(bookId, EntityKind::element))
        entities.push_back(std::move(element));
    return entities;
}

/// Plans the fills of places or elements against `subjects` (in list order);
/// `descriptions` holds the descriptions as they stand after the fills so far.
template <class Entry>
void planEntityFills(const QList<Entry>& entries, const std::vector<StoryEntity>& subjects,
                     QHash<QString, QString>& descriptions, std::vector<BibleFill>& fills)
{
    for (const Entry& entry : entries) {
        // Trimming first means a description of spaces only never counts as a fill and never
        // occupies the subject's slot in the map.
        const QString text = entry.description.trimmed();
        if (text.isEmpty())
            continue;
        const QString wanted = entry.name.toLower();
        for (const StoryEntity& subject : subjects) {
            if (subject.name.toLower() != wanted)
                continue;
            // Only the first subject of that name counts.
            if (descriptions.value(subject.id).trimmed().isEmpty()) {
                descriptions.insert(subject.id, text);
                fills.push_back({std::nullopt, subject, text});
            }
            // Stops at the first match even when nothing was filled. With two places named
            // "Harbour", the first described and the second blank, the second stays blank.
            break;
        }
    }
}

} // namespace

QFuture<void> BookDetailsController::saveStoryBible(const std::optional<QString>& encodedBible)
{
    return m_session.writeProject([encodedBible](Project& p) { p.storyBible = encodedBible; });
}

QFuture<int> BookDetailsController::applyBibleToArchive(const StoryBible& bible)
{
    // The whole run is planned against the lists as they stand, tracking the
    // descriptions it fills, so a second bible entry of the same name sees the
    // first one's text; the writes then run one after the other and the first
    // failure stops the rest.
    QHash<QString, QString> descriptions;
    // One map serves characters and entities alike, keyed by id alone, so it relies on no
    // character sharing an id with a place or element.
    for (const Character& c : m_characters)
        descriptions.insert(c.id, c.description);
    for (const StoryEntity& e : m_entities)
        descriptions.insert(e.id, e.description);

    std::vector<BibleFill> fills;
    for (const BibleCharacter& entry : bible.characters) {
        const QString wanted = entry.name.toLower();
        const auto match = std::find_if(m_characters.begin(), m_characters.end(),
                                        [&](const Character& c) { return c.name.toLower() == wanted; });
        // Skips an entry that names no character of the book, and one whose character already has
        // a description, whether stored or planned earlier in this loop. Text that is already
        // there is never overwritten.
        if (match == m_characters.end() || !descriptions.value(match->id).trimmed().isEmpty())
            continue;
        // Appearance wins and personality is only the fallback: an appearance of "  " with a
        // personality of "shy" fills in "shy", while an entry with both keeps only the appearance.
        QString text = entry.appearance.trimmed();
        if (text.isEmpty())
            text = entry.personality.trimmed();
        if (text.isEmpty())
            continue;
        descriptions.insert(match->id, text);
        fills.push_back({*match, std::nullopt, text});
    }
    // Each list is matched against subjects of its own kind, so a bible place called "Lantern"
    // cannot fill an element of that name.
    planEntityFills(bible.places, m_book.subjects().entitiesOf(EntityKind::place), descriptions, fills);
    planEntityFills(bible.items, m_book.subjects().entitiesOf(EntityKind::element), descriptions, fills);

    auto self = keepAlive();
    // Starting from a finished 0 gives the chain something to hang on and is also the answer when
    // nothing needs filling.
    QFuture<int> count = QtFuture::makeReadyFuture(0);
    for (const BibleFill& fill : fills) {
        // The loop only builds the chain; each step starts once the one before has finished. Three
        // fills pass on 0, 1, 2 and end with 3. A step takes a plain int, so after a failed write
        // the later steps are skipped and the returned future carries the exception instead of a
        // count. Fills written before it are not taken back here.
        count = count
                    .then(&m_book,
                          [self, fill](int filled) {
                              QFuture<void> write = fill.character
                                                        ? self->m_book.subjects().updateCharacterInfo(*fill.character, fill.description)
                                                        : self->m_book.subjects().updateEntityInfo(*fill.entity, fill.description);
                              return write.then([filled] { return filled + 1; });
                          })
                    .unwrap();
    }
    return count;
}

QFuture<SubjectRecoveryResult> BookDetailsController::recoverSubjectsFromBackup()
{
    struct Recovered {
        SubjectRecoveryResult result;
        std::vector<Character> characters;
        std::vector<StoryEntity> entities;
        std::vector<SceneRef> links;
    };
    auto self = keepAlive();
    // The worker gets the repository and a copy of the book id, not the controller, so the book's
    // lists are touched only in the continuation that runs in the book's context.
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id] {
            Recovered out;
            // Has to come before the loads, which then read the rows as the recovery left them. If
            // it throws, the continuation is skipped and the lists and links in memory stay as
            // they were.
            out.result = repo.recoverSubjectsFromBackup(bookId);
            out.characters = repo.loadCharacters(bookId);
            out.entities = bibleLoadEntities(repo, bookId);
            out.links = repo.loadSceneRefs(bookId);
            return out;
        })
        .then(&m_book,
              [self](Recovered recovered) {
                  // Links of restored subjects show in the scene editor without reopening the book.
                  self->m_book.m_sceneRefs.clear();
                  // Rebuilds the links from the stored rows as one "kind:id" string per link,
                  // grouped by scene. This happens before the subjects are handed over, so the
                  // notification that follows finds links and subjects in step.
                  for (const SceneRef& ref : recovered.links)
                      self->m_book.m_sceneRefs[ref.sceneId].insert(ref.refKind + QLatin1Char(':') + ref.refId);
                  return self
                      ->takeReloadedSubjects(std::move(recovered.characters), std::move(recovered.entities))
                      .then([result = recovered.result] { return result; });
              })
        .unwrap();
}

QFuture<std::vector<CopyableSubject>> BookDetailsController::loadCopyableSubjects(const QString& sourceBookId)
{
    return m_executor.run([&repo = m_repository, sourceBookId] { return repo.loadCopyableSubjects(sourceBookId); });
}

QFuture<int> BookDetailsController::copySubjectsFrom(const QStringList& characterIds, const QStringList& elementIds,
                                                  const QStringList& placeIds, const QString& sourceBookId)
{
    struct Copied {
        int count = 0;
        std::vector<Character> characters;
        std::vector<StoryEntity> entities;
    };
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, sourceBookId,
              characters = std::vector<QString>(characterIds.begin(), characterIds.end()),
              elements = std::vector<QString>(elementIds.begin(), elementIds.end()),
              places = std::vector<QString>(placeIds.begin(), placeIds.end())] {
            Copied out;
            out.count = repo.copySubjectsIntoProject(characters, elements, places, sourceBookId, bookId);
            // Rows are read again only when something was copied; otherwise both lists stay empty.
            if (out.count > 0) {
                out.characters = repo.loadCharacters(bookId);
                out.entities = bibleLoadEntities(repo, bookId);
            }
            return out;
        })
        .then(&m_book,
              [self](Copied copied) {
                  // This return protects the open book: with a count of 0 the reloaded lists are
                  // empty, and passing them on would wipe the subjects shown.
                  if (copied.count <= 0)
                      return QtFuture::makeReadyFuture(0);
                  return self->takeReloadedSubjects(std::move(copied.characters), std::move(copied.entities))
                      .then([count = copied.count] { return count; });
              })
        .unwrap();
}

QFuture<void> BookDetailsController::takeReloadedSubjects(std::vector<Character> characters,
                                                       std::vector<StoryEntity> entities)
{
    // These members refer to the session's own vectors, so the assignment changes the lists for
    // every area at once. Pointers, references and iterators into the old contents are invalid
    // from here on.
    m_characters = std::move(characters);
    m_entities = std::move(entities);
    auto self = keepAlive();
    // Listeners hear of the change only after the reference refresh has finished, so they do not
    // redraw the new subjects against the old cache.
    return m_book.references().refreshAllRefs().then(&m_book, [self] {
        self->m_book.references().galleriesChanged();
        self->m_session.notify(BookChange::References);
    });
}
