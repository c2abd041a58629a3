// The front and back cover: their stored versions and which one is current,
// imports and pastes, and the image jobs that paint them (by prompt, as
// candidates, as drafts, or as one panorama cut into both sides).

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_files.h"
#include "data/repository_texts.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_cover_rules.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "providers/book_editor/reference_selection.h"
#include "providers/book_editor/book_references_controller.h"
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

// Appended in assetRequest to a back cover's prompt when the front cover picture goes along. It
// asks for the same palette, light, drawing style and setting, but for a different motif and none
// of the lettering. It speaks of "one of the attached pictures", so it holds whether the cover is
// sent first or behind a template.
const QString kCoverMatchingLine = QStringLiteral(
    "Eines der beigefügten Bilder ist das Titelbild desselben Buchs: Übernimm daraus Farbpalette, Licht, "
    "Zeichenstil und Umgebung, damit Vorder- und Rückseite zusammenpassen. Wiederhole nicht dasselbe Motiv "
    "und übernimm keine Schrift aus dem Titelbild.");

// Callers must pass this check before using the two functions below: it keeps the divisor in
// panoramaSideFraction above zero. The finite test is needed because infinity would pass the
// comparisons. A spine of 0 is allowed.
bool panoramaMeasuresValid(double heightMm, double widthMm, double spineMm)
{
    return std::isfinite(heightMm) && std::isfinite(widthMm) && std::isfinite(spineMm) && heightMm > 0 &&
           widthMm > 0 && spineMm >= 0;
}

QString panoramaSizeText(double heightMm, double widthMm, double spineMm, bool highResolution)
{
    // The wrap is back, spine and front side by side. Working in tenths of a millimetre keeps
    // fractions through the rounding: 210 mm wide with a 12.5 mm spine gives 2 * 210 + 12.5 =
    // 432.5, so 4325.
    const int width = int(std::lround((2 * widthMm + spineMm) * 10));
    const int height = int(std::lround(heightMm * 10));
    return apiSizeString(width, height, highResolution ? 3840 : 1536);
}

double panoramaSideFraction(double widthMm, double spineMm)
{
    // Share of the whole wrap's width taken by one side. With 210 mm and a 12.5 mm spine it is 210
    // / 432.5, about 0.486, which leaves about 0.029 for the spine. Without a spine it is exactly
    // 0.5.
    return widthMm / (2 * widthMm + spineMm);
}

QString coverCandidateName(int index)
{
    // The name depends on the index alone, so a later run of candidates asks for the same names
    // again, starting with covervar_0.
    return QStringLiteral("covervar_") + QString::number(index);
}

} // namespace coverrules

// Current pictures and versions ----------------------------------------------

std::optional<QString> BookCoversController::coverImage()
{
    return m_book.existingImageFile(m_project.coverImageFile);
}

std::optional<QString> BookCoversController::backCoverImage()
{
    return m_book.existingImageFile(m_project.backCoverImageFile);
}

QFuture<std::vector<AssetImageVersion>> BookCoversController::assetImageVersions(const QString& slot)
{
    auto self = keepAlive();
    // The book id and slot are copied into the job, so it does not read m_project while it runs.
    // The continuation has m_book as its context and therefore runs in that object's thread.
    return m_executor.run([&repo = m_repository, bookId = m_project.id, slot] {
                         return repo.loadAssetImageVersions(bookId, slot);
                     })
        .then(&m_book, [self](std::vector<AssetImageVersion> all) {
            // Narrows the list to the active image set. Deleting a version and looking up a
            // template load the list themselves, without this filter.
            std::vector<AssetImageVersion> kept;
            for (AssetImageVersion& version : all)
                if (self->m_book.sets().versionInActiveSet(version.setId))
                    kept.push_back(std::move(version));
            return kept;
        });
}

