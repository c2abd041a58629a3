// The reference pictures of the book's subjects: the gallery operations, the
// main picture that follows every change of a gallery, and the generated
// references and turnaround sheets with their running-job marks.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/reference_selection.h"
#include "providers/book_editor/book_subjects_controller.h"

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "models/enum_names.h"
#include "services/prompts/prompt_builder.h"
#include "utils/image_codec.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QString>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Keeps the reference galleries of the book's characters and entities in step with storage and
// runs the jobs that draw new pictures for them. Storage work runs on the executor, and
// continuations return to the book's context, where the maps and job marks change. Adding,
// deleting or choosing a picture ends in syncPrimaryReference, which recomputes the subject's main
// picture, stores it on the subject's row and refreshes the in-memory copies. Drawing jobs
// register an id in one of two job maps, check that id before storing an answer, and finish
// through endRefJob, which clears the mark and passes failures on.
bool refOwnerIsCharacter(const QString& kind)
{
    return kind == QLatin1String("character");
}

/// The gallery's main picture: the primary one, else the first that is no
/// turnaround sheet, else the first.
std::optional<QString> chosenMainPicture(const std::vector<ReferenceImage>& rows)
{
    // Three passes give the priority. With rows [sheet, a, b] and none primary the second pass
    // returns a; with only [sheet] the third pass returns the sheet itself.
    for (const ReferenceImage& row : rows)
        if (row.isPrimary)
            return row.fileName;
    for (const ReferenceImage& row : rows)
        if (row.viewKind != refselection::sheetViewKind())
            return row.fileName;
    if (!rows.empty())
        return rows.front().fileName;
    // An empty gallery yields no name, and the sync then clears the subject's stored main picture
    // with it.
    return std::nullopt;
}

/// Worker side: the owner's gallery and, when the subject is still stored,
/// its row with the main picture set to the gallery's choice.
struct MainPictureSync {
    // The whole gallery as loaded, not narrowed to the active image set; the controller puts it in
    // its map unchanged.
    std::vector<ReferenceImage> rows;
    std::optional<QString> main;
    // At most one of character and entity is set. Both stay empty when no stored subject has the
    // owner's id, and the in-memory lists are then left as they are.
    std::optional<Character> character;
    std::optional<StoryEntity> entity;
};

// Must run on the repository's worker, since it reads and writes storage directly. It loads the
// gallery first, so it has to be called after the gallery change has been stored; otherwise it
// would choose from the old rows.
MainPictureSync syncMainPictureOnWorker(ProjectRepository& repo, const QString& bookId, const QString& kind,
                                        const QString& ownerId)
{
    MainPictureSync sync;
    sync.rows = repo.loadReferenceImages(ownerId);
    sync.main = chosenMainPicture(sync.rows);
    if (refOwnerIsCharacter(kind)) {
        for (Character& c : repo.loadCharacters(bookId))
            if (c.id == ownerId) {
                c.referenceImageFile = sync.main;
                // The row handed back by the update is kept, not the local edit, so the controller
                // later shows what storage returned.
                sync.character = repo.updateCharacter(c);
            }
    } else {
        // A kind that names no EntityKind is looked up among the places.
        const EntityKind entityKind = enumTryFromName<EntityKind>(kind).value_or(EntityKind::place);
        for (StoryEntity& e : repo.loadEntities(bookId, entityKind))
            if (e.id == ownerId) {
                e.referenceImageFile = sync.main;
                sync.entity = repo.updateEntity(e);
            }
    }
    return sync;
}

} // namespace

// Queries ------------------------------------------------------------------

QFuture<std::vector<ReferenceImage>> BookReferencesController::activeReferenceImages(const QString& ownerId)
{
    // The continuation below runs after this method has returned, so it holds self instead of
    // relying on the raw this pointer.
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, ownerId] { return repo.loadReferenceImages(ownerId); })
        .then(&m_book, [self](std::vector<ReferenceImage> rows) {
            // The filter runs in the book's context rather than on the worker because it asks the
            // live image-set controller which versions belong to the active set.
            std::erase_if(rows, [&](const ReferenceImage& row) { return !self->m_book.sets().versionInActiveSet(row.setId); });
            return rows;
        });
}

