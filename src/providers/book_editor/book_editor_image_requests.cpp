// The one road every image request of the open book takes: size and quality
// per job, the single repeat after a time-out, the refusal while a batch is
// cancelled, the usage counters, and the small image helpers the jobs share.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "models/book_setup.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_image_sets_controller.h"
#include "services/openai/image_generator.h"
#include "services/openai/openai_exception.h"
#include "services/print_upscaler.h"
#include "utils/image_codec.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QFile>
#include <QFuture>
#include <QSize>
#include <QString>
#include <QtDebug>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace {

/// True when the finished future failed with the image service's time-out.
bool imageRequestTimedOut(const QFuture<QByteArray>& finished)
{
    const std::exception_ptr error = bookeditor::failureOf(finished);
    if (!error)
        return false;
    // The kind of failure is known only after throwing it again; an error from elsewhere than the
    // image service counts as no time-out and is therefore not repeated.
    try {
        std::rethrow_exception(error);
    } catch (const OpenAiException& e) {
        return e.isTimeout();
    } catch (...) {
        return false;
    }
}

/// The header size of an image file; none when it cannot be read or is no image.
std::optional<QSize> imageFileHeaderSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    // Reads only the dimensions and does not decode the picture; a file that is no image gives an
    // empty result here.
    const std::optional<std::pair<int, int>> size = imagecodec::imageHeaderSize(bytes);
    if (!size)
        return std::nullopt;
    return QSize(size->first, size->second);
}

} // namespace

// Sizes and tiers --------------------------------------------------------------

ImageResolution BookEditorProvider::bookResolution() const
{
    return enumFromName<ImageResolution>(m_project.imageResolution);
}

// Fixes tier, size and quality together, so that a job keeps matching values even if the book's
// settings change while it runs.
ImageJobContext BookEditorProvider::jobContextFor(ImageResolution tier) const
{
    return ImageJobContext{tier, imageSizeString(enumFromName<ImageAspect>(m_project.imageAspect), tier),
                           apiQuality(tier)};
}

QString BookEditorProvider::imageSize() const
{
    return imageSizeString(enumFromName<ImageAspect>(m_project.imageAspect), bookResolution());
}

// Differs from imageSize in the aspect only: the scene's own aspect counts here, the tier is still
// the book's.
QString BookEditorProvider::sceneImageSize(const Scene& scene) const
{
    return imageSizeString(sceneAspect(scene), bookResolution());
}

QString BookEditorProvider::imageQuality() const
{
    return apiQuality(bookResolution());
}

// Draft and standard pictures are stored lossy; only the high tier keeps the full data.
bool BookEditorProvider::storeLossy() const
{
    return bookResolution() != ImageResolution::high;
}

std::pair<double, double> BookEditorProvider::bookPageSizeMm() const
{
    // The custom measures are passed along with every format, and sizeMm settles which of them
    // count.
    const PageSizeMm size =
        sizeMm(enumFromName<PdfFormat>(m_project.pageFormat), m_project.customWidthMm, m_project.customHeightMm);
    return {size.width, size.height};
}

// Requests ---------------------------------------------------------------------

QFuture<QByteArray> BookEditorProvider::generateImage(const QString& prompt, const ImageRequestOptions& options,
                                                      const ImageJobContext& job)
{
    // The most specific setting wins: the options of this one call, then the job, then the book.
    // With no size in the options and "1024x1536" in the job, the job's size is used whatever the
    // book says.
    const QString size = options.size.value_or(job.size.value_or(imageSize()));
    const QString quality = options.quality.value_or(job.quality.value_or(imageQuality()));
    // Copied into a local so that the request can be run a second time without reaching back into
    // this object.
    ImageGenerator* service = m_imageService;
    return runImage(
        [service, prompt, quality, size, lossy = options.lossy, abort = job.abort] {
            return service->generate(prompt, quality, size, lossy, abort);
        },
        job);
}

QFuture<QByteArray> BookEditorProvider::editImage(const QString& prompt, const QStringList& files,
                                                  const ImageRequestOptions& options, const ImageJobContext& job)
{
    const QString size = options.size.value_or(job.size.value_or(imageSize()));
    const QString quality = options.quality.value_or(job.quality.value_or(imageQuality()));
    ImageGenerator* service = m_imageService;
    // Same road as generateImage, with the source pictures and an optional mask added. The lambda
    // holds copies, because a repeat after a time-out calls it again long after this method has
    // returned.
    return runImage(
        [service, files, prompt, quality, size, mask = options.mask, lossy = options.lossy, abort = job.abort] {
            return service->edit(files, prompt, quality, size, mask, lossy, abort);
        },
        job);
}

