// Scene texts (debounced and written at once), saved texts and annotations.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_rules.h"

#include "data/repository_executor.h"
#include "utils/timer_source.h"

#include <QUuid>

void BookEditorProvider::updateSceneTitle(const QString& id, const QString& title)
{
    if (!isLocked())
        debouncedEdit(id, [title](Scene& s) { s.title = title; });
}

void BookEditorProvider::updateSceneText(const QString& id, const QString& text)
{
    if (!isLocked())
        debouncedEdit(id, [text](Scene& s) { s.sceneText = text; });
}

void BookEditorProvider::updateIllustrationIdea(const QString& id, const QString& idea)
{
    if (!isLocked())
        debouncedEdit(id, [idea](Scene& s) { s.illustrationIdea = idea; });
}

void BookEditorProvider::setSceneImageAspect(const QString& id, ImageAspect aspect)
{
    // Works on a locked book too.
    debouncedEdit(id, [name = enumName(aspect)](Scene& s) { s.imageAspect = name; });
}

void BookEditorProvider::setScenePromptBlocks(const QString& id, const std::optional<QString>& blocks)
{
    if (!isLocked())
        debouncedEdit(id, [value = bookrules::storedPromptBlocks(blocks)](Scene& s) { s.promptBlocks = value; });
}

QFuture<void> BookEditorProvider::setSceneText(const QString& id, bool containsText, const QString& textContent)
{
    if (isLocked() || indexOfScene(id) < 0)
        return readyVoid();
    return writeScene(id, [containsText, textContent](Scene& s) {
        s.containsText = containsText;
        s.textContent = textContent;
    });
}

QFuture<void> BookEditorProvider::setSceneAltText(const QString& id, const QString& text)
{
    const std::optional<Scene> scene = sceneById(id);
    if (isLocked() || !scene || scene->altText.value_or(QString()) == text)
        return readyVoid();
    const std::optional<QString> value = text.trimmed().isEmpty() ? std::nullopt : std::optional(text);
    return writeScene(id, [value](Scene& s) { s.altText = value; });
}

QFuture<std::optional<SceneTextVersion>> BookEditorProvider::captureSceneTextVersion(const QString& sceneId,
                                                                                     const QString& field,
                                                                                     const QString& content,
                                                                                     const QString& note)
{
    if (isLocked() || content.trimmed().isEmpty())
        return ready(std::optional<SceneTextVersion>());
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, sceneId, field, content, note] {
            return repo.addSceneTextVersion(sceneId, bookId, field, content, note);
        })
        .then(this, [self](SceneTextVersion stored) {
            emit self->changed(BookChange::Texts);
            return std::optional(std::move(stored));
        });
}

QFuture<std::vector<SceneTextVersion>> BookEditorProvider::loadSceneTextVersions(const QString& sceneId,
                                                                                 const QString& field)
{
    return m_executor.run([&repo = m_repository, sceneId, field] { return repo.loadSceneTextVersions(sceneId, field); });
}

QFuture<std::vector<StoryVersion>> BookEditorProvider::loadStoryVersions()
{
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.loadStoryVersions(bookId); });
}

QFuture<void> BookEditorProvider::deleteSceneTextVersion(const QString& versionId)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, versionId] {
            repo.deleteSceneTextVersion(bookId, versionId);
        })
        .then(this, [self] { emit self->changed(BookChange::Texts); });
}

QFuture<void> BookEditorProvider::deleteStoryVersion(const QString& versionId)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, versionId] { repo.deleteStoryVersion(bookId, versionId); })
        .then(this, [self] { emit self->changed(BookChange::Texts); });
}

// Annotations --------------------------------------------------------------

QList<SceneAnnotation> BookEditorProvider::annotationsFor(const QString& sceneId) const
{
    const std::optional<Scene> scene = sceneById(sceneId);
    return scene ? SceneAnnotation::decode(scene->editorNotes) : QList<SceneAnnotation>();
}

std::vector<BookEditorProvider::AnnotationEntry> BookEditorProvider::allAnnotations() const
{
    std::vector<AnnotationEntry> out;
    for (size_t i = 0; i < m_scenes.size(); ++i)
        for (const SceneAnnotation& a : SceneAnnotation::decode(m_scenes[i].editorNotes))
            out.push_back({a, static_cast<int>(i) + 1, m_scenes[i]});
    return out;
}

void BookEditorProvider::saveAnnotations(const QString& sceneId, const QList<SceneAnnotation>& list)
{
    const std::optional<QString> encoded = SceneAnnotation::encode(list);
    m_session->editNow(sceneId, [&encoded](Scene& s) { s.editorNotes = encoded; });
}

void BookEditorProvider::addAnnotation(const QString& sceneId, ProofCategory category, const QString& note,
                                       const QString& quote, int start)
{
    if (note.trimmed().isEmpty() || indexOfScene(sceneId) < 0)
        return;
    SceneAnnotation added;
    added.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    added.note = note.trimmed();
    added.quote = quote.trimmed();
    added.start = start;
    added.category = category;
    added.status = AnnotationStatus::open;
    added.createdAt = DateTime::fromQDateTime(m_timers.now().toLocalTime());
    QList<SceneAnnotation> list = annotationsFor(sceneId);
    list.append(added);
    saveAnnotations(sceneId, list);
}

void BookEditorProvider::updateAnnotation(const QString& sceneId, const QString& id,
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

void BookEditorProvider::deleteAnnotation(const QString& sceneId, const QString& id)
{
    QList<SceneAnnotation> list = annotationsFor(sceneId);
    list.removeIf([&](const SceneAnnotation& a) { return a.id == id; });
    saveAnnotations(sceneId, list);
}
