// Batches of scene pictures: prompts built from the scenes alone, three
// requests at a time on one shared cursor, progress, cancel and the last
// error. Batches, restyles and print renders share the progress fields, so
// only one of them runs at a time.

#include "models/book_setup.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/scene_image_jobs.h"
#include "services/prompts/prompt_builder.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <vector>

QFuture<int> BookEditorProvider::generateImagesForScenes(const QSet<QString>& sceneIds)
{
    std::vector<Scene> chosen;
    for (const Scene& scene : m_scenes)
        if (sceneIds.contains(scene.id))
            chosen.push_back(scene);
    return runSceneBatch(chosen);
}

QFuture<int> BookEditorProvider::regenerateScenesForSubject(const QString& kind, const QString& id)
{
    return runSceneBatch(scenesUsingSubject(kind, id));
}

QFuture<int> BookEditorProvider::generateMissingSceneImages()
{
    std::vector<Scene> missing;
    for (const Scene& scene : m_scenes)
        if (!scene.imageFile)
            missing.push_back(scene);
    return runSceneBatch(missing);
}

void BookEditorProvider::cancelBatch()
{
    // Without a running batch the flag would only linger until the next one.
    if (m_batchCancelRequested || m_batchTotal <= 0)
        return;
    m_batchCancelRequested = true;
    m_batchAbort.abort();
    emit changed(BookChange::Jobs);
}

ImageJobContext BookEditorProvider::batchJobContext(ImageJobContext base) const
{
    base.abort = m_batchAbort;
    return base;
}

QString BookEditorProvider::buildSceneGenerationPrompt(const Scene& scene)
{
    ScenePromptInput in;
    in.absent = sceneList().sceneAbsentContext(scene.id);
    in.characters = sceneList().sceneCharacterContext(scene.id);
    in.places = sceneList().scenePlacesContext(scene.id);
    in.elements = sceneList().sceneElementsContext(scene.id);
    in.colorMode = colorMode();
    in.containsText = scene.containsText;
    in.textContent = scene.textContent;
    in.idea = scene.illustrationIdea.trimmed().isEmpty() ? scene.sceneText : scene.illustrationIdea;
    in.setting = m_project.setting;
    in.style = m_project.stylePrompt;
    in.withStyleReference = !styleReferenceImages().empty();
    in.blocks.withTurnaroundSheet = sceneSendsTurnaroundSheet(scene);
    static const PromptBuilder fallbackBuilder;
    return (m_promptBuilder ? *m_promptBuilder : fallbackBuilder).generationPrompt(in);
}

QFuture<int> BookEditorProvider::runSceneBatch(const std::vector<Scene>& scenes)
{
    if (isLocked() || m_batchTotal > 0 || scenes.empty())
        return QtFuture::makeReadyFuture(0);
    m_batchCancelRequested = false;
    m_batchAbort = AbortSignal();
    m_lastBatchError = nullptr;
    m_batchTotal = static_cast<int>(scenes.size());
    m_batchDone = 0;
    emit changed(BookChange::Jobs);

    QStringList ids;
    for (const Scene& scene : scenes)
        ids << scene.id;
    // The first picture of a book becomes its style reference; run it alone so
    // that every later scene is sent with it.
    const bool firstAlone = !m_project.styleReferenceFile || m_project.styleReferenceFile->trimmed().isEmpty();
    auto self = shared_from_this();
    return sceneimagejobs::runSchedule(
               this, m_batchTotal, firstAlone, [self] { return self->m_batchCancelRequested; },
               [self, ids](int index) { return self->generateOneInBatch(ids.at(index)); },
               [self] {
                   ++self->m_batchDone;
                   emit self->changed(BookChange::Jobs);
               })
        .then(this, [self](QFuture<int> done) {
            self->m_batchTotal = 0;
            self->m_batchDone = 0;
            self->m_batchCancelRequested = false;
            emit self->changed(BookChange::Jobs);
            return done.result(); // passes an unexpected failure on
        });
}

QFuture<bool> BookEditorProvider::generateOneInBatch(const QString& sceneId)
{
    const std::optional<Scene> scene = sceneById(sceneId);
    if (m_batchCancelRequested || !scene)
        return QtFuture::makeReadyFuture(false);
    const QString prompt = buildSceneGenerationPrompt(*scene);
    const QStringList references = consistencyReferences(*scene);
    const bool lossy = storeLossy();
    auto self = shared_from_this();
    // No size or quality: a batch uses the book's aspect at the book's resolution, not the scene's aspect.
    ImageRequestOptions options;
    options.lossy = lossy;
    return requestWithContentTemplate(*scene, prompt, references, options, batchJobContext())
        .then(this, [self](const QByteArray& bytes) { return self->autoUpscaleForPrint(bytes); })
        .unwrap()
        .then(this,
              [self, sceneId, prompt, lossy](const QByteArray& bytes) {
                  // A cancel aborts the request under way; an answer that came before it is stored.
                  return self->storeSceneImage(sceneId, SceneJobAnswer{bytes, QStringLiteral("generate"), prompt, lossy});
              })
        .unwrap()
        .then(this, [self](QFuture<bool> done) {
            try {
                return done.result();
            } catch (const Cancelled&) {
                return false;
            } catch (...) {
                self->m_lastBatchError = std::current_exception();
                return false;
            }
        });
}
