// Preparing stored pictures without the image service: enlarging them for
// print by interpolation, and re-encoding PNG scene versions as JPEG.

#include "data/project_repository.h"
#include "data/repository_executor.h"
#include "data/repository_texts.h"
#include "providers/book_editor/book_editor_internal.h"
#include "providers/book_editor/book_editor_provider.h"
#include "providers/book_editor/book_print_controller.h"
#include "providers/book_editor/book_references_controller.h"
#include "providers/book_editor/book_session.h"
#include "providers/book_editor/book_image_rules.h"
#include "services/print_upscaler.h"
#include "utils/user_error.h"
#include "utils/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

/// Reads a picture on a worker and enlarges it there for the page.
QFuture<UpscaleResult> readAndUpscaleForPrint(const QString& path, double widthMm, double heightMm)
{
    // The arguments are captured by value because the caller may have returned before the worker
    // starts. A file that cannot be opened throws inside the task, so the error travels through
    // the future and the plain continuations behind it are skipped.
    return runWorkerTask([path, widthMm, heightMm] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw UserError(repositoryTexts().bookEditorImageUnreadable(), path);
        return printupscaler::upscaleForPrintSync(file.readAll(), widthMm, heightMm);
    });
}

} // namespace

/// The scenes of one scene run, walked one at a time.
struct BookPrintController::UpscaleRun {
    std::vector<Scene> scenes;
    // Index of the next scene to take. It moves on before the work on that scene begins, so one
    // run tries a scene at most once.
    size_t next = 0;
    // Counts the scenes for which a new version was stored. Scenes that had no picture file, or
    // whose picture was not enlarged, do not add to it.
    int enlarged = 0;
    double widthMm = 0;
    double heightMm = 0;
    /// The all-scenes run: progress fields and cancellation.
    bool withProgress = false;
};

/// The PNG versions of one whole-book conversion.
struct BookPrintController::JpgRun {
    std::vector<ImageVersion> versions;
    size_t next = 0;
    JpgConversion result;
};

// Enlarging ------------------------------------------------------------------------

QFuture<std::pair<UpscaleResult, bool>> BookPrintController::upscaleSceneFile(const QString& sceneId,
                                                                             const QString& path, double widthMm,
                                                                             double heightMm)
{
    // Holding the book keeps it alive while the worker runs, and the continuation is delivered on
    // the book's thread, where its rows may be read.
    auto self = m_book.shared_from_this();
    return readAndUpscaleForPrint(path, widthMm, heightMm)
        .then(&m_book,
              [self, this, sceneId](const UpscaleResult& result) {
                  // The scene can be deleted while its picture is being enlarged, so it is looked
                  // up again here and the new bytes are dropped if it is gone. The false in the
                  // pair means no version was stored, while the result still tells the caller what
                  // the enlargement found.
                  if (!result.upscaled || self->indexOfScene(sceneId) < 0)
                      return QtFuture::makeReadyFuture(std::pair(result, false));
                  // The active set is read after the enlargement, so the version goes to the set
                  // that is active at that moment and not to the one active when the job was
                  // started.
                  ImageVersionOptions options;
                  options.setId = m_project.activeImageSetId;
                  return self
                      ->sceneImages().takeNewVersion(sceneId, m_executor.run([&repo = m_repository,
                                                                      bookId = m_project.id, sceneId,
                                                                      bytes = result.bytes, options] {
                          return repo.addImageVersion(bookId, sceneId, bytes, QStringLiteral("upscale"), options);
                      }))
                      .then([result] { return std::pair(result, true); });
              })
        .unwrap();
}

