// The front and back cover: their stored versions and which one is current,
// imports and pastes, and the image jobs that paint them (by prompt, as
// candidates, as drafts, or as one panorama cut into both sides).

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_files.h"
#include "data/repository_texts.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_cover_rules.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/reference_selection.h"
#include "services/print_upscaler.h"
#include "utils/image_codec.h"
#include "utils/user_error.h"

#include <QByteArray>
#include <QFileInfo>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtConcurrent>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace coverrules {

const QString kCoverMatchingLine = QStringLiteral(
    "Eines der beigefügten Bilder ist das Titelbild desselben Buchs: Übernimm daraus Farbpalette, Licht, "
    "Zeichenstil und Umgebung, damit Vorder- und Rückseite zusammenpassen. Wiederhole nicht dasselbe Motiv "
    "und übernimm keine Schrift aus dem Titelbild.");

bool panoramaMeasuresValid(double heightMm, double widthMm, double spineMm)
{
    return std::isfinite(heightMm) && std::isfinite(widthMm) && std::isfinite(spineMm) && heightMm > 0 &&
           widthMm > 0 && spineMm >= 0;
}

QString panoramaSizeText(double heightMm, double widthMm, double spineMm, bool highResolution)
{
    const int width = int(std::lround((2 * widthMm + spineMm) * 10));
    const int height = int(std::lround(heightMm * 10));
    return apiSizeString(width, height, highResolution ? 3840 : 1536);
}

double panoramaSideFraction(double widthMm, double spineMm)
{
    return widthMm / (2 * widthMm + spineMm);
}

QString coverCandidateName(int index)
{
    return QStringLiteral("covervar_") + QString::number(index);
}

} // namespace coverrules

// Current pictures and versions ----------------------------------------------

std::optional<QString> BookEditorProvider::existingImageFile(const std::optional<QString>& name)
{
    const std::optional<QString> path = fileForName(name);
    if (!path || !exists(*path))
        return std::nullopt;
    return path;
}

std::optional<QString> BookEditorProvider::coverImage()
{
    return existingImageFile(m_project.coverImageFile);
}

std::optional<QString> BookEditorProvider::backCoverImage()
{
    return existingImageFile(m_project.backCoverImageFile);
}

QFuture<std::vector<AssetImageVersion>> BookEditorProvider::assetImageVersions(const QString& slot)
{
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, bookId = m_project.id, slot] {
                         return repo.loadAssetImageVersions(bookId, slot);
                     })
        .then(this, [self](std::vector<AssetImageVersion> all) {
            std::vector<AssetImageVersion> kept;
            for (AssetImageVersion& version : all)
                if (self->versionInActiveSet(version.setId))
                    kept.push_back(std::move(version));
            return kept;
        });
}

QFuture<void> BookEditorProvider::activateAssetFile(const QString& slot, const QString& fileName, bool isGenerated,
                                                    const QString& prompt)
{
    if (isBackSlot(slot))
        return writeProject([fileName](Project& p) { p.backCoverImageFile = fileName; }, BookChange::Covers | BookChange::Pictures);
    auto self = shared_from_this();
    return writeProject([fileName, isGenerated, prompt](Project& p) {
               p.coverImageFile = fileName;
               if (isGenerated) {
                   p.coverPrompt = prompt;
                   p.coverStyle = p.stylePrompt;
               }
           }, BookChange::Covers | BookChange::Pictures)
        // A book without style reference takes its cover as one.
        .then(this, [self, fileName] { return self->adoptStyleReferenceIfNone(fileName); })
        .unwrap();
}

