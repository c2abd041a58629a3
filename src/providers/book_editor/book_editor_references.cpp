// The reference pictures of the book's subjects: the gallery operations, the
// main picture that follows every change of a gallery, and the generated
// references and turnaround sheets with their running-job marks.

#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/reference_selection.h"

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "models/enum_names.h"
#include "services/prompts/prompt_builder.h"
#include "utils/image_codec.h"
#include "utils/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

bool refOwnerIsCharacter(const QString& kind)
{
    return kind == QLatin1String("character");
}

/// The gallery's main picture: the primary one, else the first that is no
/// turnaround sheet, else the first.
std::optional<QString> chosenMainPicture(const std::vector<ReferenceImage>& rows)
{
    for (const ReferenceImage& row : rows)
        if (row.isPrimary)
            return row.fileName;
    for (const ReferenceImage& row : rows)
        if (row.viewKind != refselection::sheetViewKind())
            return row.fileName;
    if (!rows.empty())
        return rows.front().fileName;
    return std::nullopt;
}

/// Worker side: the owner's gallery and, when the subject is still stored,
/// its row with the main picture set to the gallery's choice.
struct MainPictureSync {
    std::vector<ReferenceImage> rows;
    std::optional<QString> main;
    std::optional<Character> character;
    std::optional<StoryEntity> entity;
};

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
                sync.character = repo.updateCharacter(c);
            }
    } else {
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

QFuture<std::vector<ReferenceImage>> BookEditorProvider::activeReferenceImages(const QString& ownerId)
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, ownerId] { return repo.loadReferenceImages(ownerId); })
        .then(this, [self](std::vector<ReferenceImage> rows) {
            std::erase_if(rows, [&](const ReferenceImage& row) { return !self->versionInActiveSet(row.setId); });
            return rows;
        });
}

std::optional<QString> BookEditorProvider::referenceImageFile(const ReferenceImage& row) const
{
    return fileForName(row.fileName);
}

// Main picture and cache ---------------------------------------------------

QFuture<void> BookEditorProvider::syncPrimaryReference(const QString& kind, const QString& ownerId)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, kind, ownerId] {
            return syncMainPictureOnWorker(repo, bookId, kind, ownerId);
        })
        .then(this, [self, ownerId](MainPictureSync sync) {
            self->m_referenceImages.insert(ownerId, std::move(sync.rows));
            if (sync.character)
                for (Character& c : self->m_characters)
                    if (c.id == sync.character->id)
                        c = *sync.character;
            if (sync.entity)
                for (StoryEntity& e : self->m_entities)
                    if (e.id == sync.entity->id)
                        e = *sync.entity;
            if (sync.main)
                self->evict(*sync.main);
            ++self->m_referenceEpoch;
            emit self->changed(BookChange::References | BookChange::Pictures);
        });
}

QFuture<void> BookEditorProvider::refreshOwnerRefs(const QString& ownerId,
                                                   const std::optional<std::vector<ReferenceImage>>& rows)
{
    if (rows) {
        m_referenceImages.insert(ownerId, *rows);
        return readyVoid();
    }
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, ownerId] { return repo.loadReferenceImages(ownerId); })
        .then(this, [self, ownerId](std::vector<ReferenceImage> loaded) {
            self->m_referenceImages.insert(ownerId, std::move(loaded));
        });
}

QFuture<void> BookEditorProvider::refreshAllRefs()
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, bookId = m_project.id] { return repo.loadAllReferenceImages(bookId); })
        .then(this, [self](std::vector<ReferenceImage> all) {
            self->m_referenceImages.clear();
            for (ReferenceImage& row : all)
                self->m_referenceImages[row.ownerId].push_back(std::move(row));
        });
}

// Gallery changes ----------------------------------------------------------

QFuture<void> BookEditorProvider::addReferenceFromFile(const QString& kind, const QString& ownerId,
                                                       const QString& path)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId, path] {
            bookeditor::refuseUnusablePicture(path);
            const ReferenceImage row = repo.addReferenceImageFromFile(bookId, kind, ownerId, path);
            if (setId)
                repo.setReferenceImageSet(row.id, setId);
        })
        .then(this, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

QFuture<void> BookEditorProvider::addReferenceFromBytes(const QString& kind, const QString& ownerId,
                                                        const QByteArray& bytes)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind, ownerId, bytes] {
            repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId);
        })
        .then(this, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

QFuture<void> BookEditorProvider::setPrimaryReference(const QString& kind, const QString& ownerId,
                                                      const QString& rowId)
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, ownerId, rowId] { repo.setPrimaryReferenceImage(ownerId, rowId); })
        .then(this, [self, kind, ownerId] { return self->syncPrimaryReference(kind, ownerId); })
        .unwrap();
}

