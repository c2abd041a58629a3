// Bringing the printed book's images up to 300 dpi: the plan that measures
// them, the run that redraws the weak ones two at a time in highest quality
// and enlarges them for print, and the cheap scan that tells the scene list
// whether any scene image is below print resolution.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "models/book_setup.h"
#include "models/print_render.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_covers_controller.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_image_jobs_controller.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_session.h"
#include "services/openai/openai_exception.h"
#include "services/print_upscaler.h"
#include "utils/date_time.h"
#include "utils/user_error.h"
#include "utils/user_error_text.h"

#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtDebug>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

/// Print resolution of a pixel size on a page; a side of 0 mm gives 0.
double printResolutionOf(const QSize& px, double widthMm, double heightMm)
{
    // Pixels are divided by the length in inches, 25.4 mm each. A picture of 1024 x 1536 px on a
    // page of 210 x 297 mm gives 1024 / 8.27 = 123.9 across and 1536 / 11.69 = 131.4 down.
    const double horizontal = widthMm > 0 ? px.width() / (widthMm / 25.4) : 0;
    const double vertical = heightMm > 0 ? px.height() / (heightMm / 25.4) : 0;
    // The weaker direction decides, 123.9 in that example, since a picture that is sharp in one
    // direction only still prints soft.
    return std::min(horizontal, vertical);
}

/// The whole-number print resolution (halves away from zero); none when it has none.
std::optional<int> wholePrintDpi(const QSize& px, double widthMm, double heightMm)
{
    const double dpi = printResolutionOf(px, widthMm, heightMm);
    // A tiny page side can drive the quotient beyond the int range or to infinity, so the range is
    // tested before rounding; 123.9 passes and becomes 124.
    if (!std::isfinite(dpi) || std::abs(dpi) >= double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(std::lround(dpi));
}

/// The text of an item's failure, without the "Exception: " of a type name.
QString printItemErrorText(const std::exception_ptr& error)
{
    QString text;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. An OpenAiException
        // brings its own message; any other failure goes through userErrorText with the unknown
        // cloud error as its fallback text.
        std::rethrow_exception(error);
    } catch (const OpenAiException& e) {
        text = e.message();
    } catch (...) {
        text = userErrorText(error, repositoryTexts().cloudUnknownError());
    }
    static const QString marker = QStringLiteral("Exception: ");
    // Cuts the first occurrence, wherever it stands: "Exception: no network" becomes "no network".
    // Later occurrences stay.
    if (const qsizetype at = text.indexOf(marker); at >= 0)
        text.remove(at, marker.size());
    return text;
}

bool isPrintBatchCancel(const std::exception_ptr& error)
{
    return bookeditor::isBatchCancel(error);
}

template <class T>
QFuture<T> failedPrintItem(const QString& message)
{
    // Hands back a future that has already failed, so a missing picture takes the same route
    // through renderPrintItem and finishPrintItem as a failed request.
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(UserError(message)));
}

} // namespace

/// What the workers of one run share.
struct BookPrintController::PrintRun {
    // Copied when the run starts, so the versions it stores carry one image set even if the active
    // set changes meanwhile.
    std::optional<QString> setId;
    std::pair<double, double> pageMm;
    ImageJobContext job;
    // Index of the next item nobody has taken. Both workers advance it, and it may end up past the
    // last item.
    int next = 0;
};

/// One resolution scan: the scene images to look at, in book order.
struct BookPrintController::LowResScan {
    /// (file name, path)
    std::vector<std::pair<QString, QString>> files;
    // Kept here rather than in a local, because the scan leaves its loop for each file read and
    // must resume behind that picture.
    size_t next = 0;
    std::pair<double, double> pageMm;
};

BookPrintController::~BookPrintController() = default;

// Planning ------------------------------------------------------------------------

std::optional<QString> BookPrintController::printAssetFile(const QString& slot)
{
    // The name comes fresh from the covers controller at each call, so the run sees a cover that
    // was replaced or removed after planning.
    return m_book.isBackSlot(slot) ? m_book.covers().backCoverImage() : m_book.covers().coverImage();
}