// Makes a stored file the current picture of its side. isGenerated and prompt matter for the front
// cover alone; for the back, the prompt stays with the version record and the project just gets
// the file name.
QFuture<void> BookCoversController::activateAssetFile(const QString& slot, const QString& fileName, bool isGenerated,
                                                    const QString& prompt)
{
    // The back cover leaves here, so it is never offered as the book's style reference.
    if (m_book.isBackSlot(slot))
        return m_session.writeProject([fileName](Project& p) { p.backCoverImageFile = fileName; }, BookChange::Covers | BookChange::Pictures);
    auto self = keepAlive();
    return m_session.writeProject([fileName, isGenerated, prompt](Project& p) {
               p.coverImageFile = fileName;
               // Prompt and style describe the last generated or edited cover. An imported picture
               // leaves both as they were. The style is read from the project at the moment of the
               // write.
               if (isGenerated) {
                   p.coverPrompt = prompt;
                   p.coverStyle = p.stylePrompt;
               }
           }, BookChange::Covers | BookChange::Pictures)
        // A book without style reference takes its cover as one.
        .then(&m_book, [self, fileName] { return self->m_book.references().adoptStyleReferenceIfNone(fileName); })
        .unwrap();
}

// Common route for picture bytes that become a version: store the file, then point the project at
// it. In this order a failed store skips the activation, and the previous picture stays current.
QFuture<AssetImageVersion> BookCoversController::recordAssetVersion(const QString& slot, const QByteArray& bytes,
                                                                  const QString& source, const QString& prompt)
{
    // Decides two things: whether lossy storage is possible, and whether the prompt becomes the
    // project's cover prompt. "paste" and "import" give false for both.
    const bool generated = source == QLatin1String("generate") || source == QLatin1String("edit");
    ImageVersionOptions options;
    options.prompt = prompt;
    options.style = m_project.stylePrompt;
    // Imported and pasted pictures keep their format.
    options.lossy = generated && m_book.storeLossy();
    // The set that is active now is recorded, even if another one becomes active while the bytes
    // are being stored.
    options.setId = m_project.activeImageSetId;
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, bytes, source, options] {
            return repo.addAssetImageVersion(bookId, slot, bytes, source, options);
        })
        .then(&m_book,
              [self, slot, generated, prompt](const AssetImageVersion& version) {
                  self->m_book.evict(version.fileName);
                  return self->activateAssetFile(slot, version.fileName, generated, prompt).then([version] {
                      return version;
                  });
              })
        .unwrap();
}

QFuture<void> BookCoversController::activateAssetVersion(const QString& slot, const AssetImageVersion& version)
{
    // A locked session makes this a silent no-op: the caller gets a finished future, not an error.
    // The other writing methods here that test the lock behave the same way.
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    m_book.evict(version.fileName);
    return activateAssetFile(slot, version.fileName);
}

// Deletes a version and, if it was the current picture, moves the side on to the newest one left.
// With A, B and C from new to old and B current, deleting B makes A current, not C.
QFuture<void> BookCoversController::deleteAssetVersion(const QString& slot, const AssetImageVersion& version)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    const std::optional<QString>& current = m_book.isBackSlot(slot) ? m_project.backCoverImageFile : m_project.coverImageFile;
    // Must be settled before the deletion starts, since the continuation may find another picture
    // current. A side without a picture compares unequal, so the result is then false.
    const bool wasCurrent = current == version.fileName;
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, version] {
            // Deleting and reloading share one job, so the list handed on no longer holds the
            // deleted version.
            repo.deleteAssetImageVersion(bookId, version);
            return repo.loadAssetImageVersions(bookId, slot);
        })
        .then(&m_book,
              [self, slot, version, wasCurrent](const std::vector<AssetImageVersion>& remaining) {
                  self->m_book.evict(version.fileName);
                  // The project still points at a valid picture, so nothing is written. Listeners
                  // are told all the same because the list of versions changed.
                  if (!wasCurrent) {
                      self->m_session.notify(BookChange::Covers | BookChange::Pictures);
                      return QtFuture::makeReadyFuture();
                  }
                  // Newest first, over every image set.
                  if (!remaining.empty())
                      return self->activateAssetFile(slot, remaining.front().fileName);
                  // The last version is gone, so the side is cleared and the project no longer
                  // names a deleted file.
                  const bool back = self->m_book.isBackSlot(slot);
                  return self->m_session.writeProject([back](Project& p) {
                      (back ? p.backCoverImageFile : p.coverImageFile) = std::nullopt;
                  }, BookChange::Covers | BookChange::Pictures);
              })
        .unwrap();
}