QFuture<void> BookEditorProvider::reorderReferences(const QString& ownerId, const QStringList& ids)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, ownerId, ids = std::vector<QString>(ids.begin(), ids.end())] {
            repo.reorderReferenceImages(ids);
            return repo.loadReferenceImages(ownerId);
        })
        .then(this, [self, ownerId](std::vector<ReferenceImage> rows) {
            self->m_referenceImages.insert(ownerId, std::move(rows));
            ++self->m_referenceEpoch;
            emit self->changed(BookChange::References);
        });
}

QFuture<void> BookEditorProvider::deleteReference(const QString& kind, const ReferenceImage& row)
{
    if (row.viewKind == refselection::sheetViewKind()) {
        // The views are files beside the sheet, unknown to storage.
        for (int i = 0; i < refselection::kSheetViewCount; ++i) {
            const QString view = refselection::sheetViewFile(row.fileName, i);
            const std::optional<QString> path = fileForName(view);
            if (path && QFileInfo::exists(*path) && QFile::remove(*path))
                evict(view);
        }
    }
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, row] { repo.deleteReferenceImage(row); })
        .then(this,
              [self, kind, row] {
                  self->evict(row.fileName);
                  return self->syncPrimaryReference(kind, row.ownerId);
              })
        .unwrap();
}

// Running jobs -------------------------------------------------------------

bool BookEditorProvider::isGeneratingRef(const QString& subjectId) const
{
    return m_refJobs.contains(subjectId);
}

bool BookEditorProvider::isGeneratingSheet(const QString& subjectId) const
{
    return m_sheetJobs.contains(subjectId);
}

bool BookEditorProvider::refJobRunning(const QString& ownerId, bool sheet, int jobId) const
{
    const QHash<QString, RunningJob>& jobs = sheet ? m_sheetJobs : m_refJobs;
    const auto job = jobs.constFind(ownerId);
    return job != jobs.constEnd() && job->id == jobId;
}

void BookEditorProvider::cancelRefGeneration(const QString& subjectId)
{
    // The subject is free now; the aborted requests' endings find their jobs gone.
    const std::optional<RunningJob> ref =
        m_refJobs.contains(subjectId) ? std::optional(m_refJobs.take(subjectId)) : std::nullopt;
    const std::optional<RunningJob> sheet =
        m_sheetJobs.contains(subjectId) ? std::optional(m_sheetJobs.take(subjectId)) : std::nullopt;
    if (!ref && !sheet)
        return;
    for (const std::optional<RunningJob>& job : {ref, sheet})
        if (job)
            job->abort.abort();
    emit changed(BookChange::Jobs | BookChange::References);
}

// Generated references and turnaround sheets --------------------------------

const PromptBuilder& BookEditorProvider::referencePrompts() const
{
    // The builder is stateless; a holder opened without one still composes sheets.
    static const PromptBuilder fallback;
    return m_promptBuilder ? *m_promptBuilder : fallback;
}

template <class T>
QFuture<T> BookEditorProvider::endRefJob(QFuture<T> job, const QString& ownerId, bool sheet, int jobId)
{
    auto self = shared_from_this();
    return job.then(this, [self, ownerId, sheet, jobId](QFuture<T> done) {
        if (!self->refJobRunning(ownerId, sheet, jobId)) {
            // Cancelled: the subject was freed then, and the abort is no failure.
            if constexpr (!std::is_void_v<T>)
                return T{};
            else
                return;
        }
        (sheet ? self->m_sheetJobs : self->m_refJobs).remove(ownerId);
        emit self->changed(BookChange::Jobs | BookChange::References);
        if (const std::exception_ptr error = bookeditor::failureOf(done))
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return done.result();
    });
}

QFuture<void> BookEditorProvider::generateCharacterReference(const Character& character, const QString& prompt)
{
    return generateReference(QStringLiteral("character"), character.id, prompt);
}