QFuture<AssetImageVersion> BookEditorProvider::recordAssetVersion(const QString& slot, const QByteArray& bytes,
                                                                  const QString& source, const QString& prompt)
{
    const bool generated = source == QLatin1String("generate") || source == QLatin1String("edit");
    ImageVersionOptions options;
    options.prompt = prompt;
    options.style = m_project.stylePrompt;
    // Imported and pasted pictures keep their format.
    options.lossy = generated && storeLossy();
    options.setId = m_project.activeImageSetId;
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, bytes, source, options] {
            return repo.addAssetImageVersion(bookId, slot, bytes, source, options);
        })
        .then(this,
              [self, slot, generated, prompt](const AssetImageVersion& version) {
                  self->evict(version.fileName);
                  return self->activateAssetFile(slot, version.fileName, generated, prompt).then([version] {
                      return version;
                  });
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::activateAssetVersion(const QString& slot, const AssetImageVersion& version)
{
    if (isLocked())
        return readyVoid();
    evict(version.fileName);
    return activateAssetFile(slot, version.fileName);
}

QFuture<void> BookEditorProvider::deleteAssetVersion(const QString& slot, const AssetImageVersion& version)
{
    if (isLocked())
        return readyVoid();
    const std::optional<QString>& current = isBackSlot(slot) ? m_project.backCoverImageFile : m_project.coverImageFile;
    const bool wasCurrent = current == version.fileName;
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, version] {
            repo.deleteAssetImageVersion(bookId, version);
            return repo.loadAssetImageVersions(bookId, slot);
        })
        .then(this,
              [self, slot, version, wasCurrent](const std::vector<AssetImageVersion>& remaining) {
                  self->evict(version.fileName);
                  if (!wasCurrent) {
                      emit self->changed(BookChange::Covers | BookChange::Pictures);
                      return readyVoid();
                  }
                  // Newest first, over every image set.
                  if (!remaining.empty())
                      return self->activateAssetFile(slot, remaining.front().fileName);
                  const bool back = self->isBackSlot(slot);
                  return self->writeProject([back](Project& p) {
                      (back ? p.backCoverImageFile : p.coverImageFile) = std::nullopt;
                  }, BookChange::Covers | BookChange::Pictures);
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::setAssetContentTemplate(const QString& slot,
                                                          const std::optional<AssetImageVersion>& version)
{
    if (isLocked())
        return readyVoid();
    const std::optional<QString> id = version ? std::optional(version->id) : std::nullopt;
    const bool back = isBackSlot(slot);
    return writeProject([back, id](Project& p) { (back ? p.backTemplateVersionId : p.coverTemplateVersionId) = id; }, BookChange::Covers);
}

QFuture<std::optional<QString>> BookEditorProvider::assetTemplateFile(const QString& slot)
{
    const std::optional<QString> id = isBackSlot(slot) ? m_project.backTemplateVersionId
                                                       : m_project.coverTemplateVersionId;
    if (!id)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    auto self = shared_from_this();
    return m_executor.run([&repo = m_repository, bookId = m_project.id, slot] {
                         return repo.loadAssetImageVersions(bookId, slot);
                     })
        .then(this, [self, id](const std::vector<AssetImageVersion>& versions) {
            for (const AssetImageVersion& version : versions)
                if (version.id == *id)
                    return self->fileForName(version.fileName);
            return std::optional<QString>();
        });
}

QFuture<void> BookEditorProvider::adoptCurrentAsset(const QString& slot)
{
    if (isLocked())
        return readyVoid();
    const std::optional<QString> name = isBackSlot(slot) ? m_project.backCoverImageFile : m_project.coverImageFile;
    const std::optional<QString> path = fileForName(name);
    if (!name || name->isEmpty() || !path)
        return readyVoid();
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, name = *name, path = *path] {
            for (const AssetImageVersion& version : repo.loadAssetImageVersions(bookId, slot))
                if (version.fileName == name)
                    return std::optional<QByteArray>();
            if (!QFileInfo::exists(path))
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(repofiles::readFile(path));
        })
        .then(this,
              [self, slot](const std::optional<QByteArray>& bytes) {
                  if (!bytes)
                      return readyVoid();
                  // A copy under a new version name becomes current.
                  return self->recordAssetVersion(slot, *bytes, QStringLiteral("import")).then([](AssetImageVersion) {
                  });
              })
        .unwrap();
}

// Imports and pastes ---------------------------------------------------------

QFuture<void> BookEditorProvider::setAssetFromFile(const QString& slot, const QString& path)
{
    if (isLocked())
        return readyVoid();
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, path, setId = m_project.activeImageSetId] {
            bookeditor::refuseUnusablePicture(path);
            AssetImageVersion version = repo.addAssetImageVersionFromFile(bookId, slot, path, QStringLiteral("import"));
            if (setId) {
                repo.setAssetImageVersionSet(version.id, setId);
                version.setId = setId;
            }
            return version;
        })
        .then(this,
              [self, slot](const AssetImageVersion& version) {
                  self->evict(version.fileName);
                  return self->activateAssetFile(slot, version.fileName);
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::setAssetFromBytes(const QString& slot, const QByteArray& bytes)
{
    if (isLocked())
        return readyVoid();
    return recordAssetVersion(slot, bytes, QStringLiteral("paste")).then([](AssetImageVersion) {});
}

QFuture<void> BookEditorProvider::setCoverFromFile(const QString& path)
{
    return setAssetFromFile(QStringLiteral("cover"), path);
}

QFuture<void> BookEditorProvider::setCoverFromBytes(const QByteArray& bytes)
{
    return setAssetFromBytes(QStringLiteral("cover"), bytes);
}

QFuture<void> BookEditorProvider::setBackCoverFromFile(const QString& path)
{
    return setAssetFromFile(QStringLiteral("back"), path);
}

QFuture<void> BookEditorProvider::setBackCoverFromBytes(const QByteArray& bytes)
{
    return setAssetFromBytes(QStringLiteral("back"), bytes);
}

QFuture<void> BookEditorProvider::setCoverFromCandidate(const QString& file, const QString& prompt)
{
    if (isLocked())
        return readyVoid();
    auto self = shared_from_this();
    return setCoverFromFile(file)
        .then(this,
              [self, prompt] {
                  if (prompt.trimmed().isEmpty())
                      return readyVoid();
                  return self->writeProject([prompt](Project& p) {
                      p.coverPrompt = prompt;
                      p.coverStyle = p.stylePrompt;
                  }, BookChange::Covers);
              })
        .unwrap();
}

QFuture<std::optional<QString>> BookEditorProvider::importBackCoverLogo(const QString& path)
{
    auto self = shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, path] {
            return repo.importImageFile(bookId, QStringLiteral("back_logo"), path);
        })
        .then(this, [self](QFuture<QString> stored) {
            if (bookeditor::failureOf(stored))
                return std::optional<QString>();
            const QString name = stored.result();
            self->evict(name);
            return std::optional<QString>(name);
        });
}

