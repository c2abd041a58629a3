// Batches of scene pictures: prompts built from the scenes alone, three
// requests at a time on one shared cursor, progress, cancel and the last
// error. Batches, restyles and print renders share the progress fields, so
// only one of them runs at a time.

#include "models/book_setup.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/scene_image_jobs.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "services/prompts/prompt_builder.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>
#include <vector>

QFuture<int> BookImageJobsController::generateImagesForScenes(const QSet<QString>& sceneIds)
{
    std::vector<Scene> chosen;
    for (const Scene& scene : m_scenes)
        if (sceneIds.contains(scene.id))
            chosen.push_back(scene);
    return runSceneBatch(chosen);
}

QFuture<int> BookImageJobsController::regenerateScenesForSubject(const QString& kind, const QString& id)
{
    return runSceneBatch(m_book.subjects().scenesUsingSubject(kind, id));
}

QFuture<int> BookImageJobsController::generateMissingSceneImages()
{
    std::vector<Scene> missing;
    for (const Scene& scene : m_scenes)
        if (!scene.imageFile)
            missing.push_back(scene);
    return runSceneBatch(missing);
}

void BookImageJobsController::cancelBatch()
{
    // Without a running batch the flag would only linger until the next one.
    if (m_batchCancelRequested || m_batchTotal <= 0)
        return;
    m_batchCancelRequested = true;
    m_batchAbort.abort();
    m_session.notify(BookChange::Jobs);
}

ImageJobContext BookImageJobsController::batchJobContext(ImageJobContext base) const
{
    base.abort = m_batchAbort;
    return base;
}

bool BookImageJobsController::isBatchCancelRequested() const
{
    return m_batchCancelRequested;
}

void BookImageJobsController::beginBatch(int total)
{
    m_batchCancelRequested = false;
    m_batchAbort = AbortSignal();
    m_lastBatchError = nullptr;
    m_batchTotal = total;
    m_batchDone = 0;
}

void BookImageJobsController::endBatch()
{
    m_batchTotal = 0;
    m_batchDone = 0;
    m_batchCancelRequested = false;
}

QString BookImageJobsController::buildSceneGenerationPrompt(const Scene& scene)
{
    ScenePromptInput in;
    in.absent = m_book.sceneList().sceneAbsentContext(scene.id);
    in.characters = m_book.sceneList().sceneCharacterContext(scene.id);
    in.places = m_book.sceneList().scenePlacesContext(scene.id);
    in.elements = m_book.sceneList().sceneElementsContext(scene.id);
    in.colorMode = m_book.colorMode();
    in.containsText = scene.containsText;
    in.textContent = scene.textContent;
    in.idea = scene.illustrationIdea.trimmed().isEmpty() ? scene.sceneText : scene.illustrationIdea;
    in.setting = m_project.setting;
    in.style = m_project.stylePrompt;
    in.withStyleReference = !m_book.references().styleReferenceImages().empty();
    in.blocks.withTurnaroundSheet = m_book.references().sceneSendsTurnaroundSheet(scene);
    static const PromptBuilder fallbackBuilder;
    return (m_book.promptBuilder() ? *m_book.promptBuilder() : fallbackBuilder).generationPrompt(in);
}

QFuture<int> BookImageJobsController::runSceneBatch(const std::vector<Scene>& scenes)
{
    if (m_session.isLocked() || m_batchTotal > 0 || scenes.empty())
        return QtFuture::makeReadyFuture(0);
    beginBatch(static_cast<int>(scenes.size()));
    m_session.notify(BookChange::Jobs);

    QStringList ids;
    for (const Scene& scene : scenes)
        ids << scene.id;
    // The first picture of a book becomes its style reference; run it alone so
    // that every later scene is sent with it.
    const bool firstAlone = !m_project.styleReferenceFile || m_project.styleReferenceFile->trimmed().isEmpty();
    auto self = keepAlive();
    return sceneimagejobs::runSchedule(
               &m_book, m_batchTotal, firstAlone, [self] { return self->m_batchCancelRequested; },
               [self, ids](int index) { return self->generateOneInBatch(ids.at(index)); },
               [self] {
                   self->batchItemDone();
                   self->m_session.notify(BookChange::Jobs);
               })
        .then(&m_book, [self](QFuture<int> done) {
            self->endBatch();
            self->m_session.notify(BookChange::Jobs);
            return done.result(); // passes an unexpected failure on
        });
}

QFuture<bool> BookImageJobsController::generateOneInBatch(const QString& sceneId)
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (m_batchCancelRequested || !scene)
        return QtFuture::makeReadyFuture(false);
    const QString prompt = buildSceneGenerationPrompt(*scene);
    const QStringList references = m_book.references().consistencyReferences(*scene);
    const bool lossy = m_book.storeLossy();
    auto self = keepAlive();
    // No size or quality: a batch uses the book's aspect at the book's resolution, not the scene's aspect.
    ImageRequestOptions options;
    options.lossy = lossy;
    return requestWithContentTemplate(*scene, prompt, references, options, batchJobContext())
        .then(&m_book, [self](const QByteArray& bytes) { return self->m_book.autoUpscaleForPrint(bytes); })
        .unwrap()
        .then(&m_book,
              [self, sceneId, prompt, lossy](const QByteArray& bytes) {
                  // A cancel aborts the request under way; an answer that came before it is stored.
                  return self->storeSceneImage(sceneId, SceneJobAnswer{bytes, QStringLiteral("generate"), prompt, lossy});
              })
        .unwrap()
        .then(&m_book, [self](QFuture<bool> done) {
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
