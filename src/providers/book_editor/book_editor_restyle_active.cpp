// Drawing into the active image set with the restyle machinery: pages it
// lacks, its style references, a subject picture from another set (redrawn
// or taken over), and the create dialog's sample picture.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_rules.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_restyle_rules.h"
#include "providers/book_editor/book_subjects_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "services/openai/image_describer.h"
#include "utils/image_codec.h"
#include "utils/date_time.h"
#include "utils/user_error.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// A page the active set lacks and the file it is redrawn from.
struct MissingRestylePage {
    Scene scene;
    // A stored file name, not a path; fileForName has to resolve it before the file can be opened.
    QString source;
};

/// Runs `then` after `work`, whether it succeeded or not, and passes its outcome on.
template <class T, class End>
QFuture<T> restyleAlways(QObject* context, QFuture<T> work, End end)
{
    // Taking the QFuture itself rather than its value makes the continuation run after a failure
    // too; a continuation on the plain value would be skipped, and `end` with it.
    return work.then(context, [end](QFuture<T> done) {
        end();
        // The check comes after `end`, so the cleanup has already happened when the error travels
        // on. Throwing here stores the same exception in the returned future, where the caller
        // finds it.
        if (const std::exception_ptr error = bookeditor::failureOf(done))
            std::rethrow_exception(error);
        return done.result();
    });
}

} // namespace

// Missing pages --------------------------------------------------------------------

QFuture<int> BookImageSetsController::restyleMissingScenesInActiveSet()
{
    // Works in three steps: a worker looks up which files the sets hold, the book's thread picks
    // the pages the active set lacks and redraws them one after another, and the active set is
    // then switched to again. The result is the number of pages actually drawn.
    const std::optional<ImageSet> active = heldImageSet(m_project.activeImageSetId);
    // Leaving here gives 0 before the running flag is set, so no endRestyleRun is due. A standard
    // set is turned away because it serves as the source of the redrawing, not as its target.
    if (restyleRefused() || !active || isStandardSet(*active))
        return QtFuture::makeReadyFuture(0);
    // Set before the first asynchronous step, so that a call arriving while the lookup is still
    // under way already sees a run in progress. From here on, every outcome has to pass through
    // restyleAlways at the end.
    m_restyleRunning = true;
    const std::optional<ImageSet> standard = lastStandardSet();
    // The ids are copied out here so the worker doesn't read m_scenes, which belongs to the book's
    // thread.
    QStringList sceneIds;
    for (const Scene& scene : m_scenes)
        sceneIds << scene.id;
    struct Members {
        restylerules::SetMemberFiles active;
        restylerules::SetMemberFiles standard;
    };
    auto self = keepAlive();
    // Shared, because the step that raises it and the last continuation that reads it are separate
    // lambdas which both outlive this call.
    auto count = std::make_shared<int>(0);
    QFuture<int> run =
        m_executor
            .run([&repo = m_repository, bookId = m_project.id, activeId = active->id,
                  standardId = standard ? std::optional<QString>(standard->id) : std::nullopt, sceneIds] {
                Members out;
                out.active = restylerules::setMemberFiles(repo, bookId, activeId, sceneIds);
                // Without a standard set, out.standard stays empty and each page falls back to the
                // scene's own picture.
                if (standardId)
                    out.standard = restylerules::setMemberFiles(repo, bookId, *standardId, sceneIds);
                return out;
            })
            .then(&m_book,
                  [self, active = *active, count](const Members& members) {
                      auto pages = std::make_shared<std::vector<MissingRestylePage>>();
                      for (const Scene& scene : self->m_scenes) {
                          if (members.active.sceneFiles.contains(scene.id))
                              continue;
                          // The standard set's file wins, then the scene's imageFile, then an
                          // empty string. With a.png in the standard set and b.png on the scene,
                          // a.png is redrawn; b.png is used only if the standard set has no entry
                          // for that scene.
                          const QString source =
                              members.standard.sceneFiles.value(scene.id, scene.imageFile.value_or(QString()));
                          const std::optional<QString> path =
                              source.trimmed().isEmpty() ? std::nullopt : self->m_book.fileForName(source);
                          // A page without a usable source file is left out silently. It counts
                          // neither towards the batch total nor towards the result.
                          if (path && self->m_book.exists(*path))
                              pages->push_back({scene, source});
                      }
                      // Nothing to draw means no batch is started and no set is switched to. The
                      // count stays 0, and the run is still ended by restyleAlways.
                      if (pages->empty())
                          return QtFuture::makeReadyFuture();
                      // The total covers only drawable pages: with 10 scenes, 6 already in the set
                      // and 1 without a source file, the batch has 3 items.
                      self->startRestyleBatch(int(pages->size()));
                      // The idle settings: edit mode at the book's own resolution.
                      const RestyleJob job;
                      // The condition and the step are separate lambdas, so they share the
                      // position through this pointer.
                      auto next = std::make_shared<size_t>(0);
                      // Copied because `members` is only a reference valid during this
                      // continuation, while the steps run later.
                      const QHash<QString, QString> ownerFiles = members.active.ownerFiles;
                      return restylerules::repeatWhile(
                                 &self->m_book,
                                 [self, pages, next] { return !self->m_book.imageJobs().isBatchCancelRequested() && *next < pages->size(); },
                                 [self, pages, next, active, job, count, ownerFiles] {
                                     // The position moves on before the drawing starts, so a page
                                     // that yields nothing is not tried again. A cancel request is
                                     // looked at in the condition, between pages, and does not
                                     // interrupt this step.
                                     const MissingRestylePage page = pages->at((*next)++);
                                     self->setRestyleStatus(self->restylePageStatus(page.scene, QStringLiteral("?")));
                                     const QStringList refs = self->restylePageRefs(page.scene.id, ownerFiles);
                                     return self->restyleOneInBatch(page.scene, active, refs, page.source, job)
                                         .then(&self->m_book, [self, count](const std::optional<QString>& made) {
                                             // Only a page that produced a file raises the result,
                                             // but the batch item is ticked off either way, so the
                                             // progress still reaches its total when a drawing
                                             // comes back empty.
                                             if (made)
                                                 ++*count;
                                             self->m_book.imageJobs().batchItemDone();
                                             self->m_session.notify(BookChange::Jobs | BookChange::ImageSets);
                                         });
                                 })
                          .then(&self->m_book, [self, id = active.id] { return self->switchImageSet(id); })
                          .unwrap();
                  })
            .unwrap()
            .then(&m_book, [count] { return *count; });
    return restyleAlways(&m_book, run, [self] { self->endRestyleRun(); });
}