// Runs a request, repeats it once after a time-out, and counts the picture. The request is a
// callable and not a future, since a started future could not be run again. A failure that remains
// is passed to the caller and counts nothing.
QFuture<QByteArray> BookEditorProvider::runImage(ImageRequest request, const ImageJobContext& job)
{
    // Checked before anything is sent, and only while a batch is running, so that a leftover
    // cancel wish does not block a single picture.
    if (imageJobs().batchTotal() > 0 && imageJobs().isBatchCancelRequested())
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(Cancelled{}));
    if (!m_imageService)
        return QtFuture::makeExceptionalFuture<QByteArray>(
            std::make_exception_ptr(UserError(repositoryTexts().bookEditorNoImageService())));

    // The tier is fixed when the request starts: the job's own, else the book's.
    const ImageResolution tier = job.tier.value_or(bookResolution());
    auto self = shared_from_this();
    return request()
        .then(this,
              [self, request](QFuture<QByteArray> first) {
                  // Success and every failure other than a time-out leave here unchanged; unwrap
                  // makes the returned future the outcome.
                  if (!imageRequestTimedOut(first))
                      return first;
                  // Set before the repeat starts, so that listeners can show the longer wait.
                  self->imageJobs().setRetryingAfterTimeout(true);
                  emit self->changed(BookChange::Jobs);
                  return request()
                      .then(self.get(),
                            [self](QFuture<QByteArray> second) {
                                // This continuation takes the future itself, so the flag is
                                // cleared whether the second attempt worked or failed.
                                self->imageJobs().setRetryingAfterTimeout(false);
                                emit self->changed(BookChange::Jobs);
                                // Passed on as it is: a second time-out is final.
                                return second;
                            })
                      .unwrap();
              })
        .unwrap()
        .then(this,
              [self, tier](QByteArray bytes) {
                  // Takes the bytes, not the future, so it is skipped after a failure. A picture
                  // that needed the repeat is still counted once.
                  return self->countImage(tier).then(self.get(), [self, bytes](QFuture<void> counted) {
                      // The picture is worth more than its tally: a failed count is logged, not passed on.
                      bookeditor::reportUnawaited("Bildzähler nicht gespeichert:", bookeditor::failureOf(counted));
                      emit self->imageGenerated();
                      // Comes after the count has been dealt with, and the caller gets the bytes
                      // last.
                      self->sets().refreshSetImageCounts();
                      return bytes;
                  });
              })
        .unwrap();
}

// Raises the total and the counter of one tier together. A high picture takes a total of 4 to 5
// and a high count of 1 to 2, while draft and standard stay as they are.
QFuture<void> BookEditorProvider::countImage(ImageResolution tier)
{
    // writeProject applies the change to the stored row on the ordered
    // worker, so requests finishing together each add to the value the one
    // before them wrote.
    return writeProject([tier](Project& p) {
        ++p.generatedImageCount;
        // A new tier needs its own case here, otherwise it would raise the total without showing
        // up in a tier counter.
        switch (tier) {
        case ImageResolution::draft:
            ++p.generatedDraftCount;
            break;
        case ImageResolution::standard:
            ++p.generatedStandardCount;
            break;
        case ImageResolution::high:
            ++p.generatedHighCount;
            break;
        }
    });
}

// Image helpers ------------------------------------------------------------------

QFuture<QByteArray> BookEditorProvider::autoUpscaleForPrint(const QByteArray& bytes)
{
    // Below the high tier the bytes go back untouched in a finished future, so callers can chain
    // this step without asking for the tier themselves.
    if (bookResolution() != ImageResolution::high)
        return QtFuture::makeReadyFuture(bytes);
    const auto [widthMm, heightMm] = bookPageSizeMm();
    // The target is the page size in millimetres, so the same picture can be enlarged differently
    // for another page format.
    return printupscaler::upscaleForPrint(bytes, widthMm, heightMm).then([](const UpscaleResult& result) {
        return result.bytes;
    });
}

QFuture<QSize> BookEditorProvider::imageSizePx(const QString& file)
{
    // The file is read on a worker, and the exception thrown there becomes the failure of the
    // returned future.
    return runWorkerTask([file] {
        const std::optional<QSize> size = imageFileHeaderSize(file);
        if (!size)
            throw UserError(repositoryTexts().bookEditorImageSizeUnreadable(), file);
        return *size;
    });
}

// Picks the tier for a detail edit from the picture itself rather than from the book's setting.
QFuture<ImageResolution> BookEditorProvider::detailEditTier(const QString& file)
{
    return imageSizePx(file)
        .then([](const QSize& size) {
            // The longer side decides, and 2000 itself already counts as high: 2048 by 1360 gives
            // high, 1024 by 1536 gives standard. A file whose size cannot be read falls back to
            // standard below instead of failing the edit.
            return std::max(size.width(), size.height()) >= 2000 ? ImageResolution::high : ImageResolution::standard;
        })
        .onFailed([] { return ImageResolution::standard; });
}