// Collects cover, visible scenes and back cover in print order, reads the pixel sizes of those
// that have a picture, and joins both into candidates. Nothing is stored in the controller, so
// planning can be repeated freely.
QFuture<PrintRenderPlan> BookPrintController::planPrintRender()
{
    // An item together with its picture path; an empty path means there is nothing to measure or
    // redraw.
    struct Planned {
        PrintRenderItem item;
        std::optional<QString> file;
    };
    std::vector<Planned> planned;
    const auto add = [&](const QString& id, const QString& label, PrintRenderKind kind, std::optional<QString> file) {
        PrintRenderItem item;
        item.id = id;
        item.label = label;
        item.kind = kind;
        planned.push_back({std::move(item), std::move(file)});
    };
    add(QStringLiteral("cover"), PrintRenderItem::coverLabel(), PrintRenderKind::cover,
        printAssetFile(QStringLiteral("cover")));
    // Counted over the scenes bookScenes() returns, which leaves out hidden ones: with the second
    // of three scenes hidden, the third is labelled as number 2.
    int number = 0;
    for (const Scene& scene : m_book.bookScenes())
        add(scene.id, PrintRenderItem::sceneLabel(++number, scene.title), PrintRenderKind::scene, m_book.sceneImage(scene));
    add(QStringLiteral("back"), PrintRenderItem::backLabel(), PrintRenderKind::back,
        printAssetFile(QStringLiteral("back")));

    // The headers are read side by side; a file gone from disk fails its read.
    QList<QFuture<QSize>> reads;
    for (const Planned& p : planned)
        if (p.file)
            reads << m_book.imageSizePx(*p.file);
    const auto [widthMm, heightMm] = m_book.bookPageSizeMm();
    // The page sides are captured under their own names because structured bindings cannot be
    // captured directly before C++20. The rest is taken by value, as the lambda may run after this
    // method has returned.
    const auto build = [planned, widthMm = widthMm, heightMm = heightMm](const QList<QFuture<QSize>>& sizes) {
        QList<PrintRenderCandidate> candidates;
        qsizetype read = 0;
        for (const Planned& p : planned) {
            PrintRenderCandidate candidate{p.item, p.file.has_value()};
            if (p.file) {
                // The reads hold no entry for items without a picture, so this index moves only
                // for items that have one. With cover and scene 2 pictured but scene 1 not, the
                // cover takes read 0 and scene 2 takes read 1. Both loops must therefore test the
                // file in the same way.
                const QFuture<QSize>& size = sizes.at(read++);
                // Checked first because result() would rethrow the read's error and lose the whole
                // plan. A failed read leaves the resolution empty while the candidate still counts
                // as having a picture.
                if (!bookeditor::failureOf(size))
                    candidate.item.dpi = wholePrintDpi(size.result(), widthMm, heightMm);
            }
            candidates << candidate;
        }
        return PrintRenderPlan::fromCandidates(candidates);
    };
    // Without any picture there is nothing to wait for; the candidates are still passed on, each
    // marked as having none.
    if (reads.isEmpty())
        return QtFuture::makeReadyFuture(build({}));
    return QtFuture::whenAll(reads.begin(), reads.end()).then(&m_book, build);
}

// Running ------------------------------------------------------------------------

QString BookPrintController::printRenderPrompt(const std::optional<QString>& description)
{
    QString prompt = QStringLiteral(
        "Erzeuge dieses Bild noch einmal in höchster Qualität für den Druck: identische Komposition, identische "
        "Figuren, Posen, Blickrichtungen, Farben, Hintergrund, Perspektive und Zeichenstil. Füge nichts hinzu und "
        "lasse nichts weg – nur mehr Detailschärfe, saubere Linien und feinere Texturen.");
    // A missing or blank description adds no heading, so the model never gets an empty section.
    if (description && !description->trimmed().isEmpty())
        prompt += QStringLiteral("\n\nUrsprüngliche Bildbeschreibung (zur Orientierung): ") + description->trimmed();
    return prompt;
}