std::optional<QString> BookReferencesController::referenceImageFile(const ReferenceImage& row) const
{
    return m_book.fileForName(row.fileName);
}

// Main picture and cache ---------------------------------------------------

QFuture<void> BookReferencesController::syncPrimaryReference(const QString& kind, const QString& ownerId)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, kind, ownerId] {
            // The worker gets copies of the ids and a reference to the repository only; the
            // controller's own lists are not touched until the continuation.
            return syncMainPictureOnWorker(repo, bookId, kind, ownerId);
        })
        .then(&m_book, [self, ownerId](MainPictureSync sync) {
            // Moving the rows out leaves sync.main usable, because the chosen name was copied when
            // it was picked.
            self->m_referenceImages.insert(ownerId, std::move(sync.rows));
            if (sync.character)
                for (Character& c : self->m_characters)
                    if (c.id == sync.character->id)
                        c = *sync.character;
            // The row is replaced in place by id, so the order of the list stays the same and a
            // subject that has left the list is not added back.
            if (sync.entity)
                for (StoryEntity& e : self->m_entities)
                    if (e.id == sync.entity->id)
                        e = *sync.entity;
            // The main picture is evicted even when its name did not change.
            if (sync.main)
                self->m_book.evict(*sync.main);
            // The epoch is raised before the notification, so a listener that reads it in response
            // already sees the new number.
            ++self->m_referenceEpoch;
            self->m_session.notify(BookChange::References | BookChange::Pictures);
        });
}

// Replaces one owner's cached gallery, either with rows the caller already has or with a fresh
// load. It recomputes no main picture, raises no epoch and sends no notification; a caller that
// needs those has to do them or use syncPrimaryReference.
QFuture<void> BookReferencesController::refreshOwnerRefs(const QString& ownerId,
                                                   const std::optional<std::vector<ReferenceImage>>& rows)
{
    if (rows) {
        m_referenceImages.insert(ownerId, *rows);
        return QtFuture::makeReadyFuture();
    }
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, ownerId] { return repo.loadReferenceImages(ownerId); })
        .then(&m_book, [self, ownerId](std::vector<ReferenceImage> loaded) {
            self->m_referenceImages.insert(ownerId, std::move(loaded));
        });
}

// Loads the galleries of the whole book in one query and regroups them by owner. Rows keep the
// query's order within each owner.
QFuture<void> BookReferencesController::refreshAllRefs()
{
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.loadAllReferenceImages(bookId); })
        .then(&m_book, [self](std::vector<ReferenceImage> all) {
            // Clearing first drops owners that no longer have any picture; the loop alone would
            // leave their old entries behind.
            self->m_referenceImages.clear();
            for (ReferenceImage& row : all)
                self->m_referenceImages[row.ownerId].push_back(std::move(row));
        });
}

// Gallery changes ----------------------------------------------------------

QFuture<void> BookReferencesController::addReferenceFromFile(const QString& kind, const QString& ownerId,
                                                       const QString& path)
{
    auto self = keepAlive();
    // The active set's id is copied here, at the moment of the call, so switching sets while the
    // worker is busy does not move the new picture to another set.
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId, path] {
            // This comes before the row is added, so a picture refused by an exception leaves the
            // gallery as it was and the sync is skipped.
            bookeditor::refuseUnusablePicture(path);
            const ReferenceImage row = repo.addReferenceImageFromFile(bookId, kind, ownerId, path);
            // Adding from a file takes no set, so the row is assigned in a second step. Without an
            // active set the row keeps the assignment it was stored with.
            if (setId)
                repo.setReferenceImageSet(row.id, setId);
        })
        .then(&m_book, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

// Unlike the path from a file, this hands the set id over with the bytes, so storing and assigning
// are a single call. The unwrap at the end makes the returned future wait for the sync as well.
QFuture<void> BookReferencesController::addReferenceFromBytes(const QString& kind, const QString& ownerId,
                                                        const QByteArray& bytes)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId, bytes] {
            repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId);
        })
        .then(&m_book, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

// Only the mark is changed here. The following sync reloads the rows, and because a primary row
// wins in chosenMainPicture, the subject's main picture follows the new mark.
QFuture<void> BookReferencesController::setPrimaryReference(const QString& kind, const QString& ownerId,
                                                      const QString& rowId)
{
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, ownerId, rowId] { repo.setPrimaryReferenceImage(ownerId, rowId); })
        .then(&m_book, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

QFuture<void> BookReferencesController::reorderReferences(const QString& ownerId, const QStringList& ids)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, ownerId, ids = std::vector<QString>(ids.begin(), ids.end())] {
            // Reordering and reloading share one worker task, so the rows passed on are read after
            // the new order has been written.
            repo.reorderReferenceImages(ids);
            return repo.loadReferenceImages(ownerId);
        })
        .then(&m_book, [self, ownerId](std::vector<ReferenceImage> rows) {
            self->m_referenceImages.insert(ownerId, std::move(rows));
            ++self->m_referenceEpoch;
            self->m_session.notify(BookChange::References);
        });
}

