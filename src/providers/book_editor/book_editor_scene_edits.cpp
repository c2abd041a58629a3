// Edits of a scene's current picture: details by prompt, a draft redraw, a
// colouring page, a character hidden in a masked circle, and a character
// matched to its reference. Each one is a scene job of its own: it carries its
// own tier, size and quality, so jobs running beside it keep theirs.

#include "models/book_setup.h"
#include "models/enum_names.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/reference_selection.h"
#include "providers/book_editor/scene_image_jobs.h"
#include "providers/book_editor/book_references_controller.h"
#include "services/print_upscaler.h"
#include "utils/worker_task.h"

#include <QFile>
#include <QFuture>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// Runs in up to three steps inside one scene job: settle the resolution tier, send the current
// picture with the prompt, then, if asked, scale the answer towards the source picture. Each step
// returns a future that is unwrapped, so the job ends only after the last of them, and a failure
// in one skips the rest.
QFuture<void> BookImageJobsController::editSceneImage(const QString& sceneId, const QString& prompt,
                                                 bool preserveSourceResolution, const std::optional<QString>& size)
{
    auto self = keepAlive();
    return runSceneJob(sceneId, true, [self, prompt, preserveSourceResolution, size](const Scene& scene,
                                                                                     const QString& current) {
        const ImageResolution book = enumFromName<ImageResolution>(self->m_project.imageResolution);
        // A size given by the caller makes measuring the current picture needless, so the book's
        // own tier is taken at once and then only decides quality and job context.
        QFuture<ImageResolution> tier = size ? QtFuture::makeReadyFuture(book) : self->m_book.detailEditTier(current);
        return tier
            .then(&self->m_book,
                  [self, scene, current, prompt, preserveSourceResolution, size, book](ImageResolution editTier) {
                      // Lossless storage needs both the edit and the book at the high tier. A high
                      // edit in a draft book is still stored lossy, and so is a draft edit in a
                      // high book.
                      const bool lossy = !(editTier == ImageResolution::high && book == ImageResolution::high);
                      ImageRequestOptions options;
                      // Without an explicit size, the scene's aspect and the tier settled above
                      // decide it together, so the edit keeps the shape of its scene.
                      options.size = size ? *size : imageSizeString(self->m_book.sceneAspect(scene), editTier);
                      options.quality = apiQuality(editTier);
                      options.lossy = lossy;
                      QFuture<QByteArray> answer =
                          self->m_book.editImage(prompt, {current}, options,
                                          self->sceneJobContext(scene.id, self->m_book.jobContextFor(editTier)));
                      // The scaling works on the bytes before they become a job answer, so the
                      // stored version is already the scaled one.
                      if (preserveSourceResolution)
                          answer = answer
                                       .then(&self->m_book,
                                             [self, current](const QByteArray& bytes) {
                                                 return self->matchSourceResolution(bytes, current);
                                             })
                                       .unwrap();
                      return answer.then([prompt, lossy](const QByteArray& bytes) {
                          return SceneJobAnswer{bytes, QStringLiteral("edit"), prompt, lossy};
                      });
                  })
            .unwrap();
    });
}

// Redraws at the draft tier in one of two ways. With `fresh` the prompt is rebuilt from the scene
// and the current picture is not sent by this method; otherwise the last prompt is reused and the
// current picture guides the result. Either way a scene without a current picture is refused by
// runSceneJob.
QFuture<void> BookImageJobsController::redrawSceneAsDraft(const QString& sceneId, bool fresh)
{
    auto self = keepAlive();
    return runSceneJob(sceneId, true, [self, fresh](const Scene& scene, const QString& current) {
        const QString last = scene.lastImagePrompt.value_or(QString());
        // The last prompt is reused only if it holds more than blanks; a scene whose picture has
        // no recorded prompt gets a newly built one even when `fresh` is false.
        const QString prompt =
            fresh || last.trimmed().isEmpty() ? self->buildSceneGenerationPrompt(scene) : last;
        const QStringList references = self->m_book.references().consistencyReferences(scene);
        // The draft tier travels with this job's request only; a restyle or
        // another edit running meanwhile keeps its own.
        const ImageJobContext job = self->sceneJobContext(scene.id, self->m_book.jobContextFor(ImageResolution::draft));
        ImageRequestOptions options;
        options.size = imageSizeString(self->m_book.sceneAspect(scene), ImageResolution::draft);
        options.quality = apiQuality(ImageResolution::draft);
        options.lossy = true;
        QFuture<QByteArray> answer;
        // The fresh path goes through the scene's chosen content template, if it has one. The
        // other path puts the current picture in that role and passes on at most the first three
        // references: of five, the last two are left out.
        if (fresh) {
            answer = self->requestWithContentTemplate(scene, prompt, references, options, job);
        } else {
            // The current picture is the template of the redraw.
            const ImageRequestInput input =
                refselection::withContentTemplate(current, references.mid(0, 3), prompt);
            answer = self->m_book.editImage(input.sentPrompt, input.files, options, job);
        }
        return answer.then([prompt](const QByteArray& bytes) {
            return SceneJobAnswer{bytes, QStringLiteral("generate"), prompt, true};
        });
    });
}