QFuture<PrintRenderReport> BookPrintController::runPrintRender(const PrintRenderPlan& plan)
{
    // A locked session, another batch in progress or an empty plan refuses the run. The caller
    // gets a finished report marked as cancelled, and the items, report and flags of an earlier
    // run stay untouched.
    if (m_session.isLocked() || m_book.imageJobs().batchTotal() > 0 || plan.items.isEmpty()) {
        PrintRenderReport refused;
        refused.items = plan.items;
        refused.cancelled = true;
        return QtFuture::makeReadyFuture(refused);
    }
    // The members must be set before any worker starts: a worker marks its first item as running
    // during the call itself, not later.
    m_printRenderItems = plan.items;
    m_printRenderReport.reset();
    m_printRenderRunning = true;
    m_printRenderStartedAt = DateTime::now();
    // The batch is opened before its job context is requested and before batchTotal() limits the
    // number of workers below.
    m_book.imageJobs().beginBatch(int(m_printRenderItems.size()));
    // The run's own request context: every request asks for the high tier's
    // size and quality and is counted there; other jobs keep the book's.
    auto run = std::make_shared<PrintRun>(PrintRun{m_project.activeImageSetId, m_book.bookPageSizeMm(),
                                                   m_book.imageJobs().batchJobContext(m_book.jobContextFor(ImageResolution::high)), 0});
    m_session.notify(BookChange::Jobs | BookChange::Print);

    QList<QFuture<void>> workers;
    // Two workers at most; a batch of one starts a single worker.
    for (int i = 0; i < std::min(2, m_book.imageJobs().batchTotal()); ++i)
        workers << runPrintWorker(run);
    // Holds the book, and with it this controller, until the last worker has ended. The other
    // continuations here capture it for the same reason.
    auto self = m_book.shared_from_this();
    return QtFuture::whenAll(workers.begin(), workers.end())
        .then(&m_book, [self, this, run](const QList<QFuture<void>>& ended) {
            std::exception_ptr error;
            // Keeps the first failure only. Failures of single items do not arrive here, since
            // renderPrintItem turns them into a status.
            for (const QFuture<void>& worker : ended)
                if (!error)
                    error = bookeditor::failureOf(worker);
            // Finished before the error is rethrown; otherwise a failing worker would leave the
            // batch open and the running flag set, and the next run would be refused.
            PrintRenderReport report = finishPrintRun(run);
            if (error)
                std::rethrow_exception(error);
            return report;
        });
}

QFuture<void> BookPrintController::runPrintWorker(std::shared_ptr<PrintRun> run)
{
    // Asked before an item is taken. Items left over after a cancel stay pending, which
    // finishPrintRun later turns into cancelled.
    if (m_book.imageJobs().isBatchCancelRequested())
        return QtFuture::makeReadyFuture();
    // Taking and advancing happen in one step, so no item is drawn twice. With five items the
    // workers take 0 and 1, whoever finishes first takes 2, and the draws of 5 and 6 end them.
    const int index = run->next++;
    if (index >= m_printRenderItems.size())
        return QtFuture::makeReadyFuture();
    auto self = m_book.shared_from_this();
    // The worker calls itself again after each item instead of looping, as it must not block while
    // waiting. Through unwrap() its future finishes only once it finds no more work.
    return renderPrintItem(run, index).then(&m_book, [self, this, run] { return runPrintWorker(run); }).unwrap();
}