QFuture<void> BookEditorProvider::generateEntityReference(const StoryEntity& entity, const QString& prompt)
{
    return generateReference(entity.kind, entity.id, prompt);
}

QFuture<void> BookEditorProvider::generateReference(const QString& kind, const QString& ownerId,
                                                    const QString& prompt)
{
    // A running sheet job does not block a reference job.
    if (m_refJobs.contains(ownerId))
        return readyVoid();
    const RunningJob run{++m_lastJob, AbortSignal()};
    m_refJobs.insert(ownerId, run);
    emit changed(BookChange::Jobs | BookChange::References);

    const QStringList style = styleReferenceImages();
    QFuture<QByteArray> request =
        style.isEmpty() ? generateImage(prompt, {}, run.context()) : editImage(prompt, style, {}, run.context());
    auto self = shared_from_this();
    QFuture<void> job =
        request
            .then(this,
                  [self, kind, ownerId, prompt, id = run.id](QByteArray bytes) {
                      if (!self->refJobRunning(ownerId, false, id))
                          return readyVoid();
                      return self->storeGeneratedReference(kind, ownerId, bytes, prompt)
                          .then(self.get(), [self, kind, ownerId](ReferenceImage) {
                              return self->syncPrimaryReference(kind, ownerId);
                          })
                          .unwrap()
                          .then(self.get(), [self, kind, ownerId] {
                              // The book's first picture becomes its style reference.
                              const std::optional<QString> main = self->subjectMainFileName(kind, ownerId);
                              return main ? self->adoptStyleReferenceIfNone(*main) : readyVoid();
                          })
                          .unwrap();
                  })
            .unwrap();
    return endRefJob(job, ownerId, false, run.id);
}

QFuture<ReferenceImage> BookEditorProvider::storeGeneratedReference(const QString& kind, const QString& ownerId,
                                                                     const QByteArray& bytes, const QString& prompt)
{
    ReferenceImageOptions options;
    options.extension = imagecodec::isJpegBytes(bytes) ? QStringLiteral("jpg") : QStringLiteral("png");
    options.prompt = prompt;
    options.style = m_project.stylePrompt;
    return m_executor.run([&repo = m_repository, bookId = m_project.id, setId = m_project.activeImageSetId, kind,
                           ownerId, bytes, options] {
        return repo.addReferenceImageFromBytes(bookId, kind, ownerId, bytes, setId, options);
    });
}

std::optional<QString> BookEditorProvider::subjectMainFileName(const QString& kind, const QString& ownerId) const
{
    std::optional<QString> name;
    if (refOwnerIsCharacter(kind)) {
        if (const std::optional<Character> c = characterById(ownerId))
            name = c->referenceImageFile;
    } else if (const std::optional<StoryEntity> e = entityById(ownerId)) {
        name = e->referenceImageFile;
    }
    return name && !name->isEmpty() ? name : std::nullopt;
}

QFuture<std::optional<ReferenceImage>> BookEditorProvider::editReference(const QString& kind, const ReferenceImage& row,
                                                                         const QString& prompt)
{
    const QString ownerId = row.ownerId;
    if (m_refJobs.contains(ownerId))
        return QtFuture::makeReadyFuture(std::optional<ReferenceImage>());
    const std::optional<QString> source = fileForName(row.fileName);
    if (!source)
        return QtFuture::makeExceptionalFuture<std::optional<ReferenceImage>>(
            std::make_exception_ptr(UserError(repositoryTexts().bookEditorRefFileMissing(row.fileName))));
    const RunningJob run{++m_lastJob, AbortSignal()};
    m_refJobs.insert(ownerId, run);
    emit changed(BookChange::Jobs | BookChange::References);

    auto self = shared_from_this();
    QFuture<std::optional<ReferenceImage>> job =
        detailEditTier(*source)
            .then(this,
                  [self, prompt, source = *source, run](ImageResolution tier) {
                      // The tier's quality at the book's size; the request counts at that tier.
                      const ImageJobContext context = self->jobContextFor(tier);
                      return self->editImage(prompt, {source}, {},
                                             run.context(ImageJobContext{tier, std::nullopt, context.quality}));
                  })
            .unwrap()
            .then(this,
                  [self, kind, ownerId, prompt, id = run.id](QByteArray bytes) {
                      if (!self->refJobRunning(ownerId, false, id))
                          return QtFuture::makeReadyFuture(std::optional<ReferenceImage>());
                      return self->storeGeneratedReference(kind, ownerId, bytes, prompt)
                          .then(self.get(),
                                [self, kind, ownerId](ReferenceImage stored) {
                                    return self->syncPrimaryReference(kind, ownerId)
                                        .then([stored] { return std::optional<ReferenceImage>(stored); });
                                })
                          .unwrap();
                  })
            .unwrap();
    return endRefJob(job, ownerId, false, run.id);
}

