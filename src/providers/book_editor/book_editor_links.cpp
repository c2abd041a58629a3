// Subjects linked to scenes and the context texts of image prompts.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_rules.h"
#include "providers/book_editor/book_scene_list_controller.h"

#include "data/repository_executor.h"

namespace {

// Builds the one form in which sceneRefs holds a link, for example "character:42". Lookups,
// toggles and clearSceneRefs all depend on it, so a change here must also be made where
// clearSceneRefs splits the key. The kind must not contain a colon itself; the id may.
QString linkKeyOf(const QString& kind, const QString& id)
{
    return kind + QLatin1Char(':') + id;
}

} // namespace

// A scene without an entry yields an empty set, so the answer is false, and value() adds no entry
// for it.
bool BookSceneListController::sceneIncludes(const QString& sceneId, const QString& kind, const QString& id) const
{
    return m_session.rows().sceneRefs.value(sceneId).contains(linkKeyOf(kind, id));
}

bool BookSceneListController::sceneHasRefs(const QString& sceneId) const
{
    return !m_session.rows().sceneRefs.value(sceneId).isEmpty();
}

// Walks the book's characters rather than the links, because a QSet has no order: the result keeps
// the book's order. A link whose character is no longer in the list is left out.
std::vector<Character> BookSceneListController::charactersInScene(const QString& sceneId) const
{
    const QSet<QString> links = m_session.rows().sceneRefs.value(sceneId);
    std::vector<Character> out;
    for (const Character& c : m_session.rows().characters)
        if (links.contains(linkKeyOf(QStringLiteral("character"), c.id)))
            out.push_back(c);
    return out;
}

std::vector<StoryEntity> BookSceneListController::entitiesInScene(const QString& sceneId, EntityKind kind) const
{
    const QSet<QString> links = m_session.rows().sceneRefs.value(sceneId);
    // The stored name of the kind serves twice, as the filter on e.kind and as the first part of
    // the link key, so both must use the same spelling.
    const QString kindName = enumName(kind);
    std::vector<StoryEntity> out;
    // Straight over the book's list: reference lists ask for this on every rebuild.
    for (const StoryEntity& e : m_session.rows().entities)
        if (e.kind == kindName && links.contains(linkKeyOf(kindName, e.id)))
            out.push_back(e);
    return out;
}

// Common end of toggleSceneRef and clearSceneRefs, run once the worker is done. The failure is
// thrown again after the rollback, so the future the caller holds fails too.
void BookSceneListController::takeLinkWrite(const QFuture<void>& done, const QString& sceneId,
                                            const QSet<QString>& before, bool notify)
{
    if (const std::exception_ptr error = bookeditor::failureOf(done)) {
        // Memory goes back to what was shown before; rows removed before the
        // failure come back in memory only until the next load.
        m_session.rows().sceneRefs[sceneId] = before;
        // Sent whatever the notify flag says, because the rollback has just changed what views
        // should show.
        m_session.notify(BookChange::References);
        std::rethrow_exception(error);
    }
    // False when the caller has announced the change already, as clearSceneRefs does;
    // toggleSceneRef leaves the announcement to this point.
    if (notify)
        m_session.notify(BookChange::References);
}

// The direction comes from the links in memory and goes to the worker as a fixed flag, so the
// stored row follows what was decided here. On a locked book nothing changes and the future is
// finished at once.
QFuture<void> BookSceneListController::toggleSceneRef(const QString& sceneId, const QString& kind, const QString& id)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    const QString key = linkKeyOf(kind, id);
    // Taken before the set is edited below; a failed write restores exactly this copy.
    const QSet<QString> before = m_session.rows().sceneRefs.value(sceneId);
    const bool linking = !before.contains(key);
    // The card shows the change at once; a failed write takes it back.
    QSet<QString>& links = m_session.rows().sceneRefs[sceneId];
    if (linking)
        links.insert(key);
    else
        links.remove(key);
    // Held by the continuation, so the book still exists when the write ends, even if every other
    // owner has let go.
    auto self = m_book.shared_from_this();
    // The book id is copied here, so the worker never reads the session's rows. The continuation
    // takes the future itself instead of running on success only; otherwise a failed write would
    // skip it and the link would stay wrong in memory.
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, sceneId, kind, id, linking] {
            if (linking)
                repo.addSceneRef(bookId, sceneId, kind, id);
            else
                repo.removeSceneRef(sceneId, kind, id);
        })
        .then(&m_book,
              [self, this, sceneId, before](QFuture<void> done) { takeLinkWrite(done, sceneId, before, true); });
}