// Style references of the active set ---------------------------------------------------

QFuture<int> BookImageSetsController::restyleStyleRefsForActiveSet(const ImageDescriber* describer, bool force)
{
    const std::optional<ImageSet> active = heldImageSet(m_project.activeImageSetId);
    // Without `force`, a set that already lists style references is left as it is and the result
    // is 0.
    if (restyleRefused() || !active || isStandardSet(*active) ||
        (!force && !active->styleRefFiles.trimmed().isEmpty()))
        return QtFuture::makeReadyFuture(0);
    m_restyleRunning = true;
    // Same field order as in restyleTestImage: regenerate is on and keepComposition is off, so the
    // references are drawn anew without being held to the source's layout.
    const RestyleJob job{{}, true, false, describer};
    auto self = keepAlive();
    // Collects the new file names in drawing order; the list is written in one go after the loop,
    // not picture by picture.
    auto made = std::make_shared<QStringList>();
    QFuture<int> run =
        ensureStandardSet()
            .then(&m_book,
                  [self, job, made, activeId = active->id](const std::optional<QString>&) {
                      // Looked up only now, because ensureStandardSet has just finished and the
                      // result of an earlier lookup could be out of date.
                      const std::optional<ImageSet> standard = self->lastStandardSet();
                      // The standard set's own list comes first; if that is empty or there is no
                      // such set, the book's current style references are the sources.
                      QStringList names = standard ? imagerules::decodeFileList(standard->styleRefFiles) : QStringList();
                      if (names.isEmpty())
                          names = self->m_book.references().styleReferenceFileNames();
                      // Holds resolved paths, unlike `names`. Names whose file does not exist drop
                      // out here, so the batch total matches what can be drawn.
                      auto sources = std::make_shared<QStringList>();
                      for (const QString& name : names)
                          if (const auto path = self->m_book.fileForName(name); path && self->m_book.exists(*path))
                              *sources << *path;
                      // Fetched again by id, since the set may have changed or gone while the
                      // standard set was being ensured. If it is gone, nothing is drawn.
                      const std::optional<ImageSet> target = self->heldImageSet(activeId);
                      if (sources->isEmpty() || !target)
                          return QtFuture::makeReadyFuture();
                      self->startRestyleBatch(int(sources->size()));
                      auto next = std::make_shared<qsizetype>(0);
                      return restylerules::repeatWhile(
                                 &self->m_book,
                                 [self, sources, next] {
                                     return !self->m_book.imageJobs().isBatchCancelRequested() && *next < sources->size();
                                 },
                                 [self, sources, next, job, made, set = *target] {
                                     // Zero-based for the list, while the status counts from one:
                                     // the first of 3 sources has i = 0 and is shown as 1 of 3.
                                     const qsizetype i = (*next)++;
                                     self->setRestyleStatus(
                                         restylerules::styleRefStatus(int(i) + 1, int(sources->size()), true));
                                     return self->restyleStyleRef(sources->at(i), set, job)
                                         .then(&self->m_book, [self, made](const std::optional<QString>& name) {
                                             // Empty outcomes leave no name behind. If a run of 5
                                             // is cancelled after 2 pictures, those 2 names
                                             // replace the list; if none was made, the existing
                                             // list stays untouched.
                                             if (name)
                                                 *made << *name;
                                             self->m_book.imageJobs().batchItemDone();
                                             self->m_session.notify(BookChange::Jobs | BookChange::ImageSets);
                                         });
                                 })
                          .then(&self->m_book,
                                [self, made] {
                                    // Replaces the set's list and the book's, so the new references count at once.
                                    return made->isEmpty() ? QtFuture::makeReadyFuture()
                                                           : self->m_book.references().writeStyleRefs(*made);
                                })
                          .unwrap();
                  })
            .unwrap()
            .then(&m_book, [made] { return int(made->size()); });
    return restyleAlways(&m_book, run, [self] { self->endRestyleRun(); });
}