// Removes a picture, and for a turnaround sheet also its view files, then lets the sync choose a
// successor. If the deleted row was the primary one and no other is marked, the first picture that
// is no sheet takes over.
QFuture<void> BookReferencesController::deleteReference(const QString& kind, const ReferenceImage& row)
{
    if (row.viewKind == refselection::sheetViewKind()) {
        // The views are files beside the sheet, unknown to storage.
        for (int i = 0; i < refselection::kSheetViewCount; ++i) {
            const QString view = refselection::sheetViewFile(row.fileName, i);
            const std::optional<QString> path = m_book.fileForName(view);
            // The tests short-circuit, so a view is evicted only when its file existed and was
            // really removed; a view that was missing is passed over without an error.
            if (path && QFileInfo::exists(*path) && QFile::remove(*path))
                m_book.evict(view);
        }
    }
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, row] { repo.deleteReferenceImage(row); })
        .then(&m_book,
              [self, kind, row] {
                  // The row is captured by value because its file name and owner are still needed
                  // after it has gone from storage.
                  self->m_book.evict(row.fileName);
                  return self->syncPrimaryReference(kind, row.ownerId);
              })
        .unwrap();
}

// Running jobs -------------------------------------------------------------

bool BookReferencesController::isGeneratingRef(const QString& subjectId) const
{
    // Reference jobs and sheet jobs have separate maps, so a subject can carry one of each, and
    // this answers for the reference job alone.
    return m_refJobs.contains(subjectId);
}

bool BookReferencesController::isGeneratingSheet(const QString& subjectId) const
{
    return m_sheetJobs.contains(subjectId);
}

// Comparing the id matters because a subject may be cancelled and started again. If job 7 is
// cancelled and job 8 takes its place, the late answer of 7 finds id 8 and is treated as no longer
// running, so it neither stores a picture nor clears the mark of 8.
bool BookReferencesController::refJobRunning(const QString& ownerId, bool sheet, int jobId) const
{
    const QHash<QString, RunningJob>& jobs = sheet ? m_sheetJobs : m_refJobs;
    const auto job = jobs.constFind(ownerId);
    return job != jobs.constEnd() && job->id == jobId;
}

// Cancels both kinds of job for one subject. The marks are taken out before the abort, so even an
// ending that arrives during abort() finds nothing to finish.
void BookReferencesController::cancelRefGeneration(const QString& subjectId)
{
    // The subject is free now; the aborted requests' endings find their jobs gone.
    const std::optional<RunningJob> ref =
        m_refJobs.contains(subjectId) ? std::optional(m_refJobs.take(subjectId)) : std::nullopt;
    const std::optional<RunningJob> sheet =
        m_sheetJobs.contains(subjectId) ? std::optional(m_sheetJobs.take(subjectId)) : std::nullopt;
    // Without a running job there is nothing to announce, so listeners are not notified.
    if (!ref && !sheet)
        return;
    // The map holds a copy of the job the request was started with, so this depends on copies of
    // an AbortSignal sharing their state.
    for (const std::optional<RunningJob>& job : {ref, sheet})
        if (job)
            job->abort.abort();
    m_session.notify(BookChange::Jobs | BookChange::References);
}

// Generated references and turnaround sheets --------------------------------

const PromptBuilder& BookReferencesController::referencePrompts() const
{
    // The builder is stateless; a holder opened without one still composes sheets.
    static const PromptBuilder fallback;
    return m_book.promptBuilder() ? *m_book.promptBuilder() : fallback;
}