QFuture<void> BookPrintController::renderPrintItem(std::shared_ptr<PrintRun> run, int index)
{
    PrintRenderItem& item = m_printRenderItems[index];
    item.status = PrintRenderStatus::running;
    item.startedAt = DateTime::now();
    m_session.notify(BookChange::Print);
    QFuture<void> work;
    try {
        work = item.kind == PrintRenderKind::scene
                   ? renderPrintScene(run, item.id)
                   : renderPrintAsset(run, item.kind == PrintRenderKind::cover ? QStringLiteral("cover")
                                                                              : QStringLiteral("back"));
    } catch (...) {
        // An exception thrown before a future exists becomes a failed future, so the item still
        // gets its final status and the worker moves on.
        work = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    auto self = m_book.shared_from_this();
    // A continuation that takes the future itself also runs after a failure. It absorbs the error
    // into the item, so the returned future succeeds and the queue continues.
    return work.then(&m_book, [self, this, index](const QFuture<void>& done) {
        finishPrintItem(index, bookeditor::failureOf(done));
    });
}

QFuture<void> BookPrintController::renderPrintScene(std::shared_ptr<PrintRun> run, const QString& sceneId)
{
    // Looked up again by id, since the scene or its picture may have gone between the plan and
    // this turn.
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    const std::optional<QString> image = scene ? m_book.sceneImage(*scene) : std::nullopt;
    if (!image)
        return failedPrintItem<void>(QStringLiteral("Seite oder Bild nicht mehr vorhanden."));
    // The picture itself is sent first; a style reference that is this very
    // picture would only take a reference's place.
    QStringList files{*image};
    // At most three references follow, so a request carries four files at the most.
    files += m_book.references().consistencyReferences(*scene, {*image}).mid(0, 3);
    const std::optional<QString> description = scene->lastImagePrompt;
    ImageRequestOptions options;
    options.lossy = true;
    auto self = m_book.shared_from_this();
    return m_book.editImage(printRenderPrompt(description), files, options, run->job)
        .then([run](const QByteArray& bytes) {
            // Enlarges for the page size measured when the run began, even if the book's format
            // changes while the request is under way.
            return printupscaler::upscaleForPrint(bytes, run->pageMm.first, run->pageMm.second);
        })
        .unwrap()
        .then(&m_book,
              [self, this, run, sceneId, description](const UpscaleResult& result) {
                  // The version keeps the scene's own description as its prompt, not the print
                  // instruction that was sent.
                  ImageVersionOptions stored;
                  stored.prompt = description.value_or(QString());
                  stored.style = m_project.stylePrompt;
                  stored.setId = run->setId;
                  // The write gets its data by value, as it runs in the executor apart from the
                  // book's rows; takeNewVersion receives its future and handles the outcome.
                  return self->sceneImages().takeNewVersion(
                      sceneId, m_executor.run([&repo = m_repository, bookId = m_project.id, sceneId,
                                                     bytes = result.bytes, stored] {
                          return repo.addImageVersion(bookId, sceneId, bytes, QStringLiteral("generate"), stored);
                      }));
              })
        .unwrap();
}

QFuture<void> BookPrintController::renderPrintAsset(std::shared_ptr<PrintRun> run, const QString& slot)
{
    // Covers follow the same path as scenes but have no description here, so the prompt is the
    // fixed instruction alone.
    const std::optional<QString> file = printAssetFile(slot);
    if (!file)
        return failedPrintItem<void>(QStringLiteral("Bild nicht mehr vorhanden."));
    QStringList files{*file};
    files += m_book.references().consistencyReferencesForAsset(slot, {*file}).mid(0, 3);
    ImageRequestOptions options;
    options.lossy = true;
    auto self = m_book.shared_from_this();
    return m_book.editImage(printRenderPrompt(std::nullopt), files, options, run->job)
        .then([run](const QByteArray& bytes) {
            return printupscaler::upscaleForPrint(bytes, run->pageMm.first, run->pageMm.second);
        })
        .unwrap()
        .then(&m_book,
              [self, this, run, slot](const UpscaleResult& result) {
                  ImageVersionOptions stored;
                  stored.prompt = repositoryTexts().bookEditorPrintQualityVersion();
                  stored.style = m_project.stylePrompt;
                  stored.setId = run->setId;
                  // Drops the stored version, because the item only needs to know whether the work
                  // succeeded.
                  return storePrintAssetVersion(slot, result.bytes, QStringLiteral("edit"), stored)
                      .then([](const AssetImageVersion&) {});
              })
        .unwrap();
}

QFuture<AssetImageVersion> BookPrintController::storePrintAssetVersion(const QString& slot, const QByteArray& bytes,
                                                                      const QString& source,
                                                                      const ImageVersionOptions& options)
{
    // Reduces the slot to one of two keys: anything but "cover" is stored as the back cover.
    const bool back = slot != QLatin1String("cover");
    const QString key = back ? QStringLiteral("back") : QStringLiteral("cover");
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, key, bytes, source, options] {
            return repo.addAssetImageVersion(bookId, key, bytes, source, options);
        })
        .then(&m_book,
              [self, this, back](const AssetImageVersion& version) {
                  // Evicted before the project names the new file, so that whoever reacts to the
                  // write does not meet an old cached answer about it.
                  self->evict(version.fileName);
                  // The project is changed only after the version has been stored; if storing
                  // fails, the book keeps its previous cover.
                  return self
                      ->writeProject([back, name = version.fileName](Project& p) {
                          (back ? p.backCoverImageFile : p.coverImageFile) = name;
                      }, BookChange::Covers | BookChange::Pictures)
                      .then([version] { return version; });
              })
        .unwrap();
}