// Job flags ------------------------------------------------------------------

void BookEditorProvider::cancelCoverGeneration() { cancelAssetSide(false); }

void BookEditorProvider::cancelBackCoverGeneration() { cancelAssetSide(true); }

void BookEditorProvider::cancelAssetSide(bool back)
{
    const std::optional<RunningJob> job = assetJob(back);
    if (!job)
        return;
    // The sides are free now (both of a panorama); the aborted request's
    // ending finds its job gone.
    for (const bool side : {false, true})
        if (assetJob(side) && assetJob(side)->id == job->id)
            assetJob(side).reset();
    job->abort.abort();
    emit changed(BookChange::Jobs | BookChange::Covers);
}

RunningJob BookEditorProvider::beginAssetJob(bool front, bool back)
{
    const RunningJob job{++m_lastJob, AbortSignal()};
    if (front)
        m_coverJob = job;
    if (back)
        m_backCoverJob = job;
    emit changed(BookChange::Jobs | BookChange::Covers);
    return job;
}

bool BookEditorProvider::assetJobRunning(bool back, int jobId) const
{
    const std::optional<RunningJob>& job = back ? m_backCoverJob : m_coverJob;
    return job && job->id == jobId;
}

// Requests ---------------------------------------------------------------------

/// What goes out for one picture of a slot.
struct BookEditorProvider::AssetRequest {
    QStringList files;
    QString prompt;
    /// "edit" when reference pictures went along (template and cover not counted), else "generate".
    QString source;
};