QFuture<void> BookCoversController::setAssetContentTemplate(const QString& slot,
                                                          const std::optional<AssetImageVersion>& version)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // Passing no version clears the template. Just the id is kept; assetTemplateFile turns it into
    // a file when a request is built.
    const std::optional<QString> id = version ? std::optional(version->id) : std::nullopt;
    const bool back = m_book.isBackSlot(slot);
    // Announced as a cover change without Pictures, since the displayed picture stays the same.
    return m_session.writeProject([back, id](Project& p) { (back ? p.backTemplateVersionId : p.coverTemplateVersionId) = id; }, BookChange::Covers);
}

// Resolves the chosen template to its file. The search covers the slot's versions from all image
// sets, so a template keeps working after the active set changes.
QFuture<std::optional<QString>> BookCoversController::assetTemplateFile(const QString& slot)
{
    const std::optional<QString> id = m_book.isBackSlot(slot) ? m_project.backTemplateVersionId
                                                       : m_project.coverTemplateVersionId;
    if (!id)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    auto self = keepAlive();
    return m_executor.run([&repo = m_repository, bookId = m_project.id, slot] {
                         return repo.loadAssetImageVersions(bookId, slot);
                     })
        .then(&m_book, [self, id](const std::vector<AssetImageVersion>& versions) {
            for (const AssetImageVersion& version : versions)
                if (version.id == *id)
                    return self->m_book.fileForName(version.fileName);
            // An id that matches no version, for instance because that version was deleted, counts
            // as no template, and the request is built without one.
            return std::optional<QString>();
        });
}

// Gives the current picture a version entry if it has none. A second call changes nothing, because
// the current file is then the one the first call recorded.
QFuture<void> BookCoversController::adoptCurrentAsset(const QString& slot)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    const std::optional<QString> name = m_book.isBackSlot(slot) ? m_project.backCoverImageFile : m_project.coverImageFile;
    const std::optional<QString> path = m_book.fileForName(name);
    if (!name || name->isEmpty() || !path)
        return QtFuture::makeReadyFuture();
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, name = *name, path = *path] {
            // A version with this file name already exists, so an empty result is returned to
            // prevent a duplicate.
            for (const AssetImageVersion& version : repo.loadAssetImageVersions(bookId, slot))
                if (version.fileName == name)
                    return std::optional<QByteArray>();
            // The project may name a file that is no longer on disk. There is nothing to copy
            // then, and this ends quietly instead of as a read failure.
            if (!QFileInfo::exists(path))
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(repofiles::readFile(path));
        })
        .then(&m_book,
              [self, slot](const std::optional<QByteArray>& bytes) {
                  if (!bytes)
                      return QtFuture::makeReadyFuture();
                  // A copy under a new version name becomes current.
                  return self->recordAssetVersion(slot, *bytes, QStringLiteral("import")).then([](AssetImageVersion) {
                  });
              })
        .unwrap();
}

// Imports and pastes ---------------------------------------------------------