void BookPrintController::finishPrintItem(int index, const std::exception_ptr& error)
{
    PrintRenderItem& item = m_printRenderItems[index];
    // No error means done. A cancel is kept apart from a failure and leaves the item without an
    // error text.
    if (!error) {
        item.status = PrintRenderStatus::done;
    } else if (isPrintBatchCancel(error)) {
        item.status = PrintRenderStatus::cancelled;
    } else {
        item.status = PrintRenderStatus::failed;
        item.error = printItemErrorText(error);
    }
    item.finishedAt = DateTime::now();
    // Counted for failed and cancelled items too, so the progress covers every item that was
    // started.
    m_book.imageJobs().batchItemDone();
    m_session.notify(BookChange::Jobs | BookChange::Print);
}

PrintRenderReport BookPrintController::finishPrintRun(const std::shared_ptr<PrintRun>&)
{
    // Items no worker reached, after a cancel or a failed worker, must not stay pending in the
    // report.
    for (PrintRenderItem& item : m_printRenderItems)
        if (item.status == PrintRenderStatus::pending)
            item.status = PrintRenderStatus::cancelled;
    PrintRenderReport report;
    report.items = m_printRenderItems;
    // Microseconds divided by 1000 give milliseconds: a difference of 2,500,000 becomes 2500.
    if (m_printRenderStartedAt)
        report.duration = std::chrono::milliseconds(
            (DateTime::now().microsecondsSinceEpoch() - m_printRenderStartedAt->microsecondsSinceEpoch()) / 1000);
    // Read while the batch is still open, as endBatch() closes it a few lines below.
    report.cancelled = m_book.imageJobs().isBatchCancelRequested();
    m_printRenderReport = report;
    m_printRenderRunning = false;
    m_book.imageJobs().endBatch();
    // The new pictures change the answer of the resolution scan.
    m_lowResKey.clear();
    m_session.notify(BookChange::Jobs | BookChange::Print | BookChange::Pictures);
    return report;
}

