// Scene texts (debounced and written at once), saved texts and annotations.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_rules.h"
#include "providers/book_editor/book_texts_controller.h"

#include "data/repository_executor.h"
#include "utils/timer_source.h"

#include <QUuid>

BookTextsController::BookTextsController(BookEditorProvider& book, BookSession& session, ProjectRepository& repository,
                                         RepositoryExecutor& executor, TimerSource& timers)
    : BookController(book, session, repository, executor), m_timers(timers)
{
}

// Common path of the delayed scene edits. The signal goes out only if the session reports the edit
// as taken, so listeners do not react to one that was turned down.
void BookTextsController::debouncedEdit(const QString& sceneId, const SceneChange& change)
{
    // `changed` lets listeners rebuild what they show, and the caller's
    // string may live in one of the things rebuilt.
    const QString id = sceneId;
    if (m_session.debouncedEdit(id, change))
        emit m_book.sceneEdited(id);
}

// On a locked book the edit is dropped without a signal. The lambda holds its own copy of the
// title, so it does not depend on the caller's string.
void BookTextsController::updateSceneTitle(const QString& id, const QString& title)
{
    if (!m_session.isLocked())
        debouncedEdit(id, [title](Scene& s) { s.title = title; });
}

void BookTextsController::updateSceneText(const QString& id, const QString& text)
{
    if (!m_session.isLocked())
        debouncedEdit(id, [text](Scene& s) { s.sceneText = text; });
}

void BookTextsController::updateIllustrationIdea(const QString& id, const QString& idea)
{
    if (!m_session.isLocked())
        debouncedEdit(id, [idea](Scene& s) { s.illustrationIdea = idea; });
}

// The scene keeps the aspect as the name of the enum value, so renaming a value would leave saved
// scenes with a name that no longer fits.
void BookTextsController::setSceneImageAspect(const QString& id, ImageAspect aspect)
{
    // Works on a locked book too.
    debouncedEdit(id, [name = enumName(aspect)](Scene& s) { s.imageAspect = name; });
}

// The blocks are brought into their stored form once, before the edit, and only that result is
// captured.
void BookTextsController::setScenePromptBlocks(const QString& id, const std::optional<QString>& blocks)
{
    if (!m_session.isLocked())
        debouncedEdit(id, [value = bookrules::storedPromptBlocks(blocks)](Scene& s) { s.promptBlocks = value; });
}

// Written at once and not debounced, so the caller can wait for the future. A locked book or an
// unknown scene also gives a finished future, which therefore does not prove that something was
// written.
QFuture<void> BookTextsController::setSceneText(const QString& id, bool containsText, const QString& textContent)
{
    if (m_session.isLocked() || m_session.indexOfScene(id) < 0)
        return QtFuture::makeReadyFuture();
    return m_session.writeScene(id, [containsText, textContent](Scene& s) {
        s.containsText = containsText;
        s.textContent = textContent;
    });
}

QFuture<void> BookTextsController::setSceneAltText(const QString& id, const QString& text)
{
    // A missing alt text and an empty one count as equal, so clearing a scene that has none causes
    // no write.
    const std::optional<Scene> scene = m_book.sceneById(id);
    if (m_session.isLocked() || !scene || scene->altText.value_or(QString()) == text)
        return QtFuture::makeReadyFuture();
    // Blank text is stored as no value. Other text keeps its outer spaces: "  " becomes nullopt,
    // while " A fox" is stored unchanged.
    const std::optional<QString> value = text.trimmed().isEmpty() ? std::nullopt : std::optional(text);
    return m_session.writeScene(id, [value](Scene& s) { s.altText = value; });
}

// Gives nullopt when the book is locked or the content is blank, so the caller can tell this from
// a saved version. The new version is not kept in memory; listeners hear that texts changed and
// can call loadSceneTextVersions.
QFuture<std::optional<SceneTextVersion>> BookTextsController::captureSceneTextVersion(const QString& sceneId,
                                                                                      const QString& field,
                                                                                      const QString& content,
                                                                                      const QString& note)
{
    if (m_session.isLocked() || content.trimmed().isEmpty())
        return QtFuture::makeReadyFuture(std::optional<SceneTextVersion>());
    // Holding the book keeps it alive until the continuation has sent its signal.
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, sceneId, field, content, note] {
            return repo.addSceneTextVersion(sceneId, bookId, field, content, note);
        })
        .then(&m_book, [self](SceneTextVersion stored) {
            emit self->changed(BookChange::Texts);
            return std::optional(std::move(stored));
        });
}