QFuture<BookEditorProvider::AssetRequest> BookEditorProvider::assetRequest(const QString& slot, const QString& prompt,
                                                                           const QSet<QString>& excluded,
                                                                           bool withTemplate,
                                                                           std::optional<bool> useCover)
{
    // A back cover can follow the front cover's palette, light and drawing style.
    std::optional<QString> cover;
    if (isBackSlot(slot) && useCover.value_or(m_project.backCoverUseCover))
        cover = coverImage();
    QFuture<std::optional<QString>> templateFile =
        withTemplate ? assetTemplateFile(slot) : QtFuture::makeReadyFuture(std::optional<QString>());
    auto self = shared_from_this();
    return templateFile.then(this, [self, slot, prompt, excluded, cover](const std::optional<QString>& tpl) {
        const ImageRequestInput input = self->assetRequestInput(slot, tpl, prompt, excluded);
        const qsizetype references = input.files.size() - (tpl ? 1 : 0);
        AssetRequest request{input.files, input.sentPrompt,
                             references > 0 ? QStringLiteral("edit") : QStringLiteral("generate")};
        if (cover) {
            request.files.insert(tpl ? 1 : 0, *cover);
            request.prompt += QLatin1Char(' ') + coverrules::kCoverMatchingLine;
        }
        return request;
    });
}

QFuture<QByteArray> BookEditorProvider::sendAssetRequest(const AssetRequest& request,
                                                        const ImageRequestOptions& options, const ImageJobContext& job)
{
    if (request.files.isEmpty())
        return generateImage(request.prompt, options, job);
    return editImage(request.prompt, request.files, options, job);
}

QFuture<void> BookEditorProvider::endAssetJob(QFuture<void> job, int jobId)
{
    auto self = shared_from_this();
    return job.then(this, [self, jobId](QFuture<void> done) {
        bool held = false;
        for (const bool side : {false, true}) {
            if (self->assetJobRunning(side, jobId)) {
                self->assetJob(side).reset();
                held = true;
            }
        }
        if (!held)
            return; // cancelled: the sides were freed then, and the abort is no failure
        emit self->changed(BookChange::Jobs | BookChange::Covers);
        done.waitForFinished(); // passes a failure on unchanged
    });
}

// Generating and editing -------------------------------------------------------

QFuture<void> BookEditorProvider::generateCover(const QString& prompt, const QSet<QString>& excluded)
{
    return generateAsset(QStringLiteral("cover"), prompt, excluded);
}

QFuture<void> BookEditorProvider::generateBackCover(const QString& prompt, const QSet<QString>& excluded)
{
    return generateAsset(QStringLiteral("back"), prompt, excluded);
}

QFuture<void> BookEditorProvider::generateAsset(const QString& slot, const QString& prompt,
                                                const QSet<QString>& excluded)
{
    const bool back = isBackSlot(slot);
    if (isLocked() || assetJob(back))
        return readyVoid();
    const RunningJob run = beginAssetJob(!back, back);
    auto self = shared_from_this();
    QFuture<void> job =
        assetRequest(slot, prompt, excluded, true, std::nullopt)
            .then(this,
                  [self, slot, prompt, back, run](const AssetRequest& request) {
                      if (!self->assetJobRunning(back, run.id))
                          return readyVoid(); // cancelled before anything was sent
                      return self->sendAssetRequest(request, {}, run.context())
                          .then(self.get(),
                                [self](const QByteArray& bytes) { return self->autoUpscaleForPrint(bytes); })
                          .unwrap()
                          .then(self.get(),
                                [self, slot, prompt, back, id = run.id, source = request.source](const QByteArray& bytes) {
                                    // A job cancelled after its answer came stores nothing.
                                    if (!self->assetJobRunning(back, id))
                                        return readyVoid();
                                    return self->recordAssetVersion(slot, bytes, source, prompt)
                                        .then([](AssetImageVersion) {});
                                })
                          .unwrap();
                  })
            .unwrap();
    return endAssetJob(job, run.id);
}