// The common last step of the drawing jobs. The continuation takes the finished future rather than
// its value, so it runs after a failure too and the running mark cannot outlast a failed job. A
// cancelled job ends with the default value of T: false for a sheet, an empty optional for an
// edit.
template <class T>
QFuture<T> BookReferencesController::endRefJob(QFuture<T> job, const QString& ownerId, bool sheet, int jobId)
{
    auto self = keepAlive();
    return job.then(&m_book, [self, ownerId, sheet, jobId](QFuture<T> done) {
        if (!self->refJobRunning(ownerId, sheet, jobId)) {
            // Cancelled: the subject was freed then, and the abort is no failure.
            if constexpr (!std::is_void_v<T>)
                return T{};
            else
                return;
        }
        (sheet ? self->m_sheetJobs : self->m_refJobs).remove(ownerId);
        // Sent before the error is rethrown, so views drop the running mark on failure as well as
        // on success.
        self->m_session.notify(BookChange::Jobs | BookChange::References);
        // Rethrowing puts the original error into the returned future, where the caller can show
        // it.
        if (const std::exception_ptr error = bookeditor::failureOf(done))
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return done.result();
    });
}

QFuture<void> BookReferencesController::generateCharacterReference(const Character& character, const QString& prompt)
{
    return generateReference(QStringLiteral("character"), character.id, prompt);
}

// Passes on the entity's own kind, which later selects the list searched by the sync.
QFuture<void> BookReferencesController::generateEntityReference(const StoryEntity& entity, const QString& prompt)
{
    return generateReference(entity.kind, entity.id, prompt);
}

QFuture<void> BookReferencesController::generateReference(const QString& kind, const QString& ownerId,
                                                    const QString& prompt)
{
    // A running sheet job does not block a reference job.
    if (m_refJobs.contains(ownerId))
        return QtFuture::makeReadyFuture();
    // The counter belongs to the book and is shared by reference and sheet jobs, so ids started
    // here differ even between the two maps.
    const RunningJob run{++m_book.m_lastJob, AbortSignal()};
    // The mark is set before the request is built, so a second call for the same subject returns
    // at once instead of paying for another picture.
    m_refJobs.insert(ownerId, run);
    m_session.notify(BookChange::Jobs | BookChange::References);

    const QStringList style = styleReferenceImages();
    // Without style pictures the prompt alone is drawn; with them the request becomes an edit that
    // takes those pictures as input.
    QFuture<QByteArray> request =
        style.isEmpty() ? m_book.generateImage(prompt, {}, run.context()) : m_book.editImage(prompt, style, {}, run.context());
    auto self = keepAlive();
    QFuture<void> job =
        request
            .then(&m_book,
                  [self, kind, ownerId, prompt, id = run.id](QByteArray bytes) {
                      // The answer of a cancelled job is dropped here, before anything reaches
                      // storage.
                      if (!self->refJobRunning(ownerId, false, id))
                          return QtFuture::makeReadyFuture();
                      // The order matters: the row must be stored before the sync can choose it,
                      // and the sync must have updated the subject before its main picture is read
                      // for the style reference.
                      return self->storeGeneratedReference(kind, ownerId, bytes, prompt)
                          .then(&self->m_book, [self, kind, ownerId](ReferenceImage) {
                              return self->syncPrimaryReference(kind, ownerId);
                          })
                          .unwrap()
                          .then(&self->m_book, [self, kind, ownerId] {
                              // The book's first picture becomes its style reference.
                              const std::optional<QString> main = self->subjectMainFileName(kind, ownerId);
                              return main ? self->adoptStyleReferenceIfNone(*main) : QtFuture::makeReadyFuture();
                          })
                          .unwrap();
                  })
            .unwrap();
    return endRefJob(job, ownerId, false, run.id);
}

// Stores drawn bytes with the prompt that made them. The active set and the book's style prompt
// are read now, when the answer has arrived, not when the job was started.
QFuture<ReferenceImage> BookReferencesController::storeGeneratedReference(const QString& kind, const QString& ownerId,
                                                                     const QByteArray& bytes, const QString& prompt)
{
    ReferenceImageOptions options;
    // The extension follows the actual bytes: JPEG data is named jpg, everything else png.
    options.extension = imagecodec::isJpegBytes(bytes) ? QStringLiteral("jpg") : QStringLiteral("png");
    options.prompt = prompt;
    options.style = m_project.stylePrompt;
    return m_executor.run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind,
                           ownerId, bytes, options] {
        return repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId, options);
    });
}