// Only reads, so it also works on a locked book and sends no signal.
QFuture<std::vector<SceneTextVersion>> BookTextsController::loadSceneTextVersions(const QString& sceneId,
                                                                                  const QString& field)
{
    return m_executor.run([&repo = m_repository, sceneId, field] { return repo.loadSceneTextVersions(sceneId, field); });
}

QFuture<std::vector<StoryVersion>> BookTextsController::loadStoryVersions()
{
    return m_executor.run(
        [&repo = m_repository, bookId = m_session.rows().project.id] { return repo.loadStoryVersions(bookId); });
}

QFuture<void> BookTextsController::deleteSceneTextVersion(const QString& versionId)
{
    // The signal follows the deletion, so a listener that loads the versions again no longer finds
    // this one.
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, versionId] {
            repo.deleteSceneTextVersion(bookId, versionId);
        })
        .then(&m_book, [self] { emit self->changed(BookChange::Texts); });
}

// Reports the same change as deleteSceneTextVersion, so a listener cannot tell from the signal
// which of the two kinds of version was removed.
QFuture<void> BookTextsController::deleteStoryVersion(const QString& versionId)
{
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_session.rows().project.id, versionId] {
            repo.deleteStoryVersion(bookId, versionId);
        })
        .then(&m_book, [self] { emit self->changed(BookChange::Texts); });
}

// Annotations --------------------------------------------------------------

QList<SceneAnnotation> BookTextsController::annotationsFor(const QString& sceneId) const
{
    // The annotations live encoded in the scene's editorNotes. What comes back is a decoded copy;
    // changes to it count only after saveAnnotations. An unknown scene gives an empty list.
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    return scene ? SceneAnnotation::decode(scene->editorNotes) : QList<SceneAnnotation>();
}

// Entries come in scene order, each with the scene number counted from 1 and a copy of its scene,
// so a note in the scene at index 2 is listed under number 3.
std::vector<BookTextsController::AnnotationEntry> BookTextsController::allAnnotations() const
{
    std::vector<AnnotationEntry> out;
    for (size_t i = 0; i < m_session.rows().scenes.size(); ++i)
        for (const SceneAnnotation& a : SceneAnnotation::decode(m_session.rows().scenes[i].editorNotes))
            out.push_back({a, static_cast<int>(i) + 1, m_session.rows().scenes[i]});
    return out;
}

// Replaces the complete notes of the scene, so callers read the list right before and pass it back
// with their one change.
void BookTextsController::saveAnnotations(const QString& sceneId, const QList<SceneAnnotation>& list)
{
    const std::optional<QString> encoded = SceneAnnotation::encode(list);
    // The lambda holds encoded by reference, which works only because editNow applies the change
    // before it returns. A delayed edit would need a copy.
    m_session.editNow(sceneId, [&encoded](Scene& s) { s.editorNotes = encoded; });
}

void BookTextsController::addAnnotation(const QString& sceneId, ProofCategory category, const QString& note,
                                        const QString& quote, int start)
{
    // A note of nothing but spaces, or an unknown scene, adds nothing.
    if (note.trimmed().isEmpty() || m_session.indexOfScene(sceneId) < 0)
        return;
    SceneAnnotation added;
    // updateAnnotation and deleteAnnotation find the entry by this id alone, so it has to be
    // unique within the scene.
    added.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    added.note = note.trimmed();
    added.quote = quote.trimmed();
    added.start = start;
    added.category = category;
    added.status = AnnotationStatus::open;
    // The time comes from the timer source and not straight from the system clock, so whoever
    // supplies the source decides the time.
    added.createdAt = DateTime::fromQDateTime(m_timers.now().toLocalTime());
    QList<SceneAnnotation> list = annotationsFor(sceneId);
    list.append(added);
    saveAnnotations(sceneId, list);
}

// Values that are not set stay as they are. With an unknown id no entry changes, but the list is
// still saved.
void BookTextsController::updateAnnotation(const QString& sceneId, const QString& id,
                                           std::optional<ProofCategory> category, std::optional<QString> note,
                                           std::optional<AnnotationStatus> status)
{
    QList<SceneAnnotation> list = annotationsFor(sceneId);
    for (SceneAnnotation& a : list) {
        if (a.id != id)
            continue;
        if (category)
            a.category = *category;
        if (note)
            a.note = *note;
        if (status)
            a.status = *status;
    }
    saveAnnotations(sceneId, list);
}

// Deleting the last annotation hands an empty list to the encoder; an unknown id writes the same
// entries back.
void BookTextsController::deleteAnnotation(const QString& sceneId, const QString& id)
{
    QList<SceneAnnotation> list = annotationsFor(sceneId);
    list.removeIf([&](const SceneAnnotation& a) { return a.id == id; });
    saveAnnotations(sceneId, list);
}