// Empties memory first and then removes the rows one by one on the worker. A scene without links
// returns early, with neither a notification nor a write.
QFuture<void> BookSceneListController::clearSceneRefs(const QString& sceneId)
{
    const QSet<QString> before = m_session.rows().sceneRefs.value(sceneId);
    if (m_session.isLocked() || before.isEmpty())
        return QtFuture::makeReadyFuture();
    m_session.rows().sceneRefs[sceneId].clear();
    m_session.notify(BookChange::References);
    std::vector<std::pair<QString, QString>> links;
    for (const QString& key : before) {
        // Splits at the first colon, undoing linkKeyOf: "place:a:b" becomes "place" and "a:b". A
        // key without a colon names no row and is skipped.
        const qsizetype colon = key.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            links.emplace_back(key.left(colon), key.mid(colon + 1));
    }
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, sceneId, links] {
            for (const auto& [kind, id] : links)
                repo.removeSceneRef(sceneId, kind, id);
        })
        .then(&m_book, [self, this, sceneId, before](QFuture<void> done) {
            // The set was emptied and shown already.
            takeLinkWrite(done, sceneId, before, false);
        });
}

QString BookSceneListController::sceneCharacterContext(const QString& sceneId) const
{
    return bookrules::characterContext(charactersInScene(sceneId));
}

QString BookSceneListController::scenePlacesContext(const QString& sceneId) const
{
    return bookrules::entityContext(entitiesInScene(sceneId, EntityKind::place));
}

QString BookSceneListController::sceneElementsContext(const QString& sceneId) const
{
    return bookrules::entityContext(entitiesInScene(sceneId, EntityKind::element));
}

// The counterpart of the three contexts above: names of subjects not linked to the scene,
// characters first, then places and elements. With Mia linked and Tom and the place Wald not, the
// result is "Tom, Wald"; with everything linked it is empty. Blank names are skipped, others go in
// untrimmed.
QString BookSceneListController::sceneAbsentContext(const QString& sceneId) const
{
    const QSet<QString> links = m_session.rows().sceneRefs.value(sceneId);
    QStringList names;
    auto add = [&](const QString& key, const QString& name) {
        if (!links.contains(key) && !name.trimmed().isEmpty())
            names << name;
    };
    for (const Character& c : m_session.rows().characters)
        add(linkKeyOf(QStringLiteral("character"), c.id), c.name);
    for (const StoryEntity& e : m_book.places())
        add(linkKeyOf(e.kind, e.id), e.name);
    for (const StoryEntity& e : m_book.elements())
        add(linkKeyOf(e.kind, e.id), e.name);
    return names.join(QStringLiteral(", "));
}

// Covers the whole book, linked or not and entities of whatever kind, unlike sceneAbsentContext.
// Names are trimmed, and a name used twice appears twice.
QString BookSceneListController::knownSubjectsString() const
{
    QStringList names;
    for (const Character& c : m_session.rows().characters)
        if (!c.name.trimmed().isEmpty())
            names << c.name.trimmed();
    for (const StoryEntity& e : m_session.rows().entities)
        if (!e.name.trimmed().isEmpty())
            names << e.name.trimmed();
    return names.join(QStringLiteral(", "));
}