QFuture<void> BookCoversController::setAssetFromFile(const QString& slot, const QString& path)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, slot, path, setId = m_project.activeImageSetId] {
            // Runs before the version is added, so a picture refused here leaves no entry behind
            // and the current one untouched.
            bookeditor::refuseUnusablePicture(path);
            AssetImageVersion version = repo.addAssetImageVersionFromFile(bookId, slot, path, QStringLiteral("import"));
            // The call that adds from a file takes no image set, so the set is assigned in a
            // second step. The local copy is updated too, to match what was stored. Without an
            // active set the version stays as it was added.
            if (setId) {
                repo.setAssetImageVersionSet(version.id, setId);
                version.setId = setId;
            }
            return version;
        })
        .then(&m_book,
              [self, slot](const AssetImageVersion& version) {
                  self->m_book.evict(version.fileName);
                  return self->activateAssetFile(slot, version.fileName);
              })
        .unwrap();
}

QFuture<void> BookCoversController::setAssetFromBytes(const QString& slot, const QByteArray& bytes)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    // The recorded version is dropped because callers just need to know when the work ended; a
    // failure still reaches them.
    return recordAssetVersion(slot, bytes, QStringLiteral("paste")).then([](AssetImageVersion) {});
}

QFuture<void> BookCoversController::setCoverFromFile(const QString& path)
{
    return setAssetFromFile(QStringLiteral("cover"), path);
}

QFuture<void> BookCoversController::setCoverFromBytes(const QByteArray& bytes)
{
    return setAssetFromBytes(QStringLiteral("cover"), bytes);
}

QFuture<void> BookCoversController::setBackCoverFromFile(const QString& path)
{
    return setAssetFromFile(QStringLiteral("back"), path);
}

QFuture<void> BookCoversController::setBackCoverFromBytes(const QByteArray& bytes)
{
    return setAssetFromBytes(QStringLiteral("back"), bytes);
}

// Adopts a candidate in two writes: the file is imported like any other picture, which leaves the
// cover prompt alone, and then the prompt is set. If the import fails, the second write does not
// happen.
QFuture<void> BookCoversController::setCoverFromCandidate(const QString& file, const QString& prompt)
{
    // Tested here although setCoverFromFile tests it as well: its no-op looks like success, and
    // the prompt would then be written for a cover that was not imported.
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = keepAlive();
    return setCoverFromFile(file)
        .then(&m_book,
              [self, prompt] {
                  // A blank prompt keeps the stored one. Trimming serves this test alone; the
                  // prompt is saved as given.
                  if (prompt.trimmed().isEmpty())
                      return QtFuture::makeReadyFuture();
                  return self->m_session.writeProject([prompt](Project& p) {
                      p.coverPrompt = prompt;
                      p.coverStyle = p.stylePrompt;
                  }, BookChange::Covers);
              })
        .unwrap();
}

// Stores the logo and returns its name without recording a version or writing the project, so
// using the name is up to the caller.
QFuture<std::optional<QString>> BookCoversController::importBackCoverLogo(const QString& path)
{
    auto self = keepAlive();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, path] {
            return repo.importImageFile(bookId, QStringLiteral("back_logo"), path);
        })
        .then(&m_book, [self](QFuture<QString> stored) {
            // The continuation takes the future itself, so it also runs after a failure and can
            // turn it into an empty result. The test must come first, because result() would
            // rethrow.
            if (bookeditor::failureOf(stored))
                return std::optional<QString>();
            const QString name = stored.result();
            self->m_book.evict(name);
            return std::optional<QString>(name);
        });
}

// Job flags ------------------------------------------------------------------

void BookCoversController::cancelCoverGeneration() { cancelAssetSide(false); }

void BookCoversController::cancelBackCoverGeneration() { cancelAssetSide(true); }

// Cancels whatever job holds the given side. If job 7 is a panorama, cancelling either side frees
// both; if the front runs job 7 and the back job 8, the other side carries on.
void BookCoversController::cancelAssetSide(bool back)
{
    // This has to be a copy: the loop below resets the stored job, and the abort signal is still
    // needed after that.
    const std::optional<RunningJob> job = assetJob(back);
    if (!job)
        return;
    // The sides are free now (both of a panorama); the aborted request's
    // ending finds its job gone.
    for (const bool side : {false, true})
        if (assetJob(side) && assetJob(side)->id == job->id)
            assetJob(side).reset();
    job->abort.abort();
    m_session.notify(BookChange::Jobs | BookChange::Covers);
}

