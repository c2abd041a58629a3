// A new picture of one scene: the job frame that every single job of a scene
// shares (one job per scene, a cancel that aborts its request), storing the answer as the
// scene's new current version, and the scene's content template.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "models/book_setup.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/reference_selection.h"
#include "providers/book_editor/book_references_controller.h"
#include "services/openai/image_generator.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

// Asks runSceneJob for no current picture, so it also works for a scene that has none yet. The
// quality is left at the default of the options, whereas the edits set it themselves. The prompt
// is the caller's and is recorded as it was given.
QFuture<void> BookImageJobsController::generateSceneImage(const QString& sceneId, const QString& prompt,
                                                     const QSet<QString>& excludedReferences)
{
    auto self = keepAlive();
    return runSceneJob(sceneId, false, [self, prompt, excludedReferences](const Scene& scene, const QString&) {
        // Excluded paths leave after the cap of eight; nothing moves up in their place.
        const QStringList references = self->m_book.references().consistencyReferences(scene, excludedReferences);
        ImageRequestOptions options;
        options.size = self->m_book.sceneImageSize(scene);
        options.lossy = self->m_book.storeLossy();
        // The print upscaling sits between request and answer, so its output is what gets stored.
        // The unwrap waits for it before the answer is built.
        return self->requestWithContentTemplate(scene, prompt, references, options, self->sceneJobContext(scene.id))
            .then(&self->m_book, [self](const QByteArray& bytes) { return self->m_book.autoUpscaleForPrint(bytes); })
            .unwrap()
            .then([prompt, lossy = self->m_book.storeLossy()](const QByteArray& bytes) {
                // The template line is for the image service only.
                return SceneJobAnswer{bytes, QStringLiteral("generate"), prompt, lossy};
            });
    });
}

bool BookImageJobsController::isGeneratingScene(const QString& sceneId) const
{
    return m_book.m_generatingScenes.contains(sceneId);
}

// Frees the scene without waiting for the request to end, so a new job may start on it at once.
// Does nothing when the scene has no running job.
void BookImageJobsController::cancelSceneGeneration(const QString& sceneId)
{
    const auto job = m_sceneJobs.constFind(sceneId);
    if (job == m_sceneJobs.constEnd())
        return;
    // The scene is free now; the aborted request's ending finds its job gone.
    const AbortSignal abort = job->abort;
    // The signal was copied out first, because erasing the entry ends the life of the job that
    // holds it.
    m_sceneJobs.erase(job);
    m_book.m_generatingScenes.remove(sceneId);
    // The abort comes after both removals. If it ends the request immediately, the job's
    // continuations already find the entry gone and neither store a picture nor report a failure.
    abort.abort();
    m_session.notify(BookChange::Jobs);
}

// Adds the running job's abort signal to a context and leaves its other settings, such as a tier
// chosen by the caller, alone. Without a registered job the base comes back unchanged, and
// cancelSceneGeneration can't reach that request.
ImageJobContext BookImageJobsController::sceneJobContext(const QString& sceneId, ImageJobContext base) const
{
    if (const auto job = m_sceneJobs.constFind(sceneId); job != m_sceneJobs.constEnd())
        base.abort = job->abort;
    return base;
}

int BookImageJobsController::missingImageCount() const
{
    return static_cast<int>(std::count_if(m_scenes.begin(), m_scenes.end(),
                                          [](const Scene& s) { return !s.hidden && !s.imageFile; }));
}

// Hidden scenes count here, unlike in missingImageCount: a book whose only scene without a picture
// is hidden has zero missing images, yet this answers false. The check for an empty book is needed
// because all_of is true for an empty range.
bool BookImageJobsController::allScenesIllustrated() const
{
    return !m_scenes.empty()
           && std::all_of(m_scenes.begin(), m_scenes.end(), [](const Scene& s) { return s.imageFile.has_value(); });
}

void BookImageJobsController::setImageForceDirect(bool forceDirect)
{
    // An unchanged value returns early as well, so listeners are notified only about a real
    // change.
    if (!m_book.m_imageService || m_book.m_imageService->forceDirect() == forceDirect)
        return;
    m_book.m_imageService->setForceDirect(forceDirect);
    m_session.notify(BookChange::Settings);
}