QFuture<int> BookPrintController::upscaleAllSceneImages(double widthMm, double heightMm)
{
    // A total above zero doubles as the mark of a run in progress, so a second call during a run
    // returns 0 at once and leaves the progress fields alone.
    if (m_session.isLocked() || m_upscaleTotal > 0)
        return QtFuture::makeReadyFuture(0);
    auto run = std::make_shared<UpscaleRun>();
    // Scenes without a picture are left out here so that the total counts real work: with 12
    // scenes of which 9 have a picture, progress runs from 0 to 9.
    for (const Scene& scene : m_scenes)
        if (m_book.sceneImage(scene))
            run->scenes.push_back(scene);
    if (run->scenes.empty())
        return QtFuture::makeReadyFuture(0);
    run->widthMm = widthMm;
    run->heightMm = heightMm;
    run->withProgress = true;
    // A cancel request left from earlier would stop the new run before its first scene, so it is
    // cleared before the walk starts.
    m_upscaleCancelRequested = false;
    m_upscaleTotal = int(run->scenes.size());
    m_upscaleDone = 0;
    m_session.notify(BookChange::Print);
    auto self = m_book.shared_from_this();
    // The continuation takes the future itself and not its value, so it also runs when a scene
    // failed. Without that the total would stay above zero and every later call would be turned
    // away as if a run were still going.
    return upscaleNextScene(run).then(&m_book, [self, this, run](const QFuture<void>& ended) {
        m_upscaleTotal = 0;
        m_upscaleDone = 0;
        m_upscaleCancelRequested = false;
        m_session.notify(BookChange::Print);
        // The error is passed on only after the progress fields are reset and announced, so
        // listeners see the run as ended before the caller handles the failure.
        if (const std::exception_ptr error = bookeditor::failureOf(ended))
            std::rethrow_exception(error);
        return run->enlarged;
    });
}

QFuture<int> BookPrintController::upscaleLowResSceneImages(double widthMm, double heightMm)
{
    if (m_session.isLocked())
        return QtFuture::makeReadyFuture(0);
    auto run = std::make_shared<UpscaleRun>();
    // The whole list is copied, pictures or not, because upscaleNextScene passes over scenes
    // without a file. The copy also keeps the walk steady if the book's scenes change meanwhile.
    run->scenes = m_scenes;
    run->widthMm = widthMm;
    run->heightMm = heightMm;
    auto self = m_book.shared_from_this();
    return upscaleNextScene(run).then(&m_book, [self, this, run] {
        if (run->enlarged > 0)
            m_session.notify(BookChange::Scenes | BookChange::Pictures);
        return run->enlarged;
    });
}

// Handles one scene and then calls itself from the continuation, so at most one picture per run is
// in memory and in work at a time. With three scenes the index goes 0, 1, 2, 3, and the fourth
// call finds nothing left and ends the chain.
QFuture<void> BookPrintController::upscaleNextScene(std::shared_ptr<UpscaleRun> run)
{
    // Cancellation is looked at between scenes only. The scene in work is finished, and versions
    // already stored stay.
    if (run->withProgress && m_upscaleCancelRequested)
        return QtFuture::makeReadyFuture();
    if (run->next >= run->scenes.size())
        return QtFuture::makeReadyFuture();
    const Scene& scene = run->scenes[run->next++];
    const std::optional<QString> path = m_book.fileForName(scene.imageFile);
    QFuture<void> one = QtFuture::makeReadyFuture();
    // When a file is missing, the ready future made above stays in place, so the scene is skipped
    // through the same continuation as the others.
    if (path && m_book.exists(*path) && QFileInfo::exists(*path))
        one = upscaleSceneFile(scene.id, *path, run->widthMm, run->heightMm)
                  .then([run](const std::pair<UpscaleResult, bool>& done) {
                      if (done.second)
                          ++run->enlarged;
                  });
    auto self = m_book.shared_from_this();
    return one
        .then(&m_book,
              [self, this, run] {
                  // Skipped and unchanged scenes count as done too, otherwise the progress could
                  // not reach the total. A scene that fails does not get here; its error ends the
                  // walk.
                  if (run->withProgress) {
                      ++m_upscaleDone;
                      m_session.notify(BookChange::Print);
                  }
                  return upscaleNextScene(run);
              })
        .unwrap();
}