// Reads the main picture from the subject lists rather than from the gallery map, so after a
// change it is current only once the sync is done. An unknown subject, an unset name and an empty
// name all give no value.
std::optional<QString> BookReferencesController::subjectMainFileName(const QString& kind, const QString& ownerId) const
{
    std::optional<QString> name;
    if (refOwnerIsCharacter(kind)) {
        if (const std::optional<Character> c = m_book.subjects().characterById(ownerId))
            name = c->referenceImageFile;
    } else if (const std::optional<StoryEntity> e = m_book.subjects().entityById(ownerId)) {
        name = e->referenceImageFile;
    }
    return name && !name->isEmpty() ? name : std::nullopt;
}

// Draws a changed version of one gallery picture and stores it as a new row, leaving the source
// row in place. A busy subject gives an empty result, a source without a path gives a UserError;
// both are decided before a job is registered, so neither leaves a mark behind.
QFuture<std::optional<ReferenceImage>> BookReferencesController::editReference(const QString& kind, const ReferenceImage& row,
                                                                         const QString& prompt)
{
    const QString ownerId = row.ownerId;
    if (m_refJobs.contains(ownerId))
        return QtFuture::makeReadyFuture(std::optional<ReferenceImage>());
    const std::optional<QString> source = m_book.fileForName(row.fileName);
    if (!source)
        return QtFuture::makeExceptionalFuture<std::optional<ReferenceImage>>(
            std::make_exception_ptr(UserError(repositoryTexts().bookEditorRefFileMissing(row.fileName))));
    const RunningJob run{++m_book.m_lastJob, AbortSignal()};
    m_refJobs.insert(ownerId, run);
    m_session.notify(BookChange::Jobs | BookChange::References);

    auto self = keepAlive();
    // Choosing the tier is itself asynchronous. The job is already registered by then, so the
    // subject counts as busy during this wait too.
    QFuture<std::optional<ReferenceImage>> job =
        m_book.detailEditTier(*source)
            .then(&m_book,
                  [self, prompt, source = *source, run](ImageResolution tier) {
                      // The tier's quality at the book's size; the request counts at that tier.
                      const ImageJobContext context = self->m_book.jobContextFor(tier);
                      return self->m_book.editImage(prompt, {source}, {},
                                             run.context(ImageJobContext{tier, std::nullopt, context.quality}));
                  })
            .unwrap()
            .then(&m_book,
                  [self, kind, ownerId, prompt, id = run.id](QByteArray bytes) {
                      if (!self->refJobRunning(ownerId, false, id))
                          return QtFuture::makeReadyFuture(std::optional<ReferenceImage>());
                      return self->storeGeneratedReference(kind, ownerId, bytes, prompt)
                          .then(&self->m_book,
                                [self, kind, ownerId](ReferenceImage stored) {
                                    // The stored row is handed out only after the sync has
                                    // finished, so a caller that receives it finds it in the
                                    // cached gallery as well.
                                    return self->syncPrimaryReference(kind, ownerId)
                                        .then([stored] { return std::optional<ReferenceImage>(stored); });
                                })
                          .unwrap();
                  })
            .unwrap();
    return endRefJob(job, ownerId, false, run.id);
}