// Marks the requested sides as busy under one new id. It overwrites what is there, so callers
// check first that the sides are free. Each job begun here must end through endAssetJob or a
// cancel, or the side stays busy.
RunningJob BookCoversController::beginAssetJob(bool front, bool back)
{
    const RunningJob job{++m_book.m_lastJob, AbortSignal()};
    if (front)
        m_coverJob = job;
    if (back)
        m_backCoverJob = job;
    m_session.notify(BookChange::Jobs | BookChange::Covers);
    return job;
}

// Compares ids instead of asking whether the side is busy. After job 7 is cancelled and job 8
// started, a late answer to 7 finds the side busy, but not with its own id, and is dropped.
bool BookCoversController::assetJobRunning(bool back, int jobId) const
{
    const std::optional<RunningJob>& job = back ? m_backCoverJob : m_coverJob;
    return job && job->id == jobId;
}

// Requests ---------------------------------------------------------------------

/// What goes out for one picture of a slot.
struct BookCoversController::AssetRequest {
    // The order counts: the template comes first if there is one, then the front cover if it is
    // used, then the reference pictures.
    QStringList files;
    QString prompt;
    /// "edit" when reference pictures went along (template and cover not counted), else "generate".
    QString source;
};

// Gathers the files and final prompt for one picture. useCover overrides the project's setting for
// a back cover when it holds a value, and has no effect on the front.
QFuture<BookCoversController::AssetRequest> BookCoversController::assetRequest(const QString& slot, const QString& prompt,
                                                                           const QSet<QString>& excluded,
                                                                           bool withTemplate,
                                                                           std::optional<bool> useCover)
{
    // A back cover can follow the front cover's palette, light and drawing style.
    std::optional<QString> cover;
    // If the book has no front cover picture, this stays empty, and both the extra file and the
    // matching line are left out.
    if (m_book.isBackSlot(slot) && useCover.value_or(m_project.backCoverUseCover))
        cover = coverImage();
    QFuture<std::optional<QString>> templateFile =
        withTemplate ? assetTemplateFile(slot) : QtFuture::makeReadyFuture(std::optional<QString>());
    auto self = keepAlive();
    return templateFile.then(&m_book, [self, slot, prompt, excluded, cover](const std::optional<QString>& tpl) {
        const ImageRequestInput input = self->m_book.references().assetRequestInput(slot, tpl, prompt, excluded);
        // The template is among the input files and must not count as a reference. A template with
        // two references gives 3 - 1 = 2, so "edit"; a template alone gives 0, so "generate".
        const qsizetype references = input.files.size() - (tpl ? 1 : 0);
        AssetRequest request{input.files, input.sentPrompt,
                             references > 0 ? QStringLiteral("edit") : QStringLiteral("generate")};
        if (cover) {
            // Inserted after the count above, so the cover does not turn the source into "edit".
            // With a template it goes to position 1, which keeps the template first.
            request.files.insert(tpl ? 1 : 0, *cover);
            request.prompt += QLatin1Char(' ') + coverrules::kCoverMatchingLine;
        }
        return request;
    });
}

QFuture<QByteArray> BookCoversController::sendAssetRequest(const AssetRequest& request,
                                                        const ImageRequestOptions& options, const ImageJobContext& job)
{
    // The files decide, not the request's source. A request with just a template is labelled
    // "generate" but still goes out as an edit, since it carries a picture.
    if (request.files.isEmpty())
        return m_book.generateImage(request.prompt, options, job);
    return m_book.editImage(request.prompt, request.files, options, job);
}