QFuture<std::optional<UpscaleResult>> BookPrintController::upscaleSceneImage(const QString& sceneId, double widthMm,
                                                                            double heightMm)
{
    const std::optional<Scene> scene = m_book.sceneById(sceneId);
    const std::optional<QString> image = scene ? m_book.sceneImage(*scene) : std::nullopt;
    // An empty answer means that no work was started. It differs from a result with upscaled
    // false, which says the picture was examined but not enlarged. The set of generating scenes
    // keeps two jobs from working on one scene together.
    if (m_session.isLocked() || !image || m_book.m_generatingScenes.contains(sceneId))
        return QtFuture::makeReadyFuture(std::optional<UpscaleResult>());
    m_book.m_generatingScenes.insert(sceneId);
    m_session.notify(BookChange::Jobs);
    auto self = m_book.shared_from_this();
    return upscaleSceneFile(sceneId, *image, widthMm, heightMm)
        .then(&m_book, [self, this, sceneId](const QFuture<std::pair<UpscaleResult, bool>>& ended) {
            // The mark is removed on success and on failure alike, before any error is rethrown; a
            // mark left behind would block this scene for later calls.
            self->m_generatingScenes.remove(sceneId);
            m_session.notify(BookChange::Jobs);
            if (const std::exception_ptr error = bookeditor::failureOf(ended))
                std::rethrow_exception(error);
            return std::optional<UpscaleResult>(ended.result().first);
        });
}

QFuture<std::optional<UpscaleResult>> BookPrintController::upscaleAssetImage(const QString& slot, double widthMm,
                                                                            double heightMm)
{
    const std::optional<QString> file = printAssetFile(slot);
    if (m_session.isLocked() || !file || !QFileInfo::exists(*file))
        return QtFuture::makeReadyFuture(std::optional<UpscaleResult>());
    auto self = m_book.shared_from_this();
    return readAndUpscaleForPrint(*file, widthMm, heightMm)
        .then(&m_book,
              [self, this, slot](const UpscaleResult& result) {
                  // Nothing is stored when the picture was not enlarged, but the result is still
                  // returned so the caller can tell this from a refused request.
                  if (!result.upscaled)
                      return QtFuture::makeReadyFuture(std::optional<UpscaleResult>(result));
                  ImageVersionOptions options;
                  options.setId = m_project.activeImageSetId;
                  return storePrintAssetVersion(slot, result.bytes, QStringLiteral("upscale"), options)
                      .then(self.get(), [self, this, result](const AssetImageVersion&) {
                          m_session.notify(BookChange::Covers | BookChange::Pictures);
                          return std::optional<UpscaleResult>(result);
                      });
              })
        .unwrap();
}

// JPEG conversion ------------------------------------------------------------------

QFuture<std::optional<std::pair<qint64, qint64>>>
BookPrintController::convertVersionToJpg(const QString& sceneId, const ImageVersion& version, bool printQuality)
{
    using Sizes = std::optional<std::pair<qint64, qint64>>;
    // Carries the worker's findings back to the book's thread. The sizes are in bytes and stay 0
    // when a file is not found.
    struct Converted {
        std::optional<ImageVersion> version;
        qint64 before = 0;
        qint64 after = 0;
    };
    const std::optional<QString> oldPath = m_book.fileForName(version.fileName);
    auto self = m_book.shared_from_this();
    // The repository re-encodes on a worker of its own and renames the file
    // in the style reference lists within the same write.
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id, version, printQuality, oldPath] {
            Converted out;
            // The old size has to be measured before the conversion, because afterwards the
            // picture goes by another name.
            if (oldPath && QFileInfo(*oldPath).isFile())
                out.before = QFileInfo(*oldPath).size();
            out.version = repo.convertImageVersionToJpg(bookId, version, printQuality);
            if (out.version && oldPath) {
                // The repository returns only a file name, so the new file is looked for in the
                // folder of the old one.
                const QFileInfo created(QFileInfo(*oldPath).dir(), out.version->fileName);
                out.after = created.isFile() ? created.size() : 0;
            }
            return out;
        })
        .then(&m_book,
              [self, this, sceneId, oldName = version.fileName](const Converted& converted) {
                  // Without a version from the repository nothing in memory is changed, and the
                  // empty sizes tell convertNextPngVersion not to count this one.
                  if (!converted.version)
                      return QtFuture::makeReadyFuture(Sizes());
                  const QString newName = converted.version->fileName;
                  const std::optional<Scene> scene = self->sceneById(sceneId);
                  QFuture<void> sceneWritten = QtFuture::makeReadyFuture();
                  // The scene is repointed only if it still shows the converted file. If it shows
                  // another version, that choice is kept and just the stored version changes.
                  if (scene && scene->imageFile == oldName)
                      sceneWritten = self->writeScene(sceneId, [newName](Scene& s) { s.imageFile = newName; });
                  // This must be worked out from the old name before reloadStyleReferenceLists
                  // swaps it. The name may stand in the book's own list or in that of an image
                  // set, so both are searched.
                  bool listed = self->references().styleReferenceFileNames().contains(oldName);
                  for (const ImageSet& set : m_imageSets)
                      listed = listed || imagerules::decodeFileList(set.styleRefFiles).contains(oldName);
                  // The steps run in order: the scene is written, then the lists are reloaded, and
                  // the notification comes last, so listeners that redraw find the new name
                  // everywhere.
                  return sceneWritten
                      .then(self.get(),
                            [self, this, listed, oldName, newName] {
                                return listed ? reloadStyleReferenceLists(oldName, newName)
                                              : QtFuture::makeReadyFuture();
                            })
                      .unwrap()
                      .then(self.get(), [self, this, oldName, newName, converted] {
                          self->evict(oldName);
                          self->evict(newName);
                          m_session.notify(BookChange::Scenes | BookChange::Pictures | BookChange::Covers);
                          return Sizes(std::pair(converted.before, converted.after));
                      });
              })
        .unwrap();
}