QFuture<void> BookEditorProvider::editCover(const QString& prompt, const AssetEditOptions& options)
{
    return editAsset(QStringLiteral("cover"), prompt, options);
}

QFuture<void> BookEditorProvider::editBackCover(const QString& prompt, const AssetEditOptions& options)
{
    return editAsset(QStringLiteral("back"), prompt, options);
}

QFuture<void> BookEditorProvider::editAsset(const QString& slot, const QString& prompt,
                                            const AssetEditOptions& options)
{
    if (isLocked())
        return readyVoid();
    const bool back = isBackSlot(slot);
    const std::optional<QString> current = back ? backCoverImage() : coverImage();
    if (!current)
        return generateAsset(slot, prompt, {});
    if (assetJob(back))
        return readyVoid();
    const RunningJob run = beginAssetJob(!back, back);
    QStringList files{*current};
    if (options.withReferences)
        files << consistencyReferencesForAsset(slot);
    ImageRequestOptions request;
    request.size = options.size;
    auto self = shared_from_this();
    QFuture<void> job =
        editImage(prompt, files, request, run.context())
            .then(this,
                  [self, preserve = options.preserveSourceResolution, source = *current](const QByteArray& bytes) {
                      return preserve ? self->matchSourceResolution(bytes, source)
                                      : self->autoUpscaleForPrint(bytes);
                  })
            .unwrap()
            .then(this,
                  [self, slot, prompt, back, id = run.id](const QByteArray& bytes) {
                      if (!self->assetJobRunning(back, id))
                          return readyVoid();
                      return self->recordAssetVersion(slot, bytes, QStringLiteral("edit"), prompt)
                          .then([](AssetImageVersion) {});
                  })
            .unwrap();
    return endAssetJob(job, run.id);
}

// Candidates, panorama and drafts ------------------------------------------------

QFuture<QStringList> BookEditorProvider::generateCoverCandidates(const QString& prompt, int count)
{
    if (m_coverJob)
        return QtFuture::makeReadyFuture(QStringList());
    const RunningJob run = beginAssetJob(true, false);
    auto files = std::make_shared<QStringList>();
    QFuture<void> job =
        nextCoverCandidate(0, count, prompt, consistencyReferencesForAsset(QStringLiteral("cover")), files, run);
    // A failure is passed on and the candidates made so far are not returned.
    return endAssetJob(job, run.id).then([files] { return *files; });
}

QFuture<void> BookEditorProvider::nextCoverCandidate(int index, int count, const QString& prompt,
                                                     const QStringList& references, std::shared_ptr<QStringList> files,
                                                     const RunningJob& job)
{
    if (index >= count || !assetJobRunning(false, job.id))
        return readyVoid();
    auto self = shared_from_this();
    return sendAssetRequest(AssetRequest{references, prompt, {}}, {}, job.context())
        .then(this,
              [self, index, id = job.id](const QByteArray& bytes) {
                  // Cancelled once the answer came: it is dropped.
                  if (!self->assetJobRunning(false, id))
                      return QtFuture::makeReadyFuture(std::optional<QString>());
                  return self->m_executor.run([&repo = self->m_repository, bookId = self->m_project.id, index, bytes] {
                      return std::optional<QString>(
                          repo.saveImageBytes(bookId, coverrules::coverCandidateName(index), bytes));
                  });
              })
        .unwrap()
        .then(this,
              [self, index, count, prompt, references, files, job](const std::optional<QString>& name) {
                  if (!name)
                      return readyVoid();
                  self->evict(*name);
                  if (const std::optional<QString> path = self->fileForName(*name))
                      files->append(*path);
                  return self->nextCoverCandidate(index + 1, count, prompt, references, files, job);
              })
        .unwrap();
}