// Draws a sheet of views from the subject's current picture. It is refused while either kind of
// job runs for the subject, whereas a reference job is held up only by another reference job. A
// vanished subject or one without a picture gives false, before any job is registered.
QFuture<bool> BookReferencesController::generateTurnaroundSheet(const QString& kind, const QString& ownerId)
{
    if (m_refJobs.contains(ownerId) || m_sheetJobs.contains(ownerId))
        return QtFuture::makeReadyFuture(false);
    std::optional<QString> source;
    QString name, description;
    if (refOwnerIsCharacter(kind)) {
        const std::optional<Character> c = m_book.subjects().characterById(ownerId);
        if (!c)
            return QtFuture::makeReadyFuture(false);
        source = m_book.subjects().characterImage(*c);
        name = c->name;
        description = c->description;
    } else {
        const std::optional<StoryEntity> e = m_book.subjects().entityById(ownerId);
        if (!e)
            return QtFuture::makeReadyFuture(false);
        source = m_book.subjects().entityImage(*e);
        name = e->name;
        description = e->description;
    }
    if (!source)
        return QtFuture::makeReadyFuture(false);
    const RunningJob run{++m_book.m_lastJob, AbortSignal()};
    m_sheetJobs.insert(ownerId, run);
    m_session.notify(BookChange::Jobs | BookChange::References);

    const QString prompt = referencePrompts().turnaroundSheetPrompt(
        enumFromName<ColorMode>(m_project.colorMode), description, name, m_project.stylePrompt);
    ImageRequestOptions options;
    options.size = QStringLiteral("1536x1024");
    options.quality = QStringLiteral("medium");
    auto self = keepAlive();
    QFuture<bool> job =
        m_book.editImage(prompt, {*source}, options, run.context())
            .then(&m_book,
                  [self, kind, ownerId, prompt, id = run.id](QByteArray bytes) {
                      // The true selects the sheet map; asking for a reference job here would make
                      // the answer look cancelled.
                      if (!self->refJobRunning(ownerId, true, id))
                          return QtFuture::makeReadyFuture(false);
                      return self->storeTurnaroundSheet(kind, ownerId, bytes, prompt);
                  })
            .unwrap();
    return endRefJob(job, ownerId, true, run.id);
}

// Cuts the sheet on a worker thread, stores it with its views, and evicts the view names before
// the sync. The result is true once all of that has succeeded; a failure travels through the
// future instead of giving false.
QFuture<bool> BookReferencesController::storeTurnaroundSheet(const QString& kind, const QString& ownerId,
                                                       const QByteArray& bytes, const QString& prompt)
{
    auto self = keepAlive();
    return runWorkerTask([bytes] { return imagecodec::splitTurnaroundSheet(bytes); })
        .then(&m_book,
              [self, kind, ownerId, bytes, prompt](std::optional<imagecodec::TurnaroundSplit> split) {
                  ReferenceImageOptions options;
                  // A sheet that cannot be cut is kept as it came, without views.
                  options.extension = split ? QStringLiteral("jpg") : QStringLiteral("png");
                  options.prompt = prompt;
                  options.style = self->m_project.stylePrompt;
                  options.viewKind = refselection::sheetViewKind();
                  return self->m_executor.run([&repo = self->m_repository, bookId = self->m_project.id,
                                               dir = self->m_book.imagesDir(), setId = self->m_project.activeImageSetId,
                                               kind, ownerId, bytes, split, options] {
                      // The row is added first because the view files take their names from the
                      // file name storage assigns to the sheet.
                      const ReferenceImage row = repo.addReferenceImageFromBytes(
                          bookId, kind, ownerId, split ? split->sheet : bytes, setId, options);
                      const QString sheetPath = QDir(dir).filePath(row.fileName);
                      // Views are written only for a sheet that was cut; an uncut one skips this
                      // block and succeeds with the sheet alone.
                      if (split && !refselection::writeSheetViews(sheetPath, split->views)) {
                          // A failed job stores nothing: the sheet goes again with the views written so far.
                          for (int i = 0; i < refselection::kSheetViewCount; ++i)
                              QFile::remove(refselection::sheetViewFile(sheetPath, i));
                          repo.deleteReferenceImage(row);
                          // The message is thrown after the clean-up, so the sync is skipped and
                          // the caller gets a readable reason.
                          throw UserError(repositoryTexts().bookEditorRefViewsNotSaved());
                      }
                      return row.fileName;
                  });
              })
        .unwrap()
        .then(&m_book,
              [self, kind, ownerId](QString sheetName) {
                  for (int i = 0; i < refselection::kSheetViewCount; ++i)
                      self->m_book.evict(refselection::sheetViewFile(sheetName, i));
                  // The sync loads the new row into the cached gallery. A sheet that is not marked
                  // primary becomes the main picture only when the subject has no other kind of
                  // picture.
                  return self->syncPrimaryReference(kind, ownerId);
              })
        .unwrap()
        .then([] { return true; });
}