// Wraps a job so that its sides are freed whether it succeeded or failed. It takes the finished
// future instead of a value, because a plain continuation would be skipped after a failure.
QFuture<void> BookCoversController::endAssetJob(QFuture<void> job, int jobId)
{
    auto self = keepAlive();
    return job.then(&m_book, [self, jobId](QFuture<void> done) {
        bool held = false;
        // Both sides are checked because a panorama holds them under one id.
        for (const bool side : {false, true}) {
            if (self->assetJobRunning(side, jobId)) {
                self->assetJob(side).reset();
                held = true;
            }
        }
        if (!held)
            return; // cancelled: the sides were freed then, and the abort is no failure
        // Listeners are told before the next line, which may throw and would otherwise leave them
        // showing a running job.
        self->m_session.notify(BookChange::Jobs | BookChange::Covers);
        done.waitForFinished(); // passes a failure on unchanged
    });
}

// Generating and editing -------------------------------------------------------

QFuture<void> BookCoversController::generateCover(const QString& prompt, const QSet<QString>& excluded)
{
    return generateAsset(QStringLiteral("cover"), prompt, excluded);
}

QFuture<void> BookCoversController::generateBackCover(const QString& prompt, const QSet<QString>& excluded)
{
    return generateAsset(QStringLiteral("back"), prompt, excluded);
}

// Paints one side: build the request, send it, enlarge the answer for print, record it as the
// current version. It does nothing if that side is already busy; the other side may be.
QFuture<void> BookCoversController::generateAsset(const QString& slot, const QString& prompt,
                                                const QSet<QString>& excluded)
{
    const bool back = m_book.isBackSlot(slot);
    if (m_session.isLocked() || assetJob(back))
        return QtFuture::makeReadyFuture();
    const RunningJob run = beginAssetJob(!back, back);
    auto self = keepAlive();
    QFuture<void> job =
        assetRequest(slot, prompt, excluded, true, std::nullopt)
            .then(&m_book,
                  [self, slot, prompt, back, run](const AssetRequest& request) {
                      // Looking up the template takes time, and a cancel may arrive meanwhile.
                      // Stopping here saves the paid request.
                      if (!self->assetJobRunning(back, run.id))
                          return QtFuture::makeReadyFuture(); // cancelled before anything was sent
                      return self->sendAssetRequest(request, {}, run.context())
                          .then(&self->m_book,
                                [self](const QByteArray& bytes) { return self->m_book.autoUpscaleForPrint(bytes); })
                          .unwrap()
                          .then(&self->m_book,
                                [self, slot, prompt, back, id = run.id, source = request.source](const QByteArray& bytes) {
                                    // A job cancelled after its answer came stores nothing.
                                    if (!self->assetJobRunning(back, id))
                                        return QtFuture::makeReadyFuture();
                                    return self->recordAssetVersion(slot, bytes, source, prompt)
                                        .then([](AssetImageVersion) {});
                                })
                          .unwrap();
                  })
            .unwrap();
    return endAssetJob(job, run.id);
}

QFuture<void> BookCoversController::editCover(const QString& prompt, const AssetEditOptions& options)
{
    return editAsset(QStringLiteral("cover"), prompt, options);
}

QFuture<void> BookCoversController::editBackCover(const QString& prompt, const AssetEditOptions& options)
{
    return editAsset(QStringLiteral("back"), prompt, options);
}