// Subject pictures from another set ----------------------------------------------------

QFuture<bool> BookImageSetsController::restyleReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                                                const ReferenceImage& reference,
                                                                const ImageDescriber* describer)
{
    // Redraws one subject picture in the active set's style and then makes it the subject's
    // reference. False means that the run was turned away or no picture came back; a thrown error
    // reaches the caller as a failed future instead.
    const std::optional<ImageSet> active = heldImageSet(m_project.activeImageSetId);
    const std::optional<QString> source = m_book.fileForName(reference.fileName);
    if (restyleRefused() || !active || isStandardSet(*active) || !source || !QFileInfo::exists(*source))
        return QtFuture::makeReadyFuture(false);
    m_restyleRunning = true;
    // Unlike for style references, keepComposition is on here, so the job asks for the layout of
    // the source picture to be kept.
    const RestyleJob job{{}, true, true, describer};
    // A batch of one, so this single drawing is reported through the same job state as the longer
    // runs.
    startRestyleBatch(1);
    setRestyleStatus(repositoryTexts().restyleReferenceImage());
    auto self = keepAlive();
    QFuture<bool> run = restyleReference(kind, ownerId, *source, *active, job)
                            .then(&m_book,
                                  [self, kind, ownerId](const std::optional<QString>& made) {
                                      // The subject keeps its present reference when nothing was
                                      // drawn.
                                      if (!made)
                                          return QtFuture::makeReadyFuture(false);
                                      return self->pointSubjectTo(kind, ownerId, *made).then([] { return true; });
                                  })
                            .unwrap();
    return restyleAlways(&m_book, run, [self] { self->endRestyleRun(); });
}

// Takes the picture over without drawing: its bytes are stored as a new reference in the active
// set, along with prompt, style and view kind, and the subject is then pointed to the new file. No
// restyle run is started, so a locked session or an absent file is all that stops it.
QFuture<void> BookImageSetsController::adoptReferenceIntoActiveSet(const QString& kind, const QString& ownerId,
                                                              const ReferenceImage& reference)
{
    const std::optional<QString> source = m_book.fileForName(reference.fileName);
    if (m_session.isLocked() || !source || !QFileInfo::exists(*source))
        return QtFuture::makeReadyFuture();
    ReferenceImageOptions options;
    // Added as a non-primary picture; what makes it the subject's reference is the file name that
    // pointSubjectTo writes.
    options.isPrimary = false;
    options.prompt = reference.prompt;
    options.style = reference.style;
    options.viewKind = reference.viewKind;
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId,
              path = *source, options, name = reference.fileName] {
            QFile file(path);
            // The file was there when the call began but may be gone or unreadable by now. The
            // throw fails the future and skips pointSubjectTo, so the subject is not changed.
            if (!file.open(QIODevice::ReadOnly))
                throw UserError(repositoryTexts().bookEditorRefFileMissing(name), file.errorString());
            const QByteArray bytes = file.readAll();
            // The lambda's captures are const, so the extension is set on a local copy.
            ReferenceImageOptions named = options;
            // Judged by content, not by the old name: JPEG bytes in a file called x.png are stored
            // as jpg. Whatever is not JPEG is stored as png.
            named.extension = imagecodec::isJpegBytes(bytes) ? QStringLiteral("jpg") : QStringLiteral("png");
            return repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId, named).fileName;
        })
        .then(&m_book, [self, kind, ownerId](const QString& name) { return self->pointSubjectTo(kind, ownerId, name); })
        .unwrap();
}