// The frame around each scene job: check, register, run `work`, store its answer, unregister.
// `work` gets a copy of the scene taken at the start. A refused job returns a finished future
// rather than a failed one, so the caller can't tell it from success.
QFuture<void> BookImageJobsController::runSceneJob(const QString& sceneId, bool needsCurrentImage, SceneJobWork work)
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    if (m_session.isLocked() || !scene || m_book.m_generatingScenes.contains(sceneId))
        return QtFuture::makeReadyFuture();
    QString current;
    if (needsCurrentImage) {
        const std::optional<QString> file = m_book.sceneImage(*scene);
        if (!file)
            return QtFuture::makeReadyFuture();
        current = *file;
    }
    // Registration must precede `work`, which looks up its abort signal through sceneJobContext.
    // The set and the map are filled together here and must be emptied together too; a scene left
    // in the set would refuse every later job.
    m_book.m_generatingScenes.insert(sceneId);
    // The number tells jobs of the same scene apart. If job 7 is cancelled and job 8 starts, the
    // late answer of 7 finds id 8 registered and is dropped.
    const int jobId = ++m_book.m_lastJob;
    m_sceneJobs.insert(sceneId, RunningJob{jobId, AbortSignal()});
    m_session.notify(BookChange::Jobs);

    QFuture<SceneJobAnswer> answer;
    try {
        // `work` may throw before it returns a future. Turning that into a failed future sends it
        // through the same clean-up below, instead of leaving the scene marked as busy.
        answer = work(*scene, current);
    } catch (...) {
        answer = QtFuture::makeExceptionalFuture<SceneJobAnswer>(std::current_exception());
    }
    auto self = keepAlive();
    // A cancel takes the job out at once; whatever it still brings is dropped.
    auto stillRunning = [self, sceneId, jobId] {
        const auto job = self->m_sceneJobs.constFind(sceneId);
        return job != self->m_sceneJobs.constEnd() && job->id == jobId;
    };
    return answer
        .then(&m_book,
              [self, sceneId, stillRunning](const SceneJobAnswer& result) {
                  // The scene may have been deleted while the request ran, so its presence is
                  // checked again along with the job. This step is skipped if the answer failed.
                  if (!stillRunning() || self->m_session.indexOfScene(sceneId) < 0)
                      return QtFuture::makeReadyFuture();
                  return self->storeSceneImage(sceneId, result).then([](bool) {});
              })
        .unwrap()
        .then(&m_book, [self, sceneId, stillRunning](QFuture<void> done) {
            // Taking the future itself instead of its value makes this step run after a failure as
            // well, so the scene is freed in both cases.
            if (!stillRunning())
                return; // cancelled: the scene was freed then, and the abort is no failure
            self->m_sceneJobs.remove(sceneId);
            self->m_book.m_generatingScenes.remove(sceneId);
            self->m_session.notify(BookChange::Jobs);
            // Rethrows the stored exception, if there is one, so it has to stay behind the
            // clean-up.
            done.waitForFinished(); // passes a failure on unchanged
        });
}

// Writes the answer as a new image version, then points the scene at it. The result is false when
// the scene is gone, either before the write or by the time it has finished, and true once
// everything is written.
QFuture<bool> BookImageJobsController::storeSceneImage(const QString& sceneId, const SceneJobAnswer& answer)
{
    if (m_session.indexOfScene(sceneId) < 0)
        return QtFuture::makeReadyFuture(false);
    // Image set and style are copied before the write is queued, so the version records the values
    // valid now, even if the user switches them before the executor gets to it.
    ImageVersionOptions options;
    options.lossy = answer.lossy;
    options.prompt = answer.prompt;
    options.setId = m_project.activeImageSetId;
    options.style = m_project.stylePrompt;
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, sceneId, bytes = answer.bytes, source = answer.source,
              options] { return repo.addImageVersion(bookId, sceneId, bytes, source, options); })
        .then(&m_book,
              [self, sceneId, prompt = answer.prompt](const ImageVersion& version) {
                  // These two calls come before the next check because the version exists in
                  // storage by now, whether or not the scene is still in memory.
                  self->m_book.evict(version.fileName);
                  self->m_book.sceneImages().versionAdded(sceneId);
                  if (self->m_session.indexOfScene(sceneId) < 0)
                      return QtFuture::makeReadyFuture(false);
                  // The scene as it is in memory now: edits made while the request ran stay.
                  return self
                      ->m_session.writeScene(sceneId,
                                   [name = version.fileName, id = version.id, prompt](Scene& s) {
                                       // File, version id and prompt change in one write so that
                                       // they always describe the same picture; redrawSceneAsDraft
                                       // later reuses this prompt.
                                       s.imageFile = name;
                                       s.activeImageVersionId = id;
                                       s.lastImagePrompt = prompt;
                                   })
                      .then(&self->m_book,
                            [self, name = version.fileName] { return self->m_book.references().adoptStyleReferenceIfNone(name); })
                      .unwrap()
                      .then([] { return true; });
              })
        .unwrap();
}

// Resolves the template's version id to a file by searching the versions of this scene only.
QFuture<std::optional<QString>> BookImageJobsController::contentTemplateFile(const Scene& scene)
{
    if (!scene.contentTemplateVersionId)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, sceneId = scene.id] { return repo.loadImageVersions(sceneId); })
        .then(&m_book, [self, versionId = *scene.contentTemplateVersionId](const std::vector<ImageVersion>& versions) {
            const auto found = std::find_if(versions.begin(), versions.end(),
                                            [&](const ImageVersion& v) { return v.id == versionId; });
            // An id that no longer matches a version gives no template instead of an error, so the
            // request goes ahead without one.
            if (found == versions.end())
                return std::optional<QString>();
            return self->m_book.fileForName(found->fileName);
        });
}

QFuture<QByteArray> BookImageJobsController::requestSceneImage(const QString& prompt, const QStringList& files,
                                                          const ImageRequestOptions& options,
                                                          const ImageJobContext& job)
{
    // Without files there is nothing to edit, so the picture is generated from the prompt alone.
    if (files.isEmpty())
        return m_book.generateImage(prompt, options, job);
    return m_book.editImage(prompt, files, options, job);
}

QFuture<QByteArray> BookImageJobsController::requestWithContentTemplate(const Scene& scene, const QString& prompt,
                                                                   const QStringList& references,
                                                                   const ImageRequestOptions& options,
                                                                   const ImageJobContext& job)
{
    auto self = keepAlive();
    return contentTemplateFile(scene)
        .then(&m_book,
              [self, prompt, references, options, job](const std::optional<QString>& contentTemplate) {
                  // Template and references are merged before requestSceneImage chooses the kind
                  // of request, so that choice depends on the merged file list, not on
                  // `references` alone. The caller's `prompt` stays untouched; only the merged
                  // input carries the text that is sent.
                  const ImageRequestInput input = refselection::withContentTemplate(contentTemplate, references, prompt);
                  return self->requestSceneImage(input.sentPrompt, input.files, options, job);
              })
        .unwrap();
}