// Changes the current picture by prompt. Unlike generateAsset, it sends the prompt as given and
// uses neither the content template nor the front cover.
QFuture<void> BookCoversController::editAsset(const QString& slot, const QString& prompt,
                                            const AssetEditOptions& options)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    const bool back = m_book.isBackSlot(slot);
    const std::optional<QString> current = back ? backCoverImage() : coverImage();
    // Without a picture there is nothing to edit, so one is generated and the edit options do not
    // apply. generateAsset checks for a busy side itself, which is why that test can come later
    // here.
    if (!current)
        return generateAsset(slot, prompt, {});
    if (assetJob(back))
        return QtFuture::makeReadyFuture();
    const RunningJob run = beginAssetJob(!back, back);
    // The picture to be edited comes first, ahead of any references.
    QStringList files{*current};
    if (options.withReferences)
        files << m_book.references().consistencyReferencesForAsset(slot);
    ImageRequestOptions request;
    request.size = options.size;
    auto self = keepAlive();
    QFuture<void> job =
        m_book.editImage(prompt, files, request, run.context())
            .then(&m_book,
                  [self, preserve = options.preserveSourceResolution, source = *current](const QByteArray& bytes) {
                      // Either the result is fitted to the resolution of the source or it goes
                      // through the print enlargement, never both. The source path was taken at
                      // the start, so a newly chosen picture does not affect it.
                      return preserve ? self->m_book.imageJobs().matchSourceResolution(bytes, source)
                                      : self->m_book.autoUpscaleForPrint(bytes);
                  })
            .unwrap()
            .then(&m_book,
                  [self, slot, prompt, back, id = run.id](const QByteArray& bytes) {
                      if (!self->assetJobRunning(back, id))
                          return QtFuture::makeReadyFuture();
                      // Labelled "edit" even without references. For a front cover the edit prompt
                      // therefore becomes the project's cover prompt.
                      return self->recordAssetVersion(slot, bytes, QStringLiteral("edit"), prompt)
                          .then([](AssetImageVersion) {});
                  })
            .unwrap();
    return endAssetJob(job, run.id);
}

// Candidates, panorama and drafts ------------------------------------------------

QFuture<QStringList> BookCoversController::generateCoverCandidates(const QString& prompt, int count)
{
    // The back cover is not involved, so it may be painted at the same time.
    if (m_coverJob)
        return QtFuture::makeReadyFuture(QStringList());
    const RunningJob run = beginAssetJob(true, false);
    // Shared between the steps, which append to it, and the final continuation, which reads it.
    // After a cancel the job ends without failure, so the candidates finished by then are
    // returned.
    auto files = std::make_shared<QStringList>();
    QFuture<void> job =
        nextCoverCandidate(0, count, prompt, m_book.references().consistencyReferencesForAsset(QStringLiteral("cover")), files, run);
    // A failure is passed on and the candidates made so far are not returned.
    return endAssetJob(job, run.id).then([files] { return *files; });
}