QFuture<bool> BookEditorProvider::generateTurnaroundSheet(const QString& kind, const QString& ownerId)
{
    if (m_refJobs.contains(ownerId) || m_sheetJobs.contains(ownerId))
        return QtFuture::makeReadyFuture(false);
    std::optional<QString> source;
    QString name, description;
    if (refOwnerIsCharacter(kind)) {
        const std::optional<Character> c = characterById(ownerId);
        if (!c)
            return QtFuture::makeReadyFuture(false);
        source = characterImage(*c);
        name = c->name;
        description = c->description;
    } else {
        const std::optional<StoryEntity> e = entityById(ownerId);
        if (!e)
            return QtFuture::makeReadyFuture(false);
        source = entityImage(*e);
        name = e->name;
        description = e->description;
    }
    if (!source)
        return QtFuture::makeReadyFuture(false);
    const RunningJob run{++m_lastJob, AbortSignal()};
    m_sheetJobs.insert(ownerId, run);
    emit changed(BookChange::Jobs | BookChange::References);

    const QString prompt = referencePrompts().turnaroundSheetPrompt(
        enumFromName<ColorMode>(m_project.colorMode), description, name, m_project.stylePrompt);
    ImageRequestOptions options;
    options.size = QStringLiteral("1536x1024");
    options.quality = QStringLiteral("medium");
    auto self = shared_from_this();
    QFuture<bool> job =
        editImage(prompt, {*source}, options, run.context())
            .then(this,
                  [self, kind, ownerId, prompt, id = run.id](QByteArray bytes) {
                      if (!self->refJobRunning(ownerId, true, id))
                          return QtFuture::makeReadyFuture(false);
                      return self->storeTurnaroundSheet(kind, ownerId, bytes, prompt);
                  })
            .unwrap();
    return endRefJob(job, ownerId, true, run.id);
}

QFuture<bool> BookEditorProvider::storeTurnaroundSheet(const QString& kind, const QString& ownerId,
                                                       const QByteArray& bytes, const QString& prompt)
{
    auto self = shared_from_this();
    return QtConcurrent::run([bytes] { return imagecodec::splitTurnaroundSheet(bytes); })
        .then(this,
              [self, kind, ownerId, bytes, prompt](std::optional<imagecodec::TurnaroundSplit> split) {
                  ReferenceImageOptions options;
                  // A sheet that cannot be cut is kept as it came, without views.
                  options.extension = split ? QStringLiteral("jpg") : QStringLiteral("png");
                  options.prompt = prompt;
                  options.style = self->m_project.stylePrompt;
                  options.viewKind = refselection::sheetViewKind();
                  return self->m_executor.run([&repo = self->m_repository, bookId = self->m_project.id,
                                               dir = self->m_imagesDir, setId = self->m_project.activeImageSetId,
                                               kind, ownerId, bytes, split, options] {
                      const ReferenceImage row = repo.addReferenceImageFromBytes(
                          bookId, kind, ownerId, split ? split->sheet : bytes, setId, options);
                      const QString sheetPath = QDir(dir).filePath(row.fileName);
                      if (split && !refselection::writeSheetViews(sheetPath, split->views)) {
                          // A failed job stores nothing: the sheet goes again with the views written so far.
                          for (int i = 0; i < refselection::kSheetViewCount; ++i)
                              QFile::remove(refselection::sheetViewFile(sheetPath, i));
                          repo.deleteReferenceImage(row);
                          throw UserError(repositoryTexts().bookEditorRefViewsNotSaved());
                      }
                      return row.fileName;
                  });
              })
        .unwrap()
        .then(this,
              [self, kind, ownerId](QString sheetName) {
                  for (int i = 0; i < refselection::kSheetViewCount; ++i)
                      self->evict(refselection::sheetViewFile(sheetName, i));
                  return self->syncPrimaryReference(kind, ownerId);
              })
        .unwrap()
        .then([] { return true; });
}