std::optional<double> BookPrintController::printRenderAvgSeconds() const
{
    qint64 sum = 0;
    int count = 0;
    for (const PrintRenderItem& item : m_printRenderItems) {
        // Only finished pictures count, since a failed or cancelled one says little about how long
        // a picture takes. Done items of 41 and 42 seconds beside a failed one give 41.5.
        if (item.status != PrintRenderStatus::done)
            continue;
        if (const std::optional<qint64> seconds = item.seconds()) {
            sum += *seconds;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return double(sum) / count;
}

// Resolution scan ------------------------------------------------------------------

void BookPrintController::ensureLowResPrintFresh()
{
    const auto number = [](const std::optional<qint64>& value) {
        return value ? QString::number(*value) : QStringLiteral("null");
    };
    // Hidden scenes are included, just as in the scan itself; key and scan have to cover the same
    // pictures.
    QStringList names;
    for (const Scene& scene : m_scenes)
        names << scene.imageFile.value_or(QString());
    // Holds what the answer depends on: format, custom size and picture names. Three scenes with
    // the middle one lacking a picture end in "#a.png||c.png", so adding, removing or reordering
    // pictures changes it.
    const QString key = m_project.pageFormat + QLatin1Char('|') + number(m_project.customWidthMm) + QLatin1Char('x') +
                        number(m_project.customHeightMm) + QLatin1Char('#') + names.join(QLatin1Char('|'));
    if (key == m_lowResKey)
        return;
    // Set before the scan starts, so repeated calls during it return at once. It also stays after
    // a failed scan, which is thus not retried until the key changes or a print run clears it.
    m_lowResKey = key;
    auto self = m_book.shared_from_this();
    scanLowResPrint()
        .then(&m_book,
              [self, this, key](bool low) {
                  // Scans may overlap; one whose key was replaced meanwhile
                  // measured pictures or a page that are no longer the book's.
                  if (key != m_lowResKey || low == m_hasLowResImages)
                      return;
                  m_hasLowResImages = low;
                  m_session.notify(BookChange::Print);
              })
        .onFailed([](const std::exception& e) { qWarning().noquote() << "Druckauflösung nicht geprüft:" << e.what(); });
}

QFuture<bool> BookPrintController::scanLowResPrint()
{
    auto scan = std::make_shared<LowResScan>();
    const PageSizeMm page =
        sizeMm(enumFromName<PdfFormat>(m_project.pageFormat), m_project.customWidthMm, m_project.customHeightMm);
    scan->pageMm = {page.width, page.height};
    // Scenes without a picture, or with a name fileForName refuses, are left out and so never
    // count as low.
    for (const Scene& scene : m_scenes)
        if (scene.imageFile && !scene.imageFile->isEmpty())
            if (const std::optional<QString> path = m_book.fileForName(scene.imageFile))
                scan->files.emplace_back(*scene.imageFile, *path);
    return scanLowResStep(scan);
}

QFuture<bool> BookPrintController::scanLowResStep(std::shared_ptr<LowResScan> scan)
{
    // Refers to the local pointer, so it serves the loop only; the continuation below outlives
    // this call and repeats the comparison itself.
    const auto low = [&scan](const QSize& size) {
        return printResolutionOf(size, scan->pageMm.first, scan->pageMm.second) < kPrintDpi;
    };
    // Runs through cached sizes without waiting. The first unknown size leaves the loop with a
    // read whose continuation calls this method again; the first picture below print resolution
    // ends the scan with true.
    while (scan->next < scan->files.size()) {
        // Advanced before anything else, so a skipped or unreadable picture is not visited again
        // and the scan comes to an end.
        const auto& [name, path] = scan->files[scan->next++];
        if (!QFileInfo::exists(path))
            continue;
        if (const auto cached = m_imageSizeCache.constFind(name); cached != m_imageSizeCache.constEnd()) {
            if (low(*cached))
                return QtFuture::makeReadyFuture(true);
            continue;
        }
        auto self = m_book.shared_from_this();
        return m_book.imageSizePx(path)
            .then(&m_book,
                  [self, this, scan, name = name](const QFuture<QSize>& read) {
                      // A failed read counts as not low and is not cached, so one damaged picture
                      // neither stops the scan nor raises the hint.
                      if (!bookeditor::failureOf(read)) {
                          const QSize size = read.result();
                          m_imageSizeCache.insert(name, size);
                          if (printResolutionOf(size, scan->pageMm.first, scan->pageMm.second) < kPrintDpi)
                              return QtFuture::makeReadyFuture(true);
                      }
                      return scanLowResStep(scan);
                  })
            .unwrap();
    }
    // Reached when no measured picture was too small, and also when there was nothing to measure.
    return QtFuture::makeReadyFuture(false);
}