// Makes candidate number index and then calls itself for the next, so requests run one after
// another. A count of 3 makes 0, 1 and 2 and stops at 3; a count of 0 sends nothing.
QFuture<void> BookCoversController::nextCoverCandidate(int index, int count, const QString& prompt,
                                                     const QStringList& references, std::shared_ptr<QStringList> files,
                                                     const RunningJob& job)
{
    if (index >= count || !assetJobRunning(false, job.id))
        return QtFuture::makeReadyFuture();
    auto self = keepAlive();
    // The source is left blank because candidates are saved as plain files and not recorded as
    // versions. setCoverFromCandidate makes one the cover.
    return sendAssetRequest(AssetRequest{references, prompt, {}}, {}, job.context())
        .then(&m_book,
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
        .then(&m_book,
              [self, index, count, prompt, references, files, job](const std::optional<QString>& name) {
                  // No name means the job was cancelled, which ends the chain without asking for
                  // another picture.
                  if (!name)
                      return QtFuture::makeReadyFuture();
                  // The names repeat between runs, so a picture from an earlier run may still be
                  // held under this one.
                  self->m_book.evict(*name);
                  if (const std::optional<QString> path = self->m_book.fileForName(*name))
                      files->append(*path);
                  return self->nextCoverCandidate(index + 1, count, prompt, references, files, job);
              })
        .unwrap();
}

QFuture<void> BookCoversController::generatePanoramaWrap(const QString& prompt, double heightMm, double widthMm,
                                                       double spineMm)
{
    // Both sides must be free, because the job takes them together and replaces both pictures.
    if (m_session.isLocked() || m_coverJob || m_backCoverJob)
        return QtFuture::makeReadyFuture();
    // Measures that cannot be cut would only pay for a picture that is thrown away.
    if (!coverrules::panoramaMeasuresValid(heightMm, widthMm, spineMm))
        return QtFuture::makeExceptionalFuture(
            std::make_exception_ptr(UserError(repositoryTexts().bookEditorPanoramaMeasuresInvalid())));
    const RunningJob run = beginAssetJob(true, true);

    ImageRequestOptions options;
    options.size = coverrules::panoramaSizeText(heightMm, widthMm, spineMm, m_book.bookResolution() == ImageResolution::high);
    // One picture serves both sides, so the front cover's references are used for all of it.
    const AssetRequest request{m_book.references().consistencyReferencesForAsset(QStringLiteral("cover")), prompt, {}};
    // Worked out from the same measures as the requested size, so the cut matches the proportions
    // that were asked for.
    const double fraction = coverrules::panoramaSideFraction(widthMm, spineMm);
    auto self = keepAlive();
    QFuture<void> job =
        sendAssetRequest(request, options, run.context())
            .then(QtFuture::Launch::Async,
                  [fraction, message = repositoryTexts().bookEditorPanoramaNotSplit()](const QByteArray& bytes) {
                      std::optional<imagecodec::PanoramaSplit> split = imagecodec::splitWrapPanorama({bytes, fraction});
                      // The exception becomes the future's failure: the steps that store pictures
                      // are skipped, and endAssetJob frees both sides and passes it on.
                      if (!split)
                          throw UserError(message);
                      return *split;
                  })
            .then(&m_book,
                  [self, prompt, id = run.id](const imagecodec::PanoramaSplit& split) {
                      // Asking about the front is enough, since cancelling either side of a
                      // panorama frees both.
                      if (!self->assetJobRunning(false, id))
                          return QtFuture::makeReadyFuture(); // cancelled once the answer came
                      // The back cover first: when the front fails, the back version stays.
                      return self->m_book.autoUpscaleForPrint(split.back)
                          .then(&self->m_book,
                                [self, prompt](const QByteArray& back) {
                                    return self->recordAssetVersion(QStringLiteral("back"), back,
                                                                    QStringLiteral("generate"), prompt);
                                })
                          .unwrap()
                          .then(&self->m_book,
                                [self, front = split.front](AssetImageVersion) {
                                    return self->m_book.autoUpscaleForPrint(front);
                                })
                          .unwrap()
                          .then(&self->m_book,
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

// Makes a trial picture and hands its bytes to the caller, who can pass them to adoptAssetSample.
// As no side holds this request, the cancel methods do not reach it.
QFuture<QByteArray> BookCoversController::assetSample(const QString& slot, const QString& prompt,
                                                    std::optional<bool> useCover)
{
    // Size, quality and usage tier of a draft; no side is marked busy and nothing is stored.
    const ImageJobContext draft = m_book.jobContextFor(ImageResolution::draft);
    auto self = keepAlive();
    return assetRequest(slot, prompt, {}, true, useCover)
        .then(&m_book, [self, draft](const AssetRequest& request) { return self->sendAssetRequest(request, {}, draft); })
        .unwrap();
}

// Turns a draft into the current version. Enlarging waits until now, so drafts that are not
// adopted never go through it; if it fails, nothing is stored.
QFuture<void> BookCoversController::adoptAssetSample(const QString& slot, const QByteArray& bytes, const QString& prompt)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture();
    auto self = keepAlive();
    return m_book.autoUpscaleForPrint(bytes)
        .then(&m_book,
              [self, slot, prompt](const QByteArray& scaled) {
                  // Recorded as generated, so a front cover also takes over the prompt and the
                  // project's current style.
                  return self->recordAssetVersion(slot, scaled, QStringLiteral("generate"), prompt)
                      .then([](AssetImageVersion) {});
              })
        .unwrap();
}