QFuture<void> BookEditorProvider::generatePanoramaWrap(const QString& prompt, double heightMm, double widthMm,
                                                       double spineMm)
{
    if (isLocked() || m_coverJob || m_backCoverJob)
        return readyVoid();
    // Measures that cannot be cut would only pay for a picture that is thrown away.
    if (!coverrules::panoramaMeasuresValid(heightMm, widthMm, spineMm))
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(UserError(repositoryTexts().bookEditorPanoramaMeasuresInvalid())));
    const RunningJob run = beginAssetJob(true, true);

    ImageRequestOptions options;
    options.size = coverrules::panoramaSizeText(heightMm, widthMm, spineMm, bookResolution() == ImageResolution::high);
    const AssetRequest request{consistencyReferencesForAsset(QStringLiteral("cover")), prompt, {}};
    const double fraction = coverrules::panoramaSideFraction(widthMm, spineMm);
    auto self = shared_from_this();
    QFuture<void> job =
        sendAssetRequest(request, options, run.context())
            .then(QtFuture::Launch::Async,
                  [fraction, message = repositoryTexts().bookEditorPanoramaNotSplit()](const QByteArray& bytes) {
                      std::optional<imagecodec::PanoramaSplit> split = imagecodec::splitWrapPanorama({bytes, fraction});
                      if (!split)
                          throw UserError(message);
                      return *split;
                  })
            .then(this,
                  [self, prompt, id = run.id](const imagecodec::PanoramaSplit& split) {
                      if (!self->assetJobRunning(false, id))
                          return readyVoid(); // cancelled once the answer came
                      // The back cover first: when the front fails, the back version stays.
                      return self->autoUpscaleForPrint(split.back)
                          .then(self.get(),
                                [self, prompt](const QByteArray& back) {
                                    return self->recordAssetVersion(QStringLiteral("back"), back,
                                                                    QStringLiteral("generate"), prompt);
                                })
                          .unwrap()
                          .then(self.get(),
                                [self, front = split.front](AssetImageVersion) {
                                    return self->autoUpscaleForPrint(front);
                                })
                          .unwrap()
                          .then(self.get(),
                                [self, prompt](const QByteArray& front) {
                                    return self->recordAssetVersion(QStringLiteral("cover"), front,
                                                                    QStringLiteral("generate"), prompt)
                                        .then([](AssetImageVersion) {});
                                })
                          .unwrap();
                  })
            .unwrap();
    return endAssetJob(job, run.id);
}

QFuture<QByteArray> BookEditorProvider::assetSample(const QString& slot, const QString& prompt,
                                                    std::optional<bool> useCover)
{
    // Size, quality and usage tier of a draft; no side is marked busy and nothing is stored.
    const ImageJobContext draft = jobContextFor(ImageResolution::draft);
    auto self = shared_from_this();
    return assetRequest(slot, prompt, {}, true, useCover)
        .then(this, [self, draft](const AssetRequest& request) { return self->sendAssetRequest(request, {}, draft); })
        .unwrap();
}

QFuture<void> BookEditorProvider::adoptAssetSample(const QString& slot, const QByteArray& bytes, const QString& prompt)
{
    if (isLocked())
        return readyVoid();
    auto self = shared_from_this();
    return autoUpscaleForPrint(bytes)
        .then(this,
              [self, slot, prompt](const QByteArray& scaled) {
                  return self->recordAssetVersion(slot, scaled, QStringLiteral("generate"), prompt)
                      .then([](AssetImageVersion) {});
              })
        .unwrap();
}