// Writes the new file name to the subject's record, mirrors the saved record in memory and then
// refreshes the reference galleries. Both restyling and taking over end here.
QFuture<void> BookImageSetsController::pointSubjectTo(const QString& kind, const QString& ownerId, const QString& fileName)
{
    m_book.evict(fileName);
    // Any kind other than these two is looked up as a character.
    const bool entity = kind == QLatin1String("place") || kind == QLatin1String("element");
    // These are copies, so the lists in memory stay unchanged until the repository has accepted
    // the update; a failed write leaves them as they were. If the id is unknown, nothing is
    // written but the galleries are still refreshed.
    std::optional<Character> character = entity ? std::nullopt : m_book.subjects().characterById(ownerId);
    std::optional<StoryEntity> place = entity ? m_book.subjects().entityById(ownerId) : std::nullopt;
    if (character)
        character->referenceImageFile = fileName;
    if (place)
        place->referenceImageFile = fileName;
    auto self = keepAlive();
    struct Written {
        std::optional<Character> character;
        std::optional<StoryEntity> entity;
    };
    return m_executor
        .run([&repo = m_repository, character, place] {
            Written out;
            if (character)
                out.character = repo.updateCharacter(*character);
            if (place)
                out.entity = repo.updateEntity(*place);
            return out;
        })
        .then(&m_book,
              [self, ownerId](const Written& written) {
                  // The entry is searched by id again because the list may have changed during the
                  // write, and it is replaced by the record the repository returned rather than by
                  // the copy sent.
                  if (written.character)
                      for (Character& c : self->m_characters)
                          if (c.id == written.character->id)
                              c = *written.character;
                  if (written.entity)
                      for (StoryEntity& e : self->m_entities)
                          if (e.id == written.entity->id)
                              e = *written.entity;
                  return self->m_book.references().refreshOwnerRefs(ownerId);
              })
        .unwrap()
        .then(&m_book, [self] {
            // Comes after refreshOwnerRefs has finished, so listeners find the owner's references
            // already up to date.
            self->m_book.references().galleriesChanged();
            self->m_session.notify(BookChange::References | BookChange::ImageSets);
        });
}

// The sample picture -------------------------------------------------------------------

QFuture<std::optional<QByteArray>> BookImageSetsController::restyleTestImage(ColorMode colorMode, bool preferStyleRef,
                                                                        bool keepComposition, ImageResolution quality,
                                                                        bool regenerate, const QString& stylePrompt,
                                                                        const ImageDescriber* describer)
{
    // Regenerating needs a describer, so without one the result is empty, just as it is while a
    // batch or another restyle is running.
    if (m_book.imageJobs().batchTotal() > 0 || m_restyleRunning || (regenerate && !describer))
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    // The source is the first match in this order: a style reference if preferred, the cover, then
    // the first scene that has a picture. With none of them the result is empty.
    std::optional<QString> source;
    if (preferStyleRef)
        if (const QStringList refs = m_book.references().styleReferenceImages(); !refs.isEmpty())
            source = refs.first();
    if (!source)
        if (const auto cover = m_book.fileForName(m_project.coverImageFile); cover && m_book.exists(*cover))
            source = cover;
    if (!source)
        for (const Scene& scene : m_scenes)
            if (const auto path = m_book.sceneImage(scene)) {
                source = path;
                break;
            }
    if (!source)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());

    // Never stored: it only carries the style and colour mode of the drawing.
    ImageSet sample = ImageSet::withDefaults();
    sample.projectId = m_project.id;
    sample.stylePrompt = stylePrompt;
    sample.colorMode = enumName(colorMode);
    sample.sortIndex = 0;
    sample.createdAt = DateTime::now();
    // The request core counts the sample like every paid request.
    const RestyleJob job{m_book.jobContextFor(quality), regenerate, keepComposition, describer};
    auto self = keepAlive();
    return produceRestyled(*source, sample, job, true)
        .then(&m_book, [self](QFuture<QByteArray> done) -> std::optional<QByteArray> {
            // This continuation takes the future itself, so the stage text is cleared after a
            // failure as well.
            self->m_restyleStage.clear();
            self->m_session.notify(BookChange::Jobs | BookChange::ImageSets);
            // Has to come before result(), which would rethrow the error. Here a failure becomes
            // an empty result, whereas the other runs pass it on.
            if (bookeditor::failureOf(done))
                return std::nullopt;
            return done.result();
        });
}

QFuture<int> BookImageSetsController::regenerateAllInStyle()
{
    // Scenes are taken in book order if they have text or an illustration idea; one with only
    // blanks in both gives nothing to draw from and is left out.
    std::vector<Scene> chosen;
    for (const Scene& scene : m_scenes)
        if (!scene.sceneText.trimmed().isEmpty() || !scene.illustrationIdea.trimmed().isEmpty())
            chosen.push_back(scene);
    // Goes through the ordinary scene batch, not the restyle steps above: pages are drawn from
    // their text, with no source picture passed along.
    return m_book.imageJobs().runSceneBatch(chosen);
}