QFuture<void> BookPrintController::reloadStyleReferenceLists(const QString& oldName, const QString& newName)
{
    m_book.references().styleReferenceRenamed(oldName, newName);
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, bookId = m_project.id] {
            // The project and the image sets are read in one task, since either may hold a list
            // with the renamed file.
            return std::pair(repo.loadProject(bookId), repo.loadImageSets(bookId));
        })
        .then(&m_book, [self, this](const std::pair<std::optional<Project>, std::vector<ImageSet>>& stored) {
            // If the project row is not found, the one in memory is kept; the image sets are
            // replaced in either case.
            if (stored.first)
                m_project = *stored.first;
            m_imageSets = stored.second;
            self->references().galleriesChanged();
        });
}

QFuture<BookPrintController::JpgConversion> BookPrintController::convertAllPngVersionsToJpg()
{
    // The ids are collected here so that the repository task works on its own copy and does not
    // read the book's scenes from another thread.
    QStringList sceneIds;
    for (const Scene& scene : m_scenes)
        sceneIds << scene.id;
    auto self = m_book.shared_from_this();
    return m_executor
        .run([&repo = m_repository, sceneIds] {
            std::vector<ImageVersion> pngs;
            // Every stored version of a scene is looked at, not just the one it shows. The name is
            // lowered first, so "page.PNG" is picked up as well as "page.png".
            for (const QString& id : sceneIds)
                for (ImageVersion& version : repo.loadImageVersions(id))
                    if (version.fileName.toLower().endsWith(QLatin1String(".png")))
                        pngs.push_back(std::move(version));
            return pngs;
        })
        .then(&m_book,
              [self, this](std::vector<ImageVersion> pngs) {
                  auto run = std::make_shared<JpgRun>();
                  run->versions = std::move(pngs);
                  return convertNextPngVersion(run).then(self.get(), [self, this, run] {
                      if (run->result.converted > 0)
                          m_session.notify(BookChange::Pictures);
                      return run->result;
                  });
              })
        .unwrap();
}

QFuture<void> BookPrintController::convertNextPngVersion(std::shared_ptr<JpgRun> run)
{
    // Walks the list as upscaleNextScene does, one conversion after the other, and ends once the
    // index reaches the size. An empty list ends at once with a zero result.
    if (run->next >= run->versions.size())
        return QtFuture::makeReadyFuture();
    const ImageVersion version = run->versions[run->next++];
    auto self = m_book.shared_from_this();
    return convertVersionToJpg(version.sceneId, version, true)
        .then(&m_book,
              [self, this, run, oldName = version.fileName](const std::optional<std::pair<qint64, qint64>>& sizes) {
                  if (sizes) {
                      // A picture going from 5,000,000 to 1,200,000 bytes adds 3,800,000. A JPEG
                      // larger than its PNG gives a negative difference and lowers the sum.
                      run->result.bytesSaved += sizes->first - sizes->second;
                      run->result.oldFileNames << oldName;
                      ++run->result.converted;
                  }
                  return convertNextPngVersion(run);
              })
        .unwrap();
}