// Sends the current picture alone, with a fixed prompt and the book's general size and quality.
// The answer becomes the scene's new current version like that of any other scene job.
QFuture<void> BookImageJobsController::createColoringPage(const QString& sceneId)
{
    auto self = keepAlive();
    return runSceneJob(sceneId, true, [self](const Scene& scene, const QString& current) {
        const QString prompt = sceneimagejobs::coloringPagePrompt();
        ImageRequestOptions options;
        options.size = self->m_book.imageSize();
        options.quality = self->m_book.imageQuality();
        options.lossy = self->m_book.storeLossy();
        // The stored flag is taken from the same options as the request, so a settings change
        // while the request runs cannot make the two differ.
        return self->m_book.editImage(prompt, {current}, options, self->sceneJobContext(scene.id))
            .then([prompt, lossy = options.lossy](const QByteArray& b) {
                return SceneJobAnswer{b, QStringLiteral("coloring"), prompt, lossy};
            });
    });
}

// Chains three asynchronous steps: read the pixel size of the current picture, draw a mask of that
// size on a worker, then send picture and mask together. The prompt and the file list are prepared
// beforehand and captured by copy, because this method has long returned when the later steps run.
QFuture<void> BookImageJobsController::hideCharacterInScene(const QString& characterName,
                                                       const std::optional<QString>& referenceFile,
                                                       const QString& note, const QString& sceneId, double x,
                                                       double y, double radius)
{
    auto self = keepAlive();
    return runSceneJob(sceneId, true, [=](const Scene&, const QString& current) {
        const QString prompt = sceneimagejobs::hideCharacterPrompt(characterName, note);
        // The context is fetched while this job is surely the registered one. Looked up only after
        // the mask is done, it could miss the abort signal of a job cancelled meanwhile, or pick
        // up that of a newer job on the same scene.
        const ImageJobContext job = self->sceneJobContext(sceneId);
        QStringList files{current};
        // The current picture stays first in the list, and the reference, if given, follows it.
        // The mask is built from the first picture's size, so the order matters.
        if (referenceFile)
            files << *referenceFile;
        // The measured size of the file is used rather than the requested output size, so that the
        // mask has the same pixel dimensions as the picture it covers.
        return self->m_book.imageSizePx(current)
            .then(&self->m_book, [=](QSize px) { return buildHoleMask(px.width(), px.height(), x, y, radius); })
            .unwrap()
            .then(&self->m_book,
                  [=](const QByteArray& mask) {
                      ImageRequestOptions options;
                      options.size = self->m_book.imageSize();
                      options.quality = self->m_book.imageQuality();
                      options.lossy = self->m_book.storeLossy();
                      options.mask = mask;
                      return self->m_book.editImage(prompt, files, options, job);
                  })
            .unwrap()
            .then([prompt, lossy = self->m_book.storeLossy()](const QByteArray& bytes) {
                return SceneJobAnswer{bytes, QStringLiteral("edit"), prompt, lossy};
            });
    });
}

// Sends the scene's picture first and the character's reference second, in a single edit request.
// Unlike in hideCharacterInScene the reference is required and no mask limits the change, so the
// whole picture may be redrawn.
QFuture<void> BookImageJobsController::regenerateSceneToMatchReference(const QString& sceneId, const QString& description,
                                                                  const QString& characterName,
                                                                  const QString& referenceFile)
{
    auto self = keepAlive();
    return runSceneJob(sceneId, true, [=](const Scene&, const QString& current) {
        const QString prompt = sceneimagejobs::matchReferencePrompt(characterName, description);
        ImageRequestOptions options;
        options.size = self->m_book.imageSize();
        options.quality = self->m_book.imageQuality();
        options.lossy = self->m_book.storeLossy();
        return self->m_book.editImage(prompt, {current, referenceFile}, options, self->sceneJobContext(sceneId))
            .then([prompt, lossy = options.lossy](const QByteArray& bytes) {
                return SceneJobAnswer{bytes, QStringLiteral("consistency"), prompt, lossy};
            });
    });
}

// Used by editSceneImage after the answer has arrived. The bytes and the path are captured by
// copy, since the task outlives this call.
QFuture<QByteArray> BookImageJobsController::matchSourceResolution(const QByteArray& bytes, const QString& sourceFile)
{
    // Reading, decoding and scaling run on a worker; any failure keeps the answer as it came.
    return runWorkerTask([bytes, sourceFile] {
        try {
            QFile file(sourceFile);
            // A source that can't be opened, for instance because it was deleted while the request
            // ran, only costs the scaling, not the finished picture.
            if (!file.open(QIODevice::ReadOnly))
                return bytes;
            const UpscaleResult result = printupscaler::matchLongEdgeSync(bytes, file.readAll());
            // An empty result counts as "not scaled"; passing it on would store an empty picture.
            return result.bytes.isEmpty() ? bytes : result.bytes;
        } catch (...) {
            // Swallowing the exception here is deliberate in effect: let through, it would fail
            // the whole scene job and lose an answer that already exists.
            return bytes;
        }
    });
}

// The circle's values go to the drawing function unchanged; nothing here clamps or converts them
// to pixels.
QFuture<QByteArray> BookImageJobsController::buildHoleMask(int width, int height, double x, double y, double radius)
{
    // QImage and QPainter on a plain image are safe off the UI thread.
    return runWorkerTask(
        [width, height, x, y, radius] { return sceneimagejobs::holeMaskPng(width, height, x, y, radius); });
}
